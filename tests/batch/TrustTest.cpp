// The run against another user who renames and relinks things in the folder meanwhile, against a
// disk that fails its writes, and against a writer appending to a file being converted.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <ios>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "batch/BatchRun.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace qinghe;
using namespace qinghe::batch;
using qinghe::test::ReadFileBytes;
using qinghe::test::TempDir;
using qinghe::test::WriteFileBytes;

// A disk whose flushes fail: these stand in for the C library's own, which the program calls.
namespace {
std::atomic<bool> flushesFail{false};
std::atomic<int> fileSystemFlushesToFail{0}; // the next ones fail, the later ones work
} // namespace

extern "C" int fdatasync(int fd) {
    if (flushesFail) {
        errno = EIO;
        return -1;
    }
    return fsync(fd);
}

extern "C" int syncfs(int) {
    if (flushesFail || fileSystemFlushesToFail.fetch_sub(1) > 0) {
        errno = EIO;
        return -1;
    }
    return 0; // nothing here needs to reach the disk
}

namespace {

const std::string kGbk = "\xD6\xD0\xCE\xC4 abc\n"; // "中文 abc"
const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87 abc\n";

ConversionOptions Options(TextEncoding to, Destination destination) {
    ConversionOptions options;
    options.inputEncoding = EncodingAnsi;
    options.outputEncoding = to;
    options.mark = engine::MarkChoice::With;
    options.destination = destination;
    return options;
}

// Runs body in a thread over and over until the object goes.
class Meddler {
public:
    template <class Body>
    explicit Meddler(Body body)
        : thread_([this, body] {
              while (!stop_) {
                  body();
              }
          }) {}
    ~Meddler() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

BatchSummary RunFiles(const std::vector<BatchFile>& files, const ConversionOptions& options) {
    BatchObserver observer;
    return ConvertFiles(files, options, observer);
}

// Every regular file below a folder and its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            files[entry.path().string()] = ReadFileBytes(entry.path().string());
        }
    }
    return files;
}

// A subfolder swapped for a link to a folder outside while a tree is converted in place: nothing
// outside is touched, whatever the moment of the swap.
TEST(TrustTest, ASubfolderSwappedForALinkLeadsNoWriteOutside) {
    TempDir dir;
    const std::string tree = dir.File("tree"), outside = dir.File("outside");
    fs::create_directories(tree + "/sub");
    fs::create_directories(outside);
    WriteFileBytes(outside + "/a.txt", kGbk);
    const auto before = Snapshot(outside);
    for (int round = 0; round < 200; ++round) {
        WriteFileBytes(tree + "/sub/a.txt", kGbk);
        Meddler swapper([&] {
            // sub, then a link to outside in its place for a while, then sub again.
            if (rename((tree + "/sub").c_str(), (tree + "/real").c_str()) == 0) {
                symlink(outside.c_str(), (tree + "/sub").c_str());
                usleep(100);
                unlink((tree + "/sub").c_str());
                rename((tree + "/real").c_str(), (tree + "/sub").c_str());
                usleep(100);
            }
        });
        RunFiles({{tree + "/sub/a.txt", {}, tree}}, Options(EncodingUtf8, Destination::InPlace));
    }
    EXPECT_EQ(Snapshot(outside), before);
}

