/*
 * Implements the Windows side of OpenFolder and InputFile on top of NT opens that are relative to
 * a handle: after OpenFolder::Open resolves one path, names are looked up against an already open
 * folder handle through OpenIn, so nothing above that folder is resolved again. Child and
 * InputFile::Open start from such a handle, detect links with OpenNoLink, and confirm with
 * SameFile or HoldsEntry that a name still holds the file they checked before acting. Rename acts
 * on the handle of the entry it checked, not on its name. Each failure is kept in the Handle's why
 * and cause, and an empty why means no failure.
 */
#include "platform/Folder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <vector>
#include <winternl.h>

#include "platform/win/FolderHandles.h"

namespace qinghe::platform {

namespace {

// Listing, opening below and looking at a folder; where we may not list it, enough for opening
// below (a folder we may write into but not read).
constexpr ACCESS_MASK kListAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ACCESS_MASK kTraverseAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
// Reading, and the security descriptor a replacement takes over.
constexpr ACCESS_MASK kReadAccess = GENERIC_READ;

// False also when the identity of b cannot be read, so a handle that cannot be asked never counts
// as the same file.
bool SameFile(const FileIdentity& a, HANDLE b) {
    FileIdentity other;
    return IdentityOfHandle(b, other) && other.SameFileAs(a);
}

// The copy has the same access as the original and is not inheritable; on failure
// INVALID_HANDLE_VALUE is returned and GetLastError tells why.
HANDLE DuplicateOf(HANDLE handle) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    const HANDLE self = GetCurrentProcess();
    return DuplicateHandle(self, handle, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)
               ? copy
               : INVALID_HANDLE_VALUE;
}

// The folder of a final path and the name in it ("" and the path when there is no '\\').
std::pair<std::wstring, std::wstring> SplitFinal(const std::wstring& path) {
    // Splits at the last backslash: L"C:\\a\\b.txt" gives L"C:\\a" and L"b.txt".
    const std::size_t separator = path.rfind(L'\\');
    if (separator == std::wstring::npos) {
        return {std::wstring(), path};
    }
    return {path.substr(0, separator), path.substr(separator + 1)};
}

// Ordinal comparison with case ignored (the TRUE argument), independent of the user's locale.
bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

DWORD RenameIn(HANDLE entry, HANDLE dir, const std::wstring& name, bool replace) {
    // FILE_RENAME_INFO counts its name in bytes, not characters: L"a.txt" gives 10.
    const auto bytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    // Never shorter than the structure itself, which a name of one character would be.
    const auto size = static_cast<ULONG>(
        std::max(offsetof(FILE_RENAME_INFO, FileName) + bytes, sizeof(FILE_RENAME_INFO)));
    // Heap buffer because the name runs past the end of the declared structure.
    std::vector<unsigned char> buffer(size);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    // The new name is relative to dir, so the entry can be renamed only within a folder the caller
    // already holds open.
    info->RootDirectory = dir;
    info->FileNameLength = bytes;
    std::memcpy(info->FileName, name.data(), bytes);
    IO_STATUS_BLOCK io{};
    if (replace) {
        // FileRenameInformationEx, which winternl.h does not name.
        constexpr auto kRenameEx = static_cast<FILE_INFORMATION_CLASS>(65);
        info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
        if (NT_SUCCESS(NtSetInformationFile(entry, &io, info, size, kRenameEx))) {
            return ERROR_SUCCESS;
        }
        // Flags shares a union with ReplaceIfExists in FILE_RENAME_INFO, so it is cleared before
        // the older information class is tried with the plain flag.
        info->Flags = 0;
    }
    // Reached directly without replace, and as the fallback when the extended rename fails (file
    // systems or Windows versions without it).
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    const NTSTATUS status = NtSetInformationFile(entry, &io, info, size, FileRenameInformation);
    return NT_SUCCESS(status) ? ERROR_SUCCESS : RtlNtStatusToDosError(status);
}

std::wstring EntryName(std::string_view name, Reason& why) {
    // Device names are rejected first, before the empty-name check below can supply its own
    // reason.
    if (IsDeviceName(name)) {
        why = "名称是 Windows 保留的设备名";
        return {};
    }
    // Checking only the last character also rejects "." and "..": both end in '.', and so does
    // "a.".
    std::wstring wide = name.find_first_of("/\\:") == std::string_view::npos && !name.empty() &&
                                name.back() != '.' && name.back() != ' '
                            ? WideText(name)
                            : std::wstring();
    // Any empty result gets this reason, whether the name itself was refused or converted to
    // nothing.
    if (wide.empty()) {
        why = "名称无效";
    }
    return wide;
}

DWORD OpenIn(HANDLE dir, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
             ULONG options, Handle& out, ULONG attributes, ULONG share) {
    // Lengths are in bytes; with dir given, an empty name opens dir itself, which List relies on.
    const auto bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    UNICODE_STRING text{bytes, bytes, const_cast<PWSTR>(name.c_str())};
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, dir, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE opened = nullptr;
    // SYNCHRONIZE is added because FILE_SYNCHRONOUS_IO_NONALERT needs it; without it NtCreateFile
    // refuses the open.
    const NTSTATUS status =
        NtCreateFile(&opened, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                     disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status)) {
        // On failure out holds no handle, so a handle from an earlier call is closed here rather
        // than left open.
        out.Reset(INVALID_HANDLE_VALUE);
        return RtlNtStatusToDosError(status);
    }
    out.Reset(opened);
    return ERROR_SUCCESS;
}

