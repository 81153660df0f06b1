// Replacing a file in place by handle (POSIX): the replacement takes the file's place only while
// the name still leads to the very file read, unchanged since it was opened, and it keeps that
// file's mode, ACL and extended attributes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AtomicWrite.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "support/TestSupport.h"

namespace qinghe::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The extended attributes of a file, names and values, sorted by name.
std::vector<std::pair<std::string, std::string>> Attributes(const std::string& path) {
    std::string names(4096, '\0');
    const ssize_t size = listxattr(path.c_str(), names.data(), names.size());
    EXPECT_GE(size, 0);
    names.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    std::vector<std::pair<std::string, std::string>> all;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(4096, '\0');
        const ssize_t got = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        EXPECT_GE(got, 0) << name;
        value.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        all.emplace_back(name, value);
    }
    std::sort(all.begin(), all.end());
    return all;
}

// An ACL as the kernel stores it in its extended attribute: a version, then (tag, permissions,
// id) entries sorted by tag and id.
std::string Acl(std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries) {
    std::string bytes("\x02\0\0\0", 4);
    for (const auto& [tag, permissions, id] : entries) {
        for (const auto& [value, size] :
             {std::pair<std::uint32_t, int>{tag, 2}, std::pair<std::uint32_t, int>{permissions, 2},
              std::pair<std::uint32_t, int>{id, 4}}) {
            for (int k = 0; k < size; ++k) {
                bytes.push_back(static_cast<char>(value >> (8 * k) & 0xFF));
            }
        }
    }
    return bytes;
}
constexpr std::uint32_t kNoId = 0xFFFFFFFF;
// The owner reads and writes, user nobody and the group read, others nothing.
const std::string kReadByNobody =
    Acl({{1, 6, kNoId}, {2, 4, 65534}, {4, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}});

// Opens name for replacing, reads it and stages bytes over it; the file stays open in `input`.
WriteOutcome Staged(AtomicWriter& writer, const OpenFolder& folder, const std::string& name,
                    InputFile& input, std::string_view bytes) {
    input = InputFile::Open(folder, name, nullptr, true);
    EXPECT_TRUE(input.Valid()) << input.Why();
    std::string read;
    EXPECT_TRUE(input.ReadAll(read));
    EXPECT_TRUE(input.Unchanged());
    return writer.Stage(input, bytes, {});
}

