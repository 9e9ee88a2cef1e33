// The Linux program built without Qt: the command line's modes alone, for machines that have
// no window system (and for the sanitizer build, which leaves Qt out). The windowed program's
// options answer as there; anything that would open the window says this build has none.

#include <cstdio>
#include <cstring>

#include "cli/cli_main.h"
#include "cli/command_line.h"
#include "platform/posix/posix_text.h"
#include "platform/ui.h"
#include "torva_version.h"

int LoadUiString(int id, char* buffer, std::size_t size) {
    return LoadTableString(id, LanguageOfLocale(), buffer, size);
}

int main(int argc, char** argv) {
    if (IsCommandLineMode(argc, argv)) return RunCommandLine(argc, argv, "torva");
    const char* first = argc > 1 ? argv[1] : "";
    if (std::strcmp(first, "--help") == 0) {
        std::printf(
            "Usage: torva list | provision ...\n\n"
            "This torva was built without its window; the command line works as in the\n"
            "windowed build (see torva(1)):\n\n");
        std::fputs(CommandLineUsage("torva").c_str(), stdout);
        return kExitDone;
    }
    if (std::strcmp(first, "--version") == 0) {
        std::printf("torva %s\n", TORVA_VERSION_TEXT);
        return kExitDone;
    }
    std::fprintf(stderr, "torva: this build has no window; use a command:\n%s",
                 CommandLineUsage("torva").c_str());
    return kExitUsage;
}
