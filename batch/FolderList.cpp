/*
 * Splits UTF-8 paths into folder and file name through std::filesystem, and escapes control
 * characters so that a path can be shown in reports.
 */
#include "batch/FolderList.h"

#include <cstdio>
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

std::string PrintablePath(std::string_view path) {
    std::string shown;
    shown.reserve(path.size());
    auto code = [&shown](unsigned value) {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02X", value);
        shown += text;
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // UTF-8 stores a C1 control as 0xC2 followed by a byte 0x80..0x9F equal to its code point,
        // so "\xC2\x85" (U+0085) is shown as "\x85".
        const bool c1 = c == 0xC2 && i + 1 < path.size() &&
                        static_cast<unsigned char>(path[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(path[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F) {
            code(c);
        } else if (c1) {
            // Skips the 0xC2 lead and prints only the second byte.
            code(static_cast<unsigned char>(path[++i]));
        } else {
            shown += path[i];
        }
    }
    return shown;
}

} // namespace qinghe::batch
