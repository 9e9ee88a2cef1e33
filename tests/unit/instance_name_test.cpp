// The single-instance name of the Linux program: the folder it lives in, checked with lstat,
// and who answers at it (real local sockets in a folder of the test's own).

#include "platform/posix/instance_name.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/fake/stranger_listener.h"
#include "tests/unit/temp_path.h"

namespace {

// The user the tests make names of when they run as root.
bool IsRoot() {
    return geteuid() == 0;
}

class InstanceNameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base = PrivateTempPath("instance");
        ASSERT_EQ(mkdir(base.c_str(), 0700), 0) << base;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + base + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string base;
};

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A socket bound at `path` and closed again: the file a crashed instance leaves.
void LeaveStaleName(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

struct FolderCase {
    const char* name;
    std::function<void(const std::string& path)> make;  // what stands at the path beforehand
    FolderFault fault;
    const char* text;  // what FolderFaultText says after the path
    bool needsRoot;
};

TEST_F(InstanceNameTest, FolderIsMadeOrRefusedByWhatStandsThere) {
    const FolderCase cases[] = {
        {"nothing: made 0700", [](const std::string&) {}, FolderFault::None, "", false},
        {"the user's, 0700", [](const std::string& p) { EXPECT_EQ(mkdir(p.c_str(), 0700), 0); },
         FolderFault::None, "", false},
        {"the user's, 0755",
         [](const std::string& p) {
             EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
             EXPECT_EQ(chmod(p.c_str(), 0755), 0);
         },
         FolderFault::OpenToOthers, " may be used by other users (mode 0755)", false},
        {"the user's, 1777",
         [](const std::string& p) {
             EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
             EXPECT_EQ(chmod(p.c_str(), 01777), 0);
         },
         FolderFault::OpenToOthers, " may be used by other users (mode 1777)", false},
        {"a link to a folder of the user's, 0700",
         [this](const std::string& p) {
             EXPECT_EQ(mkdir((base + "/target").c_str(), 0700), 0);
             EXPECT_EQ(symlink((base + "/target").c_str(), p.c_str()), 0);
         },
         FolderFault::Link, " is a symbolic link", false},
        {"a file",
         [](const std::string& p) {
             std::FILE* file = std::fopen(p.c_str(), "w");
             ASSERT_NE(file, nullptr);
             std::fclose(file);
         },
         FolderFault::NotAFolder, " is not a folder", false},
        {"another user's, 0700",
         [](const std::string& p) {
             EXPECT_EQ(mkdir(p.c_str(), 0700), 0);
             EXPECT_EQ(chown(p.c_str(), kOtherUser, kOtherUser), 0);
         },
         FolderFault::OtherOwner, " belongs to another user (uid 65534)", true},
    };
    int index = 0;
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !IsRoot()) continue;
        const std::string path = base + "/folder" + std::to_string(index++);
        c.make(path);
        const mode_t before = ModeOf(path);
        const FolderCheck check = MakeOwnFolder(path, geteuid());
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(FolderFaultText(path, check), *c.text ? path + c.text : std::string());
        if (c.fault == FolderFault::None) {
            EXPECT_EQ(ModeOf(path), 0700u);
        } else {
            EXPECT_EQ(ModeOf(path), before) << "a refused folder is left as it stands";
        }
    }
}

TEST_F(InstanceNameTest, NameGoesToTheRuntimeFolderOrToAFolderOfTheUsersOwn) {
    const uid_t uid = geteuid();
    const std::string own = base + "/torva-" + std::to_string(uid);
    const std::string runtime = base + "/runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);

    InstancePlace place = FindInstancePlace(runtime.c_str(), base.c_str(), uid, "name");
    EXPECT_EQ(place.path, runtime + "/name");
    EXPECT_EQ(place.note, "");
    EXPECT_EQ(ModeOf(own), 0u) << "nothing is made beside a usable runtime folder";

    // Unset, as under su or cron: a folder of the user's own, made for it.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        place = FindInstancePlace(unset, base.c_str(), uid, "name");
        EXPECT_EQ(place.path, own + "/name");
        EXPECT_EQ(place.note, "");
        EXPECT_EQ(ModeOf(own), 0700u);
    }

    // A runtime folder that others may write is passed over, and the note says so.
    ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
    place = FindInstancePlace(runtime.c_str(), base.c_str(), uid, "name");
    EXPECT_EQ(place.path, own + "/name");
    EXPECT_EQ(place.note, "XDG_RUNTIME_DIR is passed over: " + runtime +
                              " may be used by other users (mode 0777); the name goes to " + own);
}

