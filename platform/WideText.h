// Text and paths between the program's UTF-8 and the UTF-16 of Windows' W functions, for Windows
// code outside this library (the Win32 window, tests that call the system). Windows only.
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

namespace qinghe::platform {

// The UTF-16 form of a path for a W function: '/' turned into '\\', and a path too long for the
// plain Win32 form made absolute and given the \\?\ (or \\?\UNC\) prefix. Empty when the text
// is not UTF-8 or holds a NUL, or when its last part is a device name (NamesDevice): every call
// then rejects it as a bad path, rather than open a device or, in the \\?\ form, a file that no
// other program could open by that path.
std::wstring WidePath(std::string_view utf8);

// UTF-16 of UTF-8 text as it is (names, values; no path handling); empty when it is not UTF-8
// or holds a NUL.
std::wstring WideText(std::string_view utf8);

// UTF-8 of UTF-16 text; empty when it holds an unpaired surrogate (a name we could not name back).
// (Not an overload of FileSystem.h's Utf8Of: a std::wstring would convert to either.)
std::string Utf8FromWide(std::wstring_view wide);

// A path Windows gave us, for the rest of the program: UTF-8, without the prefix \\?\ or
// \\?\UNC\ (the backend puts it back where it is needed).
std::string PlainPath(std::wstring_view wide);

// folder and name joined. The separator follows the folder's own, so that paths built for a
// caller read like the folder it gave: none after a folder that ends in one (or in a bare drive
// "C:"), '/' for a folder written with '/' only, '\\' otherwise.
std::string JoinPath(std::string_view folder, std::string_view name);

} // namespace qinghe::platform
#endif
