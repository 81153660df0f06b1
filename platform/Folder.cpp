#include "platform/Folder.h"

#include <algorithm>
#include <filesystem>

#include "platform/AtomicWrite.h"

namespace qinghe::platform {

OpenFolder OpenFolder::Make(const std::string& path) {
    const std::filesystem::path wanted = PathOf(path);
    std::filesystem::path existing = wanted;
    while (!existing.empty() && existing != existing.root_path() && !IsFolder(Utf8Of(existing))) {
        existing = existing.parent_path();
    }
    return Open(Utf8Of(existing)).Below(Utf8Of(wanted.lexically_relative(existing)), true);
}

OpenFolder OpenFolder::Below(std::string_view relative, bool create) const {
    OpenFolder folder = Duplicate();
    std::size_t start = 0;
    while (folder.Valid() && start <= relative.size()) {
        const std::size_t end =
            std::min(relative.find_first_of(kSeparators, start), relative.size());
        const std::string_view name = relative.substr(start, end - start);
        if (!name.empty() && name != ".") {
            folder = folder.Child(name, create);
        }
        start = end + 1;
    }
    return folder;
}

std::optional<std::vector<FolderEntry>> ListFiles(const OpenFolder& folder,
                                                  std::string_view pattern) {
    std::optional<std::vector<FolderEntry>> files = folder.List();
    if (!files) {
        return files;
    }
    std::erase_if(*files, [pattern](const FolderEntry& entry) {
        const bool file = entry.kind == FolderEntry::File || entry.leadsToFile;
        return !file || IsTemporaryName(entry.name) || !MatchesPattern(entry.name, pattern);
    });
    std::sort(files->begin(), files->end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return files;
}

std::optional<std::vector<std::string>> ListFolders(const OpenFolder& folder) {
    std::optional<std::vector<FolderEntry>> entries = folder.List();
    if (!entries) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (FolderEntry& entry : *entries) {
        if (entry.kind == FolderEntry::Folder) {
            names.push_back(std::move(entry.name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qinghe::platform
