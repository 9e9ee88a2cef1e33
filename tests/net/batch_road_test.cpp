// A batch setup through real sockets: the portable program with the recording window side and
// the Linux socket layer in the tool's namespace, simulated cameras side by side in the camera's
// namespace, and the quiet host (it answers ARP, not ping) holding one address of the range.
// Every camera starts at once and runs its own exchange on the window's road: the pauses after
// each offer and each camera's reply time are the road's deadlines, which the wake timer serves
// (ServeUntil fires it as the front end's timer would).
//
// Five cameras (another password, one that has stopped asking, one that is acknowledged but
// never takes its address, the held address): the reply time of the silent one, and the 60 s
// in which the one without its address does not answer there, are run out by moving the road's
// clock on once the others are done, as 60 s of waiting would. Ten cameras: both are waited for
// in real time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/answer_check.h"
#include "app/batch.h"
#include "app/device_list.h"
#include "app/exchange_road.h"
#include "app/main_window.h"
#include "app/provisioning.h"
#include "log/packet_log.h"
#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/settings_file.h"
#include "tests/fake/fake_platform.h"
#include "tests/faults/fault_support.h"
#include "tests/net/batch_support.h"
#include "tests/net/net_support.h"
#include "tests/net/serve_support.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes Quad(const std::string& text) {
    std::uint8_t bytes[4] = {};
    ParseAddress(text.c_str(), bytes);
    return Bytes(bytes, bytes + 4);
}

// "02-4C-58-00-00-01" as the six bytes of chaddr.
Bytes MacBytes(const std::string& mac) {
    Bytes bytes;
    for (std::size_t at = 0; at < mac.size(); at += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(mac.substr(at, 2), nullptr, 16)));
    return bytes;
}

// What the reply of `type` to the camera whose requests carry `xid` and `mac` must be, field
// by field: the address `yiaddr` from the PC `server` (siaddr and option 54), its host name in
// sname, then the settings file's mask and router and the credential token in option 43.
Bytes ExpectedReply(std::uint8_t type, const Bytes& xid, const std::string& mac,
                    const std::string& yiaddr, const std::string& server,
                    const std::string& hostName, const Bytes& mask, const Bytes& router,
                    const std::string& token) {
    Bytes b(sizeof(BootpMessage), 0);
    b[0] = 2;
    b[1] = 1;
    b[2] = 6;
    std::copy(xid.begin(), xid.end(), b.begin() + 4);
    const Bytes address = Quad(yiaddr), pc = Quad(server), hardware = MacBytes(mac);
    std::copy(address.begin(), address.end(), b.begin() + 16);
    std::copy(pc.begin(), pc.end(), b.begin() + 20);
    std::copy(hardware.begin(), hardware.end(), b.begin() + 28);
    std::copy(hostName.begin(), hostName.end(), b.begin() + 44);
    std::size_t at = 236;
    for (std::uint8_t v : {99, 130, 83, 99, 53, 1}) b[at++] = v;
    b[at++] = type;
    b[at++] = 54;
    b[at++] = 4;
    for (std::uint8_t v : pc) b[at++] = v;
    b[at++] = 1;
    b[at++] = 4;
    for (std::uint8_t v : mask) b[at++] = v;
    b[at++] = 3;
    b[at++] = 4;
    for (std::uint8_t v : router) b[at++] = v;
    b[at++] = 43;
    b[at++] = static_cast<std::uint8_t>(token.size());
    for (char c : token) b[at++] = static_cast<std::uint8_t>(c);
    b[at] = 255;
    return b;
}

// One simulated camera of the batch, and what must become of it.
struct Camera {
    std::string mac;
    std::vector<std::string> faults;  // switches of the simulated camera beyond the common ones
    std::string durationS;            // how long it runs (and asks)
    std::string address;              // the address of the walk it is given
    bool setUp;                       // it takes that address
    bool offered;                     // an offer reaches it
    std::unique_ptr<NamespaceProcess> process;
    std::string doneLine;  // its "done" line, where it was read before the end
    bool answers;          // set up, it puts the address on its card and answers ARP there
};

// The batch is over once it has posted IDC_BATCH_STOP: the command is carried out as the
// window's loop would, and the summary appears.
bool TakePostedBatchStop() {
    std::vector<int>& posted = Fake().postedCommands;
    const auto at = std::find(posted.begin(), posted.end(), IDC_BATCH_STOP);
    if (at == posted.end()) return false;
    posted.erase(at);
    EXPECT_EQ(OnMainCommand(Fake().mainWindow, IDC_BATCH_STOP), 1);
    return true;
}

