// Who holds a UDP port on Linux: the port's sockets in /proc/net/udp and udp6 (a socket bound to
// [::] without IPV6_V6ONLY holds the IPv4 port as well), then the process that has one of those
// sockets open, found by its descriptors in /proc/PID/fd. The descriptors of another user's
// process are unreadable to an ordinary user: the socket is then seen, but not its holder.

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/net.h"

namespace {

constexpr int kMaxPortSockets = 16;

struct PortSockets {
    unsigned long inodes[kMaxPortSockets];
    int count;
};

// Adds the inode of every socket bound to `port` in table `path` (/proc/net/udp's layout: the
// local address as HEX:PORT in the second field, the inode in the tenth).
void ReadPortSockets(const char* path, std::uint16_t port, PortSockets* found) {
    std::FILE* table = std::fopen(path, "r");
    if (!table) return;
    char line[512];
    bool heading = true;
    while (std::fgets(line, sizeof line, table)) {
        if (heading) {
            heading = false;
            continue;
        }
        char* fields[10] = {};
        int count = 0;
        char* save = nullptr;
        for (char* field = strtok_r(line, " \t\n", &save); field && count < 10;
             field = strtok_r(nullptr, " \t\n", &save))
            fields[count++] = field;
        if (count < 10) continue;
        const char* colon = std::strrchr(fields[1], ':');
        if (!colon) continue;
        if (std::strtoul(colon + 1, nullptr, 16) != port) continue;
        const unsigned long inode = std::strtoul(fields[9], nullptr, 10);
        // A socket without an inode belongs to no descriptor.
        if (inode == 0 || found->count == kMaxPortSockets) continue;
        found->inodes[found->count++] = inode;
    }
    std::fclose(table);
}

bool IsNumber(const char* text) {
    if (*text == '\0') return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// True when one of `pid`'s descriptors is one of `sockets`.
bool HoldsOneOf(unsigned long pid, const PortSockets& sockets) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lu/fd", pid);
    DIR* descriptors = opendir(path);
    if (!descriptors) return false;
    bool holds = false;
    while (!holds) {
        const dirent* entry = readdir(descriptors);
        if (!entry) break;
        if (!IsNumber(entry->d_name)) continue;
        // A descriptor's name is a number, so at most 20 digits long.
        char link[64];
        std::snprintf(link, sizeof link, "/proc/%lu/fd/%.20s", pid, entry->d_name);
        char target[64] = {};
        const ssize_t length = readlink(link, target, sizeof target - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) != 1) continue;
        for (int i = 0; i < sockets.count; ++i)
            if (sockets.inodes[i] == inode) holds = true;
    }
    closedir(descriptors);
    return holds;
}

// The program name of process `pid` (/proc/PID/comm) into `name`.
void ReadProgramName(unsigned long pid, char* name, std::size_t size) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lu/comm", pid);
    std::FILE* comm = std::fopen(path, "r");
    if (!comm) return;
    if (std::fgets(name, static_cast<int>(size), comm)) name[std::strcspn(name, "\n")] = '\0';
    std::fclose(comm);
}

// Fills `holder` with the first process that has one of `sockets` open; false when none can
// be seen.
bool FindHolder(const PortSockets& sockets, PortHolder* holder) {
    DIR* processes = opendir("/proc");
    if (!processes) return false;
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(processes);
        if (!entry) break;
        if (!IsNumber(entry->d_name)) continue;
        const unsigned long pid = std::strtoul(entry->d_name, nullptr, 10);
        if (!HoldsOneOf(pid, sockets)) continue;
        holder->pid = static_cast<unsigned>(pid);
        ReadProgramName(pid, holder->name, sizeof holder->name);
        found = true;
    }
    closedir(processes);
    return found;
}

}  // namespace

PortHolder WhyPortUnavailable(std::uint16_t port, int bindError) {
    PortHolder holder{};
    holder.kind = PortHolder::Unknown;
    std::snprintf(holder.command, sizeof holder.command, "sudo ss -ulpn 'sport = :%u'",
                  static_cast<unsigned>(port));
    if (bindError == EACCES) {
        holder.kind = PortHolder::NoRight;
        return holder;
    }
    PortSockets sockets{};
    ReadPortSockets("/proc/net/udp", port, &sockets);
    ReadPortSockets("/proc/net/udp6", port, &sockets);
    if (sockets.count == 0) return holder;
    holder.kind = FindHolder(sockets, &holder) ? PortHolder::HeldBy : PortHolder::HeldByUnseen;
    return holder;
}
