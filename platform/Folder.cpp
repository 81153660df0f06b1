#include "platform/Folder.h"

#include <algorithm>

#include "platform/AtomicWrite.h"

namespace qinghe::platform {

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

std::vector<FolderEntry> ListFiles(const OpenFolder& folder, std::string_view pattern) {
    std::vector<FolderEntry> files = folder.List();
    std::erase_if(files, [pattern](const FolderEntry& entry) {
        const bool file = entry.kind == FolderEntry::File || entry.leadsToFile;
        return !file || IsTemporaryName(entry.name) || !MatchesPattern(entry.name, pattern);
    });
    std::sort(files.begin(), files.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return files;
}

std::vector<std::string> ListFolders(const OpenFolder& folder) {
    std::vector<std::string> names;
    for (FolderEntry& entry : folder.List()) {
        if (entry.kind == FolderEntry::Folder) {
            names.push_back(std::move(entry.name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qinghe::platform