// The batch's progress window, kept from its opening: the fake keeps what it showed after it
// closed.
WindowRef progressWindow = nullptr;

// The live table's rows, as the progress window shows them.
const std::vector<std::vector<std::string>>& LiveRows() {
    return FakeWindowOf(progressWindow).liveRows;
}

// The state cell of camera `index` in the live table ("" before it has one).
std::string LiveState(std::size_t index) {
    if (index >= LiveRows().size() || LiveRows()[index].size() < 3) return {};
    return LiveRows()[index][2];
}

bool Ended(const std::string& state) {
    return state == UiText(IDS_LIVE_SET_UP) || state.rfind("Failed: ", 0) == 0;
}

std::string FailedState(int reasonId) {
    char text[256] = {};
    std::snprintf(text, sizeof text, UiText(IDS_LIVE_FAILED).c_str(), UiText(reasonId).c_str());
    return text;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class BatchRoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        ResetFake();
        // Each camera set up is asked at its new address through the real sockets.
        directory_ = std::filesystem::temp_directory_path() /
                     ("torva-batch-road-" + std::to_string(getpid()));
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        UsePacketLogFile((directory_ / "TORVA.LOG").c_str());
        ASSERT_EQ(InitMainWindow(Fake().mainWindow), 0);
        ASSERT_NE(ServerSocket(), kNoSocket);
        // The settings file hands out a mask and a router: both go into every reply.
        const std::filesystem::path settings = directory_ / "TORVA.INI";
        std::ofstream(settings, std::ios::binary)
            << "[TORVA]\r\nSubnetMask=255.255.255.0\r\nRouter=" << Router() << "\r\n";
        UseSettingsFile(settings.c_str(), "TORVA");
    }
    void TearDown() override {
        CloseServerSocket();
        std::filesystem::remove_all(directory_);
    }
    std::string Router() const { return SubnetAddress(Env("TORVA_TOOL_ADDR"), 1); }
    std::string LogText() const {
        std::ifstream in(directory_ / "TORVA.LOG", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The cameras 02-4C-58-00-00-01 upwards, in the list's order (by MAC): the second has
    // another password, the fourth has stopped asking before the run starts, every other one
    // is set up; the fifth is acknowledged but never takes its address, so it does not answer
    // there. Side by side, each is given the next address of the walk from the one below
    // the held address, the held one skipped: the address a check of one after another would
    // have given it.
    void RunBatch(int count, bool waitForTheReplyTime) {
        const std::string tool = Env("TORVA_TOOL_ADDR");
        const std::string camerasAt = Env("TORVA_CAMERA_ADDR");
        const std::string held = Env("TORVA_QUIET_HOST_ADDR");
        const int heldPart = std::stoi(held.substr(held.rfind('.') + 1));
        const std::string first = SubnetAddress(tool, heldPart - 1);

        std::vector<Camera> cameras;
        int part = heldPart - 1;
        for (int i = 0; i < count; ++i, ++part) {
            if (part == heldPart) ++part;
            char mac[18];
            std::snprintf(mac, sizeof mac, "02-4C-58-00-00-%02X", i + 1);
            Camera c{mac, {}, "150", SubnetAddress(tool, part), true, true, nullptr, {}, true};
            if (i == 1) {
                c.faults = {"--password", "other"};
                c.setUp = false;
            }
            if (i == 3) {
                // Listed, then silent: it runs for 3 s, and is done before the run starts.
                c.durationS = "3";
                c.setUp = false;
                c.offered = false;
            }
            if (i == 4) {
                c.faults = {"--no-take-address"};
                c.answers = false;
            }
            cameras.push_back(std::move(c));
        }
        Camera& otherPassword = cameras[1];
        Camera& silent = cameras[3];
        const std::size_t silentIndex = 3;

        // The cameras' requests to port 67 and the replies to port 68, as they pass the PC's card.
        UdpPortCapture requests(Env("TORVA_TOOL_IF"), 67);
        UdpPortCapture replies(Env("TORVA_TOOL_IF"), 68);
        ASSERT_TRUE(requests.Open() && replies.Open());

        for (Camera& c : cameras) {
            std::vector<std::string> argv = {TORVA_SIM_CAMERA,
                                             "--mac",
                                             c.mac,
                                             "--interface",
                                             Env("TORVA_CAMERA_IF"),
                                             "--interval-ms",
                                             "1000",
                                             "--duration-s",
                                             c.durationS,
                                             "--http-port",
                                             "8080"};
            argv.insert(argv.end(), c.faults.begin(), c.faults.end());
            c.process = std::make_unique<NamespaceProcess>(Env("TORVA_NS_CAMERA"), argv);
            ASSERT_TRUE(c.process->Started());
        }
        ASSERT_TRUE(ServeUntil(
            [&] {
                for (const Camera& c : cameras)
                    if (RowAddress(c.mac) != camerasAt) return false;
                return true;
            },
            5s))
            << "not every camera was listed";
        // The silent camera has stopped, and what it sent is handled, before the OK.
        ASSERT_TRUE(ServeUntil(
            [&] {
                silent.doneLine = silent.process->WaitForLine("done discovers=", 5ms);
                return !silent.doneLine.empty();
            },
            6s));
        ServeFor(300ms);

        // The form's OK with every camera checked: all start at once.
        ConfirmBatchForm(first);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(StartBatch(Fake().mainWindow), 1);
        ASSERT_TRUE(BatchRunning());
        EXPECT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;
        progressWindow = ProgressWindow();
        ASSERT_NE(progressWindow, nullptr);
        ASSERT_EQ(LiveRows().size(), cameras.size());
        EXPECT_EQ(FakeWindowOf(progressWindow).liveHeadings,
                  (std::vector<std::string>{UiText(IDS_MAC_HEADING), UiText(IDS_SUMMARY_NEW),
                                            UiText(IDS_LIVE_STATE_HEADING),
                                            UiText(IDS_SUMMARY_ANSWERS)}));

        // Every camera but the silent one ends, side by side.
        std::vector<double> endedAt(cameras.size(), -1);
        double silentAwaitedFrom = -1;  // its exchange started: its own reply time runs
        const auto noteEnded = [&] {
            for (std::size_t i = 0; i < cameras.size(); ++i)
                if (endedAt[i] < 0 && Ended(LiveState(i))) endedAt[i] = SecondsSince(start);
            if (silentAwaitedFrom < 0 && LiveState(silentIndex) == UiText(IDS_LIVE_AWAITING))
                silentAwaitedFrom = SecondsSince(start);
        };
        ASSERT_TRUE(ServeUntil(
            [&] {
                noteEnded();
                for (std::size_t i = 0; i < cameras.size(); ++i)
                    if (i != silentIndex && endedAt[i] < 0) return false;
                return true;
            },
            45s));
        const double othersDone = *std::max_element(endedAt.begin(), endedAt.end());
        std::printf("%d cameras side by side: all but the silent one ended in %.1f s\n", count,
                    othersDone);
        // About one camera's time: the checks of two candidates one after the other (the held
        // address's place goes to one more), the camera's next discover, the 13 s of pauses and
        // its request, some 23 s, with room for a loaded machine; one camera after another, or
        // the checks one after another, take three times that and more.
        if (waitForTheReplyTime) {
            EXPECT_LE(othersDone, 30.0) << "the cameras were not served side by side";
        }
        EXPECT_LT(endedAt[silentIndex], 0) << "the silent camera ended with the others";

        // Each camera set up that took its address on its card, on the PC's link: ARP finds it
        // there. The one that did not take it is still asked.
        const auto answerOf = [](const Camera& c) {
            return UiText(c.answers ? IDS_ANSWER_ARP : IDS_ANSWER_ASKING);
        };
        EXPECT_TRUE(ServeUntil(
            [&] {
                for (std::size_t i = 0; i < cameras.size(); ++i)
                    if (cameras[i].setUp &&
                        (LiveRows()[i].size() < 4 || LiveRows()[i][3] != answerOf(cameras[i])))
                        return false;
                return true;
            },
            10s));
        // The live table: each camera's row, the silent one still waited for with its address.
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            const Camera& c = cameras[i];
            SCOPED_TRACE(c.mac);
            ASSERT_EQ(LiveRows()[i].size(), 4u);
            EXPECT_EQ(LiveRows()[i][0], c.mac);
            if (c.setUp) {
                EXPECT_EQ(LiveRows()[i][1], c.address);
                EXPECT_EQ(LiveRows()[i][2], UiText(IDS_LIVE_SET_UP));
                EXPECT_EQ(LiveRows()[i][3], answerOf(c));
            } else {
                EXPECT_EQ(LiveRows()[i][3], "");
            }
        }
        EXPECT_EQ(LiveState(1), FailedState(IDS_SUMMARY_REFUSED));
        EXPECT_EQ(
            LiveRows()[silentIndex],
            (std::vector<std::string>{silent.mac, silent.address, UiText(IDS_LIVE_AWAITING), ""}));
        EXPECT_TRUE(BatchRunning());
        EXPECT_TRUE(Fake().timerArmed);
        EXPECT_FALSE(FakeWindowOf(Fake().mainWindow).enabled);

        if (waitForTheReplyTime) {
            // Its own 60 s from its start, which came after its check: it fails alone. The batch
            // ends once the camera that did not take its address has had its 60 s as well.
            ASSERT_TRUE(ServeUntil(
                [&] {
                    noteEnded();
                    return TakePostedBatchStop();
                },
                90s))
                << "silent camera: " << LiveState(silentIndex) << ", exchange "
                << WindowRoad().HasExchange(silent.mac.c_str()) << ", next wake in "
                << WindowRoad().WaitBeforeWake() << " ms";
            std::printf(
                "the silent camera was waited for from %.1f s after the OK, and failed "
                "at %.1f s\n",
                silentAwaitedFrom, endedAt[silentIndex]);
            ASSERT_GE(silentAwaitedFrom, 0);
            EXPECT_NEAR(endedAt[silentIndex] - silentAwaitedFrom, REPLY_TIMER_MS / 1000.0, 2.0);
        } else {
            // It has long stopped asking: its intervals pass unanswered, then its reply time
            // runs out.
            ServeFor(3s);
            EXPECT_EQ(LiveState(silentIndex), UiText(IDS_LIVE_AWAITING));
            ASSERT_TRUE(ExpireReplyTimeNow(Fake().mainWindow));
            ASSERT_TRUE(ServeUntil(TakePostedBatchStop, 5s));
        }
        EXPECT_EQ(LiveState(silentIndex), FailedState(IDS_SUMMARY_NOT_HEARD));
        ASSERT_FALSE(BatchRunning());

        // No box; the summary names each camera's outcome, the held address and the counts.
        EXPECT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;
        ASSERT_EQ(Fake().summaries.size(), 1u);
        std::string summary =
            "MAC Address\tOld IP Address\tNew IP Address\tResult\tReason\tAnswers\n";
        std::vector<std::string> tips;
        for (const Camera& c : cameras) {
            summary += c.mac + "\t" + camerasAt + "\t";
            if (c.setUp) {
                summary += c.address + "\tSet up\t\t" +
                           UiText(c.answers ? IDS_ANSWER_ARP : IDS_ANSWER_SILENT) + "\n";
                tips.emplace_back();
            } else if (&c == &otherPassword) {
                summary += "\tFailed\tRefused by the camera\t\n";
                tips.push_back(UiText(IDS_WRONG_CREDENTIALS));
            } else {
                summary += "\tFailed\tNot heard within 60 s\t\n";
                tips.push_back(UiText(IDS_BATCH_NOT_HEARD));
            }
        }
        summary += "\nSkipped, in use (1)\n" + held + "\n\n" + std::to_string(count - 2) +
                   " set up; 2 failed (tried: refused or no answer); 0 not set up (never "
                   "tried).\n";
        EXPECT_EQ(Fake().summaries[0], summary);
        EXPECT_EQ(Fake().summaryTips.at(0), tips);
        EXPECT_TRUE(FakeWindowOf(Fake().mainWindow).enabled);
        EXPECT_FALSE(Fake().timerArmed);

        // The cameras themselves: the ones set up took their address; the other password was
        // refused and the silent camera sent nothing more. Stopped, each says how much it sent
        // to port 67.
        for (Camera& c : cameras) {
            if (!c.setUp) continue;
            NamespaceProcess& p = *c.process;
            EXPECT_FALSE(
                p.WaitForLine("got ack " + c.mac + " address " + c.address + " mask /24", 5s)
                    .empty())
                << c.mac;
            if (c.answers) {
                EXPECT_FALSE(p.WaitForLine("serving page http://" + c.address, 5s).empty())
                    << c.mac;
            }
            EXPECT_EQ(RowAddress(c.mac), c.address);
            EXPECT_EQ(IsChangedDevice(c.mac.c_str()), 1) << c.mac;
        }
        std::map<std::string, int> sentBy;
        for (Camera& c : cameras)
            sentBy[c.mac] =
                c.doneLine.empty() ? faults::SentBy(*c.process) : SentInDoneLine(c.doneLine);
        EXPECT_EQ(CountLinesContaining(otherPassword.process->Lines(),
                                       "sent request " + otherPassword.mac + " verdict 0"),
                  1);
        for (const Camera* c : {&otherPassword, &silent}) {
            EXPECT_EQ(CountLinesContaining(c->process->Lines(), "got ack"), 0) << c->mac;
            EXPECT_EQ(RowAddress(c->mac), camerasAt);
            EXPECT_EQ(IsChangedDevice(c->mac.c_str()), 0) << c->mac;
        }
        EXPECT_TRUE(FakeWindowOf(Fake().mainWindow).controlEnabled[IDC_SETUP_SEVERAL])
            << "two cameras are still to be set up";

        // Each offer and acknowledgement, byte for byte, to the camera it was meant for; the
        // camera that had stopped asking was sent nothing.
        std::map<std::string, Bytes> xidOf;
        for (const Bytes& request : requests.Take())
            if (request.size() >= 236)
                xidOf.emplace(MacOf(request), Bytes(&request[4], &request[8]));
        std::map<std::string, std::vector<Bytes>> repliesTo;
        for (const Bytes& reply : replies.Take())
            if (reply.size() >= 236) repliesTo[MacOf(reply)].push_back(reply);
        const std::string token = BuildCredentialToken("admin", "secret");
        int offers = 0, acks = 0;
        for (const Camera& c : cameras) {
            SCOPED_TRACE(c.mac);
            ASSERT_EQ(xidOf.count(c.mac), 1u);
            const std::vector<Bytes>& sent = repliesTo[c.mac];
            const std::size_t expected = c.setUp ? 2 : (c.offered ? 1 : 0);
            ASSERT_EQ(sent.size(), expected);
            offers += c.offered ? 1 : 0;
            acks += c.setUp ? 1 : 0;
            for (std::size_t i = 0; i < sent.size(); ++i) {
                EXPECT_EQ(sent[i], ExpectedReply(i == 0 ? DHCP_OFFER : DHCP_ACK, xidOf[c.mac],
                                                 c.mac, c.address, tool, Env("TORVA_TOOL_HOSTNAME"),
                                                 {255, 255, 255, 0}, Quad(Router()), token))
                    << (i == 0 ? "offer" : "ack");
            }
        }

        // The packet log holds every datagram the cameras sent, each under its camera, and
        // every reply; the password is in it in no form.
        ServeFor(500ms);
        const PortCounters port = ServerPortCounters();
        ASSERT_TRUE(port.found);
        EXPECT_EQ(port.drops, 0u);
        EXPECT_EQ(port.queuedBytes, 0u);
        const std::string log = LogText();
        const faults::LogRecords records = faults::SplitLog(log);
        ASSERT_TRUE(records.whole) << records.problem;
        for (const Camera& c : cameras) {
            SCOPED_TRACE(c.mac);
            const std::string macLine = "Client Hardware(MAC) address : " + c.mac + "\r\n";
            int received = 0, offered = 0, acked = 0;
            for (const std::string& r : records.records) {
                if (r.find(macLine) == std::string::npos) continue;
                received += r.find(" --- op(1) : BOOTP/DHCP Request\r\n") != std::string::npos;
                offered += r.find("(DHCP_OFFER)\r\n") != std::string::npos;
                acked += r.find("(DHCP_ACK)\r\n") != std::string::npos;
            }
            EXPECT_GT(sentBy[c.mac], 0);
            EXPECT_EQ(received, sentBy[c.mac]);
            EXPECT_EQ(offered, c.offered ? 1 : 0);
            EXPECT_EQ(acked, c.setUp ? 1 : 0);
        }
        EXPECT_EQ(records.succeeded, offers + acks);
        EXPECT_EQ(records.failed, 0);
        EXPECT_EQ(log.find("secret"), std::string::npos);
        EXPECT_EQ(log.find(token), std::string::npos);
    }

    std::filesystem::path directory_;
};

TEST_F(BatchRoadTest, FailuresAndTheHeldAddressAreSkippedAndTheOthersSetUp) {
    RunBatch(5, false);
}

// The five cameras and five more, all side by side in one batch: the silent camera fails alone
// at its own 60 s, long after the others are done.
TEST_F(BatchRoadTest, TenCamerasSideBySideAndTheSilentOneFailsAloneAtItsOwnReplyTime) {
    RunBatch(10, true);
}

}  // namespace
