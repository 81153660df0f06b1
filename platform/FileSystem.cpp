#include "platform/FileSystem.h"

#include <algorithm>
#include <cstddef>

namespace qinghe::platform {

namespace {

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of the UTF-8 character at name[at]: 1 for a byte that starts none whole, as in a
// name in an old code page, so that a '*' or '?' never swallows the ASCII byte after it.
std::size_t CharLength(std::string_view name, std::size_t at) {
    const auto b = static_cast<unsigned char>(name[at]);
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= name.size() || (static_cast<unsigned char>(name[at + k]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

// One wildcard pattern.
bool MatchesOne(std::string_view name, std::string_view pattern) {
    // "*.*" matches every name, dotted or not, as Windows users expect of it.
    if (pattern.empty() || pattern == "*" || pattern == "*.*") {
        return true;
    }
    // Left to right; on a mismatch the last '*' takes one more character and the rest is tried
    // again from there, which finds a match whenever there is one.
    std::size_t n = 0, p = 0;
    std::size_t starName = std::string_view::npos, starPattern = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n += CharLength(name, n);
            ++p;
        } else if (p < pattern.size() && FoldCase(pattern[p]) == FoldCase(name[n])) {
            ++n;
            ++p;
        } else if (starName != std::string_view::npos) {
            starName += CharLength(name, starName);
            n = starName;
            p = starPattern;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size() && n == name.size();
}

} // namespace

std::filesystem::path PathOf(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string CleanPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path given = PathOf(path);
    const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
    std::filesystem::path clean = (ec ? given : absolute).lexically_normal();
    if (!clean.has_filename() && clean != clean.root_path()) {
        clean = clean.parent_path(); // "a/b/" -> "a/b"
    }
    return Utf8Of(clean);
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // Several patterns separated by ";": any of them. Blanks around each are not part of it.
    if (pattern.find(';') != std::string_view::npos) {
        bool any = false;
        for (std::size_t start = 0; start <= pattern.size();) {
            const std::size_t end = std::min(pattern.find(';', start), pattern.size());
            std::string_view one = pattern.substr(start, end - start);
            while (!one.empty() && one.front() == ' ') {
                one.remove_prefix(1);
            }
            while (!one.empty() && one.back() == ' ') {
                one.remove_suffix(1);
            }
            if (!one.empty() && MatchesOne(name, one)) {
                return true;
            }
            any = any || !one.empty();
            start = end + 1;
        }
        return !any; // only separators: like an empty pattern, every name
    }
    return MatchesOne(name, pattern);
}

} // namespace qinghe::platform
