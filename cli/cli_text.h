#pragma once
// The command line's own lines come from the string table (res/strings.inc, ids 6000 to 6199),
// in the language of the user interface, as the windows' texts do; the reason words and the
// JSON keys stay English, for scripts.

#include <string>

// String `id` with the printf values put in. The English and the Japanese text of an id take the
// same values in the same order.
std::string CliText(int id, ...);
