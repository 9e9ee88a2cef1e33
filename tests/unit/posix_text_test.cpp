/*
 * Checks three text helpers: a copy into a fixed buffer that splits no UTF-8 character, the choice
 * of a language from the environment's locale variables, and the loading of a table string in a
 * given language. The first two run through tables of cases whose name field becomes the test's
 * name. The locale cases change the process's real environment, so their fixture clears it after
 * each one.
 */
#include "platform/posix/posix_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "res/resource.h"

namespace {

// --- A text into a fixed buffer ---

struct CutCase {
    const char* name;
    const char* text;
    std::size_t size;  // of the buffer
    const char* kept;
};

class CopyWholeCharactersTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CopyWholeCharactersTest, KeepsWhatFitsAndNoPartOfACharacter) {
    const CutCase& c = GetParam();
    // Larger than the sizes in the table, so that a write beyond c.size lands on a '#' and shows.
    std::array<char, 16> buffer;
    buffer.fill('#');
    const int length = CopyWholeCharacters(c.text, std::strlen(c.text), buffer.data(), c.size);
    EXPECT_STREQ(buffer.data(), c.kept);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.kept)));
    // Nothing past the buffer's end is touched.
    for (std::size_t i = c.size; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << i;
}

// The size counts the closing zero: "台台" needs 6 + 1 = 7 bytes to stay whole, and a size of 1
// leaves an empty string of length 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyWholeCharactersTest,
    ::testing::Values(CutCase{"Fits", "abc", 4, "abc"}, CutCase{"AsciiCut", "abcdef", 4, "abc"},
                      // "台" is three bytes: with room for four, the second one does not fit.
                      CutCase{"JapaneseCutBeforeTheCharacter", "台台", 5, "台"},
                      CutCase{"JapaneseFitsExactly", "台台", 7, "台台"},
                      CutCase{"RoomForTheZeroAlone", "abc", 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// With size 0 there is no room even for the closing zero, so the buffer stays as it was, though
// the result is 0 as for an empty copy.
TEST(CopyWholeCharactersTest, NoRoomWritesNothing) {
    char buffer[2] = {'#', '#'};
    EXPECT_EQ(CopyWholeCharacters("abc", 3, buffer, 0), 0);
    EXPECT_EQ(buffer[0], '#');
}

// --- The locale's language ---

struct LocaleCase {
    const char* name;
    const char* all;  // nullptr: unset
    const char* messages;
    const char* lang;
    Language language;
};

class LanguageOfLocaleTest : public ::testing::TestWithParam<LocaleCase> {
  protected:
    // Unsets the variables instead of restoring what the process started with.
    void TearDown() override {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    }
};

TEST_P(LanguageOfLocaleTest, FirstVariableSetDecides) {
    const LocaleCase& c = GetParam();
    const std::pair<const char*, const char*> variables[] = {
        {"LC_ALL", c.all}, {"LC_MESSAGES", c.messages}, {"LANG", c.lang}};
    // All three are set or cleared in each case, so nothing from the machine's own locale can
    // decide the result.
    for (const auto& [name, value] : variables) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    EXPECT_EQ(LanguageOfLocale(), c.language);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageOfLocaleTest,
    ::testing::Values(
        LocaleCase{"NoneSet", nullptr, nullptr, nullptr, Language::English},
        LocaleCase{"LangJapanese", nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
        LocaleCase{"AllOverridesLang", "C", nullptr, "ja_JP.UTF-8", Language::English},
        LocaleCase{"EmptyAllIsUnset", "", nullptr, "ja_JP.UTF-8", Language::Japanese},
        LocaleCase{"MessagesBeforeLang", nullptr, "ja_JP.UTF-8", "en_US.UTF-8",
                   Language::Japanese}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A string of the table ---

TEST(LoadTableStringTest, TheLanguagesTextOrNothing) {
    char buffer[64];
    ASSERT_GT(LoadTableString(IDS_BATCH_CAMERA_CHECKING, Language::Japanese, buffer, sizeof buffer),
              0);
    EXPECT_STREQ(buffer, "%d台目 (全%d台): %s");
    // The buffer still holds the Japanese text here, so the empty string below shows that an
    // unknown id clears it.
    EXPECT_EQ(LoadTableString(-1, Language::English, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
