// The packet log's file on Linux: one open, one write and one close per record, without the C
// library's seek, status query and buffer; and the whole file the user saves.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/system.h"

bool WriteWholeRecord(const char* path, const char* bytes, std::size_t size, bool truncate) {
    const int fd =
        open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0666);
    if (fd < 0) return false;
    const ssize_t written = write(fd, bytes, size);
    if (written > 0 && static_cast<std::size_t>(written) < size) {
        // Appending leaves the offset at the file's end, just behind the torn part.
        const off_t end = lseek(fd, 0, SEEK_CUR);
        if (end >= written && ftruncate(fd, end - written) != 0) {
            // Nothing more can be done here: the next record is still written whole.
        }
    }
    close(fd);
    return true;
}

bool WriteWholeFile(const char* path, const char* bytes, std::size_t size) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
