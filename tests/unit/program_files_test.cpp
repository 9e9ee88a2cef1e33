// Where a run's files lie: beside the program when its folder can be written, else in the
// user's folders; and the packet log that cannot be written, told once per run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "log/packet_log.h"
#include "log/packet_log_test_seam.h"
#include "res/resource.h"
#include "setup/settings_file_test_seam.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"

namespace {

namespace fs = std::filesystem;

// The fake platform is one shared state, reset before each test. A test first describes its
// machine in Fake(), then calls Run, and afterwards reads what the run left there.
class ProgramFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFake(); }
    static WindowRef Main() { return Fake().mainWindow; }
    // The program started as `path`, its window initialised, then `during` run in its loop.
    static void Run(const char* path, const std::function<void()>& during = {}) {
        // The script holds a reference to `during`, so it may be called only while Run is active.
        // The window is initialised first, so that `during` can hand it socket events.
        Fake().mainWindowScript = [&] {
            MainWindowInit(Main());
            if (during) during();
        };
        RunProgram(path);
    }
};

// ---------------------------------------------------------------- the choice

struct ChoiceCase {
    const char* name;
    const char* started;                  // the program's path as given to the entry
    std::string runningProgram;           // what the system says runs ("" unknown)
    // Written with the closing slash, as in "/usr/bin/"; "" is the current folder, where a program
    // started by its bare name would put its files.
    std::vector<std::string> unwritable;  // folders the user cannot write
    std::string stateFolder;              // "" none to be had
    std::vector<std::string> readable;    // settings files that are there
    const char* logPath;
    const char* settingsPath;
    // Follows the program's name as the settings file does: "installer" gives installer.INI and
    // the section installer, while the log is still TORVA.LOG.
    const char* section;
    // True expects stateFolder as the one folder made, false expects none.
    bool stateFolderMade;
};

// WithParamInterface adds just the parameter, since ProgramFilesTest already brings the
// ::testing::Test base; TestWithParam would bring a second one.
class ProgramFilesChoiceTest : public ProgramFilesTest,
                               public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ProgramFilesChoiceTest, FilesLieWhereTheFolderAllows) {
    const ChoiceCase& c = GetParam();
    // The whole machine is described before Run, because the paths are chosen as the program
    // starts.
    Fake().runningProgram = c.runningProgram;
    Fake().unwritableFolders = c.unwritable;
    Fake().stateFolder = c.stateFolder;
    Fake().configFolder = "/home/ann/.config/torva";
    Fake().systemConfigFolder = "/etc/torva";
    Fake().readableFiles = c.readable;
    Run(c.started);
    EXPECT_STREQ(PacketLogPath(), c.logPath);
    EXPECT_STREQ(SettingsFilePath(), c.settingsPath);
    EXPECT_STREQ(SettingsSection(), c.section);
    // The whole list is compared, so a folder made twice, or one made without need, fails the case
    // too.
    const std::vector<std::string> made =
        c.stateFolderMade ? std::vector<std::string>{c.stateFolder} : std::vector<std::string>{};
    EXPECT_EQ(Fake().madeFolders, made) << "made once, at the start of the run";
}

// These have to agree with the folders the test above gives the fake: its configFolder plus
// "/torva.INI" is kUserIni, its systemConfigFolder plus the same name is kSystemIni, and kState
// plus "/TORVA.LOG" is kStateLog.
constexpr char kState[] = "/home/ann/.local/state/torva";
constexpr char kStateLog[] = "/home/ann/.local/state/torva/TORVA.LOG";
constexpr char kUserIni[] = "/home/ann/.config/torva/torva.INI";
constexpr char kSystemIni[] = "/etc/torva/torva.INI";