// The result folder exchanged with a link to another folder during repeated runs: no result
// lands in that folder.
TEST(TrustTest, AResultFolderExchangedWithALinkGetsNothingElsewhere) {
    TempDir dir;
    const std::string tree = dir.File("tree"), outside = dir.File("outside");
    fs::create_directories(tree + "/转换结果");
    fs::create_directories(outside);
    WriteFileBytes(tree + "/a.txt", kGbk);
    WriteFileBytes(outside + "/a.txt", "root's own");
    symlink(outside.c_str(), (tree + "/link").c_str());
    int exchanged = 0;
    {
        Meddler swapper([&] {
            exchanged += renameat2(AT_FDCWD, (tree + "/link").c_str(), AT_FDCWD,
                                   (tree + "/转换结果").c_str(), RENAME_EXCHANGE) == 0;
        });
        for (int round = 0; round < 300; ++round) {
            RunFiles({{tree + "/a.txt"}}, Options(EncodingUtf8, Destination::ResultSubfolder));
        }
    }
    EXPECT_GT(exchanged, 0);
    EXPECT_EQ(ReadFileBytes(outside + "/a.txt"), "root's own");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

// In place, a name that another user keeps switching between a file inside and a link to a file
// outside: the file outside never changes.
TEST(TrustTest, ALinkSwitchedToAFileOutsideIsNeverWrittenThrough) {
    TempDir dir;
    const std::string tree = dir.File("tree"), outside = dir.File("outside.txt");
    fs::create_directories(tree);
    WriteFileBytes(outside, kGbk);
    WriteFileBytes(tree + "/inside.txt", kGbk);
    symlink("inside.txt", (tree + "/a.txt").c_str());
    symlink(outside.c_str(), (tree + "/b.txt").c_str());
    {
        Meddler swapper([&] {
            renameat2(AT_FDCWD, (tree + "/a.txt").c_str(), AT_FDCWD, (tree + "/b.txt").c_str(),
                      RENAME_EXCHANGE);
        });
        for (int round = 0; round < 300; ++round) {
            WriteFileBytes(tree + "/inside.txt", kGbk);
            RunFiles({{tree + "/a.txt", {}, tree}}, Options(EncodingUtf8, Destination::InPlace));
        }
    }
    EXPECT_EQ(ReadFileBytes(outside), kGbk);
}

// A writer appending lines while the file is converted back and forth in place: no line is lost,
// however the two meet.
TEST(TrustTest, LinesAppendedDuringRunsAreNeverLost) {
    TempDir dir;
    const std::string file = dir.File("log.txt");
    WriteFileBytes(file, "start\n");
    std::atomic<int> appended{0};
    {
        Meddler writer([&] {
            const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
            if (fd >= 0) {
                appended += write(fd, "x\n", 2) == 2;
                close(fd);
            }
        });
        for (int round = 0; round < 300; ++round) {
            RunFiles({{file}},
                     Options(round % 2 == 0 ? EncodingUtf8 : EncodingAnsi, Destination::InPlace));
        }
    }
    std::string text = ReadFileBytes(file);
    EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), 'x')), appended.load());
}

// A disk that fails its writes: in place nothing is replaced and every file is a failure; into a
// folder the final flush fails the run's report.
TEST(TrustTest, FailingFlushesReplaceNothingAndAreReported) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    WriteFileBytes(dir.File("b.txt"), kGbk);
    flushesFail = true;
    BatchSummary inPlace = RunFiles({{dir.File("a.txt")}, {dir.File("b.txt")}},
                                    Options(EncodingUtf8, Destination::InPlace));
    BatchSummary copied =
        RunFiles({{dir.File("a.txt")}}, Options(EncodingUtf8, Destination::ResultSubfolder));
    flushesFail = false;

    EXPECT_EQ(inPlace.written, 0u);
    ASSERT_EQ(inPlace.failed.size(), 2u);
    EXPECT_NE(inPlace.failed[0].reason.find("磁盘读写错误"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(dir.File("a.txt")), kGbk);
    EXPECT_EQ(ReadFileBytes(dir.File("b.txt")), kGbk);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
        << "only a.txt, b.txt and the result folder";
    EXPECT_EQ(copied.flushFailure, "磁盘读写错误");
    EXPECT_NE(SummaryText(copied).find("写入的文件未能确认存入磁盘"), std::string::npos);
}

// A flush that fails once while later ones work (a disk's error is told once) is never forgotten,
// in runs of several megabytes: in place the files wait for it and none is replaced, into a
// folder the report says so.
TEST(TrustTest, AFlushFailingOnceIsNeverForgotten) {
    TempDir dir;
    std::string large;
    while (large.size() < (std::size_t{3} << 20)) {
        large += kGbk;
    }
    std::vector<BatchFile> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        WriteFileBytes(dir.File(name), large);
        files.push_back({dir.File(name)});
    }
    fileSystemFlushesToFail = 1;
    const BatchSummary copied =
        RunFiles(files, Options(EncodingUtf8, Destination::ResultSubfolder));
    EXPECT_LE(fileSystemFlushesToFail, 0) << "no flush was asked for";
    EXPECT_EQ(copied.written, 4u);
    EXPECT_EQ(copied.flushFailure, "磁盘读写错误");

    fileSystemFlushesToFail = 1;
    const BatchSummary inPlace = RunFiles(files, Options(EncodingUtf8, Destination::InPlace));
    fileSystemFlushesToFail = 0;
    EXPECT_EQ(inPlace.written, 0u);
    EXPECT_EQ(inPlace.failed.size(), 4u);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        EXPECT_EQ(ReadFileBytes(dir.File(name)), large) << name;
    }
}

