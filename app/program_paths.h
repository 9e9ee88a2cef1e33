#pragma once
// The program's own path, split and composed into the paths of its log and settings files.

#include <cstddef>

inline constexpr std::size_t kPathSize = 260;    // at most 259 characters
inline constexpr std::size_t kSectionSize = 80;  // at most 79 characters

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

// logFilePath: the program's directory, "TORVA" and ".LOG". False when it would not fit.
bool DeriveLogFilePath(const char* programPath, char (&logPath)[kPathSize]);
// settingsFilePath (".INI" after the program's base name) and settingsSection (the base name).
// False, leaving both empty, when either would not fit.
bool DeriveSettingsLocation(const char* programPath, char (&settingsPath)[kPathSize],
                            char (&section)[kSectionSize]);
