#include "batch/PathText.h"

#include <algorithm>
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

std::vector<std::string> NamesAlong(std::string_view relative) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= relative.size();) {
        const std::size_t end =
            std::min(relative.find_first_of(platform::kSeparators, start), relative.size());
        if (end > start) {
            names.emplace_back(relative.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

std::string PrintablePath(std::string_view path) {
    std::string shown;
    shown.reserve(path.size());
    auto code = [&shown](const char* format, unsigned value) {
        char text[12];
        std::snprintf(text, sizeof text, format, value);
        shown += text;
    };
    for (std::size_t i = 0; i < path.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(path[i + k]); };
        const unsigned lead = byte(0);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The character the bytes spell, or none when they are not well-formed UTF-8.
        char32_t c = lead < 0x80    ? lead
                     : lead >= 0xF0 ? lead & 0x07
                     : lead >= 0xE0 ? lead & 0x0F
                                    : lead & 0x1F;
        bool valid = (lead < 0x80 || lead >= 0xC2) && lead <= 0xF4 && i + length <= path.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (byte(k) & 0xC0) == 0x80;
            c = c << 6 | (byte(k) & 0x3F);
        }
        valid = valid && (length != 3 || (c >= 0x800 && (c < 0xD800 || c > 0xDFFF))) &&
                (length != 4 || (c >= 0x10000 && c <= 0x10FFFF));
        if (!valid) {
            code("\\x%02X", lead); // a byte of another encoding, or a stray one
            ++i;
            continue;
        }
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        // Marks that reorder the text around them on the screen, and breaks of line or paragraph.
        const bool reorders = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
                              c == 0x200E || c == 0x200F || c == 0x061C || c == 0x2028 ||
                              c == 0x2029;
        if (control) {
            code("\\x%02X", static_cast<unsigned>(c));
        } else if (reorders) {
            code("\\u%04X", static_cast<unsigned>(c));
        } else {
            shown.append(path.substr(i, length));
        }
        i += length;
    }
    return shown;
}

} // namespace qinghe::batch
