// Listing a folder by handle: each file comes with the inode stat gives it, so that a file put in
// its place after the listing is told apart from it when it is opened.
#include <cstdio>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/Folder.h"
#include "support/TestSupport.h"

namespace qinghe::platform {
namespace {

using test::TempDir;
using test::WriteFileBytes;

TEST(FolderListTest, AFileReplacedAfterTheListingIsToldApart) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), "listed");
    WriteFileBytes(dir.File("b.txt"), "kept");
    const OpenFolder folder = OpenFolder::Open(dir.Folder());
    const auto listed = ListFiles(folder, "*.txt");
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 2u);
    for (const FolderEntry& entry : *listed) {
        SCOPED_TRACE(entry.name);
        struct stat info {};
        ASSERT_EQ(stat(dir.File(entry.name).c_str(), &info), 0);
        EXPECT_EQ(entry.kind, FolderEntry::File);
        EXPECT_EQ(entry.inode, info.st_ino);
    }

    WriteFileBytes(dir.File("other.txt"), "put in its place");
    ASSERT_EQ(std::rename(dir.File("other.txt").c_str(), dir.File("a.txt").c_str()), 0);
    EXPECT_TRUE(
        InputFile::Open(folder, "a.txt", nullptr, false, (*listed)[0].inode).ReplacedSinceListed());
    EXPECT_FALSE(
        InputFile::Open(folder, "b.txt", nullptr, false, (*listed)[1].inode).ReplacedSinceListed());
}

} // namespace
} // namespace qinghe::platform
