#include "platform/AtomicWrite.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/win/WinPath.h"

namespace qinghe::platform {

namespace {

constexpr int kNameAttempts = 10;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a replacement takes over from the file it replaces; the rest is the file system's own
// (compression, encryption, reparse data) or ours to decide.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

WriteOutcome Failure(const std::string& what, DWORD error) {
    return {false, what + "（" + LastErrorText(error) + "）", {}};
}

WriteOutcome Refusal(const char* why) {
    return {false, why, {}};
}

// The folder and the name of a path; a bare name lies in ".", a name right under a root keeps the
// root whole as its folder ("C:\\", "\\", "C:").
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t root = RootLength(path);
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos || separator < root) {
        return {root == 0 ? std::string(".") : path.substr(0, root), path.substr(root)};
    }
    return {path.substr(0, separator), path.substr(separator + 1)};
}

// How Windows says that another program has the file open without letting it be replaced.
bool HeldByAnotherProgram(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Whether no process has this id any more (one we may not look at is taken to be alive).
bool ProcessGone(DWORD pid) {
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.Valid()) {
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    return GetExitCodeProcess(process.Get(), &code) && code != STILL_ACTIVE;
}

} // namespace

// The file a write replaces or creates, links followed when allowed, and what is there now.
struct WriteTarget {
    std::string path;
    std::string folder;
    std::wstring wide; // path, for the W functions
    bool exists = false;
    DWORD attributes = 0;
};

// There are no *at calls on Windows, so unlike on POSIX no folder is kept open: every call takes
// the path, and the folder is only remembered for removing stale temporary files once.
class AtomicWriter::Impl {
public:
    Impl() : pid_(GetCurrentProcessId()) {}
    WriteOutcome Write(const std::string& path, std::string_view bytes, bool followLink);

private:
    class Temporary;
    // Where path leads and what is there; a refusal when nothing may be written there.
    std::optional<WriteOutcome> Locate(const std::string& path, bool followLink,
                                       WriteTarget& target) const;
    // Removes the temporary files a killed process left in the folder (the first time it is used).
    void RemoveStaleTemporaries(const std::string& folder) const;

    DWORD pid_;
    unsigned long counter_ = 0;
    std::set<std::string> cleaned_; // folders already rid of stale temporary files
};

