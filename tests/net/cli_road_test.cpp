// The command line and the window put the same bytes on the wire. One camera (the same MAC, the
// same new address, the same settings) is set up twice in the tool's namespace: first by the
// portable program with the recording window side and the real sockets, as the window's road
// does; then by the real program, `torva provision`, run as a child process. The offers and the
// acknowledgements of both roads, captured on the tool's card, must be the same bytes apart
// from the transaction id, which the camera draws afresh each run and each reply takes from the
// request it answers. Some 35 s: the 13 s of pauses after each offer are real.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "log/packet_log.h"
#include "protocol/bootp_message.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "tests/fake/fake_platform.h"
#include "tests/net/batch_support.h"
#include "tests/net/net_support.h"
#include "tests/net/serve_support.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr char kMac[] = "02-4C-58-00-0C-01";
// What both roads hand out: the window's setup form takes it as given, the command line from
// the settings file. Neither is the default (no mask, no router), so a settings file that is
// not read shows in the bytes.
constexpr char kMask[] = "255.255.255.0";
constexpr char kPrefix[] = "/24";
constexpr int kRouterLastPart = 1;
constexpr auto kProgramLimit = 60s;

// BOOTP's fixed fields, for a readable difference.
const char* FieldAt(std::size_t offset) {
    struct Field {
        std::size_t end;
        const char* name;
    };
    static constexpr Field kFields[] = {
        {1, "op"},      {2, "htype"},   {3, "hlen"},    {4, "hops"},    {8, "xid"},
        {10, "secs"},   {12, "flags"},  {16, "ciaddr"}, {20, "yiaddr"}, {24, "siaddr"},
        {28, "giaddr"}, {44, "chaddr"}, {108, "sname"}, {236, "file"},
    };
    for (const Field& f : kFields)
        if (offset < f.end) return f.name;
    return "options";
}

// Every byte where the two replies differ, outside the transaction id; "" when none does.
std::string DifferenceOutsideXid(const Bytes& window, const Bytes& commandLine) {
    std::ostringstream out;
    if (window.size() != commandLine.size())
        out << "  length: window " << window.size() << ", command line " << commandLine.size()
            << "\n";
    const std::size_t common = std::min(window.size(), commandLine.size());
    for (std::size_t i = 0; i < common; ++i) {
        if ((i >= 4 && i < 8) || window[i] == commandLine[i]) continue;
        char line[96];
        std::snprintf(line, sizeof line, "  byte %3zu (%s): window 0x%02X, command line 0x%02X\n",
                      i, FieldAt(i), window[i], commandLine[i]);
        out << line;
    }
    return out.str();
}

Bytes XidOf(const Bytes& message) {
    return Bytes(message.begin() + 4, message.begin() + 8);
}

// The DHCP message type (option 53), or -1 when the message carries none.
int MessageType(const Bytes& message) {
    std::size_t at = 240;  // behind the cookie
    if (message.size() < at) return -1;
    while (at + 1 < message.size() && message[at] != DHCP_END_OPT) {
        if (message[at] == DHCP_PAD_OPT) {
            ++at;
            continue;
        }
        const std::size_t length = message[at + 1];
        if (message[at] == DHCP_MSG_TYPE && length == 1 && at + 2 < message.size())
            return message[at + 2];
        at += 2 + length;
    }
    return -1;
}

// What one road put on the tool's card for the camera: its requests to port 67 and the
// replies to port 68, in the order they passed.
struct RoadWire {
    std::vector<Bytes> discovers;
    std::vector<Bytes> requests;
    std::vector<Bytes> replies;
};

RoadWire TakeRoad(UdpPortCapture& toServer, UdpPortCapture& toCamera) {
    RoadWire road;
    for (Bytes& m : toServer.Take()) {
        if (m.size() < 240 || m[0] != kBootRequest || MacOf(m) != kMac) continue;
        const int type = MessageType(m);
        if (type == DHCP_DISCOVER) road.discovers.push_back(std::move(m));
        if (type == DHCP_REQUEST) road.requests.push_back(std::move(m));
    }
    for (Bytes& m : toCamera.Take())
        if (m.size() >= 240 && m[0] == kBootReply && MacOf(m) == kMac)
            road.replies.push_back(std::move(m));
    return road;
}

// One offer that answers a discover of the road, then one ack that answers its one request.
void ExpectOfferThenAck(const RoadWire& road) {
    ASSERT_EQ(road.replies.size(), 2u);
    EXPECT_EQ(MessageType(road.replies[0]), DHCP_OFFER);
    EXPECT_EQ(MessageType(road.replies[1]), DHCP_ACK);
    ASSERT_FALSE(road.discovers.empty());
    bool answersADiscover = false;
    for (const Bytes& d : road.discovers) answersADiscover |= XidOf(d) == XidOf(road.replies[0]);
    EXPECT_TRUE(answersADiscover) << "the offer's xid is none of the discovers'";
    ASSERT_EQ(road.requests.size(), 1u);
    EXPECT_EQ(XidOf(road.replies[1]), XidOf(road.requests[0]));
}

