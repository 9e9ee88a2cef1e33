// The command line's entry against hostile and mistaken files, with the real files of Linux: a
// fifo that no one writes or reads, /dev/zero, /dev/full, a sparse file of 2 GiB. Each is
// refused at once, with exit code 2 and one line that says why, before any socket is opened.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "cli/command_line.h"
#include "temp_path.h"
#include "tests/fake/fake_platform.h"

namespace fs = std::filesystem;

namespace {

// Standard error without the time stamps that the run's lines carry where it is no terminal.
std::string Unstamped(const std::string& text) {
    // Built once, on the first call, as compiling a regex is slow next to using it. With
    // multiline, ^ matches at the start of each line and not just of the whole text, so a capture
    // of several lines loses each stamp. A stamp is 20 characters: ten of date, a space, eight of
    // time and a last space. A line without one comes back as it was.
    static const std::regex stamp("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ",
                                  std::regex::multiline);
    return std::regex_replace(text, stamp, "");
}

// One good row, MAC then address, with no heading line. Cases about another file use it so that
// the plan gives no reason for refusal.
const std::string kPlanLine = "02-F1-AA-00-00-01,10.0.0.5\n";

// Gives each test a folder of its own with a good plan, a good password file, a fifo and a sparse
// file. Run puts a chosen file in place of standard input for the length of one call.
class CliFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // What a broken-off run left behind is removed first: mkfifo fails on a name that exists,
        // and the ASSERT below would then stop the test.
        dir_ = PrivateTempPath("cli-files");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Write("plan.csv", kPlanLine);
        Write("password", "secret\n");
        // A plain open of this fifo for reading or writing waits until the other end is opened,
        // which no test does. Code that opens it without a check would hang.
        ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
        // Sparse: 2 GiB that take no room on the disk, and read as NUL bytes.
        const int fd = open(Path("sparse").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // The shift is done in off_t because 2 << 30 is 2147483648, one more than a 32-bit int
        // holds. ftruncate moves the end of the file without writing any data.
        ASSERT_EQ(ftruncate(fd, off_t{2} << 30), 0);
        close(fd);
    }
    // GoogleTest calls this even when an ASSERT in SetUp failed, so a half-made folder goes too.
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Replaces what the file held before, so "hostile" has the bytes of the latest call alone.
    void Write(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the mode is set and before the program under test opens the file. Binary mode and the
        // string's own length let NUL and CR through unchanged.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        // Sets the mode outright, whatever the umask made of it: the owner reads and writes, no
        // one else.
        chmod(Path(name).c_str(), 0600);
    }