DWORD OpenNoLink(HANDLE dir, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                 ULONG options, Handle& out, bool& link) {
    // Cleared first so that every return path leaves link accurate for this call.
    link = false;
    const DWORD error =
        OpenIn(dir, name, access, disposition, options | FILE_OPEN_REPARSE_POINT, out);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // Returns the open's error when it failed, and ERROR_SUCCESS with the handle kept when the
    // entry is no reparse point or its tag cannot be read.
    if (error != ERROR_SUCCESS ||
        !GetFileInformationByHandleEx(out.Get(), FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return error;
    }
    FileIdentity reparse;
    // A reparse point that is not a link is opened a second time without FILE_OPEN_REPARSE_POINT
    // so its filter serves the content; Reset replaces the first handle.
    if (!IsLinkTag(tag.ReparseTag) && IdentityOfHandle(out.Get(), reparse)) {
        // Opened again through its filter; should a link have taken its place meanwhile, the
        // file opened is another one.
        if (OpenIn(dir, name, access, FILE_OPEN, options, out) == ERROR_SUCCESS &&
            SameFile(reparse, out.Get())) {
            return ERROR_SUCCESS;
        }
    }
    // Reached for a link tag, and also when a non-link reparse point's identity could not be read,
    // its second open failed, or it turned out to be another file; each of these reports link with
    // no handle.
    out.Close();
    link = true;
    return ERROR_SUCCESS;
}

bool HoldsEntry(HANDLE dir, const std::wstring& name, const FileIdentity& identity) {
    // Opened with the reparse point itself, so a link standing in the name is compared as the link
    // and does not match the file it leads to.
    Handle there;
    return OpenIn(dir, name, FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_OPEN_REPARSE_POINT, there) ==
               ERROR_SUCCESS &&
           SameFile(identity, there.Get());
}

DWORD CheckReplaceable(HANDLE dir, const std::wstring& name) {
    Handle file;
    // DELETE checks the ACL; FILE_WRITE_DATA under shared-with-everyone fails with a sharing
    // violation when another program holds the file without sharing. FILE_NON_DIRECTORY_FILE
    // refuses a folder. The handle closes when this returns.
    return OpenIn(dir, name, DELETE | FILE_WRITE_DATA, FILE_OPEN,
                  FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE, file);
}

// An empty Reason for ERROR_SUCCESS is what callers test as no failure; codes not listed fall back
// to the system's own message.
Reason ErrorText(unsigned long code) {
    switch (code) {
    case ERROR_SUCCESS:
        return {};
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return "没有权限";
    case ERROR_WRITE_PROTECT:
        return "文件系统只读";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "磁盘已满";
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
        return "磁盘读写错误";
    case ERROR_FILE_TOO_LARGE:
        return "文件超出大小限制";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
        return "不存在";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return "已存在";
    case ERROR_CANT_RESOLVE_FILENAME:
        return "是链接";
    case ERROR_DIRECTORY:
        return "不是文件夹";
    case ERROR_INVALID_NAME:
        return "名称无效";
    case ERROR_FILENAME_EXCED_RANGE:
        return "名称过长";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return "内存不足";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "打开的文件过多";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return "文件被其他程序占用";
    default:
        return LastErrorText(code);
    }
}

// Windows has no limit of open handles to raise: a process may hold millions.
void AllowManyOpenFiles() {}
std::size_t OpenFilesAllowed() {
    // 1 << 20, that is 1048576.
    return std::size_t{1} << 20;
}

// --- OpenFolder ---

OpenFolder::OpenFolder() : handle_(std::make_unique<Handle>()) {}
OpenFolder::~OpenFolder() = default;
OpenFolder::OpenFolder(OpenFolder&&) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&&) noexcept = default;

