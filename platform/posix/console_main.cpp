// The Linux program built without Qt: the command line's modes alone, for machines that have
// no window system (and for the sanitizer build, which leaves Qt out). The windowed program's
// options answer as there; anything that would open the window says this build has none.

#include "cli/cli_main.h"
#include "platform/posix/posix_text.h"
#include "platform/ui.h"

int LoadUiString(int id, char* buffer, std::size_t size) {
    return LoadTableString(id, LanguageOfLocale(), buffer, size);
}

int main(int argc, char** argv) {
    return RunCommandLineProgram(
        argc, argv, "torva",
        "Usage: torva list | provision ...\n\n"
        "This torva was built without its window; the command line works as in the\n"
        "windowed build (see torva(1)):\n\n",
        "torva: this build has no window; use a command:\n");
}
