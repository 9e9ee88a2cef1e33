// The operating-system side of the seam with KERNEL32 and WinSock's name look-ups.

#include <cstring>

#include "platform/system.h"
#include "platform/win32/win32_front.h"

std::uint32_t TickCount() {
    return GetTickCount();
}
std::uint32_t ProcessId() {
    return GetCurrentProcessId();
}
void SleepMs(unsigned milliseconds) {
    Sleep(milliseconds);
}
bool IsDoubleByteLead(unsigned char byte) {
    return IsDBCSLeadByte(byte) != 0;
}

// One open, one write and one close per record, with the share modes of the C library's
// fopen, so that the log can be read while the tool runs.
bool WriteWholeRecord(const char* path, const char* bytes, std::size_t size, bool truncate) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    truncate ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER before{};
    const LARGE_INTEGER none{};
    SetFilePointerEx(file, none, &before, FILE_END);
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr);
    if (written != size && (ok || written > 0)) {
        // A full disk stopped the write part-way: the torn part comes off again.
        SetFilePointerEx(file, before, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
    }
    CloseHandle(file);
    return true;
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
            break;
        }
    }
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