OpenFolder OpenFolder::Open(const std::string& path) {
    OpenFolder folder;
    // Fills the handle in place; the returned object carries either an open folder or the reason
    // it could not be opened.
    Handle& h = *folder.handle_;
    h.path = path;
    // An empty path opens the current folder, while Path() keeps it empty.
    const std::wstring wide = WidePath(path.empty() ? "." : path);
    // Backup semantics: how CreateFileW opens a folder.
    for (const ACCESS_MASK access : {kListAccess, kTraverseAccess}) {
        h.folder.Reset(CreateFileW(wide.c_str(), access | SYNCHRONIZE, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        // Set on each pass, so it matches the access the handle was last opened with.
        h.listable = access == kListAccess;
        // Only ERROR_ACCESS_DENIED is worth retrying with less access; success or any other error
        // stops the loop.
        if (h.folder.Valid() || GetLastError() != ERROR_ACCESS_DENIED) {
            break;
        }
    }
    BY_HANDLE_FILE_INFORMATION info;
    // Backup semantics also open plain files, so a handle that opened must still be checked to be
    // a folder.
    if (!h.folder.Valid()) {
        h.Fail(GetLastError());
    } else if (!GetFileInformationByHandle(h.folder.Get(), &info) ||
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        h.folder.Close();
        h.Fail(ERROR_DIRECTORY);
    }
    return folder;
}

bool OpenFolder::Valid() const {
    return handle_ && handle_->folder.Valid();
}

const Reason& OpenFolder::Why() const {
    return handle_->why;
}

ErrorKind OpenFolder::Cause() const {
    const Handle& h = *handle_;
    // A reason set directly, without a system code (such as a link found), reports Other.
    return h.cause != ErrorKind::None ? h.cause
           : h.why.empty()            ? ErrorKind::None
                                      : ErrorKind::Other;
}

const std::string& OpenFolder::Path() const {
    return handle_->path;
}

// Windows folders take their access from the folder they are made in: permissions is for POSIX.
OpenFolder OpenFolder::Child(std::string_view name, bool create, unsigned /*permissions*/) const {
    OpenFolder child;
    Handle& c = *child.handle_;
    const std::string& parent = handle_->path;
    // "D:\\data" plus "a" gives "D:\\data\\a", while "D:\\" gives "D:\\a".
    const bool ended = parent.empty() || IsSeparator(parent.back()) ||
                       (parent.size() == 2 && parent[1] == ':'); // "C:" + "a" is "C:a"
    c.path = parent + (ended ? "" : "\\") + std::string(name);
    // A child of a folder that failed carries the parent's reason and cause on.
    if (!Valid()) {
        c.why = handle_->why;
        c.cause = Cause();
        return child;
    }
    const std::wstring wide = EntryName(name, c.why);
    if (wide.empty()) {
        return child;
    }
    const HANDLE dir = handle_->folder.Get();
    bool link = false;
    DWORD error = ERROR_ACCESS_DENIED;
    for (const ACCESS_MASK access : {kListAccess, kTraverseAccess}) {
        // FILE_OPEN_IF with FILE_DIRECTORY_FILE creates the folder when the name is free; an
        // existing file under the name fails instead.
        error = OpenNoLink(dir, wide, access, create ? FILE_OPEN_IF : FILE_OPEN,
                           FILE_DIRECTORY_FILE, c.folder, link);
        c.listable = access == kListAccess;
        // Same retry rule as Open: only a refusal of access drops to traverse access.
        if (error != ERROR_ACCESS_DENIED) {
            break;
        }
    }
    if (error != ERROR_SUCCESS) {
        // A link to a file is not a folder; say what it is.
        platform::Handle there;
        // Opened without FILE_DIRECTORY_FILE only to learn whether the name is a link; any handle
        // it opens is dropped.
        OpenNoLink(dir, wide, FILE_READ_ATTRIBUTES, FILE_OPEN, 0, there, link);
    }
    // Also reached with a successful open of a link, whose handle OpenNoLink has already closed.
    if (link) {
        c.why = "是链接";
    } else {
        // With ERROR_SUCCESS this sets an empty why, leaving the child valid.
        c.Fail(error);
    }
    return child;
}

OpenFolder OpenFolder::Duplicate() const {
    OpenFolder folder;
    Handle& h = *folder.handle_;
    // Duplicates only a valid handle; an invalid source gives an invalid copy with the source's
    // reason below.
    h.folder.Reset(Valid() ? DuplicateOf(handle_->folder.Get()) : INVALID_HANDLE_VALUE);
    h.listable = handle_->listable;
    h.path = handle_->path;
    // A failure of the duplication itself gets the system's reason rather than the source's empty
    // one.
    if (Valid() && !h.folder.Valid()) {
        h.Fail(GetLastError());
    } else {
        h.why = handle_->why;
        h.cause = Cause();
    }
    return folder;
}

bool OpenFolder::Listable() const {
    return Valid() && handle_->listable;
}

std::optional<std::vector<FolderEntry>> OpenFolder::List() const {
    std::vector<FolderEntry> entries;
    // A handle of our own (the folder opened again, by the empty name below it), so that the
    // listing starts at the beginning and sees the folder as it is now, whatever the folder's
    // handle listed before (Wine keeps what a handle listed first, even when asked to restart).
    platform::Handle listing;
    // The empty name opens the folder itself again, relative to its own handle.
    if (!Valid() || OpenIn(handle_->folder.Get(), L"", FILE_LIST_DIRECTORY, FILE_OPEN,
                           FILE_DIRECTORY_FILE, listing) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Aligned as the entries need.
    std::vector<unsigned long long> buffer(8192);
    // 8192 eight-byte units, 65536 bytes per batch of entries.
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof buffer[0]);
    // Each call fills the buffer with the next batch; the loop ends when a call fails.
    while (
        GetFileInformationByHandleEx(listing.Get(), FileIdBothDirectoryInfo, buffer.data(), size)) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        // Entries in a batch are chained by NextEntryOffset from the buffer's start; 0 marks the
        // last.
        for (DWORD offset = 0;;) {
            const auto& entry = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + offset);
            // FileNameLength is in bytes and the name carries no terminating zero.
            const std::wstring wide(entry.FileName, entry.FileNameLength / sizeof(wchar_t));
            const std::string name = Utf8FromWide(wide);
            const DWORD attributes = entry.FileAttributes;
            // For a reparse point, EaSize holds its tag.
            const FolderEntry::Kind type =
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLinkTag(entry.EaSize)
                    ? FolderEntry::Link
                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FolderEntry::Folder
                : (attributes & FILE_ATTRIBUTE_DEVICE) != 0    ? FolderEntry::Other
                                                               : FolderEntry::File;
            // A name that is not valid UTF-16 could not be named back: left out.
            if (!name.empty() && name != "." && name != "..") {
                platform::Handle target;
                FileIdentity identity;
                // The link is opened through (no FILE_OPEN_REPARSE_POINT) to tell whether it leads
                // to a regular file; a broken link or one to a folder gives false.
                const bool leadsToFile = type == FolderEntry::Link &&
                                         OpenIn(listing.Get(), wide, FILE_READ_ATTRIBUTES,
                                                FILE_OPEN, 0, target) == ERROR_SUCCESS &&
                                         IdentityOfHandle(target.Get(), identity) &&
                                         identity.regular;
                // FileId serves as the entry's inode, which InputFile::Open compares as
                // listedInode.
                entries.push_back({name, type,
                                   static_cast<unsigned long long>(entry.FileId.QuadPart),
                                   leadsToFile});
            }
            if (entry.NextEntryOffset == 0) {
                break;
            }
            offset += entry.NextEntryOffset;
        }
    }
    // Only the end of the entries counts as a complete listing; any other failure discards what
    // was gathered.
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        return std::nullopt;
    }
    return entries;
}

