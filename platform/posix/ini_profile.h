#pragma once
// A private-profile (INI) reader that behaves like the Windows one where a user would notice:
// section and key names match without regard to letter case, blanks around keys and values are
// ignored, lines starting with ";" are comments, a value in matching quotes loses them, the
// first matching key wins, and a missing file, section or key gives the default. The value is
// cut to size - 1 characters and terminated. Returns the length of the text written.
// Used as the profile reader on platforms that have none of their own.

#include <cstddef>

int ReadIniProfileString(const char* section, const char* key, const char* defaultValue,
                         char* buffer, std::size_t size, const char* file);
