// The Linux socket layer against real sockets, on the test network of netns.sh: the tool's
// namespace (where this binary runs), a camera and a host that answers ping.

#include <arpa/inet.h>
#include <grp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "check/address_check.h"
#include "platform/net.h"
#include "platform/system.h"
#include "tests/net/net_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

sockaddr_in Address(const std::string& dotted, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, dotted.c_str(), &a.sin_addr);
    return a;
}

Bytes Pattern(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

// Waits up to `limit` for a datagram from the tool on the server socket.
int ReceiveWithin(SocketHandle server, std::uint8_t* buffer, std::size_t size,
                  DatagramSource* source, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const int n = ReceiveDatagram(server, buffer, size, source);
        if (n != kNothingWaiting || std::chrono::steady_clock::now() >= end) return n;
        std::this_thread::sleep_for(5ms);
    }
}

class ServerSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TEST_NETWORK();
        server_ = OpenUdpSocket();
        ASSERT_NE(server_, kNoSocket);
        ASSERT_EQ(EnableBroadcast(server_), 0);
        ASSERT_EQ(BindToPort(server_, 67), 0) << std::strerror(LastSocketError());
        camera_ = SocketInNamespace(Env("TORVA_NS_CAMERA"), SOCK_DGRAM);
        ASSERT_GE(camera_, 0);
        const int on = 1;
        setsockopt(camera_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        const std::string link = Env("TORVA_CAMERA_IF");
        setsockopt(camera_, SOL_SOCKET, SO_BINDTODEVICE, link.c_str(),
                   static_cast<socklen_t>(link.size()));
        const sockaddr_in from = Address("0.0.0.0", 6868);
        ASSERT_EQ(bind(camera_, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
    }
    void TearDown() override {
        if (server_ != kNoSocket) CloseSocket(server_);
        if (camera_ >= 0) close(camera_);
    }
    void SendFromCamera(const Bytes& data, const std::string& to) {
        const sockaddr_in a = Address(to, 67);
        ASSERT_EQ(sendto(camera_, data.data(), data.size(), 0,
                         reinterpret_cast<const sockaddr*>(&a), sizeof a),
                  static_cast<ssize_t>(data.size()))
            << std::strerror(errno);
    }

    SocketHandle server_ = kNoSocket;
    int camera_ = -1;
};

struct ReceiveCase {
    std::string name;
    std::size_t size;
    std::string destination;  // the tool's address, or the limited broadcast
};

class ReceiveTest : public ServerSocketTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveTest, DeliversBytesSenderAndArrivalInterface) {
    const ReceiveCase& c = GetParam();
    const std::string destination =
        c.destination == "tool" ? Env("TORVA_TOOL_ADDR") : c.destination;
    const Bytes sent = Pattern(c.size);
    SendFromCamera(sent, destination);

