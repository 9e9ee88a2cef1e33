#include "app/port_cause.h"

#include <cstdio>
#include <cstring>

#include "platform/system.h"
#include "platform/ui.h"
#include "res/resource.h"

namespace {

// `path` as one word of a shell command line: in single quotes, each quote in it closed,
// escaped and reopened. A bare name (the program started from PATH) becomes the shell's own
// look-up of it, so that the command names the file that ran.
// Without a path (it did not fit) the word is a placeholder for the user to fill in.
void ShellWord(const char* path, char* word, std::size_t size) {
    std::size_t at = 0;
    auto put = [&](const char* text) {
        for (; *text && at + 1 < size; ++text) word[at++] = *text;
    };
    if (path[0] == '\0') {
        put("PROGRAM");
        word[at] = '\0';
        return;
    }
    const bool bare = std::strchr(path, '/') == nullptr;
    put(bare ? "\"$(command -v '" : "'");
    for (const char* c = path; *c; ++c) {
        const char one[2] = {*c, '\0'};
        put(*c == '\'' ? "'\\''" : one);
    }
    put(bare ? "')\"" : "'");
    word[at] = '\0';
}

}  // namespace

void PortCauseText(const PortHolder& holder, int bindError, const char* programPath, char* text,
                   std::size_t size) {
    char format[768] = {};
    switch (holder.kind) {
        case PortHolder::NoRight: {
            LoadUiString(IDS_PORT_NO_RIGHT, format, sizeof format);
            char word[2 * kPathSize + 24] = {};
            ShellWord(programPath, word, sizeof word);
            std::snprintf(text, size, format, word);
            break;
        }
        case PortHolder::HeldBy:
            if (holder.service[0] != '\0') {
                LoadUiString(IDS_PORT_HELD_BY_SERVICE, format, sizeof format);
                std::snprintf(text, size, format, holder.service, holder.name, holder.pid);
            } else {
                LoadUiString(IDS_PORT_HELD_BY, format, sizeof format);
                std::snprintf(text, size, format, holder.name, holder.pid);
            }
            break;
        case PortHolder::HeldByUnseen:
            LoadUiString(IDS_PORT_HELD_UNSEEN, format, sizeof format);
            std::snprintf(text, size, format, holder.command);
            break;
        case PortHolder::Unknown:
            LoadUiString(IDS_PORT_CAUSE_UNKNOWN, format, sizeof format);
            std::snprintf(text, size, format, bindError, holder.command);
            break;
    }
}

bool PortIsHeld(const PortHolder& holder) {
    return holder.kind == PortHolder::HeldBy || holder.kind == PortHolder::HeldByUnseen;
}
