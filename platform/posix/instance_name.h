#pragma once
// The single-instance name of the Linux program with windows: a path-named local socket in a
// folder that its user alone may use, one name per network namespace (the port that an
// instance serves is its namespace's; a run in another namespace serves another network).
// Whoever holds the name is asked for their user id before a start hands over to them.

#include <sys/types.h>

#include <string>

// What stands at a folder's path, as lstat tells it (a link is never followed).
enum class FolderFault {
    None,          // a folder of the user's, for the user alone
    Missing,       // nothing
    NotAFolder,    // a file of another kind
    Link,          // a symbolic link, wherever it points
    OtherOwner,    // a folder of another user
    OpenToOthers,  // the user's folder, but group or others have rights in it
    Unusable,      // lstat or mkdir failed
};

struct FolderCheck {
    FolderFault fault = FolderFault::None;
    uid_t owner = 0;  // for OtherOwner
    mode_t mode = 0;  // for OpenToOthers: the permission bits
    int error = 0;    // for Unusable: errno
};

// The folder at `path` as a place for a name of `uid`'s.
FolderCheck CheckOwnFolder(const std::string& path, uid_t uid);
// The same, after making the folder with mode 0700 when nothing stands at the path.
FolderCheck MakeOwnFolder(const std::string& path, uid_t uid);
// "<path> belongs to another user (uid 65534)" and the like; empty for FolderFault::None.
std::string FolderFaultText(const std::string& path, const FolderCheck& check);

// The network namespace of this process (the inode of /proc/self/ns/net), 0 when unknown.
unsigned long NetworkNamespaceId();
// The socket's file name for the main window's title in a network namespace.
std::string InstanceFileName(const char* title, unsigned long networkNamespace);

struct InstancePlace {
    std::string path;  // the socket's path; empty when no folder is the user's alone
    std::string note;  // for the user: why the name is not used, or why a folder was passed over
};

// Where the name `fileName` of `uid` lives: in `runtimeDir` (XDG_RUNTIME_DIR) when it is set
// and is the user's alone; else in "torva-<uid>" under `tempDir` (TMPDIR, else /tmp), made 0700
// when missing. A folder that fails the check is not used.
InstancePlace FindInstancePlace(const char* runtimeDir, const char* tempDir, uid_t uid,
                                const std::string& fileName);

// Who answers at a name.
enum class NameHolder {
    Nobody,    // no file at the name
    Stale,     // a name of the user's that nothing listens on
    Ours,      // a program of the user's listens on it: `socket` is the connection to it
    Stranger,  // the listener, or the file, is another user's (`uid`)
};

struct InstanceContact {
    NameHolder holder = NameHolder::Nobody;
    uid_t uid = 0;    // the holder's user id (Ours, Stranger)
    int socket = -1;  // Ours: the connected socket, the caller's to close
};

// Connects to the name, waiting at most `timeoutMs` for the listener to take the connection,
// and asks the kernel whose the listener is.
InstanceContact ContactInstance(const std::string& path, uid_t uid, int timeoutMs);

// A socket of `uid`'s listening at `path`, or -1 with the reason in `why`. A stale name of the
// user's own is removed first; a name that is another user's, that is no socket, or on which an
// instance of the user's listens (both started at once) is left as it is.
int ListenAtInstanceName(const std::string& path, uid_t uid, std::string& why);
