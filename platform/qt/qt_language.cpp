// The user interface language, from the locale unless a test has set it, and the fonts that
// stand in for the dialog templates' fonts of each language.

#include <QFont>

#include "platform/posix/posix_text.h"
#include "platform/qt/qt_windows.h"

namespace {

bool languageSet = false;
Language chosenLanguage = Language::English;

}  // namespace

Language UiLanguage() {
    if (!languageSet) {
        chosenLanguage = LanguageOfLocale();
        languageSet = true;
    }
    return chosenLanguage;
}

void SetUiLanguage(Language language) {
    chosenLanguage = language;
    languageSet = true;
}

QFont DialogFont(Language language) {
    // Stand-ins for the templates' fonts: a Latin sans of the same size for English, and a
    // font that carries the Japanese glyphs for Japanese.
    QFont font(language == Language::Japanese ? "IPAGothic" : "DejaVu Sans");
    font.setPointSize(language == Language::Japanese ? 10 : 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont SystemFont(Language language) {
    QFont font = DialogFont(language);
    font.setPointSize(10);
    return font;
}
