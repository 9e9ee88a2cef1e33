// The address check of the setup form through the real Linux sockets, in the tool's namespace
// of the test network: the recording window side answers the boxes, the hosts on the link are
// real. Run twice: as root, and under setpriv without cap_net_raw (the rows "WithoutRawRight"),
// where the test opens and closes net.ipv4.ping_group_range of its namespace itself.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/main_window.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "setup/address_probe.h"
#include "setup/setup_form.h"
#include "tests/fake/fake_platform.h"
#include "tests/net/net_support.h"

namespace {

using namespace std::chrono_literals;

constexpr char kPingGroupRange[] = "/proc/sys/net/ipv4/ping_group_range";
// An address off every link of the tool, which has no default route either.
constexpr char kOffLinkAddress[] = "10.77.0.20";

bool WriteFile(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text << '\n';
    return static_cast<bool>(out.flush());
}

std::string ReadFile(const char* path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// What the user sees after OK.
enum class Seen {
    InUse,         // message 2000, the form stays open
    GoesOn,        // no box, the form closes with OK
    UncheckedYes,  // the unchecked question, answered Yes: the form closes with OK
    UncheckedNo,   // the same answered No: the form stays open
};

struct CheckRow {
    std::string name;
    std::string addressEnv;  // a TORVA_* variable, or "" for kOffLinkAddress
    Seen seen;
    double maxSeconds;
};

std::string WithAddress(int id, const std::string& address) {
    std::string text = StringTableText(id, Language::English);
    return text.replace(text.find("%s"), 2, address);
}

class AddressCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        ResetFake();
        // Each row asks the link afresh: no answer of an earlier row is left in the table.
        ASSERT_EQ(std::system("ip neigh flush dev eth0 >/dev/null 2>&1"), 0);
        std::snprintf(g_state.selectedMac, sizeof g_state.selectedMac, "00-0A-1B-2D-3E-4F");
    }

