#pragma once
// Helpers of the socket tests. They run inside the tool's namespace of tests/net/netns.sh
// (through run_net_test.sh) and reach the camera's namespace by its name.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Skips the test unless the test network is there.
#define REQUIRE_TEST_NETWORK()                                                               \
    do {                                                                                     \
        if (Env("TORVA_NS_CAMERA").empty())                                                  \
            GTEST_SKIP() << "needs the test network: run through tests/net/run_net_test.sh"; \
    } while (0)

// Moves the calling thread into the named network namespace; true on success.
inline bool EnterNamespace(const std::string& name) {
    const std::string path = name.rfind('/', 0) == 0 ? name : "/run/netns/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = setns(fd, CLONE_NEWNET) == 0;
    close(fd);
    return ok;
}

// A socket that lives in another namespace: created there, used from here.
inline int SocketInNamespace(const std::string& name, int type) {
    const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home < 0) return -1;
    int s = -1;
    if (EnterNamespace(name)) s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    setns(home, CLONE_NEWNET);
    close(home);
    return s;
}

// A UDP socket on the camera's side of the test network, bound to the camera's link and to
// `port` (0: any), beside the simulated cameras; it sends broadcasts and tells where a
// datagram arrived (IP_PKTINFO).
inline int CameraSocket(std::uint16_t port) {
    const int s = SocketInNamespace(Env("TORVA_NS_CAMERA"), SOCK_DGRAM);
    if (s < 0) return -1;
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(s, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    const std::string link = Env("TORVA_CAMERA_IF");
    setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, link.c_str(), static_cast<socklen_t>(link.size()));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// The hardware address of a BOOTP message on the wire (chaddr, bytes 28 to 33), as the device
// list shows it: "02-F1-AA-00-00-01".
inline std::string MacOf(const std::vector<std::uint8_t>& message) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", message[28], message[29],
                  message[30], message[31], message[32], message[33]);
    return text;
}

// A program started in another namespace, its stdout read line by line.
class NamespaceProcess {
  public:
    NamespaceProcess(const std::string& ns, const std::vector<std::string>& argv) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            if (!EnterNamespace(ns)) _exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~NamespaceProcess() {
        Stop();
        if (out_ >= 0) close(out_);
    }
    NamespaceProcess(const NamespaceProcess&) = delete;
    NamespaceProcess& operator=(const NamespaceProcess&) = delete;

    bool Started() const { return pid_ > 0; }

    // Waits until a line containing `text` arrives, or `timeout` passes. The line, or "".
    std::string WaitForLine(const std::string& text, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            std::size_t newline;
            while ((newline = buffer_.find('\n')) != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                lines_.push_back(line);
                if (line.find(text) != std::string::npos) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0) return {};
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) {
                close(out_);
                out_ = -1;
                continue;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    const std::vector<std::string>& Lines() const { return lines_; }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::vector<std::string> lines_;
};

// Every IPv4 datagram to UDP port `port` that leaves or enters one card, seen by a packet socket.
class UdpPortCapture {
  public:
    using Bytes = std::vector<std::uint8_t>;

    UdpPortCapture(const std::string& link, std::uint16_t port) : port_(port) {
        // Only an ETH_P_ALL socket sees the frames the PC sends, not only those it receives.
        fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL));
        if (fd_ < 0) return;
        // A veth frame is charged far more than its bytes: room for every discover heard
        // while the replies' pauses run.
        const int queue = 32 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &queue, sizeof queue);
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(ETH_P_ALL);
        at.sll_ifindex = static_cast<int>(if_nametoindex(link.c_str()));
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~UdpPortCapture() {
        if (fd_ >= 0) close(fd_);
    }
    UdpPortCapture(const UdpPortCapture&) = delete;
    UdpPortCapture& operator=(const UdpPortCapture&) = delete;

    bool Open() const { return fd_ >= 0; }

    // The UDP payloads captured since the last call, in the order they passed.
    std::vector<Bytes> Take() {
        std::vector<Bytes> payloads;
        std::uint8_t frame[2048];
        ssize_t n;
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        while ((n = recvfrom(fd_, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from),
                             &fromLength)) > 0) {
            fromLength = sizeof from;
            if (from.sll_protocol != htons(ETH_P_IP)) continue;
            const std::size_t header = (frame[0] & 0x0F) * 4u;
            if (frame[9] != IPPROTO_UDP || static_cast<std::size_t>(n) < header + 8) continue;
            const std::uint16_t port =
                static_cast<std::uint16_t>(frame[header + 2] << 8 | frame[header + 3]);
            if (port != port_) continue;
            payloads.emplace_back(frame + header + 8, frame + n);
        }
        return payloads;
    }

  private:
    int fd_ = -1;
    std::uint16_t port_;
};

// What the line "done discovers=N requests=R acks=K" of a simulated camera says it sent to port
// 67 (N + R), or -1 when `done` is not such a line.
inline int SentInDoneLine(const std::string& done) {
    int discovers = -1, requests = -1, acks = -1;
    if (std::sscanf(done.c_str(), "done discovers=%d requests=%d acks=%d", &discovers, &requests,
                    &acks) != 3)
        return -1;
    return discovers + requests;
}

// How many of `lines` (a simulated camera's, say) contain `text`.
inline int CountLinesContaining(const std::vector<std::string>& lines, const std::string& text) {
    int count = 0;
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) ++count;
    return count;
}

// The server port's line of /proc/net/udp in this namespace: queued bytes and drops.
struct PortCounters {
    bool found = false;
    unsigned long queuedBytes = 0;
    unsigned long drops = 0;
};

inline PortCounters ServerPortCounters() {
    std::ifstream table("/proc/thread-self/net/udp");
    std::string line;
    std::getline(table, line);  // headings
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (local.size() < 5 || local.substr(local.size() - 5) != ":0043") continue;
        std::string field, last;
        while (fields >> field) last = field;
        PortCounters c;
        c.found = true;
        c.queuedBytes = std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
        c.drops = std::stoul(last);
        return c;
    }
    return {};
}

// A plain HTTP GET from the tool's namespace; the whole answer, or "" on failure (nothing
// answered within 3 s).
inline std::string HttpGet(const std::string& address, std::uint16_t port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return {};
    timeval limit{3, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    std::string answer;
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        const std::string request = "GET / HTTP/1.0\r\nHost: " + address + "\r\n\r\n";
        send(s, request.data(), request.size(), MSG_NOSIGNAL);
        char chunk[2048];
        ssize_t n;
        while ((n = recv(s, chunk, sizeof chunk, 0)) > 0) answer.append(chunk, n);
    }
    close(s);
    return answer;
}