FileIdentity OpenFolder::Identity() const {
    FileIdentity identity;
    // A default FileIdentity when the folder is not open or cannot be asked.
    return Valid() && IdentityOfHandle(handle_->folder.Get(), identity) ? identity : FileIdentity{};
}

bool OpenFolder::StillAt(const OpenFolder& parent, std::string_view name) const {
    Reason why;
    const std::wstring wide = EntryName(name, why);
    // Whether the name in parent still holds this very folder, and not something that took its
    // name.
    return Valid() && parent.Valid() && !wide.empty() &&
           HoldsEntry(parent.handle_->folder.Get(), wide, Identity());
}

bool OpenFolder::Holds(std::string_view name, const FileIdentity& file) const {
    Reason why;
    const std::wstring wide = EntryName(name, why);
    // False for an invalid folder or name, the same as for a name holding another file.
    return Valid() && !wide.empty() && HoldsEntry(handle_->folder.Get(), wide, file);
}

std::optional<FileIdentity> OpenFolder::EntryIdentity(std::string_view name) const {
    Reason why;
    const std::wstring wide = EntryName(name, why);
    platform::Handle there;
    FileIdentity identity;
    // Opened with the reparse point itself, so for a link this is the link's identity, not its
    // target's.
    if (!Valid() || wide.empty() ||
        OpenIn(handle_->folder.Get(), wide, FILE_READ_ATTRIBUTES, FILE_OPEN,
               FILE_OPEN_REPARSE_POINT, there) != ERROR_SUCCESS ||
        !IdentityOfHandle(there.Get(), identity)) {
        return std::nullopt;
    }
    return identity;
}