// Owner, mode, ACL and every extended attribute are the replaced file's; what the folder's default
// ACL would give a new file (here: others may read and write it) is not given, to a file with an
// ACL of its own or without one.
TEST(ReplaceInPlaceTest, TheReplacementHasTheFilesModeAclAndAttributesAndNothingMore) {
    TempDir dir;
    for (const char* name : {"acl.txt", "plain.txt"}) {
        WriteFileBytes(dir.File(name), "old");
        ASSERT_EQ(chmod(dir.File(name).c_str(), 0640), 0);
        ASSERT_EQ(setxattr(dir.File(name).c_str(), "user.origin", "scan", 4, 0), 0)
            << "no user xattrs here";
    }
    ASSERT_EQ(setxattr(dir.File("plain.txt").c_str(), "user.empty", "", 0, 0), 0);
    const bool acl = setxattr(dir.File("acl.txt").c_str(), "system.posix_acl_access",
                              kReadByNobody.data(), kReadByNobody.size(), 0) == 0;
    const std::string othersWrite =
        Acl({{1, 7, kNoId}, {4, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 7, kNoId}});
    // Where the file system takes no ACL, the rest still holds.
    (void)setxattr(dir.Folder().c_str(), "system.posix_acl_default", othersWrite.data(),
                   othersWrite.size(), 0);

    const OpenFolder folder = OpenFolder::Open(dir.Folder());
    AtomicWriter writer;
    for (const auto& [name, hasAcl] : {std::pair{"acl.txt", acl}, std::pair{"plain.txt", false}}) {
        SCOPED_TRACE(name);
        const std::string file = dir.File(name);
        const auto before = Attributes(file);
        struct stat was {};
        ASSERT_EQ(stat(file.c_str(), &was), 0);
        InputFile input;
        const WriteOutcome staged = Staged(writer, folder, name, input, "new");
        ASSERT_TRUE(staged.ok) << staged.reason;
        EXPECT_EQ(input.Identity().accessList, hasAcl);
        const std::vector<WriteOutcome> committed = writer.CommitStaged();
        ASSERT_EQ(committed.size(), 1u);
        ASSERT_TRUE(committed[0].ok) << committed[0].reason;

        EXPECT_BYTES_EQ("new", ReadFileBytes(file));
        struct stat now {};
        ASSERT_EQ(stat(file.c_str(), &now), 0);
        // Known from staging on as the file it is now.
        EXPECT_TRUE(staged.awaitsCommit);
        EXPECT_EQ(staged.stagedDevice, now.st_dev);
        EXPECT_EQ(staged.stagedInode, now.st_ino);
        EXPECT_EQ(committed[0].stagedDevice, now.st_dev);
        EXPECT_EQ(committed[0].stagedInode, now.st_ino);
        EXPECT_EQ(now.st_mode & 07777, was.st_mode & 07777);
        EXPECT_EQ(now.st_uid, was.st_uid);
        EXPECT_EQ(now.st_gid, was.st_gid);
        EXPECT_EQ(Attributes(file), before);
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"acl.txt", "plain.txt"}));
}

// A change to the file or its name after it was opened, made before it is staged or between
// staging and the commit, keeps the file from being replaced: the outcome says it changed, what
// the change made stays as it is, and nothing else is left in the folder. (A writer that only
// opens the file changes none of its times: only the lease tells of it.)
TEST(ReplaceInPlaceTest, AChangeBeforeTheSwapKeepsTheFileAsChanged) {
    const struct {
        const char* name;
        std::function<void(const TempDir&)> change;
        const char* bytesAfter;         // under a.txt; null: nothing has that name
        std::vector<std::string> names; // everything in the folder afterwards
        unsigned modeAfter = 0644;
    } cases[] = {
        {"appended",
         [](const TempDir& dir) {
             const int fd = open(dir.File("a.txt").c_str(), O_WRONLY | O_APPEND);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(write(fd, "+", 1), 1);
             close(fd);
         },
         "old+",
         {"a.txt"}},
        {"opened for writing by another",
         [](const TempDir& dir) {
             // On a thread of its own: the open waits until the lease is given up.
             std::thread writer([&dir] { close(open(dir.File("a.txt").c_str(), O_WRONLY)); });
             writer.join();
         },
         "old",
         {"a.txt"}},
        {"cut by an open to read",
         [](const TempDir& dir) {
             // O_TRUNC empties it whatever the access asked for, and breaks no read lease.
             const int fd = open(dir.File("a.txt").c_str(), O_RDONLY | O_TRUNC);
             ASSERT_GE(fd, 0);
             close(fd);
         },
         "",
         {"a.txt"}},
        {"made private",
         [](const TempDir& dir) { ASSERT_EQ(chmod(dir.File("a.txt").c_str(), 0600), 0); },
         "old",
         {"a.txt"},
         0600},
        {"given an attribute",
         [](const TempDir& dir) {
             ASSERT_EQ(setxattr(dir.File("a.txt").c_str(), "user.later", "x", 1, 0), 0);
         },
         "old",
         {"a.txt"}},
        {"another file put in its place",
         [](const TempDir& dir) {
             WriteFileBytes(dir.File("b.txt"), "other");
             ASSERT_EQ(rename(dir.File("b.txt").c_str(), dir.File("a.txt").c_str()), 0);
         },
         "other",
         {"a.txt"}},
        {"moved away",
         [](const TempDir& dir) {
             ASSERT_EQ(rename(dir.File("a.txt").c_str(), dir.File("moved.txt").c_str()), 0);
         },
         nullptr,
         {"moved.txt"}},
    };
    for (const auto& c : cases) {
        for (const bool beforeStaging : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (beforeStaging ? ", before staging" : ", staged"));
            TempDir dir;
            WriteFileBytes(dir.File("a.txt"), "old");
            ASSERT_EQ(chmod(dir.File("a.txt").c_str(), 0644), 0);
            const OpenFolder folder = OpenFolder::Open(dir.Folder());
            AtomicWriter writer;
            InputFile input = InputFile::Open(folder, "a.txt", nullptr, true);
            ASSERT_TRUE(input.Valid()) << input.Why();
            std::string read;
            ASSERT_TRUE(input.ReadAll(read));
            if (beforeStaging) {
                c.change(dir);
                EXPECT_FALSE(input.Unchanged());
            }
            const WriteOutcome staged = writer.Stage(input, "new", {});
            ASSERT_TRUE(staged.ok) << staged.reason;
            if (!beforeStaging) {
                c.change(dir);
            }
            const std::vector<WriteOutcome> committed = writer.CommitStaged();
            ASSERT_EQ(committed.size(), 1u);
            EXPECT_FALSE(committed[0].ok);
            EXPECT_EQ(committed[0].status, WriteOutcome::Changed) << committed[0].reason;
            if (c.bytesAfter != nullptr) {
                EXPECT_BYTES_EQ(c.bytesAfter, ReadFileBytes(dir.File("a.txt")));
                EXPECT_EQ(test::PermissionsOf(dir.File("a.txt")), c.modeAfter);
            } else {
                EXPECT_BYTES_EQ("old", ReadFileBytes(dir.File("moved.txt")));
            }
            EXPECT_EQ(dir.Names(), c.names);
        }
    }
}

