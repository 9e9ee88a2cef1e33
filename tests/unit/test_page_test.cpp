/*
 * Checks what OpenTestPage does for the selected camera: which address it hands to the browser and
 * which message boxes it shows. The fixtures put the selection into g_state and set the outcome of
 * the platform calls in Fake(); the tests then call OpenTestPage once and read back the opened
 * URLs, the messages and, in one test, their order. Both objects are global, so the base fixture
 * resets the fake before each test. A derived fixture adds network cards, a route and a settings
 * file for the warning about a camera out of reach.
 */
#include "app/test_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/provisioning_state.h"
#include "setup/settings_file.h"
#include "tests/fake/fake_platform.h"
#include "tests/unit/temp_path.h"

namespace {

// Base of the other fixtures here. One that has its own SetUp must call this one first, or the
// reset would wipe what it arranged.
class TestPageTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }
    // Makes a camera with this address the selected one; an empty text stands for a camera without
    // an address. The MAC is the same for all tests, and the interface index is left alone.
    // snprintf cuts a text that is too long and always ends it with a NUL.
    void Select(const char* address) {
        std::snprintf(g_state.selectedMac, sizeof g_state.selectedMac, "%s", "00-0A-1B-2D-3E-4F");
        std::snprintf(g_state.selectedIp, sizeof g_state.selectedIp, "%s", address);
    }
};

TEST_F(TestPageTest, OpensTheWebPageAtTheFocusedDevicesAddress) {
    Select("10.0.0.5");
    OpenTestPage(Fake().mainWindow);
    // Comparing the whole list also shows that the page is opened once and not twice.
    EXPECT_EQ(Fake().openedUrls, std::vector<std::string>{"http://10.0.0.5/"});
    EXPECT_TRUE(Fake().messages.empty());
}

// One language of the empty-address error. The name becomes part of the gtest name, so it may hold
// only letters and digits.
struct EmptyAddressCase {
    const char* name;
    Language language;
    const char* text;
};

// Joins the fixture, for its reset and Select, with the parameter interface that TEST_P reads its
// case from.
class EmptyAddressTest : public TestPageTest,
                         public ::testing::WithParamInterface<EmptyAddressCase> {};

TEST_P(EmptyAddressTest, EmptyAddressShowsTheErrorAndLaunchesNothing) {
    Fake().language = GetParam().language;
    Select("");
    OpenTestPage(Fake().mainWindow);
    EXPECT_TRUE(Fake().openedUrls.empty());
    // ASSERT, because the lines below index the first message.
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, GetParam().text);
    // A missing address is shown as an error, whereas a browser that fails to start gives a plain
    // box in the tests below.
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Error);
    // The box must belong to the window passed in.
    EXPECT_EQ(Fake().messages[0].owner, Fake().mainWindow);
}

INSTANTIATE_TEST_SUITE_P(Languages, EmptyAddressTest,
                         ::testing::Values(EmptyAddressCase{"English", Language::English,
                                                            "Failed to open the setup page."},
                                           EmptyAddressCase{
                                               "Japanese", Language::Japanese,
                                               "設定ページにアクセスできませんでした。"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One result of handing the page to the system. The empty failure is the success case and goes
// with a null text.
struct ShellCase {
    std::string name;
    std::optional<WebOpenFailure> failure;  // empty: the page is handed on
    const char* text;                       // nullptr: nothing is shown
};

class ShellResultTest : public TestPageTest, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(ShellResultTest, FailureShowsItsTextWithItsCode) {
    // Set before the call, since OpenTestPage gets this result back when it opens the page.
    Fake().webFailure = GetParam().failure;
    Select("192.168.0.50");
    OpenTestPage(Fake().mainWindow);
    // The attempt is recorded even when it fails, so a count of one also shows that a failure is
    // not followed by a second try.
    ASSERT_EQ(Fake().openedUrls.size(), 1u);
    if (!GetParam().text) {
        EXPECT_TRUE(Fake().messages.empty());
        // Success ends here: there is no message to index below.
        return;
    }
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, GetParam().text);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Plain);
    EXPECT_EQ(Fake().messages[0].owner, Fake().mainWindow);
}

using F = OpenFailure;
// The texts are compared character for character, uneven punctuation and line breaks included:
// SE_ERR_OOM has no colon and SE_ERR_DDETIMEOUT: no line break after it. For a known reason the
// number in [EC=...] follows from the reason, so NoAssociation with code 3 still shows 31. Only
// Unknown shows the code that came along, negative ones too, as in [EC=-5].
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
    // rfind with position 0 can match only at the start, so this tests how the text begins. The
    // beginning is enough to tell the English text from a translated one.
    EXPECT_EQ(Fake().messages[0].text.rfind("[EC=31]SE_ERR_NOASSOC\n", 0), 0u);
}

