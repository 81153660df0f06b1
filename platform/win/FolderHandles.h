// What the Windows backend's open folders and input files hold, and the calls on handles that its
// files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Folder.h"
#include "platform/win/WinPath.h"

namespace qinghe::platform {

struct OpenFolder::Handle {
    platform::Handle folder;
    bool listable = false; // opened for listing, not only for opening below
    std::string path;
    Reason why;
    ErrorKind cause = ErrorKind::None; // where the system named the failure (Cause())
    // Why, from the system's error code.
    void Fail(unsigned long code) {
        why = ErrorText(code);
        cause = KindOfError(code);
    }
};

struct InputFile::Handle {
    // Mutable: Windows replaces no file that is open (save with POSIX semantics on NTFS), so
    // AtomicWriter::Replace closes it right before its rename.
    mutable platform::Handle file;
    Reason why;
    ErrorKind cause = ErrorKind::None; // where the system named the failure (Cause())
    // Why, from the system's error code.
    void Fail(unsigned long code) {
        why = ErrorText(code);
        cause = KindOfError(code);
    }
    bool linkOutside = false;
    bool replaced = false; // not the file listed
    FileIdentity identity;
    OpenFolder home;
    std::string homeName;
};

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The UTF-16 form of a name that stands for exactly one entry of a folder, as Win32 would reach
// it by a path: no separator, no stream (':'), not "." or "..", no dot or space at its end (a
// path would lose them) and not a device name. Empty, with the reason, otherwise.
std::wstring EntryName(std::string_view name, Reason& why);

// Opens name in the folder dir, as NtCreateFile does relative to a handle (no path is resolved
// above dir): names without case as Win32 takes them, synchronous, shared with everyone.
// ERROR_SUCCESS, or the Win32 error.
DWORD OpenIn(HANDLE dir, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
             ULONG options, Handle& out, ULONG attributes = 0, ULONG share = kShareAll);

// The same, never through a link: when name is a symbolic link or junction, nothing is opened and
// link is set. Other reparse points (deduplicated or cloud files) are files in their own right and
// are opened as such.
DWORD OpenNoLink(HANDLE dir, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                 ULONG options, Handle& out, bool& link);

// Whether name in dir is the file identity tells (never through a link).
bool HoldsEntry(HANDLE dir, const std::wstring& name, const FileIdentity& identity);

// Whether the file name in dir may be replaced by renaming another over it: we may delete it (its
// ACL) and no other program holds it open without sharing that. ERROR_SUCCESS, or why not.
DWORD CheckReplaceable(HANDLE dir, const std::wstring& name);

// Gives the open file or folder entry the name `name` in the folder dir. With replace, what has
// that name is replaced, with POSIX semantics where the file system has them (another program's
// open handle on the file replaced does not stop it; elsewhere — older Windows, FAT, Wine — only a
// file nobody has open can be replaced); without, a name taken fails (ERROR_ALREADY_EXISTS).
// ERROR_SUCCESS, or the Win32 error.
DWORD RenameIn(HANDLE entry, HANDLE dir, const std::wstring& name, bool replace);

// Whether a reparse tag makes a link (symbolic link, junction and the like).
inline bool IsLinkTag(DWORD tag) {
    return IsReparseTagNameSurrogate(tag);
}

// What an open file or folder is now. False when it cannot be asked.
bool IdentityOfHandle(HANDLE file, FileIdentity& identity);

// Reads size bytes from offset, by position (fewer when the file ends sooner); false on a read
// error, with GetLastError set.
bool ReadAt(HANDLE file, std::uint64_t offset, std::size_t size, std::string& out);
// Writes every byte at offset; false on an error, with GetLastError set (ERROR_DISK_FULL when a
// write made no progress).
bool WriteAt(HANDLE file, std::uint64_t offset, std::string_view bytes);

// Whether a path lies strictly below folder, both as GetFinalPathNameByHandleW gives them; names
// compare without case, as the file system does.
bool PathBelow(std::wstring_view path, std::wstring folder);

// Times as FILE_BASIC_INFO holds them (100 ns since 1601) and as FileIdentity does (ns since
// 1970).
long long UnixNanosecondsOf(long long ticks);
long long TicksOf(long long unixNanoseconds);

} // namespace qinghe::platform