// Zero bytes and 0x1A after the text are part of the file: in place it stays as it is, into a
// folder the shorter copy is written and reported, and a dry run says so.
TEST(TrustTest, PaddingAfterTheTextIsNeverDroppedSilently) {
    TempDir dir;
    const std::string padded = kGbk + std::string(3, '\0') + "\x1A";
    WriteFileBytes(dir.File("a.txt"), padded);
    ConversionOptions keep = Options(EncodingAuto, Destination::InPlace);
    keep.inputEncoding = EncodingAuto;

    ConversionOptions dry = keep;
    dry.dryRun = true;
    BatchSummary foretold = RunFiles({{dir.File("a.txt")}}, dry);
    BatchSummary inPlace = RunFiles({{dir.File("a.txt")}}, keep);
    ConversionOptions copy = keep;
    copy.destination = Destination::ResultSubfolder;
    BatchSummary copied = RunFiles({{dir.File("a.txt")}}, copy);

    for (const BatchSummary* summary : {&foretold, &inPlace}) {
        ASSERT_EQ(summary->skipped.size(), 1u);
        EXPECT_EQ(summary->skipped[0].problem, FileProblem::WouldLoseCharacters);
        EXPECT_NE(SummaryText(*summary).find("文本后的 4 个零字节或 0x1A 不在结果中"),
                  std::string::npos);
    }
    EXPECT_EQ(ReadFileBytes(dir.File("a.txt")), padded);
    ASSERT_EQ(copied.lossy.size(), 1u);
    EXPECT_NE(SummaryText(copied).find("有损 1 个文件（文本后的零字节或 0x1A 已去掉）"),
              std::string::npos);
    EXPECT_EQ(ReadFileBytes(dir.File("转换结果/a.txt")), kGbk);
}

// An ACL as the kernel stores it in its extended attribute: a version, then (tag, permissions,
// id) entries sorted by tag and id. Set without the tools that are not always installed.
enum AclTag : std::uint16_t { kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20 };
struct AclEntry {
    AclTag tag;
    std::uint16_t permissions;
    std::uint32_t id = 0xFFFFFFFF;
};
bool SetAcl(const std::string& path, const char* attribute, std::vector<AclEntry> entries) {
    std::string bytes("\x02\0\0\0", 4);
    for (const AclEntry& entry : entries) {
        const auto put = [&bytes](std::uint32_t value, int size) {
            for (int k = 0; k < size; ++k) {
                bytes.push_back(static_cast<char>(value >> (8 * k) & 0xFF));
            }
        };
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return setxattr(path.c_str(), attribute, bytes.data(), bytes.size(), 0) == 0;
}

// Copies are no more readable than their sources, and keep an execute bit; in place the
// replacement keeps mode, extended attributes and ACL.
TEST(TrustTest, RightsAreCarriedOverNeverWidened) {
    TempDir dir;
    const mode_t oldMask = umask(022);
    for (const auto& [mode, name] : {std::pair{0600u, "private.txt"}, std::pair{0640u, "group.txt"},
                                     std::pair{0755u, "script.txt"}}) {
        SCOPED_TRACE(name);
        WriteFileBytes(dir.File(name), kGbk);
        chmod(dir.File(name).c_str(), mode);
        RunFiles({{dir.File(name)}}, Options(EncodingUtf8, Destination::ResultSubfolder));
        struct stat copy {};
        ASSERT_EQ(stat(dir.File(std::string("转换结果/") + name).c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mode & 0777, mode);
    }
    umask(oldMask);

    const std::string file = dir.File("kept.txt");
    WriteFileBytes(file, kGbk);
    chmod(file.c_str(), 0640);
    ASSERT_EQ(setxattr(file.c_str(), "user.origin", "scan", 4, 0), 0) << "no user xattrs here";
    const bool acl =
        SetAcl(file, "system.posix_acl_access",
               {{kUserObj, 6}, {kUser, 4, 65534}, {kGroupObj, 4}, {kMask, 4}, {kOther, 0}});
    BatchSummary summary = RunFiles({{file}}, Options(EncodingUtf8, Destination::InPlace));
    EXPECT_EQ(summary.written, 1u);
    EXPECT_EQ(ReadFileBytes(file), kUtf8Mark + kUtf8);
    char value[16] = {};
    EXPECT_EQ(getxattr(file.c_str(), "user.origin", value, sizeof value), 4);
    EXPECT_STREQ(value, "scan");
    if (acl) {
        EXPECT_GT(getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0), 0);
    }
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Links planted where results go never turn a run that makes copies into one that rewrites the
// sources: the result folder as a link to the sources' folder, or links inside it to the sources.
TEST(TrustTest, LinksWhereResultsGoNeverRewriteTheSources) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    symlink(".", dir.File("转换结果").c_str());
    BatchSummary summary =
        RunFiles({{dir.File("a.txt")}}, Options(EncodingUtf8, Destination::ResultSubfolder));
    EXPECT_EQ(ReadFileBytes(dir.File("a.txt")), kGbk);
    ASSERT_EQ(summary.failed.size(), 1u);
    EXPECT_NE(summary.failed[0].reason.find("结果文件夹是链接"), std::string::npos);

    unlink(dir.File("转换结果").c_str());
    fs::create_directory(dir.path() / "转换结果");
    symlink("../a.txt", dir.File("转换结果/a.txt").c_str());
    summary = RunFiles({{dir.File("a.txt")}}, Options(EncodingUtf8, Destination::ResultSubfolder));
    EXPECT_EQ(ReadFileBytes(dir.File("a.txt")), kGbk);
    ASSERT_EQ(summary.failed.size(), 1u);
    EXPECT_NE(summary.failed[0].reason.find("目标是链接"), std::string::npos);
}

// What a folder would give a new file (its group through the set-group-id bit, a default ACL)
// never opens a copy or a replacement up to more readers than its source had.
TEST(TrustTest, WhatAFolderWouldGiveAFileIsNotGiven) {
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "giving a folder another user's group needs root";
    }
    TempDir dir;
    const std::string shared = dir.File("shared");
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), 0, 65534), 0);
    chmod(shared.c_str(), 02775);
    ASSERT_TRUE(
        SetAcl(shared, "system.posix_acl_default",
               {{kUserObj, 7}, {kUser, 4, 65534}, {kGroupObj, 5}, {kMask, 5}, {kOther, 0}}));
    const std::string source = dir.File("private.txt"), inPlace = shared + "/own.txt";
    for (const std::string& file : {source, inPlace}) {
        WriteFileBytes(file, kGbk);
        ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
        chmod(file.c_str(), 0640);
        removexattr(file.c_str(), "system.posix_acl_access"); // the one the folder gave it
    }
    ConversionOptions copy = Options(EncodingUtf8, Destination::Folder);
    copy.outputFolder = shared;
    EXPECT_EQ(RunFiles({{source}}, copy).written, 1u);
    EXPECT_EQ(RunFiles({{inPlace}}, Options(EncodingUtf8, Destination::InPlace)).written, 1u);
    for (const std::string& file : {shared + "/private.txt", inPlace}) {
        SCOPED_TRACE(file);
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_gid, 0u);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
        EXPECT_LT(getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0), 0);
    }
}

