#include "batch/FolderList.h"

#include <gtest/gtest.h>

namespace qinghe::batch {
namespace {

TEST(FolderListTest, SplitsPathsAtLastSlash) {
    struct SplitCase {
        const char* path;
        const char* directory;
        const char* name;
    };
    const SplitCase cases[] = {
        {"/home/文档/a.txt", "/home/文档", "a.txt"},
        {"/a.txt", "", "a.txt"},
        {"a.txt", "", "a.txt"},
        {"/home/docs/", "/home/docs", ""},
        {"", "", ""},
        {"/", "", ""},
        {"文档//甲.txt", "文档", "甲.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DirectoryPart(c.path), c.directory);
        EXPECT_EQ(FileNamePart(c.path), c.name);
    }
}

} // namespace
} // namespace qinghe::batch
