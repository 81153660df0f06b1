// What the POSIX backend's files share.
#pragma once

#include <string_view>

namespace qinghe::platform {

// Writes every byte, retrying short writes and interrupted calls; false on any other error.
bool WriteAll(int fd, std::string_view bytes);

} // namespace qinghe::platform
