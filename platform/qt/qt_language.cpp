// The user interface language, from the locale unless a test has set it, and the fonts that
// stand in for the dialog templates' fonts of each language.

#include <QFont>
#include <cstdlib>
#include <cstring>

#include "platform/qt/qt_windows.h"

namespace {

bool languageSet = false;
Language chosenLanguage = Language::English;

Language LanguageFromLocale() {
    // The first of these that is set decides, as for the C library's message catalogue.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return std::strncmp(value, "ja", 2) == 0 ? Language::Japanese : Language::English;
        }
    }
    return Language::English;
}

}  // namespace

Language UiLanguage() {
    if (!languageSet) {
        chosenLanguage = LanguageFromLocale();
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
