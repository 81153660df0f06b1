#include "platform/win/WinPath.h"

#include <algorithm>
#include <climits>

namespace qinghe::platform {

namespace {

// Beyond this the plain Win32 form fails (CreateDirectoryW already at MAX_PATH - 12, to leave
// room for an 8.3 name inside).
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

std::wstring FullPathOf(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return {};
    }
    std::wstring full(needed, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (n == 0 || n >= needed) {
        return {};
    }
    full.resize(n);
    return full;
}

// Where the "\\\\server\\share\\" that starts at start ends, its separator included.
std::size_t ShareEnd(std::string_view path, std::size_t start) {
    const std::size_t server = path.find_first_of("/\\", start);
    if (server == std::string_view::npos) {
        return path.size();
    }
    const std::size_t share = path.find_first_of("/\\", server + 1);
    return share == std::string_view::npos ? path.size() : share + 1;
}

bool IsDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

} // namespace

bool IsDeviceName(std::string_view name) {
    // Win32 looks at the name up to its first dot (or a ':' as in "NUL:"), spaces at its end cut.
    name = name.substr(0, name.find_first_of(".:"));
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    if (name.size() == 3) {
        return EqualsIgnoringCase(name, "con") || EqualsIgnoringCase(name, "prn") ||
               EqualsIgnoringCase(name, "aux") || EqualsIgnoringCase(name, "nul");
    }
    if (name.size() < 4 || !(EqualsIgnoringCase(name.substr(0, 3), "com") ||
                             EqualsIgnoringCase(name.substr(0, 3), "lpt"))) {
        return false;
    }
    const std::string_view number = name.substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "¹" ||
           number == "²" || number == "³";
}

bool NamesDevice(std::string_view path) {
    const std::size_t root = RootLength(path);
    while (path.size() > root && IsSeparator(path.back())) {
        path.remove_suffix(1);
    }
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t start =
        std::max(root, separator == std::string_view::npos ? 0 : separator + 1);
    return start < path.size() && IsDeviceName(path.substr(start));
}

std::wstring WideText(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX || utf8.find('\0') != std::string_view::npos) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), n);
    return wide;
}

std::wstring WidePath(std::string_view utf8) {
    std::wstring path = WideText(utf8);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
        return path; // already a verbatim or device path
    }
    if (NamesDevice(utf8)) {
        return {};
    }
    const bool absolute =
        (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.starts_with(L"\\\\");
    if (path.empty() || (absolute && path.size() < kPlainPathLimit)) {
        return path;
    }
    // A relative path is measured with the current folder in front, where Win32 puts it.
    const std::wstring full = FullPathOf(path);
    if (full.size() < kPlainPathLimit) {
        return path;
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, utf8.data(), n, nullptr,
                        nullptr);
    return utf8;
}

std::string LastErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring_view message(text, n);
    while (!message.empty() &&
           (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ' ||
            message.back() == L'.' || message.back() == L'\x3002')) {
        message.remove_suffix(1);
    }
    std::string utf8 = Utf8FromWide(message);
    LocalFree(text);
    return utf8.empty() ? "错误 " + std::to_string(error) : utf8;
}

std::wstring FinalWidePathOf(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            return {};
        }
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n); // too small: n is the size needed
    }
}

std::string PlainPath(std::wstring_view wide) {
    if (wide.starts_with(L"\\\\?\\UNC\\")) {
        const std::string share = Utf8FromWide(wide.substr(8));
        return share.empty() ? share : "\\\\" + share;
    }
    if (wide.starts_with(L"\\\\?\\")) {
        wide.remove_prefix(4);
    }
    return Utf8FromWide(wide);
}

std::size_t RootLength(std::string_view path) {
    const bool twoSeparators = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    if (twoSeparators && path.size() >= 4 && (path[2] == '?' || path[2] == '.') &&
        IsSeparator(path[3])) {
        const std::string_view rest = path.substr(4);
        if (rest.size() >= 4 && (rest[0] | 0x20) == 'u' && (rest[1] | 0x20) == 'n' &&
            (rest[2] | 0x20) == 'c' && IsSeparator(rest[3])) {
            return ShareEnd(path, 8);
        }
        if (IsDrive(rest)) {
            return rest.size() > 2 && IsSeparator(rest[2]) ? 7 : 6;
        }
        const std::size_t volume = path.find_first_of("/\\", 4); // \\?\Volume{...}\ and the like
        return volume == std::string_view::npos ? path.size() : volume + 1;
    }
    if (twoSeparators) {
        return ShareEnd(path, 2);
    }
    if (IsDrive(path)) {
        return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    const bool ended =
        !path.empty() && (IsSeparator(path.back()) || (path.size() == 2 && IsDrive(path)));
    if (!ended) {
        const bool slashesOnly =
            path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
        path += slashesOnly ? '/' : '\\';
    }
    path += name;
    return path;
}

} // namespace qinghe::platform
