// The Linux program built without Qt: the command line's modes alone, for machines that have
// no window system (and for the sanitizer build, which leaves Qt out). The windowed program's
// options answer as there; anything that would open the window says this build has none.

#include <string>

#include "cli/cli_main.h"
#include "cli/cli_text.h"
#include "platform/posix/posix_text.h"
#include "platform/ui.h"
#include "res/resource.h"

int LoadUiString(int id, char* buffer, std::size_t size) {
    return LoadTableString(id, LanguageOfLocale(), buffer, size);
}

int main(int argc, char** argv) {
    const std::string about = CliText(IDS_CLI_NO_WINDOW_ABOUT);
    const std::string refusal = CliText(IDS_CLI_NO_WINDOW_REFUSAL);
    return RunCommandLineProgram(argc, argv, "torva", about.c_str(), refusal.c_str());
}
