#pragma once
// A datagram link over loopback for the receive-path benchmarks: a server socket opened and bound
// as the tool opens and binds its own (platform/posix), on a port of the kernel's choosing, and
// a sender on 127.0.0.1 connected to it. Nothing leaves the loopback interface.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "log/packet_log.h"
#include "platform/net.h"

namespace bench {

struct LoopbackLink {
    SocketHandle server = kNoSocket;
    int sender = -1;

    // A socket of the link's own, closed with it.
    LoopbackLink() : ownsServer(true) {
        server = OpenUdpSocket();
        if (server == kNoSocket || BindToPort(server, 0) != 0) {
            std::perror("loopback server socket");
            std::exit(1);
        }
        Connect();
    }
    // The tool's own server socket (ServerSocket()), which the tool closes.
    explicit LoopbackLink(SocketHandle toolSocket) : server(toolSocket), ownsServer(false) {
        if (server == kNoSocket) {
            std::fprintf(stderr, "loopback: the tool's server socket did not open\n");
            std::exit(1);
        }
        Connect();
    }
    ~LoopbackLink() {
        if (ownsServer) CloseSocket(server);
        close(sender);
    }
    LoopbackLink(const LoopbackLink&) = delete;
    LoopbackLink& operator=(const LoopbackLink&) = delete;

    void Send(const void* data, std::size_t size) const {
        if (send(sender, data, size, 0) != static_cast<ssize_t>(size)) {
            std::perror("loopback send");
            std::exit(1);
        }
    }

  private:
    bool ownsServer;

    void Connect() {
        sockaddr_in at{};
        socklen_t length = sizeof at;
        if (getsockname(static_cast<int>(server), reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            std::perror("loopback server socket");
            std::exit(1);
        }
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sender = socket(AF_INET, SOCK_DGRAM, 0);
        if (sender < 0 || connect(sender, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            std::perror("loopback sender");
            std::exit(1);
        }
    }
};

// Where the benchmarks put their files: $TORVA_BENCH_DIR, else the working directory.
inline std::string BenchFile(const char* name) {
    const char* dir = std::getenv("TORVA_BENCH_DIR");
    return std::string(dir && *dir ? dir : ".") + "/" + name;
}

inline void UseLogFile(const std::string& path) {
    UsePacketLogFile(path.c_str());
}

inline long FileSize(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : -1;
}

// The log is started afresh every so many records, so that a long run does not fill the disk;
// the floor truncates its file at the same pace.
inline constexpr int kRecordsPerFreshFile = 4096;

}  // namespace bench
