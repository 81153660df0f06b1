#include "batch/AtomicWrite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "batch/FolderList.h"

namespace qinghe::batch {

namespace {

constexpr std::string_view kTempPrefix = ".~qinghe-";
constexpr std::string_view kTempSuffix = ".tmp";

WriteOutcome Failure(const std::string& what, int error) {
    return {false, what + "（" + std::strerror(error) + "）", {}};
}

// Unique within the process; the pid keeps processes apart.
std::string TemporaryPath(const std::string& folder) {
    static std::atomic<unsigned long> counter{0};
    return folder + "/" + std::string(kTempPrefix) + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + std::string(kTempSuffix);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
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

// Gives an unnamed (O_TMPFILE) file a name in the folder so that it can be renamed.
bool NameAnonymousFile(int fd, const std::string& tempPath) {
    // Through /proc no privilege is needed; AT_EMPTY_PATH is the way when /proc is missing.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempPath.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    return linkat(fd, "", AT_FDCWD, tempPath.c_str(), AT_EMPTY_PATH) == 0;
}

} // namespace

bool IsTemporaryName(std::string_view name) {
    return name.size() > kTempPrefix.size() + kTempSuffix.size() && name.starts_with(kTempPrefix) &&
           name.ends_with(kTempSuffix);
}

WriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes) {
    std::string target = path;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            return Failure("链接无法解析", errno);
        }
        target = real;
        std::free(real);
    }
    bool exists = stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        return Failure("无法访问目标", errno);
    }
    if (exists) {
        if (!S_ISREG(info.st_mode)) {
            return {false, "目标不是普通文件", {}};
        }
        // A read-only file is left alone even though renaming over it would succeed (and even
        // for root): the user marked it so.
        if ((info.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
            return {false, "目标文件只读", {}};
        }
    }
    std::string folder =
        target.find('/') == std::string::npos ? std::string(".") : DirectoryPart(target);
    if (folder.empty()) {
        folder.push_back('/');  // a file right under the root
    }

    // New files get 0666 less the umask, as any created file; existing ones their own bits below.
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    bool anonymous = fd >= 0;
    bool named = false;  // whether tempPath exists and must go on failure
    std::string tempPath = TemporaryPath(folder);
    if (!anonymous) {
        // File systems without O_TMPFILE: a named temporary file, which a kill can leave behind
        // under a name that IsTemporaryName recognises. A name left by an earlier process of the
        // same pid is stepped over.
        for (int attempt = 0; fd < 0 && attempt < 10; ++attempt) {
            tempPath = TemporaryPath(folder);
            fd = open(tempPath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) {
                break;
            }
        }
        if (fd < 0) {
            return Failure("无法在目标文件夹中写入", errno);
        }
        named = true;
    }
    auto discard = [&](const char* what) {
        int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        if (named) {
            unlink(tempPath.c_str());
        }
        return Failure(what, error);
    };
    if (!WriteAll(fd, bytes)) {
        return discard("写入失败");
    }
    if (exists) {
        // fchown may clear set-id bits, so it comes first; it fails harmlessly when not allowed.
        if (info.st_uid != geteuid() || info.st_gid != getegid()) {
            (void)fchown(fd, info.st_uid, info.st_gid);
        }
        if (fchmod(fd, info.st_mode & 07777) != 0) {
            return discard("无法设置权限");
        }
    }
    if (anonymous) {
        for (int attempt = 0; !named && attempt < 10; ++attempt) {
            if (attempt > 0) {
                tempPath = TemporaryPath(folder);
            }
            named = NameAnonymousFile(fd, tempPath);
            if (!named && errno != EEXIST) {
                break;
            }
        }
        if (!named) {
            return discard("无法在目标文件夹中写入");
        }
    }
    int closed = close(fd);
    fd = -1;
    if (closed != 0) {
        return discard("写入失败");
    }
    if (rename(tempPath.c_str(), target.c_str()) != 0) {
        return discard("无法替换目标");
    }
    return {true, {}, folder};
}

void SyncFolders(const std::set<std::string>& folders) {
    std::vector<dev_t> synced;
    for (const std::string& folder : folders) {
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info;
        if (fstat(fd, &info) == 0 &&
            std::find(synced.begin(), synced.end(), info.st_dev) == synced.end()) {
            syncfs(fd);
            synced.push_back(info.st_dev);
        }
        close(fd);
    }
}

} // namespace qinghe::batch