TEST_F(InstanceNameTest, NoNameWhenTheOwnFolderIsNotTheUsers) {
    const uid_t uid = geteuid();
    const std::string own = base + "/torva-" + std::to_string(uid);
    // Another user made the name's folder first, as a link to a folder of theirs.
    ASSERT_EQ(mkdir((base + "/theirs").c_str(), 0777), 0);
    ASSERT_EQ(symlink((base + "/theirs").c_str(), own.c_str()), 0);
    InstancePlace place = FindInstancePlace(nullptr, base.c_str(), uid, "name");
    EXPECT_EQ(place.path, "");
    EXPECT_EQ(place.note, "no single-instance name is used, because " + own +
                              " is a symbolic link: a later start of torva opens a window of its "
                              "own");
    if (!IsRoot()) GTEST_SKIP() << "another user's folder needs root to make";
    ASSERT_EQ(unlink(own.c_str()), 0);
    ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(chown(own.c_str(), kOtherUser, kOtherUser), 0);
    place = FindInstancePlace(nullptr, base.c_str(), uid, "name");
    EXPECT_EQ(place.path, "");
    EXPECT_NE(place.note.find(own + " belongs to another user (uid 65534)"), std::string::npos)
        << place.note;
}

TEST_F(InstanceNameTest, StaleNameOfTheUsersOwnIsTakenOver) {
    const std::string path = base + "/name";
    EXPECT_EQ(ContactInstance(path, geteuid(), 1000).holder, NameHolder::Nobody);
    LeaveStaleName(path);
    EXPECT_EQ(ContactInstance(path, geteuid(), 1000).holder, NameHolder::Stale);

    std::string why;
    const int listener = ListenAtInstanceName(path, geteuid(), why);
    ASSERT_GE(listener, 0) << why;
    const InstanceContact contact = ContactInstance(path, geteuid(), 1000);
    EXPECT_EQ(contact.holder, NameHolder::Ours);
    EXPECT_EQ(contact.uid, geteuid());
    ASSERT_GE(contact.socket, 0);
    // The listener has the connection waiting.
    const int peer = accept(listener, nullptr, nullptr);
    EXPECT_GE(peer, 0);
    close(peer);
    close(contact.socket);

    // A second listener at a live name is refused, and the first keeps it.
    const int second = ListenAtInstanceName(path, geteuid(), why);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(why, "the single-instance name " + path +
                       " is held by another torva of this user's, started at the same time; "
                       "later starts raise that one");
    const InstanceContact again = ContactInstance(path, geteuid(), 1000);
    EXPECT_EQ(again.holder, NameHolder::Ours);
    close(again.socket);
    close(listener);
}

TEST_F(InstanceNameTest, NameThatAnotherUserHoldsIsNeverTaken) {
    if (!IsRoot()) GTEST_SKIP() << "a process of another user needs root to make";
    const std::string path = base + "/name";
    {
        StrangerListener stranger(path);
        ASSERT_TRUE(stranger.listening);
        const InstanceContact contact = ContactInstance(path, geteuid(), 1000);
        EXPECT_EQ(contact.holder, NameHolder::Stranger);
        EXPECT_EQ(contact.uid, kOtherUser);
        EXPECT_EQ(contact.socket, -1);
        std::string why;
        EXPECT_EQ(ListenAtInstanceName(path, geteuid(), why), -1);
        EXPECT_EQ(why, "the single-instance name " + path +
                           " is held by another user (uid 65534); a later start of torva opens "
                           "a window of its own");
        // Still theirs, and still answering.
        EXPECT_EQ(ContactInstance(path, geteuid(), 1000).holder, NameHolder::Stranger);
    }
    // Their name left behind, nothing listening: not removed either.
    ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
    const InstanceContact contact = ContactInstance(path, geteuid(), 1000);
    EXPECT_EQ(contact.holder, NameHolder::Stranger);
    EXPECT_EQ(contact.uid, kOtherUser);
    std::string why;
    EXPECT_EQ(ListenAtInstanceName(path, geteuid(), why), -1);
    EXPECT_EQ(why, "the single-instance name " + path +
                       " belongs to another user (uid 65534); it is left as it is, and a later "
                       "start of torva opens a window of its own");
    EXPECT_NE(ModeOf(path), 0u);
}

TEST(InstanceFileName, OnePerTitleAndNetworkNamespace) {
    const std::string name = InstanceFileName("LX-70/LX-70S IP Installer", 4026531840ul);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.rfind("torva-", 0), 0u);
    EXPECT_EQ(name, InstanceFileName("LX-70/LX-70S IP Installer", 4026531840ul));
    EXPECT_NE(name, InstanceFileName("LX-70/LX-70S IP Installer", 4026532000ul));
    EXPECT_NE(name, InstanceFileName("LX-70/LX-70S IPインストーラ", 4026531840ul));
    EXPECT_NE(NetworkNamespaceId(), 0ul);
}

}  // namespace
