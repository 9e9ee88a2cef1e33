// A text of the string table made one line for the batch's summary and the command line's
// report: between English sentences a space, after Japanese punctuation none.

#include "app/ui_text.h"

#include <gtest/gtest.h>

#include <string>

#include "res/resource.h"
#include "tests/fake/fake_platform.h"

namespace {

struct OneLineCase {
    const char* name;
    bool shiftJis;  // the system's code page: Shift-JIS (Windows, Japanese), else UTF-8
    std::string text;
    std::string line;
};

class OneLineTest : public ::testing::TestWithParam<OneLineCase> {
  protected:
    void SetUp() override { ResetFake(); }
};

TEST_P(OneLineTest, BreaksBecomeOneSpaceBetweenWordsAndNoneAfterAWideCharacter) {
    Fake().shiftJisCodePage = GetParam().shiftJis;
    EXPECT_EQ(OneLine(GetParam().text), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OneLineTest,
    ::testing::Values(
        OneLineCase{"EnglishSentences", false, "Failed.\nPlease reboot.", "Failed. Please reboot."},
        OneLineCase{"RunOfBreaksIsOneSpace", false, "again:\n\nsudo setcap", "again: sudo setcap"},
        OneLineCase{"TabsAndEnds", false, "\tMAC\t\tAddress\n", "MAC Address"},
        OneLineCase{"JapaneseAfterFullStop", false, "失敗しました。\n再起動してください。",
                    "失敗しました。再起動してください。"},
        // The table's brackets are ASCII ones: no sentence ends there, and a space parts them.
        OneLineCase{"JapaneseAfterAnAsciiBracket", false, "(応答タイムアウト)\nLX-70を",
                    "(応答タイムアウト) LX-70を"},
        OneLineCase{"JapaneseBeforeACommand", false, "ください。\n\nsudo setcap",
                    "ください。sudo setcap"},
        // An accented letter of a single-byte code page is no wide character.
        OneLineCase{"LatinOneLetter", false, "caf\xE9\nnoir", "caf\xE9 noir"},
        // Shift-JIS: 「。」 is 81 42, its second byte an ASCII letter's.
        OneLineCase{"ShiftJisFullStop", true, "\x8E\xB8\x94\x73\x81\x42\n\x8D\xC4",
                    "\x8E\xB8\x94\x73\x81\x42\x8D\xC4"},
        // A byte that only looks like a lead byte before a break keeps the break a break.
        OneLineCase{"LeadByteBeforeABreak", true, "A\x82\nB", "A\x82 B"},
        OneLineCase{"ShiftJisThenEnglish", true, "\x81\x42\nB\nC",
                    "\x81\x42"
                    "B C"}),
    [](const auto& info) { return std::string(info.param.name); });

// The texts the summary shows for a camera that failed, in Japanese: no space after 「。」.
TEST(OneLineTableTest, JapaneseReasonsOfTheTableHaveNoSpaceAfterTheFullStop) {
    ResetFake();
    Fake().shiftJisCodePage = false;
    Fake().language = Language::Japanese;
    for (int id : {IDS_DEVICE_ID_ERROR, IDS_AUTH_RESULT_ERROR, IDS_WRONG_CREDENTIALS,
                   IDS_INVALID_REPLY, IDS_REPLY_TIMEOUT, IDS_OTHER_SERVER}) {
        const std::string line = OneLine(LoadText(id));
        EXPECT_EQ(line.find("。 "), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

}  // namespace
