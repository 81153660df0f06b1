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
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest-spi.h>
#include <sys/wait.h>
#include <unistd.h>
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

std::vector<std::string> TempDir::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(platform::Utf8Of(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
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
           << "bytes differ at offset " << i << " (expected " << expected.size() << " bytes, got "
           << actual.size() << ")\n  expected from there: " << window(expected)
           << "\n  actual from there:   " << window(actual);
}

void SetPermissions(const std::string& path, unsigned bits) {
    std::error_code ec;
    std::filesystem::permissions(platform::PathOf(path), static_cast<std::filesystem::perms>(bits),
                                 ec);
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

#ifndef _WIN32
namespace {

constexpr uid_t kNobody = 65534;

// A child's test results go up the pipe as fields, each its length, ':' and its bytes: type,
// file, line and message of each in turn.
void PutField(std::string& out, std::string_view field) {
    out += std::to_string(field.size()) + ':';
    out += field;
}

bool TakeField(std::string_view& in, std::string& field) {
    const std::size_t colon = in.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::size_t size = std::stoul(std::string(in.substr(0, colon)));
    if (in.size() - colon - 1 < size) {
        return false;
    }
    field = in.substr(colon + 1, size);
    in.remove_prefix(colon + 1 + size);
    return true;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The child's side: runs body with gtest's results caught, sends them and ends. It never returns,
// or it would go on to run the rest of the tests.
[[noreturn]] void ChildRuns(int out, const std::function<void()>& body, bool asNobody) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        if (asNobody &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            ADD_FAILURE() << "cannot become user " << kNobody << ": " << std::strerror(errno);
        } else {
            try {
                body();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "exception in the child process: " << e.what();
            } catch (...) {
                ADD_FAILURE() << "unknown exception in the child process";
            }
        }
    }
    std::string record;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& r = results.GetTestPartResult(i);
        PutField(record, std::to_string(static_cast<int>(r.type())));
        PutField(record, r.file_name() ? r.file_name() : "");
        PutField(record, std::to_string(r.line_number()));
        PutField(record, r.message());
    }
    WriteAll(out, record);
    std::fflush(nullptr);
    _exit(0);
}

bool RunChild(const std::function<void()>& body, bool asNobody) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
        return false;
    }
    std::fflush(nullptr); // else what is buffered here could be printed twice
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        ChildRuns(fds[1], body, asNobody);
    }
    close(fds[1]);
    std::string sent;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        sent.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    bool passed = true;
    std::string_view in = sent;
    std::string type, file, line, message;
    while (TakeField(in, type) && TakeField(in, file) && TakeField(in, line) &&
           TakeField(in, message)) {
        const auto kind = static_cast<::testing::TestPartResult::Type>(std::stoi(type));
        passed = passed && kind != ::testing::TestPartResult::kNonFatalFailure &&
                 kind != ::testing::TestPartResult::kFatalFailure;
        GTEST_MESSAGE_AT_(file.empty() ? nullptr : file.c_str(), std::stoi(line), message.c_str(),
                          kind);
    }
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the child process was killed by signal " << WTERMSIG(status);
        passed = false;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child process ended with status " << WEXITSTATUS(status);
        passed = false;
    }
    return passed;
}

} // namespace

bool RunInChild(const std::function<void()>& body) {
    return RunChild(body, false);
}

bool RunAsAnotherUser(const std::function<void()>& body) {
    return RunChild(body, true);
}
#endif

void RunUnprivileged(const std::function<void()>& body) {
#ifndef _WIN32
    if (RunningAsRoot()) {
        RunAsAnotherUser(body);
        return;
    }
#endif
    body();
}

} // namespace qinghe::test
