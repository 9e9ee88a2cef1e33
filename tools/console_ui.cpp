// The window side for the command-line tools: they have no windows, so a message that the
// shared protocol code would show goes to stderr, and no string table is loaded.

#include <cstdio>

#include "platform/ui.h"

void ShowMessage(WindowRef, const char* text, unsigned) {
    std::fprintf(stderr, "%s\n", text);
}

int LoadUiString(int, char* buffer, std::size_t size) {
    if (size > 0) buffer[0] = '\0';
    return 0;
}
