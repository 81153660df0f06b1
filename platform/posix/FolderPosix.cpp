#include "platform/Folder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/AtomicWrite.h"
#include "platform/Memory.h"
#include "platform/posix/FolderHandles.h"
#include "platform/posix/PosixIo.h"

namespace qinghe::platform {

namespace {

// A name that stands for exactly one entry of the folder it is looked up in.
bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// Opens a folder below dir (or by path with AT_FDCWD), listable where we may list it, else only
// for the *at calls (a folder we may write into but not read).
int OpenFolderAt(int dir, const char* name, int extra, bool& listable) {
    int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra);
    listable = fd >= 0;
    if (fd < 0 && errno == EACCES) {
        fd = openat(dir, name, O_PATH | O_DIRECTORY | O_CLOEXEC | extra);
    }
    return fd;
}

// The path the system holds for an open file or folder.
std::string PathOfHandle(int fd) {
    char buffer[PATH_MAX + 1];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(self.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens relative beneath root, links followed only while they stay below it. -1 with errno
// ENOSYS where the kernel cannot do it.
int OpenBeneath(int root, const std::string& relative, int flags) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// A writer opening a leased file waits until the lease is given up. It is given up at once, from
// the signal that tells of the break, so that nobody waits on us; the file is then found changed.
void GiveUpLease(int, siginfo_t* info, void*) {
    const int saved = errno;
    fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
    errno = saved;
}

// Whether leases can be had: SIGIO is ours to handle (nobody else handles it).
bool LeasesUsable() {
    static const bool usable = [] {
        struct sigaction previous {};
        if (sigaction(SIGIO, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0 ||
            (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)) {
            return false; // someone else's
        }
        struct sigaction action {};
        action.sa_sigaction = GiveUpLease;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGIO, &action, nullptr) == 0;
    }();
    return usable;
}

// Whether path lies below the folder top (both as the system holds them), and the part below.
bool IsBelow(const std::string& path, const std::string& top) {
    return top == "/" ? path.size() > 1 && path.front() == '/' : path.starts_with(top + "/");
}
std::string PartBelow(const std::string& path, const std::string& top) {
    return path.substr(top == "/" ? 1 : top.size() + 1);
}

// Splits "a/b/c" into "a/b" and "c" ("" and "c" for a bare name).
std::pair<std::string, std::string> SplitLast(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {std::string(), path};
    }
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// Moves from to to in dir without replacing anything at to: renameat2's RENAME_NOREPLACE, or
// where the file system refuses that flag, a second name made and the first taken away (a file),
// or an empty folder made at to and renamed over (a folder: a rename replaces only an empty
// folder, the one made here unless another took its place meanwhile). 0, or the error.
int MoveNoReplace(int dir, const char* from, const char* to, bool folder) {
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    if (folder) {
        if (mkdirat(dir, to, 0700) != 0) {
            return errno;
        }
        if (renameat(dir, from, dir, to) == 0) {
            return 0;
        }
        const int error = errno;
        unlinkat(dir, to, AT_REMOVEDIR); // the empty folder made above
        return error;
    }
    if (linkat(dir, from, dir, to, 0) != 0) {
        return errno;
    }
    // The first name goes only while it still is the file now named to as well; another file put
    // in its place meanwhile stays.
    struct stat before {
    }, after{};
    if (fstatat(dir, from, &before, AT_SYMLINK_NOFOLLOW) == 0 &&
        fstatat(dir, to, &after, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(before, after) &&
        unlinkat(dir, from, 0) != 0) {
        const int error = errno;
        unlinkat(dir, to, 0); // the second name made above
        return error;
    }
    return 0;
}

// Whether a folder's listing gives each file the inode number stat gives it, so that no file
// needs a look of its own: so on the common local file systems, whose listing and stat read the
// same inode; not on overlays and network file systems. (A file mounted over an entry has
// another number: it is then taken as replaced since it was listed, and left alone.)
bool ListingHasOwnInodes(int folder) {
    struct statfs info {};
    if (fstatfs(folder, &info) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x01021994: // tmpfs
        return true;
    default:
        return false;
    }
}

} // namespace

Reason ErrorText(unsigned long code) {
    switch (static_cast<int>(code)) {
    case 0:
        return {};
    case EACCES:
    case EPERM:
        return "没有权限";
    case EROFS:
        return "文件系统只读";
    case ENOSPC:
        return "磁盘已满";
    case EDQUOT:
        return "超出磁盘配额";
    case EIO:
        return "磁盘读写错误";
    case EFBIG:
        return "文件超出大小限制";
    case ENOENT:
        return "不存在";
    case ELOOP:
        return "是链接";
    case ENOTDIR:
        return "不是文件夹";
    case EISDIR:
        return "是文件夹";
    case ENAMETOOLONG:
        return "名称过长";
    case ENOMEM:
        return "内存不足";
    case EMFILE:
    case ENFILE:
        return "打开的文件过多";
    case EBUSY:
    case ETXTBSY:
        return "文件被占用";
    default:
        return std::strerror(static_cast<int>(code));
    }
}

void AllowManyOpenFiles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::size_t OpenFilesAllowed() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024; // the usual limit
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20
                                           : static_cast<std::size_t>(limit.rlim_cur);
}

namespace {
// Each folder's device and inode, and its modification and change times before it was listed.
std::mutex listedMutex;
std::map<std::pair<dev_t, ino_t>, std::pair<timespec, timespec>> listedWithoutTemporaries;
bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
} // namespace

void NoteListedWithoutTemporaries(const struct stat& folder) {
    const std::lock_guard<std::mutex> lock(listedMutex);
    listedWithoutTemporaries[{folder.st_dev, folder.st_ino}] = {folder.st_mtim, folder.st_ctim};
}

bool UnchangedSinceListedWithoutTemporaries(const struct stat& folder) {
    const std::lock_guard<std::mutex> lock(listedMutex);
    const auto it = listedWithoutTemporaries.find({folder.st_dev, folder.st_ino});
    if (it == listedWithoutTemporaries.end()) {
        return false;
    }
    if (SameTime(it->second.first, folder.st_mtim) && SameTime(it->second.second, folder.st_ctim)) {
        return true;
    }
    listedWithoutTemporaries.erase(it);
    return false;
}

// --- OpenFolder ---

OpenFolder::OpenFolder() : handle_(std::make_unique<Handle>()) {}
OpenFolder::~OpenFolder() = default;
OpenFolder::OpenFolder(OpenFolder&&) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&&) noexcept = default;

OpenFolder OpenFolder::Open(const std::string& path) {
    OpenFolder folder;
    folder.handle_->path = path;
    folder.handle_->Own(
        OpenFolderAt(AT_FDCWD, path.empty() ? "." : path.c_str(), 0, folder.handle_->listable));
    if (folder.handle_->fd < 0) {
        folder.handle_->Fail(errno);
    }
    return folder;
}

bool OpenFolder::Valid() const {
    return handle_ && handle_->fd >= 0;
}

const Reason& OpenFolder::Why() const {
    return handle_->why;
}

ErrorKind OpenFolder::Cause() const {
    const Handle& h = *handle_;
    return h.cause != ErrorKind::None ? h.cause
           : h.why.empty()            ? ErrorKind::None
                                      : ErrorKind::Other;
}

const std::string& OpenFolder::Path() const {
    return handle_->path;
}

OpenFolder OpenFolder::Child(std::string_view name, bool create, unsigned permissions) const {
    OpenFolder child;
    const std::string& parent = handle_->path;
    child.handle_->path =
        parent + (parent.empty() || parent.back() == '/' ? "" : "/") + std::string(name);
    auto failed = [&child](int error) {
        child.handle_->Fail(static_cast<unsigned long>(error));
        return std::move(child);
    };
    if (!Valid()) {
        child.handle_->why = handle_->why;
        child.handle_->cause = Cause();
        return child;
    }
    if (!PlainName(name)) {
        return failed(ENOENT);
    }
    const std::string own(name);
    if (create &&
        mkdirat(handle_->fd, own.c_str(), static_cast<mode_t>(permissions & 07777)) != 0 &&
        errno != EEXIST) {
        return failed(errno);
    }
    // O_NOFOLLOW: a link in the folder's place is refused, never followed.
    child.handle_->Own(OpenFolderAt(handle_->fd, own.c_str(), O_NOFOLLOW, child.handle_->listable));
    if (child.handle_->fd < 0) {
        const int error = errno;
        struct stat info {};
        const bool link = fstatat(handle_->fd, own.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(info.st_mode);
        if (link) {
            child.handle_->why = "是链接";
            return child;
        }
        return failed(error);
    }
    return child;
}

OpenFolder OpenFolder::Duplicate() const {
    OpenFolder folder;
    folder.handle_->Share(*handle_);
    folder.handle_->listable = handle_->listable;
    folder.handle_->path = handle_->path;
    folder.handle_->why = handle_->why;
    folder.handle_->cause = Cause();
    return folder;
}

bool OpenFolder::Listable() const {
    return Valid() && handle_->listable;
}

std::optional<std::vector<FolderEntry>> OpenFolder::List() const {
    std::vector<FolderEntry> entries;
    // A description of our own, so that the listing starts at the beginning whatever the
    // folder's handle read before.
    const int fd = Valid() ? openat(handle_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return std::nullopt;
    }
    const bool ownNumbers = ListingHasOwnInodes(fd);
    // The folder as it was before the listing: an entry added meanwhile changes its times.
    struct stat before {};
    bool temporaries = fstat(fd, &before) != 0;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        temporaries = temporaries || IsTemporaryName(name);
        unsigned char type = entry->d_type;
        // A file's inode as stat gives it (a listing's own number differs on some file systems,
        // overlays among them), for the check that the file opened later is this one.
        struct stat info {};
        ino_t inode = type == DT_REG && ownNumbers ? entry->d_ino : 0;
        if ((type == DT_UNKNOWN || (type == DT_REG && inode == 0)) &&
            fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            type = S_ISREG(info.st_mode)   ? DT_REG
                   : S_ISDIR(info.st_mode) ? DT_DIR
                   : S_ISLNK(info.st_mode) ? DT_LNK
                                           : DT_UNKNOWN;
            inode = S_ISREG(info.st_mode) ? info.st_ino : 0;
        }
        const FolderEntry::Kind kind = type == DT_REG   ? FolderEntry::File
                                       : type == DT_DIR ? FolderEntry::Folder
                                       : type == DT_LNK ? FolderEntry::Link
                                                        : FolderEntry::Other;
        struct stat target {};
        const bool leadsToFile = kind == FolderEntry::Link &&
                                 fstatat(fd, entry->d_name, &target, 0) == 0 &&
                                 S_ISREG(target.st_mode);
        entries.push_back({std::string(name), kind, inode, leadsToFile});
        errno = 0;
    }
    const bool whole = errno == 0;
    closedir(dir);
    if (!whole) {
        return std::nullopt;
    }
    if (!temporaries) {
        NoteListedWithoutTemporaries(before);
    }
    return entries;
}

FileIdentity OpenFolder::Identity() const {
    struct stat info {};
    return Valid() && fstat(handle_->fd, &info) == 0 ? IdentityOfStat(info) : FileIdentity{};
}

bool OpenFolder::StillAt(const OpenFolder& parent, std::string_view name) const {
    dev_t device = 0;
    ino_t inode = 0;
    struct stat there {};
    const std::string own(name);
    return Valid() && parent.Valid() && handle_->Where(device, inode) &&
           fstatat(parent.handle_->fd, own.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           there.st_dev == device && there.st_ino == inode;
}

bool OpenFolder::Holds(std::string_view name, const FileIdentity& file) const {
    struct stat there {};
    const std::string own(name);
    return Valid() && PlainName(name) &&
           fstatat(handle_->fd, own.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           there.st_dev == file.device && there.st_ino == file.inode;
}

std::optional<FileIdentity> OpenFolder::EntryIdentity(std::string_view name) const {
    struct stat there {};
    const std::string own(name);
    if (!Valid() || !PlainName(name) ||
        fstatat(handle_->fd, own.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return IdentityOfStat(there);
}

RenameOutcome OpenFolder::Rename(std::string_view from, std::string_view to,
                                 const FileIdentity& entry) const {
    if (!Valid()) {
        return {RenameOutcome::Failed, handle_->why};
    }
    if (!PlainName(from) || !PlainName(to)) {
        return {RenameOutcome::Failed, "名称无效"};
    }
    const int dir = handle_->fd;
    const std::string old(from), now(to);
    struct stat info {};
    if (fstatat(dir, old.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return {errno == ENOENT ? RenameOutcome::Moved : RenameOutcome::Failed,
                ErrorText(static_cast<unsigned long>(errno))};
    }
    if (S_ISLNK(info.st_mode)) {
        return {RenameOutcome::Link, "是链接"};
    }
    if (info.st_dev != entry.device || info.st_ino != entry.inode) {
        return {RenameOutcome::Moved, "已被替换"};
    }
    if (const int error = MoveNoReplace(dir, old.c_str(), now.c_str(), S_ISDIR(info.st_mode))) {
        return {error == EEXIST ? RenameOutcome::Exists : RenameOutcome::Failed,
                error == EEXIST ? "新名称已存在" : ErrorText(static_cast<unsigned long>(error))};
    }
    // Another entry may have taken the old name between the look above and the rename: it goes
    // back under that name.
    struct stat moved {};
    if (fstatat(dir, now.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && !SameInode(info, moved)) {
        MoveNoReplace(dir, now.c_str(), old.c_str(), S_ISDIR(moved.st_mode));
        return {RenameOutcome::Moved, "已被替换"};
    }
    return {RenameOutcome::Renamed, {}};
}

Reason OpenFolder::SyncNames() const {
    if (!Valid()) {
        return handle_->why;
    }
    return fsync(handle_->fd) == 0 ? Reason() : ErrorText(static_cast<unsigned long>(errno));
}

// --- InputFile ---

InputFile::InputFile() : handle_(std::make_unique<Handle>()) {}
InputFile::~InputFile() = default;
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;

InputFile InputFile::Open(const OpenFolder& folder, std::string_view name, const OpenFolder* root,
                          bool forReplacing, unsigned long long listedInode) {
    InputFile file;
    Handle& h = *file.handle_;
    const std::string own(name);
    if (!folder.Valid()) {
        h.why = folder.Why();
        h.cause = folder.Cause();
        return file;
    }
    if (!PlainName(name)) {
        h.Fail(ENOENT);
        return file;
    }
    const int dir = folder.Native().fd;
    // Read-only even when the file is to be replaced: the replacement is a new file, and a read
    // lease can only be had on a descriptor that does not write. O_NONBLOCK: a FIFO or device
    // never blocks the run.
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    h.fd = openat(dir, own.c_str(), kFlags | O_NOFOLLOW);
    bool followed = false;
    struct stat link {}; // the link as it was before it was followed
    if (h.fd < 0 && errno == ELOOP) {
        followed = true;
        if (fstatat(dir, own.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
            h.Fail(errno);
            return file;
        }
        if (root == nullptr) {
            h.fd = openat(dir, own.c_str(), kFlags);
        } else {
            // The link may lead anywhere below the folder converted, and nowhere else.
            const std::string& base = root->Path();
            std::string relative =
                folder.Path().substr(std::min(base.size(), folder.Path().size()));
            while (!relative.empty() && relative.front() == '/') {
                relative.erase(0, 1);
            }
            relative += (relative.empty() ? "" : "/") + own;
            h.fd = OpenBeneath(root->Native().fd, relative, kFlags);
            if (h.fd < 0 && errno == ENOSYS) {
                // An older kernel: find where it leads by a handle that opens nothing (a device
                // can act on being opened), and open it only when that lies below the folder.
                const int path = openat(dir, own.c_str(), O_PATH | O_CLOEXEC);
                const std::string top = PathOfHandle(root->Native().fd);
                if (path >= 0 && !top.empty() && IsBelow(PathOfHandle(path), top)) {
                    const std::string self = "/proc/self/fd/" + std::to_string(path);
                    h.fd = open(self.c_str(), kFlags);
                } else {
                    errno = path >= 0 ? EXDEV : errno;
                }
                if (path >= 0) {
                    const int error = errno;
                    close(path);
                    errno = error;
                }
            }
            if (h.fd < 0 && (errno == EXDEV || errno == ELOOP)) {
                h.linkOutside = true;
            }
        }
    }
    if (h.fd < 0) {
        h.Fail(errno);
        return file;
    }
    // A writer that opens the file from now on breaks the lease, and one that has it open
    // already keeps us from taking it. Only the owner (or root) may take one; others rely on the
    // times and size alone. Taken before the file is looked at, so that one look gives what it
    // was as from then on watched (a file that is no regular one takes no lease, and is refused
    // below). F_SETSIG makes the break's signal say which descriptor it is for.
    if (forReplacing && LeasesUsable()) {
        if (fcntl(h.fd, F_SETSIG, SIGIO) == 0 && fcntl(h.fd, F_SETLEASE, F_RDLCK) == 0) {
            h.leased = true;
        } else if (errno == EAGAIN) {
            h.why = "文件正被其他程序写入";
            return file;
        }
    }
    struct stat info {};
    if (fstat(h.fd, &info) != 0) {
        h.Fail(errno);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        h.why = "不是普通文件";
        h.cause = ErrorKind::NotRegularFile;
        return file;
    }
    // What another user's link leads to is followed only to that user's own files: a link
    // cannot make us rewrite, or copy out, a file its maker may not touch.
    // (The link looked at again: still the one whose owner is compared, not one put in its place.)
    struct stat after {};
    if (followed && root != nullptr &&
        (fstatat(dir, own.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 || !SameInode(link, after) ||
         (link.st_uid != info.st_uid && link.st_uid != geteuid()))) {
        h.why = "链接与其指向的文件属于不同的用户";
        return file;
    }
    h.replaced = !followed && listedInode != 0 && info.st_ino != listedInode;
    h.identity = IdentityOfStat(info);
    // For a replacement the attribute names are read once, and it gets the same; whether an ACL
    // is among them.
    if (forReplacing) {
        h.attributes = AttributeNames(h.fd);
    }
    h.identity.accessList = h.attributes
                                ? std::find(h.attributes->begin(), h.attributes->end(),
                                            "system.posix_acl_access") != h.attributes->end()
                                : fgetxattr(h.fd, "system.posix_acl_access", nullptr, 0) > 0;
    if (!forReplacing) {
        return file;
    }

    // Where the file itself lies, opened by handle and found to hold it. A file opened by its
    // name in the folder lies there: whether the name still leads to it when it is replaced is
    // checked then, by the swap's checks.
    if (!followed) {
        h.home = folder.Duplicate();
        h.homeName = own;
    } else {
        const auto [path, base] = SplitLast(PathOfHandle(h.fd));
        if (root == nullptr) {
            h.home = OpenFolder::Open(path.empty() ? "/" : path);
        } else {
            const std::string top = PathOfHandle(root->Native().fd);
            h.home = path == top          ? root->Duplicate()
                     : IsBelow(path, top) ? root->Below(PartBelow(path, top))
                                          : OpenFolder();
        }
        h.homeName = base;
        struct stat there {};
        if (!h.home.Valid() ||
            fstatat(h.home.Native().fd, h.homeName.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameInode(info, there)) {
            h.why = "文件在打开时被移走";
            return file;
        }
    }
    // A read-only file is left alone even though renaming over it would succeed (and even for
    // root): the user marked it so.
    if ((info.st_mode & 0222) == 0) {
        h.why = "文件只读";
        h.cause = ErrorKind::ReadOnlyFile;
        return file;
    }
    // Asked of the file opened, by its handle; kernels before 5.8 take only a name.
    int refused = faccessat(h.fd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0 ? 0 : errno;
    if (refused == ENOSYS || refused == EINVAL || refused == ENOENT) {
        refused =
            faccessat(h.home.Native().fd, h.homeName.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    }
    if (refused != 0) {
        h.Fail(static_cast<unsigned long>(refused));
    }
    return file;
}

bool InputFile::Valid() const {
    return handle_->fd >= 0 && handle_->why.empty();
}

const Reason& InputFile::Why() const {
    return handle_->why;
}

ErrorKind InputFile::Cause() const {
    const Handle& h = *handle_;
    return h.cause != ErrorKind::None ? h.cause
           : h.why.empty()            ? ErrorKind::None
                                      : ErrorKind::Other;
}

bool InputFile::LinkOutside() const {
    return handle_->linkOutside;
}

bool InputFile::ReplacedSinceListed() const {
    return handle_->replaced;
}

const FileIdentity& InputFile::Identity() const {
    return handle_->identity;
}

bool InputFile::ReadAll(std::string& out) {
    return ReadAt(0, static_cast<std::size_t>(handle_->identity.size), out);
}

// By position (pread), so that no seek comes before it; fewer bytes when the file shrank.
bool InputFile::ReadAt(unsigned long long offset, std::size_t count, std::string& out) {
    if (!platform::ReadAt(handle_->fd, offset, count, out)) {
        handle_->Fail(errno);
        return false;
    }
    return true;
}

bool InputFile::Unchanged(bool moved) const {
    // Its size and times too, not the lease alone: one who may write the file can empty it by
    // opening it to read (O_TRUNC), which breaks no read lease.
    struct stat now {};
    return fstat(handle_->fd, &now) == 0 && handle_->UnchangedAs(now, moved);
}

bool InputFile::Handle::UnchangedAs(const struct stat& now, bool moved) const {
    FileIdentity identity = IdentityOfStat(now);
    if (moved) {
        identity.changedNs = this->identity.changedNs;
    }
    if (!identity.SameContentAs(this->identity)) {
        return false;
    }
    // A writer that opened it meanwhile broke the lease.
    return !leased || fcntl(fd, F_GETLEASE) == F_RDLCK;
}

const OpenFolder& InputFile::Home() const {
    return handle_->home;
}

const std::string& InputFile::HomeName() const {
    return handle_->homeName;
}

} // namespace qinghe::platform
