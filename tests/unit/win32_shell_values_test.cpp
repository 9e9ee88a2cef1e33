// The Windows side's translation of the seam's boxes and web-page failures: the MB_ style each
// kind of box is shown with, the answer read from MessageBoxA, and the reason behind each
// failure code of ShellExecuteA, down to the text the user reads.

#include <gtest/gtest.h>

#include <string>

#include "app/test_page.h"
#include "platform/win32/shell_values.h"

namespace {

struct StyleCase {
    std::string name;
    MessageKind kind;
    unsigned style;
};

class MessageBoxStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(MessageBoxStyleTest, KindIsShownWithItsButtonsAndIcon) {
    EXPECT_EQ(MessageBoxStyle(GetParam().kind), GetParam().style);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageBoxStyleTest,
    ::testing::Values(StyleCase{"PlainIsOkAlone", MessageKind::Plain, 0x00},         // MB_OK
                      StyleCase{"ErrorIsOkWithHand", MessageKind::Error, 0x10},      // ICONERROR
                      StyleCase{"WarningIsOkWithBang", MessageKind::Warning, 0x30},  // ICONWARNING
                      // MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2: No answers Enter.
                      StyleCase{"QuestionIsYesNoWithBangAndNoAsDefault",
                                MessageKind::WarningQuestion, 0x134}),
    [](const auto& info) { return info.param.name; });

TEST(MessageBoxAnswerTest, OnlyYesAgreesToAQuestion) {
    EXPECT_EQ(AnswerOfMessageBox(6, MessageKind::WarningQuestion), MessageAnswer::Yes);  // IDYES
    EXPECT_EQ(AnswerOfMessageBox(7, MessageKind::WarningQuestion), MessageAnswer::No);   // IDNO
    // The box could not be shown.
    EXPECT_EQ(AnswerOfMessageBox(0, MessageKind::WarningQuestion), MessageAnswer::No);
    for (MessageKind kind : {MessageKind::Plain, MessageKind::Error, MessageKind::Warning}) {
        EXPECT_EQ(AnswerOfMessageBox(1, kind), MessageAnswer::Ok);  // IDOK
        EXPECT_EQ(AnswerOfMessageBox(0, kind), MessageAnswer::Ok);
    }
}

struct ShellCodeCase {
    int code;
    OpenFailure reason;
};

class ShellResultReasonTest : public ::testing::TestWithParam<ShellCodeCase> {};

TEST_P(ShellResultReasonTest, CodeHasItsReason) {
    const WebOpenFailure failure = FailureOfShellResult(GetParam().code);
    EXPECT_EQ(failure.reason, GetParam().reason);
    if (failure.reason == OpenFailure::Unknown) {
        EXPECT_EQ(failure.unknownCode, GetParam().code);
    }
}

using F = OpenFailure;
INSTANTIATE_TEST_SUITE_P(
    Codes, ShellResultReasonTest,
    ::testing::Values(ShellCodeCase{0, F::OutOfResources}, ShellCodeCase{2, F::FileNotFound},
                      ShellCodeCase{3, F::PathNotFound}, ShellCodeCase{5, F::AccessDenied},
                      ShellCodeCase{8, F::OutOfMemory}, ShellCodeCase{11, F::BadFormat},
                      ShellCodeCase{26, F::SharingViolation},
                      ShellCodeCase{27, F::AssociationIncomplete}, ShellCodeCase{28, F::DdeTimeout},
                      ShellCodeCase{29, F::DdeFailed}, ShellCodeCase{30, F::DdeBusy},
                      ShellCodeCase{31, F::NoAssociation}, ShellCodeCase{32, F::DllNotFound},
                      ShellCodeCase{1, F::Unknown}, ShellCodeCase{4, F::Unknown},
                      ShellCodeCase{25, F::Unknown}, ShellCodeCase{-5, F::Unknown}),
    [](const auto& info) {
        const int c = info.param.code;
        return "Code" + (c < 0 ? "Minus" + std::to_string(-c) : std::to_string(c));
    });

// Whatever ShellExecuteA answers, the box names that very code.
TEST(ShellResultTextTest, EveryFailureShowsItsOwnCode) {
    for (int code = -5; code <= 32; ++code) {
        char text[512] = {};
        OpenFailureText(FailureOfShellResult(code), "10.0.0.5", text);
        const std::string expected = "[EC=" + std::to_string(code) + "]";
        EXPECT_EQ(std::string(text).rfind(expected, 0), 0u) << text;
    }
}

}  // namespace
