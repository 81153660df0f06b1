#include "batch/FolderList.h"

#include <filesystem>

#include "platform/FileSystem.h"

namespace qinghe::batch {

using platform::PathOf;
using platform::Utf8Of;

std::string DirectoryPart(std::string_view path) {
    const std::filesystem::path p = PathOf(path);
    const std::filesystem::path folder = p.parent_path();
    // A file at the top of a drive lies in "" (or "C:"), not in "/": callers append the "/".
    return Utf8Of(folder == p.root_path() ? p.root_name() : folder);
}

std::string FileNamePart(std::string_view path) {
    return Utf8Of(PathOf(path).filename());
}

} // namespace qinghe::batch