// A writable program folder wins even when the user has a settings file. Otherwise the user's file
// comes before the system's, and with neither readable the user's path is still the one named. A
// bare name is judged by the folder of the running file: /home/ann/bin is writable, so the files
// go there although the current folder "" is not. Log and settings are decided apart: without a
// state folder the log stays at /usr/bin/TORVA.LOG, but the settings still come from the user's
// folder.
INSTANTIATE_TEST_SUITE_P(
    Folders, ProgramFilesChoiceTest,
    ::testing::Values(ChoiceCase{"WritableFolderKeepsThemBesideTheProgram",
                                 "/opt/torva/torva",
                                 "",
                                 {},
                                 kState,
                                 {kUserIni},
                                 "/opt/torva/TORVA.LOG",
                                 "/opt/torva/torva.INI",
                                 "torva",
                                 false},
                      ChoiceCase{"SystemFolderTakesTheUsersConfiguration",
                                 "/usr/bin/torva",
                                 "",
                                 {"/usr/bin/"},
                                 kState,
                                 {kUserIni, kSystemIni},
                                 kStateLog,
                                 kUserIni,
                                 "torva",
                                 true},
                      ChoiceCase{"SystemFolderFallsBackToTheSystemsConfiguration",
                                 "/usr/bin/torva",
                                 "",
                                 {"/usr/bin/"},
                                 kState,
                                 {kSystemIni},
                                 kStateLog,
                                 kSystemIni,
                                 "torva",
                                 true},
                      ChoiceCase{"SystemFolderWithoutAnyNamesTheUsersConfiguration",
                                 "/usr/bin/torva",
                                 "",
                                 {"/usr/bin/"},
                                 kState,
                                 {},
                                 kStateLog,
                                 kUserIni,
                                 "torva",
                                 true},
                      ChoiceCase{"BareNameIsJudgedByTheFileThatRuns",
                                 "torva",
                                 "/usr/bin/torva",
                                 {"/usr/bin/", ""},
                                 kState,
                                 {kUserIni},
                                 kStateLog,
                                 kUserIni,
                                 "torva",
                                 true},
                      ChoiceCase{"BareNameInAWritableFolderKeepsThemBesideIt",
                                 "torva",
                                 "/home/ann/bin/torva",
                                 {""},
                                 kState,
                                 {},
                                 "/home/ann/bin/TORVA.LOG",
                                 "/home/ann/bin/torva.INI",
                                 "torva",
                                 false},
                      ChoiceCase{"BareNameOfAnUnknownFileStaysInTheCurrentFolder",
                                 "installer",
                                 "",
                                 {},
                                 kState,
                                 {},
                                 "TORVA.LOG",
                                 "installer.INI",
                                 "installer",
                                 false},
                      ChoiceCase{"NoStateFolderLeavesTheLogNamedBesideTheProgram",
                                 "/usr/bin/torva",
                                 "",
                                 {"/usr/bin/"},
                                 "",
                                 {kUserIni},
                                 "/usr/bin/TORVA.LOG",
                                 kUserIni,
                                 "torva",
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the log that fails

struct FailureCase {
    const char* name;
    Language language;
    // Leaves out the reason in brackets, which LogReasonTest checks word for word.
    const char* phrase;  // of the box's text, beside the path
};

class LogFailureTest : public ProgramFilesTest,
                       public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LogFailureTest, FirstFailedRecordOfTheRunIsToldOnceWithItsPath) {
    const FailureCase& c = GetParam();
    Fake().language = c.language;
    Fake().unwritableFolders = {"/usr/bin/"};
    // Its parent does not exist, so opening the log there really fails.
    Fake().stateFolder = "/nonexistent-torva-test/state/torva";
    int boxesAfterFirst = -1;
    // A camera heard while the box is open, in its loop: no second box over it.
    bool deliveredInBox = false;
    // Called while the warning is on show, which places the packet below inside the handling of
    // the first one. The flag is set before the event is sent: should a second box open, the hook
    // returns at once and the count of boxes fails, instead of boxes nesting without end.
    Fake().onMessage = [&](const FakeMessageBox&) {
        if (deliveredInBox) return;
        deliveredInBox = true;
        DeviceRequest inBox;
        inBox.mac = {0x00, 0x0A, 0x1B, 0x2D, 0x3E, 0x51};
        // The packet is queued before the event, since the handler reads from this queue.
        Fake().incoming.push_back(
            {MessageBytes(BuildDeviceRequest(inBox)), SourceAt({192, 168, 0, 22})});
        OnServerSocketEvent(Main(), kSocketReadEvent);
    };
    Run("/usr/bin/torva", [&] {
        Fake().incoming.push_back(
            {MessageBytes(BuildDeviceRequest({})), SourceAt({192, 168, 0, 20})});
        OnServerSocketEvent(Main(), kSocketReadEvent);
        // Counted once the first event has returned, so it also covers the packet delivered inside
        // the box: two records failed by now, and one box was shown.
        boxesAfterFirst = static_cast<int>(Fake().messages.size());
        DeviceRequest other;
        other.mac = {0x00, 0x0A, 0x1B, 0x2D, 0x3E, 0x50};
        // Three more records fail after the box has closed, to show that later ones stay silent
        // too.
        for (int i = 0; i < 3; ++i) {
            Fake().incoming.push_back(
                {MessageBytes(BuildDeviceRequest(other)), SourceAt({192, 168, 0, 21})});
            OnServerSocketEvent(Main(), kSocketReadEvent);
        }
    });
    EXPECT_EQ(boxesAfterFirst, 1) << "told at the first record";
    // Stops the test here if the count is wrong, as messages[0] is read next.
    ASSERT_EQ(Fake().messages.size(), 1u) << "and never again in the run";
    const FakeMessageBox& box = Fake().messages[0];
    EXPECT_EQ(box.owner, Main());
    EXPECT_EQ(box.kind, MessageKind::Warning);
    EXPECT_NE(box.text.find("/nonexistent-torva-test/state/torva/TORVA.LOG"), std::string::npos)
        << box.text;
    EXPECT_NE(box.text.find(c.phrase), std::string::npos) << box.text;
    // Five packets came from three addresses, 20, 22 and 21, the last one three times, which gives
    // three rows. A failed record does not keep its camera off the list.
    EXPECT_EQ(Fake().rows.size(), 3u) << "the cameras are listed all the same";
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LogFailureTest,
    ::testing::Values(FailureCase{"English", Language::English, "The packet log cannot be written"},
                      FailureCase{"Japanese", Language::Japanese, "パケットログを書き込めません"}),
    [](const auto& info) { return std::string(info.param.name); });

// The box says why, as the system told it, in the user's language: each reason from a file the
// system really refuses.
struct ReasonCase {
    const char* name;
    Language language;
    // Given to UsePacketLogFile in place of the path the program chose.
    std::string path;
    std::string text;
};

class LogReasonTest : public ProgramFilesTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(LogReasonTest, BoxGivesTheSystemsReasonWithThePath) {
    const ReasonCase& c = GetParam();
    Fake().language = c.language;
    Run("/usr/bin/torva", [&] {
        // Called inside the run, after the start has chosen its own log path, so that this choice
        // cannot replace the one under test. It has to come before the packet, whose record is the
        // first to be written.
        UsePacketLogFile(c.path.c_str());
        Fake().incoming.push_back(
            {MessageBytes(BuildDeviceRequest({})), SourceAt({192, 168, 0, 20})});
        OnServerSocketEvent(Main(), kSocketReadEvent);
    });
    ASSERT_EQ(Fake().messages.size(), 1u);
    // The full text is compared, so a change to the wording, the line breaks or the place of the
    // path in the table's strings has to be made here as well.
    EXPECT_EQ(Fake().messages[0].text, c.text);
    EXPECT_EQ(Fake().messages[0].kind, MessageKind::Warning);
}

// A std::string, not a character array, because the cases below append it to literals with +,
// which two arrays do not allow. It opens with a line break, as the path ends the line before it.
const std::string kLost =
    "\nThe tool goes on, but the records of the packets that cannot be written are lost.";
const std::string kLostJapanese =
    "\n本ツールは動作を続けますが、書き込めなかったパケットの記録は失われます。";

// The paths are real ones of a Linux system, each giving its own error. A missing folder (ENOENT)
// and a file in a folder's place (ENOTDIR, through /dev/null) share one wording. /dev/full fails
// only when data is written, so it shows that failures after a successful open are told as well.
// "/" is a folder, and its error has no wording of its own, so the number 21 stands in the text.
INSTANTIATE_TEST_SUITE_P(
    Reasons, LogReasonTest,
    ::testing::Values(
        // A file of the kernel's that nobody may write, root included.
        ReasonCase{"PermissionDenied", Language::English, "/proc/sys/kernel/ostype",
                   "The packet log cannot be written (permission denied):\n"
                   "/proc/sys/kernel/ostype" +
                       kLost},
        ReasonCase{"NoSuchFolder", Language::English, "/nonexistent-torva-test/TORVA.LOG",
                   "The packet log cannot be written (the folder does not exist):\n"
                   "/nonexistent-torva-test/TORVA.LOG" +
                       kLost},
        ReasonCase{"AFileWhereTheFolderShouldBe", Language::English, "/dev/null/TORVA.LOG",
                   "The packet log cannot be written (the folder does not exist):\n"
                   "/dev/null/TORVA.LOG" +
                       kLost},
        // Opens, and takes nothing: the drive that is always full.
        ReasonCase{"DiskFull", Language::English, "/dev/full",
                   "The packet log cannot be written (the disk is full):\n/dev/full" + kLost},
        ReasonCase{"OtherReasonByItsNumber", Language::English, "/",
                   "The packet log cannot be written (error 21):\n/" + kLost},  // EISDIR
        ReasonCase{
            "DiskFullInJapanese", Language::Japanese, "/dev/full",
            "パケットログを書き込めません(ディスクに空きがありません):\n/dev/full" + kLostJapanese},
        ReasonCase{"PermissionDeniedInJapanese", Language::Japanese, "/proc/sys/kernel/ostype",
                   "パケットログを書き込めません(アクセスが拒否されました):\n"
                   "/proc/sys/kernel/ostype" +
                       kLostJapanese},
        ReasonCase{"NoSuchFolderInJapanese", Language::Japanese,
                   "/nonexistent-torva-test/TORVA.LOG",
                   "パケットログを書き込めません(フォルダがありません):\n"
                   "/nonexistent-torva-test/TORVA.LOG" +
                       kLostJapanese}),
    [](const auto& info) { return std::string(info.param.name); });

// The fake is not reset between the two runs, so its messages add up: 2 is one box for each run,
// and 1 would mean that the note of having told the user outlived the first run.
TEST_F(ProgramFilesTest, EachRunIsToldAfresh) {
    Fake().unwritableFolders = {"/usr/bin/"};
    Fake().stateFolder = "/nonexistent-torva-test/state/torva";
    for (int run = 0; run < 2; ++run) {
        Run("/usr/bin/torva", [&] {
            Fake().incoming.push_back(
                {MessageBytes(BuildDeviceRequest({})), SourceAt({192, 168, 0, 20})});
            OnServerSocketEvent(Main(), kSocketReadEvent);
        });
    }
    EXPECT_EQ(Fake().messages.size(), 2u);
}

TEST_F(ProgramFilesTest, WritableStateFolderGetsTheLogWithoutABox) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path state = fs::temp_directory_path() / ("torva-state-" + std::to_string(getpid()));
    // The log is written to the real disk, so the folder has to be there before the run.
    fs::create_directories(state);
    Fake().unwritableFolders = {"/usr/bin/"};
    Fake().stateFolder = state.string();
    Run("/usr/bin/torva", [&] {
        Fake().incoming.push_back(
            {MessageBytes(BuildDeviceRequest({})), SourceAt({192, 168, 0, 20})});
        OnServerSocketEvent(Main(), kSocketReadEvent);
    });
    EXPECT_TRUE(Fake().messages.empty());
    // file_size throws when the file is missing, so this checks both that the log was made and
    // that the record reached it.
    EXPECT_GT(fs::file_size(state / "TORVA.LOG"), 0u);
    fs::remove_all(state);
}

// A path that did not fit leaves no log at all, which stays silent as before.
TEST_F(ProgramFilesTest, NoLogPathIsNoFailure) {
    // The folder alone is 5 + 300 + 1 = 306 characters, and with TORVA.LOG the log's path would
    // come to 315.
    const std::string path = "/opt/" + std::string(300, 'd') + "/torva";
    Run(path.c_str(), [&] {
        Fake().incoming.push_back(
            {MessageBytes(BuildDeviceRequest({})), SourceAt({192, 168, 0, 20})});
        OnServerSocketEvent(Main(), kSocketReadEvent);
    });
    // Having no path differs from having one that cannot be opened: no write is tried, so there is
    // no failure to tell.
    EXPECT_TRUE(Fake().messages.empty());
}

}  // namespace
