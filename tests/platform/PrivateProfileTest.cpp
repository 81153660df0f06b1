#include "platform/PrivateProfile.h"

#include "support/TestSupport.h"

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#undef WriteProfileString // Win32's own, not ours
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/FileSystem.h"

namespace qinghe::platform {
namespace {

using namespace std::string_literals;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
namespace fs = std::filesystem;

const std::string kHandEdited = QINGHE_TEST_DATA_DIR "/hand-edited.ini";

// "中文键" and "中文值" in code page 936.
const std::string kGbkKeyLine = "\xD6\xD0\xCE\xC4\xBC\xFC=\xD6\xD0\xCE\xC4\xD6\xB5";

std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to) {
    std::size_t pos = text.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// Every line ending in CR LF, as a rewrite leaves the file.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    if (!out.ends_with("\r\n")) {
        out += "\r\n";
    }
    return out;
}

TEST(PrivateProfileTest, ReadsAHandEditedFileTheWayItReads) {
    struct Case {
        const char* name;
        std::string section;
        std::string key;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"BlanksAroundNameAndValue", "Main", "Name", "value with blanks"},
        {"NamesIgnoreCaseAndBlanks", " MAIN ", "  nAmE\t", "value with blanks"},
        {"DoubleQuotesKeepInnerBlanks", "main", "quoted", "  padded  "},
        {"SingleQuotes", "main", "single", "x"},
        {"MismatchedQuotesStay", "main", "mismatch", "\"x'"},
        {"SemicolonLineIsAComment", "main", "; commented", std::nullopt},
        {"HashIsNoComment", "main", "#hash", "1"},
        {"EmptyValueIsPresent", "main", "empty", ""},
        {"OnlyTheFirstEqualsSplits", "main", "equals", "a=b"},
        {"FirstDuplicateKeyWins", "main", "dup", "first"},
        {"LaterDuplicateSectionNotMerged", "main", "other", std::nullopt},
        {"ChineseNamesAndValues", "main", "中文键", "中文值"},
        {"SpacedSectionAndTabs", "spaced section", "K", "v"},
        {"LastLineWithoutLineEnd", "Spaced Section", "k", "v"},
        {"MissingSection", "nowhere", "name", std::nullopt},
        {"EmptyKey", "main", "  ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadProfileValue(kHandEdited, c.section, c.key), c.expected);
    }
}

TEST(PrivateProfileTest, ReadStringFallsBackToTheDefaultOnlyWhenTheKeyIsAbsent) {
    EXPECT_EQ(ReadProfileString("main", "empty", "default", kHandEdited), "");
    EXPECT_EQ(ReadProfileString("main", "absent", "default", kHandEdited), "default");
    EXPECT_EQ(ReadProfileString("main", "absent", "", kHandEdited), "");
    EXPECT_EQ(ReadProfileString("main", "name", "default", "/no/such/folder/x.ini"), "default");
    // An empty file, section or key name gives the empty text, not the default.
    EXPECT_EQ(ReadProfileString("", "name", "default", kHandEdited), "");
    EXPECT_EQ(ReadProfileString("main", " \t", "default", kHandEdited), "");
    EXPECT_EQ(ReadProfileString("main", "name", "default", "  "), "");
}

TEST(PrivateProfileTest, RewritesAKeyInPlaceKeepingEveryOtherLine) {
    TempDir dir;
    std::string path = dir.File("settings.ini");
    const std::string original = ReadFileBytes(kHandEdited);
    WriteFileBytes(path, original);

    ASSERT_TRUE(WriteProfileString("MAIN", " Dup ", "new", path));
    EXPECT_BYTES_EQ(ReplaceOnce(WithCrLf(original), "dup=first\r\n", "Dup=new\r\n"),
                    ReadFileBytes(path));
    EXPECT_EQ(ReadProfileValue(path, "main", "dup"), "new");
    EXPECT_EQ(ReadProfileValue(path, "main", "中文键"), "中文值");
}

TEST(PrivateProfileTest, AddsNewKeysAtTheEndOfTheirSectionAndNewSectionsAtTheEnd) {
    TempDir dir;
    std::string path = dir.File("settings.ini");
    const std::string original = ReadFileBytes(kHandEdited);
    WriteFileBytes(path, original);

    ASSERT_TRUE(WriteProfileString("main", "added", "1", path));
    ASSERT_TRUE(WriteProfileString("新节", "键", "值", path));
    std::string expected =
        ReplaceOnce(WithCrLf(original), kGbkKeyLine + "\r\n", kGbkKeyLine + "\r\nadded=1\r\n");
    expected += "[\xD0\xC2\xBD\xDA]\r\n\xBC\xFC=\xD6\xB5\r\n";
    EXPECT_BYTES_EQ(expected, ReadFileBytes(path));
}

