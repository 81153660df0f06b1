#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/AtomicWrite.h"
#include "platform/Memory.h"
#include "platform/win/FolderHandles.h"

namespace qinghe::platform {

namespace {

// Opens what a path leads to (links followed) only to look at it; folders open too.
HANDLE OpenToLookAt(const std::string& path) {
    return CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A disk file that is not a folder (consoles, pipes and devices are something else).
bool IsRegular(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileType(file) == FILE_TYPE_DISK &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

FILETIME FileTimeOf(long long unixNanoseconds) {
    const auto ticks = static_cast<std::uint64_t>(TicksOf(unixNanoseconds));
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The path without separators at its end (but a root keeps its own: "C:\\", "\\").
std::string WithoutTrailingSeparators(std::string path) {
    const std::size_t root = RootLength(path);
    while (path.size() > std::max<std::size_t>(root, 1) && IsSeparator(path.back())) {
        path.pop_back();
    }
    return path;
}

// The path under which ListFolderFiles lists an entry of folder; empty when it is not listed.
std::string ListedPath(const std::string& folder, const WIN32_FIND_DATAW& entry,
                       const std::string& pattern) {
    const std::string name = Utf8FromWide(entry.cFileName);
    // A file named like a device (made through a \\?\ path) would be opened as the device by the
    // path we hand out.
    if (name.empty() || name == "." || name == ".." || IsTemporaryName(name) ||
        IsDeviceName(name) || !MatchesPattern(name, pattern)) {
        return {};
    }
    const DWORD attributes = entry.dwFileAttributes;
    const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !reparse) {
        return {};
    }
    std::string path = JoinPath(folder, name);
    // A reparse point is followed: a link to a regular file is listed, a dangling one or a link
    // to a folder is not.
    FileIdentity identity;
    if (reparse && !(IdentityOf(path, identity) && identity.regular)) {
        return {};
    }
    return path;
}

} // namespace

// An offset for ReadFile and WriteFile, which then need no seek first.
static OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

bool ReadAt(HANDLE file, std::uint64_t offset, std::size_t size, std::string& out) {
    SizeForOverwrite(out, size);
    std::size_t got = 0;
    while (got < out.size()) {
        // One read per GiB: a single ReadFile moves less than 4 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, 1u << 30));
        OVERLAPPED at = At(offset + got);
        DWORD n = 0;
        if (!ReadFile(file, out.data() + got, chunk, &n, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return false;
        }
        if (n == 0) {
            break; // the file ends sooner (it shrank meanwhile): keep what is there
        }
        got += n;
    }
    out.resize(got);
    return true;
}

bool WriteAt(HANDLE file, std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        OVERLAPPED at = At(offset);
        DWORD n = 0;
        if (!WriteFile(file, bytes.data(), chunk, &n, &at)) {
            return false;
        }
        if (n == 0) {
            SetLastError(ERROR_DISK_FULL); // nothing written is no progress either
            return false;
        }
        bytes.remove_prefix(n);
        offset += n;
    }
    return true;
}

// FILE_BASIC_INFO's times count 100 ns from 1601; FileIdentity's count ns from 1970.
constexpr long long kFrom1601To1970 = 116444736000000000LL;

long long UnixNanosecondsOf(long long ticks) {
    return (ticks - kFrom1601To1970) * 100;
}

long long TicksOf(long long unixNanoseconds) {
    return unixNanoseconds / 100 + kFrom1601To1970;
}

bool IdentityOfHandle(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO times;
    if (!GetFileInformationByHandle(file, &info) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times)) {
        return false;
    }
    identity.device = info.dwVolumeSerialNumber;
    identity.inode =
        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.modifiedNs = UnixNanosecondsOf(times.LastWriteTime.QuadPart);
    identity.changedNs = UnixNanosecondsOf(times.ChangeTime.QuadPart);
    identity.links = info.nNumberOfLinks;
    // The read-only attribute is what Windows has of the permission bits, as the C runtime's
    // stat tells it.
    identity.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    identity.regular = IsRegular(file, info);
    return true;
}

bool PathBelow(std::wstring_view path, std::wstring folder) {
    if (folder.empty() || path.empty()) {
        return false;
    }
    if (folder.back() != L'\\') {
        folder.push_back(L'\\');
    }
    return path.size() > folder.size() &&
           CompareStringOrdinal(path.data(), static_cast<int>(folder.size()), folder.data(),
                                static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

bool ReadWholeFile(const std::string& path, FileAccess access, std::string& out) {
    // Sharing everything, so that reading never keeps another program from writing, renaming or
    // deleting the file meanwhile. Opening a pipe, console or device does not wait, and the type
    // check keeps us from reading one.
    const DWORD rights =
        access == FileAccess::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    Handle file(CreateFileW(WidePath(path).c_str(), rights, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Valid()) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER size;
    if (!GetFileInformationByHandle(file.Get(), &info) || !IsRegular(file.Get(), info) ||
        !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > out.max_size()) {
        return false;
    }
    return ReadAt(file.Get(), 0, static_cast<std::size_t>(size.QuadPart), out);
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    Handle file(OpenToLookAt(path));
    return file.Valid() && IdentityOfHandle(file.Get(), identity);
}

bool IsLink(const std::string& path) {
    const std::wstring wide = WidePath(WithoutTrailingSeparators(path));
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return false;
    }
    // Other reparse points (deduplicated or cloud files) are files in their own right. The name
    // holds no wildcard here: GetFileAttributesW would have refused it.
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(wide.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
            entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
}

bool SetModifiedTime(const std::string& path, long long modifiedNs) {
    Handle file(CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) {
        return false;
    }
    const FILETIME written = FileTimeOf(modifiedNs);
    return SetFileTime(file.Get(), nullptr, nullptr, &written) != 0;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> paths;
    // Every name is listed and matched here, so that the pattern means what it means on POSIX
    // (FindFirstFile's own wildcards also match 8.3 names and treat "*.*" and dots specially).
    const bool found =
        ForEachEntry(WidePath(JoinPath(folder, "*")), [&](const WIN32_FIND_DATAW& entry) {
            if (std::string path = ListedPath(folder, entry, pattern); !path.empty()) {
                paths.push_back(std::move(path));
            }
        });
    if (!found) {
        return {};
    }
    // By the UTF-8 bytes, as on POSIX (std::string compares its chars as unsigned).
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool CreateDirectoryPath(const std::string& path) {
    // A drive or share root ("C:\\", "\\\\server\\share\\") is there or not; it is never made.
    const std::size_t root = RootLength(path);
    for (std::size_t separator = path.find_first_of("/\\", root); separator != std::string::npos;
         separator = path.find_first_of("/\\", separator + 1)) {
        if (IsSeparator(path[separator - 1])) {
            continue; // a doubled separator adds no part
        }
        const std::wstring prefix = WidePath(path.substr(0, separator));
        const DWORD attributes = GetFileAttributesW(prefix.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return false;
            }
            continue;
        }
        if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return true;
}

bool FolderWritable(const std::string& folder) {
    // The only sure answer is to try: ACLs, read-only media and sharing all decide. The probe
    // has a temporary file's name, so that it is never listed, and goes when its handle closes
    // (even when the process is killed).
    static std::atomic<unsigned long> counter = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string name = ".~qinghe-" + std::to_string(GetCurrentProcessId()) + "-w" +
                                 std::to_string(counter++) + ".tmp";
        Handle probe(CreateFileW(
            WidePath(JoinPath(folder, name)).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
            CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        const DWORD error = GetLastError();
        if (probe.Valid()) {
            return true;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return false;
}

bool FileWritable(const std::string& path) {
    // The read-only attribute holds even for administrators, as a missing write bit for root.
    const std::wstring wide = WidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return false;
    }
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.Valid();
}

std::string ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return {};
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) {
            return {}; // no Windows path is longer
        }
        path.resize(path.size() * 2); // cut short: the buffer was too small
    }
    return PlainPath(path);
}

bool ErrorIsTerminal() {
    // A console; a pipe (as in the terminals that emulate one) gets no progress bar.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return error != nullptr && error != INVALID_HANDLE_VALUE &&
           GetFileType(error) == FILE_TYPE_CHAR && GetConsoleMode(error, &mode) != 0;
}

} // namespace qinghe::platform
