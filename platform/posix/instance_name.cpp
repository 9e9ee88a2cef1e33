/*
 * Finds a folder that belongs to one user alone, derives a socket file name for it, and then
 * connects to whoever listens at that name or listens there itself. FindInstancePlace tries the
 * runtime folder as it stands, then a folder under the temporary one that it may create. Its path
 * is what ContactInstance and ListenAtInstanceName take, and an empty path means that there is no
 * name to use. The socket file is the state that processes share: bind creates it, and it outlives
 * the process that made it. ListenAtInstanceName therefore probes a taken name through
 * ContactInstance before it removes anything.
 */
#include "platform/posix/instance_name.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The permission bits that let a group or others into a folder.
constexpr mode_t kOthersRights = S_IRWXG | S_IRWXO;

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for a terminating NUL, which the zeroing above supplies. An empty
    // path is refused because Linux reads a leading NUL in sun_path as an abstract name, not a
    // file.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The user id of the process at the other end of a connected local socket.
bool PeerUser(int socket, uid_t& uid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    uid = credentials.uid;
    return true;
}

// `format` must hold exactly one unsigned long conversion. The path stays outside it, so a "%" in
// a folder name is printed as it stands.
std::string Formatted(const char* format, const std::string& path, unsigned long value) {
    char text[64] = {};
    std::snprintf(text, sizeof text, format, value);
    return path + text;
}

}  // namespace

FolderCheck CheckOwnFolder(const std::string& path, uid_t uid) {
    FolderCheck check;
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        check.error = errno;
        check.fault = errno == ENOENT ? FolderFault::Missing : FolderFault::Unusable;
        return check;
    }
    // The first fault found is the one reported, so the mode is looked at only for a real folder
    // of the right owner.
    if (S_ISLNK(status.st_mode)) {
        check.fault = FolderFault::Link;
    } else if (!S_ISDIR(status.st_mode)) {
        check.fault = FolderFault::NotAFolder;
    } else if (status.st_uid != uid) {
        check.fault = FolderFault::OtherOwner;
        check.owner = status.st_uid;
    } else if ((status.st_mode & kOthersRights) != 0) {
        // Mode 0750 leaves 050 under the mask and is refused, while 0700 leaves 0 and passes.
        check.fault = FolderFault::OpenToOthers;
        check.mode = status.st_mode & 07777;
    }
    return check;
}

FolderCheck MakeOwnFolder(const std::string& path, uid_t uid) {
    // EEXIST is no failure here: whatever stands at the path, made just now or long ago, is judged
    // by the same check.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        FolderCheck check;
        check.fault = FolderFault::Unusable;
        check.error = errno;
        return check;
    }
    return CheckOwnFolder(path, uid);
}

std::string FolderFaultText(const std::string& path, const FolderCheck& check) {
    switch (check.fault) {
        case FolderFault::None:
            return std::string();
        case FolderFault::Missing:
            return path + " does not exist";
        case FolderFault::NotAFolder:
            return path + " is not a folder";
        case FolderFault::Link:
            return path + " is a symbolic link";
        case FolderFault::OtherOwner:
            return Formatted(" belongs to another user (uid %lu)", path, check.owner);
        case FolderFault::OpenToOthers:
            return Formatted(" may be used by other users (mode %04lo)", path, check.mode);
        case FolderFault::Unusable:
            return path + " cannot be used (" + std::strerror(check.error) + ")";
    }
    return std::string();
}

unsigned long NetworkNamespaceId() {
    struct stat status {};
    // stat, not lstat: the entry is a link, and the inode wanted is that of the namespace behind
    // it.
    if (stat("/proc/self/ns/net", &status) != 0) return 0;
    return static_cast<unsigned long>(status.st_ino);
}

std::string InstanceFileName(const char* title, unsigned long networkNamespace) {
    // The title holds "/", which a file name must not: a digest of it (FNV-1a) keeps the name
    // short and fixed.
    std::uint64_t digest = 14695981039346656037ull;
    for (const char* c = title; *c != '\0'; ++c) {
        // Without the cast, a byte above 0x7F could be sign-extended and flip the upper bits of
        // the digest too. The multiplication wraps modulo 2^64, as the hash expects.
        digest ^= static_cast<unsigned char>(*c);
        digest *= 1099511628211ull;
    }
    char name[64] = {};
    std::snprintf(name, sizeof name, "torva-%016llx-%lu", static_cast<unsigned long long>(digest),
                  networkNamespace);
    return name;
}

