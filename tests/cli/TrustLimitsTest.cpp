// qinghe-cli at the limits the system sets and among files it must not trust: a file-size limit,
// a memory limit, trees deeper than a path can name, other users' temporary files and files, and
// names that would drive the terminal.
#ifndef _WIN32

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RunTool.h"
#include "platform/AtomicWrite.h"
#include "support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define QINGHE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QINGHE_TEST_ASAN 1
#endif
#endif

namespace qinghe::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

constexpr uid_t kNobody = 65534;

const std::string kGbk = "\xD6\xD0\xCE\xC4 abc"; // "中文 abc" in code page 936
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87 abc";
const std::string kUtf8Mark = "\xEF\xBB\xBF";
// "中文编码" in code page 936 and in UTF-8: a half larger there.
const std::string kGbkWords = "\xD6\xD0\xCE\xC4\xB1\xE0\xC2\xEB";
const std::string kUtf8Words = "\xE4\xB8\xAD\xE6\x96\x87\xE7\xBC\x96\xE7\xA0\x81";

// Lines of Chinese, at least size bytes in code page 936.
std::string CodePageText(std::size_t size) {
    std::string line;
    for (int i = 0; i < 32; ++i) {
        line += kGbkWords;
    }
    line += "\r\n";
    std::string text;
    text.reserve(size + line.size());
    while (text.size() < size) {
        text += line;
    }
    return text;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// What the child may not exceed, and whether it runs as another user.
struct Limits {
    rlim_t fileSize = RLIM_INFINITY;
    rlim_t addressSpace = RLIM_INFINITY;
    bool asNobody = false;
};

struct ChildRun {
    int status = 0; // as waitpid tells it
    std::string out;
    std::string err;

    bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    std::string How() const {
        return WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                   : "exit status " + std::to_string(WEXITSTATUS(status));
    }
};

std::string ReadStream(std::FILE* file) {
    std::string bytes;
    std::rewind(file);
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) {
        bytes.append(buffer, n);
    }
    std::fclose(file);
    return bytes;
}

// Runs the built qinghe-cli in a child under the limits, its output caught in files.
ChildRun RunCliBinary(const std::vector<std::string>& args, const Limits& limits = {}) {
    std::vector<std::string> all{QINGHE_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ChildRun run;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        ADD_FAILURE() << "no temporary file for the output";
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        // This process may ignore it already (an earlier in-process run); the program is to cope
        // with the default, which ends a process.
        signal(SIGXFSZ, SIG_DFL);
        for (const auto& [resource, value] : {std::pair{RLIMIT_FSIZE, limits.fileSize},
                                              std::pair{RLIMIT_AS, limits.addressSpace}}) {
            const rlimit limit{value, value};
            if (value != RLIM_INFINITY && setrlimit(resource, &limit) != 0) {
                _exit(124);
            }
        }
        if (limits.asNobody &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(125);
        }
        execv(argv[0], argv.data());
        _exit(126);
    }
    EXPECT_GT(pid, 0);
    if (pid > 0) {
        waitpid(pid, &run.status, 0);
    }
    run.out = ReadStream(out);
    run.err = ReadStream(err);
    return run;
}

// Names in a folder that look like our temporary files.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (platform::IsTemporaryName(entry.path().filename().string())) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(TrustLimitsTest, ResultBeyondTheFileSizeLimitFailsThatFileAlone) {
    constexpr rlim_t kLimit = 64 * 1024;
    const std::string big = CodePageText(60000); // about 90000 bytes in UTF-8
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "into a result folder");
        TempDir dir;
        WriteFileBytes(dir.File("big.txt"), big);
        WriteFileBytes(dir.File("small.txt"), kGbk);
        const std::string out = dir.File("out");
        std::vector<std::string> args{"--to", "utf8", "--bom"};
        if (inPlace) {
            args.push_back("-i");
        } else {
            args.insert(args.end(), {"-o", out});
        }
        args.insert(args.end(), {dir.File("big.txt"), dir.File("small.txt")});

        const ChildRun run = RunCliBinary(args, {.fileSize = kLimit});

        ASSERT_TRUE(run.Exited(1)) << run.How() << "\n" << run.err;
        EXPECT_NE(run.err.find("失败 " + dir.File("big.txt") + "："), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("文件超出大小限制"), std::string::npos) << run.err;
        EXPECT_BYTES_EQ(big, ReadFileBytes(dir.File("big.txt")));
        const std::string written = inPlace ? dir.File("small.txt") : out + "/small.txt";
        EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(written));
        EXPECT_EQ(Temporaries(dir.Folder()), std::vector<std::string>{});
        if (!inPlace) {
            EXPECT_FALSE(fs::exists(out + "/big.txt"));
            EXPECT_EQ(Temporaries(out), std::vector<std::string>{});
        }
    }
}

