#pragma once
// Why UDP port 67 could not be had: the program that holds the port, or the command that shows
// the holder, told after the port message ("already in use"); the missing right with the
// command that grants it, or a cause not known, told instead of it, since the port may well be
// free then. The window shows it in a box, the command line on standard error.

#include <cstddef>

#include "platform/net.h"

// The text for `holder`, which WhyPortUnavailable found after a bind that failed with
// `bindError`, in the user interface language; `programPath` is the running program's path
// (empty when it did not fit), named in the command that grants the right. Cut to `size`.
void PortCauseText(const PortHolder& holder, int bindError, const char* programPath, char* text,
                   std::size_t size);

// True when a program is seen to hold the port, so that the port message is true and comes
// first; otherwise the cause's text is the one message.
bool PortIsHeld(const PortHolder& holder);