RenameOutcome OpenFolder::Rename(std::string_view from, std::string_view to,
                                 const FileIdentity& entry) const {
    if (!Valid()) {
        return {RenameOutcome::Failed, handle_->why};
    }
    Reason why;
    const std::wstring old = EntryName(from, why);
    // Converted only when from was valid, so why keeps the first name's reason.
    const std::wstring now = old.empty() ? std::wstring() : EntryName(to, why);
    if (now.empty()) {
        return {RenameOutcome::Failed, why};
    }
    const HANDLE dir = handle_->folder.Get();
    platform::Handle opened;
    bool link = false;
    // DELETE is the access a rename by handle needs.
    const DWORD error =
        OpenNoLink(dir, old, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN, 0, opened, link);
    if (link) {
        return {RenameOutcome::Link, "是链接"};
    }
    if (error != ERROR_SUCCESS) {
        // A name that is gone is reported as moved, not as a failure.
        return {error == ERROR_FILE_NOT_FOUND ? RenameOutcome::Moved : RenameOutcome::Failed,
                ErrorText(error)};
    }
    // Something else now has the old name; it is left untouched.
    if (!SameFile(entry, opened.Get())) {
        return {RenameOutcome::Moved, "已被替换"};
    }
    // By the handle: what is renamed is the entry checked, whatever took its name meanwhile.
    const DWORD renamed = RenameIn(opened.Get(), dir, now, false);
    // Without replace, a taken name fails instead of being overwritten.
    if (renamed == ERROR_ALREADY_EXISTS || renamed == ERROR_FILE_EXISTS) {
        return {RenameOutcome::Exists, "新名称已存在"};
    }
    if (renamed != ERROR_SUCCESS) {
        return {RenameOutcome::Failed, ErrorText(renamed)};
    }
    return {RenameOutcome::Renamed, {}};
}