// A large file of Chinese text goes in pieces, in memory that does not grow with it; one that
// must be read whole (UTF-16 here) and does not fit in the memory the process may have fails
// alone, and the run goes on.
TEST(TrustLimitsTest, FileTooLargeForMemoryFailsAloneAndTheRunGoesOn) {
#ifdef QINGHE_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#else
    TempDir dir;
    WriteFileBytes(dir.File("small.txt"), kGbk);
    WriteFileBytes(dir.File("small2.txt"), kGbk);
    const std::string block = CodePageText(1 << 20);
    std::string wideBlock;
    // The same text's bytes as UTF-16 units (text all the same), in one line: with no line feed
    // to cut it at, it cannot go in pieces and is converted whole.
    for (const char c : block) {
        wideBlock += c == '\n' ? ' ' : c;
        wideBlock += '\0';
    }
    for (const auto& [name, first, piece] :
         {std::tuple{"big.txt", std::string(), block},
          std::tuple{"wide.txt", std::string("\xFF\xFE"), wideBlock}}) {
        std::FILE* file = std::fopen(dir.File(name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(first.data(), 1, first.size(), file), first.size());
        for (int i = 0; i < 200; ++i) {
            ASSERT_EQ(std::fwrite(piece.data(), 1, piece.size(), file), piece.size());
        }
        std::fclose(file);
    }
    // The program starts and converts a small file in far less than 64 MiB; the 200 MB file of
    // GBK as well. The 400 MB of UTF-16 cannot be read at 64 MiB, nor decoded at 500 MiB.
    for (const rlim_t mib : {64, 500}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        const std::string out = dir.File("out" + std::to_string(mib));
        const ChildRun run =
            RunCliBinary({"--to", "utf8", "--bom", "-o", out, dir.File("small.txt"),
                          dir.File("wide.txt"), dir.File("big.txt"), dir.File("small2.txt")},
                         {.addressSpace = mib << 20});

        ASSERT_TRUE(run.Exited(1)) << run.How() << "\n" << run.err;
        EXPECT_NE(run.err.find("失败 " + dir.File("wide.txt") + "：内存不足"), std::string::npos)
            << run.err;
        EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(out + "/small.txt"));
        EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(out + "/small2.txt"));
        EXPECT_FALSE(fs::exists(out + "/wide.txt"));
        // Lines of 32 words of four characters and CR LF: 258 bytes in GBK, 386 in UTF-8.
        EXPECT_EQ(fs::file_size(out + "/big.txt"), 3 + 200 * (block.size() / 258 * 386));
    }
#endif
}

// --- Trees deeper than PATH_MAX ---

constexpr int kLevels = 40;

// 150 bytes: the level and Chinese characters. Forty of them make a path of over 6000 bytes.
std::string LevelName(int level) {
    std::string name = std::to_string(level) + "-";
    while (name.size() + 3 <= 150) {
        name += "深";
    }
    return name;
}

