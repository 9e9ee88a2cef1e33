#include "setup/setup_form.h"

#include <gtest/gtest.h>

#include "app/exchange_road.h"

#include <optional>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/device_list.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/settings_file.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/unit/temp_path.h"

namespace {

constexpr char kMac[] = "00-0A-1B-2D-3E-4F";
WindowRef const kDialog = reinterpret_cast<WindowRef>(0x7000);

std::string English(int id) {
    return StringTableText(id, Language::English);
}

struct FormInput {
    std::string address;
    std::string userName;
    std::string password;
};

class SetupFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        std::snprintf(g_state.selectedMac, sizeof g_state.selectedMac, "%s", kMac);
        std::snprintf(g_state.selectedIp, sizeof g_state.selectedIp, "%s", "192.168.0.20");
        // A PC where the probe runs and nobody answers: every address is free.
        Fake().failRawSocket = false;
        FakeWindowOf(kDialog).kind = "setup";
        // As the program's start has it: the window hears its road (the list among it).
        ListenToRoad(Main());
    }

    WindowRef Main() const { return Fake().mainWindow; }

    // The offer that the exchange of the form's order sends to the camera's DHCPDISCOVER.
    static std::vector<std::uint8_t> OfferToTheCamera() {
        const std::size_t before = Fake().sent.size();
        WindowRoad().Handle(BuildDeviceRequest(DeviceRequest{}), SourceAt({0, 0, 0, 0}));
        if (Fake().sent.size() != before + 1) return {};
        return Fake().sent.back().bytes;
    }
    // The data of option `code` in a reply, empty when it has none.
    static std::vector<std::uint8_t> OptionOf(const std::vector<std::uint8_t>& reply, int code) {
        for (std::size_t at = 240; at + 1 < reply.size() && reply[at] != 255;
             at += 2u + reply[at + 1])
            if (reply[at] == code)
                return std::vector<std::uint8_t>(&reply[at + 2], &reply[at + 2 + reply[at + 1]]);
        return {};
    }

    static void Fill(WindowRef dialog, const FormInput& input) {
        FakeWindow& form = FakeWindowOf(dialog);
        form.texts[IDC_NEW_ADDRESS] = input.address;
        form.texts[IDC_USER_NAME] = input.userName;
        form.texts[IDC_PASSWORD] = input.password;
    }

    // The user types the inputs and presses OK once; the form then closes with Cancel unless
    // OK ended it.
    void ScriptOk(const FormInput& input) {
        Fake().setupScript = [this, input](WindowRef dialog) {
            formWindow = dialog;
            Fill(dialog, input);
            UpdateOkButton(dialog);
            SetupDialogOk(dialog);
            return 0;
        };
    }

    WindowRef formWindow = nullptr;
};

// ---------------------------------------------------------------- StartSetup

TEST_F(SetupFormTest, AlreadyChangedDeviceIsRefusedWithoutForm) {
    ASSERT_EQ(RememberChangedDevice(kMac), 0);
    EXPECT_EQ(StartSetup(Main()), 0);
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, English(IDS_ALREADY_CHANGED));
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(Fake().messages[0].owner, Main());
    EXPECT_EQ(CountEvents("open setup"), 0);
    EXPECT_EQ(CountEvents("enable main"), 0);
    EXPECT_EQ(OnMainCommand(Main(), IDC_SETUP_ADDRESS), 1);
    EXPECT_EQ(CountEvents("open setup"), 0);
    EXPECT_TRUE(Fake().postedCommands.empty());
}

TEST_F(SetupFormTest, AnotherDeviceIsNotRefused) {
    ASSERT_EQ(RememberChangedDevice("00-0A-1B-2D-3E-50"), 0);
    EXPECT_EQ(StartSetup(Main()), 2);
    EXPECT_EQ(CountEvents("open setup"), 1);
}

struct InitCase {
    const char* name;
    const char* selectedIp;
    bool addressWritten;
};

