/*
 * Runs the installer's entry, main window setup, command handler, socket event handler and reply
 * timer against a fake platform, and checks what they leave behind. The fake is one shared object:
 * a test sets its switches (a failing bind, a language, queued datagrams), calls the real
 * function, then reads the recorded events, message boxes, posted commands and device rows. Much
 * of the checking is about order, such as unwatching a socket before closing it, or showing a box
 * before posting Exit. State outlives a test, so the base fixture resets the fake first, and the
 * receive tests then open the server socket on top of that.
 */
#include "app/main_window.h"
#include "app/answer_check.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/device_list.h"
#include "log/packet_log.h"
#include "log/packet_log_test_seam.h"
#include "protocol/provisioning_state.h"
#include "res/resource.h"
#include "setup/settings_file.h"
#include "setup/settings_file_test_seam.h"
#include "setup/setup_form.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/road_clock.h"

namespace {

// Written out here instead of loaded from the resources, so a changed English title makes these
// tests fail. The same text serves as the window title and as the key for finding another
// instance.
constexpr char kTitle[] = "LX-70/LX-70S IP Installer";

// Base of the fixtures here. It does not initialise the window: a test calls InitMainWindow or
// MainWindowInit itself, or lets RunProgram reach them through mainWindowScript.
class MainWindowTest : public ::testing::Test {
  protected:
    // The empty script stands in for the main window's whole life, so RunProgram gets through its
    // window step at once and opens no server socket. Tests that need a living window replace the
    // script.
    void SetUp() override {
        ResetFake();
        Fake().mainWindowScript = [] {};
    }
    WindowRef Main() const { return Fake().mainWindow; }
    FakeWindow& MainRecord() const { return FakeWindowOf(Fake().mainWindow); }
};

// ---------------------------------------------------------------- the entry

struct EntryCase {
    const char* name;
    bool otherInstance;
    // What starting the socket library returns: 0 lets the run go on, 1 is a library that does not
    // start, 2 one of the wrong version. Both failures end the program with exit code 1.
    int startResult;
    int exitCode;
    const char* message;  // nullptr: no box
    bool runsMainWindow;
};

class EntryTest : public MainWindowTest, public ::testing::WithParamInterface<EntryCase> {};

// Follows the entry's order: look for another instance, start the sockets, run the window, stop
// the sockets. Each case stops at a different step, and the event counts prove that the later
// steps were not reached.
TEST_P(EntryTest, EntryEndsWithItsExitCode) {
    const EntryCase& c = GetParam();
    Fake().otherInstance = c.otherInstance;
    Fake().startResult = c.startResult;
    EXPECT_EQ(RunProgram("/opt/torva/bin/installer"), c.exitCode);

    EXPECT_EQ(CountEvents(std::string("find-instance ") + kTitle), 1);
    EXPECT_EQ(CountEvents("run-main"), c.runsMainWindow ? 1 : 0);
    // Another instance: neither the socket library nor the port is touched.
    EXPECT_EQ(CountEvents("start-sockets"), c.otherInstance ? 0 : 1);
    // Holds for the normal run too, because the fixture's empty script never initialises the
    // window, and the server socket is created there and not in RunProgram.
    EXPECT_EQ(CountEvents("udp-socket"), 0);
    if (c.message) {
        ASSERT_EQ(Fake().messages.size(), 1u);
        EXPECT_EQ(Fake().messages[0].text, c.message);
        // These failures come before there is a main window, so the box can have no owner.
        EXPECT_EQ(Fake().messages[0].owner, nullptr);
        EXPECT_EQ(Fake().messages[0].kind, MessageKind::Plain);
    } else {
        EXPECT_TRUE(Fake().messages.empty());
    }
    if (c.runsMainWindow) {
        // The socket library has to outlive the window, whose Exit command still closes the server
        // socket.
        EXPECT_GT(EventIndex("stop-sockets"), EventIndex("run-main"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryTest,
                         ::testing::Values(EntryCase{"AnotherInstanceRuns", true, 0, 0, nullptr,
                                                     false},
                                           EntryCase{"SocketLibraryDoesNotStart", false, 1, 1,
                                                     "Error on WSAStartup()", false},
                                           EntryCase{"WrongSocketLibraryVersion", false, 2, 1,
                                                     "Wrong WinSock Version", false},
                                           EntryCase{"NormalRun", false, 0, 0, nullptr, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The title differs between languages, so the lookup has to use the text of the current language
// to find a window that carries it. With another instance present, RunProgram ends right after the
// lookup and still returns 0.
TEST_F(MainWindowTest, LookupUsesTheTitleInTheInterfaceLanguage) {
    Fake().language = Language::Japanese;
    Fake().otherInstance = true;
    EXPECT_EQ(RunProgram("installer"), 0);
    EXPECT_EQ(Fake().raisedTitle, "LX-70/LX-70S IPインストーラ");
}

// The directory comes from the program path and the file name is replaced:
// /opt/torva/bin/installer gives /opt/torva/bin/TORVA.LOG, whatever the program itself is called.
TEST_F(MainWindowTest, LogLiesBesideTheProgramUnderItsFixedName) {
    RunProgram("/opt/torva/bin/installer");
    EXPECT_STREQ(PacketLogPath(), "/opt/torva/bin/TORVA.LOG");
}

// A program path that does not fit is not kept: no log and no settings file, rather than
// files in the current directory.
TEST_F(MainWindowTest, ProgramPathTooLongForItsFieldLeavesNoFiles) {
    // 5 + 300 + 10 = 315 characters, meant to exceed the program path field. The case loses its
    // point if that field ever grows enough to hold them.
    const std::string path = "/opt/" + std::string(300, 'd') + "/installer";
    // The settings names are worked out during window initialisation, so the script has to run it.
    // With the fixture's empty script the two settings checks below would prove nothing about that
    // step.
    Fake().mainWindowScript = [&] { MainWindowInit(Main()); };
    RunProgram(path.c_str());
    EXPECT_STREQ(PacketLogPath(), "");
    EXPECT_STREQ(SettingsFilePath(), "");
    EXPECT_STREQ(SettingsSection(), "");
    EXPECT_EQ(CountEvents("bind 67"), 1) << "the tool itself still runs";
}

TEST_F(MainWindowTest, WholeRunLeavesThroughTheExitCommand) {
    // Plays the message loop by hand: initialise, deliver what initialisation posted, then press
    // Exit. A successful initialisation posts nothing, so normally the one Exit is the last
    // line's.
    Fake().mainWindowScript = [&] {
        MainWindowInit(Main());
        for (int command : Fake().postedCommands) OnMainCommand(Main(), command);
        OnMainCommand(Main(), IDC_CANCEL_BUTTON);
    };
    EXPECT_EQ(RunProgram("/opt/torva/bin/installer"), 0);
    // 100 is the descriptor the fake gives this run's server socket. The checks below follow it
    // from being watched, through bind, to unwatched and closed.
    EXPECT_EQ(CountEvents("close-socket 100"), 1);
    EXPECT_EQ(Fake().quitCode, 0);
    EXPECT_LT(EventIndex("watch 100"), EventIndex("bind 67"));
    EXPECT_LT(EventIndex("bind 67"), EventIndex("unwatch 100"));
    EXPECT_LT(EventIndex("unwatch 100"), EventIndex("close-socket 100"))
        << "nothing may watch a closed descriptor that a later socket can reuse";
    EXPECT_LT(EventIndex("close-socket 100"), EventIndex("quit 0"));
    // Stopping the library comes after the quit, since RunProgram does it once the window has
    // ended. Stopped earlier, the library would be gone while the socket was still to be closed.
    EXPECT_LT(EventIndex("quit 0"), EventIndex("stop-sockets"));
}

// ---------------------------------------------------------------- InitMainWindow

TEST_F(MainWindowTest, InitialisedWindowListensOnPort67WithExitAsDefault) {
    // Set directly because this test skips RunProgram, which would otherwise store the path. The
    // settings names come from it: /opt/torva/INSTALL.EXE gives the file /opt/torva/INSTALL.INI
    // and the section INSTALL.
    std::snprintf(g_programPath, sizeof g_programPath, "%s", "/opt/torva/INSTALL.EXE");
    // Column widths scale with the character width: at 6 pixels the expected 120 and 168 are 20
    // and 28 characters.
    Fake().averageCharWidth = 6;
    EXPECT_EQ(InitMainWindow(Main()), 0);

    EXPECT_EQ(MainRecord().title, kTitle);
    EXPECT_EQ(Fake().columns, (std::vector<std::pair<int, std::string>>{
                                  {120, "MAC Address"}, {168, "Current IP Address"}}));
    EXPECT_EQ(CountEvents("bind 67"), 1);
    // at() throws if the server socket is not among the open ones, so this line also proves that
    // the socket was kept open.
    EXPECT_TRUE(Fake().openSockets.at(ServerSocket()));  // broadcast allowed
    // Three separate things make Exit the default: the button's look, the dialog's default id that
    // the Enter key uses, and the keyboard focus. Each is recorded on its own, so losing one of
    // them shows.
    EXPECT_TRUE(MainRecord().defaultStyle[IDC_CANCEL_BUTTON]);
    EXPECT_EQ(MainRecord().defaultId, IDC_CANCEL_BUTTON);
    EXPECT_EQ(MainRecord().focusedControl, IDC_CANCEL_BUTTON);
    EXPECT_TRUE(Fake().messages.empty());
    EXPECT_TRUE(Fake().postedCommands.empty());
    EXPECT_STREQ(SettingsFilePath(), "/opt/torva/INSTALL.INI");
    EXPECT_STREQ(SettingsSection(), "INSTALL");
}

struct HeadingsCase {
    const char* name;
    Language language;
    const char* macHeading;
    const char* addressHeading;
};

class ColumnHeadingsTest : public MainWindowTest,
                           public ::testing::WithParamInterface<HeadingsCase> {};

TEST_P(ColumnHeadingsTest, HeadingsInTheInterfaceLanguage) {
    const HeadingsCase& c = GetParam();
    Fake().language = c.language;
    EXPECT_EQ(InitMainWindow(Main()), 0);
    ASSERT_EQ(Fake().columns.size(), 2u);
    EXPECT_EQ(Fake().columns[0].second, c.macHeading);
    EXPECT_EQ(Fake().columns[1].second, c.addressHeading);
}

INSTANTIATE_TEST_SUITE_P(Languages, ColumnHeadingsTest,
                         ::testing::Values(HeadingsCase{"English", Language::English, "MAC Address",
                                                        "Current IP Address"},
                                           HeadingsCase{"Japanese", Language::Japanese,
                                                        "MACアドレス", "現在のIPアドレス"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The steps of InitMainWindow that the fake can make fail. The test's switch turns each value into
// one of the fake's fail flags.
enum class InitFailure { Socket, Select, Broadcast, Bind };

// The one box of a refused bind when the fake finds no holder (its command: "show-port-holder"):
// the port may well be free, so it is not said to be in use.
constexpr char kUnknownCause[] =
    "UDP port 67, the DHCP port, could not be used (error 10048), and why is not known. This "
    "command shows whether another program uses it:\n\nshow-port-holder";
// The same message in Japanese. The error number and the command are the same in both languages;
// just the sentences around them change.
constexpr char kUnknownCauseJapanese[] =
    "DHCPポート(UDPポート67)を使用できませんでした(エラー 10048)。原因は分かりません。\n"
    "次のコマンドで、他のプログラムが使用しているかどうかを確認できます。\n\nshow-port-holder";

struct InitFailureCase {
    const char* name;
    InitFailure failure;
    const char* text;
    MessageKind kind;
    // True where InitMainWindow closes the socket itself before showing its box. After a failed
    // event selection the socket stays open until the posted Exit closes it; after a failed socket
    // call there is nothing to close.
    bool closedByInit;
    Language language = Language::English;
    const char* cause = nullptr;  // the box after the refused bind's, else nullptr
};

class InitFailureTest : public MainWindowTest,
                        public ::testing::WithParamInterface<InitFailureCase> {};

// Covers both halves of a failed start: what InitMainWindow does on its own, and what the Exit
// command it posted does afterwards. Between them the socket must be closed exactly once,
// whichever of the two does it.
TEST_P(InitFailureTest, FailureShowsItsBoxAndPostsExit) {
    const InitFailureCase& c = GetParam();
    Fake().language = c.language;
    switch (c.failure) {
        case InitFailure::Socket:
            Fake().failUdpSocket = true;
            break;
        case InitFailure::Select:
            Fake().failWatch = true;
            break;
        case InitFailure::Broadcast:
            Fake().failBroadcast = true;
            break;
        case InitFailure::Bind:
            Fake().failBind = true;
            break;
    }
    EXPECT_EQ(InitMainWindow(Main()), 1);

    ASSERT_EQ(Fake().messages.size(), c.cause ? 2u : 1u);
    EXPECT_EQ(Fake().messages[0].text, c.text);
    EXPECT_EQ(Fake().messages[0].kind, c.kind);
    EXPECT_EQ(Fake().messages[0].owner, Main());
    if (c.cause) {
        EXPECT_EQ(Fake().messages[1].text, c.cause);
        EXPECT_EQ(Fake().messages[1].kind, MessageKind::Error);
        EXPECT_EQ(Fake().messages[1].owner, Main());
        EXPECT_GT(EventIndex("post-command 2"), EventIndex(std::string("message ") + c.cause));
    }
    // Initialisation does not quit by itself. It posts the Exit button's command, whose id is 2,
    // so that leaving takes the same path as a user's Exit.
    EXPECT_EQ(Fake().postedCommands, std::vector<int>{IDC_CANCEL_BUTTON});
    EXPECT_GT(EventIndex("post-command 2"), EventIndex("message "));
    // The text need not be the whole event: "close-socket" also counts "close-socket 100", which
    // saves naming the descriptor here.
    EXPECT_EQ(CountEvents("close-socket"), c.closedByInit ? 1 : 0);
    if (c.closedByInit) {
        EXPECT_LT(EventIndex("unwatch"), EventIndex("close-socket"));
        // The socket is released before the box, because a box waits for the user and the socket
        // would stay open for all that time.
        EXPECT_LT(EventIndex("close-socket"), EventIndex("message "));
        EXPECT_EQ(Fake().watchedSocket, kNoSocket);
    }
    // The focus is moved to Exit in a successful initialisation, so finding it there would mean
    // that the function ran on past its failure.
    EXPECT_NE(MainRecord().focusedControl, IDC_CANCEL_BUTTON);

    // The posted Exit closes what is still open, and only that.
    EXPECT_EQ(OnMainCommand(Main(), IDC_CANCEL_BUTTON), 1);
    EXPECT_TRUE(Fake().openSockets.empty());
    // The total over initialisation and Exit. For EventSelection the one close is Exit's; for
    // Broadcast and Bind it is initialisation's, and Exit must not add a second.
    const int expectedCloses = c.failure == InitFailure::Socket ? 0 : 1;
    EXPECT_EQ(CountEvents("close-socket"), expectedCloses);
    EXPECT_EQ(Fake().quitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InitFailureTest,
    ::testing::Values(InitFailureCase{"Socket", InitFailure::Socket, "Error on calling socket().",
                                      MessageKind::Plain, false},
                      InitFailureCase{"EventSelection", InitFailure::Select,
                                      "Error on WSAAsyncSelect().", MessageKind::Plain, false},
                      InitFailureCase{"Broadcast", InitFailure::Broadcast, "Error on setsockopt().",
                                      MessageKind::Plain, true},
                      InitFailureCase{"Bind", InitFailure::Bind, kUnknownCause, MessageKind::Error,
                                      true, Language::English},
                      InitFailureCase{"BindInJapanese", InitFailure::Bind, kUnknownCauseJapanese,
                                      MessageKind::Error, true, Language::Japanese}),
    [](const auto& info) { return std::string(info.param.name); });

struct ControlsCase {
    const char* name;
    bool failBind;
    // Makes the common controls unavailable. This is independent of failBind, so the cases can
    // show that the two steps do not hide each other's failures.
    bool controlsFail;
    int result;
    std::vector<std::string> texts;
    int endResult;  // -1: the dialog is not ended
};

class CommonControlsTest : public MainWindowTest,
                           public ::testing::WithParamInterface<ControlsCase> {};

// MainWindowInit returns the result of InitMainWindow and keeps the controls step out of it: with
// just the controls failing it returns 0, yet shows a box and ends the dialog with 0. With both
// failing it returns 1 and shows both boxes, the bind's first.
TEST_P(CommonControlsTest, ControlsStepRunsAfterInitWhateverItsResult) {
    const ControlsCase& c = GetParam();
    Fake().failBind = c.failBind;
    Fake().controlsReady = !c.controlsFail;
    EXPECT_EQ(MainWindowInit(Main()), c.result);
    std::vector<std::string> texts;
    for (const FakeMessageBox& box : Fake().messages) {
        texts.push_back(box.text);
        EXPECT_EQ(box.owner, Main());
        // Holds for the failures used here, a refused bind and missing controls. Other
        // initialisation failures, such as a failed socket call, use the plain kind.
        EXPECT_EQ(box.kind, MessageKind::Error);
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(Fake().endMainResult, c.endResult);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommonControlsTest,
    ::testing::Values(
        ControlsCase{"AllWell", false, false, 0, {}, -1},
        ControlsCase{
            "ControlsFail", false, true, 0, {"Internet Explorer 4.0 or higher is necessary."}, 0},
        ControlsCase{"BothFail",
                     true,
                     true,
                     1,
                     {kUnknownCause, "Internet Explorer 4.0 or higher is necessary."},
                     0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- why the port was refused

struct PortCauseCase {
    const char* name;
    // Matters for the missing right, where the text quotes this path inside a command the user is
    // to copy.
    const char* programPath;
    int bindError;
    // The fake's answer to the question who holds the port. The test takes the finding as given
    // and checks how it is put into words.
    PortHolder holder;
    Language language;
    std::string cause;  // the text of why
    bool held;          // a program holds the port: the port message comes first
};

class PortCauseTest : public MainWindowTest, public ::testing::WithParamInterface<PortCauseCase> {};

// "Already in use" only where a program is seen to hold the port; the missing right, or a cause
// not known, is the one box.
TEST_P(PortCauseTest, WhyTheBindFailedIsToldAndOnlyAHeldPortIsCalledInUse) {
    const PortCauseCase& c = GetParam();
    std::snprintf(g_programPath, sizeof g_programPath, "%s", c.programPath);
    Fake().language = c.language;
    Fake().failBind = true;
    Fake().bindError = c.bindError;
    Fake().portHolder = c.holder;
    EXPECT_EQ(InitMainWindow(Main()), 1);

    std::vector<std::string> expected;
    if (c.held)
        expected.push_back(c.language == Language::English ? "The DHCP port is already in use."
                                                           : "DHCPポートが使用中です。");
    expected.push_back(c.cause);
    std::vector<std::string> texts;
    for (const FakeMessageBox& box : Fake().messages) {
        texts.push_back(box.text);
        EXPECT_EQ(box.kind, MessageKind::Error);
        EXPECT_EQ(box.owner, Main());
    }
    EXPECT_EQ(texts, expected);
    // The holder is asked with the bind's own error, before any box; the way out comes last.
    const std::string asked = "why-port 67 " + std::to_string(c.bindError);
    // Asked once, with the number the bind failed with, so the answer belongs to that failure and
    // not to some later call's error.
    EXPECT_EQ(CountEvents(asked), 1);
    EXPECT_LT(EventIndex(asked), EventIndex("message "));
    // The cause is the last box in each case, so being after it puts the posted Exit after all of
    // them.
    EXPECT_LT(EventIndex("message " + c.cause), EventIndex("post-command 2"));
    EXPECT_EQ(Fake().postedCommands, std::vector<int>{IDC_CANCEL_BUTTON});
}

// Ends in a space because each English case appends the program's path, quoted for the shell. The
// whole text has to match, so this space counts.
constexpr char kNoRightAt[] =
    "This tool lacks the right to use the DHCP port, UDP port 67 (ports below 1024 need it). Give "
    "it the right once with this command, then start this tool again:\n\nsudo setcap "
    "cap_net_bind_service+ep ";
// The fields are the kind of finding, the program's name, its process ID, its service and the
// command that shows the holder. A field its message does not use is left empty or short: the
// missing-right text, for instance, shows setcap and not this command.
constexpr PortHolder kNoRight{PortHolder::NoRight, "", 0, "", "sudo ss -ulpn 'sport = :67'"};
constexpr PortHolder kDnsmasq{PortHolder::HeldBy, "dnsmasq", 812, "", "sudo ss"};
// The blank after 67 is part of the search text. It keeps out ports that merely begin with these
// digits, such as 6700.
constexpr char kNetstat[] = "netstat -ano -p udp | findstr /C:\":67 \"";
// Has a service name as well as a program name, which selects the text about stopping a service;
// kDnsmasq, with an empty service, gets the one about closing a program.
constexpr PortHolder kSharing{PortHolder::HeldBy, "svchost.exe", 2344,
                              "Internet Connection Sharing (ICS)", "netstat"};
constexpr PortHolder kUnseen{PortHolder::HeldByUnseen, "", 0, "", "sudo ss -ulpn 'sport = :67'"};
constexpr PortHolder kUnseenOnWindows{PortHolder::HeldByUnseen, "", 0, "", "netstat"};
constexpr PortHolder kNobody{PortHolder::Unknown, "", 0, "", "netstat"};

// Works on its own copy, so the shared constants keep their commands. snprintf cuts a command that
// does not fit, and the cases using this expect the full command in the box, so a field too small
// for it would fail them.
PortHolder WithCommand(PortHolder holder, const char* command) {
    std::snprintf(holder.command, sizeof holder.command, "%s", command);
    return holder;
}

// The missing-right cases check the shell quoting. A path with a slash goes in single quotes; a
// bare name goes through command -v. A single quote cannot stand inside a single-quoted string, so
// it closes the string, adds an escaped quote and reopens it: /home/o'neil/torva becomes
// '/home/o'\''neil/torva'. The last case uses error 10013 to show that the number in the text is
// the bind's own and not a fixed one.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PortCauseTest,
    ::testing::Values(
        PortCauseCase{"NoRightNamesTheProgramsOwnPath", "/home/ops/torva/build/torva", 13, kNoRight,
                      Language::English, std::string(kNoRightAt) + "'/home/ops/torva/build/torva'",
                      false},
        // Started by name from PATH: the shell finds the file that ran.
        PortCauseCase{"NoRightForAProgramStartedByName", "torva", 13, kNoRight, Language::English,
                      std::string(kNoRightAt) + "\"$(command -v 'torva')\"", false},
        PortCauseCase{"NoRightQuotesAQuoteInThePath", "/home/o'neil/torva", 13, kNoRight,
                      Language::English, std::string(kNoRightAt) + "'/home/o'\\''neil/torva'",
                      false},
        PortCauseCase{
            "NoRightInJapanese", "/usr/local/bin/torva", 13, kNoRight, Language::Japanese,
            "本ツールにはDHCPポート(UDPポート67)を使用する権限がありません。\n1024未満のポートの"
            "使用には権限が必要です。\n次のコマンドで一度だけ権限を与えてから、本ツールを起動"
            "しなおしてください。\n\nsudo setcap cap_net_bind_service+ep '/usr/local/bin/torva'",
            false},
        PortCauseCase{"HeldByAProgram", "/usr/bin/torva", 98, kDnsmasq, Language::English,
                      "UDP port 67 is used by the program \"dnsmasq\" (process ID 812), probably a "
                      "DHCP server. Close that program or stop its DHCP server, then start this "
                      "tool again.",
                      true},
        PortCauseCase{"HeldByAProgramInJapanese", "/usr/bin/torva", 98, kDnsmasq,
                      Language::Japanese,
                      "UDPポート67はプログラム「dnsmasq」(プロセスID 812)が使用しています。DHCP"
                      "サーバと思われます。\nそのプログラムを終了するか、DHCPサーバを停止してから"
                      "、本ツールを起動しなおしてください。",
                      true},
        PortCauseCase{"HeldByAService", "C:\\TORVA\\TORVA.EXE", 10048, kSharing, Language::English,
                      "UDP port 67 is used by the service \"Internet Connection Sharing (ICS)\" of "
                      "the program \"svchost.exe\" (process ID 2344). Stop that service in "
                      "Services (services.msc), then start this tool again.",
                      true},
        PortCauseCase{
            "HeldByAServiceInJapanese", "C:\\TORVA\\TORVA.EXE", 10048, kSharing, Language::Japanese,
            "UDPポート67はサービス「Internet Connection Sharing (ICS)」(プログラム「"
            "svchost.exe」、プロセスID 2344)が使用しています。\n「サービス」(services.msc)"
            "でそのサービスを停止し、本ツールを起動しなおしてください。",
            true},
        PortCauseCase{"HolderUnseenWithoutRights", "/usr/bin/torva", 98, kUnseen, Language::English,
                      "UDP port 67 is used by another program, which this user is not allowed to "
                      "see. This command shows which process it is:\n\nsudo ss -ulpn 'sport = "
                      ":67'\n\nClose that program or stop its DHCP server, then start this tool "
                      "again.",
                      true},
        PortCauseCase{
            "HolderUnseenInJapanese", "/usr/bin/torva", 98, kUnseen, Language::Japanese,
            "UDPポート67は別のプログラムが使用していますが、このユーザの権限ではそのプログラムを"
            "確認できません。\n次のコマンドで、どのプロセスが使用しているかを確認できます。\n\n"
            "sudo ss -ulpn 'sport = :67'\n\nそのプログラムかDHCPサーバを停止してから、本ツールを"
            "起動しなおしてください。",
            true},
        // Windows: the port's own lines of netstat, which needs no administrator.
        PortCauseCase{"HolderUnseenOnWindows", "C:\\TORVA\\TORVA.EXE", 10048,
                      WithCommand(kUnseenOnWindows, kNetstat), Language::English,
                      std::string("UDP port 67 is used by another program, which this user is not "
                                  "allowed to see. This command shows which process it is:\n\n") +
                          kNetstat +
                          "\n\nClose that program or stop its DHCP server, then start this tool "
                          "again.",
                      true},
        PortCauseCase{"NoHolderFoundGivesTheErrorAndTheCommand", "C:\\TORVA\\TORVA.EXE", 10013,
                      WithCommand(kNobody, kNetstat), Language::English,
                      std::string("UDP port 67, the DHCP port, could not be used (error 10013), "
                                  "and why is not known. This command shows whether another "
                                  "program uses it:\n\n") +
                          kNetstat,
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- OnMainCommand

TEST_F(MainWindowTest, ExitClosesTheServerSocketOnceAndReleasesTheRegistry) {
    ASSERT_EQ(InitMainWindow(Main()), 0);
    // Gives Exit something to release. Without an entry, the check after Exit would pass even if
    // the registry were left alone.
    ASSERT_EQ(RememberChangedDevice("00-0A-1B-2D-3E-4F"), 0);
    EXPECT_EQ(OnMainCommand(Main(), IDC_CANCEL_BUTTON), 1);
    EXPECT_EQ(Fake().quitCode, 0);
    EXPECT_EQ(IsChangedDevice("00-0A-1B-2D-3E-4F"), 0);
    // A second Exit (a post from a failure path still queued) closes nothing more.
    EXPECT_EQ(OnMainCommand(Main(), IDC_CANCEL_BUTTON), 1);
    EXPECT_EQ(CountEvents("close-socket"), 1);
}

// Exit has to notice that the socket is already closed. A second close of the same descriptor
// could hit a socket opened in the meantime under the same number.
TEST_F(MainWindowTest, ExitAfterAReplyFailureDoesNotCloseAgain) {
    ASSERT_EQ(InitMainWindow(Main()), 0);
    CloseServerSocket();  // what a failed reply does
    OnMainCommand(Main(), IDC_CANCEL_BUTTON);
    EXPECT_EQ(CountEvents("close-socket"), 1);
}

struct CommandCase {
    const char* name;
    int command;
    int result;
};

class UnknownCommandTest : public MainWindowTest,
                           public ::testing::WithParamInterface<CommandCase> {};

// 0x10002 is Exit's command 2 with a 1 in the upper 16 bits, and 0x3003F5 is 0x03F5 with 0x30
// above it. A handler that looked at the low 16 bits alone would take the first for Exit; both
// have to return 0 and do nothing.
TEST_P(UnknownCommandTest, OnlyTheWholeCommandValueCounts) {
    ASSERT_EQ(InitMainWindow(Main()), 0);
    // Removes what initialisation recorded, so that the empty list below speaks for the command
    // alone.
    Fake().events.clear();
    EXPECT_EQ(OnMainCommand(Main(), GetParam().command), GetParam().result);
    // -1 is the fake's value for no quit requested, which keeps it apart from the regular quit
    // code 0.
    EXPECT_EQ(Fake().quitCode, -1);
    EXPECT_TRUE(Fake().events.empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, UnknownCommandTest,
                         ::testing::Values(CommandCase{"Ok", 1, 0}, CommandCase{"Other", 1015, 0},
                                           CommandCase{"ExitWithNotificationCode", 0x10002, 0},
                                           CommandCase{"SetupWithNotificationCode", 0x3003F5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The address comes from the selection in g_state, not from the command, and the page opens
// without the window having been initialised.
TEST_F(MainWindowTest, TestPageCommandOpensThePage) {
    std::snprintf(g_state.selectedIp, sizeof g_state.selectedIp, "%s", "10.0.0.5");
    EXPECT_EQ(OnMainCommand(Main(), IDC_OPEN_TEST_PAGE), 1);
    EXPECT_EQ(Fake().openedUrls, std::vector<std::string>{"http://10.0.0.5/"});
}

struct SetupCommandCase {
    const char* name;
    bool changedDevice;
    // 1 is a confirmed form, 2 a cancelled one, and -1 a form that could not be created.
    int formResult;  // what the form ends with
    bool failTimer;
    // False for a device already changed in this run: the command is still handled and returns 1,
    // but the form stays shut.
    bool formOpens;
    std::vector<int> posted;  // what the setup itself posts
};

class SetupCommandTest : public MainWindowTest,
                         public ::testing::WithParamInterface<SetupCommandCase> {};

// The command returns 1 whatever becomes of the form, so the result does not say whether an
// exchange started. In these cases the one post is the Exit after a timer that could not be armed.
TEST_P(SetupCommandTest, SetupCommandRunsTheSetupAndPostsNothingOfItsOwn) {
    const SetupCommandCase& c = GetParam();
    std::snprintf(g_state.selectedMac, sizeof g_state.selectedMac, "%s", "00-0A-1B-2D-3E-4F");
    if (c.changedDevice) RememberChangedDevice("00-0A-1B-2D-3E-4F");
    Fake().failTimer = c.failTimer;
    // Stands in for the user: the fake runs this in place of the form, which ends at once with the
    // case's result. It refers to c, so it must not be called after the test body has ended.
    Fake().setupScript = [&](WindowRef dialog) {
        EndSetupDialog(dialog, c.formResult);
        return c.formResult;
    };
    EXPECT_EQ(OnMainCommand(Main(), IDC_SETUP_ADDRESS), 1);
    EXPECT_EQ(CountEvents("open setup"), c.formOpens ? 1 : 0);
    EXPECT_EQ(Fake().postedCommands, c.posted);
    EXPECT_EQ(Fake().quitCode, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupCommandTest,
    ::testing::Values(SetupCommandCase{"Confirmed", false, 1, false, true, {}},
                      SetupCommandCase{
                          "ConfirmedButTimerFails", false, 1, true, true, {IDC_CANCEL_BUTTON}},
                      SetupCommandCase{"Cancelled", false, 2, false, true, {}},
                      SetupCommandCase{"FormCannotBeCreated", false, -1, false, true, {}},
                      SetupCommandCase{"AlreadyChangedDevice", true, 1, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the receive path

class ReceivePathTest : public MainWindowTest {
  protected:
    // A fatal failure in SetUp makes the framework skip the test body, so the receive tests never
    // run without an open server socket.
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_EQ(InitMainWindow(Main()), 0);
        // From here on the event list holds just what the test itself causes, not the socket and
        // bind events of initialisation.
        Fake().events.clear();
    }
    // Puts a datagram at the end of the fake's waiting list without signalling it. The test has to
    // raise the read event itself, and one read event takes one datagram.
    static void Queue(std::vector<std::uint8_t> bytes,
                      std::array<std::uint8_t, 4> from = {192, 168, 0, 20}) {
        Fake().incoming.push_back({std::move(bytes), SourceAt(from)});
    }
};

TEST_F(ReceivePathTest, DatagramIsHandedToTheExchange) {
    Queue(MessageBytes(BuildDeviceRequest(DeviceRequest{})));
    EXPECT_EQ(OnServerSocketEvent(Main(), kSocketReadEvent), 0);
    ASSERT_EQ(Fake().rows.size(), 1u);
    EXPECT_EQ(Fake().rows[0].mac, "00-0A-1B-2D-3E-4F");
    // The address shown is the datagram's source, here Queue's default.
    EXPECT_EQ(Fake().rows[0].address, "192.168.0.20");
}

TEST_F(ReceivePathTest, ShortDatagramReadsAsZeroBeyondItsEnd) {
    // A first, full-size datagram leaves a DHCPNAK type where the second one ends.
    std::vector<std::uint8_t> earlier(2048, 0);
    // The offset just past the device tag: 236 bytes of fixed header, 4 of magic cookie, 2 for the
    // option's code and length, then the tag's data. The stale message type is planted exactly
    // here.
    const std::size_t end = 236 + 4 + 2 + EncodedDeviceTag().size();
    earlier[end] = DHCP_MSG_TYPE;
    earlier[end + 1] = 1;
    earlier[end + 2] = DHCP_NAK;
    Queue(earlier);
    DeviceRequest request;
    request.type = std::nullopt;  // the tag alone, and no end option
    std::vector<std::uint8_t> shortOne = MessageBytes(BuildDeviceRequest(request));
    // Cuts the datagram right behind the tag, so it has no end option to stop the reader. Reading
    // goes on into whatever the buffer holds there, which must be zeros and not the first
    // datagram's NAK.
    shortOne.resize(end);
    Queue(shortOne);

    EXPECT_EQ(OnServerSocketEvent(Main(), kSocketReadEvent), 0);
    // The planted NAK works: the first datagram adds no row. This proves that the same bytes, left
    // in the buffer, would have kept the second device out of the list.
    EXPECT_TRUE(Fake().rows.empty());
    EXPECT_EQ(OnServerSocketEvent(Main(), kSocketReadEvent), 0);
    // Without a message type the device is listed; a stale NAK would have hidden it.
    ASSERT_EQ(Fake().rows.size(), 1u);
    EXPECT_EQ(Fake().rows[0].address, "192.168.0.20");
    EXPECT_TRUE(Fake().messages.empty());
}

TEST_F(ReceivePathTest, OversizedDatagramIsHandledFromItsFirst2048Bytes) {
    std::vector<std::uint8_t> big = MessageBytes(BuildDeviceRequest(DeviceRequest{}));
    // The request lies within the first 2048 bytes and the rest is padding. A datagram longer than
    // the buffer must be cut and handled, not reported as a failed receive.
    big.resize(3000, 0xAB);
    Queue(big);
    EXPECT_EQ(OnServerSocketEvent(Main(), kSocketReadEvent), 0);
    EXPECT_TRUE(Fake().messages.empty());
    EXPECT_TRUE(Fake().postedCommands.empty());
    EXPECT_EQ(Fake().rows.size(), 1u);
}

TEST_F(ReceivePathTest, FailedReceiveShowsTheTextAndLeaves) {
    Fake().receiveError = 10054;
    // -1 tells a failed receive apart from an event with nothing to do, which returns 0.
    EXPECT_EQ(OnServerSocketEvent(Main(), kSocketReadEvent), -1);
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, "Error on recvfrom()");
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Plain);
    EXPECT_EQ(Fake().messages[0].owner, Main());
    EXPECT_EQ(Fake().postedCommands, std::vector<int>{IDC_CANCEL_BUTTON});
    EXPECT_GT(EventIndex("post-command 2"), EventIndex("message "));
}

struct IdleEventCase {
    const char* name;
    int event;
    bool queued;
    bool socketClosed;
};

class IdleEventTest : public ReceivePathTest,
                      public ::testing::WithParamInterface<IdleEventCase> {};

// Three reasons to do nothing: the wrong kind of event, an empty socket, and a read event that
// arrives after the socket was closed. None of them may show a box or make the program leave.
TEST_P(IdleEventTest, EventWithoutADatagramToHandleDoesNothing) {
    const IdleEventCase& c = GetParam();
    if (c.queued) Queue(MessageBytes(BuildDeviceRequest(DeviceRequest{})));
    if (c.socketClosed) CloseServerSocket();
    EXPECT_EQ(OnServerSocketEvent(Main(), c.event), 0);
    EXPECT_TRUE(Fake().rows.empty());
    EXPECT_TRUE(Fake().messages.empty());
    EXPECT_TRUE(Fake().postedCommands.empty());
    // A queued datagram must still be waiting afterwards: the handler returned before reading, and
    // did not read and drop it.
    EXPECT_EQ(Fake().incoming.size(), c.queued ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdleEventTest,
    ::testing::Values(IdleEventCase{"WriteEvent", kSocketWriteEvent, true, false},
                      IdleEventCase{"NothingWaiting", kSocketReadEvent, false, false},
                      IdleEventCase{"SocketAlreadyClosed", kSocketReadEvent, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the reply timer's expiry

struct ExpiryCase {
    const char* name;
    std::vector<DeviceRequest> queued;  // waiting in the server socket when the timer expires
    std::vector<int> messages;          // string ids of the boxes, in order
    bool acknowledged;
};

// A request that fits the running exchange in every respect: it names this PC as server and asks
// for the ordered address. Just the verdict varies: 1 leads to the acknowledgement, 0 to the wrong
// credentials box.
DeviceRequest TargetRequest(std::uint8_t verdict) {
    DeviceRequest r;
    r.type = DHCP_REQUEST;
    r.serverId = std::array<std::uint8_t, 4>{192, 168, 0, 10};  // the fake's host address
    r.verdict = verdict;
    r.requested = std::array<std::uint8_t, 4>{192, 168, 0, 50};
    return r;
}

// Differs from the target in the last byte of the MAC address, 99 instead of 4F, so it can be
// listed but must not move the exchange along.
DeviceRequest OtherDiscover() {
    DeviceRequest r;
    r.mac = {0x00, 0x0A, 0x1B, 0x2D, 0x3E, 0x99};
    return r;
}

class ReplyExpiryTest : public ReceivePathTest, public ::testing::WithParamInterface<ExpiryCase> {};

// An answer that arrived in time may still be unread when the timer fires. The expiry therefore
// empties the socket first and judges the time-out afterwards; the other way round, a camera that
// had answered would be reported as silent.
TEST_P(ReplyExpiryTest, QueuedDatagramsComeBeforeTheTimeOut) {
    const ExpiryCase& c = GetParam();
    // Awaiting the request, as after the offer's pauses: the camera was offered its address and
    // 13 s have passed.
    ASSERT_TRUE(StartWindowOrder("00-0A-1B-2D-3E-4F", "192.168.0.50"));
    DeviceRequest discover;
    WindowRoad().Handle(BuildDeviceRequest(discover), SourceAt({0, 0, 0, 0}));
    ASSERT_EQ(Fake().sent.size(), 1u);
    Elapse(kPauseAfterOfferMs + kPauseWhileVerifyingMs);
    // Drops the offer, so the count checked after the expiry is the acknowledgement alone.
    Fake().sent.clear();
    for (const DeviceRequest& r : c.queued) Queue(MessageBytes(BuildDeviceRequest(r)));

    // The reply time runs out with the datagrams still waiting.
    Fake().tick += REPLY_TIMER_MS - kPauseAfterOfferMs - kPauseWhileVerifyingMs;
    OnWakeTimerExpired(Main());

    std::vector<std::string> expected;
    for (int id : c.messages) {
        char text[256] = {};
        // Loads the texts by id instead of spelling them out, so this test is about which boxes
        // appear and in what order, not their wording.
        LoadUiString(id, text, sizeof text);
        expected.push_back(text);
    }
    std::vector<std::string> shown;
    for (const FakeMessageBox& box : Fake().messages) shown.push_back(box.text);
    EXPECT_EQ(shown, expected);
    // The socket is emptied completely: in the third case the discover behind the target's request
    // is taken too, although the request had already settled the exchange.
    EXPECT_TRUE(Fake().incoming.empty());
    EXPECT_EQ(Fake().sent.size(), c.acknowledged ? 1u : 0u);
    // The answer at the new address is shown for a moment before the window closes.
    if (c.acknowledged) {
        Fake().tick += kAnswerLineShownMs;
        OnWakeTimerExpired(Main());
    }
    // However the exchange ended, by acknowledgement, refusal or time-out, nothing may be left
    // running and the main window must accept input again.
    EXPECT_FALSE(Fake().timerArmed);
    EXPECT_FALSE(SingleExchangeRunning());
    EXPECT_TRUE(MainRecord().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyExpiryTest,
    ::testing::Values(ExpiryCase{"NothingQueued", {}, {IDS_REPLY_TIMEOUT}, false},
                      ExpiryCase{"OthersOnlyAreListedThenTheTimeOut",
                                 {OtherDiscover(), OtherDiscover()},
                                 {IDS_REPLY_TIMEOUT},
                                 false},
                      ExpiryCase{"TargetsRequestBehindOthersIsAcknowledged",
                                 {OtherDiscover(), TargetRequest(1), OtherDiscover()},
                                 {},
                                 true},
                      ExpiryCase{"TargetsRefusalIsTheOnlyBox",
                                 {TargetRequest(0)},
                                 {IDS_WRONG_CREDENTIALS},
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// The expiry reads the socket before it judges the time, and that read fails here. The failure has
// already posted Exit, so a time-out box on top would be misleading and hold up the way out.
TEST_F(ReceivePathTest, ExpiryAfterAFailedReceiveShowsNoTimeOut) {
    ASSERT_TRUE(StartWindowOrder("00-0A-1B-2D-3E-4F", "192.168.0.50"));
    Fake().tick += REPLY_TIMER_MS;
    Fake().receiveError = 10054;
    OnWakeTimerExpired(Main());
    // The receive failure's box alone: the program is on its way out.
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, "Error on recvfrom()");
    EXPECT_EQ(Fake().postedCommands, std::vector<int>{IDC_CANCEL_BUTTON});
}

}  // namespace
