#include "platform/StandardFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Memory.h"
#include "platform/posix/PosixIo.h"

namespace qinghe::platform {

namespace {

// A standard descriptor that is a regular file not open for `refused` access only (O_WRONLY for
// reading, O_RDONLY for writing): its status flags, offset and what it is. False for anything
// else.
bool RegularFile(int fd, int refused, int& flags, std::uint64_t& offset, FileIdentity& identity) {
    struct stat info {};
    flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == refused || fstat(fd, &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        return false;
    }
    const off_t at = lseek(fd, 0, SEEK_CUR);
    offset = static_cast<std::uint64_t>(at);
    identity = IdentityOfStat(info);
    return at >= 0;
}

} // namespace

struct StandardInputFile::Handle {
    int fd = -1;
    std::uint64_t start = 0; // the offset it stood at
    std::uint64_t size = 0;  // from there to the end
    FileIdentity identity;
    Reason why;
};

StandardInputFile::StandardInputFile() : handle_(std::make_unique<Handle>()) {}
StandardInputFile::~StandardInputFile() = default;
StandardInputFile::StandardInputFile(StandardInputFile&&) noexcept = default;
StandardInputFile& StandardInputFile::operator=(StandardInputFile&&) noexcept = default;

StandardInputFile StandardInputFile::Open() {
    StandardInputFile file;
    Handle& h = *file.handle_;
    int flags = 0;
    if (RegularFile(STDIN_FILENO, O_WRONLY, flags, h.start, h.identity)) {
        h.fd = STDIN_FILENO;
        h.size = h.identity.size - std::min<std::uint64_t>(h.start, h.identity.size);
    }
    return file;
}

bool StandardInputFile::Valid() const {
    return handle_ && handle_->fd >= 0;
}

const Reason& StandardInputFile::Why() const {
    return handle_->why;
}

std::uint64_t StandardInputFile::Size() const {
    return handle_->size;
}

// By position (pread), so that the offset other programs share stays where it was.
bool StandardInputFile::ReadAt(std::uint64_t offset, std::size_t count, std::string& out) {
    Handle& h = *handle_;
    offset = std::min(offset, h.size);
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, h.size - offset));
    if (!platform::ReadAt(h.fd, h.start + offset, count, out)) {
        h.why = ErrorText(errno);
        return false;
    }
    return true;
}

bool StandardInputFile::Unchanged() const {
    struct stat now {};
    return fstat(handle_->fd, &now) == 0 && IdentityOfStat(now).SameContentAs(handle_->identity);
}

void StandardInputFile::SkipToEnd() {
    lseek(handle_->fd, static_cast<off_t>(handle_->start + handle_->size), SEEK_SET);
}

struct StandardOutputFile::Handle {
    int fd = -1;
    std::uint64_t start = 0;  // the file's length when opened
    std::uint64_t offset = 0; // its offset then (appending: wherever it stood)
    Reason why;
};

StandardOutputFile::StandardOutputFile() : handle_(std::make_unique<Handle>()) {}
StandardOutputFile::~StandardOutputFile() = default;
StandardOutputFile::StandardOutputFile(StandardOutputFile&&) noexcept = default;
StandardOutputFile& StandardOutputFile::operator=(StandardOutputFile&&) noexcept = default;

StandardOutputFile StandardOutputFile::Open() {
    StandardOutputFile file;
    Handle& h = *file.handle_;
    int flags = 0;
    FileIdentity identity;
    if (!RegularFile(STDOUT_FILENO, O_RDONLY, flags, h.offset, identity) ||
        ((flags & O_APPEND) == 0 && h.offset != identity.size)) {
        return file;
    }
    struct stat input {};
    if (fstat(STDIN_FILENO, &input) == 0 && IdentityOfStat(input).SameFileAs(identity)) {
        return file;
    }
    h.fd = STDOUT_FILENO;
    h.start = identity.size;
    return file;
}

bool StandardOutputFile::Valid() const {
    return handle_ && handle_->fd >= 0;
}

const Reason& StandardOutputFile::Why() const {
    return handle_->why;
}

// At the offset, which appending moves to the end first and a write moves past what it wrote,
// as a stream's writes would.
bool StandardOutputFile::Append(std::string_view bytes) {
    if (WriteAll(handle_->fd, bytes)) {
        return true;
    }
    handle_->why = ErrorText(errno);
    return false;
}

bool StandardOutputFile::Restart() {
    Handle& h = *handle_;
    if (ftruncate(h.fd, static_cast<off_t>(h.start)) != 0 ||
        lseek(h.fd, static_cast<off_t>(h.offset), SEEK_SET) < 0) {
        h.why = ErrorText(errno);
        return false;
    }
    return true;
}

} // namespace qinghe::platform
