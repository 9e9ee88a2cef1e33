// The Linux entry: the Qt application, then the program's own entry.

#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "platform/qt/qt_front_end.h"
#include "torva_version.h"

namespace {

void PrintHelp(const char* programPath) {
    std::printf(
        "Usage: torva [--help | --version]\n"
        "\n"
        "Gives an LX-70 or LX-70S network camera its first IPv4 address. Without an option, the\n"
        "tool's window opens, it listens on UDP port 67 (BOOTP/DHCP) and lists the cameras that\n"
        "ask for an address on the local network.\n"
        "\n"
        "  --help     print this help and exit\n"
        "  --version  print the version and exit\n"
        "\n"
        "Files, beside the program when the user may write its directory:\n"
        "  TORVA.LOG  the packet log, started afresh each run\n"
        "  torva.INI  optional: [torva] subnetmask=... router=...\n"
        "Otherwise (installed in /usr/bin) the log is $XDG_STATE_HOME/torva/TORVA.LOG\n"
        "(~/.local/state/torva/TORVA.LOG), and the settings are read from\n"
        "$XDG_CONFIG_HOME/torva/torva.INI (~/.config/torva/torva.INI), else from\n"
        "/etc/torva/torva.INI. For this program:\n");
    PrintProgramFiles(programPath);
    std::printf(
        "\n"
        "The interface is Japanese when LC_ALL, LC_MESSAGES or LANG starts with \"ja\".\n"
        "Binding port 67 needs cap_net_bind_service, which the package grants on install.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // These two answer before anything else is started: no window, no socket.
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("torva %s\n", TORVA_VERSION_TEXT);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp(argv[0]);
        return 0;
    }
    QApplication application(argc, argv);
    InitQtFrontEnd();
    return RunProgram(argv[0]);
}
