#pragma once
// Look-up in the one string table (res/strings.inc), for front ends without a resource loader.

enum class Language { English, Japanese };

// The text of string `id` in `language`, or nullptr when the table has no such string.
const char* StringTableText(int id, Language language);

// Number of strings in the table and the identifier of the n-th, for checks that walk it.
int StringTableSize();
int StringTableId(int index);