// Runs `argv` (no shell) and waits for it; its exit code, or -1.
int RunAndWait(const std::vector<std::string>& argv) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (child < 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How a run of the real program ended, and what it printed.
struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the real program as a script does: `input` on its standard input through a pipe, its
// standard output and error kept in files of `directory`; killed after kProgramLimit.
ProgramRun RunRealProgram(const std::vector<std::string>& argv, const std::string& input,
                          const std::filesystem::path& directory) {
    ProgramRun run;
    const std::filesystem::path outPath = directory / "stdout", errPath = directory / "stderr";
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in[2] = {-1, -1};
    if (out < 0 || err < 0 || pipe2(in, O_CLOEXEC) != 0) {
        run.err = "cannot set up the program's standard streams";
        for (int fd : {out, err, in[0], in[1]})
            if (fd >= 0) close(fd);
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out);
    close(err);
    if (child < 0) {
        close(in[1]);
        run.err = "fork failed";
        return run;
    }
    // A password line is far below the pipe's buffer: the write does not wait for the reader.
    const bool written =
        write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(in[1]);

    const auto end = std::chrono::steady_clock::now() + kProgramLimit;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(100ms);
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    run.finished = done == child && written && WIFEXITED(status);
    if (run.finished) run.exitCode = WEXITSTATUS(status);
    run.out = FileText(outPath);
    run.err = FileText(errPath);
    if (!written) run.err += "\n(the password could not be written to its standard input)";
    if (done == 0) run.err += "\n(killed: still running after 60 s)";
    return run;
}

class CliRoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        ResetFake();
        directory_ =
            std::filesystem::temp_directory_path() / ("torva-cli-road-" + std::to_string(getpid()));
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        UsePacketLogFile((directory_ / "TORVA.LOG").c_str());
        ASSERT_EQ(InitMainWindow(Fake().mainWindow), 0);
        ASSERT_NE(ServerSocket(), kNoSocket);
    }
    void TearDown() override {
        CloseServerSocket();
        std::filesystem::remove_all(directory_);
    }

    std::vector<std::string> CameraArguments() const {
        return {TORVA_SIM_CAMERA,
                "--mac",
                kMac,
                "--interface",
                Env("TORVA_CAMERA_IF"),
                "--interval-ms",
                "1000",
                "--duration-s",
                "90",
                "--http-port",
                "8080"};
    }

    std::filesystem::path directory_;
};

TEST_F(CliRoadTest, ProvisionSendsTheWindowsOfferAndAck) {
    const std::string newIp = Env("TORVA_NEW_ADDR");
    const std::string listedAs = Env("TORVA_CAMERA_ADDR");
    const std::string router = SubnetAddress(Env("TORVA_TOOL_ADDR"), kRouterLastPart);
    UdpPortCapture toServer(Env("TORVA_TOOL_IF"), 67);
    UdpPortCapture toCamera(Env("TORVA_TOOL_IF"), 68);
    ASSERT_TRUE(toServer.Open() && toCamera.Open());

    // 1. The window's road: listed, the setup confirmed, offered, acknowledged.
    RoadWire window;
    {
        NamespaceProcess camera(Env("TORVA_NS_CAMERA"), CameraArguments());
        ASSERT_TRUE(camera.Started());
        ASSERT_TRUE(ServeUntil([&] { return RowAddress(kMac) == listedAs; }, 5s))
            << "listed as " << RowAddress(kMac);
        ASSERT_TRUE(ConfirmSetup(kMac, newIp, "secret", kMask, router));
        ASSERT_TRUE(ServeUntil([] { return SingleCameraOffered(); }, 5s));
        ASSERT_TRUE(ServeUntil([] { return !SingleExchangeRunning(); }, 20s));
        EXPECT_TRUE(Fake().messages.empty()) << Fake().messages.front().text;
        EXPECT_FALSE(
            camera.WaitForLine(std::string("got ack ") + kMac + " address " + newIp, 5s).empty());
        window = TakeRoad(toServer, toCamera);
    }
    {
        SCOPED_TRACE("window");
        ExpectOfferThenAck(window);
    }
    // The way out of the window frees port 67; the camera gives its new address back, so that
    // the command line's check finds it free again.
    EXPECT_EQ(OnMainCommand(Fake().mainWindow, IDC_CANCEL_BUTTON), 1);
    ASSERT_EQ(ServerSocket(), kNoSocket);
    ASSERT_EQ(RunAndWait({"ip", "-n", Env("TORVA_NS_CAMERA"), "addr", "del", newIp + kPrefix, "dev",
                          Env("TORVA_CAMERA_IF")}),
              0);

    // 2. The command line's road: a fresh camera with the same MAC, the real program.
    const std::filesystem::path settings = directory_ / "torva.INI";
    std::ofstream(settings, std::ios::binary)
        << "[torva]\r\nsubnetmask=" << kMask << "\r\nrouter=" << router << "\r\n";
    RoadWire commandLine;
    {
        NamespaceProcess camera(Env("TORVA_NS_CAMERA"), CameraArguments());
        ASSERT_TRUE(camera.Started());
        const ProgramRun run =
            RunRealProgram({TORVA_PROGRAM, "provision", "--mac", kMac, "--address", newIp, "--user",
                            "admin", "--password-stdin", "--settings", settings.string(), "--log",
                            (directory_ / "cli.log").string(), "--quiet"},
                           "secret\n", directory_);
        ASSERT_TRUE(run.finished) << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The camera took its address on the PC's link: ARP finds it there.
        EXPECT_EQ(run.out, std::string(kMac) + "\t" + listedAs + "\t" + newIp + "\tarp\n")
            << run.err;
        EXPECT_FALSE(
            camera.WaitForLine(std::string("got ack ") + kMac + " address " + newIp, 5s).empty());
        commandLine = TakeRoad(toServer, toCamera);
    }
    {
        SCOPED_TRACE("command line");
        ExpectOfferThenAck(commandLine);
    }

    // 3. The same bytes, the transaction id apart.
    ASSERT_EQ(window.replies.size(), 2u);
    ASSERT_EQ(commandLine.replies.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string difference =
            DifferenceOutsideXid(window.replies[i], commandLine.replies[i]);
        EXPECT_TRUE(difference.empty()) << (i == 0 ? "the offers" : "the acks") << " differ:\n"
                                        << difference;
    }
}

}  // namespace
