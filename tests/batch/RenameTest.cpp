// Names in GBK or Big5 made UTF-8: how a name is read, and runs over real folders of such names
// (Linux only: Windows holds every name in UTF-16, so no name there is ever anything but UTF-8).
#include "batch/Rename.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/BatchRun.h"
#include "support/TestSupport.h"

namespace qinghe::batch {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Names, as an old archive holds them.
const std::string kGbkFolder = "\xD7\xCA\xC1\xCF";    // 资料
const std::string kGbkTest = "\xB2\xE2\xCA\xD4.txt";  // 测试.txt
const std::string kGbkNote = "\xCB\xB5\xC3\xF7.txt";  // 说明.txt
const std::string kBig5Folder = "\xB8\xEA\xAE\xC6";   // 資料
const std::string kBig5Test = "\xB4\xFA\xB8\xD5.txt"; // 測試.txt
const std::string kBig5Note = "\xBB\xA1\xA9\xFA.txt"; // 說明.txt

TEST(RenameTest, NamesReadStrictlyInTheirCodePage) {
    const struct {
        const char* name;
        std::string bytes;
        NameEncoding from;
        std::optional<std::string> readable;
    } cases[] = {
        {"Gbk", kGbkTest, NameEncoding::Gbk, "测试.txt"},
        {"Gb18030FourBytes", "\x95\x32\x82\x36.txt", NameEncoding::Gbk, "\U00020000.txt"},
        {"IdeographicSpace", "\xB5\xDA\xA1\xA1\xD2\xBB", NameEncoding::Gbk, "第　一"},
        {"Big5", kBig5Test, NameEncoding::Big5, "測試.txt"},
        {"GbkLeadByteAtTheEnd", "a\xB2", NameEncoding::Gbk, std::nullopt},
        {"Big5NoSuchPair", "\xB4\x30", NameEncoding::Big5, std::nullopt},
        // Private use and controls are no name anyone typed.
        {"GbkUserDefinedArea", "\xAA\xA1", NameEncoding::Gbk, std::nullopt},
        {"Big5UserDefinedArea", "\xFA\x40", NameEncoding::Big5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeName(c.bytes, c.from), c.readable);
    }
    EXPECT_TRUE(IsUtf8Name("plain.txt"));
    EXPECT_TRUE(IsUtf8Name("测试.txt"));
    EXPECT_FALSE(IsUtf8Name(kGbkTest));
    EXPECT_FALSE(IsUtf8Name("\xED\xA0\x80")); // a surrogate
}

// Auto reads the names together, and renames a name only where its own reading agrees: a name
// alone is often too short to tell, and a Japanese or Korean name is valid GBK more often than not.
TEST(RenameTest, AutoTakesTheCodePageOfAllTheNames) {
    const auto gbk = ReadNames({kGbkFolder, kGbkTest, kGbkNote, "utf8.txt"}, NameEncoding::Auto);
    ASSERT_EQ(gbk.size(), 3u);
    EXPECT_EQ(gbk.at(kGbkTest).to, "测试.txt");
    EXPECT_EQ(gbk.at(kGbkFolder).to, "资料");

    const auto big5 = ReadNames({kBig5Folder, kBig5Test, kBig5Note}, NameEncoding::Auto);
    EXPECT_EQ(big5.at(kBig5Note).to, "說明.txt");
    // Each name must be sure on its own as well: 測試.txt is not, even among Big5 names.
    EXPECT_EQ(big5.at(kBig5Test).reason, "无法确定文件名的编码");

    // 電腦 in Big5 reads as GBK too (筿福), and alone nothing tells which.
    const std::string unclear = "\xB9\x71\xB8\xA3";
    const auto alone = ReadNames({unclear}, NameEncoding::Auto);
    EXPECT_EQ(alone.at(unclear).to, "");
    EXPECT_EQ(alone.at(unclear).reason, "无法确定文件名的编码");

    // Japanese and Korean names among GBK ones are not read as GBK, though they are valid there:
    // 資料 and 音楽 in Shift_JIS (帒椏, 壒妝 in GBK), 음악 in EUC-KR (澜厩 in GBK).
    const std::string sjisData = "\x8E\x91\x97\xBF", sjisMusic = "\x89\xB9\x8A\x79";
    const std::string eucKrMusic = "\xC0\xBD\xBE\xC7";
    const auto mixed = ReadNames({kGbkFolder, kGbkTest, kGbkNote, "\xB2\xE2\xCA\xD4\xD2\xBB",
                                  sjisData, sjisMusic, eucKrMusic},
                                 NameEncoding::Auto);
    EXPECT_EQ(mixed.at(kGbkTest).to, "测试.txt");
    for (const std::string& other : {sjisData, sjisMusic, eucKrMusic}) {
        EXPECT_EQ(mixed.at(other).to, "") << mixed.at(other).to;
    }

    // Named, the code page is the user's: taken when valid, refused when not.
    EXPECT_EQ(ReadNames({unclear}, NameEncoding::Big5).at(unclear).to, "電腦");
    EXPECT_EQ(ReadNames({"\xFA\x40"}, NameEncoding::Big5).at("\xFA\x40").reason,
              "不是有效的 Big5 名称");
}

#ifndef _WIN32

namespace fs = std::filesystem;

const std::string kGbkText = "\xD6\xD0\xCE\xC4\n"; // 中文
const std::string kUtf8Text = "中文\n";

// Every name below a folder, the folder's own path left out, sorted.
std::vector<std::string> Tree(const TempDir& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
        names.push_back(entry.path().lexically_relative(dir.path()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Files found below a folder, as the command line lists them.
std::vector<BatchFile> Listed(const TempDir& dir, const std::vector<std::string>& relatives) {
    std::vector<BatchFile> files;
    for (const std::string& relative : relatives) {
        files.push_back({dir.File(relative), relative, dir.Folder()});
    }
    return files;
}

ConversionOptions Options(NameEncoding from, Destination destination = Destination::InPlace) {
    ConversionOptions options;
    options.inputEncoding = EncodingAnsi;
    options.outputEncoding = EncodingUtf8;
    options.mark = engine::MarkChoice::Without;
    options.destination = destination;
    options.renameFrom = from;
    return options;
}

std::vector<std::string> NamesOf(const std::vector<Renaming>& renamings) {
    std::vector<std::string> names;
    for (const Renaming& renaming : renamings) {
        names.push_back(renaming.name +
                        (renaming.to.empty() ? "：" + renaming.reason : " -> " + renaming.to));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A tree of GBK names, and one of Big5 names, converted in place: each file and the folder it is
// in renamed, the contents converted; the same with the code page detected.
TEST(RenameTest, InPlaceRenamesTheFilesAndTheirFolders) {
    const struct {
        const char* name;
        std::string folder, test, note;
        NameEncoding from;
        std::vector<std::string> after;
    } cases[] = {
        {"Gbk",
         kGbkFolder,
         kGbkTest,
         kGbkNote,
         NameEncoding::Gbk,
         {"说明.txt", "资料", "资料/测试.txt"}},
        {"GbkDetected",
         kGbkFolder,
         kGbkTest,
         kGbkNote,
         NameEncoding::Auto,
         {"说明.txt", "资料", "资料/测试.txt"}},
        {"Big5",
         kBig5Folder,
         kBig5Test,
         kBig5Note,
         NameEncoding::Big5,
         {"說明.txt", "資料", "資料/測試.txt"}},
        // (測試.txt alone is not sure to be Big5: see AutoTakesTheCodePageOfAllTheNames.)
        {"Big5Detected",
         kBig5Folder,
         kBig5Folder + ".txt",
         kBig5Note,
         NameEncoding::Auto,
         {"說明.txt", "資料", "資料/資料.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir.FsPath(c.folder));
        WriteFileBytes(dir.File(c.folder + "/" + c.test), kGbkText);
        WriteFileBytes(dir.File(c.note), kGbkText);
        BatchObserver observer;
        const ConversionOptions options = Options(c.from);

        const BatchSummary summary =
            ConvertFiles(Listed(dir, {c.folder + "/" + c.test, c.note}), options, observer);

        EXPECT_EQ(Tree(dir), c.after);
        EXPECT_EQ(ReadFileBytes(dir.File(c.after[2])), kUtf8Text);
        EXPECT_EQ(summary.renamed.size(), 3u);
        EXPECT_TRUE(summary.notRenamed.empty());
        EXPECT_NE(SummaryText(summary).find("\r\n已改为 UTF-8 名称 3 个文件或文件夹"),
                  std::string::npos);
    }
}

// Nothing is renamed over a name that is there, nor two names to one, nor a link; each is told.
TEST(RenameTest, ClashesAndLinksAreLeftAsTheyWere) {
    TempDir dir;
    WriteFileBytes(dir.File(kGbkTest), "gbk");
    WriteFileBytes(dir.File("测试.txt"), "utf8");
    WriteFileBytes(dir.File("target.txt"), "target");
    ASSERT_TRUE(test::MakeSymlink("target.txt", dir.File(kGbkNote)));
    // Big5 gives 十 two codes: both names read as one.
    WriteFileBytes(dir.File("\xA4\x51.txt"), "first");
    WriteFileBytes(dir.File("\xA2\xCC.txt"), "second");
    const std::vector<std::string> before = Tree(dir);
    BatchObserver observer;

    const BatchSummary gbk = ConvertFiles(Listed(dir, {kGbkTest, "测试.txt", kGbkNote}),
                                          Options(NameEncoding::Gbk), observer);
    const BatchSummary big5 = ConvertFiles(Listed(dir, {"\xA4\x51.txt", "\xA2\xCC.txt"}),
                                           Options(NameEncoding::Big5), observer);

    EXPECT_EQ(Tree(dir), before);
    EXPECT_EQ(ReadFileBytes(dir.File(kGbkTest)), "gbk");
    EXPECT_EQ(ReadFileBytes(dir.File("测试.txt")), "utf8");
    EXPECT_TRUE(test::IsSymlink(dir.File(kGbkNote)));
    EXPECT_TRUE(gbk.renamed.empty());
    EXPECT_EQ(NamesOf(gbk.notRenamed),
              (std::vector<std::string>{kGbkTest + "：新名称已存在", kGbkNote + "：是链接"}));
    EXPECT_EQ(NamesOf(big5.notRenamed),
              (std::vector<std::string>{"\xA2\xCC.txt：与另一名称改名后相同",
                                        "\xA4\x51.txt：与另一名称改名后相同"}));
    EXPECT_NE(SummaryText(gbk).find("\r\n未改名 2 个文件或文件夹：\\xB2\\xE2\\xCA\\xD4.txt（新名称"
                                    "已存在）、˵\\xC3\\xF7.txt（是链接）"),
              std::string::npos)
        << SummaryText(gbk);
}

// Into a folder, the results take the readable names and the sources stay as they are; a source
// whose result was not written is no name made.
TEST(RenameTest, IntoAFolderResultsAreWrittenUnderReadableNames) {
    TempDir dir;
    fs::create_directory(dir.FsPath("src"));
    fs::create_directory(dir.FsPath("src/" + kGbkFolder));
    WriteFileBytes(dir.File("src/" + kGbkFolder + "/" + kGbkTest), kGbkText);
    WriteFileBytes(dir.File("src/" + kGbkNote), std::string("\0\1\2", 3)); // binary: skipped
    const std::vector<std::string> sources = Tree(dir);
    ConversionOptions options = Options(NameEncoding::Gbk, Destination::Folder);
    options.outputFolder = dir.File("out");
    BatchObserver observer;
    std::vector<BatchFile> files;
    for (const std::string& relative : {kGbkFolder + "/" + kGbkTest, kGbkNote}) {
        files.push_back({dir.File("src/" + relative), relative, dir.File("src")});
    }

    const BatchSummary summary = ConvertFiles(files, options, observer);

    EXPECT_EQ(ReadFileBytes(dir.File("out/资料/测试.txt")), kUtf8Text);
    EXPECT_FALSE(fs::exists(dir.FsPath("out/说明.txt")));
    std::vector<std::string> expected = sources;
    expected.insert(expected.end(), {"out", "out/资料", "out/资料/测试.txt"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(dir), expected);
    EXPECT_EQ(NamesOf(summary.renamed),
              (std::vector<std::string>{kGbkFolder + " -> 资料",
                                        kGbkFolder + "/" + kGbkTest + " -> 测试.txt"}));
    EXPECT_EQ(summary.renamed[0].path, dir.File("src/" + kGbkFolder));
    EXPECT_TRUE(summary.notRenamed.empty());
}

// Written beside its source (the output folder is the source's own), a result under its readable
// name never replaces a file that has that name there.
TEST(RenameTest, AResultBesideItsSourceNeverReplacesAnotherFile) {
    TempDir dir;
    WriteFileBytes(dir.File(kGbkTest), kGbkText);
    WriteFileBytes(dir.File("测试.txt"), "重要的笔记\n");
    ConversionOptions options = Options(NameEncoding::Gbk, Destination::Folder);
    options.outputFolder = dir.Folder();
    BatchObserver observer;

    const BatchSummary summary = ConvertFiles(Listed(dir, {kGbkTest}), options, observer);

    EXPECT_EQ(summary.written, 0u);
    ASSERT_EQ(summary.failed.size(), 1u);
    EXPECT_EQ(ReadFileBytes(dir.File("测试.txt")), "重要的笔记\n");
    EXPECT_EQ(ReadFileBytes(dir.File(kGbkTest)), kGbkText);
    EXPECT_TRUE(summary.renamed.empty());
}

// A copy run's results clash with each other's names only: the one that would take another's
// name keeps its own.
TEST(RenameTest, IntoAFolderAResultKeepsItsNameWhereTheReadableOneIsTaken) {
    TempDir dir;
    WriteFileBytes(dir.File(kGbkTest), kGbkText);
    WriteFileBytes(dir.File("测试.txt"), kGbkText);
    ConversionOptions options = Options(NameEncoding::Gbk, Destination::Folder);
    options.outputFolder = dir.File("out");
    BatchObserver observer;

    const BatchSummary summary =
        ConvertFiles(Listed(dir, {kGbkTest, "测试.txt"}), options, observer);

    EXPECT_EQ(summary.written, 2u);
    EXPECT_EQ(ReadFileBytes(dir.File("out/" + kGbkTest)), kUtf8Text);
    EXPECT_EQ(ReadFileBytes(dir.File("out/测试.txt")), kUtf8Text);
    EXPECT_EQ(NamesOf(summary.notRenamed), (std::vector<std::string>{kGbkTest + "：新名称已存在"}));
}

// A dry run renames nothing and says what it would; a name that cannot be told apart is left
// alone with its reason.
TEST(RenameTest, DryRunChangesNothing) {
    TempDir dir;
    fs::create_directory(dir.FsPath(kGbkFolder));
    WriteFileBytes(dir.File(kGbkFolder + "/" + kGbkTest), kGbkText);
    WriteFileBytes(dir.File("\xB9\x71\xB8\xA3.txt"), kGbkText); // 電腦 in Big5, or GBK
    const std::vector<std::string> before = Tree(dir);
    ConversionOptions options = Options(NameEncoding::Auto);
    options.dryRun = true;
    BatchObserver observer;

    const BatchSummary mixed = ConvertFiles(
        Listed(dir, {kGbkFolder + "/" + kGbkTest, "\xB9\x71\xB8\xA3.txt"}), options, observer);
    const BatchSummary alone =
        ConvertFiles(Listed(dir, {"\xB9\x71\xB8\xA3.txt"}), options, observer);

    EXPECT_EQ(Tree(dir), before);
    EXPECT_EQ(ReadFileBytes(dir.File(kGbkFolder + "/" + kGbkTest)), kGbkText);
    // With GBK names around it, it is still not read as GBK: read so it holds a character outside
    // GB2312 (筿), as Big5 names read in GBK mostly do.
    EXPECT_EQ(mixed.renamed.size(), 2u);
    EXPECT_EQ(NamesOf(mixed.notRenamed),
              (std::vector<std::string>{"\xB9\x71\xB8\xA3.txt：无法确定文件名的编码"}));
    EXPECT_EQ(NamesOf(alone.notRenamed),
              (std::vector<std::string>{"\xB9\x71\xB8\xA3.txt：无法确定文件名的编码"}));
    EXPECT_NE(SummaryText(mixed).find("\r\n将改为 UTF-8 名称 2 个文件或文件夹"), std::string::npos);
}

// A file put in the place of one the run dealt with is not the run's to rename.
TEST(RenameTest, AFileReplacedAfterItsConversionKeepsItsName) {
    class Replacer : public BatchObserver {
    public:
        explicit Replacer(std::string path) : path_(std::move(path)) {}
        void FileFinished(std::size_t, const FileOutcome&) override {
            WriteFileBytes(path_ + ".new", "another");
            fs::rename(path_, path_ + ".old");
            fs::rename(path_ + ".new", path_);
        }

    private:
        std::string path_;
    };
    TempDir dir;
    WriteFileBytes(dir.File(kGbkTest), kGbkText);
    Replacer observer(dir.File(kGbkTest));

    const BatchSummary summary =
        ConvertFiles(Listed(dir, {kGbkTest}), Options(NameEncoding::Gbk), observer);

    EXPECT_EQ(ReadFileBytes(dir.File(kGbkTest)), "another");
    EXPECT_EQ(NamesOf(summary.notRenamed),
              (std::vector<std::string>{kGbkTest + "：在转换后被替换"}));
}

#endif

} // namespace
} // namespace qinghe::batch
