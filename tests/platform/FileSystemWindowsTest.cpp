// Windows paths as users give them: beyond MAX_PATH, written with '/', '\\' or both, and names
// that Win32 takes for devices. What the program did is checked through \\?\ paths, which reach
// every file by its real name.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/AtomicWrite.h"
#include "platform/FileSystem.h"
#include "platform/WideText.h"
#include "support/TestSupport.h"

namespace qinghe::platform {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::VerbatimPath;
using test::WriteFileBytes;

enum class Spelling { Backslash, Slash, Mixed };

const struct {
    Spelling spelling;
    const char* name;
} kSpellings[] = {
    {Spelling::Backslash, "backslash"}, {Spelling::Slash, "slash"}, {Spelling::Mixed, "mixed"}};

// path with every separator as spelling says; Mixed alternates, '/' first.
std::string Spelled(std::string path, Spelling spelling) {
    bool slash = true;
    for (char& c : path) {
        if (c == '/' || c == '\\') {
            c = spelling == Spelling::Backslash ? '\\'
                : spelling == Spelling::Slash   ? '/'
                                                : (slash ? '/' : '\\');
            slash = !slash;
        }
    }
    return path;
}

// The separator that follows a folder so spelled in the paths built from it.
char JoinedWith(Spelling spelling) {
    return spelling == Spelling::Slash ? '/' : '\\';
}

bool IsFolderThere(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(PathOf(VerbatimPath(path)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Every name in a folder, temporary files and device names included, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    const HANDLE find =
        FindFirstFileW((PathOf(VerbatimPath(folder)).wstring() + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::string name = Utf8Of(entry.cFileName);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Makes the folder with the system's own call, one part after another, by \\?\ paths.
void MakeFolders(const std::string& folder) {
    const std::string verbatim = VerbatimPath(folder);
    for (std::size_t separator = verbatim.find('\\', 7); separator != std::string::npos;
         separator = verbatim.find('\\', separator + 1)) {
        CreateDirectoryW(PathOf(verbatim.substr(0, separator)).c_str(), nullptr);
    }
    ASSERT_TRUE(CreateDirectoryW(PathOf(verbatim).c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS)
        << folder;
}

// What the W functions are given. Wine takes plain paths of any length, so the calls below cannot
// show a missing \\?\ prefix there; Windows fails them beyond MAX_PATH.
TEST(FileSystemWindowsTest, PathsBeyondMaxPathTakeTheVerbatimPrefix) {
    const std::string deep = std::string(40, 'd') + "\\" + std::string(40, 'e');
    std::string longPath = "C:\\长";
    while (longPath.size() < 2 * MAX_PATH) {
        longPath += "\\" + deep;
    }
    const std::wstring longWide = PathOf(longPath).wstring();
    const struct {
        std::string given;
        std::wstring expected;
    } cases[] = {
        {"C:\\a\\b.txt", L"C:\\a\\b.txt"},
        {"C:/a\\b.txt", L"C:\\a\\b.txt"},
        {longPath, L"\\\\?\\" + longWide},
        {Spelled(longPath, Spelling::Mixed), L"\\\\?\\" + longWide},
        {longPath + "/x/../.", L"\\\\?\\" + longWide}, // the \\?\ form takes no "." or ".."
        {"\\\\server\\share" + longPath.substr(2),
         L"\\\\?\\UNC\\server\\share" + longWide.substr(2)},
        {"//?/C:/a/nul.txt", L"\\\\?\\C:\\a\\nul.txt"}, // asked for as it is
        {"C:\\a\\nul.txt", L""},
        {"NUL", L""},
        {longPath + "\\Com1 .log", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidePath(c.given), c.expected) << c.given;
    }
}

// Every public call, on a folder of each length in each spelling: the results are the same, the
// paths handed back read like the ones given, and the files are where \\?\ paths find them.
TEST(FileSystemWindowsTest, ShortAndLongPathsInEverySpelling) {
    TempDir dir;
    const std::string firstText = "第一版";
    const std::string secondText = "第二版，长一些";
    for (const bool longPath : {false, true}) {
        for (const auto& [spelling, spellingName] : kSpellings) {
            const std::string base =
                longPath ? test::LongPathBelow(dir.File("长")) : dir.File("短");
            const std::string folder = Spelled(base + "\\" + spellingName + "\\转换结果", spelling);
            const std::string file = folder + JoinedWith(spelling) + "文件.txt";
            SCOPED_TRACE(file);
            ASSERT_EQ(PathOf(file).wstring().size() > MAX_PATH, longPath);

            ASSERT_TRUE(CreateDirectoryPath(folder + JoinedWith(spelling)));
            EXPECT_TRUE(IsFolderThere(folder));

            AtomicWriter writer;
            const WriteOutcome created = writer.Write(file, firstText);
            ASSERT_TRUE(created.ok) << created.reason;
            EXPECT_EQ(created.folder, folder);
            EXPECT_BYTES_EQ(firstText, ReadFileBytes(VerbatimPath(file)));
            FileIdentity first;
            ASSERT_TRUE(IdentityOf(file, first));
            EXPECT_TRUE(first.regular);
            EXPECT_EQ(first.size, firstText.size());
            EXPECT_EQ(first.links, 1u);

            const WriteOutcome replaced = writer.Write(file, secondText);
            ASSERT_TRUE(replaced.ok) << replaced.reason;
            EXPECT_BYTES_EQ(secondText, ReadFileBytes(VerbatimPath(file)));
            std::string read;
            ASSERT_TRUE(ReadWholeFile(file, FileAccess::ReadWrite, read));
            EXPECT_BYTES_EQ(secondText, read);
            FileIdentity second;
            ASSERT_TRUE(IdentityOf(file, second));
            EXPECT_TRUE(second.regular);
            EXPECT_EQ(second.size, secondText.size());
            // The same file, whichever way its path is written.
            for (const auto& other : kSpellings) {
                FileIdentity again;
                ASSERT_TRUE(IdentityOf(Spelled(file, other.spelling), again)) << other.name;
                EXPECT_EQ(again.device, second.device) << other.name;
                EXPECT_EQ(again.inode, second.inode) << other.name;
            }

            const std::vector<std::string> listed{file};
            EXPECT_EQ(ListFolderFiles(folder, "*.txt"), listed);
            EXPECT_EQ(ListFolderFiles(folder + JoinedWith(spelling), "*"), listed);
            EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"文件.txt"}); // no temporary left
            EXPECT_TRUE(FolderWritable(folder));
            EXPECT_TRUE(FileWritable(file));
        }
    }
}

// A relative path is long by the current folder in front of it.
TEST(FileSystemWindowsTest, RelativeLongPathsAreTakenFromTheCurrentFolder) {
    TempDir dir;
    std::wstring previous(GetCurrentDirectoryW(0, nullptr), L'\0');
    previous.resize(GetCurrentDirectoryW(static_cast<DWORD>(previous.size()), previous.data()));
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    struct Restore {
        const std::wstring& folder;
        ~Restore() { SetCurrentDirectoryW(folder.c_str()); }
    } restore{previous};

    const std::string folder = test::LongPathBelow("相对");
    const std::string file = folder + "\\a.txt";
    EXPECT_TRUE(WidePath(file).starts_with(L"\\\\?\\" + dir.path().wstring() + L"\\"));
    ASSERT_TRUE(CreateDirectoryPath(Spelled(folder, Spelling::Slash) + "/"));
    const WriteOutcome written = AtomicWriter().Write(file, "abc");
    ASSERT_TRUE(written.ok) << written.reason;
    EXPECT_BYTES_EQ("abc", ReadFileBytes(VerbatimPath(dir.Folder() + "\\" + file)));
    std::string read;
    EXPECT_TRUE(ReadWholeFile(Spelled(file, Spelling::Mixed), FileAccess::ReadOnly, read));
    EXPECT_BYTES_EQ("abc", read);
    FileIdentity identity;
    EXPECT_TRUE(IdentityOf(file, identity) && identity.regular);
    EXPECT_EQ(ListFolderFiles(folder, "*"), std::vector<std::string>{file});
}

// Names that Win32 turns into devices (in any folder, with any extension). Files so named can be
// made only through \\?\ paths; the program never lists them, reads them or writes to them.
const char* const kDeviceNames[] = {"CON",  "NUL",        "aux.txt",  "Com1.log",
                                    "lpt9", "prn.tar.gz", "nul .txt", "COM¹.txt"};
// Names that merely look like them are ordinary files.
const char* const kOrdinaryNames[] = {"auxiliary", "console.txt", "nullable.txt", "com10"};

TEST(FileSystemWindowsTest, DeviceNamesAreNeverListedReadOrWritten) {
    TempDir dir;
    for (const bool longPath : {false, true}) {
        const std::string folder = longPath ? test::LongPathBelow(dir.File("长")) : dir.File("短");
        SCOPED_TRACE(folder);
        MakeFolders(folder);
        for (const char* name : kDeviceNames) {
            WriteFileBytes(VerbatimPath(folder + "\\" + name), "made through \\\\?\\");
        }
        std::vector<std::string> ordinary;
        for (const char* name : kOrdinaryNames) {
            WriteFileBytes(VerbatimPath(folder + "\\" + name), "ordinary");
            ordinary.push_back(folder + "\\" + name);
        }
        std::sort(ordinary.begin(), ordinary.end());
        const std::vector<std::string> before = NamesIn(folder);
        ASSERT_EQ(before.size(), std::size(kDeviceNames) + std::size(kOrdinaryNames));

        EXPECT_EQ(ListFolderFiles(folder, "*"), ordinary);

        // Asked for by name alone, in a folder that does not exist, and in this one.
        std::vector<std::string> paths = {"NUL", "CON", "nul", "C:\\some\\folder\\nul.txt",
                                          "C:/some/folder/Aux"};
        for (const char* name : kDeviceNames) {
            paths.push_back(folder + "\\" + name);
            paths.push_back(Spelled(folder + "\\" + name, Spelling::Slash));
        }
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            std::string read;
            EXPECT_FALSE(ReadWholeFile(path, FileAccess::ReadOnly, read));
            FileIdentity identity;
            EXPECT_FALSE(IdentityOf(path, identity) && identity.regular);
        }
        AtomicWriter writer;
        for (const std::string& path : std::vector<std::string>(paths.begin() + 5, paths.end())) {
            SCOPED_TRACE(path);
            const WriteOutcome written = writer.Write(path, "must not land anywhere");
            EXPECT_FALSE(written.ok);
            EXPECT_FALSE(written.reason.empty());
        }
        for (const std::string& path : ordinary) {
            std::string read;
            EXPECT_TRUE(ReadWholeFile(path, FileAccess::ReadOnly, read)) << path;
            EXPECT_BYTES_EQ("ordinary", read);
        }
        // Nothing was replaced, nothing left behind.
        EXPECT_EQ(NamesIn(folder), before);
        for (const char* name : kDeviceNames) {
            EXPECT_BYTES_EQ("made through \\\\?\\",
                            ReadFileBytes(VerbatimPath(folder + "\\" + name)))
                << name;
        }
        // Nor can such a name be a folder on the way.
        EXPECT_FALSE(CreateDirectoryPath(folder + "\\nul\\sub\\"));
        EXPECT_FALSE(IsFolderThere(folder + "\\nul"));
    }
}

} // namespace
} // namespace qinghe::platform
