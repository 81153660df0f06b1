#include "platform/FileSystem.h"

#include <cstddef>

namespace qinghe::platform {

namespace {

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of the UTF-8 character that starts with byte b (1 for a stray byte).
std::size_t CharLength(unsigned char b) {
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

} // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // "*.*" matches every name, dotted or not, as the wildcard of the original platform does.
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
            n += CharLength(static_cast<unsigned char>(name[n]));
            ++p;
        } else if (p < pattern.size() && FoldCase(pattern[p]) == FoldCase(name[n])) {
            ++n;
            ++p;
        } else if (starName != std::string_view::npos) {
            starName += CharLength(static_cast<unsigned char>(name[starName]));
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

} // namespace qinghe::platform
