// The load generator of the end-to-end figures. Run only inside network namespaces that the
// caller created (bench/run.sh); every loop is bounded in count and in time.
//
//   torva-bench-load search --to ADDR --watch-pid PID [--port 67] [--trial-s 1] [--max-rate R]
//                           [--senders 1] [--devices 100] [--log PATH] [--label NAME] [--once]
//       Paced trials of tagged discovers sent to ADDR:port by `senders` threads, each with its
//       own socket and an equal share of the rate. A rate counts as handled without
//       loss when the receiving socket (port `port` in the namespace of process PID, read from
//       /proc/PID/net/udp) dropped nothing and its queue was empty again within 2 % of the trial
//       (at least 10 ms) after the last send: a receiver slower than the rate leaves a backlog
//       that grows through the trial. The rate doubles from 1,000/s until a trial fails, then is
//       bisected. With --log the file is emptied before each trial and, after the last passed
//       rate is tried once more, its records and their bytes are counted. With --once, one
//       trial at the highest rate only, and its counts.
//   torva-bench-load bare [--port 67] [--seconds 300] [--log PATH --record-bytes N]
//       The bare receive loop: a socket set up as the tool's server socket (IP_PKTINFO, the
//       same receive queue) and recvmsg in a loop; with --log, every datagram is followed by
//       one open, one write of N bytes and one close of PATH, as the tool writes a record of
//       that size. Nothing else; ends after `seconds`.
//   torva-bench-load startup [--runs 10] [--ready] [--idle-s 2] [--port 67] -- CMD ARGS
//       Starts CMD `runs` times: time until port `port` is bound (polled in /proc/PID/net/udp),
//       with --ready also until CMD writes a byte to $TORVA_BENCH_READY_FD, and the resident
//       memory after `idle-s` seconds of idling; then ends CMD with SIGTERM.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Arguments {
    std::vector<std::string> words;
    std::vector<std::string> command;  // after "--"

    Arguments(int argc, char** argv) {
        int i = 2;
        for (; i < argc && std::string(argv[i]) != "--"; ++i) words.emplace_back(argv[i]);
        for (++i; i < argc; ++i) command.emplace_back(argv[i]);
    }
    bool Flag(const std::string& name) const {
        return std::find(words.begin(), words.end(), name) != words.end();
    }
    std::string Text(const std::string& name, const std::string& fallback) const {
        auto at = std::find(words.begin(), words.end(), name);
        return at != words.end() && at + 1 != words.end() ? *(at + 1) : fallback;
    }
    long Number(const std::string& name, long fallback) const {
        return std::strtol(Text(name, std::to_string(fallback)).c_str(), nullptr, 10);
    }
    double Real(const std::string& name, double fallback) const {
        return std::strtod(Text(name, std::to_string(fallback)).c_str(), nullptr);
    }
};

// The receiving socket's queue as the kernel reports it.
struct QueueState {
    bool found = false;
    unsigned long queuedBytes = 0;
    unsigned long drops = 0;
};

QueueState ReadQueue(long pid, int port) {
    QueueState state;
    std::ifstream table("/proc/" + std::to_string(pid) + "/net/udp");
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::string line;
    std::getline(table, line);  // heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, st, queues, timer, retransmits, uid, timeout, inode,
            references, pointer;
        unsigned long drops = 0;
        fields >> slot >> local >> remote >> st >> queues >> timer >> retransmits >> uid >>
            timeout >> inode >> references >> pointer >> drops;
        if (local.size() < 5 || local.compare(local.size() - 5, 5, wanted) != 0) continue;
        state.found = true;
        state.queuedBytes += std::strtoul(queues.substr(queues.find(':') + 1).c_str(), nullptr, 16);
        state.drops += drops;
    }
    return state;
}

// --- search ---

struct Trial {
    long rate = 0;
    long sent = 0;
    double sendSeconds = 0;
    double drainSeconds = 0;
    unsigned long drops = 0;
    bool drained = false;
    bool passed = false;
    bool senderLimited = false;
};

