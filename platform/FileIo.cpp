#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CodePage.h"

namespace qinghe::platform {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

bool ReadAll(int fd, std::size_t size, std::string& out) {
    out.clear();
    ReserveLarge(out, size);
    out.resize(size);
    std::size_t got = 0;
    while (got < out.size()) {
        // One read per GiB: a single read() moves at most about 2 GiB.
        const std::size_t chunk = std::min<std::size_t>(out.size() - got, 1u << 30);
        const ssize_t n = ::read(fd, out.data() + got, chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break; // the file shrank meanwhile: keep what is there
        }
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

} // namespace

bool ReadWholeFile(const std::string& path, FileAccess access, std::string& out) {
    // O_NONBLOCK: opening a FIFO or device must never wait.
    const int mode = access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY;
    const int fd = ::open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    ReadAll(fd, static_cast<std::size_t>(st.st_size), out);
    ::close(fd);
    return ok;
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = static_cast<unsigned long long>(st.st_size);
    identity.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.links = st.st_nlink;
    identity.regular = S_ISREG(st.st_mode);
    return true;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool ResolvesWithin(const std::string& path, const std::string& folder) {
    char* target = ::realpath(path.c_str(), nullptr);
    char* root = ::realpath(folder.c_str(), nullptr);
    bool within = false;
    if (target != nullptr && root != nullptr) {
        const std::string_view t = target;
        std::string r = root;
        if (r.back() != '/') {
            r.push_back('/');
        }
        within = t.starts_with(r);
    }
    std::free(target);
    std::free(root);
    return within;
}

} // namespace qinghe::platform