// A Linux desktop without a browser: the tool's own words in the user's language, with the
// address to open by hand.
struct NoBrowserCase {
    // Names the gtest case, as in the tables above.
    const char* name;
    OpenFailure reason;
    Language language;
    // The whole text, with the address from the test's Select call written out in it, so the two
    // must change together.
    const char* text;
};

class NoBrowserTest : public TestPageTest, public ::testing::WithParamInterface<NoBrowserCase> {};

// These reasons follow the user's language and name the address, unlike the numbered failures
// above, which stay English. The box is of the same plain kind.
TEST_P(NoBrowserTest, BoxSaysNoBrowserWasFoundAndNamesTheAddress) {
    Fake().language = GetParam().language;
    Fake().webFailure = WebOpenFailure{GetParam().reason};
    Select("10.0.0.5");
    OpenTestPage(Fake().mainWindow);
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, GetParam().text);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Plain);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, NoBrowserTest,
    ::testing::Values(
        NoBrowserCase{"NoBrowser", OpenFailure::NoBrowser, Language::English,
                      "No web browser was found: xdg-open knows no program that opens web pages. "
                      "Install a web browser, or open this address in one yourself:\n"
                      "http://10.0.0.5/"},
        NoBrowserCase{"NoOpener", OpenFailure::NoOpener, Language::English,
                      "No web browser was found: xdg-open, which hands web pages to the browser, "
                      "is not installed (package xdg-utils). Install it, or open this address in a "
                      "web browser yourself:\nhttp://10.0.0.5/"},
        NoBrowserCase{"NoBrowserInJapanese", OpenFailure::NoBrowser, Language::Japanese,
                      "Webブラウザが見つかりませんでした。xdg-openはWebページを開くプログラムを"
                      "見つけられませんでした。\nWebブラウザをインストールしてから、次のアドレスを"
                      "開いてください。\nhttp://10.0.0.5/"},
        NoBrowserCase{"NoOpenerInJapanese", OpenFailure::NoOpener, Language::Japanese,
                      "Webブラウザが見つかりませんでした。Webページをブラウザに渡すxdg-open("
                      "パッケージxdg-utils)がインストールされていません。\nxdg-utilsをインストール"
                      "するか、ブラウザで次のアドレスを開いてください。\nhttp://10.0.0.5/"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A camera that no card of this PC can reach ---

constexpr int kOfficeCard = 2;  // the card with the default route
// These are interface indexes, the same numbers as in g_state.selectedInterface, where 0 means
// that the card is not known.
constexpr int kCameraCard = 3;  // the card the camera was heard on

// Makes one address entry of a card. A card with several addresses has several entries with the
// same index, and a card without any has none.
InterfaceAddress Card(int index, std::array<std::uint8_t, 4> address,
                      std::array<std::uint8_t, 4> netmask, bool loopback = false) {
    // The braces zero the members that are not set below.
    InterfaceAddress entry{};
    entry.interfaceIndex = index;
    std::copy(address.begin(), address.end(), entry.address);
    std::copy(netmask.begin(), netmask.end(), entry.netmask);
    entry.loopback = loopback;
    return entry;
}

// A laptop wired straight to a camera that has just taken 192.168.77.50: its office card
// carries the default route, and the camera's card has only a link-local address.
class OutOfReachTest : public TestPageTest {
  protected:
    // The starting point is a camera that cannot be reached, so OpenTestPage warns unless a test
    // changes something. The base comes first because its reset would undo the rest.
    void SetUp() override {
        TestPageTest::SetUp();
        Select("192.168.77.50");
        g_state.selectedInterface = kCameraCard;
        Fake().interfaces = {Card(1, {127, 0, 0, 1}, {255, 0, 0, 0}, true),
                             Card(kOfficeCard, {192, 168, 78, 10}, {255, 255, 255, 0}),
                             Card(kCameraCard, {169, 254, 10, 10}, {255, 255, 0, 0})};
        // 0 says that a route was found. The cases below use 1 for no route and -1 for a table
        // that cannot be read.
        Fake().routeResult = 0;
        // The last value marks the default route, so this one leads to the camera only by way of
        // the office card.
        Fake().route = RouteToAddress{kOfficeCard, false, true};
        // The box puts the name of the camera's card into its text and its command; without that
        // name there is no box.
        Fake().interfaceNames = {{kOfficeCard, "wlan0"}, {kCameraCard, "Ethernet 2"}};
    }
    // Runs after a failed ASSERT too, so the file does not stay behind. Tests that never called
    // UseMask have an empty path and nothing to remove.
    void TearDown() override {
        if (!settings.empty()) std::remove(settings.c_str());
    }
    // Gives the program a settings file with this subnet mask. Must be called before OpenTestPage,
    // which then works out its example address under that mask.
    void UseMask(const char* mask) {
        settings = PrivateTempPath("test_page_mask.ini");
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before the next line names it.
        std::ofstream(settings) << "[TORVA]\r\nSubnetMask=" << mask << "\r\n";
        UseSettingsFile(settings.c_str(), "TORVA");
    }
    // Path of the file that UseMask wrote, empty if there is none. TearDown goes by it.
    std::string settings;
};

// One wording of the warning, by language and by whether the command needs an administrator.
struct OutOfReachCase {
    const char* name;
    Language language;
    bool needsAdministrator;  // the command of a Windows PC
    const char* text;
};

class OutOfReachBoxTest : public OutOfReachTest,
                          public ::testing::WithParamInterface<OutOfReachCase> {};

// The camera's address apart from the product's name, the command on a line of its own, the
// administrator named only where the command does not ask for the rights itself (sudo), and
// the page that opens named as the button does.
TEST_P(OutOfReachBoxTest, BoxNamesTheCardAnAddressAndTheCommandThenThePageOpens) {
    const OutOfReachCase& c = GetParam();
    Fake().language = c.language;
    Fake().addAddressNeedsAdministrator = c.needsAdministrator;
    OpenTestPage(Fake().mainWindow);
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, c.text);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(Fake().messages[0].owner, Fake().mainWindow);
    // The box comes first, and the page opens as it always does.
    EXPECT_EQ(Fake().openedUrls, std::vector<std::string>{"http://192.168.77.50/"});
    // Compares positions in the fake's list of events: the two separate lists of messages and URLs
    // could not show which came first.
    EXPECT_LT(EventIndex("message "), EventIndex("open-url "));
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, OutOfReachBoxTest,
    ::testing::Values(
        OutOfReachCase{
            "SudoInEnglish", Language::English, false,
            "This PC has no IP address in the network of the LX-70/LX-70S at 192.168.77.50, so "
            "the browser cannot reach it.\nGive the card that the LX-70/LX-70S is connected to "
            "(Ethernet 2) an address in that network, for example 192.168.77.254, with this "
            "command:\n\nadd-address Ethernet 2 192.168.77.254 255.255.255.0\n\nThe browser "
            "opens the page of the LX-70/LX-70S now: reload the page once the card has that "
            "address."},
        OutOfReachCase{
            "AdministratorInEnglish", Language::English, true,
            "This PC has no IP address in the network of the LX-70/LX-70S at 192.168.77.50, so "
            "the browser cannot reach it.\nGive the card that the LX-70/LX-70S is connected to "
            "(Ethernet 2) an address in that network, for example 192.168.77.254, with this "
            "command, in a Command Prompt run as administrator:\n\nadd-address Ethernet 2 "
            "192.168.77.254 255.255.255.0\n\nThe browser opens the page of the LX-70/LX-70S "
            "now: reload the page once the card has that address."},
        OutOfReachCase{
            "SudoInJapanese", Language::Japanese, false,
            "このPCにはLX-70/LX-70S(192.168.77.50)と同じネットワークのIPアドレスがないため、"
            "ブラウザからアクセスできません。\nLX-70/LX-70Sを接続したネットワークアダプタ("
            "Ethernet 2)に、そのネットワークのアドレス(例: 192.168.77.254)を次のコマンドで追加"
            "してください。\n\nadd-address Ethernet 2 192.168.77.254 255.255.255.0\n\nこれから"
            "ブラウザでLX-70/LX-70Sのページを開きます。\n追加後にページを再読み込みしてください。"},
        OutOfReachCase{
            "AdministratorInJapanese", Language::Japanese, true,
            "このPCにはLX-70/LX-70S(192.168.77.50)と同じネットワークのIPアドレスがないため、"
            "ブラウザからアクセスできません。\nLX-70/LX-70Sを接続したネットワークアダプタ("
            "Ethernet 2)に、そのネットワークのアドレス(例: 192.168.77.254)を追加してください。"
            "管理者として実行したコマンドプロンプトで、次のコマンドを実行します。\n\nadd-address "
            "Ethernet 2 192.168.77.254 255.255.255.0\n\nこれからブラウザでLX-70/LX-70Sの"
            "ページを開きます。\n追加後にページを再読み込みしてください。"}),
    [](const auto& info) { return std::string(info.param.name); });

// A camera address and a mask, with the command that the box should offer for them.
struct ExampleCase {
    std::string name;
    const char* camera;
    const char* mask;  // the settings file's SubnetMask; nullptr: no settings file
    const char* command;
};

class ExampleAddressTest : public OutOfReachTest,
                           public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(ExampleAddressTest, ExampleIsTheNetworksLastFreeLookingAddressUnderTheHandedOutMask) {
    const ExampleCase& c = GetParam();
    // Replaces the address from SetUp. The cards stay as they are, and none of them is in the
    // network of a camera in the table, so the box appears each time.
    Select(c.camera);
    // Without a file the command uses 255.255.255.0.
    if (c.mask != nullptr) UseMask(c.mask);
    OpenTestPage(Fake().mainWindow);
    ASSERT_EQ(Fake().messages.size(), 1u);
    // Looked for together with the line breaks around it, so the command must stand on a line of
    // its own with an empty line before and after it, and nothing may be added to either end.
    EXPECT_NE(Fake().messages[0].text.find(std::string(":\n\n") + c.command + "\n\n"),
              std::string::npos)
        << Fake().messages[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExampleAddressTest,
    ::testing::Values(ExampleCase{"Slash24", "10.1.2.3", nullptr,
                                  "add-address Ethernet 2 10.1.2.254 255.255.255.0"},
                      // .254 is the camera's own: the one before it.
                      ExampleCase{"CameraHolds254", "192.168.77.254", nullptr,
                                  "add-address Ethernet 2 192.168.77.253 255.255.255.0"},
                      ExampleCase{"SettingsMask16", "172.16.5.9", "255.255.0.0",
                                  "add-address Ethernet 2 172.16.255.254 255.255.0.0"},
                      ExampleCase{"SettingsMask30", "192.168.9.1", "255.255.255.252",
                                  "add-address Ethernet 2 192.168.9.2 255.255.255.252"},
                      ExampleCase{"SettingsMask30CameraHoldsIt", "192.168.9.2", "255.255.255.252",
                                  "add-address Ethernet 2 192.168.9.1 255.255.255.252"},
                      // A mask with no room for a second host: the /24 of a file without one.
                      ExampleCase{"SettingsMask31", "192.168.9.5", "255.255.255.254",
                                  "add-address Ethernet 2 192.168.9.254 255.255.255.0"}),
    [](const auto& info) { return info.param.name; });

// One change to the unreachable setup of OutOfReachTest, and whether the warning still appears.
struct ReachCase {
    std::string name;
    // Runs in the test body, after SetUp, so it only needs to change what differs. An empty one
    // keeps the setup as it is.
    std::function<void()> arrange;
    bool box;
};

class ReachTest : public OutOfReachTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(ReachTest, BoxOnlyWhereNothingButAnotherCardsDefaultRouteLeadsThere) {
    GetParam().arrange();
    OpenTestPage(Fake().mainWindow);
    // An exact count: when the box is due there is one, and otherwise there is no message of any
    // kind.
    EXPECT_EQ(Fake().messages.size(), GetParam().box ? 1u : 0u);
    // The page opens either way; the warning never holds it back.
    EXPECT_EQ(Fake().openedUrls, std::vector<std::string>{"http://192.168.77.50/"});
}

// The box needs full knowledge as well as a missing path. If the card is unknown or has no name,
// or the cards or the routing table cannot be read, the page opens without a warning. Finding no
// route at all is a different answer from a failed lookup and does bring the box.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReachTest,
    ::testing::Values(
        ReachCase{"LinkLocalCardBesideTheDefaultRoute", [] {}, true},
        ReachCase{"CardWithoutAnyAddress", [] { Fake().interfaces.pop_back(); }, true},
        ReachCase{"NoRouteAtAll", [] { Fake().routeResult = 1; }, true},
        // The camera's card holds an address in its network.
        ReachCase{"AddressInTheCamerasCardsSubnet",
                  [] {
                      Fake().interfaces.push_back(
                          Card(kCameraCard, {192, 168, 77, 10}, {255, 255, 255, 0}));
                  },
                  false},
        // Another card holds one: the routing table takes the page there.
        ReachCase{"AddressInAnotherCardsSubnet",
                  [] {
                      Fake().interfaces.push_back(
                          Card(kOfficeCard, {192, 168, 77, 200}, {255, 255, 0, 0}));
                  },
                  false},
        ReachCase{"RouteByTheCamerasCard",
                  [] {
                      // No card has an address in the camera's network here; a route by the card
                      // that the camera was heard on is enough.
                      Fake().route = RouteToAddress{kCameraCard, true, false};
                  },
                  false},
        ReachCase{"DefaultRouteByTheCamerasCard",
                  [] {
                      // Differs from SetUp in the card alone: a default route counts as a way to
                      // the camera when it leaves by the camera's own card.
                      Fake().route = RouteToAddress{kCameraCard, false, true};
                  },
                  false},
        // A route made for that network through a router of the office: someone set it up.
        ReachCase{"RouteForTheNetworkByAnotherCard",
                  [] {
                      // Differs from SetUp only in the last value: the same office card, but no
                      // longer by its default route.
                      Fake().route = RouteToAddress{kOfficeCard, false, false};
                  },
                  false},
        ReachCase{"CardNotKnown", [] { g_state.selectedInterface = 0; }, false},
        ReachCase{"CardWithoutAName", [] { Fake().interfaceNames.erase(kCameraCard); }, false},
        ReachCase{"CardsCannotBeListed", [] { Fake().listResult = -1; }, false},
        ReachCase{"RoutingTableCannotTell", [] { Fake().routeResult = -1; }, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
