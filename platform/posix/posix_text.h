#pragma once
// The string table's texts for the Linux programs, with and without windows.

#include <cstddef>

#include "res/string_table.h"

// The language that the locale asks for: the first of LC_ALL, LC_MESSAGES and LANG that is set
// decides, as for the C library's message catalogue. Japanese for "ja...", else English.
Language LanguageOfLocale();

// Copies the `length` bytes of UTF-8 `text` into `buffer` with a terminating zero; where they
// do not fit, as many as do, cut where a character begins. The length copied.
int CopyWholeCharacters(const char* text, std::size_t length, char* buffer, std::size_t size);

// String `id` of the table in `language` into `buffer` (CopyWholeCharacters); 0 and an empty
// buffer when the table has no such string.
int LoadTableString(int id, Language language, char* buffer, std::size_t size);