    // Runs `torva provision ARGS`, standard input from `input`; the exit code, standard error
    // in `err` and the time it took in `seconds`.
    int Run(const std::vector<std::string>& arguments, const std::string& input, std::string& err,
            double& seconds) {
        // Holds bare pointers into the caller's strings, so `arguments` must outlive the call.
        // There is no null pointer at the end; the count passed along is the limit.
        std::vector<const char*> argv = {"torva", "provision"};
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        // Keeps the real standard input under another number, since the dup2 below closes
        // descriptor 0.
        const int saved = dup(STDIN_FILENO);
        // O_NONBLOCK makes the open itself return at once, even if a case should name a fifo as
        // its input.
        const int in = open(input.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(in, 0) << input;
        dup2(in, STDIN_FILENO);
        // Descriptor 0 now refers to the same open file, so the first number is no longer needed.
        close(in);
        ::testing::internal::CaptureStderr();
        // The steady clock never steps back, so a change of the system's time cannot spoil the
        // measure.
        const auto start = std::chrono::steady_clock::now();
        const int code = RunCommandLine(static_cast<int>(argv.size()), argv.data(), "torva");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Ends the capture begun above. It has to be fetched before the next run, as GoogleTest
        // allows one capture of standard error at a time.
        err = Unstamped(::testing::internal::GetCapturedStderr());
        // Without this the next case, and the tests after it, would read from this case's input.
        dup2(saved, STDIN_FILENO);
        close(saved);
        return code;
    }

    std::string dir_;
};

// One run and what it must tell. The '@' marks stay in the table because the folder's name is
// known only while the test runs; the test replaces them in the arguments, the input and the
// expected error alike.
struct Hostile {
    const char* name;
    std::vector<std::string> arguments;  // "@x" is the file x of the test's folder
    std::string input;                   // standard input: "@x" as above, or a path
    std::string content;                 // written to "@hostile" first, when not empty
    std::string error;                   // the line told, in full
};

// Each case goes through the real entry in this process: its file is written, the fake is reset,
// the marks are replaced, and then exit code, error text and time are compared.
TEST_F(CliFilesTest, HostileFilesAreRefusedAtOnceAndSaySo) {
    // The length is given because a plain literal would end at the NUL and leave "ab". The six
    // bytes are a, b, NUL, c, d and the line end.
    const std::string nul("ab\0cd\n", 6);
    const Hostile cases[] = {
        {"NulInThePasswordFile",
         {"--plan", "@plan.csv", "--user", "admin", "--password-file", "@hostile"},
         "/dev/null",
         nul,
         "torva: cannot take the password from @hostile: it holds a NUL byte\n"},
        {"EscapeInThePasswordFile",
         {"--plan", "@plan.csv", "--user", "admin", "--password-file", "@hostile"},
         "/dev/null",
         "pw\x1b[2J\n",
         "torva: cannot take the password from @hostile: it holds a control character (0x1B)\n"},
        {"OneLongLineAsThePasswordFile",
         {"--plan", "@plan.csv", "--user", "admin", "--password-file", "@hostile"},
         "/dev/null",
         std::string(1 << 20, 'x'),
         "torva: cannot take the password from @hostile: its first line is longer than 78 "
         "characters\n"},
        {"SparseFileAsThePasswordFile",
         {"--plan", "@plan.csv", "--user", "admin", "--password-file", "@sparse"},
         "/dev/null",
         "",
         "torva: cannot take the password from @sparse: it holds a NUL byte\n"},
        {"NulOnStandardInput",
         {"--plan", "@plan.csv", "--user", "admin", "--password-stdin"},
         "@hostile",
         nul,
         "torva: cannot take the password from standard input: it holds a NUL byte\n"},
        {"EndlessZerosOnStandardInput",
         {"--plan", "@plan.csv", "--user", "admin", "--password-stdin"},
         "/dev/zero",
         "",
         "torva: cannot take the password from standard input: it holds a NUL byte\n"},
        {"TabOnStandardInput",
         {"--plan", "@plan.csv", "--user", "admin", "--password-stdin"},
         "@hostile",
         "sec\tret\n",
         "torva: cannot take the password from standard input: it holds a control character "
         "(0x09)\n"},
        {"FifoThatNoOneWritesAsThePlan",
         {"--plan", "@fifo", "--user", "admin", "--password-file", "@password"},
         "/dev/null",
         "",
         "torva: cannot read the plan @fifo: it is a fifo, not a regular file\n"},
        {"EndlessDeviceAsThePlan",
         {"--plan", "/dev/zero", "--user", "admin", "--password-file", "@password"},
         "/dev/null",
         "",
         "torva: cannot read the plan /dev/zero: it is a device or a socket, not a regular file\n"},
        {"SparseFileAsThePlan",
         {"--plan", "@sparse", "--user", "admin", "--password-file", "@password"},
         "/dev/null",
         "",
         "torva: cannot read the plan @sparse: larger than 1 MiB\n"},
        {"FolderAsThePlan",
         {"--plan", "@", "--user", "admin", "--password-file", "@password"},
         "/dev/null",
         "",
         "torva: cannot read the plan @: it is a folder\n"},
        {"CrOnlyPlanReadLineByLine",
         {"--plan", "@hostile", "--user", "admin", "--password-file", "@password"},
         "/dev/null",
         "mac,address\r02-F1-AA-00-00-01,10.0.0.5\r02-F1-AA-00-00-01,10.0.0.6\r",
         "torva: @hostile:3: MAC 02-F1-AA-00-00-01 is already on line 2\n"},
        {"FullDeviceAsTheReport",
         {"--plan", "@plan.csv", "--user", "admin", "--password-file", "@password", "--report",
          "/dev/full", "--log", "@log"},
         "/dev/null",
         "",
         "torva: cannot write the report /dev/full: it is a device or a socket, not a regular "
         "file\n"},
        {"FifoThatNoOneReadsAsTheReport",
         {"--plan", "@plan.csv", "--user", "admin", "--password-file", "@password", "--report",
          "@fifo", "--log", "@log"},
         "/dev/null",
         "",
         "torva: cannot write the report @fifo: it is a fifo that no one reads\n"},
        {"FifoAsTheLog",
         {"--plan", "@plan.csv", "--user", "admin", "--password-file", "@password", "--log",
          "@fifo"},
         "/dev/null",
         "",
         "torva: cannot write the packet log @fifo: it is a fifo, not a regular file\n"},
        {"FullDeviceAsTheLog",
         {"--plan", "@plan.csv", "--user", "admin", "--password-file", "@password", "--log",
          "/dev/full"},
         "/dev/null",
         "",
         "torva: cannot write the packet log /dev/full: it is a device or a socket, not a regular "
         "file\n"},
        // Readable, as the fake system is told: refused for what it is.
        {"FifoAsTheSettingsFile",
         {"--plan", "@plan.csv", "--user", "admin", "--password-file", "@password", "--settings",
          "@fifo"},
         "/dev/null",
         "",
         "torva: cannot read the settings file @fifo: it is a fifo, not a regular file\n"},
        {"LogPathLongerThanTheProgramKeeps",
         {"--plan", "@plan.csv", "--log", "/tmp/" + std::string(5000, 'l')},
         "/dev/null",
         "",
         "torva: --log: the path is longer than 259 characters\n"
         "Try 'torva --help' for more information.\n"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the text by value and changes its own copy. "@fifo" becomes the folder, a slash
        // and "fifo"; "@" alone becomes the folder with a slash after it. The search starts over
        // after each replacement, so the folder's path must hold no '@' itself.
        const auto local = [&](std::string text) {
            for (std::size_t at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, dir_ + "/");
            return text;
        };
        // A case with no content does not name "@hostile", so the bytes of an earlier case may
        // stay there unread.
        if (!c.content.empty()) Write("hostile", c.content);
        // Comes before the fifo is marked readable, so that the mark belongs to the fresh state of
        // this case.
        ResetFake();
        Fake().readableFiles.push_back(Path("fifo"));
        // Keeps the replaced strings alive while Run points into them.
        std::vector<std::string> arguments;
        for (const std::string& a : c.arguments) arguments.push_back(local(a));
        std::string err;
        double seconds = 0;
        const int code = Run(arguments, local(c.input), err, seconds);
        EXPECT_EQ(code, kExitUsage);
        // The whole text is compared, so one more line on standard error fails the case as well as
        // a wrong word.
        EXPECT_EQ(err, local(c.error));
        // A generous limit, for a slow machine. It catches a run that reads far into /dev/zero or
        // the 2 GiB file before giving up; an open that waits for good would not get as far as
        // this line.
        EXPECT_LT(seconds, 2.0);
    }
    // Nothing was made where a report or a log would have gone.
    EXPECT_FALSE(fs::exists(Path("log")));
}

// What was read past the password's line stays in a file given as standard input.
TEST_F(CliFilesTest, StandardInputKeepsWhatFollowsThePasswordsLine) {
    // The password's line is 7 bytes with its line end, so the next reader must start at offset 7.
    Write("input", "secret\nwhat the next reader takes\n");
    // The report is refused after the credentials were read, before any socket is opened.
    std::string err;
    const std::vector<std::string> arguments = {
        "--plan", Path("plan.csv"), "--user", "admin", "--password-stdin", "--report", "/dev/full"};
    const int saved = dup(STDIN_FILENO);
    const int in = open(Path("input").c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    // A duplicate shares its file offset with the original, and so does descriptor 0 after the
    // dup2 below. What the program reads therefore moves this one as well. A second open of the
    // file would have an offset of its own and start at 0.
    const int offsetReader = dup(in);
    close(in);
    std::vector<const char*> argv = {"torva", "provision"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    dup2(offsetReader, STDIN_FILENO);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunCommandLine(static_cast<int>(argv.size()), argv.data(), "torva"), kExitUsage);
    err = ::testing::internal::GetCapturedStderr();
    // Standard input is put back before the checks; the offset lives on through offsetReader.
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_NE(err.find("cannot write the report /dev/full"), std::string::npos) << err;
    char rest[64] = {};
    // Reads from where the program stopped. Had it taken a whole block and not moved back, the
    // file would be at its end and nothing would come.
    const ssize_t n = read(offsetReader, rest, sizeof rest - 1);
    close(offsetReader);
    // A failed read gives -1, which is taken as no bytes: turned into a size it would be a huge
    // length. The comparison then fails with an empty text.
    EXPECT_EQ(std::string(rest, n > 0 ? static_cast<std::size_t>(n) : 0),
              "what the next reader takes\n");
}

}  // namespace
