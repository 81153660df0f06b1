#include "batch/FolderList.h"

#include <filesystem>

#include "platform/FileSystem.h"

namespace qinghe::batch {

namespace {

using platform::PathOf;

// With "/" between the parts, as the contract of these functions says, whatever the system.
std::string GenericUtf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

std::string DirectoryPart(std::string_view path) {
    const std::filesystem::path p = PathOf(path);
    const std::filesystem::path folder = p.parent_path();
    // A file at the top of a drive lies in "" (or "C:"), not in "/": callers append the "/".
    return GenericUtf8Of(folder == p.root_path() ? p.root_name() : folder);
}

std::string FileNamePart(std::string_view path) {
    return GenericUtf8Of(PathOf(path).filename());
}

} // namespace qinghe::batch