TEST(PrivateProfileTest, CreatesACodePage936FileWithCrLfLines) {
    TempDir dir;
    std::string path = dir.File("程序配置.ini");
    ASSERT_TRUE(WriteProfileString("基本配置", "自动识别", "真", path));
    ASSERT_TRUE(WriteProfileString("基本配置", "过滤", "", path));
    ASSERT_TRUE(WriteProfileString("基本配置", "自动识别", "假", path));
    EXPECT_BYTES_EQ("[\xBB\xF9\xB1\xBE\xC5\xE4\xD6\xC3]\r\n"
                    "\xD7\xD4\xB6\xAF\xCA\xB6\xB1\xF0=\xBC\xD9\r\n"
                    "\xB9\xFD\xC2\xCB=\r\n",
                    ReadFileBytes(path));
    EXPECT_EQ(ReadProfileString("基本配置", "过滤", "*.txt", path), "");
}

TEST(PrivateProfileTest, ValuesComeBackExactlyAsWritten) {
    TempDir dir;
    std::string path = dir.File("settings.ini");
    const std::string values[] = {
        "",    "  leading and trailing  ", "\tx",          "\"quoted\"", "'s'", "\"open",
        "a=b", "; not a comment",          "中文 ┊*┊ 路径"};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(WriteProfileString("s", "k", value, path));
        EXPECT_EQ(ReadProfileValue(path, "s", "k"), value);
    }
}

