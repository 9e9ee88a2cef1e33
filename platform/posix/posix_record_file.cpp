// The packet log's file on Linux: one open, one write and one close per record, without the C
// library's seek, status query and buffer; and the whole file the user saves.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system.h"

namespace {

FileFault FaultOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return FileFault::Denied;
        case ENOENT:
        case ENOTDIR:
            return FileFault::NoFolder;
        case ENOSPC:
        case EDQUOT:
            return FileFault::DiskFull;
        default:
            return FileFault::Other;
    }
}

RecordWrite Failed(bool opened, int error) {
    return {opened, FaultOf(error), error};
}

}  // namespace

RecordWrite WriteWholeRecord(const char* path, const char* bytes, std::size_t size, bool truncate) {
    // Without blocking: a fifo that no one reads refuses the open (ENXIO) instead of holding the
    // program up; a regular file is not affected.
    const int fd = open(
        path,
        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (truncate ? O_TRUNC : O_APPEND),
        0666);
    if (fd < 0) return Failed(false, errno);
    const ssize_t written = write(fd, bytes, size);
    if (written >= 0 && static_cast<std::size_t>(written) == size) {
        // A close that fails (a network drive that flushes then) has not kept the record either.
        if (close(fd) != 0) return Failed(true, errno);
        return {true, FileFault::None, 0};
    }
    // A write cut short says why only when asked again for the rest: the drive is full.
    const int error = written < 0 ? errno : ENOSPC;
    if (written > 0) {
        // Appending leaves the offset at the file's end, just behind the torn part.
        const off_t end = lseek(fd, 0, SEEK_CUR);
        if (end >= written && ftruncate(fd, end - written) != 0) {
            // Nothing more can be done here: the next record is still written whole.
        }
    }
    close(fd);
    return Failed(true, error);
}

bool WriteWholeFile(const char* path, const char* bytes, std::size_t size) {
    // Without blocking, as the log's write: a fifo that no one reads refuses the open instead of
    // holding the window up.
    const int fd =
        open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, bytes + done, size - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    // close reports a write the file system could not complete (a full disk over NFS).
    const bool closed = close(fd) == 0;
    return done == size && closed;
}
