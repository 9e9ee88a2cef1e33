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