namespace {

// Fills in what is at target.path now; a failure when it cannot be looked at.
std::optional<WriteOutcome> LookAt(WriteTarget& target) {
    // Checked by name before anything is looked at or made: renaming over such a path would write
    // to the device (and in a long path's \\?\ form, make a file no other program could open).
    if (NamesDevice(target.path)) {
        return Refusal("目标名称是 Windows 保留的设备名");
    }
    target.folder = SplitPath(target.path).first;
    target.wide = WidePath(target.path);
    target.attributes = GetFileAttributesW(target.wide.c_str());
    target.exists = target.attributes != INVALID_FILE_ATTRIBUTES;
    const DWORD error = GetLastError();
    if (target.exists || error == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    // Most often the folder is missing or is not a folder.
    const DWORD folder = GetFileAttributesW(WidePath(target.folder).c_str());
    if (folder == INVALID_FILE_ATTRIBUTES) {
        return Failure("无法打开目标文件夹", GetLastError());
    }
    if ((folder & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Failure("无法打开目标文件夹", ERROR_DIRECTORY);
    }
    return Failure("无法访问目标", error);
}

// Opening the file with the rights replacing it takes (writing and deleting) tells, before any
// byte is written, whether we may (its ACL) and whether another program holds it open without
// sharing.
std::optional<WriteOutcome> CheckReplaceable(const WriteTarget& target) {
    Handle file(CreateFileW(target.wide.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            return Refusal("目标文件只读");
        }
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            return Refusal("文件被其他程序占用");
        }
        return Failure("无法访问目标", error);
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        return Refusal("目标不是普通文件");
    }
    return std::nullopt;
}

} // namespace

std::optional<WriteOutcome> AtomicWriter::Impl::Locate(const std::string& path, bool followLink,
                                                       WriteTarget& target) const {
    target.path = path;
    if (std::optional<WriteOutcome> failed = LookAt(target)) {
        return failed;
    }
    if (target.exists && (target.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLink(path)) {
        if (!followLink) {
            return Refusal("目标是链接");
        }
        Handle link(CreateFileW(target.wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        const std::wstring real = link.Valid() ? FinalWidePathOf(link.Get()) : std::wstring();
        if (real.empty()) {
            return Failure("链接无法解析", GetLastError());
        }
        target.path = PlainPath(real);
        if (std::optional<WriteOutcome> failed = LookAt(target)) {
            return failed;
        }
    }
    if (!target.exists) {
        return std::nullopt;
    }
    if ((target.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return Refusal("目标不是普通文件");
    }
    // A read-only file is left alone even though replacing it would succeed (and even for an
    // administrator): the user marked it so.
    if ((target.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Refusal("目标文件只读");
    }
    return CheckReplaceable(target);
}

void AtomicWriter::Impl::RemoveStaleTemporaries(const std::string& folder) const {
    std::vector<std::string> stale;
    ForEachEntry(WidePath(JoinPath(folder, ".~qinghe-*.tmp")), [&](const WIN32_FIND_DATAW& entry) {
        const std::string name = Utf8FromWide(entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return;
        }
        // Left by a process that is gone, or it is still writing.
        const auto pid = static_cast<DWORD>(TemporaryOwner(name));
        if (pid > 0 && pid != pid_ && ProcessGone(pid)) {
            stale.push_back(name);
        }
    });
    for (const std::string& name : stale) {
        DeleteFileW(WidePath(JoinPath(folder, name)).c_str());
    }
}

// The new content on its way: a hidden file of ours in the target's folder, deleted again on
// every way out that does not put it in the target's place. A process killed meanwhile leaves it
// behind under a name that IsTemporaryName recognises, for RemoveStaleTemporaries.
class AtomicWriter::Impl::Temporary {
public:
    Temporary(Impl& writer, const WriteTarget& target) : writer_(writer), target_(target) {}
    ~Temporary() {
        file_.Close();
        if (named_) {
            DeleteFileW(wide_.c_str());
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // ERROR_SUCCESS, or why no file could be made. A name left by an earlier process of the same
    // id is stepped over.
    DWORD Create() {
        DWORD error = ERROR_FILE_EXISTS;
        for (int attempt = 0; attempt < kNameAttempts && error == ERROR_FILE_EXISTS; ++attempt) {
            const std::string name = TemporaryName(writer_.pid_, writer_.counter_++);
            wide_ = WidePath(JoinPath(target_.folder, name));
            file_.Reset(CreateFileW(wide_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr));
            if (file_.Valid()) {
                named_ = true;
                return ERROR_SUCCESS;
            }
            error = GetLastError() == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : GetLastError();
        }
        return error;
    }

    // The content, and the attributes the file will have in the target's place.
    std::optional<WriteOutcome> Fill(std::string_view bytes) {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file_.Get(), bytes.data(), chunk, &written, nullptr) || written == 0) {
                return Failure("写入失败", GetLastError());
            }
            bytes.remove_prefix(written);
        }
        // Hidden and temporary only while it is ours. Archive is what any file written gets.
        FILE_BASIC_INFO info{};
        info.FileAttributes =
            (target_.exists ? target_.attributes & kKeptAttributes : 0) | FILE_ATTRIBUTE_ARCHIVE;
        if (!SetFileInformationByHandle(file_.Get(), FileBasicInfo, &info, sizeof info)) {
            return Failure("无法设置属性", GetLastError());
        }
        if (!file_.Close()) {
            return Failure("写入失败", GetLastError());
        }
        return std::nullopt;
    }

    // Puts the content under the target's name. A new file is moved there without replacing
    // anything (should the name have appeared meanwhile, it is replaced as any other).
    std::optional<WriteOutcome> Publish() {
        if (!target_.exists) {
            if (MoveFileExW(wide_.c_str(), target_.wide.c_str(), 0)) {
                named_ = false; // it is the target now
                return std::nullopt;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
                return Failure("无法在目标文件夹中写入", error);
            }
        }
        return Replace();
    }

private:
    // ReplaceFileW keeps the replaced file's ACL, owner, creation time and streams. Where it is
    // missing or gives up (FAT, some network shares, Wine), a plain rename over the target does.
    std::optional<WriteOutcome> Replace() {
        const DWORD flags = REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS;
        if (ReplaceFileW(target_.wide.c_str(), wide_.c_str(), nullptr, flags, nullptr, nullptr) ||
            (!HeldByAnotherProgram(GetLastError()) &&
             MoveFileExW(wide_.c_str(), target_.wide.c_str(), MOVEFILE_REPLACE_EXISTING))) {
            named_ = false;
            return std::nullopt;
        }
        const DWORD error = GetLastError();
        if (!HeldByAnotherProgram(error)) {
            return Failure("无法替换目标", error);
        }
        // Access is denied for a file made read-only meanwhile, too.
        const DWORD attributes = GetFileAttributesW(target_.wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return Refusal("目标文件只读");
        }
        return Refusal("文件被其他程序占用");
    }

    Impl& writer_;
    const WriteTarget& target_;
    Handle file_;
    std::wstring wide_;  // the temporary file's path
    bool named_ = false; // wide_ exists and goes when this does
};

WriteOutcome AtomicWriter::Impl::Write(const std::string& path, std::string_view bytes,
                                       bool followLink) {
    WriteTarget target;
    if (std::optional<WriteOutcome> refused = Locate(path, followLink, target)) {
        return *refused;
    }
    if (cleaned_.insert(target.folder).second) {
        RemoveStaleTemporaries(target.folder);
    }
    Temporary temporary(*this, target);
    if (const DWORD error = temporary.Create(); error != ERROR_SUCCESS) {
        return Failure("无法在目标文件夹中写入", error);
    }
    std::optional<WriteOutcome> failed = temporary.Fill(bytes);
    failed = failed ? failed : temporary.Publish();
    if (failed) {
        return *failed;
    }
    return {true, {}, target.folder};
}

AtomicWriter::AtomicWriter() : impl_(std::make_unique<Impl>()) {}
AtomicWriter::~AtomicWriter() = default;

WriteOutcome AtomicWriter::Write(const std::string& path, std::string_view bytes, bool followLink) {
    return impl_->Write(path, bytes, followLink);
}

// Nothing to do. Windows has no per-volume flush for a process that is not an administrator, and
// flushing file by file would cost a disk-cache flush for every file. The rename itself is in the
// file system's journal, so a crash leaves the old file or the new one under the name; only data
// written in the last seconds before a power cut may not have reached the disk.
void AtomicWriter::SyncWritten() {}

} // namespace qinghe::platform