    std::vector<std::uint8_t> buffer(2048, 0);
    DatagramSource source{};
    const int n = ReceiveWithin(server_, buffer.data(), buffer.size(), &source, 2000ms);
    const std::size_t kept = std::min<std::size_t>(c.size, 2048);
    ASSERT_EQ(n, static_cast<int>(kept)) << std::strerror(LastSocketError());
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + kept, buffer.begin()));
    EXPECT_EQ(source.truncated, c.size > 2048);
    char from[16];
    inet_ntop(AF_INET, source.address, from, sizeof from);
    EXPECT_EQ(std::string(from), Env("TORVA_CAMERA_ADDR"));
    EXPECT_EQ(source.port, 6868);
    EXPECT_EQ(source.arrivalInterface, static_cast<int>(if_nametoindex("eth0")));
    // The socket goes on working after an oversized datagram.
    SendFromCamera(Pattern(10), destination);
    EXPECT_EQ(ReceiveWithin(server_, buffer.data(), buffer.size(), &source, 2000ms), 10);
    EXPECT_FALSE(source.truncated);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReceiveTest,
                         ::testing::Values(ReceiveCase{"ShortUnicast", 1, "tool"},
                                           ReceiveCase{"BootpSizedBroadcast", 492,
                                                       "255.255.255.255"},
                                           ReceiveCase{"ExactlyTheBuffer", 2048, "tool"},
                                           ReceiveCase{"LongerThanTheBuffer", 2049, "tool"},
                                           ReceiveCase{"LongBroadcast", 4000, "255.255.255.255"},
                                           ReceiveCase{"LargestDatagram", 65507, "tool"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ServerSocketTest, NothingWaitingIsNotAFailure) {
    std::uint8_t buffer[2048];
    DatagramSource source{};
    EXPECT_EQ(ReceiveDatagram(server_, buffer, sizeof buffer, &source), kNothingWaiting);
}

TEST_F(ServerSocketTest, QueueIsSizedForThePausesAfterAnOffer) {
    int size = 0;
    socklen_t length = sizeof size;
    ASSERT_EQ(getsockopt(static_cast<int>(server_), SOL_SOCKET, SO_RCVBUF, &size, &length), 0);
    // As root the full 20.8 MB are granted, a hundred times the kernel's default of 208 KiB.
    EXPECT_GE(size, 20800000);
}

// The queue of the bound port as the kernel reports it: bytes charged and datagrams dropped.
struct PortQueue {
    long bytes = -1;
    long drops = -1;
};

PortQueue QueueOfPort(std::uint16_t port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    PortQueue q;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (local.size() < 5 || local.substr(local.size() - 5) != wanted) continue;
        q.bytes = std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
        std::string field;
        while (fields >> field) q.drops = std::stol(field);
    }
    return q;
}

TEST_F(ServerSocketTest, ThirteenSecondsOfThreeHundredDevicesAreKept) {
    // 300 cameras at one discover per 3 s while the tool pauses after an offer, not reading.
    NamespaceProcess camera(
        Env("TORVA_NS_CAMERA"),
        {TORVA_SIM_CAMERA, "--mac", "02-00-00-00-00-01", "--devices", "300", "--interval-ms",
         "3000", "--duration-s", "13", "--quiet", "--interface", Env("TORVA_CAMERA_IF")});
    ASSERT_TRUE(camera.Started());
    const std::string done = camera.WaitForLine("done discovers=", 25s);
    ASSERT_FALSE(done.empty()) << "the simulated cameras did not finish";
    const long discovers = std::stol(done.substr(done.find('=') + 1));
    EXPECT_GE(discovers, 1200);
    std::this_thread::sleep_for(200ms);  // the last ones still on the wire

    const PortQueue queue = QueueOfPort(67);
    EXPECT_EQ(queue.drops, 0);
    // More than a socket of the default size could have held.
    EXPECT_GT(queue.bytes, 212992);

    std::vector<std::uint8_t> buffer(2048);
    DatagramSource source{};
    long received = 0;
    while (ReceiveDatagram(server_, buffer.data(), buffer.size(), &source) == 492) ++received;
    EXPECT_EQ(received, discovers);
    if (received > 0) {
        std::printf("flood: %ld datagrams queued in %ld bytes, %ld bytes each\n", received,
                    queue.bytes, queue.bytes / received);
        RecordProperty("bytesPerDatagram", std::to_string(queue.bytes / received));
    }
}

// --- Replies ---

struct ReplyCase {
    std::string name;
    bool throughArrivalInterface;
};

class BroadcastReplyTest : public ::testing::TestWithParam<ReplyCase> {
  protected:
    void SetUp() override { REQUIRE_TEST_NETWORK(); }
};

