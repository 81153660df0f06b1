// Splitting UTF-8 paths into folder and name.
#pragma once

#include <string>
#include <string_view>

namespace qinghe::batch {

// The folder part, without its last separator ("/", and on Windows "\\" too); "" when there is
// none ("/a.txt" -> "").
std::string DirectoryPart(std::string_view path);

// The name after the last separator; the whole path when there is none.
std::string FileNamePart(std::string_view path);

} // namespace qinghe::batch
