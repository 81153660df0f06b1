#include "batch/PathText.h"

#include <gtest/gtest.h>

namespace qinghe::batch {
namespace {

TEST(PathTextTest, SplitsPathsAtLastSlash) {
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

// What a terminal would act on, or show as something else, is spelt out; Chinese and other
// well-formed text stays.
TEST(PathTextTest, PrintablePathSpellsOutWhatATerminalWouldActOn) {
    const struct {
        const char* name;
        std::string path;
        std::string shown;
    } cases[] = {
        {"Plain", "/文档/a b.txt", "/文档/a b.txt"},
        {"Escape", "a\x1b[31mred", "a\\x1B[31mred"},
        {"LineFeedAndDelete", "a\nb\x7f", "a\\x0Ab\\x7F"},
        {"C1InUtf8",
         "a\xC2\x9B"
         "2J",
         "a\\x9B2J"},
        {"LoneC1Byte",
         "raw\x9b"
         "31m",
         "raw\\x9B31m"},
        {"GbkName", "\xD6\xD0\xCE\xC4.txt", "\\xD6\\xD0\\xCE\\xC4.txt"},
        {"Overlong", "\xC0\xAF", "\\xC0\\xAF"},
        {"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"CutShort", "a\xE4\xB8", "a\\xE4\\xB8"},
        {"RightToLeftOverride", "a\xE2\x80\xAEtxt.exe", "a\\u202Etxt.exe"},
        {"Emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintablePath(c.path), c.shown);
    }
}

} // namespace
} // namespace qinghe::batch
