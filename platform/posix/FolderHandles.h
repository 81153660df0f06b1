// What the POSIX backend's open folders and input files hold: their descriptors.
#pragma once

#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Folder.h"

namespace qinghe::platform {

struct OpenFolder::Handle {
    int fd = -1;
    bool listable = false; // opened for reading, not only as a path
    std::string path;
    // Takes a descriptor just opened (or -1) as this handle's.
    void Own(int descriptor) {
        fd = descriptor;
        opened_ = fd >= 0 ? std::make_shared<Opened>(fd) : nullptr;
    }
    // Makes this handle another one of other's folder: the same descriptor, kept open until the
    // last of them goes, instead of a descriptor of its own to make and close (a replaced file
    // holds its folder's handle, so that is one per file).
    void Share(const Handle& other) {
        fd = other.fd;
        opened_ = other.opened_;
    }
    // The folder's device and inode, looked up once for all handles of one opening: an open
    // folder stays the folder it is. False when it cannot be looked at.
    bool Where(dev_t& device, ino_t& inode) const {
        if (!opened_) {
            return false;
        }
        Opened& opened = *opened_;
        std::call_once(opened.placedOnce, [&opened] {
            struct stat info {};
            opened.placed = fstat(opened.fd, &info) == 0;
            opened.device = info.st_dev;
            opened.inode = info.st_ino;
        });
        device = opened.device;
        inode = opened.inode;
        return opened.placed;
    }
    Reason why;
    ErrorKind cause = ErrorKind::None; // where the system named the failure (Cause())
    // Why, from the system's error code.
    void Fail(unsigned long code) {
        why = ErrorText(code);
        cause = KindOfError(code);
    }

private:
    struct Opened {
        explicit Opened(int descriptor) : fd(descriptor) {}
        ~Opened() { close(fd); }
        Opened(const Opened&) = delete;
        Opened& operator=(const Opened&) = delete;
        int fd;
        std::once_flag placedOnce;
        bool placed = false;
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::shared_ptr<Opened> opened_;
};

// Folders listed whole with no temporary file in them (IsTemporaryName), as they were (status)
// before the listing: while a folder's modification and change times stay those, nothing has been
// added to it since, and the first write into it need not look for temporary files that killed
// runs left there.
void NoteListedWithoutTemporaries(const struct stat& folder);
bool UnchangedSinceListedWithoutTemporaries(const struct stat& folder);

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
    // Opened for replacing: the names of its extended attributes, read once the identity was
    // taken (a change to them later changes the change time, which the replacement is checked
    // against); nullopt when they could not be listed.
    std::optional<std::vector<std::string>> attributes;
    OpenFolder home;
    std::string homeName;
    // Whether the file, whose status now is `now` (looked at by handle, or by a name found to
    // lead to it), is still as when opened: see InputFile::Unchanged.
    bool UnchangedAs(const struct stat& now, bool moved) const;
    ~Handle() {
        // The lease goes with the descriptor: giving it back first measured no cheaper, and
        // costs a system call a file.
        if (fd >= 0) {
            close(fd);
        }
    }
};

} // namespace qinghe::platform
