// The Linux entry: the command line, then the Qt application, then the program's own entry.

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/main_window.h"
#include "cli/cli_main.h"
#include "cli/command_line.h"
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
        "Without a window, for scripts and machines without a display (see torva(1)):\n"
        "\n");
    std::fputs(CommandLineUsage("torva").c_str(), stdout);
    std::printf(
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

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// What the command line asks for. Every argument is read before anything is started, so that
// a mistyped option opens no window and binds no port.
enum class Request { kWindow, kHelp, kVersion, kRefused };

Request ReadCommandLine(int argc, char** argv) {
    Request request = Request::kWindow;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0) {
            // The first of the two answers when both are given.
            if (request == Request::kWindow) {
                request = argument[2] == 'h' ? Request::kHelp : Request::kVersion;
            }
            continue;
        }
        if (argument[0] == '-') {
            std::fprintf(stderr, "torva: unrecognized option '%s'\n", argument);
        } else {
            std::fprintf(stderr, "torva: unexpected argument '%s'\n", argument);
        }
        std::fprintf(stderr, "Try 'torva --help' for more information.\n");
        return Request::kRefused;
    }
    return request;
}

// While the application connects to the window system, a failure there ends the program with
// a plain message and exit status 1 instead of Qt's abort; Qt's own warnings before it, which
// name what was tried, still reach stderr.
QtMessageHandler g_qt_handler = nullptr;

void HandleStartupMessage(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    if (type != QtFatalMsg) {
        if (g_qt_handler != nullptr) {
            g_qt_handler(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
        return;
    }
    std::fprintf(stderr, "torva: cannot open a window: the window system could not be reached\n");
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    // `torva list` and `torva provision` run without a window, and without Qt's start.
    if (IsCommandLineMode(argc, argv)) return RunCommandLine(argc, argv, "torva");
    switch (ReadCommandLine(argc, argv)) {
        case Request::kHelp:
            PrintHelp(argv[0]);
            return 0;
        case Request::kVersion:
            std::printf("torva %s\n", TORVA_VERSION_TEXT);
            return 0;
        case Request::kRefused:
            return 2;
        case Request::kWindow:
            break;
    }
    // With no display named and no platform chosen, Qt would find nothing to connect to; a
    // platform chosen by name (offscreen, xcb, wayland) is left to Qt.
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "torva: cannot open a window: no display (DISPLAY or WAYLAND_DISPLAY is "
                     "not set)\n");
        return 1;
    }
    g_qt_handler = qInstallMessageHandler(HandleStartupMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(g_qt_handler);
    InitQtFrontEnd();
    return RunProgram(argv[0]);
}
