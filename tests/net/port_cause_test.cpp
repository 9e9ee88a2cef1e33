// Why the server's port was refused, through the real Linux sockets and /proc: the portable
// program with the recording window side starts in the tool's namespace while port 67 is held
// by a process of the test's own with a name of its own, or is run as nobody, with or without
// cap_net_bind_service. The boxes it shows are those a user would read.

#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
// After unistd.h, which declares setgroups only for C code without it.
#include <grp.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "tests/fake/fake_platform.h"
#include "tests/net/net_support.h"

namespace {

constexpr char kHolderName[] = "port-squatter";
constexpr uid_t kNobody = 65534;
constexpr gid_t kNobodyGroup = 65534;

// A process of the test's own, named kHolderName, that holds UDP port 67 on all addresses
// (IPv4, or IPv6 without IPV6_V6ONLY, which holds the IPv4 port too) until it is stopped.
class PortHolderProcess {
  public:
    explicit PortHolderProcess(int family) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(stop_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(stop_[1]);
            prctl(PR_SET_NAME, kHolderName);
            const int s = socket(family, SOCK_DGRAM, 0);
            int bound = -1;
            if (family == AF_INET6) {
                const int off = 0;
                setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
                sockaddr_in6 at{};
                at.sin6_family = AF_INET6;
                at.sin6_port = htons(67);
                bound = bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at);
            } else {
                sockaddr_in at{};
                at.sin_family = AF_INET;
                at.sin_port = htons(67);
                bound = bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at);
            }
            const char answer = bound == 0 ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(1);
            char none;
            // Until the test closes its end (or ends).
            while (read(stop_[0], &none, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(stop_[0]);
        char answer = 'n';
        holds_ = pid_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~PortHolderProcess() {
        if (pid_ <= 0) return;
        close(stop_[1]);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool holds() const { return holds_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int stop_[2] = {-1, -1};
    bool holds_ = false;
};

// Gives up root for nobody; with `keepBindRight` the process keeps cap_net_bind_service, and
// only that, as a program given it by setcap would have it.
bool BecomeNobody(bool keepBindRight) {
    if (keepBindRight && prctl(PR_SET_KEEPCAPS, 1) != 0) return false;
    if (setgroups(0, nullptr) != 0 || setgid(kNobodyGroup) != 0 || setuid(kNobody) != 0)
        return false;
    if (!keepBindRight) return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    data[0].permitted = data[0].effective = 1u << CAP_NET_BIND_SERVICE;
    return syscall(SYS_capset, &header, data) == 0;
}

enum class User { Root, Nobody, NobodyWithBindRight };

struct ToolRun {
    bool ran = false;
    std::vector<std::string> boxes;
};

// The program's start, as `user`, in a child: the texts of the boxes it showed come back
// through a pipe.
ToolRun StartTool(User user, const std::string& programPath) {
    ToolRun run;
    int texts[2];
    if (pipe(texts) != 0) return run;
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        close(texts[0]);
        if (user != User::Root && !BecomeNobody(user == User::NobodyWithBindRight)) _exit(10);
        ResetFake();
        std::snprintf(g_programPath, sizeof g_programPath, "%s", programPath.c_str());
        if (InitMainWindow(Fake().mainWindow) != 1) _exit(11);
        for (const FakeMessageBox& box : Fake().messages)
            if (write(texts[1], box.text.c_str(), box.text.size() + 1) < 0) _exit(12);
        _exit(0);
    }
    close(texts[1]);
    std::string all;
    char chunk[512];
    for (ssize_t n; (n = read(texts[0], chunk, sizeof chunk)) > 0;) all.append(chunk, n);
    close(texts[0]);
    int status = 0;
    run.ran = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\0', at);
        run.boxes.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return run;
}

std::string OwnPath() {
    char path[kPathSize] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, n) : std::string();
}

constexpr char kPortInUse[] = "The DHCP port is already in use.";

struct CauseCase {
    std::string name;
    int holderFamily;  // AF_INET, AF_INET6, or 0: nobody holds the port
    User user;
};

class PortCauseTest : public ::testing::TestWithParam<CauseCase> {
  protected:
    void SetUp() override { REQUIRE_TEST_NETWORK(); }
};

// A held port is "already in use", then who holds it; the missing right is the one box, for the
// port may well be free.
TEST_P(PortCauseTest, BoxesTellWhyThePortWasRefused) {
    const CauseCase& c = GetParam();
    if (c.user != User::Root && getuid() != 0) GTEST_SKIP() << "becoming nobody needs root";
    std::optional<PortHolderProcess> holder;
    if (c.holderFamily != 0) {
        holder.emplace(c.holderFamily);
        ASSERT_TRUE(holder->holds()) << "the test's own holder could not bind port 67";
    }
    const std::string path = OwnPath();
    const ToolRun run = StartTool(c.user, path);
    ASSERT_TRUE(run.ran);

    if (c.holderFamily == 0) {
        EXPECT_EQ(run.boxes,
                  std::vector<std::string>{
                      "This tool lacks the right to use the DHCP port, UDP port 67 (ports below "
                      "1024 need it). Give it the right once with this command, then start this "
                      "tool again:\n\nsudo setcap cap_net_bind_service+ep '" +
                      path + "'"});
        return;
    }
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0], kPortInUse);
    if (c.user == User::Root) {
        EXPECT_EQ(run.boxes[1], "UDP port 67 is used by the program \"" + std::string(kHolderName) +
                                    "\" (process ID " + std::to_string(holder->pid()) +
                                    "), probably a DHCP server. Close that program or stop its "
                                    "DHCP server, then start this tool again.");
    } else {
        EXPECT_EQ(run.boxes[1],
                  "UDP port 67 is used by another program, which this user is not allowed to see. "
                  "This command shows which process it is:\n\nsudo ss -ulpn 'sport = :67'\n\n"
                  "Close that program or stop its DHCP server, then start this tool again.");
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, PortCauseTest,
                         ::testing::Values(CauseCase{"HeldByAProgram", AF_INET, User::Root},
                                           CauseCase{"HeldByAProgramOnIpv6", AF_INET6, User::Root},
                                           CauseCase{"HolderUnseenByNobody", AF_INET,
                                                     User::NobodyWithBindRight},
                                           CauseCase{"NobodyWithoutTheRight", 0, User::Nobody}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