// The folder `levels` below top, reached one level at a time (no path reaches it); made on the
// way when create is set.
Fd Descend(const std::string& top, int levels, bool create = false) {
    Fd dir(open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 1; level <= levels && dir.get() >= 0; ++level) {
        const std::string name = LevelName(level);
        if (create) {
            mkdirat(dir.get(), name.c_str(), 0755);
        }
        dir = Fd(openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return dir;
}

std::string ReadAt(const Fd& dir, const char* name) {
    Fd file(openat(dir.get(), name, O_RDONLY | O_CLOEXEC));
    std::string bytes;
    char buffer[4096];
    ssize_t n = 0;
    while (file.get() >= 0 && (n = read(file.get(), buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

void WriteAt(const Fd& dir, const char* name, const std::string& bytes) {
    Fd file(openat(dir.get(), name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_GE(file.get(), 0) << name;
    ASSERT_EQ(write(file.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Removes name in parent and everything below it, by handle at every level.
bool RemoveTreeAt(int parent, const std::string& name) {
    Fd dir(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) {
        return unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
    }
    std::vector<std::string> names;
    if (DIR* listing = fdopendir(dup(dir.get()))) {
        while (const dirent* entry = readdir(listing)) {
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
                names.emplace_back(entry->d_name);
            }
        }
        closedir(listing);
    }
    bool removed = true;
    for (const std::string& below : names) {
        removed = RemoveTreeAt(dir.get(), below) && removed;
    }
    return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && removed;
}

// A folder whose trees go deeper than PATH_MAX. TempDir removes by std::filesystem, which need
// not reach below PATH_MAX (libstdc++ 12 does, by handle; not every library does): the trees are
// removed by handle first.
struct DeepDir {
    TempDir dir;
    ~DeepDir() {
        Fd base(open(dir.Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            EXPECT_TRUE(RemoveTreeAt(base.get(), entry.path().filename().string())) << entry.path();
        }
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
};

TEST(TrustLimitsTest, TreesDeeperThanPathMaxAreConvertedByHandle) {
    DeepDir deep;
    const std::string top = deep.dir.File("top");
    const std::string out = deep.dir.File("out");
    ASSERT_TRUE(fs::create_directory(top));
    WriteFileBytes(top + "/top.txt", kGbk);
    {
        const Fd bottom = Descend(top, kLevels, true);
        ASSERT_GE(bottom.get(), 0);
        WriteAt(bottom, "deep.txt", kGbk);
    }
    std::size_t length = top.size() + std::string_view("/deep.txt").size();
    for (int level = 1; level <= kLevels; ++level) {
        length += 1 + LevelName(level).size();
    }
    ASSERT_GT(length, static_cast<std::size_t>(PATH_MAX));

    // Into a result folder, whose nested result lies as deep.
    CliRun run = RunTool({"--to", "utf8", "--bom", "-r", "-o", out, top});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(out + "/top.txt"));
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadAt(Descend(out, kLevels), "deep.txt"));
    EXPECT_BYTES_EQ(kGbk, ReadAt(Descend(top, kLevels), "deep.txt"));

    run = RunTool({"--to", "utf8", "--bom", "-i", "-r", top});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(top + "/top.txt"));
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadAt(Descend(top, kLevels), "deep.txt"));
    EXPECT_TRUE(run.out.starts_with("转换完成，总 2 个文件,已转换 2,")) << run.out;
}

// --- Other users ---

bool RunningAsRoot() {
    return geteuid() == 0;
}

// A process id that no process has: a child's, once it has ended and been reaped.
pid_t EndedProcess() {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
    return pid;
}

// Temporary files left by a killed run are removed from a folder written to, but only our own:
// another user's file of that name is theirs, and a running process's is in use.
TEST(TrustLimitsTest, OnlyOurOwnStaleTemporariesAreRemoved) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    const pid_t gone = EndedProcess();
    const std::string stale = platform::TemporaryName(gone, 0);
    const std::string stale2 = platform::TemporaryName(gone, 1);
    const std::string running = platform::TemporaryName(getppid(), 0);
    TempDir dir;
    auto leave = [](const std::string& path, uid_t owner) {
        WriteFileBytes(path, "someone's text");
        ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    };

    // In place, each folder written to.
    fs::create_directories(dir.FsPath("src/theirs"));
    fs::create_directories(dir.FsPath("src/ours"));
    WriteFileBytes(dir.File("src/theirs/a.txt"), kGbk);
    WriteFileBytes(dir.File("src/ours/a.txt"), kGbk);
    leave(dir.File("src/theirs/" + stale), kNobody);
    leave(dir.File("src/ours/" + stale), 0);
    leave(dir.File("src/ours/" + running), 0);
    CliRun run = RunTool({"--to", "utf8", "--bom", "-i", "-r", dir.File("src")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("src/ours/a.txt")));
    EXPECT_TRUE(fs::exists(dir.FsPath("src/theirs/" + stale)));
    EXPECT_EQ(StatOf(dir.File("src/theirs/" + stale)).st_uid, kNobody);
    EXPECT_FALSE(fs::exists(dir.FsPath("src/ours/" + stale)));
    EXPECT_TRUE(fs::exists(dir.FsPath("src/ours/" + running)));

    // Into a result folder.
    fs::create_directories(dir.FsPath("out"));
    leave(dir.File("out/" + stale), kNobody);
    leave(dir.File("out/" + stale2), 0);
    run = RunTool({"--to", "utf8", "--bom", "-o", dir.File("out"), dir.File("src/ours/a.txt")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir.FsPath("out/a.txt")));
    EXPECT_TRUE(fs::exists(dir.FsPath("out/" + stale)));
    EXPECT_FALSE(fs::exists(dir.FsPath("out/" + stale2)));
}

// Replacing a file in place as a user who does not own it would hand the file to that user: it is
// left alone unless the user accepts that.
TEST(TrustLimitsTest, InPlaceFileOfAnotherOwnerIsNotTakenOver) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    TempDir dir;
    fs::permissions(dir.path(), static_cast<fs::perms>(0755));
    const std::string shared = dir.File("shared");
    ASSERT_TRUE(fs::create_directory(shared));
    fs::permissions(shared, static_cast<fs::perms>(0777));
    const std::string file = shared + "/a.txt";
    WriteFileBytes(file, kGbk);
    fs::permissions(file, static_cast<fs::perms>(0666));

    ChildRun run = RunCliBinary({"--to", "utf8", "--bom", "-i", file}, {.asNobody = true});
    EXPECT_TRUE(run.Exited(1)) << run.How() << "\n" << run.err;
    EXPECT_NE(run.err.find(file + "："), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("无法保留文件的所有者"), std::string::npos) << run.err;
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(file));
    EXPECT_EQ(StatOf(file).st_uid, 0u);
    EXPECT_EQ(Temporaries(shared), std::vector<std::string>{});

    run = RunCliBinary({"--to", "utf8", "--bom", "-i", "--allow-metadata-loss", file},
                       {.asNobody = true});
    EXPECT_TRUE(run.Exited(0)) << run.How() << "\n" << run.err;
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(file));
    EXPECT_EQ(StatOf(file).st_uid, kNobody);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0666u);
}

// --- Names that would drive the terminal ---

// No escape, bell or C1 control of a name gets out raw.
::testing::AssertionResult NoRawControls(const std::string& text) {
    for (const std::string& raw : {"\x1b"s, "\x07"s, "\xC2\x9B"s}) {
        if (const std::size_t at = text.find(raw); at != std::string::npos) {
            return ::testing::AssertionFailure()
                   << "raw " << test::Hex(raw) << " at " << at << " of:\n"
                   << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// A subfolder the user may not look into is named, and the run does not claim success.
TEST(TrustLimitsTest, AnUnreadableSubfolderIsReported) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    TempDir dir;
    fs::permissions(dir.path(), static_cast<fs::perms>(0755));
    const std::string top = dir.File("top");
    ASSERT_TRUE(fs::create_directories(top + "/closed"));
    WriteFileBytes(top + "/a.txt", kGbk);
    WriteFileBytes(top + "/closed/b.txt", kGbk);
    fs::permissions(top, static_cast<fs::perms>(0777));
    ASSERT_EQ(chown((top + "/a.txt").c_str(), kNobody, kNobody), 0);
    fs::permissions(top + "/closed", static_cast<fs::perms>(0311)); // enter, but not list

    ChildRun run = RunCliBinary({"--to", "utf8", "--bom", "-i", "-r", top}, {.asNobody = true});
    EXPECT_TRUE(run.Exited(1)) << run.How() << "\n" << run.err;
    EXPECT_NE(run.err.find("跳过文件夹 " + top + "/closed：无法打开，没有权限"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("跳过 1 个无法读取的文件夹：closed（没有权限）"), std::string::npos)
        << run.out;
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(top + "/a.txt"));
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(top + "/closed/b.txt"));
}

struct NamesCase {
    const char* name;
    std::vector<std::string> args;
};

// Each way of running over the folder reports the binary files by their names spelled out.
void CheckNamesSpelledOut(const std::string& folder, const std::vector<std::string>& shown) {
    const std::vector<NamesCase> cases{
        {"result folder", {"--to", "utf8", "--bom", folder}},
        {"in place", {"--to", "utf8", "--bom", "-i", folder}},
        {"recursive from above",
         {"--to", "utf8", "--bom", "-i", "-r", fs::path(folder).parent_path().string()}},
        {"dry run", {"--to", "utf8", "--bom", "-n", folder}},
        {"detect", {"--detect", folder}},
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 1);
        const std::string reported = c.args[0] == "--detect" ? run.err : run.err + run.out;
        for (const std::string& name : shown) {
            EXPECT_NE(reported.find(name), std::string::npos) << name << " in:\n" << reported;
        }
        EXPECT_TRUE(NoRawControls(run.out));
        EXPECT_TRUE(NoRawControls(run.err));
    }
}

TEST(TrustLimitsTest, ControlCharactersInFileNamesAreSpelledOut) {
    TempDir dir;
    const std::string folder = dir.File("names");
    ASSERT_TRUE(fs::create_directory(folder));
    WriteFileBytes(folder + "/a\x1b[31mred.txt", "ab\0cd"s); // binary: reported
    WriteFileBytes(folder + "/c\xC2\x9B"
                            "2J.txt",
                   "ab\0cd"s);
    WriteFileBytes(folder + "/ok\x07.txt", kGbk); // converted
    CheckNamesSpelledOut(folder, {"a\\x1B[31mred.txt", "c\\x9B2J.txt"});
}

TEST(TrustLimitsTest, ControlCharactersInFolderNamesAreSpelledOut) {
    TempDir dir;
    const std::string folder = dir.File("d\x1b]0;title\x07");
    ASSERT_TRUE(fs::create_directory(folder));
    WriteFileBytes(folder + "/x.txt", "ab\0cd"s);
    WriteFileBytes(folder + "/ok.txt", kGbk);
    CheckNamesSpelledOut(folder, {"d\\x1B]0;title\\x07/x.txt"});
}

} // namespace
} // namespace qinghe::cli

#endif
