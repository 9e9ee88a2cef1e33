#pragma once
// Why UDP port 67 could not be had, told the user after the port message: the missing right
// with the command that grants it, the program that holds the port, or the command that shows
// the holder. The window shows it in a box, the command line on standard error.

#include <cstddef>

#include "platform/net.h"

// The text for `holder`, which WhyPortUnavailable found after a bind that failed with
// `bindError`, in the user interface language; `programPath` is the running program's path
// (empty when it did not fit), named in the command that grants the right. Cut to `size`.
void PortCauseText(const PortHolder& holder, int bindError, const char* programPath, char* text,
                   std::size_t size);
