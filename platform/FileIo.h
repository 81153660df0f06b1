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

} // namespace qinghe::platform