TEST(PrivateProfileTest, RefusesTextsThatWouldBreakTheFileAndChangesNothing) {
    TempDir dir;
    std::string path = dir.File("settings.ini");
    const std::string original = "[s]\r\nk=v\r\n";
    WriteFileBytes(path, original);
    struct Case {
        const char* name;
        std::string section, key, value;
    };
    const Case cases[] = {
        {"LineFeedInValue", "s", "k", "/home/a\nb=injected"},
        {"LoneCarriageReturnInValue", "s", "k", "a\rb"},
        {"CrLfInValue", "s", "k", "a\r\nb"},
        {"ZeroByteInValue", "s", "k", "a\0b"s},
        {"LineFeedInKey", "s", "k\nx", "v"},
        {"EqualsInKey", "s", "a=b", "v"},
        {"KeyThatReadsAsAComment", "s", ";k", "v"},
        {"KeyThatReadsAsASection", "s", "[k]", "v"},
        {"EmptyKey", "s", " ", "v"},
        {"BracketInSection", "a]b", "k", "v"},
        {"LineFeedInSection", "s\n[t", "k", "v"},
        {"EmptySection", "", "k", "v"},
        {"OutsideCodePage936", "s", "k", "folder \xF0\x9F\x98\x80"},
        {"InvalidUtf8", "s", "k", "\xFF\xFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(WriteProfileString(c.section, c.key, c.value, path));
        EXPECT_BYTES_EQ(original, ReadFileBytes(path));
    }
}

TEST(PrivateProfileTest, LongValuesAreCutWithoutSplittingACharacter) {
    TempDir dir;
    std::string path = dir.File("settings.ini");
    const std::string exact(kProfileValueLimit, 'a');
    const std::string almost(kProfileValueLimit - 1, 'a');
    struct Case {
        const char* name;
        std::string value, expected;
    };
    const Case cases[] = {
        {"AtTheLimit", exact, exact},
        {"OneByteOver", exact + "b", exact},
        {"DoubleByteCharacterAcrossTheLimit", almost + "中", almost},
        {"DoubleByteCharacterEndingAtTheLimit", std::string(kProfileValueLimit - 2, 'a') + "中",
         std::string(kProfileValueLimit - 2, 'a') + "中"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteProfileString("s", "k", c.value, path));
        EXPECT_EQ(ReadProfileValue(path, "s", "k"), c.expected);
    }
}

TEST(PrivateProfileTest, FilesWithAByteOrderMarkKeepTheirEncoding) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    // "[s]\r\nk=€\r\n", then "e=😀" added (a character code page 936 lacks).
    const Case cases[] = {
        {"Utf8", "\xEF\xBB\xBF[s]\r\nk=\xE2\x82\xAC\r\n",
         "\xEF\xBB\xBF[s]\r\nk=\xE2\x82\xAC\r\ne=\xF0\x9F\x98\x80\r\n"},
        {"Utf16Le", "\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0\xAC\x20\r\0\n\0"s,
         "\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0\xAC\x20\r\0\n\0e\0=\0\x3D\xD8\x00\xDE\r\0\n\0"s},
        {"Utf16Be", "\xFE\xFF\0[\0s\0]\0\r\0\n\0k\0=\x20\xAC\0\r\0\n"s,
         "\xFE\xFF\0[\0s\0]\0\r\0\n\0k\0=\x20\xAC\0\r\0\n\0e\0=\xD8\x3D\xDE\x00\0\r\0\n"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.File("settings.ini");
        WriteFileBytes(path, c.before);
        EXPECT_EQ(ReadProfileValue(path, "s", "k"), "€");
        ASSERT_TRUE(WriteProfileString("s", "e", "😀", path));
        EXPECT_BYTES_EQ(c.after, ReadFileBytes(path));
        EXPECT_EQ(ReadProfileValue(path, "s", "e"), "😀");
    }
}

TEST(PrivateProfileTest, BytesOutsideCodePage936SurviveARewriteOfAnotherLine) {
    TempDir dir;
    std::string path = dir.File("settings.ini");
    // A line saved by some other program in UTF-8 without a mark: not valid code page 936.
    WriteFileBytes(path, "[s]\r\nodd=\xE2\x82\xAC\xF0\x9F\x98\x80\r\nk=1\r\n");
    ASSERT_TRUE(WriteProfileString("s", "k", "2", path));
    EXPECT_BYTES_EQ("[s]\r\nodd=\xE2\x82\xAC\xF0\x9F\x98\x80\r\nk=2\r\n", ReadFileBytes(path));
}

TEST(PrivateProfileTest, KeepsPermissionBitsOrAttributes) {
    TempDir dir;
    std::string path = dir.File("settings.ini");
    WriteFileBytes(path, "[s]\r\nk=1\r\n");
#ifdef _WIN32
    // Windows has attributes where POSIX has permission bits.
    const std::wstring wide = PathOf(path).wstring();
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
#else
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif

    ASSERT_TRUE(WriteProfileString("s", "k", "2", path));
    EXPECT_BYTES_EQ("[s]\r\nk=2\r\n", ReadFileBytes(path));
#ifdef _WIN32
    EXPECT_EQ(GetFileAttributesW(wide.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
#else
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
}

TEST(PrivateProfileTest, WritesThroughSymbolicLinks) {
    TempDir dir;
    std::string path = dir.File("settings.ini");
    WriteFileBytes(path, "[s]\r\nk=1\r\n");
    MAKE_SYMLINK_OR_SKIP(path, dir.File("link.ini"));

    ASSERT_TRUE(WriteProfileString("s", "k", "2", dir.File("link.ini")));
    EXPECT_TRUE(test::IsSymlink(dir.File("link.ini")));
    EXPECT_BYTES_EQ("[s]\r\nk=2\r\n", ReadFileBytes(path));
}

// Files in the folder other than the settings file, e.g. a temporary file left behind.
[[maybe_unused]] int OtherFiles(const TempDir& dir) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        count += entry.path().filename() != "settings.ini";
    }
    return count;
}

// Writes keys writer0, writer1, ... into one file, each a read-modify-write of the whole file.
constexpr int kKeysPerWriter = 200;
bool WriteKeys(const std::string& path, const std::string& writer) {
    bool ok = true;
    for (int k = 0; k < kKeysPerWriter; ++k) {
        ok = WriteProfileString("s", writer + std::to_string(k), "v", path) && ok;
    }
    return ok;
}

// How many of the writers' keys the file lacks.
int MissingKeys(const std::string& path, std::initializer_list<const char*> writers) {
    int missing = 0;
    for (const char* writer : writers) {
        for (int k = 0; k < kKeysPerWriter; ++k) {
            missing += !ReadProfileValue(path, "s", writer + std::to_string(k)).has_value();
        }
    }
    return missing;
}

// Two writers saving into one file at once keep each other's keys, and leave no lock file. Threads
// take the lock as processes do: each write opens the lock file anew.
TEST(PrivateProfileTest, WritersInThreadsKeepEachOthersKeys) {
    TempDir dir;
    const std::string path = dir.File("settings.ini");
    bool otherOk = false;
    std::thread other([&] { otherOk = WriteKeys(path, "a"); });
    EXPECT_TRUE(WriteKeys(path, "b"));
    other.join();
    EXPECT_TRUE(otherOk);
    EXPECT_EQ(MissingKeys(path, {"a", "b"}), 0);
    EXPECT_EQ(OtherFiles(dir), 0);
}

#ifndef _WIN32
TEST(PrivateProfileTest, WritersInProcessesKeepEachOthersKeys) {
    TempDir dir;
    const std::string path = dir.File("settings.ini");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        _exit(WriteKeys(path, "a") ? 0 : 1);
    }
    EXPECT_TRUE(WriteKeys(path, "b"));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(MissingKeys(path, {"a", "b"}), 0);
    EXPECT_EQ(OtherFiles(dir), 0);
}
#endif

