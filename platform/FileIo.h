// Small helpers over files and file descriptors.
#pragma once

#include <string>
#include <string_view>

namespace qinghe::platform {

// Writes every byte, retrying short writes and interrupted calls; false on any other error.
bool WriteAll(int fd, std::string_view bytes);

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
    unsigned long long links = 0; // hard links to it
    bool regular = false;
    bool SameContentAs(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs;
    }
};

// False when nothing is there (or it cannot be looked at).
bool IdentityOf(const std::string& path, FileIdentity& identity);

// Whether the path itself is a symbolic link (not what it leads to).
bool IsLink(const std::string& path);

// Whether the file a path leads to, links resolved, lies inside folder (links resolved too).
// False when either cannot be resolved.
bool ResolvesWithin(const std::string& path, const std::string& folder);

} // namespace qinghe::platform