// Nothing to do: Windows gives a process that is not an administrator no flush of a folder, and
// a rename is in the file system's journal, so a crash leaves the old name or the new one.
Reason OpenFolder::SyncNames() const {
    // Only the folder's own failure is reported.
    return Valid() ? Reason() : handle_->why;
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
    // A file opened in a folder that failed carries the folder's reason and cause.
    if (!folder.Valid()) {
        h.why = folder.Why();
        h.cause = folder.Cause();
        return file;
    }
    const std::wstring wide = EntryName(name, h.why);
    if (wide.empty()) {
        return file;
    }
    const HANDLE dir = folder.Native().folder.Get();
    // Shared with everyone: reading never keeps another program from writing, renaming or
    // deleting the file meanwhile (Unchanged tells when one did).
    bool followed = false;
    // followed is true only when the name is a link, which is then opened through below.
    DWORD error =
        OpenNoLink(dir, wide, kReadAccess, FILE_OPEN, FILE_SEQUENTIAL_ONLY, h.file, followed);
    if (followed) {
        // Opened again without FILE_OPEN_REPARSE_POINT, so the link is followed to its target.
        error = OpenIn(dir, wide, kReadAccess, FILE_OPEN, FILE_SEQUENTIAL_ONLY, h.file);
        // The link may lead anywhere below the folder converted, and nowhere else.
        if (error == ERROR_SUCCESS && root != nullptr &&
            !PathBelow(FinalWidePathOf(h.file.Get()),
                       FinalWidePathOf(root->Native().folder.Get()))) {
            h.file.Close();
            h.linkOutside = true;
            h.why = "链接指向文件夹之外";
            return file;
        }
    }
    if (error != ERROR_SUCCESS) {
        h.Fail(error);
        return file;
    }
    // The identity read here is what Unchanged, HoldsEntry and ReplacedSinceListed compare with
    // later.
    if (!IdentityOfHandle(h.file.Get(), h.identity)) {
        h.Fail(GetLastError());
        return file;
    }
    if (!h.identity.regular) {
        h.why = "不是普通文件";
        h.cause = ErrorKind::NotRegularFile;
        return file;
    }
    // listedInode 0 means no listing to compare; a listed 42 against a file now 57 marks it
    // replaced. A followed link is never counted, since its target's inode differs from the entry
    // listed.
    h.replaced = !followed && listedInode != 0 && h.identity.inode != listedInode;
    if (!forReplacing) {
        return file;
    }

    // Where the file itself lies, opened by handle and found to hold it.
    std::wstring homeName = wide;
    if (!followed) {
        // For a file opened directly, it lies in the folder it was named in.
        h.home = folder.Duplicate();
    } else {
        std::wstring path;
        // For a link, the target's own folder and name come from its final path.
        std::tie(path, homeName) = SplitFinal(FinalWidePathOf(h.file.Get()));
        const std::wstring top =
            root != nullptr ? FinalWidePathOf(root->Native().folder.Get()) : std::wstring();
        if (root == nullptr) {
            h.home = OpenFolder::Open(PlainPath(path));
        } else if (SameIgnoringCase(path, top)) {
            h.home = root->Duplicate();
        } else if (PathBelow(path, top)) {
            // Skips the root and its separator: were top L"C:\\proj" (7 characters), skip is 8 and
            // L"C:\\proj\\sub\\x" gives L"sub\\x"; a root ending in a backslash skips no extra
            // character.
            const std::size_t skip = top.size() + (top.ends_with(L'\\') ? 0 : 1);
            h.home = root->Below(Utf8FromWide(std::wstring_view(path).substr(skip)));
        }
    }
    h.homeName = Utf8FromWide(homeName);
    // A target folder outside root matches no branch above and leaves home invalid, which lands
    // here too.
    if (!h.home.Valid() || !HoldsEntry(h.home.Native().folder.Get(), homeName, h.identity)) {
        h.why = "文件在打开时被移走";
        return file;
    }
    // A read-only file is left alone even though renaming over it could succeed (and even for an
    // administrator): the user marked it so.
    if ((h.identity.permissions & 0222) == 0) {
        h.why = "文件只读";
        h.cause = ErrorKind::ReadOnlyFile;
        return file;
    }
    // Only a refusal sets a reason; ERROR_SUCCESS is zero and skips this.
    if (const DWORD refused = CheckReplaceable(h.home.Native().folder.Get(), homeName)) {
        h.Fail(refused);
    }
    // There is no lease on Windows: a writer is noticed by the size and times it leaves, when the
    // file is checked right before it is replaced.
    return file;
}