// An attribute taken away after the file was opened (its names were read then) is told as a
// change, not as an attribute that could not be carried over.
TEST(ReplaceInPlaceTest, AnAttributeTakenAwayAfterOpeningIsAChange) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), "old");
    ASSERT_EQ(setxattr(dir.File("a.txt").c_str(), "user.k", "v", 1, 0), 0);
    const OpenFolder folder = OpenFolder::Open(dir.Folder());
    AtomicWriter writer;
    InputFile input = InputFile::Open(folder, "a.txt", nullptr, true);
    ASSERT_TRUE(input.Valid()) << input.Why();
    std::string read;
    ASSERT_TRUE(input.ReadAll(read));
    ASSERT_EQ(removexattr(dir.File("a.txt").c_str(), "user.k"), 0);

    const WriteOutcome staged = writer.Stage(input, "new", {});
    EXPECT_FALSE(staged.ok);
    EXPECT_EQ(staged.status, WriteOutcome::Changed) << staged.reason;
    EXPECT_BYTES_EQ("old", ReadFileBytes(dir.File("a.txt")));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.txt"});
}

// A file another program holds open for writing is not taken; one left alone is replaced.
TEST(ReplaceInPlaceTest, AFileOpenForWritingIsNotTaken) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), "old");
    const OpenFolder folder = OpenFolder::Open(dir.Folder());
    const int writer = open(dir.File("a.txt").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    InputFile held = InputFile::Open(folder, "a.txt", nullptr, true);
    EXPECT_FALSE(held.Valid());
    EXPECT_EQ(held.Why(), "文件正被其他程序写入");
    close(writer);
    held = InputFile();

    AtomicWriter atomic;
    InputFile input;
    ASSERT_TRUE(Staged(atomic, folder, "a.txt", input, "new").ok);
    const std::vector<WriteOutcome> committed = atomic.CommitStaged();
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_TRUE(committed[0].ok) << committed[0].reason;
    EXPECT_BYTES_EQ("new", ReadFileBytes(dir.File("a.txt")));
}

