// Paths as text: UTF-8 paths split into folder and name, and shown safely in reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qinghe::batch {

// The folder part, without its last separator ("/", and on Windows "\\" too); "" when there is
// none ("/a.txt" -> "").
std::string DirectoryPart(std::string_view path);

// The name after the last separator; the whole path when there is none.
std::string FileNamePart(std::string_view path);

// The names along a relative path ("a/b/c.txt" -> a, b, c.txt), empty ones left out.
std::vector<std::string> NamesAlong(std::string_view relative);

// A path as reports show it: control characters (C0, DEL, C1), which a terminal would act on
// (an escape sequence in a file name could rewrite the screen) or which would break a report's
// lines, and bytes that are not UTF-8 (a name in another encoding) become "\x1B"-style codes;
// marks that reorder text on the screen and line breaks become "\u202E"; everything else stays.
std::string PrintablePath(std::string_view path);

} // namespace qinghe::batch
