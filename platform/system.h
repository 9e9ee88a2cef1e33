#pragma once
// What the portable code needs from the operating system below the window system.
// Implemented in platform/posix and platform/win32, and by the fake of the unit tests.

#include <cstddef>
#include <cstdint>
#include <functional>

// The size of every path buffer (MAX_PATH): at most 259 characters and the terminator.
inline constexpr std::size_t kPathSize = 260;

// Milliseconds since the system started (GetTickCount).
std::uint32_t TickCount();
std::uint32_t ProcessId();
// Blocks the calling thread; nothing else runs on it meanwhile.
void SleepMs(unsigned milliseconds);
// Runs `work` on a worker thread of its own, which nobody waits for: it ends when `work` has
// returned. False when no worker could be started (`work` has then not run). What `work`
// touches is its own, or shared with its starter only through atomics.
bool RunOnWorker(std::function<void()> work);

// True when `byte` begins a double-byte character in the system's multibyte code page (on
// Windows the ANSI code page; Shift-JIS on a Japanese system), so that the byte after it is
// part of the same character even where it reads as '\\'.
bool IsDoubleByteLead(unsigned char byte);

// Why a file could not take what was written to it, as the system tells it.
enum class FileFault {
    None,      // written
    Denied,    // no right to write there (also a read-only drive or file)
    NoFolder,  // a folder of the path is missing, or is no folder
    DiskFull,  // no room left on the drive
    Other,     // another reason: the system's own error number says more
};
struct RecordWrite {
    bool opened;      // the file opened; a record it did not take whole was taken off again
    FileFault fault;  // why the record is not in the file; None when it is
    int code;         // the system's error number of the fault (errno, GetLastError)
};

// The packet log's one write of a record: opens `path` for writing, created when missing and
// emptied first when `truncate` is set, else appended to; writes `size` bytes in one write and
// closes it. Nothing is buffered or converted. A write that stops part-way (a full disk) is
// taken off again, so the file never ends in a torn record; the record is then lost.
RecordWrite WriteWholeRecord(const char* path, const char* bytes, std::size_t size, bool truncate);

// A file the user asked for (the batch summary's CSV): `path` created, or emptied when it is
// there, and `size` bytes written to it. True only when every byte was written and the file
// closed without an error; nothing is buffered or converted.
bool WriteWholeFile(const char* path, const char* bytes, std::size_t size);

// Whether the program may create files in `folder` (an empty text: the current folder). The
// Windows side answers true always: there the files lie beside the program.
bool FolderIsWritable(const char* folder);
// Whether the file at `path` can be opened for reading.
bool FileIsReadable(const char* path);
// The running program's own file, as the system knows it, whatever name it was started by.
// False where the system cannot tell it, or it does not fit `size` - 1 characters.
bool RunningProgramPath(char* out, std::size_t size);

// The user's own folders of the program, for a program whose folder cannot be written: the
// state folder (the packet log) and the configuration folder (the settings file), each
// "torva" in the user's base folder, and the system's configuration folder.
enum class UserFolderKind { State, Config, SystemConfig };
// The folder of `kind` into `out`, without a separator at its end. With `create`, a missing
// folder is made, with its missing parents, readable by the user alone; a folder that cannot be
// made is still named. False where the platform has none, or it does not fit `size` - 1
// characters (`out` then empty).
bool UserFolder(UserFolderKind kind, bool create, char* out, std::size_t size);

// Local date and time, broken down.
struct LocalTime {
    int year;     // e.g. 2026
    int month;    // 1 to 12
    int day;      // 1 to 31
    int hour;     // 0 to 23
    int minute;   // 0 to 59
    int second;   // 0 to 60
    int weekday;  // 0 = Sunday
};
LocalTime CurrentLocalTime();

// The PC's host name into `buffer` (gethostname). 0 on success.
int QueryHostName(char* buffer, std::size_t size);
// The first IPv4 address that resolving `hostName` yields, as 4 bytes in network order.
// Where that address is a loopback address, the host's first non-loopback IPv4 address is
// given instead. 0 on success, non-zero when the name cannot be resolved.
int ResolveHostAddress(const char* hostName, std::uint8_t address[4]);

// The private-profile reader (GetPrivateProfileStringA): the value of `key` in `section` of
// `file`, or `defaultValue` when the file, section or key is missing; cut to size - 1
// characters and terminated. Returns the length of the text written.
int ReadProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                      std::size_t size, const char* file);

// The firewall whose remedy the user is told of when nothing has reached the tool: ufw or
// firewalld on Linux, Windows Firewall on Windows.
enum class FirewallKind { UfwOrFirewalld, WindowsFirewall };
FirewallKind SystemFirewall();
