#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/AtomicWrite.h"
#include "platform/Memory.h"
#include "platform/posix/PosixIo.h"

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

FileIdentity IdentityOfStat(const struct stat& st) {
    FileIdentity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = static_cast<unsigned long long>(st.st_size);
    identity.modifiedNs =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity.changedNs =
        static_cast<long long>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    identity.links = st.st_nlink;
    identity.permissions = st.st_mode & 07777;
    identity.owner = st.st_uid;
    identity.group = st.st_gid;
    identity.regular = S_ISREG(st.st_mode);
    return identity;
}

std::optional<std::vector<std::string>> AttributeNames(int fd) {
    // Most files have few names or none: one call reads them, a second asks for the room first
    // only when they do not fit.
    std::string names(256, '\0');
    for (;;) {
        const ssize_t got = flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno == ENOTSUP) {
            return std::vector<std::string>{};
        }
        const ssize_t size = errno == ERANGE ? flistxattr(fd, nullptr, 0) : -1;
        if (size < 0) {
            return std::nullopt;
        }
        names.resize(static_cast<std::size_t>(size));
    }
    std::vector<std::string> list;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        list.emplace_back(names.c_str() + at);
    }
    return list;
}

bool ReadAt(int fd, std::uint64_t offset, std::size_t size, std::string& out) {
    SizeForOverwrite(out, size);
    std::size_t got = 0;
    while (got < out.size()) {
        // One read per GiB: a single read moves at most about 2 GiB.
        const std::size_t chunk = std::min<std::size_t>(out.size() - got, 1u << 30);
        const ssize_t n = ::pread(fd, out.data() + got, chunk, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break; // the file ends sooner (it shrank meanwhile): keep what is there
        }
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

bool ReadWholeFile(const std::string& path, FileAccess access, std::string& out) {
    // O_NONBLOCK: opening a FIFO or device must never wait.
    const int mode = access == FileAccess::ReadWrite ? O_RDWR : O_RDONLY;
    const int fd = ::open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    ReadAt(fd, 0, static_cast<std::size_t>(st.st_size), out);
    ::close(fd);
    return ok;
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    identity = IdentityOfStat(st);
    return true;
}

bool SetModifiedTime(const std::string& path, long long modifiedNs) {
    // The access time is left as it is.
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(modifiedNs / 1000000000), static_cast<long>(modifiedNs % 1000000000)}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> paths;
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/') {
        prefix += '/';
    }
    DIR* dir = opendir(prefix.c_str());
    if (dir == nullptr) {
        return paths;
    }
    while (const dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == ".." || IsTemporaryName(name) ||
            !MatchesPattern(name, pattern)) {
            continue;
        }
        std::string path = prefix + std::string(name);
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // stat follows the link: a link to a regular file is listed, a dangling one is not.
            struct stat info;
            regular = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        }
        if (regular) {
            paths.push_back(std::move(path));
        }
    }
    closedir(dir);
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool CreateDirectoryPath(const std::string& path) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (slash == 0) {
            continue; // the root
        }
        std::string prefix = path.substr(0, slash);
        struct stat info;
        if (stat(prefix.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                return false;
            }
            continue;
        }
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

bool FolderWritable(const std::string& folder) {
    return ::access(folder.c_str(), W_OK) == 0;
}

bool FileWritable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 &&
           ::access(path.c_str(), W_OK) == 0;
}

std::string ProgramPath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

bool ErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

} // namespace qinghe::platform
