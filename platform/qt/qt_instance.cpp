// Single instance: a second start finds the first through a local socket named after the
// title, in a folder of the user's alone (platform/posix/instance_name.h), which raises its
// window, and ends. A name that another user holds is never taken for a running instance: the
// window opens, and standard error says why, as for the program's other start-up problems.

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/posix/instance_name.h"
#include "platform/qt/qt_state.h"
#include "platform/qt/qt_windows.h"

namespace {

// The name chosen at the start of this run; empty when none is used.
std::string instancePath;
int listeningSocket = -1;
std::unique_ptr<QSocketNotifier> listeningNotifier;

void Tell(const std::string& text) {
    std::fprintf(stderr, "torva: %s\n", text.c_str());
    std::fflush(stderr);
}

void RaiseWindow(QWidget* window) {
    window->showNormal();
    window->raise();
    window->activateWindow();
}

}  // namespace

bool RaiseRunningInstance(const char* title) {
    instancePath.clear();
    const InstancePlace place =
        FindInstancePlace(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), getuid(),
                          InstanceFileName(title, NetworkNamespaceId()));
    if (!place.note.empty()) Tell(place.note);
    if (place.path.empty()) return false;
    instancePath = place.path;

    const InstanceContact contact = ContactInstance(place.path, getuid(), 1000);
    if (contact.holder == NameHolder::Stranger) {
        Tell("the single-instance name " + place.path + " is held by another user (uid " +
             std::to_string(contact.uid) +
             "), not by a torva of this user's: this window opens, and does not answer later "
             "starts");
        instancePath.clear();
        return false;
    }
    if (contact.holder != NameHolder::Ours) return false;
    static const char kRaise[] = "raise\n";
    const bool sent = send(contact.socket, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL) ==
                      static_cast<ssize_t>(sizeof kRaise - 1);
    close(contact.socket);
    // An instance that took the connection but no longer reads is ending: this one goes on.
    return sent;
}

void ListenForOtherInstances(MainWindow* mainWindow) {
    if (instancePath.empty()) return;
    std::string why;
    const int fd = ListenAtInstanceName(instancePath, getuid(), why);
    if (fd < 0) {
        Tell(why);
        return;
    }
    listeningSocket = fd;
    listeningNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(
        listeningNotifier.get(), &QSocketNotifier::activated, mainWindow, [fd, mainWindow] {
            // Every start that reached the name raises the window once.
            bool raised = false;
            for (int peer; (peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                close(peer);
                if (!raised) RaiseWindow(mainWindow);
                raised = true;
            }
        });
}

void StopListeningForOtherInstances() {
    listeningNotifier.reset();
    if (listeningSocket < 0) return;
    close(listeningSocket);
    listeningSocket = -1;
    // The name goes with the instance, so that the next start does not find it stale.
    unlink(instancePath.c_str());
    instancePath.clear();
}
