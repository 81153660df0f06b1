// Listing the files of one folder, and splitting and creating native paths ('/' separated).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qinghe::batch {

// Full paths of the regular files (and links to regular files) in folder whose names match the
// wildcard pattern ('*' any run, '?' one character; ASCII letters ignore case). "*.*", "*" and an
// empty pattern match every name, dotted or not; hidden files are included. Subfolders, FIFOs,
// sockets and devices are never listed, nor the temporary files of an interrupted write.
// Sorted by name; empty when the folder cannot be read.
std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern);

// True when a file name matches the pattern as ListFolderFiles matches it.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// The part before the last '/' (without it); "" when there is none ("/a.txt" -> "").
std::string DirectoryPart(std::string_view path);

// The part after the last '/'; the whole path when there is none.
std::string FileNamePart(std::string_view path);

// Creates every missing folder along path; a trailing '/' makes the last part a folder too
// ("/x/y/" creates /x and /x/y, "/x/y" only /x). False when a creation failed or a part exists
// as something other than a folder.
bool CreateDirectoryPath(const std::string& path);

} // namespace qinghe::batch
