#pragma once
// Texts of the string table as the batch's summary and the command line use them: whole, and
// made one line.

#include <string>

// String `id` in the user interface language (empty when there is none).
std::string LoadText(int id);
// `text` with each line break and tab written as a space, for a line of a summary or a report.
std::string OneLine(std::string text);