// No file size limit can be set on Windows.
#ifndef _WIN32
TEST(PrivateProfileTest, AWriteThatCannotCompleteLeavesTheOldFileWhole) {
    TempDir dir;
    std::string path = dir.File("settings.ini");
    const std::string original = "[s]\r\nk=" + std::string(200, 'x') + "\r\n";
    WriteFileBytes(path, original);

    // A disk that fills up in the middle of the write: the file size limit stops the new file
    // after 100 bytes, also for root.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100;
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = WriteProfileString("s", "k2", "v", path);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_BYTES_EQ(original, ReadFileBytes(path));
    EXPECT_EQ(OtherFiles(dir), 0);
}
#endif

TEST(PrivateProfileTest, WritesWhereNoFileCanBeWrittenFail) {
    TempDir dir;
    WriteFileBytes(dir.File("plain"), "not a folder");
    fs::create_directory(dir.FsPath("folder.ini"));
    EXPECT_FALSE(WriteProfileString("s", "k", "v", dir.File("plain") + "/settings.ini"));
    EXPECT_FALSE(WriteProfileString("s", "k", "v", dir.File("missing") + "/settings.ini"));
    EXPECT_FALSE(WriteProfileString("s", "k", "v", dir.File("folder.ini")));
    EXPECT_TRUE(fs::is_directory(dir.FsPath("folder.ini")));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(PrivateProfileTest, ReadOnlyFolderOrFileRefusesTheWrite) {
    TempDir dir;
    std::string path = dir.File("settings.ini");
    WriteFileBytes(path, "[s]\r\nk=1\r\n");

    // Refused even for root, and on Windows (where this is the read-only attribute) even for an
    // administrator.
    test::SetPermissions(path, 0444);
    EXPECT_FALSE(WriteProfileString("s", "k", "2", path));
    EXPECT_BYTES_EQ("[s]\r\nk=1\r\n", ReadFileBytes(path));
    test::SetPermissions(path, 0644);

#ifndef _WIN32 // a folder's read-only attribute does not stop writing into it on Windows
    // The file may be written, its folder only read: bits for everyone, for the user it runs as.
    test::SetPermissions(path, 0666);
    test::SetPermissions(dir.Folder(), 0555);
    test::RunUnprivileged([&] { EXPECT_FALSE(WriteProfileString("s", "k", "2", path)); });
    test::SetPermissions(dir.Folder(), 0755);
    EXPECT_BYTES_EQ("[s]\r\nk=1\r\n", ReadFileBytes(path));
#endif
}

#ifdef _WIN32
// A named pipe of our own, listening, as a FIFO stands in a folder on POSIX.
class NamedPipe {
public:
    NamedPipe()
        : path_("\\\\.\\pipe\\qinghe-test-" + std::to_string(GetCurrentProcessId())),
          pipe_(CreateNamedPipeW(PathOf(path_).c_str(), PIPE_ACCESS_DUPLEX,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096,
                                 0, nullptr)) {}
    ~NamedPipe() {
        if (pipe_ != INVALID_HANDLE_VALUE) {
            CloseHandle(pipe_);
        }
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;
    bool Valid() const { return pipe_ != INVALID_HANDLE_VALUE; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    HANDLE pipe_;
};
#endif

// What is not a plain file of its own is never blocked on and never replaced: a FIFO (on Windows
// a named pipe) reads as nothing at once, and a file without write permission is left alone even
// by root.
TEST(PrivateProfileTest, OnlyPlainWritableFilesAreReadAndWritten) {
    TempDir dir;
#ifdef _WIN32
    const NamedPipe pipe;
    ASSERT_TRUE(pipe.Valid());
    const std::string fifo = pipe.path();
#else
    const std::string fifo = dir.File("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif
    EXPECT_EQ(ReadProfileString("s", "k", "default", fifo), "default");
    EXPECT_FALSE(WriteProfileString("s", "k", "v", fifo));

    const std::string readOnly = dir.File("read-only.ini");
    WriteFileBytes(readOnly, "[s]\r\nk=1\r\n");
    test::SetPermissions(readOnly, 0440);
    EXPECT_FALSE(WriteProfileString("s", "k", "2", readOnly));
    EXPECT_FALSE(WriteProfileString("s", "k", "1", readOnly)); // even when nothing would change
    EXPECT_BYTES_EQ("[s]\r\nk=1\r\n", ReadFileBytes(readOnly));
}

// A link that leads nowhere does not become a file.
TEST(PrivateProfileTest, ADanglingLinkIsNotWrittenThrough) {
    TempDir dir;
    const std::string dangling = dir.File("dangling.ini");
    MAKE_SYMLINK_OR_SKIP(dir.File("nowhere/settings.ini"), dangling);
    EXPECT_FALSE(WriteProfileString("s", "k", "v", dangling));
    EXPECT_TRUE(test::IsSymlink(dangling));
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

} // namespace
} // namespace qinghe::platform
