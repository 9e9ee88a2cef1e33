#pragma once
// The paths of the log and the settings file, derived from the program's own path.

#include <cstddef>

#include "platform/system.h"
#include "setup/settings_file.h"

// The log's path: the program's directory, "TORVA" and ".LOG". False when it would not fit.
bool DeriveLogFilePath(const char* programPath, char (&logPath)[kPathSize]);
// The settings file's path (".INI" after the program's base name) and its section (the base
// name).
// False, leaving both empty, when either would not fit.
bool DeriveSettingsLocation(const char* programPath, char (&settingsPath)[kPathSize],
                            char (&section)[kSectionSize]);

// The files of a run: the log's path, and the settings file's path and its section.
struct ProgramFiles {
    char logPath[kPathSize];
    char settingsPath[kPathSize];
    char section[kSectionSize];
};

// Where the files of the program at `programPath` lie. Beside the program, as above, when its
// folder can be written (on Windows always). Otherwise (a program installed into a system
// folder) the log lies in the user's state folder, and the settings file is the one of the
// user's configuration folder, else the system's, under the same name and section as beside
// the program; when neither is there, the user's is named. A bare name, which tells no folder,
// stands for the file the system says is running. `makeStateFolder` makes a missing state
// folder. A path that does not fit leaves its fields empty.
void LocateProgramFiles(const char* programPath, bool makeStateFolder, ProgramFiles& files);
