// The file system, as the rest of the program needs it: whole files read, folders listed and
// made, what a path leads to, the program's own place and standard streams. (Replacing a file
// atomically is AtomicWrite.h.) Paths are UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe::platform {

// The characters that separate the parts of a path: '/', and on Windows '\\' as well, which is
// the one the program puts between parts there.
#ifdef _WIN32
inline constexpr std::string_view kSeparators = "/\\";
inline constexpr char kSeparator = '\\';
#else
inline constexpr std::string_view kSeparators = "/";
inline constexpr char kSeparator = '/';
#endif

// A UTF-8 path as std::filesystem takes it, and back, in the system's own separators. (The narrow
// constructors of std::filesystem::path read the system's code page on Windows, not UTF-8.)
std::filesystem::path PathOf(std::string_view utf8);
std::string Utf8Of(const std::filesystem::path& path);

// The path made absolute, without "." or ".." parts or a trailing separator (the root keeps its).
std::string CleanPath(const std::string& path);

// Whether the path leads to a folder (links followed).
bool IsFolder(const std::string& path);

enum class FileAccess {
    ReadOnly,
    ReadWrite, // the file must also open for writing, as replacing it in place needs
};

// The whole content of a regular file, read (not mapped: a mapped file that another program cuts
// short meanwhile would kill the process with SIGBUS, where a read just sees the shorter file).
// False when the file cannot be opened with that access, is not a regular file (a FIFO or device
// never blocks), or a read fails; `out` is then unspecified.
bool ReadWholeFile(const std::string& path, FileAccess access, std::string& out);

// What tells a file apart and shows that it changed: the file a path leads to (links followed).
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned long long size = 0;
    long long modifiedNs = 0;     // modification time
    long long changedNs = 0;      // change time (content or metadata), where the system has one
    unsigned long long links = 0; // hard links to it
    unsigned permissions = 0;     // permission bits (POSIX), as in 0644
    unsigned long owner = 0;      // user and group (POSIX)
    unsigned long group = 0;
    bool accessList = false; // an ACL decides access beside the bits (POSIX; InputFile only)
    bool regular = false;
    bool SameFileAs(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
    bool SameContentAs(const FileIdentity& other) const {
        return SameFileAs(other) && size == other.size && modifiedNs == other.modifiedNs &&
               changedNs == other.changedNs;
    }
};

// False when nothing is there (or it cannot be looked at).
bool IdentityOf(const std::string& path, FileIdentity& identity);

// Sets the modification time of the file a path leads to (nanoseconds since 1970, as
// FileIdentity gives it; the system may round it). False when it cannot be set.
bool SetModifiedTime(const std::string& path, long long modifiedNs);

// Whether the path itself is a symbolic link (not what it leads to).
bool IsLink(const std::string& path);

// Full paths of the regular files (and links to regular files) in folder whose names match the
// wildcard pattern ('*' any run, '?' one character; ASCII letters ignore case; several patterns
// separated by ";", such as "*.txt;*.htm*", take the names any of them matches). "*.*", "*" and an
// empty pattern match every name, dotted or not; hidden files are included. Subfolders, FIFOs,
// sockets and devices are never listed, nor the temporary files of an interrupted write.
// Sorted by name; empty when the folder cannot be read.
std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern);

// True when a file name matches the pattern as ListFolderFiles matches it.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Creates every missing folder along path; a trailing '/' makes the last part a folder too
// ("/x/y/" creates /x and /x/y, "/x/y" only /x). False when a creation failed or a part exists
// as something other than a folder.
bool CreateDirectoryPath(const std::string& path);

// Whether a folder can be written into by this process.
bool FolderWritable(const std::string& folder);
// Whether a file may be rewritten: it has a write permission bit (one without any is read-only
// even to root) and this process may write it.
bool FileWritable(const std::string& path);

// The running program's own file; empty when it cannot be found.
std::string ProgramPath();

// Whether standard error goes to a terminal (where a progress bar makes sense).
bool ErrorIsTerminal();

} // namespace qinghe::platform
