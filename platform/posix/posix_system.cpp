// The operating-system side of the seam on Linux: clock, process, host name and address, and
// the profile reader (which Linux lacks, so the portable INI reader stands in).

#include <arpa/inet.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "platform/net.h"
#include "platform/posix/ini_profile.h"
#include "platform/system.h"

namespace {

bool IsLoopback(const std::uint8_t address[4]) {
    return address[0] == 127;
}

// The first address of an interface that is up and not the loopback, in the system's order.
bool FirstInterfaceAddress(std::uint8_t address[4]) {
    InterfaceAddress list[kMaxInterfaceAddresses] = {};
    const int count = ListInterfaceAddresses(list, kMaxInterfaceAddresses);
    for (int i = 0; i < count; ++i) {
        if (list[i].loopback || IsLoopback(list[i].address)) continue;
        std::memcpy(address, list[i].address, 4);
        return true;
    }
    return false;
}

// `base`, `tail` and "/torva" into `out`; false (and `out` empty) when it does not fit.
bool JoinTorva(const char* base, const char* tail, char* out, std::size_t size) {
    const int length = std::snprintf(out, size, "%s%s/torva", base, tail);
    if (length < 0 || static_cast<std::size_t>(length) >= size) {
        if (size != 0) out[0] = '\0';
        return false;
    }
    return true;
}

// An XDG base folder: the variable when it holds an absolute path, else `fallback` under HOME.
bool BaseFolder(const char* variable, const char* fallback, char* out, std::size_t size) {
    const char* set = std::getenv(variable);
    if (set != nullptr && set[0] == '/') return JoinTorva(set, "", out, size);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        if (size != 0) out[0] = '\0';
        return false;
    }
    return JoinTorva(home, fallback, out, size);
}

// Makes `folder` and its missing parents, each readable by the user alone. What cannot be made
// is left: the write that follows finds out.
void MakeFolders(const char* folder) {
    char partial[PATH_MAX] = {};
    const std::size_t length = std::strlen(folder);
    if (length >= sizeof partial) return;
    std::memcpy(partial, folder, length);
    for (std::size_t at = 1; at <= length; ++at) {
        if (partial[at] != '/' && partial[at] != '\0') continue;
        const char kept = partial[at];
        partial[at] = '\0';
        mkdir(partial, 0700);
        partial[at] = kept;
    }
}

}  // namespace

std::uint32_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // Wraps after 49.7 days, as the tick count it stands for does.
    return static_cast<std::uint32_t>(ms);
}

std::uint32_t ProcessId() {
    return static_cast<std::uint32_t>(getpid());
}

FirewallKind SystemFirewall() {
    return FirewallKind::UfwOrFirewalld;
}

void SleepMs(unsigned milliseconds) {
    timespec rest{};
    rest.tv_sec = static_cast<time_t>(milliseconds / 1000);
    rest.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // A signal does not shorten the pause.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

// Linux paths are UTF-8 (or another ASCII-compatible encoding) where no byte of a multibyte
// character is ever '/' or '\\': no byte needs to be taken together with the next.
bool IsDoubleByteLead(unsigned char) {
    return false;
}

LocalTime CurrentLocalTime() {
    // Every record asks; the conversion is made once a second.
    thread_local std::time_t convertedSecond = -1;
    thread_local LocalTime converted{};
    const std::time_t now = std::time(nullptr);
    if (now != convertedSecond) {
        std::tm parts{};
        localtime_r(&now, &parts);
        converted = LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                              parts.tm_min,         parts.tm_sec,     parts.tm_wday};
        convertedSecond = now;
    }
    return converted;
}

int QueryHostName(char* buffer, std::size_t size) {
    if (size == 0) return 1;
    if (gethostname(buffer, size) != 0) return 1;
    // gethostname need not terminate a name that fills the buffer.
    buffer[size - 1] = '\0';
    return 0;
}

int ResolveHostAddress(const char* hostName, std::uint8_t address[4]) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &list) != 0 || list == nullptr) return 1;
    bool found = false;
    for (const addrinfo* p = list; p != nullptr && !found; p = p->ai_next) {
        if (p->ai_family != AF_INET || p->ai_addr == nullptr) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(p->ai_addr);
        std::memcpy(address, &in->sin_addr.s_addr, 4);
        found = true;
    }
    freeaddrinfo(list);
    if (!found) return 1;
    // Debian maps the host name to 127.0.1.1, which no device could reach; a machine with no
    // other address keeps the loopback one.
    if (IsLoopback(address)) {
        std::uint8_t other[4];
        if (FirstInterfaceAddress(other)) std::memcpy(address, other, 4);
    }
    return 0;
}

int ReadProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                      std::size_t size, const char* file) {
    return ReadIniProfileString(section, key, defaultValue, buffer, size, file);
}

bool FolderIsWritable(const char* folder) {
    return access(folder[0] != '\0' ? folder : ".", W_OK) == 0;
}

bool FileIsReadable(const char* path) {
    return access(path, R_OK) == 0;
}

bool RunningProgramPath(char* out, std::size_t size) {
    if (size == 0) return false;
    const ssize_t length = readlink("/proc/self/exe", out, size - 1);
    if (length <= 0 || static_cast<std::size_t>(length) >= size - 1) {
        out[0] = '\0';
        return false;
    }
    out[length] = '\0';
    return true;
}

bool UserFolder(UserFolderKind kind, bool create, char* out, std::size_t size) {
    switch (kind) {
        case UserFolderKind::State:
            if (!BaseFolder("XDG_STATE_HOME", "/.local/state", out, size)) return false;
            if (create) MakeFolders(out);
            return true;
        case UserFolderKind::Config:
            return BaseFolder("XDG_CONFIG_HOME", "/.config", out, size);
        case UserFolderKind::SystemConfig:
            return JoinTorva("/etc", "", out, size);
    }
    return false;
}

bool RunOnWorker(std::function<void()> work) {
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error&) {
        // No thread to be had (the process's limit): the caller runs the work itself.
        return false;
    }
}
