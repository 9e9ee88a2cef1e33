// The window side for the command-line tools: they have no windows, so a message that the
// shared protocol code would show goes to stderr, and no string table is loaded.

#include <cstdio>

#include "platform/ui.h"

// Nobody is there to answer a question: it counts as answered No.
int ShowMessage(WindowRef, const char* text, unsigned flags) {
    std::fprintf(stderr, "%s\n", text);
    return (flags & 0x0Fu) == kMbYesNo ? kIdNo : kIdOk;
}

int LoadUiString(int, char* buffer, std::size_t size) {
    if (size > 0) buffer[0] = '\0';
    return 0;
}
