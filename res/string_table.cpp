/*
 * Expands res/strings.inc into one constant array and searches it in order by identifier,
 * returning pointers to its literals.
 */
#include "res/string_table.h"

#include "res/resource.h"

namespace {

struct StringEntry {
    int id;
    const char* english;
    const char* japanese;
};

constexpr StringEntry kStrings[] = {
#define TORVA_STRING(id, en, ja) {id, en, ja},
#include "res/strings.inc"
#undef TORVA_STRING
};

}  // namespace

const char* StringTableText(int id, Language language) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) return language == Language::Japanese ? entry.japanese : entry.english;
    }
    return nullptr;
}

int StringTableSize() {
    return static_cast<int>(sizeof kStrings / sizeof kStrings[0]);
}

// An index outside the table gives -1 instead of reading past the array.
int StringTableId(int index) {
    return index >= 0 && index < StringTableSize() ? kStrings[index].id : -1;
}
