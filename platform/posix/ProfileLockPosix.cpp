#include "platform/ProfileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qinghe::platform {

namespace {

// Not through a link, and never waiting on a FIFO someone put there.
int OpenLockFile(const std::string& path) {
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
    // A lock file left by another user, which flock takes as well when only readable.
    return fd < 0 && errno == EACCES ? ::open(path.c_str(), O_RDONLY | kFlags) : fd;
}

} // namespace

ProfileLock::ProfileLock(const std::string& iniPath) : path_(iniPath + ".lock") {
    for (;;) {
        const int fd = OpenLockFile(path_);
        if (fd < 0) {
            return;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        // The holder before removes the file as it lets go: a lock on a file no longer at the
        // path guards nothing, and the next try makes a new one.
        struct stat held {};
        struct stat named {};
        if (locked == 0 && ::fstat(fd, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            handle_ = fd;
            return;
        }
        ::close(fd);
        if (locked != 0) {
            return;
        }
    }
}

ProfileLock::~ProfileLock() {
    if (Held()) {
        ::unlink(path_.c_str()); // while still held, so that no one locks the file removed
        ::close(static_cast<int>(handle_));
    }
}

} // namespace qinghe::platform
