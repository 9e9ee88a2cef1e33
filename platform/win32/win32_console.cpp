// torva-cli.exe: the command line's modes as a Windows console program, and what they need of
// the system beyond the seam (cli/console_system.h) with KERNEL32 and ADVAPI32: the console,
// Ctrl+C, a wait for the server socket, the password's sources, the files of a run and the local
// time.

#include <windows.h>
#include <winsock2.h>
// After windows.h, which they extend.
#include <aclapi.h>
#include <sddl.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/cli_main.h"
#include "cli/console_system.h"
#include "platform/ui.h"

namespace {

volatile LONG interrupts = 0;

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (InterlockedIncrement(&interrupts) == 1) return TRUE;
    static const char kLine[] = "torva: stopped at once\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kLine, sizeof kLine - 1, &written, nullptr);
    ExitProcess(130);
}

HANDLE StandardHandle(Stream stream) {
    return GetStdHandle(stream == Stream::Input    ? STD_INPUT_HANDLE
                        : stream == Stream::Output ? STD_OUTPUT_HANDLE
                                                   : STD_ERROR_HANDLE);
}

// The first line of `handle`, at most `most` bytes, read in blocks. From a file on disk the
// bytes read past the line end are given back, so that the file pointer is just behind the line.
LineEnd ReadOneLine(HANDLE handle, std::size_t most, std::string& line) {
    std::size_t read = 0;
    std::size_t taken = 0;
    const LineEnd end = ReadFirstLine(
        [&](char* buffer, std::size_t size) -> long {
            DWORD got = 0;
            if (!ReadFile(handle, buffer, static_cast<DWORD>(size), &got, nullptr))
                // A pipe whose writer has gone reads as its end.
                return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
            read += got;
            return static_cast<long>(got);
        },
        most, line, taken);
    if (end == LineEnd::Read && read > taken && GetFileType(handle) == FILE_TYPE_DISK) {
        LARGE_INTEGER back{};
        back.QuadPart = -static_cast<LONGLONG>(read - taken);
        SetFilePointerEx(handle, back, nullptr, FILE_CURRENT);
    }
    return end;
}

LineEnd ReadFromConsole(const char* prompt, std::size_t most, std::string& text, bool echo) {
    HANDLE input =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE output =
        CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    const bool console = input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
                         GetConsoleMode(input, &mode);
    LineEnd read = LineEnd::Nothing;
    if (console) {
        DWORD written = 0;
        WriteFile(output, prompt, static_cast<DWORD>(std::char_traits<char>::length(prompt)),
                  &written, nullptr);
        if (!echo) SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
        read = ReadOneLine(input, most, text);
        // What a line longer than the room left behind is not the next answer.
        FlushConsoleInputBuffer(input);
        if (!echo) {
            SetConsoleMode(input, mode);
            WriteFile(output, "\r\n", 2, &written, nullptr);
        }
    }
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    return read;
}

// Whether `file`, just opened, is a file on disk and no folder; false with the reason.
bool IsRegularFile(HANDLE file, std::string& why) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        why = "it is a device or a pipe, not a regular file";
        return false;
    }
    if (!GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        why = "it is a folder";
        return false;
    }
    return true;
}

std::string WithErrorCode(const char* what) {
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

// The SID of the user the program runs as; null when it cannot be had.
std::unique_ptr<BYTE[]> CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto user = std::make_unique<BYTE[]>(size);
    const bool ok = size != 0 && GetTokenInformation(token, TokenUser, user.get(), size, &size);
    CloseHandle(token);
    if (!ok) return nullptr;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;
    const DWORD length = GetLengthSid(sid);
    auto copy = std::make_unique<BYTE[]>(length);
    CopySid(length, copy.get(), sid);
    return copy;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE known[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof known;
    return CreateWellKnownSid(type, nullptr, known, &size) && EqualSid(sid, known);
}

// Who besides the user, the system and the administrators may read the file whose security
// is `descriptor`: a reason, or empty when nobody.
std::string OthersWhoMayRead(PSID owner, PACL dacl, PSID user) {
    if (owner == nullptr || !EqualSid(owner, user)) return "it belongs to another user";
    if (dacl == nullptr) return "everybody may read it";
    constexpr DWORD kReading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) return "its access list cannot be read";
        const auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if ((allowed->Mask & kReading) == 0) continue;
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (EqualSid(sid, user) || IsWellKnown(sid, WinLocalSystemSid) ||
            IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinCreatorOwnerSid))
            continue;
        return "others may read it (icacls FILE /inheritance:r /grant:r %USERNAME%:R)";
    }
    return {};
}

}  // namespace