bool InputFile::Valid() const {
    // An open handle is not enough: a file refused for replacing (read-only, moved, held by
    // another program) keeps its handle but is not Valid.
    return handle_->file.Valid() && handle_->why.empty();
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
    const HANDLE file = handle_->file.Get();
    // Reads the size seen at open; bytes a writer appended afterwards are not read, and a shorter
    // file gives fewer.
    if (!platform::ReadAt(file, 0, static_cast<std::size_t>(handle_->identity.size), out)) {
        handle_->Fail(GetLastError());
        return false;
    }
    return true;
}

bool InputFile::ReadAt(unsigned long long offset, std::size_t count, std::string& out) {
    const HANDLE file = handle_->file.Get();
    // Reads by position, so calls need no order among themselves.
    if (!platform::ReadAt(file, offset, count, out)) {
        handle_->Fail(GetLastError());
        return false;
    }
    return true;
}

bool InputFile::Unchanged(bool moved) const {
    const Handle& h = *handle_;
    FileIdentity now;
    FILE_STANDARD_INFO standard;
    // A file deleted while open keeps its name until its last handle goes.
    if (!h.file.Valid() || !IdentityOfHandle(h.file.Get(), now) ||
        !GetFileInformationByHandleEx(h.file.Get(), FileStandardInfo, &standard, sizeof standard) ||
        standard.DeletePending) {
        return false;
    }
    if (moved) {
        // With moved, the change time from open is kept so that it does not decide the comparison;
        // a rename can update that time.
        now.changedNs = h.identity.changedNs;
    }
    return now.SameContentAs(h.identity);
}

const OpenFolder& InputFile::Home() const {
    // Set only when the file was opened for replacing; otherwise an unopened folder.
    return handle_->home;
}

const std::string& InputFile::HomeName() const {
    // Empty unless the file was opened for replacing.
    return handle_->homeName;
}

} // namespace qinghe::platform