// Whether we may write a file is asked of the file itself: one we may read but not write is
// refused, as is a read-only one, in a folder we may write into.
TEST(ReplaceInPlaceTest, AFileWeMayNotWriteIsNotTaken) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.Folder().c_str(), 0777), 0);
    for (const char* name : {"others.txt", "readonly.txt", "ours.txt"}) {
        WriteFileBytes(dir.File(name), "old");
    }
    // Readable by all, writable by its group only (which is not the user's who runs the body).
    ASSERT_EQ(chmod(dir.File("others.txt").c_str(), 0464), 0);
    ASSERT_EQ(chmod(dir.File("readonly.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.File("ours.txt").c_str(), 0666), 0);
    test::RunUnprivileged([&dir] {
        const OpenFolder folder = OpenFolder::Open(dir.Folder());
        const struct {
            const char* name;
            const char* why; // empty: it opens
        } cases[] = {
            {"others.txt", "没有权限"},
            {"readonly.txt", "文件只读"},
            {"ours.txt", ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const InputFile input = InputFile::Open(folder, c.name, nullptr, true);
            EXPECT_EQ(input.Valid(), *c.why == '\0');
            EXPECT_EQ(input.Why(), c.why);
        }
    });
}

// Another handle of a folder stays usable once the one it was made from is gone, and so does the
// folder of a file opened for replacing: the file is still replaced.
TEST(ReplaceInPlaceTest, AFolderOutlivesTheHandleItWasOpenedBy) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), "old");
    AtomicWriter writer;
    InputFile input;
    OpenFolder kept;
    {
        const OpenFolder folder = OpenFolder::Open(dir.Folder());
        kept = folder.Duplicate();
        ASSERT_TRUE(Staged(writer, folder, "a.txt", input, "new").ok);
    }
    ASSERT_TRUE(kept.Valid());
    EXPECT_TRUE(kept.Identity().SameFileAs(input.Home().Identity()));
    EXPECT_TRUE(kept.Holds("a.txt", input.Identity()));
    const auto listed = ListFiles(kept, "*.txt");
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(listed->size(), 1u);
    const std::vector<WriteOutcome> committed = writer.CommitStaged();
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_TRUE(committed[0].ok) << committed[0].reason;
    EXPECT_BYTES_EQ("new", ReadFileBytes(dir.File("a.txt")));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.txt"});
}

// A killed run's temporary file in a folder converted in place is removed by the first write
// there once its process is gone, when the folder was listed just before too: whether it was
// there before the listing, or came after it.
TEST(ReplaceInPlaceTest, TemporariesOfGoneRunsGoWhenTheFolderIsListedFirst) {
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string stale = ".~qinghe-" + std::to_string(gone) + "-0.tmp";
    for (const bool beforeListing : {true, false}) {
        SCOPED_TRACE(beforeListing ? "before the listing" : "after it");
        TempDir dir;
        WriteFileBytes(dir.File("a.txt"), "old");
        if (beforeListing) {
            WriteFileBytes(dir.File(stale), "half");
        }
        const OpenFolder folder = OpenFolder::Open(dir.Folder());
        const auto listed = ListFiles(folder, "*");
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(listed->size(), 1u); // the temporary is not listed as a file
        if (!beforeListing) {
            // Past the clock tick of the listing, where the kernel stamps folders coarsely.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            WriteFileBytes(dir.File(stale), "half");
        }
        AtomicWriter writer;
        InputFile input;
        ASSERT_TRUE(Staged(writer, folder, "a.txt", input, "new").ok);
        const std::vector<WriteOutcome> committed = writer.CommitStaged();
        ASSERT_EQ(committed.size(), 1u);
        EXPECT_TRUE(committed[0].ok) << committed[0].reason;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.txt"});
    }
}

} // namespace
} // namespace qinghe::platform
