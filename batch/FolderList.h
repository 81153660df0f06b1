// Splitting native paths ('/' separated) into folder and name.
#pragma once

#include <string>
#include <string_view>

namespace qinghe::batch {

// The part before the last '/' (without it); "" when there is none ("/a.txt" -> "").
std::string DirectoryPart(std::string_view path);

// The part after the last '/'; the whole path when there is none.
std::string FileNamePart(std::string_view path);

} // namespace qinghe::batch
