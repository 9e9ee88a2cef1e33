// The hint beneath the device list while nothing has reached port 67: armed once the socket is
// bound, shown at the timer's expiry when nothing was heard, gone at the first datagram.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/ui_text.h"
#include "res/resource.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"

namespace {

class HintTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }
    static WindowRef Main() { return Fake().mainWindow; }
    static std::string Hint() { return FakeWindowOf(Main()).texts[IDC_NO_CAMERA_HINT]; }
    static void Queue(std::vector<std::uint8_t> bytes) {
        Fake().incoming.push_back({std::move(bytes), SourceAt({192, 168, 0, 20})});
    }
    static int HintWrites() {
        return CountEvents("text main " + std::to_string(IDC_NO_CAMERA_HINT));
    }
};

// ---------------------------------------------------------------- the text

struct HintTextCase {
    const char* name;
    Language language;
    FirewallKind firewall;
    std::vector<std::string> phrases;  // each must stand in the hint
    std::vector<std::string> absent;   // the other platform's remedy
    // The commands, on the last line and alone there, so that no command is cut where the
    // control wraps; empty: one paragraph, wrapped by the control.
    std::string commandLine;
};

class HintTextTest : public HintTest, public ::testing::WithParamInterface<HintTextCase> {};

TEST_P(HintTextTest, ExpiryWithNothingHeardShowsThePlatformsRemedy) {
    const HintTextCase& c = GetParam();
    Fake().language = c.language;
    Fake().firewall = c.firewall;
    ASSERT_EQ(InitMainWindow(Main()), 0);
    EXPECT_TRUE(Fake().hintTimerArmed);
    EXPECT_EQ(Hint(), "");

    OnHintTimerExpired(Main());

    const std::string hint = Hint();
    for (const std::string& phrase : c.phrases)
        EXPECT_NE(hint.find(phrase), std::string::npos) << phrase << " in: " << hint;
    for (const std::string& phrase : c.absent)
        EXPECT_EQ(hint.find(phrase), std::string::npos) << phrase << " in: " << hint;
    const std::size_t lineBreak = hint.find('\n');
    if (c.commandLine.empty()) {
        EXPECT_EQ(lineBreak, std::string::npos) << "one paragraph, wrapped by the control";
    } else {
        ASSERT_NE(lineBreak, std::string::npos) << hint;
        EXPECT_EQ(hint.substr(lineBreak + 1), c.commandLine);
        EXPECT_EQ(hint.find("sudo"), lineBreak + 1) << "no command before the line break";
    }
    EXPECT_FALSE(Fake().hintTimerArmed) << "one shot";
    EXPECT_TRUE(Fake().messages.empty()) << "a hint, not a box";
    EXPECT_EQ(FakeWindowOf(Main()).focusedControl, IDC_CANCEL_BUTTON);
    // The command line (torva list, torva-cli.exe on Windows) prints the same words after a
    // run that heard nothing.
    EXPECT_EQ(LoadText(NothingHeardHintId()), hint);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, HintTextTest,
    ::testing::Values(
        HintTextCase{
            "LinuxEnglish",
            Language::English,
            FirewallKind::UfwOrFirewalld,
            {"cable", "it asks for an address for about 20 minutes after it is switched on",
             "sudo ufw allow torva", "firewall-cmd --add-service=torva"},
            {"TORVA.EXE"},
            "sudo ufw allow torva, or sudo firewall-cmd --add-service=torva"},
        HintTextCase{"LinuxJapanese",
                     Language::Japanese,
                     FirewallKind::UfwOrFirewalld,
                     {"ケーブル", "電源", "約20分間", "sudo ufw allow torva",
                      "firewall-cmd --add-service=torva"},
                     {"TORVA.EXE"},
                     "sudo ufw allow torva または sudo firewall-cmd --add-service=torva"},
        HintTextCase{
            "WindowsEnglish",
            Language::English,
            FirewallKind::WindowsFirewall,
            {"cable", "it asks for an address for about 20 minutes after it is switched on",
             "TORVA.EXE", "Windows Firewall", "private and public networks"},
            {"ufw", "firewall-cmd"},
            ""},
        HintTextCase{"WindowsJapanese",
                     Language::Japanese,
                     FirewallKind::WindowsFirewall,
                     {"ケーブル", "電源", "約20分間", "TORVA.EXE", "ファイアウォール",
                      "プライベートとパブリック"},
                     {"ufw", "firewall-cmd"},
                     ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- when it shows and goes

TEST_F(HintTest, TimerIsArmedOnceThePortIsBound) {
    ASSERT_EQ(InitMainWindow(Main()), 0);
    ASSERT_EQ(CountEvents("arm-hint-timer"), 1);
    EXPECT_GT(EventIndex("arm-hint-timer"), EventIndex("bind 67"));
}

TEST_F(HintTest, PortNotHadArmsNoTimer) {
    Fake().failBind = true;
    EXPECT_EQ(InitMainWindow(Main()), 1);
    EXPECT_EQ(CountEvents("arm-hint-timer"), 0);
    // A late expiry (the front end's timer of an earlier window) shows nothing either.
    OnHintTimerExpired(Main());
    EXPECT_EQ(HintWrites(), 0);
}

TEST_F(HintTest, TimerThatCannotBeSetLeavesTheToolAsBefore) {
    Fake().failHintTimer = true;
    EXPECT_EQ(InitMainWindow(Main()), 0);
    EXPECT_TRUE(Fake().messages.empty());
    EXPECT_TRUE(Fake().postedCommands.empty());
    EXPECT_EQ(FakeWindowOf(Main()).focusedControl, IDC_CANCEL_BUTTON);
}

// What reaches the port first: every kind of datagram counts as heard, whether or not it
// is a camera's request the tool lists.
struct FirstDatagramCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t rows;  // rows listed after it
};

std::vector<FirstDatagramCase> FirstDatagrams() {
    DeviceRequest untagged;
    untagged.tagged = false;
    return {
        {"CamerasRequest", MessageBytes(BuildDeviceRequest(DeviceRequest{})), 1},
        {"UntaggedRequest", MessageBytes(BuildDeviceRequest(untagged)), 0},
        {"OneStrayByte", {0x42}, 0},
        {"EmptyDatagram", {}, 0},
    };
}

class FirstDatagramTest : public HintTest,
                          public ::testing::WithParamInterface<FirstDatagramCase> {};

TEST_P(FirstDatagramTest, DatagramBeforeTheExpiryKeepsTheHintAway) {
    const FirstDatagramCase& c = GetParam();
    ASSERT_EQ(InitMainWindow(Main()), 0);
    Queue(c.bytes);
    EXPECT_EQ(OnServerSocketEvent(Main(), kSocketReadEvent), 0);
    EXPECT_FALSE(Fake().hintTimerArmed);
    EXPECT_EQ(Fake().rows.size(), c.rows);
    // An expiry already queued behind the datagram finds something heard.
    OnHintTimerExpired(Main());
    EXPECT_EQ(Hint(), "");
    EXPECT_EQ(HintWrites(), 0);
}

TEST_P(FirstDatagramTest, FirstDatagramTakesTheShownHintAway) {
    const FirstDatagramCase& c = GetParam();
    ASSERT_EQ(InitMainWindow(Main()), 0);
    OnHintTimerExpired(Main());
    ASSERT_NE(Hint(), "");

    Queue(c.bytes);
    Queue(MessageBytes(BuildDeviceRequest(DeviceRequest{})));
    EXPECT_EQ(OnServerSocketEvent(Main(), kSocketReadEvent), 0);
    EXPECT_EQ(Hint(), "");
    EXPECT_EQ(Fake().rows.size(), c.rows) << "the datagram is handled as before";
    // Later datagrams leave the control alone.
    EXPECT_EQ(OnServerSocketEvent(Main(), kSocketReadEvent), 0);
    EXPECT_EQ(Fake().rows.size(), 1u);
    EXPECT_EQ(HintWrites(), 2) << "shown once, cleared once";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FirstDatagramTest, ::testing::ValuesIn(FirstDatagrams()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HintTest, DatagramsDrainedByTheWakeTimerTakeTheHintAwayToo) {
    ASSERT_EQ(InitMainWindow(Main()), 0);
    OnHintTimerExpired(Main());
    ASSERT_NE(Hint(), "");
    Queue(MessageBytes(BuildDeviceRequest(DeviceRequest{})));
    OnWakeTimerExpired(Main());
    EXPECT_EQ(Hint(), "");
    EXPECT_EQ(Fake().rows.size(), 1u);
}

TEST_F(HintTest, SpuriousReadEventIsNotADatagram) {
    ASSERT_EQ(InitMainWindow(Main()), 0);
    EXPECT_EQ(OnServerSocketEvent(Main(), kSocketReadEvent), 0);  // nothing waiting
    EXPECT_EQ(OnServerSocketEvent(Main(), kSocketWriteEvent), 0);
    EXPECT_TRUE(Fake().hintTimerArmed);
    OnHintTimerExpired(Main());
    EXPECT_NE(Hint(), "");
}

TEST_F(HintTest, ExpiryAfterTheSocketClosedShowsNothing) {
    ASSERT_EQ(InitMainWindow(Main()), 0);
    OnMainCommand(Main(), IDC_CANCEL_BUTTON);
    OnHintTimerExpired(Main());
    EXPECT_EQ(HintWrites(), 0);
}

TEST_F(HintTest, NewRunStartsUnheardAndMayShowTheHintAgain) {
    ASSERT_EQ(InitMainWindow(Main()), 0);
    Queue({0x01});
    OnServerSocketEvent(Main(), kSocketReadEvent);
    OnMainCommand(Main(), IDC_CANCEL_BUTTON);

    ResetFake();
    ASSERT_EQ(InitMainWindow(Main()), 0);
    OnHintTimerExpired(Main());
    EXPECT_NE(Hint(), "");
}

}  // namespace