    // Presses OK on the form with the row's address; the seconds the OK took.
    double RunOk(const std::string& address) {
        Fake().setupScript = [address](WindowRef dialog) {
            FakeWindow& form = FakeWindowOf(dialog);
            form.texts[IDC_NEW_ADDRESS] = address;
            form.texts[IDC_USER_NAME] = "admin";
            form.texts[IDC_PASSWORD] = "secret";
            SetupDialogOk(dialog);
            return 0;
        };
        const auto start = std::chrono::steady_clock::now();
        result_ = StartSetup(Fake().mainWindow);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void Check(const CheckRow& row) {
        const std::string address =
            row.addressEnv.empty() ? kOffLinkAddress : Env(row.addressEnv.c_str());
        if (row.seen == Seen::UncheckedYes) Fake().boxAnswers = {kIdYes};
        if (row.seen == Seen::UncheckedNo) Fake().boxAnswers = {kIdNo};
        const double seconds = RunOk(address);
        RecordProperty("seconds", std::to_string(seconds));
        std::printf("%s: %s in %.2f s\n", row.name.c_str(), address.c_str(), seconds);
        EXPECT_LE(seconds, row.maxSeconds);
        // The probing window was up for the whole check.
        EXPECT_EQ(CountEvents("open probing"), 1);
        EXPECT_EQ(CountEvents("destroy probing"), 1);

        const bool goesOn = row.seen == Seen::GoesOn || row.seen == Seen::UncheckedYes;
        EXPECT_EQ(result_, goesOn ? 1 : 2);
        EXPECT_EQ(g_state.awaitingDiscover, goesOn ? 1 : 0);
        switch (row.seen) {
            case Seen::InUse:
                ASSERT_EQ(Fake().messages.size(), 1u);
                EXPECT_EQ(Fake().messages[0].text, WithAddress(IDS_ADDRESS_IN_USE, address));
                break;
            case Seen::GoesOn:
                EXPECT_TRUE(Fake().messages.empty()) << Fake().messages[0].text;
                break;
            case Seen::UncheckedYes:
            case Seen::UncheckedNo:
                ASSERT_EQ(Fake().messages.size(), 1u);
                EXPECT_EQ(Fake().messages[0].text, WithAddress(IDS_ADDRESS_UNCHECKED, address));
                EXPECT_EQ(Fake().messages[0].flags, kMbYesNo | kMbIconWarning);
                break;
        }
        if (goesOn) {
            KillReplyTimer(Fake().mainWindow);
            ClearProvisioningState();
        }
    }

    int result_ = -1;
};

// --- With the right to the raw socket ---

class WithRawRightTest : public AddressCheckTest, public ::testing::WithParamInterface<CheckRow> {
  protected:
    void SetUp() override {
        AddressCheckTest::SetUp();
        const SocketHandle raw = OpenRawIcmpSocket();
        if (raw == kNoSocket) GTEST_SKIP() << "run as root";
        CloseSocket(raw);
    }
};

TEST_P(WithRawRightTest, UserSeesWhatTheChecksFound) {
    Check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WithRawRightTest,
    ::testing::Values(
        // Four answers and their pauses.
        CheckRow{"HostAnswersPing", "TORVA_HOST_ADDR", Seen::InUse, 5.0},
        // Four silent attempts; the link had answered meanwhile.
        CheckRow{"HostAnswersOnlyArp", "TORVA_QUIET_HOST_ADDR", Seen::InUse, 4.6},
        // Four silent attempts; where the kernel's "host unreachable" for the queued packets
        // reaches the raw socket within the last attempt, its pause follows it.
        CheckRow{"Nobody", "TORVA_FREE_ADDR", Seen::GoesOn, 5.2},
        // No route: the echo request cannot be sent, and there is no link to ask.
        CheckRow{"OffLinkAnsweredYes", "", Seen::UncheckedYes, 1.0},
        CheckRow{"OffLinkAnsweredNo", "", Seen::UncheckedNo, 1.0}),
    [](const auto& info) { return info.param.name; });

// --- Without cap_net_raw (setpriv), with the ICMP datagram socket allowed or not ---

class WithoutRawRightTest : public AddressCheckTest {
  protected:
    void SetUp() override {
        AddressCheckTest::SetUp();
        if (IsSkipped()) return;
        const SocketHandle raw = OpenRawIcmpSocket();
        if (raw != kNoSocket) {
            CloseSocket(raw);
            GTEST_SKIP() << "run under setpriv --bounding-set=-net_raw";
        }
        saved_ = ReadFile(kPingGroupRange);
        ASSERT_FALSE(saved_.empty());
    }
    void TearDown() override {
        if (!saved_.empty()) WriteFile(kPingGroupRange, saved_);
    }
    // Opens the datagram socket to every group, or closes it to all ("1 0", a fresh
    // namespace's value); checks that the echo service follows.
    void SetPingGroupRange(bool open) {
        ASSERT_TRUE(WriteFile(kPingGroupRange, open ? "0 2147483647" : "1 0"));
        const EchoService service = OpenEchoService(0x1234);
        EXPECT_EQ(service != kNoEchoService, open);
        CloseEchoService(service);
    }
    std::string saved_;
};

class PingSocketAllowedTest : public WithoutRawRightTest,
                              public ::testing::WithParamInterface<CheckRow> {};
class PingSocketRefusedTest : public WithoutRawRightTest,
                              public ::testing::WithParamInterface<CheckRow> {};

TEST_P(PingSocketAllowedTest, FirstRowsAreStillFound) {
    SetPingGroupRange(true);
    Check(GetParam());
}

TEST_P(PingSocketRefusedTest, LinkAloneStillFindsTheHolder) {
    SetPingGroupRange(false);
    Check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PingSocketAllowedTest,
    ::testing::Values(CheckRow{"HostAnswersPing", "TORVA_HOST_ADDR", Seen::InUse, 5.0},
                      CheckRow{"HostAnswersOnlyArp", "TORVA_QUIET_HOST_ADDR", Seen::InUse, 4.6},
                      CheckRow{"Nobody", "TORVA_FREE_ADDR", Seen::GoesOn, 4.6}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Rows, PingSocketRefusedTest,
                         ::testing::Values(
                             // The link answers at once.
                             CheckRow{"HostAnswersOnlyArp", "TORVA_QUIET_HOST_ADDR", Seen::InUse,
                                      1.0},
                             CheckRow{"HostAnswersPing", "TORVA_HOST_ADDR", Seen::InUse, 1.0},
                             // The link's three seconds pass without an answer.
                             CheckRow{"Nobody", "TORVA_FREE_ADDR", Seen::GoesOn, 3.6},
                             // No mechanism left: the user decides.
                             CheckRow{"OffLinkAnsweredYes", "", Seen::UncheckedYes, 1.0},
                             CheckRow{"OffLinkAnsweredNo", "", Seen::UncheckedNo, 1.0}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
