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

// Reads one line from `fd` byte by byte (nothing beyond the line end is taken from a pipe that
// others may read on), without its line end. False at end of input before any character.
bool ReadOneLine(int fd, std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            if (interrupts != 0) return false;
            continue;
        }
        if (n <= 0) return any;
        any = true;
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool ReadFromTerminal(const char* prompt, std::string& text, bool echo) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) return false;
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
    const bool read = ReadOneLine(tty, text);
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

bool ReadSecretFromTerminal(const char* prompt, std::string& secret) {
    return ReadFromTerminal(prompt, secret, false);
}

bool ReadLineFromTerminal(const char* prompt, std::string& line) {
    return ReadFromTerminal(prompt, line, true);
}

bool ReadLineFromStandardInput(std::string& line) {
    return ReadOneLine(STDIN_FILENO, line);
}

bool ReadOwnerOnlyFile(const char* path, std::string& line, std::string& why) {
    // Opened first and judged by what was opened, so that the file cannot be swapped between
    // the look and the read; a fifo or a device would block or never end.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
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
    if (ok) {
        fcntl(fd, F_SETFL, 0);
        if (!ReadOneLine(fd, line)) {
            why = "it is empty";
            ok = false;
        }
    }
    close(fd);
    return ok;
}

void WallClockText(char (&text)[32]) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) text[0] = '\0';
}