TEST_P(BroadcastReplyTest, LeavesOnTheLinkWithoutDefaultRoute) {
    const int camera = CameraSocket(68);
    ASSERT_GE(camera, 0);
    const SocketHandle reply = OpenUdpSocket();
    ASSERT_NE(reply, kNoSocket);
    ASSERT_EQ(EnableBroadcast(reply), 0);

    const Bytes message = Pattern(492);
    ReplyRoute route{};
    if (GetParam().throughArrivalInterface)
        route.interfaceIndex = static_cast<int>(if_nametoindex("eth0"));
    const int sent = SendBroadcast(reply, message.data(), message.size(), 68, route);
    const int error = LastSocketError();
    CloseSocket(reply);

    if (!GetParam().throughArrivalInterface) {
        // Without a link to leave on and without a route, the limited broadcast goes nowhere:
        // the reason the replies name the arrival interface.
        EXPECT_EQ(sent, -1);
        EXPECT_EQ(error, ENETUNREACH);
        close(camera);
        return;
    }
    ASSERT_EQ(sent, 492) << std::strerror(error);

    pollfd p{camera, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1) << "no reply reached the camera";
    std::vector<std::uint8_t> buffer(4096);
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
    iovec part{buffer.data(), buffer.size()};
    msghdr m{};
    m.msg_iov = &part;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(camera, &m, 0);
    ASSERT_EQ(n, 492);
    EXPECT_TRUE(std::equal(message.begin(), message.end(), buffer.begin()));
    in_addr destination{};
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
            destination = reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_addr;
    EXPECT_EQ(destination.s_addr, htonl(INADDR_BROADCAST));
    // One datagram, not several.
    EXPECT_EQ(poll(&p, 1, 300), 0);
    close(camera);
}

INSTANTIATE_TEST_SUITE_P(Links, BroadcastReplyTest,
                         ::testing::Values(ReplyCase{"ThroughArrivalInterface", true},
                                           ReplyCase{"NoInterfaceNamed", false}),
                         [](const auto& info) { return info.param.name; });

// --- Port 67 held by another program ---

struct HolderCase {
    std::string name;
    int option;  // set on the holder before it binds, 0 for none
};

class PortHeldTest : public ::testing::TestWithParam<HolderCase> {
  protected:
    void SetUp() override { REQUIRE_TEST_NETWORK(); }
};

TEST_P(PortHeldTest, BindToPortFails) {
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    const int on = 1;
    if (GetParam().option != 0) setsockopt(holder, SOL_SOCKET, GetParam().option, &on, sizeof on);
    const sockaddr_in at = Address("0.0.0.0", 67);
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);

    const SocketHandle server = OpenUdpSocket();
    ASSERT_NE(server, kNoSocket);
    ASSERT_EQ(EnableBroadcast(server), 0);
    EXPECT_EQ(BindToPort(server, 67), -1);
    EXPECT_EQ(LastSocketError(), EADDRINUSE);
    CloseSocket(server);
    close(holder);
}

INSTANTIATE_TEST_SUITE_P(Holders, PortHeldTest,
                         ::testing::Values(HolderCase{"Plain", 0},
                                           HolderCase{"WithReuseAddress", SO_REUSEADDR},
                                           HolderCase{"WithReusePort", SO_REUSEPORT}),
                         [](const auto& info) { return info.param.name; });

// --- Host name and address ---

struct HostCase {
    std::string name;
    std::string hostEnv;  // environment variable holding the name to resolve
};

class HostAddressTest : public ::testing::TestWithParam<HostCase> {
  protected:
    void SetUp() override { REQUIRE_TEST_NETWORK(); }
};

TEST_P(HostAddressTest, ResolvesToTheToolsLinkAddress) {
    std::uint8_t address[4] = {};
    ASSERT_EQ(ResolveHostAddress(Env(GetParam().hostEnv.c_str()).c_str(), address), 0);
    char text[16];
    inet_ntop(AF_INET, address, text, sizeof text);
    // Directly, or through the loopback fallback: the only address a camera could reach.
    EXPECT_EQ(std::string(text), Env("TORVA_TOOL_ADDR"));
}

INSTANTIATE_TEST_SUITE_P(Names, HostAddressTest,
                         ::testing::Values(HostCase{"MappedToLinkAddress", "TORVA_TOOL_HOSTNAME"},
                                           HostCase{"MappedToLoopback", "TORVA_LOOPBACK_HOSTNAME"}),
                         [](const auto& info) { return info.param.name; });

TEST(HostNameTest, OwnNameResolvesInsideTheNamespace) {
    REQUIRE_TEST_NETWORK();
    char name[256] = {};
    ASSERT_EQ(QueryHostName(name, sizeof name), 0);
    EXPECT_EQ(std::string(name), Env("TORVA_TOOL_HOSTNAME"));
    std::uint8_t address[4] = {};
    EXPECT_EQ(ResolveHostAddress(name, address), 0);
    EXPECT_NE(ResolveHostAddress("no-such-host.invalid", address), 0);
}

