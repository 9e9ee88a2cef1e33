#pragma once
// Texts of the string table as the batch's summary and the command line use them: whole, and
// made one line.

#include <string>

// String `id` in the user interface language (empty when there is none).
std::string LoadText(int id);
// `text` with each line break and tab written as a space, for a line of a summary or a report.
std::string OneLine(std::string text);

// The hint for a run in which nothing has reached the DHCP port, in the words of this
// platform's firewall (SystemFirewall): the string id that the windows show beneath the list and
// the command line prints.
int NothingHeardHintId();