class SetupInitTest : public SetupFormTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(SetupInitTest, FormShowsTheSelectionAndFocusesTheAddress) {
    std::snprintf(g_state.selectedIp, sizeof g_state.selectedIp, "%s", GetParam().selectedIp);
    SetupDialogInit(kDialog);
    FakeWindow& form = FakeWindowOf(kDialog);
    EXPECT_EQ(form.texts[IDC_MAC_LABEL], kMac);
    EXPECT_EQ(CountEvents("text setup 1016"), GetParam().addressWritten ? 1 : 0);
    EXPECT_EQ(form.texts[IDC_NEW_ADDRESS], GetParam().selectedIp);
    EXPECT_EQ(form.focusedControl, IDC_NEW_ADDRESS);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupInitTest,
                         ::testing::Values(InitCase{"WithAddress", "192.168.0.20", true},
                                           InitCase{"WithoutAddress", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the OK button

struct OkButtonCase {
    const char* name;
    FormInput input;
    bool enabled;
};

class OkButtonTest : public SetupFormTest, public ::testing::WithParamInterface<OkButtonCase> {};

TEST_P(OkButtonTest, OkIsEnabledOnlyForCompleteInput) {
    for (bool before : {false, true}) {
        FakeWindowOf(kDialog).controlEnabled[IDC_OK_BUTTON] = before;
        Fill(kDialog, GetParam().input);
        UpdateOkButton(kDialog);
        EXPECT_EQ(FakeWindowOf(kDialog).controlEnabled[IDC_OK_BUTTON], GetParam().enabled);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, OkButtonTest,
    ::testing::Values(OkButtonCase{"Complete", {"192.168.0.50", "admin", "secret"}, true},
                      OkButtonCase{"MiddleZerosAllowed", {"10.0.0.1", "admin", "secret"}, true},
                      OkButtonCase{"LastPartTen", {"10.0.0.10", "admin", "secret"}, true},
                      OkButtonCase{"FirstPartHundred", {"100.1.1.1", "admin", "secret"}, true},
                      OkButtonCase{"LastPart255StillEnables", {"10.0.0.255", "a", "b"}, true},
                      OkButtonCase{"NoUserName", {"192.168.0.50", "", "secret"}, false},
                      OkButtonCase{"NoPassword", {"192.168.0.50", "admin", ""}, false},
                      OkButtonCase{"NoAddress", {"", "admin", "secret"}, false},
                      OkButtonCase{"FirstPartZero", {"0.1.2.3", "admin", "secret"}, false},
                      OkButtonCase{"LastPartZero", {"192.168.0.0", "admin", "secret"}, false},
                      OkButtonCase{"AllZero", {"0.0.0.0", "admin", "secret"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the last part

struct OctetCase {
    const char* name;
    const char* address;
    int result;
    int messageId;  // 0: no box
    Language language = Language::English;
    const char* text = nullptr;  // the box as it reads; nullptr: the string table's, filled in
};

class LastOctetTest : public SetupFormTest, public ::testing::WithParamInterface<OctetCase> {};

TEST_P(LastOctetTest, NetworkAndBroadcastAddressesAreRefused) {
    const OctetCase& c = GetParam();
    Fake().language = c.language;
    FakeWindowOf(kDialog).texts[IDC_NEW_ADDRESS] = c.address;
    EXPECT_EQ(CheckLastOctet(kDialog), c.result);
    if (c.messageId == 0) {
        EXPECT_TRUE(Fake().messages.empty());
        return;
    }
    ASSERT_EQ(Fake().messages.size(), 1u);
    const std::string format = English(c.messageId);
    const std::string expected =
        format.substr(0, format.find("%s")) + c.address + format.substr(format.find("%s") + 2);
    EXPECT_EQ(Fake().messages[0].text, c.text ? c.text : expected);
    EXPECT_EQ(Fake().messages[0].owner, kDialog);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Warning);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LastOctetTest,
    ::testing::Values(OctetCase{"Broadcast", "192.168.1.255", -1, IDS_BROADCAST_ADDRESS},
                      OctetCase{"BroadcastWhateverTheMask", "10.0.0.255", -1,
                                IDS_BROADCAST_ADDRESS},
                      OctetCase{"Network", "10.0.0.0", -1, IDS_NETWORK_ADDRESS},
                      OctetCase{"NoLastPart", "10.0.0", -1, IDS_NETWORK_ADDRESS},
                      OctetCase{"EmptyLastPart", "10.0.0.", -1, IDS_NETWORK_ADDRESS},
                      OctetCase{"FormatCharactersStayText", "1.2.3.%s%n", -1, IDS_NETWORK_ADDRESS},
                      OctetCase{"One", "192.168.1.1", 0, 0},
                      OctetCase{"TwoFiftyFour", "192.168.1.254", 0, 0},
                      OctetCase{"MiddleZeros", "10.0.0.1", 0, 0},
                      OctetCase{"BroadcastInJapanese", "192.168.1.255", -1, IDS_BROADCAST_ADDRESS,
                                Language::Japanese,
                                "入力されたIPアドレス[192.168.1.255]はブロードキャストアドレスで"
                                "す。別のアドレスを指定してください。"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- OK and its refusals

TEST_F(SetupFormTest, ConfirmedFormArmsTheProvisioningInOrder) {
    ASSERT_EQ(OpenServerSocket(Main()), 0);
    ScriptOk({"192.168.0.50", "admin", "secret"});
    // The wake timer is armed for the exchange once the road holds it.
    bool exchangeAtArm = false;
    int armedAt = -1;
    Fake().onArmTimer = [&] {
        if (armedAt >= 0) return;
        exchangeAtArm = WindowRoad().HasExchange(kMac);
        armedAt = static_cast<int>(Fake().events.size());
    };
    EXPECT_EQ(StartSetup(Main()), 1);

    const std::vector<std::string> order = {"enable main 0", "open setup", "open probing",
                                            "destroy probing", "end-setup 1"};
    int previous = -1;
    for (const std::string& step : order) {
        const int at = EventIndex(step);
        EXPECT_GT(at, previous) << step;
        previous = at;
    }
    EXPECT_GT(armedAt, previous);
    EXPECT_GE(EventIndex("open preparing"), armedAt);
    EXPECT_TRUE(exchangeAtArm);
    EXPECT_TRUE(SingleExchangeRunning());
    EXPECT_TRUE(Fake().timerArmed);
    EXPECT_EQ(Fake().wakeDelays.back(), static_cast<unsigned>(REPLY_TIMER_MS));
    ASSERT_NE(ProgressWindow(), nullptr);
    const FakeWindow& preparing = FakeWindowOf(ProgressWindow());
    EXPECT_EQ(preparing.kind, "preparing");
    EXPECT_EQ(preparing.owner, Main());
    EXPECT_EQ(preparing.texts.at(IDC_PROGRESS_LABEL), English(IDS_PREPARING));
    EXPECT_FALSE(FakeWindowOf(Main()).enabled);
    EXPECT_EQ(CountEvents("enable main 1"), 0);
    EXPECT_TRUE(Fake().messages.empty());

    // The order has left the state for the exchange; the selection stays.
    for (const char* field : {g_state.targetMac, g_state.newIp, g_state.userName, g_state.password,
                              g_state.credentialToken, g_state.subnetMask, g_state.router})
        EXPECT_STREQ(field, "");
    EXPECT_STREQ(g_state.selectedMac, kMac);
    // The camera is offered what the form took: the address, the token, no mask or router.
    const std::vector<std::uint8_t> offer = OfferToTheCamera();
    ASSERT_EQ(offer.size(), 492u);
    EXPECT_EQ(std::vector<std::uint8_t>(&offer[16], &offer[20]),
              (std::vector<std::uint8_t>{192, 168, 0, 50}));
    const std::vector<std::uint8_t> vendor = OptionOf(offer, DHCP_VENDER_SPEC);
    EXPECT_EQ(std::string(vendor.begin(), vendor.end()), BuildCredentialToken("admin", "secret"));
    EXPECT_TRUE(OptionOf(offer, 1).empty());
    EXPECT_TRUE(OptionOf(offer, 3).empty());
}

TEST_F(SetupFormTest, SilentAddressPassesTheProbe) {
    ScriptOk({"192.168.0.50", "admin", "secret"});
    EXPECT_EQ(StartSetup(Main()), 1);
    EXPECT_EQ(Fake().icmpSent.size(), 4u);
    EXPECT_TRUE(Fake().messages.empty());
}

TEST_F(SetupFormTest, AddressInUseIsRefusedAfterTheProbe) {
    Fake().icmpReplies.push_back(EchoReplyFromAnotherHost(192, 168, 0, 77));
    ScriptOk({"192.168.0.77", "admin", "secret"});
    EXPECT_EQ(StartSetup(Main()), 2);

    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text,
              "The IP Address[192.168.0.77] is already in use. Please enter another address.");
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(Fake().messages[0].owner, formWindow);
    // The probing window said what was going on, belonged to the form and is gone.
    EXPECT_LT(EventIndex("text probing 1031 " + English(IDS_CONFIRMING_UNUSED)),
              EventIndex("destroy probing"));
    EXPECT_LT(EventIndex("destroy probing"), EventIndex("message "));
    for (const auto& [handle, window] : Fake().windows) {
        if (window.kind != "probing") continue;
        EXPECT_EQ(window.owner, formWindow);
        EXPECT_TRUE(window.destroyed);
    }
    EXPECT_EQ(CountEvents("end-setup 1"), 0);
    // The collected values stay, inert: nothing is armed.
    EXPECT_STREQ(g_state.newIp, "192.168.0.77");
    EXPECT_STREQ(g_state.targetMac, kMac);
    // No exchange started: nothing goes to the camera.
    EXPECT_FALSE(WindowRoad().HasExchange(kMac));
    EXPECT_TRUE(Fake().sent.empty());
    EXPECT_EQ(CountEvents("arm-timer"), 0);
    EXPECT_EQ(CountEvents("open preparing"), 0);
    EXPECT_TRUE(FakeWindowOf(Main()).enabled);
    EXPECT_GT(EventIndex("raise main"), EventIndex("enable main 1"));
}

// No echo mechanism and an address off every link: the user is asked, and decides.
struct UncheckedCase {
    const char* name;
    Language language;
    std::optional<MessageAnswer> answer;  // none: Enter, which presses the default button
    std::string text;
    bool armed;
};

class UncheckedAddressTest : public SetupFormTest,
                             public ::testing::WithParamInterface<UncheckedCase> {};

TEST_P(UncheckedAddressTest, UserChoosesWhetherToGoOn) {
    const UncheckedCase& c = GetParam();
    Fake().language = c.language;
    Fake().failRawSocket = true;
    Fake().echoServiceOpen = false;
    if (c.answer) Fake().boxAnswers = {*c.answer};
    ASSERT_EQ(OpenServerSocket(Main()), 0);
    ScriptOk({"10.9.8.7", "admin", "secret"});
    EXPECT_EQ(StartSetup(Main()), c.armed ? 1 : 2);

    ASSERT_EQ(Fake().messages.size(), 1u) << "no message 2000 either way";
    EXPECT_EQ(Fake().messages[0].text, c.text);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::WarningQuestion);
    EXPECT_EQ(Fake().messages[0].owner, formWindow);
    // The probing window was up while the check ran, and is gone before the question.
    EXPECT_LT(EventIndex("open probing"), EventIndex("destroy probing"));
    EXPECT_LT(EventIndex("destroy probing"), EventIndex("message "));
    EXPECT_EQ(CountEvents("end-setup 1"), c.armed ? 1 : 0);
    EXPECT_EQ(SingleExchangeRunning(), c.armed);
    EXPECT_EQ(Fake().timerArmed, c.armed);
    if (c.armed) {
        // The exchange took the order: the camera is offered the unchecked address.
        const std::vector<std::uint8_t> offer = OfferToTheCamera();
        ASSERT_EQ(offer.size(), 492u);
        EXPECT_EQ(std::vector<std::uint8_t>(&offer[16], &offer[20]),
                  (std::vector<std::uint8_t>{10, 9, 8, 7}));
    } else {
        EXPECT_STREQ(g_state.newIp, "10.9.8.7");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UncheckedAddressTest,
    ::testing::Values(
        UncheckedCase{"YesGoesOnUnchecked", Language::English, MessageAnswer::Yes,
                      "Whether the IP Address[10.9.8.7] is already in use could not be "
                      "checked.\nDo you want to use this address anyway?",
                      true},
        UncheckedCase{"NoReturnsToTheForm", Language::English, MessageAnswer::No,
                      "Whether the IP Address[10.9.8.7] is already in use could not be "
                      "checked.\nDo you want to use this address anyway?",
                      false},
        // An address that nobody checked is never taken by Enter alone: No is the default.
        UncheckedCase{"EnterDeclines", Language::English, std::nullopt,
                      "Whether the IP Address[10.9.8.7] is already in use could not be "
                      "checked.\nDo you want to use this address anyway?",
                      false},
        UncheckedCase{"JapaneseNo", Language::Japanese, MessageAnswer::No,
                      "入力されたIPアドレス[10.9.8.7]が既に使用されているかどうかを確認できませんで"
                      "した。\nこのアドレスを使用しますか?",
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupFormTest, HostThatOnlyTheLinkSeesIsRefused) {
    Fake().interfaces = {InterfaceAddress{3, {192, 168, 0, 10}, {255, 255, 255, 0}, false, false}};
    Fake().linkAnswer = LinkHeard::Answered;
    ScriptOk({"192.168.0.77", "admin", "secret"});
    EXPECT_EQ(StartSetup(Main()), 2);
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text,
              "The IP Address[192.168.0.77] is already in use. Please enter another address.");
    EXPECT_EQ(CountEvents("ask-link 192.168.0.77 on 3"), 1);
    // No exchange started: nothing goes to the camera.
    EXPECT_FALSE(WindowRoad().HasExchange(kMac));
    EXPECT_TRUE(Fake().sent.empty());
}

// The link asked is the camera's: the card it was heard on last, as the list knows it.
TEST_F(SetupFormTest, CheckAsksTheCardTheCameraWasHeardOn) {
    Fake().interfaces = {InterfaceAddress{2, {10, 0, 0, 5}, {255, 255, 255, 0}, false, false},
                         InterfaceAddress{3, {192, 168, 0, 10}, {255, 255, 255, 0}, false, false}};
    Fake().arpProbeAllowed = true;
    Fake().probeAnswer = LinkHeard::Answered;
    g_state.selectedMac[0] = '\0';
    DeviceRequest camera;
    WindowRoad().Handle(BuildDeviceRequest(camera), SourceAt({0, 0, 0, 0}, 2));
    ASSERT_EQ(Fake().rows.size(), 1u);
    Fake().rows[0].focused = true;
    UpdateSelection(Main());
    EXPECT_EQ(g_state.selectedInterface, 2);
    // Heard again on the other card while selected: the selection follows.
    WindowRoad().Handle(BuildDeviceRequest(camera), SourceAt({0, 0, 0, 0}, 3));
    EXPECT_EQ(g_state.selectedInterface, 3);
    // Another camera heard elsewhere changes nothing of it.
    DeviceRequest other;
    other.mac[5] = 0x60;
    WindowRoad().Handle(BuildDeviceRequest(other), SourceAt({0, 0, 0, 0}, 2));
    EXPECT_EQ(g_state.selectedInterface, 3);

    ScriptOk({"10.0.0.77", "admin", "secret"});
    EXPECT_EQ(StartSetup(Main()), 2);
    EXPECT_EQ(CountEvents("arp-probe 10.0.0.77 on 3"), 1);
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text,
              "The IP Address[10.0.0.77] is already in use. Please enter another address.");
}

struct RefusedOkCase {
    const char* name;
    FormInput input;
    std::string text;
};

constexpr char kCredentialsTooLong[] =
    "The user name and the password together are too long: at most 49 characters. The letters "
    "A to Z, the digits and the symbols on the keyboard count as one each; other characters may "
    "count as two or more. Please enter shorter ones.";

class RefusedOkTest : public SetupFormTest, public ::testing::WithParamInterface<RefusedOkCase> {};

TEST_P(RefusedOkTest, RefusedInputLeavesTheFormOpenAndTheStateUntouched) {
    ScriptOk(GetParam().input);
    EXPECT_EQ(StartSetup(Main()), 2);
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, GetParam().text);
    EXPECT_EQ(Fake().messages[0].owner, formWindow);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(CountEvents("open probing"), 0);
    EXPECT_EQ(CountEvents("end-setup 1"), 0);
    EXPECT_STREQ(g_state.targetMac, "");
    EXPECT_STREQ(g_state.newIp, "");
    EXPECT_STREQ(g_state.userName, "");
    EXPECT_STREQ(g_state.password, "");
    EXPECT_STREQ(g_state.credentialToken, "");
    // No exchange started: nothing goes to the camera.
    EXPECT_FALSE(WindowRoad().HasExchange(kMac));
    EXPECT_TRUE(Fake().sent.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusedOkTest,
    ::testing::Values(
        RefusedOkCase{"BroadcastAddress",
                      {"192.168.1.255", "admin", "secret"},
                      "The IP Address[192.168.1.255] is a broadcast address. Please enter "
                      "another address."},
        RefusedOkCase{"NetworkAddress",
                      {"192.168.1.0", "admin", "secret"},
                      "The IP Address[192.168.1.0] is a network address. Please enter another "
                      "address."},
        RefusedOkCase{"CredentialsOneTooLong",
                      {"192.168.1.5", std::string(25, 'u'), std::string(25, 'p')},
                      kCredentialsTooLong},
        RefusedOkCase{"CredentialsCutToTheirReadLengthStillTooLong",
                      {"192.168.1.5", std::string(100, 'u'), "p"},
                      kCredentialsTooLong},
        // 17 Japanese characters are 51 bytes in UTF-8: fewer than 49 characters, but more
        // than 49 single-byte ones, as the message says.
        RefusedOkCase{"JapaneseNameCountsByItsBytes",
                      {"192.168.1.5", "管理者管理者管理者管理者管理者管理", "p"},
                      kCredentialsTooLong}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupFormTest, LongestCredentialsThatFitAreAccepted) {
    ASSERT_EQ(OpenServerSocket(Main()), 0);
    ScriptOk({"192.168.1.5", std::string(25, 'u'), std::string(24, 'p')});
    EXPECT_EQ(StartSetup(Main()), 1);
    // The whole token reaches the camera in the offer's option 43.
    const std::string token =
        BuildCredentialToken(std::string(25, 'u').c_str(), std::string(24, 'p').c_str());
    const std::vector<std::uint8_t> vendor = OptionOf(OfferToTheCamera(), DHCP_VENDER_SPEC);
    EXPECT_EQ(std::string(vendor.begin(), vendor.end()), token);
    EXPECT_EQ(vendor.size(), 76u);
}

// ---------------------------------------------------------------- closing without OK

struct CancelCase {
    const char* name;
    std::function<int(WindowRef)> script;  // empty: the form just closes with Cancel
    int result;
};

class CancelTest : public SetupFormTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, FormClosedWithoutOkReenablesTheMainWindow) {
    Fake().setupScript = GetParam().script;
    EXPECT_EQ(StartSetup(Main()), GetParam().result);
    EXPECT_TRUE(FakeWindowOf(Main()).enabled);
    const int enable = EventIndex("enable main 1");
    EXPECT_GT(enable, EventIndex("enable main 0"));
    EXPECT_GT(EventIndex("raise main"), enable);
    // No exchange started: nothing goes to the camera.
    EXPECT_FALSE(WindowRoad().HasExchange(kMac));
    EXPECT_TRUE(Fake().sent.empty());
    EXPECT_EQ(CountEvents("arm-timer"), 0);
    EXPECT_EQ(CountEvents("open preparing"), 0);
    EXPECT_EQ(ProgressWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelTest,
                         ::testing::Values(CancelCase{"NothingTyped", {}, 2},
                                           CancelCase{
                                               "EscapeAfterTyping",
                                               [](WindowRef dialog) {
                                                   FakeWindowOf(dialog).texts[IDC_USER_NAME] =
                                                       "admin";
                                                   SetupDialogCancel(dialog);
                                                   return 2;
                                               },
                                               2},
                                           CancelCase{"FormCannotBeCreated",
                                                      [](WindowRef dialog) {
                                                          EndSetupDialog(dialog, -1);
                                                          return -1;
                                                      },
                                                      -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupFormTest, TimerFailureShowsTheFixedTextAndLeaves) {
    Fake().failTimer = true;
    ScriptOk({"192.168.0.50", "admin", "secret"});
    EXPECT_EQ(StartSetup(Main()), 1);

    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text,
              "It failed in execution of SetTimer(). \nThis program is stopped. Sorry.");
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Plain);
    EXPECT_EQ(Fake().messages[0].owner, Main());
    EXPECT_EQ(Fake().postedCommands, std::vector<int>{IDC_CANCEL_BUTTON});
    const int box = EventIndex("message ");
    const int post = EventIndex("post-command 2");
    const int enable = EventIndex("enable main 1");
    EXPECT_LT(box, post);
    EXPECT_LT(post, enable);
    EXPECT_LT(enable, EventIndex("raise main"));
    EXPECT_EQ(CountEvents("open preparing"), 0);
    EXPECT_EQ(ProgressWindow(), nullptr);
}

TEST_F(SetupFormTest, NoOfferStartsWhileTheTimerFailureIsShown) {
    Fake().failTimer = true;
    ScriptOk({"192.168.0.50", "admin", "secret"});
    ASSERT_EQ(OpenServerSocket(Fake().mainWindow), 0);
    Fake().events.clear();
    Fake().onMessage = [](const FakeMessageBox&) {
        // The target's DHCPDISCOVER arrives while the box is open.
        WindowRoad().Handle(BuildDeviceRequest(DeviceRequest{}), SourceAt({0, 0, 0, 0}));
    };
    EXPECT_EQ(StartSetup(Main()), 1);
    EXPECT_TRUE(Fake().sent.empty());
    EXPECT_FALSE(WindowRoad().HasExchange(kMac));
    ASSERT_EQ(Fake().rows.size(), 1u);
    EXPECT_EQ(Fake().rows[0].mac, kMac);
}

// ---------------------------------------------------------------- CollectSetupForm

struct CollectCase {
    const char* name;
    std::size_t userLength;
    std::size_t passwordLength;
    std::size_t storedUser;
    std::size_t storedPassword;
    bool tokenStored;
};

class CollectTest : public SetupFormTest, public ::testing::WithParamInterface<CollectCase> {};

TEST_P(CollectTest, FieldsAreReadUpTo78CharactersAndTheTokenIsNeverCut) {
    const CollectCase& c = GetParam();
    FakeWindow& form = FakeWindowOf(kDialog);
    form.texts[IDC_MAC_LABEL] = kMac;
    form.texts[IDC_NEW_ADDRESS] = "192.168.0.50";
    form.texts[IDC_USER_NAME] = std::string(c.userLength, 'u');
    form.texts[IDC_PASSWORD] = std::string(c.passwordLength, 'p');
    // The form's label counts, not a selection that moved on since the form opened.
    std::snprintf(g_state.selectedMac, sizeof g_state.selectedMac, "%s", "11-11-11-11-11-11");
    EXPECT_EQ(CollectSetupForm(kDialog), 0);

    EXPECT_STREQ(g_state.targetMac, kMac);
    EXPECT_STREQ(g_state.newIp, "192.168.0.50");
    EXPECT_EQ(std::string(g_state.userName), std::string(c.storedUser, 'u'));
    EXPECT_EQ(std::string(g_state.password), std::string(c.storedPassword, 'p'));
    const std::string token = BuildCredentialToken(g_state.userName, g_state.password);
    EXPECT_EQ(std::string(g_state.credentialToken), c.tokenStored ? token : "");
}

INSTANTIATE_TEST_SUITE_P(Lengths, CollectTest,
                         ::testing::Values(CollectCase{"Short", 5, 6, 5, 6, true},
                                           CollectCase{"FortyNineTogether", 25, 24, 25, 24, true},
                                           CollectCase{"FiftyTogether", 25, 25, 25, 25, false},
                                           CollectCase{"LongFieldsCutTo78", 100, 200, 78, 78,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupFormTest, OverlongMacLabelIsCutTo78Characters) {
    FakeWindowOf(kDialog).texts[IDC_MAC_LABEL] = std::string(90, 'M');
    CollectSetupForm(kDialog);
    EXPECT_EQ(std::string(g_state.targetMac), std::string(78, 'M'));
}

// ---------------------------------------------------------------- the settings file

struct SettingsCase {
    const char* name;
    const char* contents;  // nullptr: no file
    const char* mask;
    const char* router;
};

class SettingsTest : public SetupFormTest, public ::testing::WithParamInterface<SettingsCase> {
  protected:
    void TearDown() override { std::remove(path.c_str()); }
    std::string path;
};

TEST_P(SettingsTest, SettingsFileSuppliesMaskAndRouter) {
    path = PrivateTempPath("setup_form_test_" + std::string(GetParam().name) + ".INI");
    std::remove(path.c_str());
    if (GetParam().contents) std::ofstream(path) << GetParam().contents;
    UseSettingsFile(path.c_str(), "TORVA");
    FakeWindowOf(kDialog).texts[IDC_NEW_ADDRESS] = "192.168.0.50";
    CollectSetupForm(kDialog);
    EXPECT_STREQ(g_state.subnetMask, GetParam().mask);
    EXPECT_STREQ(g_state.router, GetParam().router);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsTest,
    ::testing::Values(
        SettingsCase{"NoFile", nullptr, "0.0.0.0", "0.0.0.0"},
        SettingsCase{"Both", "[TORVA]\r\nsubnetmask=255.255.255.0\r\nrouter=192.168.0.1\r\n",
                     "255.255.255.0", "192.168.0.1"},
        SettingsCase{"LeadingZerosKept", "[TORVA]\nrouter=010.001.000.001\n", "0.0.0.0",
                     "010.001.000.001"},
        SettingsCase{"AllOnesRefused", "[TORVA]\nsubnetmask=255.255.255.255\nrouter=10.0.0.1\n",
                     "0.0.0.0", "10.0.0.1"},
        SettingsCase{"OtherSection", "[OTHER]\nsubnetmask=255.0.0.0\n", "0.0.0.0", "0.0.0.0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupFormTest, SettingsAreReadAgainAtEveryOk) {
    const std::string path = PrivateTempPath("setup_form_test_reread.INI");
    UseSettingsFile(path.c_str(), "TORVA");
    std::ofstream(path) << "[TORVA]\nrouter=10.0.0.1\n";
    CollectSetupForm(kDialog);
    EXPECT_STREQ(g_state.router, "10.0.0.1");
    std::ofstream(path) << "[TORVA]\nrouter=10.0.0.2\n";
    CollectSetupForm(kDialog);
    EXPECT_STREQ(g_state.router, "10.0.0.2");
    std::remove(path.c_str());
}

}  // namespace
