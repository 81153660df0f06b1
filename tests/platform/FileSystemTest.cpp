#include "platform/FileSystem.h"

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace qinghe::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileBytes;

struct PatternCase {
    const char* name;
    const char* pattern;
    bool matches;
};

const PatternCase kPatternCases[] = {
    {"a.txt", "*.txt", true},
    {"A.TXT", "*.txt", true},
    {"说明.Txt", "*.TXT", true},
    {"a.txt.bak", "*.txt", false},
    {"a.text", "*.txt", false},
    {"readme", "*.*", true}, // no dot, still every name
    {"readme", "*", true},
    {"readme", "", true},
    {".hidden", "*", true},
    {".hidden.txt", "*.txt", true},
    {"a.htm", "?.htm", true},
    {"ab.htm", "?.htm", false},
    // Brackets are ordinary characters, as in Windows wildcards.
    {"data[1].txt", "data[1].txt", true},
    {"data1.txt", "data[1].txt", false},
    {"说明书.txt", "说?书.txt", true}, // '?' is one character, not one byte
    {"说明书.txt", "说??书.txt", false},
    {"abcabd", "*ab?", true},
    // Several patterns separated by ";", blanks around each ignored.
    {"page.html", "*.txt;*.htm*", true},
    {"notes.TXT", "*.txt; *.md", true},
    {"notes.md", "*.txt; *.md ", true},
    {"notes.log", "*.txt;*.md", false},
    {"notes.log", ";", true}, // nothing but separators: like no pattern
    {"notes.log", "*.txt;", false},
    {"chapter-01.txt", "chapter-*.TXT", true},
    // Names in an old code page (not UTF-8): a byte that starts no whole character is one.
    {"\xCE\xC4\xBC\xFE.txt", "*.txt", true}, // 文件 in GBK, 0xFE before the dot
    {"\xBB\xA1\xE6.txt", "*.txt", true},     // a lead byte of three just before it
    {"\xBB\xA1\xE6.txt", "???.txt", true},
    {"\xE6\x96.txt", "?.txt", false}, // a cut UTF-8 character is two bytes here
};

TEST(FileSystemTest, MatchesWildcardsIgnoringCase) {
    for (const auto& c : kPatternCases) {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches);
    }
}

TEST(FileSystemTest, ListsMatchingRegularFilesSortedAndNothingElse) {
    TempDir dir;
    WriteFileBytes(dir.File("b.txt"), "b");
    WriteFileBytes(dir.File("A.TXT"), "a");
    WriteFileBytes(dir.File(".hidden.txt"), "h");
    WriteFileBytes(dir.File("notes.log"), "n");
    WriteFileBytes(dir.File(".~qinghe-1-2.tmp"), "left by a killed run");
    fs::create_directory(dir.path() / "sub.txt");
    WriteFileBytes(dir.File("sub.txt/inner.txt"), "i");
    // Where the system makes no links, the rest is listed all the same.
    const bool links = test::MakeSymlink(dir.File("b.txt"), dir.File("link.txt")) &&
                       test::MakeSymlink(dir.File("missing"), dir.File("dangling.txt")) &&
                       test::MakeSymlink(dir.File("sub.txt"), dir.File("dirlink.txt"), true);
#ifndef _WIN32
    ASSERT_EQ(mkfifo(dir.File("pipe.txt").c_str(), 0600), 0);
#endif

    const std::string folder = dir.Folder();
    auto listed = [&](char separator, std::vector<std::string> names) {
        if (!links) {
            std::erase(names, "link.txt");
        }
        for (std::string& name : names) {
            name = folder + separator + name;
        }
        return names;
    };
    EXPECT_EQ(ListFolderFiles(folder, "*.txt"),
              listed(test::kSeparator, {".hidden.txt", "A.TXT", "b.txt", "link.txt"}));
    // A trailing '/' is not doubled; "*.*" takes every name, dotted or not.
    EXPECT_EQ(ListFolderFiles(folder + "/", "*.*"),
              listed('/', {".hidden.txt", "A.TXT", "b.txt", "link.txt", "notes.log"}));
    EXPECT_EQ(ListFolderFiles(folder, "*.doc"), std::vector<std::string>{});
    EXPECT_EQ(ListFolderFiles(folder + "/no-such-folder", "*"), std::vector<std::string>{});
}

TEST(FileSystemTest, CreatesEveryMissingFolder) {
    TempDir dir;
    const std::string base = dir.Folder();
    auto isFolder = [](const std::string& path) { return fs::is_directory(PathOf(path)); };
    EXPECT_TRUE(CreateDirectoryPath(base + "/x/转换结果/"));
    EXPECT_TRUE(isFolder(base + "/x/转换结果"));
    // Without a trailing '/' the last part is a file name and is not created.
    EXPECT_TRUE(CreateDirectoryPath(base + "/y/z"));
    EXPECT_TRUE(isFolder(base + "/y"));
    EXPECT_FALSE(fs::exists(PathOf(base + "/y/z")));
    // Existing folders are fine; a file in the way is a failure.
    EXPECT_TRUE(CreateDirectoryPath(base + "/x/转换结果/"));
    WriteFileBytes(base + "/file", "f");
    EXPECT_FALSE(CreateDirectoryPath(base + "/file/sub/"));
}

} // namespace
} // namespace qinghe::platform