std::vector<bench::Bytes> Discovers(int devices) {
    std::vector<bench::Bytes> all;
    for (int i = 0; i < devices; ++i) {
        const std::uint8_t mac[6] = {0x02,
                                     0xF1,
                                     0x00,
                                     0x00,
                                     static_cast<std::uint8_t>(i >> 8),
                                     static_cast<std::uint8_t>(i)};
        all.push_back(bench::RequestFrom(mac, true));
    }
    return all;
}

// One sender's share of a trial: `count` datagrams paced at `rate`, in batches of up to
// kBatch, one system call each. Bounded by `limit`.
struct Share {
    long sent = 0;
    double seconds = 0;
};

Share SendShare(int sender, const std::vector<bench::Bytes>& discovers, long first, long count,
                double rate, Clock::time_point start, Clock::time_point limit) {
    Share share;
    while (share.sent < count && Clock::now() < limit) {
        const long due = std::min(count, static_cast<long>(SecondsSince(start) * rate) + 1);
        if (share.sent >= due) {
            std::this_thread::sleep_for(20us);
            continue;
        }
        while (share.sent < due) {
            constexpr long kBatch = 64;
            mmsghdr batch[kBatch] = {};
            iovec parts[kBatch];
            const long n = std::min(kBatch, due - share.sent);
            for (long i = 0; i < n; ++i) {
                const bench::Bytes& d =
                    discovers[static_cast<std::size_t>(first + share.sent + i) % discovers.size()];
                parts[i] = iovec{const_cast<std::uint8_t*>(d.data()), d.size()};
                batch[i].msg_hdr.msg_iov = &parts[i];
                batch[i].msg_hdr.msg_iovlen = 1;
            }
            const int done = sendmmsg(sender, batch, static_cast<unsigned>(n), 0);
            if (done < 0 && errno != ENOBUFS) {
                std::perror("send");
                std::exit(1);
            }
            share.sent += done > 0 ? done : 0;
        }
    }
    share.seconds = SecondsSince(start);
    return share;
}

