// Renaming an entry of an open folder by its handle: never over an existing name, never a link,
// never an entry other than the one given. On Linux also where the file system refuses
// renameat2's RENAME_NOREPLACE, as some do.
#include <atomic>
#include <string>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <cerrno>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "support/TestSupport.h"

#ifndef _WIN32
namespace {
std::atomic<bool> noReplaceRefused{false};
} // namespace

// A file system that refuses the flag (EINVAL): this stands in for the C library's own.
extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned flags) noexcept {
    if (noReplaceRefused && (flags & RENAME_NOREPLACE) != 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
}
#endif

namespace qinghe::platform {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Names as the system holds them: on Linux any bytes (here a GBK name made UTF-8), on Windows
// UTF-16, which has no other.
#ifdef _WIN32
const std::string kOld = "old.txt";
#else
const std::string kOld = "\xBE\xC9.txt"; // "旧.txt" in GBK
#endif
const std::string kNew = "旧.txt";

// What a path is now, links not followed into; an invalid identity when nothing is there.
FileIdentity EntryAt(const TempDir& dir, const std::string& name) {
    return OpenFolder::Open(dir.Folder()).EntryIdentity(name).value_or(FileIdentity{});
}

enum class Way { NoReplaceFlag, WithoutTheFlag };

class FolderRename : public ::testing::TestWithParam<Way> {
protected:
#ifndef _WIN32
    void SetUp() override {
        noReplaceRefused = GetParam() == Way::WithoutTheFlag;
    }
    void TearDown() override {
        noReplaceRefused = false;
    }
#endif
};

TEST_P(FolderRename, RenamesAFileAndAFolderInPlace) {
    TempDir dir;
    WriteFileBytes(dir.File(kOld), "text");
    std::filesystem::create_directory(dir.FsPath("folder"));
    WriteFileBytes(dir.File("folder") + test::kSeparator + "inside.txt", "inside");
    const FileIdentity file = EntryAt(dir, kOld);
    const FileIdentity folder = EntryAt(dir, "folder");
    const OpenFolder open = OpenFolder::Open(dir.Folder());

    EXPECT_EQ(open.Rename(kOld, kNew, file).status, RenameOutcome::Renamed);
    EXPECT_EQ(open.Rename("folder", "文件夹", folder).status, RenameOutcome::Renamed);
    EXPECT_TRUE(open.SyncNames().empty());

    EXPECT_TRUE(EntryAt(dir, kNew).SameFileAs(file));
    EXPECT_EQ(ReadFileBytes(dir.File(kNew)), "text");
    EXPECT_TRUE(EntryAt(dir, "文件夹").SameFileAs(folder));
    EXPECT_EQ(ReadFileBytes(dir.File("文件夹") + test::kSeparator + "inside.txt"), "inside");
    EXPECT_FALSE(std::filesystem::exists(dir.FsPath(kOld)));
    EXPECT_FALSE(std::filesystem::exists(dir.FsPath("folder")));
}

// A rename over a file would lose it, and POSIX lets a folder replace an empty folder: neither
// happens, whatever has the name.
TEST_P(FolderRename, NeverReplacesAnExistingName) {
    const struct {
        const char* name;
        bool folderFrom;
        bool folderTo;
    } cases[] = {
        {"FileOverFile", false, false},
        {"FileOverEmptyFolder", false, true},
        {"FolderOverEmptyFolder", true, true},
        {"FolderOverFile", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto make = [&dir](const std::string& name, bool folder) {
            if (folder) {
                std::filesystem::create_directory(dir.FsPath(name));
            } else {
                WriteFileBytes(dir.File(name), name);
            }
        };
        make("a", c.folderFrom);
        make("b", c.folderTo);
        const FileIdentity from = EntryAt(dir, "a");
        const FileIdentity to = EntryAt(dir, "b");

        const RenameOutcome outcome = OpenFolder::Open(dir.Folder()).Rename("a", "b", from);

        EXPECT_EQ(outcome.status, RenameOutcome::Exists) << outcome.why;
        EXPECT_EQ(outcome.why, "新名称已存在");
        EXPECT_TRUE(EntryAt(dir, "a").SameFileAs(from));
        EXPECT_TRUE(EntryAt(dir, "b").SameFileAs(to));
        if (!c.folderTo) {
            EXPECT_EQ(ReadFileBytes(dir.File("b")), "b");
        }
    }
}

TEST_P(FolderRename, NeverRenamesALink) {
    TempDir dir;
    WriteFileBytes(dir.File("target.txt"), "target");
    MAKE_SYMLINK_OR_SKIP("target.txt", dir.File(kOld));
    const OpenFolder open = OpenFolder::Open(dir.Folder());

    // Given what it leads to, or the link itself: no difference.
    for (const FileIdentity& given : {EntryAt(dir, "target.txt"), EntryAt(dir, kOld)}) {
        const RenameOutcome outcome = open.Rename(kOld, kNew, given);
        EXPECT_EQ(outcome.status, RenameOutcome::Link);
        EXPECT_EQ(outcome.why, "是链接");
    }
    EXPECT_TRUE(test::IsSymlink(dir.File(kOld)));
    EXPECT_FALSE(std::filesystem::exists(dir.FsPath(kNew)));
}

// The entry looked at before is gone, or another took its name: nothing is renamed.
TEST_P(FolderRename, LeavesAnEntryThatIsNoLongerTheOneGiven) {
    TempDir dir;
    WriteFileBytes(dir.File(kOld), "first");
    const FileIdentity first = EntryAt(dir, kOld);
    WriteFileBytes(dir.File("second"), "second");
    std::filesystem::remove(dir.FsPath(kOld));
    std::filesystem::rename(dir.FsPath("second"), dir.FsPath(kOld));
    ASSERT_FALSE(EntryAt(dir, kOld).SameFileAs(first));
    const OpenFolder open = OpenFolder::Open(dir.Folder());

    EXPECT_EQ(open.Rename(kOld, kNew, first).status, RenameOutcome::Moved);
    EXPECT_EQ(ReadFileBytes(dir.File(kOld)), "second");
    EXPECT_FALSE(std::filesystem::exists(dir.FsPath(kNew)));

    std::filesystem::remove(dir.FsPath(kOld));
    EXPECT_EQ(open.Rename(kOld, kNew, first).status, RenameOutcome::Moved);
    EXPECT_FALSE(std::filesystem::exists(dir.FsPath(kNew)));
}

INSTANTIATE_TEST_SUITE_P(, FolderRename,
#ifdef _WIN32
                         ::testing::Values(Way::NoReplaceFlag),
#else
                         ::testing::Values(Way::NoReplaceFlag, Way::WithoutTheFlag),
#endif
                         [](const ::testing::TestParamInfo<Way>& info) {
                             return info.param == Way::NoReplaceFlag ? "NoReplaceFlag"
                                                                     : "WithoutTheFlag";
                         });

} // namespace
} // namespace qinghe::platform
