#include "support/TestSupport.h"

#include "platform/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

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

TempDir::~TempDir() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::File(std::string_view name) const {
    return platform::Utf8Of(path_ / platform::PathOf(name));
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

void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void UnsetEnv(const char* name) {
#ifdef _WIN32
    _putenv_s(name, ""); // an empty value removes the variable there
#else
    unsetenv(name);
#endif
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        old_ = old;
    }
    SetEnv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        SetEnv(name_, *old_);
    } else {
        UnsetEnv(name_);
    }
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
