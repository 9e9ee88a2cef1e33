#include "log/packet_log.h"
#include "log/packet_log_test_seam.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "protocol/device_tag.h"
#include "protocol/provisioning_state.h"
#include "tests/fake/device_requests.h"
#include "tests/fake/fake_platform.h"
#include "tests/fake/refusing_new.h"

namespace {

// A received datagram's record, with the verdict the receive path gives it.
int LogAsReceived(const BootpMessage& message, const DatagramSource& sender) {
    return LogReceivedPacket(message, sender, HasDeviceTag(message.options) == 1);
}

namespace fs = std::filesystem;

std::string Repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// The bytes a text must have on disk: every line feed preceded by a carriage return.
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void PutText(std::vector<std::uint8_t>& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

std::vector<std::uint8_t> TagOption() {
    std::vector<std::uint8_t> option = {DHCP_VENDER_SPEC, 8};
    PutText(option, "S0FNRVJB");  // the base64 text of the device tag
    return option;
}

// The request of the golden record: a compatible device's DHCPDISCOVER.
BootpMessage GoldenRequest() {
    BootpMessage m{};
    m.op = 1;
    m.htype = 1;
    m.hlen = 6;
    m.xid = {0x12, 0x34, 0x56, 0x78};
    m.secs = {0x01, 0x02};
    m.flags = {0x80, 0x00};
    m.ciaddr = {10, 0, 0, 99};  // not shown: the record gives the sender instead
    m.giaddr = {172, 16, 1, 2};
    m.chaddr = {0x00, 0x80, 0x45, 0x12, 0xAB, 0xCD};
    std::memcpy(m.sname.data(), "host", 4);
    std::memcpy(m.file.data(), "boot.bin", 8);
    std::vector<std::uint8_t> options = {DHCP_MSG_TYPE, 1, DHCP_DISCOVER};
    const std::vector<std::uint8_t> tag = TagOption();
    options.insert(options.end(), tag.begin(), tag.end());
    options.insert(options.end(), {55, 3, 1, 3, 6, DHCP_END_OPT});
    m.options = AreaWith(options);
    return m;
}

DatagramSource Sender(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    DatagramSource source{};
    source.address[0] = a, source.address[1] = b, source.address[2] = c, source.address[3] = d;
    source.port = 68;
    return source;
}

// The offer of the golden record, carrying the credential token of admin / secret.
BootpMessage GoldenOffer() {
    BootpMessage m{};
    m.op = 2;
    m.htype = 1;
    m.hlen = 6;
    m.xid = {0x12, 0x34, 0x56, 0x78};
    m.flags = {0x80, 0x00};
    m.yiaddr = {192, 168, 0, 50};
    m.siaddr = {192, 168, 0, 10};
    m.chaddr = {0x00, 0x80, 0x45, 0x12, 0xAB, 0xCD};
    std::vector<std::uint8_t> options = {
        DHCP_MSG_TYPE, 1,   DHCP_OFFER, DHCP_SERV_IDENTIFIER, 4, 192,
        168,           0,   10,         DHCP_SUBNET_MASK,     4, 255,
        255,           255, 0};
    const std::string token = BuildCredentialToken("admin", "secret");
    options.push_back(DHCP_VENDER_SPEC);
    options.push_back(static_cast<std::uint8_t>(token.size()));
    PutText(options, token);
    options.push_back(DHCP_END_OPT);
    m.options = AreaWith(options);
    return m;
}

class PacketLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("torva-log-") + info->test_suite_name() + "-" +
                           info->name() + "-" + std::to_string(getpid());
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::temp_directory_path() / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        UsePath(dir_ / "TORVA.LOG");
        std::strcpy(g_state.password, "secret");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A new file for the log, as at start-up: the next received record starts it afresh.
    void UsePath(const fs::path& path) {
        const std::string text = path.string();
        ASSERT_LT(text.size(), kPathSize);
        UsePacketLogFile(text.c_str());
        ASSERT_EQ(PacketLogPath(), text);
    }
    // The record of a reply that hands the camera 192.168.0.50 for the user "admin".
    LogRecordPtr SentRecord(const BootpMessage& reply) const {
        return BuildSentReplyRecord(reply, newIp_, userName_);
    }
    fs::path LogPath() const { return dir_ / "TORVA.LOG"; }
    std::string LogBytes() const { return ReadBytes(LogPath()); }

    // The received-packet record of `message` as it reaches the disk, on a fresh file.
    std::string ReceivedRecord(const BootpMessage& message,
                               const DatagramSource& sender = Sender(0, 0, 0, 0)) {
        UsePath(LogPath());
        EXPECT_EQ(LogAsReceived(message, sender), 0);
        return LogBytes();
    }

    fs::path dir_;
    char newIp_[kTextSize] = "192.168.0.50";
    char userName_[kTextSize] = "admin";
};

std::string Golden(const char* name) {
    return ReadBytes(fs::path(TORVA_TEST_DATA_DIR) / name);
}

TEST_F(PacketLogTest, ReceivedRequestMatchesGoldenFile) {
    const std::string golden = Golden("received_request.log");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(LogAsReceived(GoldenRequest(), Sender(169, 254, 3, 4)), 0);
    EXPECT_EQ(LogBytes(), golden);
    EXPECT_TRUE(PacketLogStarted());
}

TEST_F(PacketLogTest, SentOfferMatchesGoldenFile) {
    const std::string golden = Golden("sent_offer.log");
    ASSERT_FALSE(golden.empty());
    LogRecordPtr record = SentRecord(GoldenOffer());
    ASSERT_TRUE(record);
    EXPECT_EQ(AppendSentReplyRecord(std::move(record), 1), 0);
    EXPECT_EQ(LogBytes(), golden);
}

TEST_F(PacketLogTest, RecordsFollowOneAnotherInOrderOfWriting) {
    LogAsReceived(GoldenRequest(), Sender(169, 254, 3, 4));
    AppendSentReplyRecord(SentRecord(GoldenOffer()), 1);
    EXPECT_EQ(LogBytes(), Golden("received_request.log") + Golden("sent_offer.log"));
}

// --- The file: truncation, appending, failures ---

TEST_F(PacketLogTest, FirstReceivedRecordEmptiesAnOldLogAndLaterOnesAppend) {
    WriteBytes(LogPath(), "records of an earlier run\r\n");
    LogAsReceived(GoldenRequest(), Sender(169, 254, 3, 4));
    const std::string one = LogBytes();
    EXPECT_EQ(one, Golden("received_request.log"));
    LogAsReceived(GoldenRequest(), Sender(169, 254, 3, 4));
    EXPECT_EQ(LogBytes(), one + one);
}

TEST_F(PacketLogTest, SentRecordAppendsEvenBeforeAnyReceivedRecord) {
    const std::string old = "records of an earlier run\r\n";
    WriteBytes(LogPath(), old);
    ASSERT_FALSE(PacketLogStarted());
    EXPECT_EQ(AppendSentReplyRecord(SentRecord(GoldenOffer()), 1), 0);
    EXPECT_EQ(LogBytes(), old + Golden("sent_offer.log"));
    EXPECT_FALSE(PacketLogStarted()) << "a sent record leaves the flag as it was";
}

// The log's file cannot be opened for a while (a directory stands in its place, which stops
// root too); its bytes are put back afterwards.
class UnopenableLog {
  public:
    explicit UnopenableLog(fs::path path) : path_(std::move(path)), bytes_(ReadBytes(path_)) {
        fs::remove(path_);
        fs::create_directory(path_);
    }
    ~UnopenableLog() {
        fs::remove(path_);
        WriteBytes(path_, bytes_);
    }

