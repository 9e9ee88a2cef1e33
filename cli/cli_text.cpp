#include "cli/cli_text.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ui.h"

std::string CliText(int id, ...) {
    // The longest text of the command line, a part of its help in Japanese, takes some 900
    // bytes.
    char format[4096] = {};
    LoadUiString(id, format, sizeof format);
    va_list arguments;
    va_start(arguments, id);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}