Trial RunTrial(const std::vector<int>& senders, const std::vector<bench::Bytes>& discovers,
               long rate, double seconds, long pid, int port) {
    Trial t;
    t.rate = rate;
    const long count = std::max(1L, static_cast<long>(rate * seconds));
    const QueueState before = ReadQueue(pid, port);
    const auto start = Clock::now();
    const auto limit = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(seconds * 3 + 1));
    const long shareCount =
        (count + static_cast<long>(senders.size()) - 1) / static_cast<long>(senders.size());
    const double shareRate = static_cast<double>(rate) / static_cast<double>(senders.size());
    std::vector<Share> shares(senders.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < senders.size(); ++i) {
        // Each sender starts at another device, so that the shares interleave devices.
        threads.emplace_back([&, i] {
            shares[i] = SendShare(senders[i], discovers, static_cast<long>(i) * 37, shareCount,
                                  shareRate, start, limit);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const Share& share : shares) {
        t.sent += share.sent;
        t.sendSeconds = std::max(t.sendSeconds, share.seconds);
    }
    const auto sendEnd = Clock::now();
    t.senderLimited = t.sendSeconds > seconds * 1.05 + 0.005;
    // Drained: the queue is empty (sampled every 0.2 ms), for at most two seconds.
    QueueState after;
    while (true) {
        after = ReadQueue(pid, port);
        if (after.found && after.queuedBytes == 0) {
            t.drained = true;
            break;
        }
        if (SecondsSince(sendEnd) > 2.0) break;
        std::this_thread::sleep_for(200us);
    }
    t.drainSeconds = SecondsSince(sendEnd);
    t.drops = after.drops - before.drops;
    t.passed = after.found && t.drained && t.drops == 0 &&
               t.drainSeconds <= std::max(0.010, 0.02 * seconds);
    return t;
}

struct LogCount {
    long records = 0;
    long bytes = 0;
};

LogCount CountRecords(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string end = "LX-Server.\r\n\r\n";
    LogCount count;
    count.bytes = static_cast<long>(text.size());
    for (std::size_t at = text.find(end); at != std::string::npos; at = text.find(end, at + 1))
        ++count.records;
    return count;
}

void EmptyLog(const std::string& path) {
    if (!path.empty()) {
        if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
    }
}

int Search(const Arguments& a) {
    const std::string to = a.Text("--to", "");
    const long pid = a.Number("--watch-pid", 0);
    const int port = static_cast<int>(a.Number("--port", 67));
    const double seconds = a.Real("--trial-s", 1.0);
    const long maxRate = a.Number("--max-rate", 1000000);
    const std::string log = a.Text("--log", "");
    const std::string label = a.Text("--label", "receiver");
    if (to.empty() || pid <= 0 || !ReadQueue(pid, port).found) {
        std::fprintf(stderr,
                     "search: needs --to ADDR and --watch-pid of a process whose "
                     "namespace has a socket on port %d\n",
                     port);
        return 2;
    }
    const std::vector<bench::Bytes> discovers =
        Discovers(static_cast<int>(a.Number("--devices", 100)));
    const long senderCount = std::clamp(a.Number("--senders", 1), 1L, 16L);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, to.c_str(), &target.sin_addr) != 1) {
        std::fprintf(stderr, "search: bad address %s\n", to.c_str());
        return 2;
    }
    std::vector<int> senders;
    for (long i = 0; i < senderCount; ++i) {
        const int sender = socket(AF_INET, SOCK_DGRAM, 0);
        if (sender < 0 ||
            connect(sender, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            std::perror("sender");
            return 1;
        }
        senders.push_back(sender);
    }
    auto trial = [&](long rate) {
        EmptyLog(log);
        std::this_thread::sleep_for(200ms);
        const Trial t = RunTrial(senders, discovers, rate, seconds, pid, port);
        std::fprintf(stderr,
                     "  %s %8ld/s sent %8ld in %.3f s, drained after %.1f ms, drops %lu: %s%s\n",
                     label.c_str(), rate, t.sent, t.sendSeconds, t.drainSeconds * 1e3, t.drops,
                     t.passed ? "kept up" : "fell behind",
                     t.senderLimited ? " (sender could not keep the rate)" : "");
        return t;
    };
    if (a.Flag("--once")) {
        // One trial at the highest rate, for a profile or a CPU count taken at that rate.
        const Trial t = trial(maxRate);
        const long handled = t.sent - static_cast<long>(t.drops);
        const double busySeconds = t.sendSeconds + t.drainSeconds;
        std::printf(
            "trial label=%s rate_per_s=%ld sent=%ld drops=%lu passed=%d send_s=%.3f drain_s=%.3f "
            "handled_per_s=%.0f\n",
            label.c_str(), maxRate, t.sent, t.drops, t.passed ? 1 : 0, t.sendSeconds,
            t.drainSeconds, busySeconds > 0 ? handled / busySeconds : 0.0);
        for (int sender : senders) close(sender);
        return 0;
    }
    long passed = 0;
    long failed = 0;
    bool senderLimited = false;
    for (long rate = 1000; rate <= maxRate; rate *= 2) {
        const Trial t = trial(rate);
        if (t.senderLimited) {
            // The receiver kept up with all one sender could offer: that is its lower bound.
            senderLimited = true;
            if (t.passed) passed = static_cast<long>(double(t.sent) / t.sendSeconds);
            break;
        }
        if (!t.passed) {
            failed = rate;
            break;
        }
        passed = rate;
    }
    if (failed != 0 && !senderLimited) {
        // Bisect down to 2 % of the rate.
        while (failed - passed > passed / 50 + 1) {
            const long rate = (passed + failed) / 2;
            const Trial t = trial(rate);
            if (t.senderLimited) {
                senderLimited = true;
                break;
            }
            (t.passed ? passed : failed) = rate;
        }
    }
    LogCount logged{-1, 0};
    long confirmSent = 0;
    unsigned long confirmDrops = 0;
    if (!log.empty() && passed > 0 && !senderLimited) {
        const Trial t = trial(passed);
        confirmSent = t.sent;
        confirmDrops = t.drops;
        logged = CountRecords(log);
        EmptyLog(log);
    }
    std::printf(
        "e2e label=%s rate_per_s=%ld sender_limited=%d senders=%ld trial_s=%.1f "
        "confirm_sent=%ld confirm_drops=%lu confirm_logged=%ld log_bytes_per_record=%ld\n",
        label.c_str(), passed, senderLimited ? 1 : 0, senderCount, seconds, confirmSent,
        confirmDrops, logged.records, logged.records > 0 ? logged.bytes / logged.records : 0);
    for (int sender : senders) close(sender);
    return 0;
}

