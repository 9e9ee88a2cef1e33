#pragma once
// A process of another user that listens at a local socket's path until the test ends it: it
// binds as this user, then becomes kOtherUser and listens, so that the kernel names kOtherUser
// as the listener (SO_PEERCRED). For the single instance's tests, unit and GUI alike.

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

// The user whose names the tests make when they may (as root, not in a user namespace).
inline constexpr uid_t kOtherUser = 65534;

// `listening` is false where no process can become another user.
class StrangerListener {
  public:
    explicit StrangerListener(const std::string& path) {
        int ready[2];
        if (pipe(ready) != 0) return;
        child = fork();
        if (child == 0) {
            close(ready[0]);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            const bool bound =
                fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            const bool ok = bound && setresgid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                            setresuid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                            listen(fd, 8) == 0;
            const char answer = ok ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1 || !ok) {
                if (bound) unlink(path.c_str());
                _exit(1);
            }
            pause();
            _exit(0);
        }
        close(ready[1]);
        char answer = 'n';
        listening = child > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~StrangerListener() {
        if (child <= 0) return;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    StrangerListener(const StrangerListener&) = delete;
    StrangerListener& operator=(const StrangerListener&) = delete;
    bool listening = false;

  private:
    pid_t child = -1;
};
