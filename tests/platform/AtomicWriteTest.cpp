#include "platform/AtomicWrite.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace qinghe::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Everything in the folder: a failed or finished write must leave no temporary file.
std::vector<std::string> Names(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicWriteTest, CreatesAndReplacesLeavingNothingElse) {
    TempDir dir;
    std::string path = dir.File("新.txt");
    WriteOutcome created = AtomicWriter().Write(path, std::string("A\0B", 3));
    ASSERT_TRUE(created.ok) << created.reason;
    EXPECT_EQ(created.folder, dir.path().string());
    EXPECT_BYTES_EQ(std::string("A\0B", 3), ReadFileBytes(path));

    test::SetPermissions(path, 0640);
    ASSERT_TRUE(AtomicWriter().Write(path, "second").ok);
    EXPECT_BYTES_EQ("second", ReadFileBytes(path));
    EXPECT_EQ(test::PermissionsOf(path), 0640u); // the permission bits survive the replacement
    EXPECT_EQ(Names(dir), std::vector<std::string>{"新.txt"});
}

TEST(AtomicWriteTest, LinkStaysLinkAndItsTargetIsReplaced) {
    TempDir dir;
    fs::create_directory(dir.File("real"));
    WriteFileBytes(dir.File("real/a.txt"), "old");
    fs::create_symlink("real/a.txt", dir.File("link.txt"));

    WriteOutcome outcome = AtomicWriter().Write(dir.File("link.txt"), "new");
    ASSERT_TRUE(outcome.ok) << outcome.reason;
    EXPECT_TRUE(fs::is_symlink(dir.File("link.txt")));
    EXPECT_EQ(fs::read_symlink(dir.File("link.txt")), "real/a.txt");
    EXPECT_BYTES_EQ("new", ReadFileBytes(dir.File("real/a.txt")));
    EXPECT_EQ(outcome.folder, dir.File("real")); // the folder to flush is the target's
}

TEST(AtomicWriteTest, RefusalsKeepTheOldBytes) {
    TempDir dir;
    WriteFileBytes(dir.File("readonly.txt"), "keep me");
    test::SetPermissions(dir.File("readonly.txt"), 0444);
    fs::create_directory(dir.File("folder.txt"));
    WriteFileBytes(dir.File("plain"), "a file, not a folder");

    struct Refusal {
        const char* name;
        std::string path;
    };
    const Refusal refusals[] = {
        {"ReadOnlyFile", dir.File("readonly.txt")}, // refused even for root
        {"TargetIsFolder", dir.File("folder.txt")},
        {"ParentIsFile", dir.File("plain/a.txt")},
        {"MissingFolder", dir.File("missing/a.txt")},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        WriteOutcome outcome = AtomicWriter().Write(r.path, "new bytes");
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.reason.empty());
    }
    EXPECT_BYTES_EQ("keep me", ReadFileBytes(dir.File("readonly.txt")));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"folder.txt", "plain", "readonly.txt"}));
}

TEST(AtomicWriteTest, FolderWithoutWritePermissionKeepsTheFile) {
    if (test::RunningAsRoot()) {
        GTEST_SKIP() << "root ignores permission bits; ParentIsFile covers an unwritable folder";
    }
    TempDir dir;
    fs::create_directory(dir.File("locked"));
    WriteFileBytes(dir.File("locked/a.txt"), "old");
    test::SetPermissions(dir.File("locked"), 0555);
    EXPECT_FALSE(AtomicWriter().Write(dir.File("locked/a.txt"), "new").ok);
    EXPECT_BYTES_EQ("old", ReadFileBytes(dir.File("locked/a.txt")));
}

// A write that fails half-way (here: over the file size limit, as a full disk would) removes the
// temporary file and leaves the destination as it was.
TEST(AtomicWriteTest, WriteFailingHalfWayKeepsTheOldBytes) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), "old");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    WriteOutcome outcome = AtomicWriter().Write(dir.File("a.txt"), std::string(100000, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(outcome.ok);
    EXPECT_BYTES_EQ("old", ReadFileBytes(dir.File("a.txt")));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"a.txt"});
}

TEST(AtomicWriteTest, RecognisesItsTemporaryNames) {
    EXPECT_TRUE(IsTemporaryName(".~qinghe-123-0.tmp"));
    EXPECT_FALSE(IsTemporaryName(".~qinghe-.tmp"));
    EXPECT_FALSE(IsTemporaryName("qinghe-1-0.tmp"));
    EXPECT_FALSE(IsTemporaryName(".~qinghe-1-0.txt"));
}

// A killed run can leave a named temporary file (where the file system has no unnamed ones); the
// next write into that folder removes it once its process is gone, and no other.
TEST(AtomicWriteTest, TemporariesOfGoneProcessesAreRemoved) {
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    TempDir dir;
    const std::string stale = ".~qinghe-" + std::to_string(gone) + "-0.tmp";
    const std::string alive = ".~qinghe-1-0.tmp";                 // pid 1 is always there
    const std::string ours = ".~qinghe-" + std::to_string(getpid()) + "-7.tmp";
    for (const std::string& name : {stale, alive, ours}) {
        test::WriteFileBytes(dir.File(name), "half");
    }

    AtomicWriter writer;
    ASSERT_TRUE(writer.Write(dir.File("a.txt"), "new").ok);

    EXPECT_FALSE(fs::exists(dir.File(stale)));
    EXPECT_TRUE(fs::exists(dir.File(alive)));
    EXPECT_TRUE(fs::exists(dir.File(ours)));
}

} // namespace
} // namespace qinghe::platform
