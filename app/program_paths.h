#pragma once
// The program's own path, split and composed into the paths of its log and settings files.

#include <cstddef>

#include "platform/system.h"
#include "setup/settings_file.h"

struct PathParts {
    char drive[kPathSize];
    char directory[kPathSize];
    char baseName[kPathSize];
    char extension[kPathSize];
};

// Splits a path into drive ("C:"), directory (up to and including the last slash or
// backslash), base name and extension (from the last dot after the directory, dot included).
// A separator byte that is the second byte of a double-byte character is not a separator.
void SplitPath(const char* path, PathParts& parts);

// Composes drive, directory (a backslash added unless it ends in one), base name and
// extension (a dot put in front when it lacks one). Returns false, leaving `out` empty, when
// the result would not fit kPathSize - 1 characters.
bool ComposePath(const char* drive, const char* directory, const char* baseName,
                 const char* extension, char (&out)[kPathSize]);

// The log's path: the program's directory, "TORVA" and ".LOG". False when it would not fit.
bool DeriveLogFilePath(const char* programPath, char (&logPath)[kPathSize]);
// The settings file's path (".INI" after the program's base name) and its section (the base
// name).
// False, leaving both empty, when either would not fit.
bool DeriveSettingsLocation(const char* programPath, char (&settingsPath)[kPathSize],
                            char (&section)[kSectionSize]);
