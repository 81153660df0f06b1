#include "platform/AtomicWrite.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <winternl.h>

#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/win/FolderHandles.h"

namespace qinghe::platform {

namespace {

constexpr int kNameAttempts = 10;
// What a replacement takes over from the file it replaces, as ReplaceFileW does; the rest is the
// file system's own (compression, encryption, reparse data) or ours to decide.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

WriteOutcome Failure(const std::string& what, DWORD error) {
    return {
        false, what + "（" + ErrorText(error) + "）", {}, WriteOutcome::Failed, KindOfError(error)};
}

WriteOutcome Refusal(std::string why, WriteOutcome::Status status = WriteOutcome::Failed) {
    return {false, std::move(why), {}, status};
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

// Whether no process has this id any more (one we may not look at is taken to be alive).
bool ProcessGone(DWORD pid) {
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.Valid()) {
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    return GetExitCodeProcess(process.Get(), &code) && code != STILL_ACTIVE;
}

// Deletes an open file (opened with DELETE and FILE_WRITE_ATTRIBUTES) by its handle, read-only
// or not.
void DeleteByHandle(HANDLE file) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// The parts of an open file's security descriptor (self-relative); empty when it cannot be read.
std::vector<unsigned char> SecurityOf(HANDLE file, SECURITY_INFORMATION parts) {
    DWORD needed = 0;
    GetKernelObjectSecurity(file, parts, nullptr, 0, &needed);
    std::vector<unsigned char> descriptor(needed);
    if (needed == 0 || !GetKernelObjectSecurity(file, parts, descriptor.data(), needed, &needed)) {
        return {};
    }
    return descriptor;
}

// Gives a new file the owner and DACL of the file it replaces, inherited entries and protection
// as they are (it lies in the same folder). False when they could not be set.
bool CopySecurity(HANDLE from, HANDLE to) {
    const std::vector<unsigned char> kept =
        SecurityOf(from, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION);
    const std::vector<unsigned char> ours = SecurityOf(to, OWNER_SECURITY_INFORMATION);
    PSID keptOwner = nullptr, ourOwner = nullptr;
    BOOL defaulted = FALSE;
    if (kept.empty() || ours.empty() ||
        !GetSecurityDescriptorOwner(const_cast<unsigned char*>(kept.data()), &keptOwner,
                                    &defaulted) ||
        !GetSecurityDescriptorOwner(const_cast<unsigned char*>(ours.data()), &ourOwner,
                                    &defaulted) ||
        !SetKernelObjectSecurity(to, DACL_SECURITY_INFORMATION,
                                 const_cast<unsigned char*>(kept.data()))) {
        return false;
    }
    if (keptOwner == nullptr || ourOwner == nullptr || EqualSid(keptOwner, ourOwner)) {
        return true;
    }
    // Another owner takes WRITE_OWNER, which its DACL may grant us, or a privilege.
    Handle owning(ReOpenFile(to, WRITE_OWNER, 0, 0));
    return owning.Valid() && SetKernelObjectSecurity(owning.Get(), OWNER_SECURITY_INFORMATION,
                                                     const_cast<unsigned char*>(kept.data()));
}

// Whether name in dir may take a new file: nothing there (exists is then false), or a regular file
// that may be replaced. Never a link, never a read-only file.
std::optional<WriteOutcome> CheckTarget(HANDLE dir, const std::wstring& name, bool& exists) {
    Handle target;
    bool link = false;
    const DWORD error = OpenNoLink(dir, name, FILE_READ_ATTRIBUTES, FILE_OPEN, 0, target, link);
    exists = error != ERROR_FILE_NOT_FOUND;
    if (!exists) {
        return std::nullopt;
    }
    if (error != ERROR_SUCCESS) {
        return Failure("无法访问目标", error);
    }
    if (link) {
        return Refusal("目标是链接");
    }
    FileIdentity identity;
    if (!IdentityOfHandle(target.Get(), identity)) {
        return Failure("无法访问目标", GetLastError());
    }
    if (!identity.regular) {
        return Refusal("目标不是普通文件");
    }
    // A read-only file is left alone even though replacing it could succeed (and even for an
    // administrator): the user marked it so. Denied deleting it is as good as read-only.
    const DWORD refused =
        (identity.permissions & 0222) == 0 ? ERROR_ACCESS_DENIED : CheckReplaceable(dir, name);
    if (refused == ERROR_ACCESS_DENIED) {
        return Refusal("目标文件只读");
    }
    if (refused != ERROR_SUCCESS) {
        return Failure("无法替换目标", refused);
    }
    return std::nullopt;
}

} // namespace

class AtomicWriter::Impl {
public:
    Impl() : pid_(GetCurrentProcessId()) {}
    WriteOutcome Write(const std::string& path, std::string_view bytes, bool followLink);
    WriteOutcome Replace(const InputFile& source, const Content& content,
                         const ReplaceOptions& options);
    WriteOutcome Create(const OpenFolder& folder, const std::string& name, const Content& content,
                        const FileIdentity& like, long long modifiedNs);
    // A replacement is made at once (flushed, as Windows has no cheaper group flush for a user):
    // staging only keeps its outcome for CommitStaged.
    std::vector<WriteOutcome> staged;

private:
    class Temporary;
    // The UTF-16 name in folder that a new file may take, and whether a file is there now; a
    // refusal when nothing may be written there.
    static std::optional<WriteOutcome> Target(const OpenFolder& folder, const std::string& name,
                                              std::wstring& wide, bool& exists);
    // Writes bytes to name in folder through a temporary file, with those attributes (and the
    // modification time unless below 0), flushed first when asked.
    WriteOutcome Make(const OpenFolder& folder, const std::wstring& name, const Content& content,
                      DWORD attributes, long long modifiedNs, bool flush);
    // The first time a folder is written to: removes the temporary files that a killed process
    // left there.
    void CleanOnce(const OpenFolder& folder);

