#include "platform/AtomicWrite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/posix/PosixIo.h"

namespace qinghe::platform {

namespace {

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
            // A signal the process ignores (started in the background) stays ignored.
            struct sigaction action {};
            action.sa_handler = RemovePendingAndStop;
            sigemptyset(&action.sa_mask);
            for (auto [signal, previous] :
                 {std::pair{SIGINT, &previousInt}, std::pair{SIGTERM, &previousTerm}}) {
                if (sigaction(signal, nullptr, previous) == 0 && previous->sa_handler != SIG_IGN) {
                    sigaction(signal, &action, nullptr);
                }
            }
            return true;
        }();
        (void)installed;
        pendingSet = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst); // the handler sees a whole name
        pendingFolder = folder;
        name.copy(pendingName, sizeof pendingName - 1);
        pendingName[std::min(name.size(), sizeof pendingName - 1)] = '\0';
        std::atomic_signal_fence(std::memory_order_seq_cst);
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

// The file a write replaces or creates: its folder (open) and name, links followed when allowed,
// and what is there now.
struct WriteTarget {
    std::string folder;
    std::string name;
    int dir = -1;
    bool exists = false;
    struct stat info {};
};

class AtomicWriter::Impl {
public:
    Impl() : pid_(getpid()) {}
    ~Impl() {
        if (folderFd_ >= 0) {
            close(folderFd_);
        }
    }
    WriteOutcome Write(const std::string& path, std::string_view bytes, bool followLink);
    void SyncWritten();

private:
    class Temporary;
    // Where path leads and what is there; a refusal when nothing may be written there.
    std::optional<WriteOutcome> Locate(const std::string& path, bool followLink,
                                       WriteTarget& target);
    int OpenFolder(const std::string& folder);
    // Removes the temporary files a killed process left in the folder (the first time it is used).
    void RemoveStaleTemporaries(const std::string& folder) const;

    pid_t pid_;
    unsigned long counter_ = 0;
    std::string folder_; // the folder folderFd_ stands for
    int folderFd_ = -1;
    std::set<std::string> written_;
    std::set<std::string> cleaned_; // folders already rid of stale temporary files
};

int AtomicWriter::Impl::OpenFolder(const std::string& folder) {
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

void AtomicWriter::Impl::RemoveStaleTemporaries(const std::string& folder) const {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        // Left by a process that is gone, or it is still writing.
        const auto pid = static_cast<pid_t>(TemporaryOwner(name));
        const bool gone = pid > 0 && pid != pid_ && kill(pid, 0) != 0 && errno == ESRCH;
        if (gone) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}


std::optional<WriteOutcome> AtomicWriter::Impl::Locate(const std::string& path,
                                                       bool followLink, WriteTarget& target) {
    std::tie(target.folder, target.name) = SplitPath(path);
    target.dir = OpenFolder(target.folder);
    if (target.dir < 0) {
        return Failure("无法打开目标文件夹", errno);
    }
    target.exists =
        fstatat(target.dir, target.name.c_str(), &target.info, AT_SYMLINK_NOFOLLOW) == 0;
    if (target.exists && S_ISLNK(target.info.st_mode)) {
        if (!followLink) {
            return WriteOutcome{false, "目标是链接", {}};
        }
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            return Failure("链接无法解析", errno);
        }
        std::tie(target.folder, target.name) = SplitPath(real);
        std::free(real);
        target.dir = OpenFolder(target.folder);
        if (target.dir < 0) {
            return Failure("无法打开目标文件夹", errno);
        }
        target.exists = fstatat(target.dir, target.name.c_str(), &target.info, 0) == 0;
    }
    if (!target.exists && errno != ENOENT) {
        return Failure("无法访问目标", errno);
    }
    if (target.exists && !S_ISREG(target.info.st_mode)) {
        return WriteOutcome{false, "目标不是普通文件", {}};
    }
    // A read-only file is left alone even though renaming over it would succeed (and even for
    // root): the user marked it so.
    if (target.exists && ((target.info.st_mode & 0222) == 0 ||
                          faccessat(target.dir, target.name.c_str(), W_OK, 0) != 0)) {
        return WriteOutcome{false, "目标文件只读", {}};
    }
    return std::nullopt;
}

