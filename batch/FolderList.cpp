#include "batch/FolderList.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include "batch/AtomicWrite.h"

namespace qinghe::batch {

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // "*.*" matches every name, dotted or not, as the wildcard of the original platform does.
    if (pattern.empty() || pattern == "*" || pattern == "*.*") {
        return true;
    }
    // No FNM_PERIOD: a leading dot is an ordinary character, so hidden files match "*".
    return fnmatch(std::string(pattern).c_str(), std::string(name).c_str(),
                   FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> paths;
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/') {
        prefix += '/';
    }
    DIR* dir = opendir(prefix.c_str());
    if (dir == nullptr) {
        return paths;
    }
    while (const dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == ".." || IsTemporaryName(name) ||
            !MatchesPattern(name, pattern)) {
            continue;
        }
        std::string path = prefix + std::string(name);
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // stat follows the link: a link to a regular file is listed, a dangling one is not.
            struct stat info;
            regular = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        }
        if (regular) {
            paths.push_back(std::move(path));
        }
    }
    closedir(dir);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string DirectoryPart(std::string_view path) {
    // UTF-8 never uses the byte '/' inside a multi-byte character, so a plain search is exact.
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string FileNamePart(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool CreateDirectoryPath(const std::string& path) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (slash == 0) {
            continue; // the root
        }
        std::string prefix = path.substr(0, slash);
        struct stat info;
        if (stat(prefix.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                return false;
            }
            continue;
        }
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

} // namespace qinghe::batch
