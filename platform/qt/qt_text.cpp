// Texts for the core: the string table in the user interface language, and the copy of a
// Qt text into the core's fixed buffers.

#include "platform/posix/posix_text.h"
#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"
#include "res/string_table.h"

int CopyText(const QByteArray& text, char* buffer, std::size_t size) {
    return CopyWholeCharacters(text.constData(), static_cast<std::size_t>(text.size()), buffer,
                               size);
}

int LoadUiString(int id, char* buffer, std::size_t size) {
    return LoadTableString(id, UiLanguage(), buffer, size);
}
