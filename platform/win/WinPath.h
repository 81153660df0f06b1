// What the Windows backend's files share: paths between the program's UTF-8 and the UTF-16 of
// the W functions, handles that close themselves, error texts.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/WideText.h"

namespace qinghe::platform {

// The system's text for an error, in UTF-8, without the closing period and line break.
std::string LastErrorText(DWORD error = GetLastError());

// The path of an open file, links and junctions resolved, as Windows gives it: with the
// \\?\ prefix. Empty when it cannot be found.
std::wstring FinalWidePathOf(HANDLE file);

inline bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// How much of path is its root, separator included: "C:\\" 3, "C:" 2, "\\" 1,
// "\\\\server\\share\\", "\\\\?\\C:\\" and "\\\\?\\UNC\\server\\share\\" whole; 0 when relative.
std::size_t RootLength(std::string_view path);

// Whether Win32 takes a file name for a device: CON, PRN, AUX, NUL, COM1-9, LPT1-9 (and COM¹²³,
// LPT¹²³), in any case, also before an extension or spaces ("nul.txt", "Com1 .log"). A file so
// named can only be made through a \\?\ path, and a plain path to it opens the device instead.
bool IsDeviceName(std::string_view name);

// Whether the last part of a path (separators at its end aside) is a device name.
bool NamesDevice(std::string_view path);

// A file handle closed when it goes.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Get() const { return handle_; }
    void Reset(HANDLE handle) {
        Close();
        handle_ = handle;
    }
    // False when closing reported an error (for a file written, its data may be lost).
    bool Close() {
        const bool ok = !Valid() || CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE handle_;
};

// Calls visit(entry) for each entry of a folder search ("folder\\*", "folder\\x*.tmp").
// False when the search cannot start; a search that finds nothing is true.
template <class Visit> bool ForEachEntry(const std::wstring& search, Visit visit) {
    WIN32_FIND_DATAW entry;
    // Basic info skips the 8.3 names; a large fetch takes the folder in fewer calls.
    HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    struct Closer {
        HANDLE find;
        ~Closer() { FindClose(find); }
    } closer{find};
    do {
        visit(static_cast<const WIN32_FIND_DATAW&>(entry));
    } while (FindNextFileW(find, &entry));
    return true;
}

} // namespace qinghe::platform
