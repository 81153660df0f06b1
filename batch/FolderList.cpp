#include "batch/FolderList.h"

namespace qinghe::batch {

std::string DirectoryPart(std::string_view path) {
    // UTF-8 never uses the byte '/' inside a multi-byte character, so a plain search is exact.
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string FileNamePart(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace qinghe::batch