bool IsTerminal(Stream stream) {
    DWORD mode = 0;
    return GetConsoleMode(StandardHandle(stream), &mode) != 0;
}

void CatchInterrupts() {
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

int InterruptsSeen() {
    return interrupts > 0 ? 1 : 0;
}

int StopBlocking(SocketHandle socket) {
    u_long on = 1;
    return ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &on) == 0 ? 0 : -1;
}

int WaitReadable(SocketHandle socket, unsigned milliseconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(socket), &readable);
    timeval wait{static_cast<long>(milliseconds / 1000),
                 static_cast<long>(milliseconds % 1000) * 1000};
    const int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready == SOCKET_ERROR) return WSAGetLastError() == WSAEINTR ? 0 : -1;
    return ready > 0 ? 1 : 0;
}

LineEnd ReadSecretFromTerminal(const char* prompt, std::size_t most, std::string& secret) {
    return ReadFromConsole(prompt, most, secret, false);
}

LineEnd ReadLineFromTerminal(const char* prompt, std::size_t most, std::string& line) {
    return ReadFromConsole(prompt, most, line, true);
}

LineEnd ReadLineFromStandardInput(std::size_t most, std::string& line) {
    return ReadOneLine(GetStdHandle(STD_INPUT_HANDLE), most, line);
}

bool ReadOwnerOnlyFile(const char* path, std::size_t most, std::string& line, LineEnd& end,
                       std::string& why) {
    // Opened first and judged by what was opened; a link is judged as itself, not followed.
    HANDLE file = CreateFileA(path, GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = WithErrorCode("it cannot be opened");
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const auto user = CurrentUserSid();
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        why = "it is not a regular file";
    } else if (!user ||
               GetSecurityInfo(file, SE_FILE_OBJECT,
                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                               nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        why = "its owner and access list cannot be read";
    } else {
        why = OthersWhoMayRead(owner, dacl, user.get());
    }
    if (descriptor) LocalFree(descriptor);
    const bool ok = why.empty();
    if (ok) end = ReadOneLine(file, most, line);
    CloseHandle(file);
    return ok;
}

bool ReadRegularFile(const char* path, std::size_t most, std::string& text, std::string& why) {
    text.clear();
    // A pipe's open does not wait for its server, and a device is refused once it is open.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = WithErrorCode("it cannot be opened");
        return false;
    }
    LARGE_INTEGER size{};
    bool ok = IsRegularFile(file, why);
    if (ok &&
        (!GetFileSizeEx(file, &size) || static_cast<unsigned long long>(size.QuadPart) > most)) {
        why = "larger than " + std::to_string(most >> 20) + " MiB";
        ok = false;
    }
    char block[65536];
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file, block, sizeof block, &got, nullptr)) {
            why = WithErrorCode("read error");
            ok = false;
            break;
        }
        if (got == 0) break;
        text.append(block, got);
        // It may have grown since the look.
        if (text.size() > most) {
            why = "larger than " + std::to_string(most >> 20) + " MiB";
            ok = false;
        }
    }
    CloseHandle(file);
    if (!ok) text.clear();
    return ok;
}

std::FILE* CreateRegularFile(const char* path, std::string& why) {
    // Opened without cutting: the file is cut only once it is known to be one on disk.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = WithErrorCode("it cannot be opened");
        return nullptr;
    }
    if (!IsRegularFile(file, why)) {
        CloseHandle(file);
        return nullptr;
    }
    if (!SetEndOfFile(file)) {
        why = WithErrorCode("it cannot be emptied");
        CloseHandle(file);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        why = "no file descriptor for it";
        CloseHandle(file);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) {
        why = "no stream for it";
        _close(fd);
    }
    return stream;
}

bool MayBeRegularFile(const char* path, std::string& why) {
    HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;  // the write tells what keeps it from being made
    const bool regular = IsRegularFile(file, why);
    CloseHandle(file);
    return regular;
}

void WallClockText(char (&text)[32]) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
}

int LoadUiString(int id, char* buffer, std::size_t size) {
    if (size == 0) return 0;
    buffer[0] = '\0';
    const int length = LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer,
                                   static_cast<int>(size));
    buffer[size - 1] = '\0';
    return length;
}

int main(int argc, char** argv) {
    // Nothing but the two modes here: --help and --version answer, anything else is refused.
    return RunCommandLineProgram(argc, argv, "torva-cli", "", "");
}
