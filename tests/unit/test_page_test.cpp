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

struct EmptyAddressCase {
    const char* name;
    Language language;
    const char* text;
};

class EmptyAddressTest : public TestPageTest,
                         public ::testing::WithParamInterface<EmptyAddressCase> {};

TEST_P(EmptyAddressTest, EmptyAddressShowsTheErrorAndLaunchesNothing) {
    Fake().language = GetParam().language;
    Select("");
    OpenTestPage(Fake().mainWindow);
    EXPECT_TRUE(Fake().openedUrls.empty());
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, GetParam().text);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Error);
    EXPECT_EQ(Fake().messages[0].owner, Fake().mainWindow);
}

INSTANTIATE_TEST_SUITE_P(Languages, EmptyAddressTest,
                         ::testing::Values(EmptyAddressCase{"English", Language::English,
                                                            "Failed to open the setup page."},
                                           EmptyAddressCase{
                                               "Japanese", Language::Japanese,
                                               "設定ページにアクセスできませんでした。"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShellCase {
    std::string name;
    std::optional<WebOpenFailure> failure;  // empty: the page is handed on
    const char* text;                       // nullptr: nothing is shown
};

class ShellResultTest : public TestPageTest, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(ShellResultTest, FailureShowsItsTextWithItsCode) {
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
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Plain);
    EXPECT_EQ(Fake().messages[0].owner, Fake().mainWindow);
}

using F = OpenFailure;
INSTANTIATE_TEST_SUITE_P(
    Reasons, ShellResultTest,
    ::testing::Values(
        ShellCase{"HandedOn", std::nullopt, nullptr},
        ShellCase{"OutOfResources", WebOpenFailure{F::OutOfResources},
                  "[EC=0]\nThe operating system is out of memory or resources."},
        ShellCase{"FileNotFound", WebOpenFailure{F::FileNotFound},
                  "[EC=2]ERROR_FILE_NOT_FOUND:\nThe specified file was not found."},
        ShellCase{"PathNotFound", WebOpenFailure{F::PathNotFound},
                  "[EC=3]ERROR_PATH_NOT_FOUND:\nThe specified path was not found."},
        ShellCase{"AccessDenied", WebOpenFailure{F::AccessDenied},
                  "[EC=5]SE_ERR_ACCESSDENIED:\nThe operating system denied access to the "
                  "specified file."},
        ShellCase{"OutOfMemory", WebOpenFailure{F::OutOfMemory},
                  "[EC=8]SE_ERR_OOM\nThere was not enough memory to complete the operation."},
        ShellCase{"BadFormat", WebOpenFailure{F::BadFormat},
                  "[EC=11]ERROR_BAD_FORMAT:\nThe .exe file is invalid (non-Win32(R).exe or "
                  "\nerror in .exe image)."},
        ShellCase{"SharingViolation", WebOpenFailure{F::SharingViolation},
                  "[EC=26]SE_ERR_SHARE:\nA sharing violation occurred."},
        ShellCase{"AssociationIncomplete", WebOpenFailure{F::AssociationIncomplete},
                  "[EC=27]SE_ERR_ASSOCINCOMPLETE:\nThe file name association is incomplete "
                  "or invalid."},
        ShellCase{"DdeTimeout", WebOpenFailure{F::DdeTimeout},
                  "[EC=28]SE_ERR_DDETIMEOUT:The DDE transaction could not be completed "
                  "because \nthe request timed out."},
        ShellCase{"DdeFailed", WebOpenFailure{F::DdeFailed},
                  "[EC=29]SE_ERR_DDEFAIL:\nThe DDE transaction failed."},
        ShellCase{"DdeBusy", WebOpenFailure{F::DdeBusy},
                  "[EC=30]SE_ERR_DDEBUSY:\nThe DDE transaction could not be completed "
                  "because \nother DDE transactions were being processed."},
        ShellCase{"NoAssociation", WebOpenFailure{F::NoAssociation},
                  "[EC=31]SE_ERR_NOASSOC\nThere is no application associated with the "
                  "given \nfile name extension."},
        ShellCase{"DllNotFound", WebOpenFailure{F::DllNotFound},
                  "[EC=32]SE_ERR_DLLNOTFOUND:\nThe specified dynamic-link library was not "
                  "found."},
        // A known reason shows its own number, whatever code came with it.
        ShellCase{"KnownReasonIgnoresTheCode", WebOpenFailure{F::NoAssociation, 3},
                  "[EC=31]SE_ERR_NOASSOC\nThere is no application associated with the "
                  "given \nfile name extension."},
        ShellCase{"Unknown4", WebOpenFailure{F::Unknown, 4},
                  "[EC=4]Unknown Error\nAlthough execution of ShellExecute() went wrong, "
                  "since \nan error code is not defined -- details -- it is unknown."},
        ShellCase{"Unknown1", WebOpenFailure{F::Unknown, 1},
                  "[EC=1]Unknown Error\nAlthough execution of ShellExecute() went wrong, "
                  "since \nan error code is not defined -- details -- it is unknown."},
        ShellCase{"Unknown33", WebOpenFailure{F::Unknown, 33},
                  "[EC=33]Unknown Error\nAlthough execution of ShellExecute() went wrong, "
                  "since \nan error code is not defined -- details -- it is unknown."},
        ShellCase{"UnknownMinus5", WebOpenFailure{F::Unknown, -5},
                  "[EC=-5]Unknown Error\nAlthough execution of ShellExecute() went wrong, "
                  "since \nan error code is not defined -- details -- it is unknown."}),
    [](const auto& info) { return info.param.name; });

TEST_F(TestPageTest, ShellFailureTextsStayEnglishInTheJapaneseInterface) {
    Fake().language = Language::Japanese;
    Fake().webFailure = WebOpenFailure{OpenFailure::NoAssociation};
    Select("10.0.0.5");
    OpenTestPage(Fake().mainWindow);
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text.rfind("[EC=31]SE_ERR_NOASSOC\n", 0), 0u);
}

}  // namespace
