// The command line's system side on Linux: isatty, SIGINT, poll, termios and stat.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "cli/console_system.h"

namespace {

volatile std::sig_atomic_t interrupts = 0;

void OnInterrupt(int) {
    if (interrupts == 0) {
        interrupts = 1;
        return;
    }
    static const char kLine[] = "torva: stopped at once\n";
    const ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
    (void)written;
    _exit(130);
}

// One block from `fd`, a read interrupted by a signal tried again (unless a Ctrl+C was
// counted, which ends the read as a failure).
long ReadBlockFrom(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR || interrupts != 0) return -1;
    }
}

// The first line of `fd`, at most `most` bytes, read in blocks. Where `fd` can seek, the bytes
// read past the line end are given back, so that the offset is just behind the line.
LineEnd ReadOneLine(int fd, std::size_t most, std::string& line) {
    std::size_t read = 0;
    std::size_t taken = 0;
    const LineEnd end = ReadFirstLine(
        [&](char* buffer, std::size_t size) {
            const long n = ReadBlockFrom(fd, buffer, size);
            if (n > 0) read += static_cast<std::size_t>(n);
            return n;
        },
        most, line, taken);
    if (end == LineEnd::Read && read > taken)
        lseek(fd, -static_cast<off_t>(read - taken), SEEK_CUR);  // a pipe cannot: nothing to do
    return end;
}

LineEnd ReadFromTerminal(const char* prompt, std::size_t most, std::string& text, bool echo) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) return LineEnd::Nothing;
    const ssize_t shown = write(tty, prompt, std::char_traits<char>::length(prompt));
    (void)shown;
    termios saved{};
    const bool canHide = !echo && tcgetattr(tty, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    // A line longer than the room is left in the terminal's queue: the flush drops it.
    const LineEnd read = ReadOneLine(tty, most, text);
    if (canHide) tcsetattr(tty, TCSAFLUSH, &saved);
    close(tty);
    return read;
}

}  // namespace

bool IsTerminal(Stream stream) {
    const int fd = stream == Stream::Input    ? STDIN_FILENO
                   : stream == Stream::Output ? STDOUT_FILENO
                                              : STDERR_FILENO;
    return isatty(fd) == 1;
}

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait returns, and the run looks at the count.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int InterruptsSeen() {
    return interrupts;
}

int StopBlocking(SocketHandle socket) {
    const int fd = static_cast<int>(socket);
    const int flags = fcntl(fd, F_GETFL);
    return flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ? -1 : 0;
}

int WaitReadable(SocketHandle socket, unsigned milliseconds) {
    pollfd p{static_cast<int>(socket), POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(milliseconds));
    if (ready < 0) return errno == EINTR ? 0 : -1;
    return ready > 0 ? 1 : 0;
}

LineEnd ReadSecretFromTerminal(const char* prompt, std::size_t most, std::string& secret) {
    return ReadFromTerminal(prompt, most, secret, false);
}

LineEnd ReadLineFromTerminal(const char* prompt, std::size_t most, std::string& line) {
    return ReadFromTerminal(prompt, most, line, true);
}

LineEnd ReadLineFromStandardInput(std::size_t most, std::string& line) {
    return ReadOneLine(STDIN_FILENO, most, line);
}

bool ReadOwnerOnlyFile(const char* path, std::size_t most, std::string& line, LineEnd& end,
                       std::string& why) {
    // Opened first and judged by what was opened, so that the file cannot be swapped between
    // the look and the read; a fifo or a device would block or never end.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool ok = fstat(fd, &status) == 0;
    if (!ok) {
        why = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        why = "it is not a regular file";
        ok = false;
    } else if (status.st_uid != geteuid()) {
        why = "it belongs to another user";
        ok = false;
    } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        why = "others may read or change it (chmod 600 it)";
        ok = false;
    }
    if (ok) end = ReadOneLine(fd, most, line);
    close(fd);
    return ok;
}

namespace {

// What a file of the kind `mode` is, for the message that refuses it as no regular file.
const char* NotRegularReason(mode_t mode) {
    return S_ISDIR(mode)    ? "it is a folder"
           : S_ISFIFO(mode) ? "it is a fifo, not a regular file"
                            : "it is a device or a socket, not a regular file";
}

// `fd`, just opened without blocking: false with the reason when it is no regular file.
bool IsRegularFile(int fd, std::string& why, struct stat& status) {
    if (fstat(fd, &status) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (S_ISREG(status.st_mode)) return true;
    why = NotRegularReason(status.st_mode);
    return false;
}

}  // namespace

bool ReadRegularFile(const char* path, std::size_t most, std::string& text, std::string& why) {
    text.clear();
    // Without blocking: a fifo that no one writes would hold the open up for ever.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool ok = IsRegularFile(fd, why, status);
    if (ok && static_cast<unsigned long long>(status.st_size) > most) {
        why = "larger than " + std::to_string(most >> 20) + " MiB";
        ok = false;
    }
    if (ok) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        char block[65536];
        for (;;) {
            const long n = ReadBlockFrom(fd, block, sizeof block);
            if (n < 0) {
                why = std::strerror(errno);
                ok = false;
                break;
            }
            if (n == 0) break;
            text.append(block, static_cast<std::size_t>(n));
            // It may have grown since the look.
            if (text.size() > most) {
                why = "larger than " + std::to_string(most >> 20) + " MiB";
                ok = false;
                break;
            }
        }
    }
    close(fd);
    if (!ok) text.clear();
    return ok;
}

std::FILE* CreateRegularFile(const char* path, std::string& why) {
    // Without blocking (a fifo that no one reads would hold the open up) and without cutting:
    // the file is cut only once it is known to be a regular one.
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        why = errno == ENXIO ? "it is a fifo that no one reads" : std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (!IsRegularFile(fd, why, status)) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = nullptr;
    if (ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        (file = fdopen(fd, "wb")) == nullptr) {
        why = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return file;
}

bool MayBeRegularFile(const char* path, std::string& why) {
    struct stat status {};
    if (stat(path, &status) != 0) return true;  // the write tells what keeps it from being made
    if (S_ISREG(status.st_mode)) return true;
    why = NotRegularReason(status.st_mode);
    return false;
}

void WallClockText(char (&text)[32]) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) text[0] = '\0';
}
