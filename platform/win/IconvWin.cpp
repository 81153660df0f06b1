// Windows has no iconv: the same contract over the national-language functions, for the encodings
// the program names (code pages 936 and 950, UTF-8, UTF-16 in either byte order).
#include "platform/Iconv.h"

#include <cstring>
#include <string>
#include <windows.h>

#include "platform/CodePage.h"

namespace qinghe::platform {

namespace {

constexpr UINT kUtf16Le = 1200;
constexpr UINT kUtf16Be = 1201;

// Every lead surrogate followed by a trail one and every trail one after a lead: iconv refuses
// anything else in UTF-16.
bool WellFormed(const std::wstring& units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool lead = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool trail = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (trail || (lead && (i + 1 == units.size() || units[i + 1] < 0xDC00 ||
                               units[i + 1] > 0xDFFF))) {
            return false;
        }
        i += lead ? 1 : 0;
    }
    return true;
}

// The code page of an iconv name; 0 when there is none here.
UINT CodePageOf(std::string_view name) {
    const struct {
        const char* name;
        UINT codePage;
    } names[] = {{"GBK", 936},       {"CP936", 936},        {"GB2312", 936},
                 {"BIG5", 950},      {"CP950", 950},        {"UTF-8", CP_UTF8},
                 {"UTF8", CP_UTF8},  {"UTF-16LE", kUtf16Le}, {"UTF-16BE", kUtf16Be}};
    for (const auto& entry : names) {
        if (_stricmp(std::string(name).c_str(), entry.name) == 0) {
            return entry.codePage;
        }
    }
    return 0;
}

bool ToUtf16(std::string_view data, UINT from, std::wstring& units) {
    if (from == kUtf16Le || from == kUtf16Be) {
        if (data.size() % 2 != 0) {
            return false; // half a unit: iconv calls that an incomplete sequence
        }
        units.resize(data.size() / 2);
        for (std::size_t i = 0; i < units.size(); ++i) {
            const auto a = static_cast<unsigned char>(data[2 * i]);
            const auto b = static_cast<unsigned char>(data[2 * i + 1]);
            units[i] = static_cast<wchar_t>(from == kUtf16Le ? a | b << 8 : a << 8 | b);
        }
        return WellFormed(units);
    }
    const int size = static_cast<int>(data.size());
    const int n = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, data.data(), size, nullptr, 0);
    if (n <= 0) {
        return false;
    }
    units.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, data.data(), size, units.data(), n) == n;
}

bool FromUtf16(const std::wstring& units, UINT to, std::string& out) {
    if (to == kUtf16Le || to == kUtf16Be) {
        for (const wchar_t u : units) {
            const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
            out += to == kUtf16Le ? low : high;
            out += to == kUtf16Le ? high : low;
        }
        return true;
    }
    // No best fit and no default character: a character the target lacks fails, as in iconv.
    const DWORD flags = to == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* usedDefault = to == CP_UTF8 ? nullptr : &defaulted;
    const int size = static_cast<int>(units.size());
    const int n = WideCharToMultiByte(to, flags, units.data(), size, nullptr, 0, nullptr, usedDefault);
    if (n <= 0 || defaulted) {
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(n));
    return WideCharToMultiByte(to, flags, units.data(), size, out.data() + start, n, nullptr,
                               usedDefault) == n &&
           !defaulted;
}

} // namespace

// The output needs no area that grows in steps here: it is sized exactly before it is written.
bool AppendIconv(std::string_view data, const char* from, const char* to, std::string& out) {
    const UINT source = CodePageOf(from), target = CodePageOf(to);
    if (data.empty() || source == 0 || target == 0) {
        return false;
    }
    std::wstring units;
    const std::size_t start = out.size();
    if (!ToUtf16(data, source, units) || !FromUtf16(units, target, out)) {
        out.resize(start);
        return false;
    }
    return true;
}

} // namespace qinghe::platform
