// What the POSIX backend's files share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "platform/FileSystem.h"

namespace qinghe::platform {

// Writes every byte, retrying short writes and interrupted calls; false on any other error.
bool WriteAll(int fd, std::string_view bytes);

// What a stat call tells of a file.
FileIdentity IdentityOfStat(const struct stat& st);

// Reads size bytes from the current position (fewer when the file shrank meanwhile); false on a
// read error, with errno set.
bool ReadAll(int fd, std::size_t size, std::string& out);

} // namespace qinghe::platform