  private:
    fs::path path_;
    std::string bytes_;
};

TEST_F(PacketLogTest, FailedOpenDropsRecordsAndNextReceivedRecordStartsAfresh) {
    LogAsReceived(GoldenRequest(), Sender(169, 254, 3, 4));
    ASSERT_TRUE(PacketLogStarted());
    const std::string before = LogBytes();

    // The file cannot be opened: either kind of record is lost without a trace, and clears
    // the flag.
    {
        UnopenableLog blocked(LogPath());
        EXPECT_EQ(AppendSentReplyRecord(SentRecord(GoldenOffer()), 1), -1);
        EXPECT_FALSE(PacketLogStarted()) << "a failed open for a sent record clears the flag";
    }
    EXPECT_EQ(LogBytes(), before);
    LogAsReceived(GoldenRequest(), Sender(169, 254, 3, 4));
    LogAsReceived(GoldenRequest(), Sender(169, 254, 3, 4));
    ASSERT_TRUE(PacketLogStarted());
    ASSERT_EQ(LogBytes(), before + before);
    {
        UnopenableLog blocked(LogPath());
        EXPECT_EQ(LogAsReceived(GoldenRequest(), Sender(1, 2, 3, 4)), 0);
        EXPECT_FALSE(PacketLogStarted());
    }

    // The file opens again: a sent record appends, the next received record truncates.
    EXPECT_EQ(LogBytes(), before + before);
    EXPECT_EQ(AppendSentReplyRecord(SentRecord(GoldenOffer()), 1), 0);
    EXPECT_EQ(LogBytes(), before + before + Golden("sent_offer.log"));
    EXPECT_EQ(LogAsReceived(GoldenRequest(), Sender(169, 254, 3, 4)), 0);
    EXPECT_TRUE(PacketLogStarted());
    EXPECT_EQ(LogBytes(), Golden("received_request.log"));
}

// A path that does not fit a path buffer leaves no log at all, rather than one cut short.
TEST_F(PacketLogTest, PathTooLongForItsBufferLeavesNoLog) {
    const std::string tooLong = (dir_ / std::string(kPathSize, 'p')).string();
    UsePacketLogFile(tooLong.c_str());
    EXPECT_STREQ(PacketLogPath(), "");
    EXPECT_EQ(LogAsReceived(GoldenRequest(), Sender(1, 2, 3, 4)), 0);
    EXPECT_FALSE(PacketLogStarted());
}

// A write that stops part-way through a record, as on a full disk: here the process's file-size
// limit lets the first bytes through and refuses the rest. Neither kind of record may stay
// behind torn; once there is room, the next record is written whole behind the others.
TEST_F(PacketLogTest, RecordCutShortByTheDiskIsTakenOffAgain) {
    LogAsReceived(GoldenRequest(), Sender(169, 254, 3, 4));
    const std::string before = LogBytes();
    ASSERT_FALSE(before.empty());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = before.size() + 500;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const int received = LogAsReceived(GoldenRequest(), Sender(1, 2, 3, 4));
    const int sent = AppendSentReplyRecord(SentRecord(GoldenOffer()), 1);
    const std::string whileFull = LogBytes();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    // Dropped, as a failed open would be, and counted; the flag stays as the open left it.
    EXPECT_EQ(received, 0);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(whileFull, before);
    EXPECT_TRUE(PacketLogStarted());
    EXPECT_EQ(LostLogRecords(), 2);
    AppendSentReplyRecord(SentRecord(GoldenOffer()), 1);
    EXPECT_EQ(LogBytes(), before + Golden("sent_offer.log"));
    EXPECT_EQ(LostLogRecords(), 2);
}

// What did not reach the file is counted, for the command line to tell and to end with exit
// code 5: a device that takes nothing, a fifo that no one reads (whose open does not wait), a
// file that will not open. A new path starts the count afresh.
TEST_F(PacketLogTest, RecordsThatDidNotReachTheFileAreCounted) {
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        int lost;
    } cases[] = {
        {"/dev/full", 2},
        {fifo, 2},
        {(dir_ / "no such folder" / "TORVA.LOG").string(), 2},
        {LogPath().string(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        UsePath(c.path);
        EXPECT_EQ(LostLogRecords(), 0);
        LogAsReceived(GoldenRequest(), Sender(1, 2, 3, 4));
        AppendSentReplyRecord(SentRecord(GoldenOffer()), 1);
        EXPECT_EQ(LostLogRecords(), c.lost);
    }
}

TEST_F(PacketLogTest, RefusedBuffersWriteNothingAndLeaveTheFlag) {
    LogAsReceived(GoldenRequest(), Sender(169, 254, 3, 4));
    const std::string started = LogBytes();
    RefuseNothrowNew(true);
    EXPECT_EQ(LogAsReceived(GoldenRequest(), Sender(1, 2, 3, 4)), 1);
    EXPECT_EQ(SentRecord(GoldenOffer()), nullptr);
    EXPECT_EQ(LogBytes(), started);
    EXPECT_TRUE(PacketLogStarted());

    UsePath(LogPath());
    WriteBytes(LogPath(), "old");
    EXPECT_EQ(LogAsReceived(GoldenRequest(), Sender(1, 2, 3, 4)), 1);
    EXPECT_EQ(LogBytes(), "old") << "no buffer, no truncation";
    EXPECT_FALSE(PacketLogStarted());
}

TEST_F(PacketLogTest, FailedSendEndsRecordWithFailedLine) {
    for (int outcome : {0, -1, 2}) {
        fs::remove(LogPath());
        ASSERT_EQ(AppendSentReplyRecord(SentRecord(GoldenOffer()), outcome), 0);
        std::string expected = Golden("sent_offer.log");
        const std::string success = "Congratulations on Sending New IP SUCCEED!!!\r\n\r\n";
        ASSERT_EQ(expected.substr(expected.size() - success.size()), success);
        expected.replace(expected.size() - success.size(), success.size(),
                         "Sorry...Setting New IP FAILED...\r\n\r\n");
        EXPECT_EQ(LogBytes(), expected) << "outcome " << outcome;
    }
}

TEST_F(PacketLogTest, SentRecordCarriesTheTimeItWasBuilt) {
    LogRecordPtr record = SentRecord(GoldenOffer());
    Fake().now = LocalTime{2027, 1, 1, 0, 0, 0, 5};
    AppendSentReplyRecord(std::move(record), 1);
    EXPECT_EQ(LogBytes(), Golden("sent_offer.log"));
}

TEST_F(PacketLogTest, EveryLineFeedOnDiskFollowsACarriageReturnIncludingPacketBytes) {
    BootpMessage m = GoldenRequest();
    std::memcpy(m.sname.data(), "a\nb", 4);
    LogAsReceived(m, Sender(1, 2, 3, 4));
    AppendSentReplyRecord(SentRecord(GoldenOffer()), 0);
    const std::string disk = LogBytes();
    ASSERT_FALSE(disk.empty());
    int lineFeeds = 0;
    for (std::size_t i = 0; i < disk.size(); ++i) {
        if (disk[i] != '\n') continue;
        ++lineFeeds;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(disk[i - 1], '\r') << "bare line feed at byte " << i;
    }
    EXPECT_GT(lineFeeds, 40);
    EXPECT_NE(disk.find("Optioal server host name : a\r\nb\r\n"), std::string::npos);
    EXPECT_EQ(disk.find("\r\r"), std::string::npos);
}

// --- The password ---

class PacketLogPasswordTest : public PacketLogTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(PacketLogPasswordTest, NeverReachesTheLogInAnyForm) {
    const char* password = GetParam();
    std::strcpy(g_state.password, password);
    const std::string token = BuildCredentialToken("admin", password);
    BootpMessage offer = GoldenOffer();
    std::vector<std::uint8_t> options = {DHCP_MSG_TYPE, 1, DHCP_ACK, DHCP_VENDER_SPEC,
                                         static_cast<std::uint8_t>(token.size())};
    PutText(options, token);
    options.push_back(DHCP_END_OPT);
    offer.options = AreaWith(options);

    ASSERT_EQ(AppendSentReplyRecord(SentRecord(offer), 1), 0);
    const std::string disk = LogBytes();
    EXPECT_NE(disk.find("Inputed password for LX-Server : ********\r\n"), std::string::npos);
    EXPECT_NE(disk.find("Inputed user name for LX-Server : admin\r\n"), std::string::npos);
    if (password[0] != '\0') {
        EXPECT_EQ(disk.find(password), std::string::npos);
    }
    EXPECT_EQ(disk.find(token), std::string::npos);
    EXPECT_EQ(disk.find(token.substr(8)), std::string::npos);  // the part after the tag
    // Nor the token's bytes in hex: the data of option 43 show as asterisks only.
    const std::string masked =
        "\t: 2B " +
        [&] {
            char length[3];
            std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(token.size()));
            return std::string(length);
        }() +
        Repeat(" **", static_cast<int>(token.size())) + " ---> DHCP_VENDER_SPEC\r\n";
    EXPECT_NE(disk.find(masked), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(PacketLogPasswords, PacketLogPasswordTest,
                         ::testing::Values("secret", "", "~", "12345678901234567890abcd",
                                           "pass:word with spaces"));

// --- Head of every record ---

struct StampCase {
    LocalTime time;
    const char* line;
};

class PacketLogStampTest : public PacketLogTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(PacketLogStampTest, AsctimeLayoutWithTwoDigitDay) {
    Fake().now = GetParam().time;
    const std::string expected = std::string(GetParam().line) + "\r\n --- op(1) ";
    EXPECT_EQ(ReceivedRecord(GoldenRequest()).substr(0, expected.size()), expected);
    LogRecordPtr record = SentRecord(GoldenOffer());
    ASSERT_TRUE(record);
    EXPECT_EQ(std::string(record->text, 26), std::string(GetParam().line) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    PacketLogTimes, PacketLogStampTest,
    ::testing::Values(StampCase{{2026, 12, 5, 9, 7, 3, 6}, "Sat Dec 05 09:07:03 2026"},
                      StampCase{{2027, 1, 1, 0, 0, 0, 5}, "Fri Jan 01 00:00:00 2027"},
                      StampCase{{2026, 6, 30, 23, 59, 59, 2}, "Tue Jun 30 23:59:59 2026"},
                      StampCase{{2030, 2, 10, 12, 30, 5, 0}, "Sun Feb 10 12:30:05 2030"}));

struct OpCase {
    std::uint8_t op;
    const char* line;
};

class PacketLogOpTest : public PacketLogTest, public ::testing::WithParamInterface<OpCase> {};

TEST_P(PacketLogOpTest, OpLineFollowsTheTimeStamp) {
    BootpMessage m = GoldenRequest();
    m.op = GetParam().op;
    const std::string expected = Crlf(std::string(" --- ") + GetParam().line + "\n");
    EXPECT_EQ(ReceivedRecord(m).substr(26, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(PacketLogOps, PacketLogOpTest,
                         ::testing::Values(OpCase{1, "op(1) : BOOTP/DHCP Request"},
                                           OpCase{2, "op(2) : BOOTP/DHCP Reply"},
                                           OpCase{3, "op(3) : BOOTP/DHCP unkown "},
                                           OpCase{0, "op(0) : BOOTP/DHCP unkown "},
                                           OpCase{255, "op(255) : BOOTP/DHCP unkown "}));

// --- Header fields of the received record ---

struct FieldCase {
    const char* name;
    void (*change)(BootpMessage&);
    const char* line;  // must appear in the record, line feed included
};

class PacketLogFieldTest : public PacketLogTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(PacketLogFieldTest, ShowsTheField) {
    BootpMessage m = GoldenRequest();
    GetParam().change(m);
    const std::string disk = ReceivedRecord(m, Sender(10, 1, 2, 3));
    EXPECT_NE(disk.find(Crlf(GetParam().line)), std::string::npos) << disk;
}

INSTANTIATE_TEST_SUITE_P(
    PacketLogFields, PacketLogFieldTest,
    ::testing::Values(FieldCase{"NoFlagBit",
                                [](BootpMessage& m) {
                                    m.flags = {0, 0};
                                },
                                "broadcast flag : 00\n"},
                      FieldCase{"LowFlagBit",
                                [](BootpMessage& m) {
                                    m.flags = {0, 1};
                                },
                                "broadcast flag : 01\n"},
                      FieldCase{"LargestXid",
                                [](BootpMessage& m) {
                                    m.xid = {0xFF, 0xFF, 0xFF, 0xFF};
                                },
                                "Transaction ID : 4294967295\n"},
                      FieldCase{"LargestSecs",
                                [](BootpMessage& m) {
                                    m.secs = {0xFF, 0xFF};
                                },
                                "Client BOOT after seconds : 65535\n"},
                      FieldCase{"OldAddressIsTheSender",
                                [](BootpMessage& m) {
                                    m.ciaddr = {9, 9, 9, 9};
                                },
                                "Packet Header IP Address : 10.1.2.3\nTransaction ID"},
                      FieldCase{"OldAddressLine",
                                [](BootpMessage& m) {
                                    m.ciaddr = {9, 9, 9, 9};
                                },
                                "Client Old IP address : 10.1.2.3\n"},
                      FieldCase{"Addresses",
                                [](BootpMessage& m) {
                                    m.yiaddr = {192, 168, 1, 200};
                                    m.siaddr = {255, 255, 255, 255};
                                    m.giaddr = {0, 0, 0, 1};
                                },
                                "Client New IP address : 192.168.1.200\nServer IP address : "
                                "255.255.255.255\nRelay agent IP address : 0.0.0.1\n"},
                      FieldCase{"HlenZero", [](BootpMessage& m) { m.hlen = 0; },
                                "Client Hardware(MAC) address : \nOptioal"},
                      FieldCase{"HlenOne", [](BootpMessage& m) { m.hlen = 1; },
                                "Client Hardware(MAC) address : 00\n"},
                      FieldCase{"HlenAboveSixteen",
                                [](BootpMessage& m) {
                                    m.hlen = 200;
                                    for (std::size_t i = 0; i < 16; ++i)
                                        m.chaddr[i] = static_cast<std::uint8_t>(0xF0 + i);
                                },
                                "Client Hardware(MAC) address : "
                                "F0-F1-F2-F3-F4-F5-F6-F7-F8-F9-FA-FB-FC-FD-FE-FF\nOptioal"},
                      FieldCase{"EmptyNames",
                                [](BootpMessage& m) {
                                    m.sname.fill(0);
                                    m.file.fill(0);
                                },
                                "Optioal server host name : \nBoot file name : \nincluding"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PacketLogTest, NamesWithoutZeroByteStopAtTheirFields) {
    BootpMessage m = GoldenRequest();
    m.sname.fill('s');
    m.file.fill('f');
    const std::string disk = ReceivedRecord(m);
    EXPECT_NE(disk.find("Optioal server host name : " + std::string(64, 's') +
                        "\r\nBoot file name : " + std::string(128, 'f') + "\r\nincluding"),
              std::string::npos);
}

TEST_F(PacketLogTest, WithoutCookieTheDumpContinuesTheLabelLine) {
    BootpMessage m = GoldenRequest();
    m.options = AreaWith({DHCP_MSG_TYPE, 1, DHCP_REQUEST, DHCP_END_OPT}, false);
    const std::string disk = ReceivedRecord(m);
    EXPECT_EQ(disk.find("including"), std::string::npos);
    const std::string expected = Crlf(
        "Boot file name : boot.bin\noptional vendor-specific area(HEX) : \t: 35 01 03 ---> "
        "DHCP_MSG_TYPE(DHCP_REQUEST)\n\t: FF ---> DHCP_END_OPT\n\t:" +
        Repeat(" 00", 252) + " ---> DHCP_PAD_OPT\n\t: Not a client of LX-Server.\n\n");
    ASSERT_GE(disk.size(), expected.size());
    EXPECT_EQ(disk.substr(disk.size() - expected.size()), expected);
}

// The verdict agrees with the device-tag test wherever option 43 stands.
struct VerdictCase {
    const char* name;
    std::vector<std::uint8_t> options;
    bool cookie;
    const char* verdict;
};

class PacketLogVerdictTest : public PacketLogTest,
                             public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(PacketLogVerdictTest, AgreesWithTheDeviceTagTest) {
    BootpMessage m = GoldenRequest();
    m.options = AreaWith(GetParam().options, GetParam().cookie);
    const std::string expected = Crlf(std::string("\t: ") + GetParam().verdict + "\n\n");
    const std::string disk = ReceivedRecord(m);
    ASSERT_GE(disk.size(), expected.size());
    EXPECT_EQ(disk.substr(disk.size() - expected.size()), expected);
    EXPECT_EQ(HasDeviceTag(m.options) == 1, std::string(GetParam().verdict)[0] == 'A');
}

std::vector<std::uint8_t> Join(std::vector<std::uint8_t> head, std::vector<std::uint8_t> tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

INSTANTIATE_TEST_SUITE_P(
    PacketLogVerdicts, PacketLogVerdictTest,
    ::testing::Values(VerdictCase{"TagFirst", TagOption(), true, "A client of LX-Server."},
                      VerdictCase{"TagAfterOthers",
                                  Join({DHCP_MSG_TYPE, 1, 1, 61, 7, 1, 0, 0x80, 0x45, 1, 2, 3},
                                       TagOption()),
                                  true, "A client of LX-Server."},
                      VerdictCase{"NoCookie", TagOption(), false, "Not a client of LX-Server."},
                      VerdictCase{"TagAfterEnd", Join({DHCP_END_OPT}, TagOption()), true,
                                  "Not a client of LX-Server."},
                      VerdictCase{"NoOptions", {}, true, "Not a client of LX-Server."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PacketLogTest, AreaOfEndOptionsFitsTheRecordWithEveryOtherFieldAtItsLongest) {
    BootpMessage m = GoldenRequest();
    m.options.fill(DHCP_END_OPT);
    m.sname.fill('s');
    m.file.fill('f');
    m.hlen = 255;
    m.chaddr.fill(0xEE);
    m.op = 200;
    const std::string disk = ReceivedRecord(m, Sender(255, 255, 255, 255));
    const std::string tail =
        Crlf("optional vendor-specific area(HEX) : " + Repeat("\t: FF ---> DHCP_END_OPT\n", 256) +
             "\t: Not a client of LX-Server.\n\n");
    ASSERT_GE(disk.size(), tail.size());
    EXPECT_EQ(disk.substr(disk.size() - tail.size()), tail);
    EXPECT_EQ(disk.find("Sat Dec 05 09:07:03 2026\r\n --- op(200) "), 0u);
}

// --- The option-area dump ---

struct DumpCase {
    const char* name;
    OptionArea area;
    bool mask;
    std::string dump;
};

OptionArea Filled(std::uint8_t value, std::vector<std::pair<std::size_t, std::uint8_t>> bytes) {
    OptionArea area;
    area.fill(value);
    for (auto [at, b] : bytes) area[at] = b;
    return area;
}

std::vector<std::uint8_t> VendorData(int count) {
    std::vector<std::uint8_t> option = {DHCP_VENDER_SPEC, static_cast<std::uint8_t>(count)};
    for (int i = 0; i < count; ++i) option.push_back(static_cast<std::uint8_t>('A' + i % 26));
    return option;
}

const std::string kCookie = "\n\t: 63 82 53 63 ---> Magic cookie\n";

std::vector<DumpCase> DumpCases() {
    OptionArea lastByteEnd = AreaWith({12, 249});
    lastByteEnd[255] = DHCP_END_OPT;
    OptionArea middleZero = AreaWith({DHCP_MSG_TYPE, 1, 1, 0, 1, 4, 255, 255, 255, 0});
    middleZero[255] = 0x77;
    // Bytes among the pads, not on eight-byte bounds, and a rest of less than eight.
    OptionArea scattered = AreaWith({DHCP_END_OPT});
    scattered[20] = 0x01;
    scattered[131] = 0xA0;
    std::string vendorHex;
    for (int i = 0; i < 28; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", 'A' + i % 26);
        vendorHex += hex;
    }
    return {
        {"CookieThenZeros", AreaWith({}), false,
         kCookie + "\t:" + Repeat(" 00", 252) + " ---> DHCP_PAD_OPT\n"},
        {"EndThenZeros", AreaWith({DHCP_END_OPT}), false,
         kCookie + "\t: FF ---> DHCP_END_OPT\n\t:" + Repeat(" 00", 251) + " ---> DHCP_PAD_OPT\n"},
        {"EndInLastByte", lastByteEnd, false,
         kCookie + "\t: 0C F9" + Repeat(" 00", 249) + " ---> DHCP_HOST_NAME\n" +
             "\t: FF ---> DHCP_END_OPT\n"},
        {"ZeroInTheMiddleShowsTheRestRaw", middleZero, false,
         kCookie + "\t: 35 01 01 ---> DHCP_MSG_TYPE(DHCP_DISCOVER)\n\t: 00 01 04 FF FF FF 00" +
             Repeat(" 00", 241) + " 77 ---> DHCP_PAD_OPT\n"},
        {"ScatteredBytesAmongThePadsAreShown", scattered, false,
         kCookie + "\t: FF ---> DHCP_END_OPT\n\t:" + Repeat(" 00", 15) + " 01" +
             Repeat(" 00", 110) + " A0" + Repeat(" 00", 124) + " ---> DHCP_PAD_OPT\n"},
        {"EntriesAfterTheEndAreDecoded", AreaWith({DHCP_END_OPT, DHCP_END_OPT, 3, 4, 10, 0, 0, 1}),
         false,
         kCookie + "\t: FF ---> DHCP_END_OPT\n\t: FF ---> DHCP_END_OPT\n" +
             "\t: 03 04 0A 00 00 01 ---> DHCP_ROUTER_OPT\n\t:" + Repeat(" 00", 244) +
             " ---> DHCP_PAD_OPT\n"},
        {"MessageTypeWithoutSpace",
         AreaWith({DHCP_MSG_TYPE, 1, 3, DHCP_MSG_TYPE, 1, 9, DHCP_MSG_TYPE, 1, 0, DHCP_MSG_TYPE, 1,
                   7, DHCP_END_OPT}),
         false,
         kCookie + "\t: 35 01 03 ---> DHCP_MSG_TYPE(DHCP_REQUEST)\n" +
             "\t: 35 01 09 ---> DHCP_MSG_TYPE(undefined type)\n" +
             "\t: 35 01 00 ---> DHCP_MSG_TYPE(undefined type)\n" +
             "\t: 35 01 07 ---> DHCP_MSG_TYPE(DHCP_RELEASE)\n\t: FF ---> DHCP_END_OPT\n\t:" +
             Repeat(" 00", 239) + " ---> DHCP_PAD_OPT\n"},
        {"NamesOfRareCodes", AreaWith({128, 1, 1, 62, 0, 254, 1, 9, 61, 0, DHCP_END_OPT}), false,
         kCookie + "\t: 80 01 01 ---> DHCP_AUTH_CHK\n\t: 3E 00 ---> unknown code\n" +
             "\t: FE 01 09 ---> unknown code\n\t: 3D 00 ---> DHCP_CLIENT_IDENTIFIER\n" +
             "\t: FF ---> DHCP_END_OPT\n\t:" + Repeat(" 00", 241) + " ---> DHCP_PAD_OPT\n"},
        {"LengthRunsPastTheArea", Filled(0x41, {{0, 12}, {1, 255}}), false,
         "\t: 0C FF" + Repeat(" 41", 254) + " ---> DHCP_HOST_NAME\n"},
        {"LengthRunsPastAfterCookie", Filled(0x42, {{0, 99}, {1, 130}, {2, 83}, {3, 99}}), false,
         kCookie + "\t: 42 42" + Repeat(" 42", 66) + " ---> unknown code\n" + "\t: 42 42" +
             Repeat(" 42", 66) + " ---> unknown code\n" + "\t: 42 42" + Repeat(" 42", 66) +
             " ---> unknown code\n" + "\t: 42 42" + Repeat(" 42", 46) + " ---> unknown code\n"},
        {"CodeInTheLastByte", Filled(DHCP_END_OPT, {{255, 1}}), false,
         Repeat("\t: FF ---> DHCP_END_OPT\n", 255) + "\t: 01 ---> DHCP_SUBNET_MASK\n"},
        {"MessageTypeInTheLastByte", Filled(DHCP_END_OPT, {{255, DHCP_MSG_TYPE}}), false,
         Repeat("\t: FF ---> DHCP_END_OPT\n", 255) + "\t: 35 ---> DHCP_MSG_TYPE(undefined type)\n"},
        {"MessageTypeValueBeyondTheArea", Filled(DHCP_END_OPT, {{254, DHCP_MSG_TYPE}, {255, 1}}),
         false,
         Repeat("\t: FF ---> DHCP_END_OPT\n", 254) +
             "\t: 35 01 ---> DHCP_MSG_TYPE(undefined type)\n"},
        {"VendorDataMasked", AreaWith(Join(VendorData(28), {DHCP_END_OPT})), true,
         kCookie + "\t: 2B 1C" + Repeat(" **", 28) + " ---> DHCP_VENDER_SPEC\n" +
             "\t: FF ---> DHCP_END_OPT\n\t:" + Repeat(" 00", 221) + " ---> DHCP_PAD_OPT\n"},
        {"VendorDataShownWhenNotMasked", AreaWith(Join(VendorData(28), {DHCP_END_OPT})), false,
         kCookie + "\t: 2B 1C" + vendorHex + " ---> DHCP_VENDER_SPEC\n" +
             "\t: FF ---> DHCP_END_OPT\n\t:" + Repeat(" 00", 221) + " ---> DHCP_PAD_OPT\n"},
        {"MaskHidesOnlyOption43",
         AreaWith({DHCP_MSG_TYPE, 1, 2, DHCP_VENDER_SPEC, 2, 'x', 'y', 12, 2, 'x', 'y',
                   DHCP_VENDER_SPEC, 0, DHCP_END_OPT}),
         true,
         kCookie +
             "\t: 35 01 02 ---> DHCP_MSG_TYPE(DHCP_OFFER)\n\t: 2B 02 ** ** ---> "
             "DHCP_VENDER_SPEC\n\t: 0C 02 78 79 ---> DHCP_HOST_NAME\n\t: 2B 00 ---> "
             "DHCP_VENDER_SPEC\n\t: FF ---> DHCP_END_OPT\n\t:" +
             Repeat(" 00", 238) + " ---> DHCP_PAD_OPT\n"},
        {"MaskedDataRunningPastTheArea", Filled(0x43, {{0, DHCP_VENDER_SPEC}, {1, 255}}), true,
         "\t: 2B FF" + Repeat(" **", 254) + " ---> DHCP_VENDER_SPEC\n"},
    };
}

class PacketLogDumpTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(PacketLogDumpTest, DumpsTheWholeArea) {
    auto record = std::make_unique<LogRecord>();
    std::memcpy(record->text, "label", 5);
    record->length = 5;
    DumpOptionArea(*record, GetParam().area, GetParam().mask);
    EXPECT_EQ(std::string(record->text, record->length), "label" + Crlf(GetParam().dump));
    EXPECT_EQ(record->text[record->length], '\0');
}

INSTANTIATE_TEST_SUITE_P(PacketLogAreas, PacketLogDumpTest, ::testing::ValuesIn(DumpCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PacketLogNames, OptionCodes) {
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "DHCP_PAD_OPT"},
        {1, "DHCP_SUBNET_MASK"},
        {2, "DHCP_TIME_OFFSET"},
        {11, "DHCP_RESRC_LOC_SERV_OPT"},
        {25, "DHCP_PATH_MTU_PLAT_TBL_OPT"},
        {42, "DHCP_NET_TIME_PROTOSERV_OPT"},
        {43, "DHCP_VENDER_SPEC"},
        {50, "DHCP_REQUIERED_IP_ADDR"},
        {53, "DHCP_MSG_TYPE"},
        {54, "DHCP_SERV_IDENTIFIER"},
        {60, "DHCP_CLASS_IDENTIFIER"},
        {61, "DHCP_CLIENT_IDENTIFIER"},
        {62, "unknown code"},
        {127, "unknown code"},
        {128, "DHCP_AUTH_CHK"},
        {129, "unknown code"},
        {254, "unknown code"},
        {255, "DHCP_END_OPT"},
    };
    for (auto [code, name] : cases)
        EXPECT_STREQ(OptionCodeName(static_cast<std::uint8_t>(code)), name) << code;
}

TEST(PacketLogNames, MessageTypes) {
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "(undefined type)"},   {1, "(DHCP_DISCOVER)"}, {2, "(DHCP_OFFER)"},
        {3, "(DHCP_REQUEST)"},     {4, "(DHCP_DECLINE)"},  {5, "(DHCP_ACK)"},
        {6, "(DHCP_NAK)"},         {7, "(DHCP_RELEASE)"},  {8, "(undefined type)"},
        {255, "(undefined type)"},
    };
    for (auto [type, name] : cases)
        EXPECT_STREQ(MessageTypeName(static_cast<std::uint8_t>(type)), name) << type;
}

}  // namespace
