#include "platform/Spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "platform/AtomicWrite.h"
#include "platform/Memory.h"
#include "platform/posix/PosixIo.h"

namespace qinghe::platform {

struct TemporaryFile::Handle {
    int fd = -1;
    std::string folder;
    Reason why;
    ~Handle() {
        if (fd >= 0) {
            close(fd);
        }
    }
    bool Fail() {
        why = "临时文件夹 " + folder + "：" + ErrorText(errno);
        return false;
    }
};

TemporaryFile::TemporaryFile() : handle_(std::make_unique<Handle>()) {}
TemporaryFile::~TemporaryFile() = default;
TemporaryFile::TemporaryFile(TemporaryFile&&) noexcept = default;
TemporaryFile& TemporaryFile::operator=(TemporaryFile&&) noexcept = default;

TemporaryFile TemporaryFile::Create() {
    IgnoreFileSizeSignal(); // a write beyond the file-size limit fails instead of ending us
    TemporaryFile file;
    Handle& h = *file.handle_;
    const char* folder = std::getenv("TMPDIR");
    h.folder = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    h.fd = open(h.folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (h.fd < 0) {
        // File systems without unnamed files: a named one (mode 0600), its name removed at once.
        std::string name = h.folder + "/qinghe-spool-XXXXXX";
        h.fd = mkostemp(name.data(), O_CLOEXEC);
        if (h.fd >= 0) {
            unlink(name.c_str());
        }
    }
    if (h.fd < 0) {
        h.Fail();
    }
    return file;
}

bool TemporaryFile::Valid() const {
    return handle_ && handle_->fd >= 0;
}

const Reason& TemporaryFile::Why() const {
    return handle_->why;
}

bool TemporaryFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size(), 1u << 30);
        const ssize_t n = pwrite(handle_->fd, bytes.data(), chunk, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            errno = n == 0 ? ENOSPC : errno; // nothing written is no progress either
            return handle_->Fail();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool TemporaryFile::ReadAt(std::uint64_t offset, std::size_t count, std::string& out) {
    return platform::ReadAt(handle_->fd, offset, count, out) || handle_->Fail();
}

bool TemporaryFile::Empty() {
    return ftruncate(handle_->fd, 0) == 0 || handle_->Fail();
}

} // namespace qinghe::platform
