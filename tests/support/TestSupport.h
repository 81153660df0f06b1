// Helpers shared by every test binary: temporary folders and byte comparisons.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace qinghe::test {

// The system's own path separator: TempDir's paths use it, and so do the paths the program joins
// to a folder written with it.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away (permissions are restored first so that read-only test files go too).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as a native (UTF-8) string.
    std::string Folder() const;
    // Full path of a name inside the folder, as a native (UTF-8) string.
    std::string File(std::string_view name) const;
    // The same, as std::filesystem takes it (its narrow strings are not UTF-8 on Windows).
    std::filesystem::path FsPath(std::string_view name) const;
    // The names of everything in the folder, sorted: e.g. to see that no temporary file is left.
    std::vector<std::string> Names() const;

private:
    std::filesystem::path path_;
};

#ifdef _WIN32
// The \\?\ form of an absolute path (either separator), which Windows takes beyond MAX_PATH and
// without turning names such as "nul.txt" into devices: for checking what the program did by a
// way of its own, and for making what the program cannot. The helpers below take it too.
std::string VerbatimPath(const std::string& path);
// base with Chinese-named folders added until the path is about twice MAX_PATH long (in UTF-16
// units, as Windows counts); nothing is made.
std::string LongPathBelow(const std::string& base);
#endif

// Writes bytes to a file, creating or truncating it; fails the test when it cannot.
void WriteFileBytes(const std::string& path, std::string_view bytes);
// The whole content of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// "41 00 D6 D0": bytes in hex, for failure messages.
std::string Hex(std::string_view bytes);

// Compares two byte strings and, on a mismatch, reports the lengths and the first differing offset.
::testing::AssertionResult BytesEq(std::string_view expected, std::string_view actual);
#define EXPECT_BYTES_EQ(expected, actual) EXPECT_TRUE(::qinghe::test::BytesEq((expected), (actual)))

// Permission bits as in 0640, set and read through std::filesystem.
void SetPermissions(const std::string& path, unsigned bits);
unsigned PermissionsOf(const std::string& path);

// True when the tests run with privileges that ignore permission bits (root's).
bool RunningAsRoot();

#ifndef _WIN32
// Runs body in a forked child process. Its failures and skips (EXPECT_*, ASSERT_*, GTEST_SKIP)
// are reported in this test, where and as they happened, and so are a crash or another way out of
// the child. True when the child finished without a failure. Nothing the child changes in memory
// comes back: what it did to files is checked after it ended.
bool RunInChild(const std::function<void()>& body);
// The same, with the child the unprivileged user nobody (uid and gid 65534, no other groups)
// before body runs; needs root. What it must reach needs permission bits for everyone.
bool RunAsAnotherUser(const std::function<void()>& body);
#endif
// Runs body where permission bits bind: right here, or as another user when the tests run as
// root, whose privileges would ignore them. (On Windows the read-only attribute binds everyone.)
void RunUnprivileged(const std::function<void()>& body);

// Makes a symbolic link at link to target (a relative target is taken from the link's folder), a
// link to a folder when folder is set. False when the system made none: Windows makes them only
// for administrators and in developer mode, and Wine's CreateSymbolicLinkW reports success
// without making one. Elsewhere a failure also fails the test.
bool MakeSymlink(const std::string& target, const std::string& link, bool folder = false);
// Whether the path itself is a symbolic link. (libstdc++'s std::filesystem cannot tell on Windows.)
bool IsSymlink(const std::string& path);

// Makes a symbolic link, or skips the rest of the test where the system makes none.
#define MAKE_SYMLINK_OR_SKIP(...)                                                                  \
    if (!::qinghe::test::MakeSymlink(__VA_ARGS__))                                                 \
    GTEST_SKIP() << "no symbolic links can be made here"

// Sets and removes environment variables on every system.
void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

// Sets an environment variable for the scope of a test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace qinghe::test
