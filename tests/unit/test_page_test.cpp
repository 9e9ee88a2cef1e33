#include "app/test_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "protocol/provisioning_state.h"
#include "tests/fake/fake_platform.h"

namespace {

class TestPageTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }
    void Select(const char* address) {
        std::snprintf(g_state.selectedMac, sizeof g_state.selectedMac, "%s", "00-0A-1B-2D-3E-4F");
        std::snprintf(g_state.selectedIp, sizeof g_state.selectedIp, "%s", address);
    }
};

TEST_F(TestPageTest, OpensTheWebPageAtTheFocusedDevicesAddress) {
    Select("10.0.0.5");
    OpenTestPage(Fake().mainWindow);
    EXPECT_EQ(Fake().openedUrls, std::vector<std::string>{"http://10.0.0.5/"});
    EXPECT_TRUE(Fake().messages.empty());
}

TEST_F(TestPageTest, EmptyAddressShowsTheErrorAndLaunchesNothing) {
    Select("");
    OpenTestPage(Fake().mainWindow);
    EXPECT_TRUE(Fake().openedUrls.empty());
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, "Failed to open the setup page.");
    EXPECT_EQ(Fake().messages[0].flags, kMbIconError);
    EXPECT_EQ(Fake().messages[0].owner, Fake().mainWindow);
}

TEST_F(TestPageTest, EmptyAddressMessageInJapanese) {
    Fake().language = Language::Japanese;
    Select("");
    OpenTestPage(Fake().mainWindow);
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, "設定ページにアクセスできませんでした。");
}

struct ShellCase {
    std::optional<int> failure;  // empty: the page is handed on
    const char* text;            // nullptr: nothing is shown
};

class ShellResultTest : public TestPageTest, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(ShellResultTest, FailureCodeShowsItsTextWithTheCode) {
    Fake().webFailure = GetParam().failure;
    Select("192.168.0.50");
    OpenTestPage(Fake().mainWindow);
    ASSERT_EQ(Fake().openedUrls.size(), 1u);
    if (!GetParam().text) {
        EXPECT_TRUE(Fake().messages.empty());
        return;
    }
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, GetParam().text);
    EXPECT_EQ(Fake().messages[0].flags, kMbOk);
    EXPECT_EQ(Fake().messages[0].owner, Fake().mainWindow);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ShellResultTest,
    ::testing::Values(
        ShellCase{std::nullopt, nullptr},
        ShellCase{0, "[EC=0]\nThe operating system is out of memory or resources."},
        ShellCase{2, "[EC=2]ERROR_FILE_NOT_FOUND:\nThe specified file was not found."},
        ShellCase{3, "[EC=3]ERROR_PATH_NOT_FOUND:\nThe specified path was not found."},
        ShellCase{5,
                  "[EC=5]SE_ERR_ACCESSDENIED:\nThe operating system denied access to the "
                  "specified file."},
        ShellCase{8, "[EC=8]SE_ERR_OOM\nThere was not enough memory to complete the operation."},
        ShellCase{11,
                  "[EC=11]ERROR_BAD_FORMAT:\nThe .exe file is invalid (non-Win32(R).exe or "
                  "\nerror in .exe image)."},
        ShellCase{26, "[EC=26]SE_ERR_SHARE:\nA sharing violation occurred."},
        ShellCase{27,
                  "[EC=27]SE_ERR_ASSOCINCOMPLETE:\nThe file name association is incomplete "
                  "or invalid."},
        ShellCase{28,
                  "[EC=28]SE_ERR_DDETIMEOUT:The DDE transaction could not be completed "
                  "because \nthe request timed out."},
        ShellCase{29, "[EC=29]SE_ERR_DDEFAIL:\nThe DDE transaction failed."},
        ShellCase{30,
                  "[EC=30]SE_ERR_DDEBUSY:\nThe DDE transaction could not be completed "
                  "because \nother DDE transactions were being processed."},
        ShellCase{31,
                  "[EC=31]SE_ERR_NOASSOC\nThere is no application associated with the "
                  "given \nfile name extension."},
        ShellCase{32,
                  "[EC=32]SE_ERR_DLLNOTFOUND:\nThe specified dynamic-link library was not "
                  "found."},
        ShellCase{4,
                  "[EC=4]Unknown Error\nAlthough execution of ShellExecute() went wrong, "
                  "since \nan error code is not defined -- details -- it is unknown."},
        ShellCase{1,
                  "[EC=1]Unknown Error\nAlthough execution of ShellExecute() went wrong, "
                  "since \nan error code is not defined -- details -- it is unknown."},
        ShellCase{33,
                  "[EC=33]Unknown Error\nAlthough execution of ShellExecute() went wrong, "
                  "since \nan error code is not defined -- details -- it is unknown."},
        ShellCase{-5,
                  "[EC=-5]Unknown Error\nAlthough execution of ShellExecute() went wrong, "
                  "since \nan error code is not defined -- details -- it is unknown."}),
    [](const auto& info) -> std::string {
        if (!info.param.failure) return "HandedOn";
        const int r = *info.param.failure;
        return "Code" + (r < 0 ? "Minus" + std::to_string(-r) : std::to_string(r));
    });

TEST_F(TestPageTest, ShellFailureTextsStayEnglishInTheJapaneseInterface) {
    Fake().language = Language::Japanese;
    Fake().webFailure = 31;
    Select("10.0.0.5");
    OpenTestPage(Fake().mainWindow);
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text.rfind("[EC=31]SE_ERR_NOASSOC\n", 0), 0u);
}

}  // namespace
