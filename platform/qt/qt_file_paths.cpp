// The paths a run would take for its files, for --help.

#include <cstdio>

#include "app/program_paths.h"
#include "platform/qt/qt_front_end.h"

void PrintProgramFiles(const char* programPath) {
    ProgramFiles files{};
    LocateProgramFiles(programPath, false, files);
    std::printf("  log:      %s\n", files.logPath[0] != '\0' ? files.logPath : "(none)");
    std::printf("  settings: %s [%s]\n",
                files.settingsPath[0] != '\0' ? files.settingsPath : "(none)", files.section);
}