// --- bare ---

int Bare(const Arguments& a) {
    const int port = static_cast<int>(a.Number("--port", 67));
    const double seconds = a.Real("--seconds", 300);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // The server socket's options: the arrival interface with every datagram, the same queue.
    const int queue = 10400000;
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &queue, sizeof queue) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queue, sizeof queue);
    timeval wait{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        std::perror("bare: bind");
        return 1;
    }
    const std::string log = a.Text("--log", "");
    const std::string record(
        static_cast<std::size_t>(std::clamp(a.Number("--record-bytes", 0), 0L, 20480L)), 'x');
    std::uint8_t buffer[2048];
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
    long received = 0;
    const auto start = Clock::now();
    while (SecondsSince(start) < seconds) {
        sockaddr_in from{};
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(fd, &message, 0) <= 0) continue;
        ++received;
        if (log.empty()) continue;
        // The tool's log starts afresh now and then in a long run; so does this file.
        const int flags =
            O_WRONLY | O_CREAT | O_CLOEXEC | (received % 4096 == 1 ? O_TRUNC : O_APPEND);
        const int file = open(log.c_str(), flags, 0666);
        if (file >= 0) {
            if (write(file, record.data(), record.size()) < 0) std::perror("bare: write");
            close(file);
        }
    }
    if (!log.empty()) unlink(log.c_str());
    std::fprintf(stderr, "bare receive loop: %ld datagrams\n", received);
    close(fd);
    return 0;
}

// --- startup ---

struct Start {
    double boundMs = -1;
    double shownMs = -1;
    long rssKb = -1;
};

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::optional<Start> StartOnce(const std::vector<std::string>& command, bool ready, int port,
                               double idleSeconds) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return std::nullopt;
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const std::string readyFd = std::to_string(pipeEnds[1]);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        close(pipeEnds[0]);
        setenv("TORVA_BENCH_READY_FD", readyFd.c_str(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    Start s;
    bool shown = !ready;
    while ((s.boundMs < 0 || !shown) && SecondsSince(start) < 20) {
        pollfd p{pipeEnds[0], POLLIN, 0};
        if (!shown && poll(&p, 1, 0) == 1) {
            char byte;
            if (read(pipeEnds[0], &byte, 1) == 1) {
                s.shownMs = SecondsSince(start) * 1e3;
                shown = true;
            }
        }
        if (s.boundMs < 0 && ReadQueue(pid, port).found) s.boundMs = SecondsSince(start) * 1e3;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            close(pipeEnds[0]);
            std::fprintf(stderr, "startup: %s ended early\n", argv[0]);
            return std::nullopt;
        }
        std::this_thread::sleep_for(200us);
    }
    close(pipeEnds[0]);
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    s.rssKb = ResidentKb(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (s.boundMs < 0 || !shown) return std::nullopt;
    return s;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

int Startup(const Arguments& a) {
    if (a.command.empty()) {
        std::fprintf(stderr, "startup: -- CMD ARGS missing\n");
        return 2;
    }
    const long runs = std::clamp(a.Number("--runs", 10), 1L, 50L);
    const bool ready = a.Flag("--ready");
    const int port = static_cast<int>(a.Number("--port", 67));
    const double idle = a.Real("--idle-s", 2.0);
    std::vector<double> bound, shown, rss;
    for (long i = 0; i < runs; ++i) {
        const auto s = StartOnce(a.command, ready, port, idle);
        if (!s) return 1;
        bound.push_back(s->boundMs);
        shown.push_back(s->shownMs);
        rss.push_back(static_cast<double>(s->rssKb));
    }
    std::printf("startup label=%s runs=%ld bound_ms=%.1f shown_ms=%.1f idle_rss_kb=%.0f\n",
                a.Text("--label", "program").c_str(), runs, Median(bound),
                ready ? Median(shown) : -1.0, Median(rss));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const Arguments arguments(argc, argv);
    if (mode == "search") return Search(arguments);
    if (mode == "bare") return Bare(arguments);
    if (mode == "startup") return Startup(arguments);
    std::fprintf(stderr, "usage: %s search|bare|startup ... (see the head of load.cpp)\n", argv[0]);
    return 2;
}