// Another user's links and folders: a link is followed only to files of the user who made it,
// and no copy goes into a result folder of a third user.
TEST(TrustTest, AnotherUsersLinksAndFoldersAreNotTrusted) {
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "files of another user need root";
    }
    TempDir dir;
    const std::string tree = dir.File("tree");
    fs::create_directories(tree + "/sub");
    WriteFileBytes(tree + "/sub/root.sh", kGbk);
    symlink("sub/root.sh", (tree + "/x.txt").c_str());
    ASSERT_EQ(lchown((tree + "/x.txt").c_str(), 65534, 65534), 0);
    BatchSummary summary =
        RunFiles({{tree + "/x.txt", {}, tree}}, Options(EncodingUtf8, Destination::InPlace));
    EXPECT_EQ(ReadFileBytes(tree + "/sub/root.sh"), kGbk);
    ASSERT_EQ(summary.skipped.size(), 1u);
    EXPECT_NE(summary.skipped[0].reason.find("链接与其指向的文件属于不同的用户"),
              std::string::npos);

    fs::create_directory(tree + "/转换结果");
    ASSERT_EQ(chown((tree + "/转换结果").c_str(), 65534, 65534), 0);
    ConversionOptions into = Options(EncodingUtf8, Destination::Folder);
    into.outputFolder = tree + "/转换结果";
    summary = RunFiles({{tree + "/sub/root.sh"}}, into);
    ASSERT_EQ(summary.failed.size(), 1u);
    EXPECT_NE(summary.failed[0].reason.find("结果文件夹属于其他用户"), std::string::npos);
    EXPECT_FALSE(fs::exists(tree + "/转换结果/root.sh"));
}

