#include "batch/FolderList.h"

#include <filesystem>

namespace qinghe::batch {

namespace {

std::filesystem::path PathOf(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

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
