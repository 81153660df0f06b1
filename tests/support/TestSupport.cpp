#include "support/TestSupport.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qinghe::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device random;
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = fs::temp_directory_path() / ("qinghe-test-" + std::to_string(random()));
        if (fs::create_directory(path_, ec)) {
            return;
        }
    }
    ADD_FAILURE() << "cannot make a temporary folder in " << fs::temp_directory_path();
}

#ifdef _WIN32
namespace {

// Removes a folder and everything in it by its \\?\ path, which also reaches what
// std::filesystem cannot: paths beyond MAX_PATH and files named like devices. Links are removed,
// never followed.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring path = folder + L"\\" + name;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            const DWORD attributes = entry.dwFileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                DeleteFileW(path.c_str());
            } else {
                if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                    RemoveTree(path);
                }
                RemoveDirectoryW(path.c_str());
            }
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace

std::string VerbatimPath(const std::string& path) {
    std::wstring wide = platform::PathOf(path).wstring();
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    if (wide.starts_with(L"\\\\?\\")) {
        return platform::Utf8Of(wide);
    }
    if (wide.starts_with(L"\\\\")) {
        return platform::Utf8Of(L"\\\\?\\UNC\\" + wide.substr(2));
    }
    return platform::Utf8Of(L"\\\\?\\" + wide);
}

std::string LongPathBelow(const std::string& base) {
    std::string path = base;
    for (int level = 1; platform::PathOf(path).wstring().size() < 2 * MAX_PATH; ++level) {
        path += "\\第" + std::to_string(level) + "层很长的中文文件夹名称";
    }
    return path;
}
#endif

TempDir::~TempDir() {
#ifdef _WIN32
    RemoveTree(platform::PathOf(VerbatimPath(Folder())).wstring());
#endif
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
#ifdef _WIN32
        // There the read-only attribute keeps a file from being deleted, too.
        else if (it->is_regular_file(ec)) {
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
        }
#endif
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::File(std::string_view name) const {
    return platform::Utf8Of((path_ / platform::PathOf(name)).make_preferred());
}

std::filesystem::path TempDir::FsPath(std::string_view name) const {
    return (path_ / platform::PathOf(name)).make_preferred();
}

std::string TempDir::Folder() const {
    return platform::Utf8Of(path_);
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(platform::PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        ADD_FAILURE() << "cannot write " << path;
    }
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(platform::PathOf(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Hex(std::string_view bytes) {
    std::string out;
    char cell[4];
    for (unsigned char c : bytes) {
        std::snprintf(cell, sizeof cell, out.empty() ? "%02X" : " %02X", c);
        out += cell;
    }
    return out;
}

::testing::AssertionResult BytesEq(std::string_view expected, std::string_view actual) {
    if (expected == actual) {
        return ::testing::AssertionSuccess();
    }
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
        ++i;
    }
    auto window = [i](std::string_view s) { return Hex(s.substr(i, 16)); };
    return ::testing::AssertionFailure()
           << "bytes differ at offset " << i << " (expected " << expected.size()
           << " bytes, got " << actual.size() << ")\n  expected from there: " << window(expected)
           << "\n  actual from there:   " << window(actual);
}

void SetPermissions(const std::string& path, unsigned bits) {
    std::error_code ec;
    std::filesystem::permissions(platform::PathOf(path), static_cast<std::filesystem::perms>(bits), ec);
    ASSERT_FALSE(ec) << path << ": " << ec.message();
}

unsigned PermissionsOf(const std::string& path) {
    std::error_code ec;
    const auto perms = std::filesystem::status(platform::PathOf(path), ec).permissions();
    EXPECT_FALSE(ec) << path << ": " << ec.message();
    return static_cast<unsigned>(perms & std::filesystem::perms::mask);
}

#ifdef _WIN32
// The CRT's narrow environment is in the ANSI code page; ours is UTF-8, as the wide one is read.
void SetEnv(const char* name, const std::string& value) {
    _wputenv_s(platform::PathOf(name).c_str(), platform::PathOf(value).c_str());
}

void UnsetEnv(const char* name) {
    _wputenv_s(platform::PathOf(name).c_str(), L""); // an empty value removes the variable there
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const wchar_t* old = _wgetenv(platform::PathOf(name).c_str())) {
        old_ = platform::Utf8Of(old);
    }
    SetEnv(name, value);
}
#else
void SetEnv(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
}

void UnsetEnv(const char* name) {
    unsetenv(name);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        old_ = old;
    }
    SetEnv(name, value);
}
#endif

ScopedEnv::~ScopedEnv() {
    if (old_) {
        SetEnv(name_, *old_);
    } else {
        UnsetEnv(name_);
    }
}

bool MakeSymlink(const std::string& target, const std::string& link, bool folder) {
#ifdef _WIN32
    // Windows links take '\\' only: a target with '/' would not resolve.
    std::wstring wideTarget = platform::PathOf(target).wstring();
    std::replace(wideTarget.begin(), wideTarget.end(), L'/', L'\\');
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (folder) {
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    }
    return CreateSymbolicLinkW(platform::PathOf(link).c_str(), wideTarget.c_str(), flags) &&
           IsSymlink(link);
#else
    std::error_code ec;
    if (folder) {
        fs::create_directory_symlink(platform::PathOf(target), platform::PathOf(link), ec);
    } else {
        fs::create_symlink(platform::PathOf(target), platform::PathOf(link), ec);
    }
    if (ec) {
        ADD_FAILURE() << "cannot link " << link << " to " << target << ": " << ec.message();
    }
    return !ec;
#endif
}

bool IsSymlink(const std::string& path) {
#ifdef _WIN32
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(platform::PathOf(path).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
#else
    std::error_code ec;
    return fs::is_symlink(platform::PathOf(path), ec);
#endif
}

bool RunningAsRoot() {
    // Asked of the file system rather than of the user id: what matters is whether a file without
    // write permission can be opened for writing.
    static const bool ignored = [] {
        TempDir dir;
        const std::string path = dir.File("locked");
        WriteFileBytes(path, "");
        SetPermissions(path, 0444);
        const bool opened = std::ofstream(platform::PathOf(path), std::ios::app).is_open();
        SetPermissions(path, 0644);
        return opened;
    }();
    return ignored;
}

} // namespace qinghe::test