    DWORD pid_;
    unsigned long counter_ = 0;
    std::set<std::pair<unsigned long long, unsigned long long>> cleaned_; // volume, file id
};

// The new content on its way: a hidden file of ours in the destination's folder, made relative to
// the folder's handle and shared with nobody, and deleted by its handle on every way out that does
// not put it in the destination's place. A process killed meanwhile leaves it behind under a name
// that IsTemporaryName recognises, for CleanOnce.
class AtomicWriter::Impl::Temporary {
public:
    Temporary(Impl& writer, HANDLE dir) : writer_(writer), dir_(dir) {}
    ~Temporary() {
        if (file_.Valid() && !placed_) {
            DeleteByHandle(file_.Get());
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    HANDLE Get() const { return file_.Get(); }

    // ERROR_SUCCESS, or why no file could be made. A name left by an earlier process of the same
    // id is stepped over.
    DWORD Create() {
        DWORD error = ERROR_ALREADY_EXISTS;
        for (int attempt = 0; attempt < kNameAttempts && error == ERROR_ALREADY_EXISTS; ++attempt) {
            const std::wstring name = WideText(TemporaryName(writer_.pid_, writer_.counter_++));
            // READ_CONTROL and WRITE_DAC, which its owner always has, for taking over an ACL.
            error = OpenIn(dir_, name, GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                           FILE_CREATE, FILE_NON_DIRECTORY_FILE, file_,
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, 0);
        }
        return error;
    }

    std::optional<WriteOutcome> Fill(const Content& content) {
        class Sink : public ContentSink {
        public:
            explicit Sink(HANDLE file) : file_(file) {}
            bool Append(std::string_view bytes) override {
                while (!bytes.empty()) {
                    const auto chunk =
                        static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
                    DWORD written = 0;
                    if (!WriteFile(file_, bytes.data(), chunk, &written, nullptr) || written == 0) {
                        return Note(false);
                    }
                    bytes.remove_prefix(written);
                }
                return true;
            }
            bool Restart() override {
                return Note(SetFilePointerEx(file_, LARGE_INTEGER{}, nullptr, FILE_BEGIN) &&
                            SetEndOfFile(file_));
            }
            DWORD error = ERROR_SUCCESS;

        private:
            bool Note(bool ok) {
                error = ok || error != ERROR_SUCCESS ? error : GetLastError();
                return ok;
            }
            HANDLE file_;
        } sink(file_.Get());
        const bool wanted = content(sink);
        if (sink.error != ERROR_SUCCESS) {
            return Failure("写入失败", sink.error);
        }
        if (!wanted) {
            return Refusal("未写入", WriteOutcome::Dropped);
        }
        return std::nullopt;
    }

    // The attributes the file will have in the destination's place (never ours, hidden and
    // temporary), and its times: creation and modification where not 0 and not below 0.
    std::optional<WriteOutcome> Finish(DWORD attributes, long long created, long long modifiedNs) {
        FILE_BASIC_INFO info{};
        info.FileAttributes = attributes;
        info.CreationTime.QuadPart = created;
        info.LastWriteTime.QuadPart = modifiedNs >= 0 ? TicksOf(modifiedNs) : 0;
        if (!SetFileInformationByHandle(file_.Get(), FileBasicInfo, &info, sizeof info)) {
            return Failure("无法设置属性或修改时间", GetLastError());
        }
        return std::nullopt;
    }

    // The content on the disk, or why not (a device that fails its writes says so here).
    std::optional<WriteOutcome> Flush() {
        if (!FlushFileBuffers(file_.Get())) {
            return Failure("无法写入磁盘", GetLastError());
        }
        return std::nullopt;
    }

    // Puts the content under name. Should the name have appeared meanwhile, it is replaced as any
    // other file.
    std::optional<WriteOutcome> Place(const std::wstring& name) {
        DWORD error = RenameIn(file_.Get(), dir_, name, true);
        if (error != ERROR_SUCCESS) {
            // The checks before writing found it replaceable: another program has opened it since
            // (or made it read-only).
            return Failure("无法替换目标",
                           error == ERROR_ACCESS_DENIED ? ERROR_SHARING_VIOLATION : error);
        }
        placed_ = true;
        file_.Close();
        return std::nullopt;
    }

private:
    Impl& writer_;
    HANDLE dir_;
    Handle file_;
    bool placed_ = false; // it is the destination now
};

std::optional<WriteOutcome> AtomicWriter::Impl::Target(const OpenFolder& folder,
                                                       const std::string& name, std::wstring& wide,
                                                       bool& exists) {
    if (!folder.Valid()) {
        WriteOutcome refused = Refusal("无法打开目标文件夹（" + folder.Why() + "）");
        refused.cause = folder.Cause();
        return refused;
    }
    Reason why;
    wide = EntryName(name, why);
    if (wide.empty()) {
        return Refusal("目标" + why);
    }
    return CheckTarget(folder.Native().folder.Get(), wide, exists);
}

void AtomicWriter::Impl::CleanOnce(const OpenFolder& folder) {
    const FileIdentity identity = folder.Identity();
    if (!cleaned_.insert({identity.device, identity.inode}).second) {
        return;
    }
    for (const FolderEntry& entry : folder.List().value_or(std::vector<FolderEntry>{})) {
        // Left by a process that is gone, or it is still writing.
        const auto pid = static_cast<DWORD>(TemporaryOwner(entry.name));
        Handle stale;
        if (entry.kind == FolderEntry::File && pid > 0 && pid != pid_ && ProcessGone(pid) &&
            OpenIn(folder.Native().folder.Get(), WideText(entry.name),
                   DELETE | FILE_WRITE_ATTRIBUTES, FILE_OPEN,
                   FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE, stale) == ERROR_SUCCESS) {
            DeleteByHandle(stale.Get());
        }
    }
}

WriteOutcome AtomicWriter::Impl::Make(const OpenFolder& folder, const std::wstring& name,
                                      const Content& content, DWORD attributes,
                                      long long modifiedNs, bool flush) {
    CleanOnce(folder);
    Temporary temporary(*this, folder.Native().folder.Get());
    if (const DWORD error = temporary.Create(); error != ERROR_SUCCESS) {
        return Failure("无法在目标文件夹中写入", error);
    }
    std::optional<WriteOutcome> failed = temporary.Fill(content);
    failed = failed ? failed : temporary.Finish(attributes, 0, modifiedNs);
    failed = failed || !flush ? failed : temporary.Flush();
    failed = failed ? failed : temporary.Place(name);
    if (failed) {
        return *failed;
    }
    return {true, {}, folder.Path(), WriteOutcome::Written};
}

WriteOutcome AtomicWriter::Impl::Write(const std::string& path, std::string_view bytes,
                                       bool followLink) {
    std::string real = path;
    if (followLink && IsLink(path)) {
        Handle link(CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        const std::wstring final = link.Valid() ? FinalWidePathOf(link.Get()) : std::wstring();
        if (final.empty()) {
            return Failure("链接无法解析", GetLastError());
        }
        real = PlainPath(final);
    }
    const auto [folderPath, name] = SplitPath(real);
    const OpenFolder folder = OpenFolder::Open(folderPath);
    std::wstring wide;
    bool exists = false;
    if (std::optional<WriteOutcome> refused = Target(folder, name, wide, exists)) {
        return *refused;
    }
    if (!exists) {
        return Make(folder, wide, ContentOf(bytes), FILE_ATTRIBUTE_ARCHIVE, -1, true);
    }
    // Replaced as a file converted in place is, keeping what ReplaceFileW would keep (and going
    // on where its ACL cannot be kept, as that does).
    const InputFile source = InputFile::Open(folder, name, &folder, true);
    if (!source.Valid()) {
        return Refusal(source.Why());
    }
    return Replace(source, ContentOf(bytes), {true, -1});
}

WriteOutcome AtomicWriter::Impl::Replace(const InputFile& source, const Content& content,
                                         const ReplaceOptions& options) {
    const OpenFolder& home = source.Home();
    const HANDLE original = source.Native().file.Get();
    FILE_BASIC_INFO kept;
    if (!home.Valid() || !source.Native().file.Valid()) {
        return Refusal("无法打开文件所在的文件夹");
    }
    if (!GetFileInformationByHandleEx(original, FileBasicInfo, &kept, sizeof kept)) {
        return Failure("无法读取文件属性", GetLastError());
    }
    const HANDLE dir = home.Native().folder.Get();
    const std::wstring name = WideText(source.HomeName());
    CleanOnce(home);
    Temporary temporary(*this, dir);
    if (const DWORD error = temporary.Create(); error != ERROR_SUCCESS) {
        return Failure("无法在文件夹中写入", error);
    }
    if (std::optional<WriteOutcome> failed = temporary.Fill(content)) {
        return *failed;
    }
    if (!CopySecurity(original, temporary.Get()) && !options.allowMetadataLoss) {
        return Refusal("无法保留文件的所有者或 ACL", WriteOutcome::MetadataNotKept);
    }
    std::optional<WriteOutcome> failed =
        temporary.Finish((kept.FileAttributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE,
                         kept.CreationTime.QuadPart, options.modifiedNs);
    failed = failed ? failed : temporary.Flush();
    if (failed) {
        return *failed;
    }
    // Windows cannot swap two files, so the checks come right before the rename. And it replaces
    // no file that is open (but with POSIX semantics), ours included: it is closed first, which
    // also lets a file deleted meanwhile go, and its name with it.
    if (!source.Unchanged()) {
        return Refusal("文件在转换期间被改动", WriteOutcome::Changed);
    }
    source.Native().file.Close();
    if (!HoldsEntry(dir, name, source.Identity())) {
        return Refusal("文件在转换期间被改动", WriteOutcome::Changed);
    }
    if ((failed = temporary.Place(name))) {
        return *failed;
    }
    return {true, {}, home.Path(), WriteOutcome::Written};
}

WriteOutcome AtomicWriter::Impl::Create(const OpenFolder& folder, const std::string& name,
                                        const Content& content, const FileIdentity& like,
                                        long long modifiedNs) {
    std::wstring wide;
    bool exists = false;
    if (std::optional<WriteOutcome> refused = Target(folder, name, wide, exists)) {
        return *refused;
    }
    // Of the permission bits, only a source without any write bit has a counterpart here: the
    // read-only attribute. Who may read the copy is for the ACL it inherits from its folder.
    const DWORD attributes =
        FILE_ATTRIBUTE_ARCHIVE | ((like.permissions & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : 0);
    return Make(folder, wide, content, attributes, modifiedNs, false);
}

AtomicWriter::AtomicWriter() : impl_(std::make_unique<Impl>()) {}
AtomicWriter::~AtomicWriter() = default;

WriteOutcome AtomicWriter::Write(const std::string& path, std::string_view bytes, bool followLink) {
    return impl_->Write(path, bytes, followLink);
}

WriteOutcome AtomicWriter::Stage(const InputFile& source, const Content& content,
                                 const ReplaceOptions& options) {
    WriteOutcome outcome = impl_->Replace(source, content, options);
    if (outcome.ok) {
        impl_->staged.push_back(outcome);
    }
    return outcome;
}

std::vector<WriteOutcome> AtomicWriter::CommitStaged() {
    return std::exchange(impl_->staged, {});
}

WriteOutcome AtomicWriter::Create(const OpenFolder& folder, const std::string& name,
                                  const Content& content, const FileIdentity& like,
                                  long long modifiedNs) {
    return impl_->Create(folder, name, content, like, modifiedNs);
}

// No file-size signal on Windows: a write beyond a quota just fails.
void IgnoreFileSizeSignal() {}

// Nothing more to do. Windows has no per-volume flush for a process that is not an administrator,
// and flushing file by file would cost a disk-cache flush for every copy (files replaced in place
// were flushed before their rename). The rename itself is in the file system's journal, so a crash
// leaves the old file or the new one under the name; only copies written in the last seconds
// before a power cut may not have reached the disk.
std::string AtomicWriter::SyncWritten() {
    return {};
}

} // namespace qinghe::platform