// The new content on its way: an unnamed file where the file system has them, else (or once it
// is linked for a rename) a named one, which goes again on every way out that does not rename it.
class AtomicWriter::Impl::Temporary {
public:
    Temporary(Impl& writer, int dir) : writer_(writer), dir_(dir) {}
    ~Temporary() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (named_) {
            unlinkat(dir_, name_.c_str(), 0);
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // New files get 0666 less the umask, as any created file.
    bool Create() {
        fd_ = openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            return true;
        }
        // File systems without O_TMPFILE: a named temporary file, which a kill can leave behind
        // under a name that IsTemporaryName recognises. A name left by an earlier process of the
        // same pid is stepped over.
        return NameWith([this] {
            fd_ = openat(dir_, name_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            return fd_ >= 0;
        });
    }

    // The content, and for a file replaced its owner and permission bits.
    std::optional<WriteOutcome> Fill(std::string_view bytes, const WriteTarget& target) {
        if (!WriteAll(fd_, bytes)) {
            return Failure("写入失败", errno);
        }
        if (target.exists) {
            // fchown may clear set-id bits, so it comes first; it fails harmlessly when not
            // allowed.
            if (target.info.st_uid != geteuid() || target.info.st_gid != getegid()) {
                (void)fchown(fd_, target.info.st_uid, target.info.st_gid);
            }
            if (fchmod(fd_, target.info.st_mode & 07777) != 0) {
                return Failure("无法设置权限", errno);
            }
        }
        return std::nullopt;
    }

    // Puts the content under the target's name. Nothing to replace: linking the unnamed file
    // under that name is atomic already and spares a rename (should the name have appeared
    // meanwhile, it is replaced as any other). Otherwise a named file is renamed over it.
    std::optional<WriteOutcome> Publish(const WriteTarget& target) {
        if (!named_ && !target.exists) {
            if (NameAnonymousFile(fd_, dir_, target.name)) {
                const int closed = close(fd_);
                fd_ = -1;
                if (closed != 0) {
                    const int error = errno;
                    unlinkat(dir_, target.name.c_str(), 0);
                    return Failure("写入失败", error);
                }
                return std::nullopt;
            }
            if (errno != EEXIST) {
                return Failure("无法在目标文件夹中写入", errno);
            }
        }
        if (!named_ && !NameWith([this] { return NameAnonymousFile(fd_, dir_, name_); })) {
            return Failure("无法在目标文件夹中写入", errno);
        }
        const int closed = close(fd_);
        fd_ = -1;
        if (closed != 0) {
            return Failure("写入失败", errno);
        }
        if (renameat(dir_, name_.c_str(), dir_, target.name.c_str()) != 0) {
            return Failure("无法替换目标", errno);
        }
        named_ = false; // it is the target now
        return std::nullopt;
    }

private:
    // Gives the file a name of ours with make(), marked for removal on SIGINT and SIGTERM from
    // before it exists; tries a few names while they are taken.
    template <class Make> bool NameWith(Make make) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            name_ = TemporaryName(static_cast<unsigned long>(writer_.pid_), writer_.counter_++);
            pending_.emplace(dir_, name_);
            if (make()) {
                named_ = true;
                return true;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        pending_.reset();
        return false;
    }

    Impl& writer_;
    int dir_;
    int fd_ = -1;
    bool named_ = false; // name_ exists and goes when this does
    std::string name_;
    std::optional<PendingTemporary> pending_;
};

WriteOutcome AtomicWriter::Impl::Write(const std::string& path, std::string_view bytes, bool followLink) {
    WriteTarget target;
    if (std::optional<WriteOutcome> refused = Locate(path, followLink, target)) {
        return *refused;
    }
    Temporary temporary(*this, target.dir);
    if (!temporary.Create()) {
        return Failure("无法在目标文件夹中写入", errno);
    }
    std::optional<WriteOutcome> failed = temporary.Fill(bytes, target);
    failed = failed ? failed : temporary.Publish(target);
    if (failed) {
        return *failed;
    }
    written_.insert(target.folder);
    return {true, {}, target.folder};
}

void AtomicWriter::Impl::SyncWritten() {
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


AtomicWriter::AtomicWriter() : impl_(std::make_unique<Impl>()) {}
AtomicWriter::~AtomicWriter() = default;

WriteOutcome AtomicWriter::Write(const std::string& path, std::string_view bytes, bool followLink) {
    return impl_->Write(path, bytes, followLink);
}

void AtomicWriter::SyncWritten() {
    impl_->SyncWritten();
}

} // namespace qinghe::platform
