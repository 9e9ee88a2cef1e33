// The operating-system side of the seam with KERNEL32 and WinSock's name look-ups.

#include <cstring>
#include <functional>
#include <new>

#include "platform/system.h"
#include "platform/win32/win32_front.h"
// After winsock2.h, which it extends.
#include <ws2tcpip.h>

std::uint32_t TickCount() {
    return GetTickCount();
}
std::uint32_t ProcessId() {
    return GetCurrentProcessId();
}
FirewallKind SystemFirewall() {
    return FirewallKind::WindowsFirewall;
}
void SleepMs(unsigned milliseconds) {
    Sleep(milliseconds);
}

namespace {

// The worker's entry: it owns the work handed to it and frees it when done. (This toolchain's
// thread model gives no std::thread.)
DWORD WINAPI RunWork(void* data) {
    auto* work = static_cast<std::function<void()>*>(data);
    (*work)();
    delete work;
    return 0;
}

}  // namespace

bool RunOnWorker(std::function<void()> work) {
    auto* owned = new (std::nothrow) std::function<void()>(std::move(work));
    if (owned == nullptr) return false;
    const HANDLE thread = CreateThread(nullptr, 0, RunWork, owned, 0, nullptr);
    if (thread == nullptr) {
        delete owned;
        return false;
    }
    // Nobody waits for it: the handle is not needed, and the thread goes on without it.
    CloseHandle(thread);
    return true;
}
bool IsDoubleByteLead(unsigned char byte) {
    return IsDBCSLeadByte(byte) != 0;
}

// On Windows the files lie beside the program, wherever it is: no folder is asked about, and
// no user folder stands in.
bool FolderIsWritable(const char*) {
    return true;
}
bool FileIsReadable(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}
bool RunningProgramPath(char* out, std::size_t size) {
    if (size != 0) out[0] = '\0';
    return false;
}
bool UserFolder(UserFolderKind, bool, char* out, std::size_t size) {
    if (size != 0) out[0] = '\0';
    return false;
}

namespace {

constexpr DWORD kMaxCardsListed = 64;
constexpr DWORD kShareLikeFopen = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A full disk stopped the write part-way: the torn part, the last `written` bytes of the file,
// comes off again. The handle that appends may not cut the file, so another one does.
void CutTornRecord(const char* path, HANDLE file, DWORD written) {
    LARGE_INTEGER end{};
    const bool sized = GetFileSizeEx(file, &end) != 0;
    CloseHandle(file);
    if (!sized || end.QuadPart < written) return;
    HANDLE cutter = CreateFileA(path, GENERIC_WRITE, kShareLikeFopen, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (cutter == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER before{};
    before.QuadPart = end.QuadPart - written;
    if (SetFilePointerEx(cutter, before, nullptr, FILE_BEGIN)) SetEndOfFile(cutter);
    CloseHandle(cutter);
}

FileFault FaultOf(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return FileFault::Denied;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            return FileFault::NoFolder;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileFault::DiskFull;
        default:
            return FileFault::Other;
    }
}

RecordWrite Failed(bool opened, DWORD error) {
    return {opened, FaultOf(error), static_cast<int>(error)};
}

}  // namespace

// One open, one write and one close per record, with the share modes of the C library's
// fopen, so that the log can be read while the tool runs. A record is appended through a
// handle that may only append: the system puts each write at the file's end as it is then,
// so another writer's record is never overwritten or cut.
RecordWrite WriteWholeRecord(const char* path, const char* bytes, std::size_t size, bool truncate) {
    const DWORD access = truncate ? GENERIC_WRITE : FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;
    HANDLE file =
        CreateFileA(path, access, kShareLikeFopen, nullptr, truncate ? CREATE_ALWAYS : OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failed(false, GetLastError());
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr);
    if (ok && written == size) {
        // A close that fails (a network drive that flushes then) has not kept the record either.
        if (!CloseHandle(file)) return Failed(true, GetLastError());
        return {true, FileFault::None, 0};
    }
    // A write cut short without an error ran out of room.
    const DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
    if (written > 0) {
        CutTornRecord(path, file, written);
    } else {
        CloseHandle(file);
    }
    return Failed(true, error);
}

bool WriteWholeFile(const char* path, const char* bytes, std::size_t size) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, kShareLikeFopen, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr);
    const BOOL closed = CloseHandle(file);
    return ok && closed && written == size;
}

LocalTime CurrentLocalTime() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return LocalTime{now.wYear,   now.wMonth,  now.wDay,      now.wHour,
                     now.wMinute, now.wSecond, now.wDayOfWeek};
}

int QueryHostName(char* buffer, std::size_t size) {
    if (size == 0) return 1;
    if (gethostname(buffer, static_cast<int>(size)) != 0) return 1;
    buffer[size - 1] = '\0';
    return 0;
}

namespace {

// The first IPv4 address of an interface that is up and not a loopback one, from the socket
// library's own list. Leaves `address` alone where there is none.
void FirstCardAddress(std::uint8_t address[4]) {
    const SOCKET query = socket(AF_INET, SOCK_DGRAM, 0);
    if (query == INVALID_SOCKET) return;
    INTERFACE_INFO interfaces[kMaxCardsListed] = {};
    DWORD returned = 0;
    const int result = WSAIoctl(query, SIO_GET_INTERFACE_LIST, nullptr, 0, interfaces,
                                sizeof interfaces, &returned, nullptr, nullptr);
    closesocket(query);
    if (result != 0) return;
    const DWORD count = returned / sizeof(INTERFACE_INFO);
    for (DWORD i = 0; i < count && i < kMaxCardsListed; ++i) {
        const INTERFACE_INFO& entry = interfaces[i];
        if ((entry.iiFlags & IFF_UP) == 0 || (entry.iiFlags & IFF_LOOPBACK) != 0) continue;
        const auto& in = entry.iiAddress.AddressIn;
        if (in.sin_family != AF_INET || (in.sin_addr.s_addr & 0xFF) == 127) continue;
        std::memcpy(address, &in.sin_addr.s_addr, 4);
        return;
    }
}

}  // namespace

int ResolveHostAddress(const char* hostName, std::uint8_t address[4]) {
    const hostent* host = gethostbyname(hostName);
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_length != 4 ||
        host->h_addr_list[0] == nullptr) {
        return 1;
    }
    std::memcpy(address, host->h_addr_list[0], 4);
    // The host's own name lists every address of the PC: a device cannot reach a loopback one.
    for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
        if (static_cast<unsigned char>((*entry)[0]) != 127) {
            std::memcpy(address, *entry, 4);
            return 0;
        }
    }
    // A name that resolves to loopback alone (as Wine's may): the first address of a card that
    // is up, where the PC has one.
    FirstCardAddress(address);
    return 0;
}

int ReadProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                      std::size_t size, const char* file) {
    if (size == 0) return 0;
    // A bare file name would be looked for in the Windows directory; the settings file of a
    // program started by its bare name lies in the current directory.
    char path[MAX_PATH + 2] = {};
    if (std::strpbrk(file, "\\/:") == nullptr) {
        lstrcpynA(path, ".\\", sizeof path);
        lstrcpynA(path + 2, file, sizeof path - 2);
        file = path;
    }
    return static_cast<int>(GetPrivateProfileStringA(section, key, defaultValue, buffer,
                                                     static_cast<DWORD>(size), file));
}
