#include "platform/AtomicWrite.h"

#include <algorithm>
#include <optional>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace qinghe::platform {

namespace {

constexpr std::string_view kTempPrefix = ".~qinghe-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr int kNameAttempts = 10;

WriteOutcome Failure(const std::string& what, int error) {
    return {false, what + "（" + std::strerror(error) + "）", {}};
}

// The folder and the name of a path; a bare name lies in ".", a name under the root in "/".
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The named temporary file that exists at the moment, if any, for the signal handler below: a run
// stopped with Ctrl+C or killed with SIGTERM removes it on the way out.
volatile std::sig_atomic_t pendingSet = 0;
int pendingFolder = -1;
char pendingName[64];
struct sigaction previousInt, previousTerm;

void RemovePendingAndStop(int signal) {
    if (pendingSet != 0) {
        unlinkat(pendingFolder, pendingName, 0);
    }
    sigaction(signal, signal == SIGINT ? &previousInt : &previousTerm, nullptr);
    raise(signal);
}

// Marks a named temporary file for removal should the process be stopped before it is renamed
// or removed; the mark goes with the object.
class PendingTemporary {
public:
    PendingTemporary(int folder, const std::string& name) {
        static const bool installed = [] {
            struct sigaction action {};
            action.sa_handler = RemovePendingAndStop;
            sigemptyset(&action.sa_mask);
            sigaction(SIGINT, &action, &previousInt);
            sigaction(SIGTERM, &action, &previousTerm);
            return true;
        }();
        (void)installed;
        pendingSet = 0;
        pendingFolder = folder;
        name.copy(pendingName, sizeof pendingName - 1);
        pendingName[std::min(name.size(), sizeof pendingName - 1)] = '\0';
        pendingSet = 1;
    }
    ~PendingTemporary() { pendingSet = 0; }
    PendingTemporary(const PendingTemporary&) = delete;
    PendingTemporary& operator=(const PendingTemporary&) = delete;
};

// Gives an unnamed (O_TMPFILE) file a name in the folder; fails with EEXIST when it is taken.
bool NameAnonymousFile(int fd, int folderFd, const std::string& name) {
    // Through /proc no privilege is needed; AT_EMPTY_PATH is the way when /proc is missing.
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    return errno != EEXIST && linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0;
}

} // namespace

bool IsTemporaryName(std::string_view name) {
    return name.size() > kTempPrefix.size() + kTempSuffix.size() && name.starts_with(kTempPrefix) &&
           name.ends_with(kTempSuffix);
}

AtomicWriter::AtomicWriter() : pid_(getpid()) {}

AtomicWriter::~AtomicWriter() {
    if (folderFd_ >= 0) {
        close(folderFd_);
    }
}

int AtomicWriter::OpenFolder(const std::string& folder) {
    if (folderFd_ >= 0 && folder == folder_) {
        return folderFd_;
    }
    if (folderFd_ >= 0) {
        close(folderFd_);
    }
    // O_PATH: enough for the *at calls, and works in a folder we may write but not list.
    folderFd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    folder_ = folderFd_ >= 0 ? folder : std::string();
    if (folderFd_ >= 0 && cleaned_.insert(folder).second) {
        RemoveStaleTemporaries(folder);
    }
    return folderFd_;
}

void AtomicWriter::RemoveStaleTemporaries(const std::string& folder) const {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!IsTemporaryName(name)) {
            continue;
        }
        // ".~qinghe-<pid>-<n>.tmp": left by a process that is gone, or it is still writing.
        const std::string_view rest = name.substr(kTempPrefix.size());
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        const bool gone = error == std::errc() && *end == '-' && pid > 0 && pid != pid_ &&
                          kill(pid, 0) != 0 && errno == ESRCH;
        if (gone) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

WriteOutcome AtomicWriter::Write(const std::string& path, std::string_view bytes,
                                 bool followLink) {
    auto [folder, name] = SplitPath(path);
    int dir = OpenFolder(folder);
    if (dir < 0) {
        return Failure("无法打开目标文件夹", errno);
    }
    struct stat info;
    bool exists = fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(info.st_mode) && !followLink) {
        return {false, "目标是链接", {}};
    }
    if (exists && S_ISLNK(info.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            return Failure("链接无法解析", errno);
        }
        std::tie(folder, name) = SplitPath(real);
        std::free(real);
        dir = OpenFolder(folder);
        if (dir < 0) {
            return Failure("无法打开目标文件夹", errno);
        }
        exists = fstatat(dir, name.c_str(), &info, 0) == 0;
    }
    if (!exists && errno != ENOENT) {
        return Failure("无法访问目标", errno);
    }
    if (exists) {
        if (!S_ISREG(info.st_mode)) {
            return {false, "目标不是普通文件", {}};
        }
        // A read-only file is left alone even though renaming over it would succeed (and even
        // for root): the user marked it so.
        if ((info.st_mode & 0222) == 0 || faccessat(dir, name.c_str(), W_OK, 0) != 0) {
            return {false, "目标文件只读", {}};
        }
    }

    // New files get 0666 less the umask, as any created file; existing ones their own bits below.
    int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    bool anonymous = fd >= 0;
    bool named = false; // whether tempName exists and must go on failure
    std::string tempName;
    std::optional<PendingTemporary> pending; // while tempName exists
    auto nextTempName = [&] {
        tempName = std::string(kTempPrefix) + std::to_string(pid_) + "-" +
                   std::to_string(counter_++) + std::string(kTempSuffix);
    };
    if (!anonymous) {
        // File systems without O_TMPFILE: a named temporary file, which a kill can leave behind
        // under a name that IsTemporaryName recognises. A name left by an earlier process of the
        // same pid is stepped over.
        for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
            nextTempName();
            pending.emplace(dir, tempName); // before it exists: a stop in between finds it too
            fd = openat(dir, tempName.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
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
            unlinkat(dir, tempName.c_str(), 0);
        }
        return Failure(what, error);
    };
    if (!platform::WriteAll(fd, bytes)) {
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
    if (anonymous && !exists) {
        // Nothing to replace: linking the finished file under its own name is atomic already and
        // spares a rename. Should the name have appeared meanwhile, replace it as below.
        if (NameAnonymousFile(fd, dir, name)) {
            if (close(fd) != 0) {
                int error = errno;
                unlinkat(dir, name.c_str(), 0);
                return Failure("写入失败", error);
            }
            written_.insert(folder);
            return {true, {}, folder};
        }
        if (errno != EEXIST) {
            return discard("无法在目标文件夹中写入");
        }
    }
    for (int attempt = 0; anonymous && !named && attempt < kNameAttempts; ++attempt) {
        nextTempName();
        pending.emplace(dir, tempName);
        named = NameAnonymousFile(fd, dir, tempName);
        if (!named && errno != EEXIST) {
            break;
        }
    }
    if (!named) {
        return discard("无法在目标文件夹中写入");
    }
    int closed = close(fd);
    fd = -1;
    if (closed != 0) {
        return discard("写入失败");
    }
    if (renameat(dir, tempName.c_str(), dir, name.c_str()) != 0) {
        return discard("无法替换目标");
    }
    written_.insert(folder);
    return {true, {}, folder};
}

void AtomicWriter::SyncWritten() {
    std::vector<dev_t> synced;
    for (const std::string& folder : written_) {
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
    written_.clear();
}

} // namespace qinghe::platform
