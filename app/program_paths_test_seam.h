#pragma once
// Test seam: the two steps DeriveLogFilePath and DeriveSettingsLocation are built of, for the
// tables that check them on their own. The product never includes this header outside
// app/program_paths.cpp.

#include "platform/system.h"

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
