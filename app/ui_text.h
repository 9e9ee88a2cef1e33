#pragma once
// Texts of the string table as the batch's summary and the command line use them: whole, and
// made one line.

#include <cstddef>
#include <string>

#include "log/packet_log.h"

// String `id` in the user interface language (empty when there is none).
std::string LoadText(int id);
// `text` with each line break and tab written as a space, for a line of a summary or a report.
std::string OneLine(std::string text);

// Why the packet log could not be written, as the system told it, in the interface language
// ("permission denied", "error 5"): for the one box, or the command line's one line, that
// tells it.
void LogFaultText(const LogFault& fault, char* text, std::size_t size);

// The hint for a run in which nothing has reached the DHCP port, in the words of this
// platform's firewall (SystemFirewall): the string id that the windows show beneath the list and
// the command line prints.
int NothingHeardHintId();
