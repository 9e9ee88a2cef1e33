// A full disk under the packet log. run_fault_test.sh --full-disk copies this program into a
// small tmpfs of a mount namespace of its own and runs it from there; the log lies beside the
// program, as the tool derives it, and the test fills the disk mid-provisioning.

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/device_list.h"
#include "app/program_paths.h"
#include "log/packet_log.h"
#include "log/packet_log_test_seam.h"
#include "protocol/bootp_message.h"
#include "tests/faults/fault_support.h"

namespace {

using namespace faults;

// Writes `path` until the disk refuses more; the bytes written.
long FillDisk(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    std::vector<char> chunk(4096, 'F');
    long total = 0;
    // Bounded beyond the disk's free space (4 MiB): 16 MiB in 4 KiB steps, then single bytes
    // for the last page.
    for (int i = 0; i < 4096; ++i) {
        const ssize_t n = write(fd, chunk.data(), chunk.size());
        if (n <= 0) break;
        total += n;
    }
    for (int i = 0; i < 4096; ++i) {
        if (write(fd, chunk.data(), 1) != 1) break;
        ++total;
    }
    close(fd);
    return total;
}

unsigned long long FreeBytes(const std::string& directory) {
    struct statvfs s {};
    if (statvfs(directory.c_str(), &s) != 0) return ~0ull;
    return static_cast<unsigned long long>(s.f_bavail) * s.f_frsize;
}

// One tagged discover from `mac` on the camera's link; true when sent.
bool SendDiscover(const std::array<std::uint8_t, 6>& mac) {
    const int s = CameraSocket(0);
    if (s < 0) return false;
    BootpMessage m{};
    m.op = kBootRequest;
    m.htype = 1;
    m.hlen = 6;
    std::memcpy(m.chaddr.data(), mac.data(), mac.size());
    const std::string tag = EncodedDeviceTag();
    std::vector<std::uint8_t> o = {99,
                                   130,
                                   83,
                                   99,
                                   DHCP_MSG_TYPE,
                                   1,
                                   DHCP_DISCOVER,
                                   DHCP_VENDER_SPEC,
                                   static_cast<std::uint8_t>(tag.size())};
    o.insert(o.end(), tag.begin(), tag.end());
    o.push_back(DHCP_END_OPT);
    std::memcpy(m.options.data(), o.data(), o.size());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(67);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const bool sent = sendto(s, &m, sizeof m, 0, reinterpret_cast<const sockaddr*>(&to),
                             sizeof to) == static_cast<ssize_t>(sizeof m);
    close(s);
    return sent;
}

TEST(FullDiskTest, RecordsThatDoNotFitAreDroppedWholeAndTheProvisioningGoesOn) {
    REQUIRE_TEST_NETWORK();
    const std::string disk = Env("TORVA_FULL_DISK");
    if (disk.empty())
        GTEST_SKIP() << "needs the small disk: run through run_fault_test.sh --full-disk";
    ResetFake();
    // The log lies beside the program, which runs from the small disk.
    char self[kPathSize] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    ASSERT_EQ(std::string(self).rfind(disk + "/", 0), 0u) << self;
    std::snprintf(g_programPath, sizeof g_programPath, "%s", self);
    char logPath[kPathSize] = {};
    ASSERT_TRUE(DeriveLogFilePath(g_programPath, logPath));
    UsePacketLogFile(logPath);
    ASSERT_EQ(InitMainWindow(Fake().mainWindow), 0);

    const std::string mac = "00-0A-1B-2D-6E-01";
    const std::string newIp = "192.168.77.81";
    NamespaceProcess camera(Env("TORVA_NS_CAMERA"),
                            {TORVA_SIM_CAMERA, "--mac", mac, "--interface", Env("TORVA_CAMERA_IF"),
                             "--interval-ms", "700", "--duration-s", "60", "--http-port", "8080"});
    ASSERT_TRUE(camera.Started());
    ASSERT_TRUE(ServeUntil([&] { return RowAddress(mac) == Env("TORVA_CAMERA_ADDR"); }, 5s));
    ServeFor(1500ms);
    const std::string beforeText = ReadFile(PacketLogPath());
    const LogRecords before = SplitLog(beforeText);
    ASSERT_TRUE(before.whole) << before.problem;
    ASSERT_GE(before.received, 2);

    // The disk fills up; what is left is the slack in the log's last page, too little for the
    // records to come.
    const std::string filler = disk + "/filler";
    ASSERT_GT(FillDisk(filler), 0);
    EXPECT_EQ(FreeBytes(disk), 0u);
    const auto sizeAtFull = std::filesystem::file_size(PacketLogPath());
    // A few of the camera's discovers on the full disk before the setup.
    ServeFor(2100ms);

    // The provisioning runs on the full disk and ends with the acknowledgement.
    ASSERT_TRUE(ConfirmSetup(mac, newIp));
    ASSERT_TRUE(ServeUntil([] { return SingleCameraOffered(); }, 5s));
    ASSERT_TRUE(ServeUntil([] { return !SingleExchangeRunning(); }, 20s));
    const std::string ack = camera.WaitForLine("got ack " + mac, 5s);
    EXPECT_NE(ack.find("address " + newIp + " mask /24"), std::string::npos) << ack;
    // The user is told once, with the reason; the provisioning's own boxes never came.
    ASSERT_EQ(Fake().messages.size(), 1u);
    EXPECT_EQ(Fake().messages[0].text, "The packet log cannot be written (the disk is full):\n" +
                                           std::string(logPath) +
                                           "\nThe tool goes on, but the records of the packets "
                                           "that cannot be written are lost.");
    // The row says that the camera answers at its new address, asked by ARP on its link.
    ASSERT_TRUE(ServeUntil([] { return ProgressWindow() == nullptr; }, 10s));
    EXPECT_EQ(RowAddress(mac), newIp + " (ARP ok)");
    EXPECT_EQ(IsChangedDevice(mac.c_str()), 1);
    ServeFor(300ms);
    const int sent = SentBy(camera);

    const std::string full = ReadFile(PacketLogPath());
    const LogRecords during = SplitLog(full);
    EXPECT_TRUE(during.whole) << during.problem;
    // Every record that reached the file is whole; the rest were dropped.
    const int arrivedWhileFull = sent - before.received;
    std::printf(
        "full disk: %d records before, %d datagrams and 2 replies while full, %d of them "
        "written whole (the log's last page had %llu bytes of slack), the rest dropped\n",
        before.received, arrivedWhileFull, during.received + during.succeeded - before.received,
        static_cast<unsigned long long>(4096 - sizeAtFull % 4096));
    EXPECT_LT(during.received + during.succeeded, sent + 2);
    EXPECT_EQ(during.failed, 0);
    EXPECT_EQ(full.compare(0, beforeText.size(), beforeText), 0);

    // Space again: the next record is written, whole, behind the others.
    std::filesystem::remove(filler);
    const std::array<std::uint8_t, 6> next = {0x00, 0x0A, 0x1B, 0x2D, 0x6E, 0x02};
    ASSERT_TRUE(SendDiscover(next));
    ASSERT_TRUE(ServeUntil([] { return RowCount("00-0A-1B-2D-6E-02") == 1; }, 3s));
    const LogRecords after = SplitLog(ReadFile(PacketLogPath()));
    EXPECT_TRUE(after.whole) << after.problem;
    ASSERT_EQ(after.records.size(), during.records.size() + 1);
    EXPECT_NE(after.records.back().find("Client Hardware(MAC) address : 00-0A-1B-2D-6E-02\r\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile(PacketLogPath()).compare(0, full.size(), full), 0);
}

}  // namespace
