// Texts for the core: the string table in the user interface language, and the copy of a
// Qt text into the core's fixed buffers.

#include <cstring>

#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"
#include "res/string_table.h"

int CopyText(const QByteArray& text, char* buffer, std::size_t size) {
    if (size == 0) return 0;
    std::size_t length = static_cast<std::size_t>(text.size());
    if (length > size - 1) {
        length = size - 1;
        while (length > 0 &&
               (static_cast<unsigned char>(text[static_cast<int>(length)]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(buffer, text.constData(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

int LoadUiString(int id, char* buffer, std::size_t size) {
    if (size == 0) return 0;
    const char* text = StringTableText(id, UiLanguage());
    if (!text) {
        buffer[0] = '\0';
        return 0;
    }
    return CopyText(QByteArray(text), buffer, size);
}