InstancePlace FindInstancePlace(const char* runtimeDir, const char* tempDir, uid_t uid,
                                const std::string& fileName) {
    InstancePlace place;
    if (runtimeDir != nullptr && runtimeDir[0] != '\0') {
        const FolderCheck check = CheckOwnFolder(runtimeDir, uid);
        if (check.fault == FolderFault::None) {
            place.path = std::string(runtimeDir) + "/" + fileName;
            return place;
        }
        place.note = "XDG_RUNTIME_DIR is passed over: " + FolderFaultText(runtimeDir, check);
    }
    // A relative TMPDIR is passed over, since the name would then depend on the working directory.
    // With no TMPDIR and uid 1000 the folder is /tmp/torva-1000.
    const std::string base = tempDir != nullptr && tempDir[0] == '/' ? tempDir : "/tmp";
    const std::string folder = base + "/torva-" + std::to_string(uid);
    const FolderCheck check = MakeOwnFolder(folder, uid);
    if (check.fault != FolderFault::None) {
        if (!place.note.empty()) place.note += "; ";
        place.note += "no single-instance name is used, because " + FolderFaultText(folder, check) +
                      ": a later start of torva opens a window of its own";
        return place;
    }
    place.path = folder + "/" + fileName;
    // The note is non-empty here only if the runtime folder was set but refused; when it was
    // simply unset, the fallback stays silent.
    if (!place.note.empty()) place.note += "; the name goes to " + folder;
    return place;
}

InstanceContact ContactInstance(const std::string& path, uid_t uid, int timeoutMs) {
    InstanceContact contact;
    sockaddr_un address;
    if (!FillAddress(path, address)) return contact;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return contact;
    // A listener that does not take the connection (its queue full) is waited for this long.
    timeval timeout{};
    // 1500 ms becomes 1 s and 500000 µs. A timeout of 0 would mean waiting without limit. Linux
    // applies the send timeout to connect as well, so it must be set before that call.
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        uid_t peer = 0;
        if (PeerUser(fd, peer) && peer == uid) {
            contact.holder = NameHolder::Ours;
            contact.uid = peer;
            // The descriptor leaves open on this path alone; the others close it and leave
            // `socket` at -1.
            contact.socket = fd;
            return contact;
        }
        close(fd);
        contact.holder = NameHolder::Stranger;
        contact.uid = peer;
        return contact;
    }
    close(fd);
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return contact;  // Nobody
    contact.uid = status.st_uid;
    contact.holder = status.st_uid == uid ? NameHolder::Stale : NameHolder::Stranger;
    return contact;
}

int ListenAtInstanceName(const std::string& path, uid_t uid, std::string& why) {
    sockaddr_un address;
    if (!FillAddress(path, address)) {
        why = "the single-instance name " + path + " is too long for a local socket";
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        why = std::string("no local socket for the single-instance name: ") + std::strerror(errno);
        return -1;
    }
    const auto bindName = [&] {
        return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    };
    bool bound = bindName();
    // bind fails this way for any file at the path, even one whose listener is long gone, so the
    // file has to be examined first.
    if (!bound && errno == EADDRINUSE) {
        struct stat status {};
        const bool known = lstat(path.c_str(), &status) == 0;
        if (known && S_ISSOCK(status.st_mode) && status.st_uid == uid) {
            const InstanceContact contact = ContactInstance(path, uid, 1000);
            // The connection served only as a probe; the listener sees it close without a byte
            // sent.
            if (contact.socket >= 0) close(contact.socket);
            if (contact.holder == NameHolder::Stale) {
                unlink(path.c_str());
                // Another start may take the name between the unlink and this second bind. It then
                // fails with EADDRINUSE, which the message below reports.
                bound = bindName();
            } else {
                why = "the single-instance name " + path +
                      (contact.holder == NameHolder::Stranger
                           ? Formatted(" is held by another user (uid %lu)", "", contact.uid) +
                                 "; a later start of torva opens a window of its own"
                           : std::string(" is held by another torva of this user's, started at "
                                         "the same time; later starts raise that one"));
                close(fd);
                return -1;
            }
        } else if (known) {
            why = "the single-instance name " + path +
                  (status.st_uid != uid
                       ? Formatted(" belongs to another user (uid %lu)", "", status.st_uid)
                       : std::string(" is not a socket")) +
                  "; it is left as it is, and a later start of torva opens a window of its own";
            close(fd);
            return -1;
        } else {
            // The file vanished after bind failed, and lstat has overwritten errno; the message
            // below needs the reason bind gave.
            errno = EADDRINUSE;
        }
    }
    // listen runs only on a bound socket, so errno belongs to whichever of the two calls failed.
    if (!bound || listen(fd, 8) != 0) {
        why = "the single-instance name " + path + " cannot be listened on (" +
              std::strerror(errno) + ")";
        close(fd);
        return -1;
    }
    // Closing this descriptor does not remove the file; a later start finds it and goes through
    // the stale branch above.
    return fd;
}
