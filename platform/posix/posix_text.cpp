/*
 * Picks the language from the environment and copies table texts into the caller's buffer, where
 * the lookup by id ends in the bounded copy.
 */
#include "platform/posix/posix_text.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

Language LanguageOfLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty string is passed over like an unset one.
        if (value && *value) {
            return std::strncmp(value, "ja", 2) == 0 ? Language::Japanese : Language::English;
        }
    }
    return Language::English;
}

int CopyWholeCharacters(const char* text, std::size_t length, char* buffer, std::size_t size) {
    if (size == 0) return 0;
    if (length > size - 1) {
        // With size 3, "aé" (61 C3 A9) is first cut to 2 bytes; A9 continues a character, so the
        // cut moves back to 1 and "a" remains.
        length = size - 1;
        // A continuation byte (10xxxxxx) at the cut belongs to the character before it.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

int LoadTableString(int id, Language language, char* buffer, std::size_t size) {
    if (size == 0) return 0;
    const char* text = StringTableText(id, language);
    if (!text) {
        buffer[0] = '\0';
        return 0;
    }
    return CopyWholeCharacters(text, std::strlen(text), buffer, size);
}