// A link listed before the file it leads to: the file is converted once, and met again as such.
TEST(TrustTest, ALinkListedBeforeItsFileConvertsItOnce) {
    TempDir dir;
    const std::string tree = dir.File("tree");
    fs::create_directories(tree + "/sub");
    WriteFileBytes(tree + "/sub/z.txt", kGbk);
    symlink("sub/z.txt", (tree + "/a.txt").c_str());
    struct stat info {};
    ASSERT_EQ(stat((tree + "/sub/z.txt").c_str(), &info), 0);
    BatchSummary summary =
        RunFiles({{tree + "/a.txt", {}, tree},
                  {tree + "/sub/z.txt", {}, tree, static_cast<unsigned long long>(info.st_ino)}},
                 Options(EncodingUtf8, Destination::InPlace));
    EXPECT_EQ(ReadFileBytes(tree + "/sub/z.txt"), kUtf8Mark + kUtf8);
    EXPECT_EQ(summary.written, 1u);
    EXPECT_TRUE(summary.skipped.empty());
    ASSERT_EQ(summary.notNeeded.size(), 1u);
    EXPECT_EQ(summary.notNeeded[0].problem, FileProblem::SameFile);
    EXPECT_EQ(summary.notNeeded[0].reason, "已作为链接的目标在本次转换中处理");
}

// A copy of a file whose ACL shuts its own group out is not opened to that group; a result folder
// below a third user's one is theirs too; a shared folder of the superuser is no third user's; a
// source folder without write bits still gives a result folder one can write into.
TEST(TrustTest, ResultFoldersAndCopiesOfOtherUsers) {
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "files of other users need root";
    }
    TempDir dir;
    chmod(dir.Folder().c_str(), 0755);
    const std::string src = dir.File("src");
    fs::create_directories(src + "/sub");
    WriteFileBytes(src + "/secret.txt", kGbk);
    ASSERT_EQ(chown((src + "/secret.txt").c_str(), 0, 1234), 0);
    ASSERT_TRUE(SetAcl(src + "/secret.txt", "system.posix_acl_access",
                       {{kUserObj, 6}, {kUser, 4, 4242}, {kGroupObj, 0}, {kMask, 4}, {kOther, 0}}));
    WriteFileBytes(src + "/sub/a.txt", kGbk);
    ConversionOptions into = Options(EncodingUtf8, Destination::Folder);
    into.outputFolder = dir.File("out");
    BatchSummary summary = RunFiles(
        {{src + "/secret.txt", "secret.txt", src}, {src + "/sub/a.txt", "sub/a.txt", src}}, into);
    EXPECT_EQ(summary.written, 2u);
    struct stat copy {};
    ASSERT_EQ(stat(dir.File("out/secret.txt").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 0077, 0u) << std::oct << copy.st_mode;

    // A third user's result folder: neither it nor a folder made inside it takes a copy.
    const std::string theirs = dir.File("theirs");
    fs::create_directory(theirs);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    into.outputFolder = theirs;
    summary = RunFiles({{src + "/sub/a.txt", "sub/a.txt", src}}, into);
    ASSERT_EQ(summary.failed.size(), 1u);
    EXPECT_NE(summary.failed[0].reason.find("结果文件夹属于其他用户"), std::string::npos);

    // Another user writes into a shared folder of the superuser, from a folder without write bits.
    const std::string shared = dir.File("shared"), own = dir.File("own");
    fs::create_directories(own + "/ro");
    WriteFileBytes(own + "/ro/b.txt", kGbk);
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    for (const std::string& path : {own, own + "/ro", own + "/ro/b.txt"}) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    chmod((own + "/ro").c_str(), 0555);
    test::RunAsAnotherUser([&] {
        ConversionOptions options = Options(EncodingUtf8, Destination::Folder);
        options.outputFolder = shared + "/out";
        BatchSummary result = RunFiles({{own + "/ro/b.txt", "ro/b.txt", own}}, options);
        EXPECT_EQ(result.written, 1u) << SummaryText(result);
    });
    EXPECT_EQ(ReadFileBytes(shared + "/out/ro/b.txt"), kUtf8Mark + kUtf8);
}

// A folder right under the root is that folder, not one of that name where the program runs.
TEST(TrustTest, AFolderRightUnderTheRootIsThatFolder) {
    if (!test::RunningAsRoot()) {
        GTEST_SKIP() << "making a folder right under the root needs root";
    }
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    const std::string top = "/qinghe-test-" + std::to_string(getpid());
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    ConversionOptions into = Options(EncodingUtf8, Destination::Folder);
    into.outputFolder = top;
    BatchSummary summary = RunFiles({{dir.File("a.txt")}}, into);
    fs::current_path(before);
    EXPECT_EQ(summary.written, 1u);
    EXPECT_EQ(ReadFileBytes(top + "/a.txt"), kUtf8Mark + kUtf8);
    EXPECT_FALSE(fs::exists(dir.path() / top.substr(1)));
    fs::remove_all(top);
}

} // namespace
