#include "platform/AtomicWrite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/posix/FolderHandles.h"
#include "platform/posix/PosixIo.h"

namespace qinghe::platform {

namespace {

constexpr int kNameAttempts = 10;

// The number of the next temporary name, one count for the process: writers working at once on
// other threads never try each other's names.
std::atomic<unsigned long> nextTemporary{0};

WriteOutcome Failure(const std::string& what, int error) {
    const auto code = static_cast<unsigned long>(error);
    return {
        false, what + "（" + ErrorText(code) + "）", {}, WriteOutcome::Failed, KindOfError(code)};
}

WriteOutcome Refusal(const char* why, WriteOutcome::Status status = WriteOutcome::Failed) {
    return {false, why, {}, status};
}

// The folder and the name of a path; a bare name lies in ".", a name under the root in "/".
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// The named temporary files that exist at the moment, for the signal handler below: a run stopped
// with Ctrl+C or killed with SIGTERM removes them on the way out. One slot for each thread that
// writes at a time (a batch stages on one while it commits on another); a name that finds no slot
// free is left for a later run to clean, as after a kill.
struct PendingSlot {
    std::atomic<bool> taken{false};
    std::atomic<int> set{0}; // the handler reads folder and name only while set
    int folder = -1;
    char name[64];
};
PendingSlot pendingSlots[4];
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");
struct sigaction previousInt, previousTerm;

void RemovePendingAndStop(int signal) {
    for (const PendingSlot& slot : pendingSlots) {
        if (slot.set.load(std::memory_order_acquire) != 0) {
            unlinkat(slot.folder, slot.name, 0);
        }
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
        for (PendingSlot& slot : pendingSlots) {
            if (!slot.taken.exchange(true, std::memory_order_acquire)) {
                slot_ = &slot;
                break;
            }
        }
        if (slot_ == nullptr) {
            return;
        }
        slot_->folder = folder;
        name.copy(slot_->name, sizeof slot_->name - 1);
        slot_->name[std::min(name.size(), sizeof slot_->name - 1)] = '\0';
        slot_->set.store(1, std::memory_order_release); // the handler sees a whole name
    }
    ~PendingTemporary() {
        if (slot_ != nullptr) {
            slot_->set.store(0, std::memory_order_release);
            slot_->taken.store(false, std::memory_order_release);
        }
    }
    PendingTemporary(const PendingTemporary&) = delete;
    PendingTemporary& operator=(const PendingTemporary&) = delete;

private:
    PendingSlot* slot_ = nullptr;
};

// Gives an unnamed (O_TMPFILE) file a name in the folder; fails with EEXIST when it is taken.
bool NameAnonymousFile(int fd, int folderFd, const std::string& name) {
    // AT_EMPTY_PATH spares a walk through /proc, but kernels before 6.10 allow it only with a
    // privilege (ENOENT without it); through /proc none is needed. Which one works is learnt once.
    static std::atomic<bool> emptyPathRefused{false};
    if (!emptyPathRefused) {
        if (linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0) {
            return true;
        }
        if (errno != ENOENT) {
            return false;
        }
        emptyPathRefused = true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The process's umask, read without changing it where the system tells it.
mode_t Umask() {
    static const mode_t mask = [] {
        if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
            char line[128];
            unsigned value = 0;
            bool found = false;
            while (!found && std::fgets(line, sizeof line, status) != nullptr) {
                found = std::sscanf(line, "Umask: %o", &value) == 1;
            }
            std::fclose(status);
            if (found) {
                return static_cast<mode_t>(value);
            }
        }
        const mode_t value = umask(022);
        umask(value);
        return value;
    }();
    return mask;
}

// Gives a file exactly the extended attributes of another, ACLs among them: what it got from its
// folder (a default ACL, which could let others read it) goes, what the other has comes. known
// are the other's names where they were read already. False when one could not be removed, read
// or set.
bool SameAttributes(int from, const std::optional<std::vector<std::string>>& known, int to) {
    std::optional<std::vector<std::string>> listed;
    const auto& wanted = known ? known : (listed = AttributeNames(from));
    const auto present = AttributeNames(to);
    if (!wanted || !present) {
        return false;
    }
    for (const std::string& name : *present) {
        if (std::find(wanted->begin(), wanted->end(), name) == wanted->end() &&
            fremovexattr(to, name.c_str()) != 0) {
            return false;
        }
    }
    std::string value;
    for (const std::string& name : *wanted) {
        ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
        value.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        size = size < 0 ? size : fgetxattr(from, name.c_str(), value.data(), value.size());
        if (size < 0 ||
            fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) {
            return false;
        }
    }
    return true;
}

// What a folder gives the files made in it: whether a default ACL, which becomes their ACL.
struct FolderTraits {
    bool defaultAcl = true; // unknown: taken to have one
};

// The permission bits of a copy of source: its own less the umask; only the owner's under an ACL,
// where the group bits are its mask, not what the file's group may do.
mode_t CopyMode(const FileIdentity& source) {
    const mode_t mode = static_cast<mode_t>(source.permissions & 0777 & ~Umask());
    return source.accessList ? mode & 0700 : mode;
}

// Gives a copy, made as `made` says, the permission bits of its source (CopyMode) and nothing its
// folder would add: an ACL inherited from the folder goes, and where a set-group-id folder gave it
// a group other than the source's, it gets the source's group, or no group access at all.
std::optional<WriteOutcome> NoMoreReadableThan(int fd, const struct stat& made,
                                               const FileIdentity& source,
                                               const FolderTraits& folder) {
    mode_t mode = CopyMode(source);
    // The group the file system gave it (the folder's, or on some mounts always the folder's).
    if (made.st_gid != source.group &&
        fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(source.group)) != 0) {
        mode &= ~static_cast<mode_t>(070);
    }
    if (folder.defaultAcl && fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
        return Failure("无法去掉继承的 ACL", errno);
    }
    if ((made.st_mode & 07777) != mode && fchmod(fd, mode) != 0) {
        return Failure("无法设置权限", errno);
    }
    return std::nullopt;
}

} // namespace

void IgnoreFileSizeSignal() {
    static const bool done = [] {
        struct sigaction previous {};
        if (sigaction(SIGXFSZ, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL) {
            signal(SIGXFSZ, SIG_IGN);
        }
        return true;
    }();
    (void)done;
}

// The file a write by path replaces or creates: its folder (open) and name, links followed when
// allowed, and what is there now.
struct WriteTarget {
    std::string folder;
    std::string name;
    int dir = -1;
    bool exists = false;
    struct stat info {};
};

class AtomicWriter::Impl {
public:
    Impl() : pid_(getpid()) { IgnoreFileSizeSignal(); }
    ~Impl();
    WriteOutcome Write(const std::string& path, std::string_view bytes, bool followLink);
    WriteOutcome Stage(const InputFile& source, const Content& content,
                       const ReplaceOptions& options);
    std::vector<WriteOutcome> CommitStaged();
    WriteOutcome Create(const OpenFolder& folder, const std::string& name, const Content& content,
                        const FileIdentity& like, long long modifiedNs);
    std::string SyncWritten();

private:
    class Temporary;
    // Where path leads and what is there; a refusal when nothing may be written there.
    std::optional<WriteOutcome> Locate(const std::string& path, bool followLink,
                                       WriteTarget& target);
    int OpenFolder(const std::string& folder);
    // What a folder about to be written to gives the files made in it. The first time: removes
    // the temporary files that a killed process of this user left there, unless a listing found
    // none and nothing came into the folder since.
    const FolderTraits& Visit(int dir);
    const FolderTraits& Visit(const OpenFolder::Handle& folder);
    const FolderTraits& Visit(int dir, dev_t device, ino_t inode);

    pid_t pid_;
    std::string folder_; // the folder folderFd_ stands for
    int folderFd_ = -1;
    // Keeps a descriptor of each file system written to, for SyncWritten: the written file's
    // own (its folder's may be another file system's, on an overlay, or not open to us at all).
    void NoteFileSystem(dev_t device, int fd);
    std::vector<std::pair<dev_t, int>> written_; // a file of each file system written to
    std::string notNoted_; // why a file system written to could not be kept for the flush
    std::map<std::pair<dev_t, ino_t>, FolderTraits> visited_; // folders written to so far
    // Replacements written but not yet flushed nor in their files' places, in the order staged.
    struct Staged {
        std::unique_ptr<Temporary> temporary;
        const InputFile* source;
        std::string folder;
        dev_t device; // the replacement's file system
        ino_t inode;
    };
    std::vector<Staged> staged_;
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
    return folderFd_;
}

// A folder whose identity cannot be had is taken to give a default ACL, and not cleaned.
const FolderTraits kUnknownFolder{};

const FolderTraits& AtomicWriter::Impl::Visit(int dir) {
    struct stat info {};
    return fstat(dir, &info) == 0 ? Visit(dir, info.st_dev, info.st_ino) : kUnknownFolder;
}

const FolderTraits& AtomicWriter::Impl::Visit(const OpenFolder::Handle& folder) {
    dev_t device = 0;
    ino_t inode = 0;
    return folder.Where(device, inode) ? Visit(folder.fd, device, inode) : kUnknownFolder;
}

const FolderTraits& AtomicWriter::Impl::Visit(int dir, dev_t device, ino_t inode) {
    const auto [it, first] = visited_.try_emplace({device, inode});
    FolderTraits& traits = it->second;
    if (!first) {
        return traits;
    }
    traits.defaultAcl = fgetxattr(dir, "system.posix_acl_default", nullptr, 0) > 0 ||
                        (errno != ENODATA && errno != ENOTSUP);
    // A folder listed (as a run lists the folder it converts in place) showed none, and nothing
    // came into it since.
    struct stat now {};
    if (fstat(dir, &now) == 0 && UnchangedSinceListedWithoutTemporaries(now)) {
        return traits;
    }
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (listing == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return traits;
    }
    while (const dirent* entry = readdir(listing)) {
        // Left by a process of ours that is gone; another user's file of that name is theirs.
        const auto pid = static_cast<pid_t>(TemporaryOwner(entry->d_name));
        struct stat file {};
        const bool gone = pid > 0 && pid != pid_ && kill(pid, 0) != 0 && errno == ESRCH;
        if (gone && fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(file.st_mode) && file.st_uid == geteuid()) {
            unlinkat(fd, entry->d_name, 0);
        }
    }
    closedir(listing);
    return traits;
}

std::optional<WriteOutcome> AtomicWriter::Impl::Locate(const std::string& path, bool followLink,
                                                       WriteTarget& target) {
    std::tie(target.folder, target.name) = SplitPath(path);
    target.dir = OpenFolder(target.folder);
    if (target.dir < 0) {
        return Failure("无法打开目标文件夹", errno);
    }
    target.exists =
        fstatat(target.dir, target.name.c_str(), &target.info, AT_SYMLINK_NOFOLLOW) == 0;
    if (target.exists && S_ISLNK(target.info.st_mode)) {
        if (!followLink) {
            return Refusal("目标是链接");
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
        return Refusal("目标不是普通文件");
    }
    // A read-only file is left alone even though renaming over it would succeed (and even for
    // root): the user marked it so.
    if (target.exists && ((target.info.st_mode & 0222) == 0 ||
                          faccessat(target.dir, target.name.c_str(), W_OK, AT_EACCESS) != 0)) {
        return Refusal("目标文件只读");
    }
    return std::nullopt;
}

// The new content on its way: an unnamed file where the file system has them, else (or once it
// is linked for a rename) a named one, which goes again on every way out that does not put it in
// the target's place. Made with no access for others: it gets its permission bits when full.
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

    int fd() const { return fd_; }

    // An unnamed file is made with its permission bits: nobody else can reach it before it is
    // named, full. A named one gets them later.
    bool Create(mode_t mode) {
        fd_ = openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            return true;
        }
        // File systems without O_TMPFILE: a named temporary file, which a kill can leave behind
        // under a name that IsTemporaryName recognises. A name left by an earlier process of the
        // same pid is stepped over.
        return NameWith([this] {
            fd_ = openat(dir_, name_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            return fd_ >= 0;
        });
    }

    std::optional<WriteOutcome> Fill(std::string_view bytes) {
        if (!WriteAll(fd_, bytes)) {
            return Failure("写入失败", errno);
        }
        return std::nullopt;
    }

    std::optional<WriteOutcome> Fill(const Content& content) {
        class Sink : public ContentSink {
        public:
            explicit Sink(int fd) : fd_(fd) {}
            bool Append(std::string_view bytes) override {
                if (!Note(WriteAll(fd_, bytes))) {
                    return false;
                }
                // A large file starts on its way to the disk while the rest is made, so that the
                // flush before it takes its place finds little left to wait for.
                if (bytes.size() >= 256 * 1024) {
                    sync_file_range(fd_, static_cast<off_t>(written_),
                                    static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
                }
                written_ += bytes.size();
                return true;
            }
            bool Restart() override {
                written_ = 0;
                return Note(ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0);
            }
            int error = 0;

        private:
            bool Note(bool ok) {
                error = ok || error != 0 ? error : errno;
                return ok;
            }
            int fd_;
            std::size_t written_ = 0;
        } sink(fd_);
        const bool wanted = content(sink);
        if (sink.error != 0) {
            return Failure("写入失败", sink.error);
        }
        if (!wanted) {
            return Refusal("未写入", WriteOutcome::Dropped);
        }
        return std::nullopt;
    }

    std::optional<WriteOutcome> SetTime(long long modifiedNs) {
        if (modifiedNs < 0) {
            return std::nullopt;
        }
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(modifiedNs / 1000000000),
                                    static_cast<long>(modifiedNs % 1000000000)}};
        if (futimens(fd_, times) != 0) {
            return Failure("无法保留修改时间", errno);
        }
        return std::nullopt;
    }

    // The content on the disk, or why not (a device that fails its writes says so here).
    std::optional<WriteOutcome> Flush() {
        if (fdatasync(fd_) != 0) {
            return Failure("无法写入磁盘", errno);
        }
        return std::nullopt;
    }

    // Puts the content under the target's name. Nothing to replace: linking the unnamed file
    // under that name is atomic already and spares a rename (should the name have appeared
    // meanwhile, it is replaced as any other). Otherwise a named file is renamed over it.
    std::optional<WriteOutcome> Publish(const std::string& target, bool exists) {
        if (!named_ && !exists) {
            bool taken = false;
            if (std::optional<WriteOutcome> done = PublishNew(target, taken); !taken) {
                return done;
            }
        }
        if (std::optional<WriteOutcome> failed = Name()) {
            return failed;
        }
        if (std::optional<WriteOutcome> failed = Close({})) {
            return failed;
        }
        if (renameat(dir_, name_.c_str(), dir_, target.c_str()) != 0) {
            return Failure("无法替换目标", errno);
        }
        named_ = false; // it is the target now
        return std::nullopt;
    }

    // Whether the content has no name yet (an O_TMPFILE file).
    bool Unnamed() const { return !named_; }

    // Gives the unnamed file the target's name where nothing has it: atomic, with no rename.
    // taken, and nothing changed, when something has that name.
    std::optional<WriteOutcome> PublishNew(const std::string& target, bool& taken) {
        taken = false;
        if (NameAnonymousFile(fd_, dir_, target)) {
            return Close(target);
        }
        taken = errno == EEXIST;
        if (taken) {
            return std::nullopt;
        }
        return Failure("无法在目标文件夹中写入", errno);
    }

    // Swaps the content with the target in one step, then checks that what came out is the
    // original as read (the lease unbroken): otherwise it is swapped back, change and all. Where
    // the file system cannot swap, the checks come before a rename instead.
    std::optional<WriteOutcome> Exchange(const std::string& target, const InputFile& original) {
        if (std::optional<WriteOutcome> failed = Name()) {
            return failed;
        }
        if (std::optional<WriteOutcome> failed = Close({})) {
            return failed;
        }
        const FileIdentity& read = original.Identity();
        // The name's look is the file's own once it leads to the very file read: no second look
        // by handle.
        auto isOriginal = [&](const std::string& name, bool moved) {
            struct stat there {};
            return fstatat(dir_, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                   there.st_dev == read.device && there.st_ino == read.inode &&
                   original.Native().UnchangedAs(there, moved);
        };
        if (!isOriginal(target, false)) {
            return Refusal("文件在转换期间被改动", WriteOutcome::Changed);
        }
        // Until what is swapped out is known to be the original as read, a stop must not remove
        // it: it may hold someone's change.
        pending_.reset();
        if (renameat2(dir_, name_.c_str(), dir_, target.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno != EINVAL && errno != ENOSYS) {
                return Failure("无法替换目标", errno);
            }
            if (renameat(dir_, name_.c_str(), dir_, target.c_str()) != 0) {
                return Failure("无法替换目标", errno);
            }
            named_ = false;
            return std::nullopt;
        }
        if (!isOriginal(name_, true)) {
            // Ours goes again with this object; what was swapped out gets its name back.
            if (renameat2(dir_, name_.c_str(), dir_, target.c_str(), RENAME_EXCHANGE) != 0) {
                named_ = false; // keep what is under our name: it is someone's text
                return Failure("文件在转换期间被改动，原内容留在 " + name_, errno);
            }
            pending_.emplace(dir_, name_);
            return Refusal("文件在转换期间被改动", WriteOutcome::Changed);
        }
        // Our name now holds the original, which goes.
        pending_.emplace(dir_, name_);
        return std::nullopt;
    }

private:
    // Gives the unnamed file a name of ours, for a rename.
    std::optional<WriteOutcome> Name() {
        if (!named_ && !NameWith([this] { return NameAnonymousFile(fd_, dir_, name_); })) {
            return Failure("无法在目标文件夹中写入", errno);
        }
        return std::nullopt;
    }

    // Closes the file, whose error (a late write error on some file systems) fails it; removed
    // is a name to take away again then.
    std::optional<WriteOutcome> Close(const std::string& removed) {
        const int closed = close(fd_);
        fd_ = -1;
        if (closed != 0) {
            const int error = errno;
            if (!removed.empty()) {
                unlinkat(dir_, removed.c_str(), 0);
            }
            return Failure("写入失败", error);
        }
        return std::nullopt;
    }

    // Gives the file a name of ours with make(), marked for removal on SIGINT and SIGTERM from
    // before it exists; tries a few names while they are taken.
    template <class Make> bool NameWith(Make make) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            name_ = TemporaryName(static_cast<unsigned long>(writer_.pid_), nextTemporary++);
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

void AtomicWriter::Impl::NoteFileSystem(dev_t device, int fd) {
    if (std::any_of(written_.begin(), written_.end(),
                    [device](const auto& written) { return written.first == device; })) {
        return;
    }
    struct stat info {};
    const int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0 || fstat(kept, &info) != 0) {
        notNoted_ = notNoted_.empty() ? ErrorText(static_cast<unsigned long>(errno)) : notNoted_;
        if (kept >= 0) {
            close(kept);
        }
        return;
    }
    written_.emplace_back(info.st_dev, kept);
}

AtomicWriter::Impl::~Impl() {
    staged_.clear(); // what was never committed goes
    if (folderFd_ >= 0) {
        close(folderFd_);
    }
    for (const auto& [device, fd] : written_) {
        close(fd);
    }
}

WriteOutcome AtomicWriter::Impl::Write(const std::string& path, std::string_view bytes,
                                       bool followLink) {
    WriteTarget target;
    if (std::optional<WriteOutcome> refused = Locate(path, followLink, target)) {
        return *refused;
    }
    Visit(target.dir);
    Temporary temporary(*this, target.dir);
    if (!temporary.Create(0600)) {
        return Failure("无法在目标文件夹中写入", errno);
    }
    std::optional<WriteOutcome> failed = temporary.Fill(bytes);
    if (!failed && target.exists) {
        // The owner where allowed (fchown may clear set-id bits, so it comes first), and the
        // permission bits.
        if (target.info.st_uid != geteuid() || target.info.st_gid != getegid()) {
            (void)fchown(temporary.fd(), target.info.st_uid, target.info.st_gid);
        }
        if (fchmod(temporary.fd(), target.info.st_mode & 07777) != 0) {
            failed = Failure("无法设置权限", errno);
        }
    } else if (!failed && fchmod(temporary.fd(), 0666 & ~Umask()) != 0) {
        failed = Failure("无法设置权限", errno);
    }
    failed = failed ? failed : temporary.Flush();
    failed = failed ? failed : temporary.Publish(target.name, target.exists);
    if (failed) {
        return *failed;
    }
    return {true, {}, target.folder, WriteOutcome::Written};
}

WriteOutcome AtomicWriter::Impl::Stage(const InputFile& source, const Content& content,
                                       const ReplaceOptions& options) {
    const platform::OpenFolder& home = source.Home();
    if (!home.Valid()) {
        return Refusal("无法打开文件所在的文件夹");
    }
    const int dir = home.Native().fd;
    const FileIdentity& original = source.Identity();
    const mode_t mode = static_cast<mode_t>(original.permissions & 07777);
    // A folder's default ACL would be mixed into the bits given at making.
    const bool defaultAcl = Visit(home.Native()).defaultAcl;
    auto staged = std::make_unique<Temporary>(*this, dir);
    Temporary& temporary = *staged;
    if (!temporary.Create(defaultAcl ? 0600 : mode)) {
        return Failure("无法在文件夹中写入", errno);
    }
    if (std::optional<WriteOutcome> failed = temporary.Fill(content)) {
        return *failed;
    }
    // Owner and group first (fchown may clear set-id bits), then the bits, then the ACL and the
    // other extended attributes (an ACL sets the group bits to its mask, as the original has).
    // The temporary file's own owner and group (a folder's set-group-id bit gives it the folder's
    // group), compared with what they must be.
    const int fd = temporary.fd();
    struct stat made {};
    if (fstat(fd, &made) != 0) {
        return Failure("写入失败", errno);
    }
    const bool chown = made.st_uid != original.owner || made.st_gid != original.group;
    if (chown &&
        fchown(fd, static_cast<uid_t>(original.owner), static_cast<gid_t>(original.group)) != 0 &&
        !options.allowMetadataLoss) {
        return Refusal("无法保留文件的所有者", WriteOutcome::MetadataNotKept);
    }
    if ((chown || (made.st_mode & 07777) != mode) && fchmod(fd, mode) != 0) {
        return Failure("无法设置权限", errno);
    }
    if (!SameAttributes(source.Native().fd, source.Native().attributes, fd) &&
        !options.allowMetadataLoss) {
        // The names were read when the file was opened: one removed since cannot be read.
        return source.Unchanged()
                   ? Refusal("无法保留文件的 ACL 或扩展属性", WriteOutcome::MetadataNotKept)
                   : Refusal("文件在转换期间被改动", WriteOutcome::Changed);
    }
    if (std::optional<WriteOutcome> failed = temporary.SetTime(options.modifiedNs)) {
        return *failed;
    }
    NoteFileSystem(made.st_dev, fd); // for the renames, flushed at the end
    staged_.push_back({std::move(staged), &source, home.Path(), made.st_dev, made.st_ino});
    return {true,
            {},
            home.Path(),
            WriteOutcome::Written,
            ErrorKind::None,
            true,
            static_cast<unsigned long long>(made.st_dev),
            static_cast<unsigned long long>(made.st_ino)};
}

std::vector<WriteOutcome> AtomicWriter::Impl::CommitStaged() {
    // One flush of each file system for all of them: a replacement is on the disk before it
    // takes its file's place, without a wait for the disk per file. The flush goes through the
    // replacement's own descriptor: its file system is the one that must have it (a folder's
    // may be another one's, on an overlay, or not open to us at all).
    std::vector<dev_t> flushed;
    int notFlushed = 0;
    for (const Staged& staged : staged_) {
        if (std::find(flushed.begin(), flushed.end(), staged.device) != flushed.end()) {
            continue;
        }
        if (syncfs(staged.temporary->fd()) != 0) {
            notFlushed = errno;
            break;
        }
        flushed.push_back(staged.device);
    }
    std::vector<WriteOutcome> outcomes;
    for (Staged& staged : staged_) {
        if (notFlushed != 0) {
            outcomes.push_back(Failure("无法写入磁盘", notFlushed));
            continue;
        }
        const std::optional<WriteOutcome> failed =
            staged.temporary->Exchange(staged.source->HomeName(), *staged.source);
        outcomes.push_back(failed ? *failed
                                  : WriteOutcome{true,
                                                 {},
                                                 staged.folder,
                                                 WriteOutcome::Written,
                                                 ErrorKind::None,
                                                 false,
                                                 static_cast<unsigned long long>(staged.device),
                                                 static_cast<unsigned long long>(staged.inode)});
    }
    staged_.clear();
    return outcomes;
}

WriteOutcome AtomicWriter::Impl::Create(const platform::OpenFolder& folder, const std::string& name,
                                        const Content& content, const FileIdentity& like,
                                        long long modifiedNs) {
    if (!folder.Valid()) {
        return {false,
                "无法打开目标文件夹（" + folder.Why() + "）",
                {},
                WriteOutcome::Failed,
                folder.Cause()};
    }
    const int dir = folder.Native().fd;
    const FolderTraits& traits = Visit(folder.Native());
    Temporary temporary(*this, dir);
    // A folder's default ACL would be mixed into the bits given at making.
    if (!temporary.Create(traits.defaultAcl ? 0600 : CopyMode(like))) {
        return Failure("无法在目标文件夹中写入", errno);
    }
    std::optional<WriteOutcome> failed = temporary.Fill(content);
    struct stat made {};
    if (!failed && fstat(temporary.fd(), &made) != 0) {
        failed = Failure("写入失败", errno);
    }
    if (!failed) {
        NoteFileSystem(made.st_dev, temporary.fd());
    }
    failed = failed ? failed : NoMoreReadableThan(temporary.fd(), made, like, traits);
    failed = failed ? failed : temporary.SetTime(modifiedNs);
    if (failed) {
        return *failed;
    }
    // Usually nothing has the name yet: the file takes it in one step, and nothing is looked up
    // before.
    bool taken = true;
    if (temporary.Unnamed()) {
        if (std::optional<WriteOutcome> done = temporary.PublishNew(name, taken); !taken) {
            return done ? *done : WriteOutcome{true, {}, folder.Path(), WriteOutcome::Written};
        }
    }
    struct stat info {};
    const bool exists = fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) {
        return Failure("无法访问目标", errno);
    }
    if (exists && S_ISLNK(info.st_mode)) {
        return Refusal("目标是链接");
    }
    if (exists && !S_ISREG(info.st_mode)) {
        return Refusal("目标不是普通文件");
    }
    if (exists &&
        ((info.st_mode & 0222) == 0 || faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0)) {
        return Refusal("目标文件只读");
    }
    // A result replaced is flushed first, so that a crash cannot leave it empty.
    failed = exists ? temporary.Flush() : std::nullopt;
    failed = failed ? failed : temporary.Publish(name, exists);
    if (failed) {
        return *failed;
    }
    return {true, {}, folder.Path(), WriteOutcome::Written};
}

std::string AtomicWriter::Impl::SyncWritten() {
    std::string reason = std::exchange(notNoted_, {});
    for (const auto& [device, fd] : written_) {
        if (syncfs(fd) != 0 && reason.empty()) {
            reason = ErrorText(static_cast<unsigned long>(errno));
        }
        close(fd);
    }
    written_.clear();
    return reason;
}

AtomicWriter::AtomicWriter() : impl_(std::make_unique<Impl>()) {}
AtomicWriter::~AtomicWriter() = default;

WriteOutcome AtomicWriter::Write(const std::string& path, std::string_view bytes, bool followLink) {
    return impl_->Write(path, bytes, followLink);
}

WriteOutcome AtomicWriter::Stage(const InputFile& source, const Content& content,
                                 const ReplaceOptions& options) {
    return impl_->Stage(source, content, options);
}

std::vector<WriteOutcome> AtomicWriter::CommitStaged() {
    return impl_->CommitStaged();
}

WriteOutcome AtomicWriter::Create(const OpenFolder& folder, const std::string& name,
                                  const Content& content, const FileIdentity& like,
                                  long long modifiedNs) {
    return impl_->Create(folder, name, content, like, modifiedNs);
}

std::string AtomicWriter::SyncWritten() {
    return impl_->SyncWritten();
}

} // namespace qinghe::platform