// --- The address probe over a raw ICMP socket ---

struct ProbeCase {
    std::string name;
    std::string addressEnv;
    int result;
    double minSeconds;
    double maxSeconds;
};

class RawProbeTest : public ::testing::TestWithParam<ProbeCase> {
  protected:
    void SetUp() override { REQUIRE_TEST_NETWORK(); }
};

TEST_P(RawProbeTest, GivesResultInAboutFourSeconds) {
    const ProbeCase& c = GetParam();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AddressProbe(Env(c.addressEnv.c_str()).c_str()), c.result);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    RecordProperty("seconds", std::to_string(seconds));
}

INSTANTIATE_TEST_SUITE_P(Targets, RawProbeTest,
                         ::testing::Values(
                             // Four answers, each followed by its one-second pause.
                             ProbeCase{"AddressInUse", "TORVA_HOST_ADDR", 0, 3.9, 5.0},
                             // Four silent attempts of one second each.
                             ProbeCase{"UnusedAddress", "TORVA_FREE_ADDR", 9, 3.9, 6.5}),
                         [](const auto& info) { return info.param.name; });

TEST(RawProbeOversizeTest, DatagramLongerThanTheBufferFailsTheReceive) {
    REQUIRE_TEST_NETWORK();
    const SocketHandle s = OpenRawIcmpSocket();
    ASSERT_NE(s, kNoSocket);
    ASSERT_EQ(SetReceiveTimeout(s, 1000), 0);
    // A 1400-byte echo request to ourselves arrives on the raw socket at full length.
    std::vector<std::uint8_t> request(1400, 0x45);
    FillEchoRequest(request.data(), request.size());
    const std::uint16_t sum = InternetChecksum(request.data(), request.size());
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);
    std::uint8_t self[4];
    ASSERT_EQ(ResolveProbeTarget(Env("TORVA_TOOL_ADDR").c_str(), self), 0);
    ASSERT_EQ(SendIcmp(s, request.data(), request.size(), self), 1400);
    std::uint8_t buffer[1024];
    EXPECT_EQ(ReceiveIcmp(s, buffer, sizeof buffer), -1);
    EXPECT_FALSE(IsTimeoutError(LastSocketError()));
    CloseSocket(s);
}

TEST(RawProbeTimeoutTest, SilenceIsATimeout) {
    REQUIRE_TEST_NETWORK();
    const SocketHandle s = OpenRawIcmpSocket();
    ASSERT_NE(s, kNoSocket);
    ASSERT_EQ(SetReceiveTimeout(s, 200), 0);
    ASSERT_EQ(SetSendTimeout(s, 200), 0);
    std::uint8_t buffer[1024];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReceiveIcmp(s, buffer, sizeof buffer), -1);
    EXPECT_TRUE(IsTimeoutError(LastSocketError()));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms);
    CloseSocket(s);
}

// --- Without root or the two capabilities ---

// What an ordinary user gets: run in a child that has given up root. The port is refused (the
// program shows its port message), and the echo probe gives 1 at once: no raw socket, and the
// ICMP datagram socket is closed to every group in a fresh namespace. The link is then all
// that the check has (address_check_test.cpp).
TEST(WithoutRightsTest, PortIsRefusedAndProbeGivesOneAtOnce) {
    REQUIRE_TEST_NETWORK();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr gid_t kNobodyGroup = 65534;
        constexpr uid_t kNobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(kNobodyGroup) != 0 || setuid(kNobody) != 0)
            _exit(10);
        const SocketHandle server = OpenUdpSocket();
        if (server == kNoSocket) _exit(11);
        if (BindToPort(server, 67) != -1 || LastSocketError() != EACCES) _exit(12);
        CloseSocket(server);
        const auto start = std::chrono::steady_clock::now();
        if (AddressProbe(Env("TORVA_HOST_ADDR").c_str()) != 1) _exit(13);
        if (std::chrono::steady_clock::now() - start > 200ms) _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 10: could not become nobody; 11: no UDP socket; 12: port 67 not refused with EACCES;
    // 13: the probe did not give 1; 14: it took its time.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
