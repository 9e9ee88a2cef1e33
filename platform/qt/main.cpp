// The Linux entry: the command line, then the Qt application, then the program's own entry.

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "cli/cli_main.h"
#include "cli/cli_text.h"
#include "cli/command_line.h"
#include "cli/site_plan.h"
#include "platform/qt/qt_front_end.h"
#include "res/resource.h"
#include "torva_version.h"

namespace {

void PrintHelp(const char* programPath) {
    std::fputs(CliText(IDS_HELP_WINDOW).c_str(), stdout);
    std::fputs(CommandLineUsage("torva").c_str(), stdout);
    std::fputs(CliText(IDS_HELP_FILES).c_str(), stdout);
    PrintProgramFiles(programPath);
    std::fputs(CliText(IDS_HELP_TAIL).c_str(), stdout);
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
        const bool help = std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
        if (help || std::strcmp(argument, "--version") == 0) {
            // The first of the two answers when both are given.
            if (request == Request::kWindow) request = help ? Request::kHelp : Request::kVersion;
            continue;
        }
        const std::string shown = QuotedText(argument);
        const std::string refusal =
            CliText(argument[0] == '-' ? IDS_CLI_UNKNOWN_OPTION : IDS_CLI_UNEXPECTED_ARGUMENT,
                    shown.c_str());
        std::fprintf(stderr, "torva: %s\n%s\n", refusal.c_str(),
                     CliText(IDS_CLI_TRY_HELP, "torva").c_str());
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
    std::fprintf(stderr, "torva: %s\n", CliText(IDS_CLI_NO_WINDOW_SYSTEM).c_str());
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
        std::fprintf(stderr, "torva: %s\n", CliText(IDS_CLI_NO_DISPLAY).c_str());
        return 1;
    }
    g_qt_handler = qInstallMessageHandler(HandleStartupMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(g_qt_handler);
    InitQtFrontEnd();
    return RunProgram(argv[0]);
}
