// What the POSIX backend's open folders and input files hold: their descriptors.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Folder.h"

namespace qinghe::platform {

struct OpenFolder::Handle {
    int fd = -1;
    bool listable = false; // opened for reading, not only as a path
    std::string path;
    // The folder's device and inode, looked up once: an open folder stays the folder it is.
    // False when it cannot be looked at.
    bool Where(dev_t& device, ino_t& inode) const {
        if (!placed && fd >= 0) {
            struct stat info {};
            placed = fstat(fd, &info) == 0;
            this->device = info.st_dev;
            this->inode = info.st_ino;
        }
        device = this->device;
        inode = this->inode;
        return placed;
    }
    Reason why;
    ErrorKind cause = ErrorKind::None; // where the system named the failure (Cause())
    // Why, from the system's error code.
    void Fail(unsigned long code) {
        why = ErrorText(code);
        cause = KindOfError(code);
    }
    ~Handle() {
        if (fd >= 0) {
            close(fd);
        }
    }

private:
    mutable bool placed = false;
    mutable dev_t device = 0;
    mutable ino_t inode = 0;
};

struct InputFile::Handle {
    int fd = -1;
    Reason why;
    ErrorKind cause = ErrorKind::None; // where the system named the failure (Cause())
    // Why, from the system's error code.
    void Fail(unsigned long code) {
        why = ErrorText(code);
        cause = KindOfError(code);
    }
    bool linkOutside = false;
    bool replaced = false; // not the file listed
    bool leased = false;   // a read lease: a writer opening the file breaks it
    FileIdentity identity;
    OpenFolder home;
    std::string homeName;
    ~Handle() {
        if (fd >= 0) {
            // Given back first: a close that has to take the lease away costs the kernel far
            // more (tens of microseconds a file) than giving it back.
            if (leased) {
                fcntl(fd, F_SETLEASE, F_UNLCK);
            }
            close(fd);
        }
    }
};

} // namespace qinghe::platform
