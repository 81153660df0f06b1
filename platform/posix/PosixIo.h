// What the POSIX backend's files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/FileSystem.h"

namespace qinghe::platform {

// Writes every byte, retrying short writes and interrupted calls; false on any other error.
bool WriteAll(int fd, std::string_view bytes);

// What a stat call tells of a file.
FileIdentity IdentityOfStat(const struct stat& st);

// The names of a file's extended attributes; nullopt (errno set) when they cannot be listed. A
// file system without them has none.
std::optional<std::vector<std::string>> AttributeNames(int fd);

// Reads size bytes from offset, by position (fewer when the file ends sooner); false on a read
// error, with errno set.
bool ReadAt(int fd, std::uint64_t offset, std::size_t size, std::string& out);

} // namespace qinghe::platform
