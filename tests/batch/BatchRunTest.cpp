#include "batch/BatchRun.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h> // mkfifo
#endif

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace qinghe::batch {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

const std::string kGbk = "\xD6\xD0\xCE\xC4 abc"; // "中文 abc" in code page 936
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87 abc";
const std::string kUtf8Mark = "\xEF\xBB\xBF";

// Records every call, asks for a stop from the pump of pass stopAt, and answers the clock from a
// script (then keeps returning its last value).
class FakeObserver : public BatchObserver {
public:
    std::size_t stopAt = 0; // 0: never
    std::deque<std::int64_t> clock{0};
    std::vector<std::string> calls;
    std::vector<FileOutcome> outcomes;

    void SetProgressMaximum(std::size_t total) override {
        calls.push_back("max " + std::to_string(total));
    }
    bool StopRequested() override {
        calls.push_back("stop?");
        return stop_;
    }
    void PumpEvents() override {
        calls.push_back("pump");
        if (++passes_ == stopAt) {
            stop_ = true;
        }
    }
    void FileStarting(std::size_t index, std::size_t total, const std::string& path) override {
        calls.push_back("start " + std::to_string(index) + "/" + std::to_string(total) + " " +
                        platform::Utf8Of(platform::PathOf(path).filename()));
    }
    void FileFinished(std::size_t index, const FileOutcome& outcome) override {
        calls.push_back("done " + std::to_string(index));
        outcomes.push_back(outcome);
    }
    std::int64_t NowMs() override {
        std::int64_t now = clock.front();
        if (clock.size() > 1) {
            clock.pop_front();
        }
        return now;
    }

private:
    std::size_t passes_ = 0;
    bool stop_ = false;
};

// UTF-8 with its mark, whatever the system's default.
ConversionOptions ToUtf8() {
    ConversionOptions options;
    options.outputEncoding = EncodingUtf8;
    options.mark = engine::MarkChoice::With;
    return options;
}

TEST(BatchRunTest, InPlaceRunCallsObserverInOrderAndReportsTheSummaryText) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    WriteFileBytes(dir.File("b.txt"), kGbk);
    FakeObserver observer;
    observer.clock = {1000, 3500, 3500};

    BatchSummary summary = ConvertFiles(
        std::vector<std::string>{dir.File("a.txt"), dir.File("b.txt")}, ToUtf8(), observer);

    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("a.txt")));
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("b.txt")));
    // Replacements in place are committed together, with one flush: the files are told done
    // after that, in order.
    EXPECT_EQ(observer.calls,
              (std::vector<std::string>{"max 2", "stop?", "pump", "start 1/2 a.txt", "stop?",
                                        "pump", "start 2/2 b.txt", "done 1", "done 2"}));
    ASSERT_EQ(observer.outcomes.size(), 2u);
    EXPECT_EQ(observer.outcomes[0].readEncoding, EncodingAnsi);
    EXPECT_EQ(observer.outcomes[0].destination, dir.File("a.txt"));
    EXPECT_EQ(summary.handled, 2u);
    EXPECT_EQ(summary.written, 2u);
    EXPECT_FALSE(summary.stopped);
    EXPECT_EQ(SummaryText(summary),
              "转换完成，总 2 个文件,已转换 2,总耗时 2.5 秒,平均耗时 1.25 秒\r\n\r\n"
              "转换后的文件保存目录：" +
                  dir.Folder() + test::kSeparator);
}

TEST(BatchRunTest, SubfolderBesideFirstFileTakesEveryOutput) {
    TempDir dir;
    fs::create_directory(dir.FsPath("one"));
    fs::create_directory(dir.FsPath("two"));
    WriteFileBytes(dir.File("one/x.txt"), kGbk);
    WriteFileBytes(dir.File("two/y.txt"), "plain");
    ConversionOptions options = ToUtf8();
    options.destination = Destination::ResultSubfolder;
    FakeObserver observer;

    BatchSummary summary = ConvertFiles(
        std::vector<std::string>{dir.File("one/x.txt"), dir.File("two/y.txt")}, options, observer);

    EXPECT_EQ(summary.outputDir, dir.File("one/转换结果/"));
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("one/转换结果/x.txt")));
    EXPECT_BYTES_EQ(kUtf8Mark + "plain", ReadFileBytes(dir.File("one/转换结果/y.txt")));
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("one/x.txt"))); // sources untouched
    EXPECT_FALSE(fs::exists(dir.FsPath("two/转换结果")));
    EXPECT_EQ(summary.written, 2u);
}

TEST(BatchRunTest, ExplicitOutputFolderWithNestedNamesAndKeptEncoding) {
    TempDir dir;
    WriteFileBytes(dir.File("le.txt"), "\xFF\xFE"
                                       "A\0"s);
    ConversionOptions options; // keep the encoding read
    options.destination = Destination::Folder;
    options.outputFolder = dir.File("out/deep");
    FakeObserver observer;

    BatchSummary summary =
        ConvertFiles(std::vector<BatchFile>{{dir.File("le.txt"), "sub/le.txt"}}, options, observer);

    EXPECT_EQ(summary.outputDir, dir.File("out/deep/"));
    EXPECT_BYTES_EQ("\xFF\xFE"
                    "A\0"s,
                    ReadFileBytes(dir.File("out/deep/sub/le.txt")));
    EXPECT_EQ(summary.written, 1u);
}

TEST(BatchRunTest, StopFromPumpOfPassKLeavesLaterFilesUnread) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 1; i <= 10; ++i) {
        paths.push_back(dir.File("f" + std::to_string(i).append(".txt")));
        WriteFileBytes(paths.back(), kGbk);
    }
    FakeObserver observer;
    observer.stopAt = 4;

    BatchSummary summary = ConvertFiles(paths, ToUtf8(), observer);

    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_BYTES_EQ(i < 4 ? kUtf8Mark + kUtf8 : kGbk, ReadFileBytes(paths[i]));
    }
    EXPECT_EQ(observer.outcomes.size(), 4u); // file 5 was never started
    EXPECT_EQ(observer.calls.back(), "done 4");
    EXPECT_EQ(std::count(observer.calls.begin(), observer.calls.end(), "stop?"), 5);
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.total, 10u);
    EXPECT_EQ(summary.handled, 4u);
    EXPECT_EQ(summary.written, 4u);
    EXPECT_TRUE(SummaryText(summary).starts_with("转换完成，总 10 个文件,已转换 4,"));
    // The summary says that the run was stopped, and how much it left.
    EXPECT_NE(SummaryText(summary).find("\r\n已停止：6 个文件未处理"), std::string::npos)
        << SummaryText(summary);
}

TEST(BatchRunTest, ProblemsAreReportedAndNothingUnsafeIsWritten) {
    TempDir dir;
    WriteFileBytes(dir.File("good.txt"), kGbk);
    WriteFileBytes(dir.File("empty.txt"), "");
    WriteFileBytes(dir.File("binary.txt"), "AB\0CD\x01\x02"s);
    WriteFileBytes(dir.File("lossy.txt"), "\xED\x95\x9C A"); // Hangul: no place in code page 936
    fs::create_directory(dir.FsPath("转换结果"));
    WriteFileBytes(dir.File("转换结果/locked.txt"), "old result");
    test::SetPermissions(dir.File("转换结果/locked.txt"), 0444);
    WriteFileBytes(dir.File("locked.txt"), kGbk);
    fs::create_directory(dir.FsPath("other"));
    WriteFileBytes(dir.File("other/good.txt"), kGbk);
    std::vector<std::string> paths = {dir.File("good.txt"),      dir.File("empty.txt"),
                                      dir.File("binary.txt"),    dir.File("missing.txt"),
                                      dir.File("lossy.txt"),     dir.File("locked.txt"),
                                      dir.File("other/good.txt")};
    ConversionOptions options;
    options.outputEncoding = EncodingAnsi;
    options.destination = Destination::ResultSubfolder;
    FakeObserver observer;

    BatchSummary summary = ConvertFiles(paths, options, observer);

    const std::pair<const char*, FileProblem> expected[] = {
        {"good.txt", FileProblem::None},
        {"empty.txt", FileProblem::EmptyText},
        {"binary.txt", FileProblem::NotText},
        {"missing.txt", FileProblem::CannotOpen},
        {"lossy.txt", FileProblem::None},
        {"locked.txt", FileProblem::WriteFailed},
        {"good.txt", FileProblem::DuplicateDestination},
    };
    ASSERT_EQ(observer.outcomes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(observer.outcomes[i].problem, expected[i].second);
        EXPECT_EQ(observer.outcomes[i].written, expected[i].second == FileProblem::None);
        EXPECT_EQ(observer.outcomes[i].reason.empty(), expected[i].second == FileProblem::None);
    }
    EXPECT_TRUE(observer.outcomes[4].lossy());
    EXPECT_BYTES_EQ("? A", ReadFileBytes(dir.File("转换结果/lossy.txt")));
    EXPECT_BYTES_EQ("old result", ReadFileBytes(dir.File("转换结果/locked.txt")));
    EXPECT_FALSE(fs::exists(dir.FsPath("转换结果/empty.txt")));
    EXPECT_FALSE(fs::exists(dir.FsPath("转换结果/binary.txt")));

    EXPECT_EQ(summary.handled, 7u);
    EXPECT_EQ(summary.written, 2u);
    std::string text = SummaryText(summary);
    const std::string folderName = "转换结果" + std::string(1, test::kSeparator);
    std::string extra = text.substr(text.find(folderName) + folderName.size());
    EXPECT_EQ(extra,
              "\r\n无需转换 1 个文件：empty.txt（为空）"
              "\r\n跳过 2 个文件：binary.txt（含有二进制内容或不是所选编码）、missing.txt（不存在）"
              "\r\n失败 2 个文件：locked.txt（" +
                  observer.outcomes[5].reason + "）、" + dir.File("other/good.txt") +
                  "（同名文件已在本次转换中写入）"
                  "\r\n有损 1 个文件（部分字符无法转换，已写成“?”）："
                  "\r\nlossy.txt：1 个字符无法用 ANSI 表示（第 1 行 “한”）");
}

#ifndef _WIN32 // devices there: DeviceNamesAreReportedAndNothingIsWritten
// Only regular files are read, so that a FIFO or a device never blocks the run: named as files,
// they, a folder and a path through a file cannot be opened, and nothing is written.
TEST(BatchRunTest, WhatIsNoRegularFileCannotBeOpened) {
    TempDir dir;
    WriteFileBytes(dir.File("file"), kGbk);
    ASSERT_EQ(0, ::mkfifo(dir.File("fifo").c_str(), 0600));
    const std::vector<std::string> paths = {dir.File("fifo"), "/dev/null", dir.Folder(),
                                            dir.File("file") + "/below"};
    for (const Destination destination : {Destination::InPlace, Destination::ResultSubfolder}) {
        ConversionOptions options = ToUtf8();
        options.destination = destination;
        FakeObserver observer;

        BatchSummary summary = ConvertFiles(paths, options, observer);

        EXPECT_EQ(summary.written, 0u);
        ASSERT_EQ(observer.outcomes.size(), paths.size());
        for (const FileOutcome& outcome : observer.outcomes) {
            SCOPED_TRACE(outcome.path);
            EXPECT_EQ(outcome.problem, FileProblem::CannotOpen);
        }
        EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("file")));
        EXPECT_FALSE(fs::exists(dir.FsPath("转换结果")));
    }
}
#endif

// A lost character that would show as nothing or as a blank is named by its code; one that shows
// is quoted.
TEST(BatchRunTest, LostCharactersThatShowAsNothingAreNamedByTheirCode) {
    const std::pair<char32_t, const char*> cases[] = {
        {U'\uF827', "U+F827"},       // private use
        {U'\u200B', "U+200B"},       // zero-width space (format)
        {U'\uFE0F', "U+FE0F"},       // variation selector
        {U'\u00A0', "U+00A0"},       // no-break space
        {U'\u3000', "U+3000"},       // ideographic space
        {U'\u2028', "U+2028"},       // line separator
        {U'\u0085', "U+0085"},       // a C1 control
        {U'\u0301', "U+0301"},       // a combining mark alone
        {U'\u3164', "U+3164"},       // Hangul filler, ignorable though a letter
        {U'\U000E0041', "U+E0041"},  // a tag
        {U'\U0010FFFF', "U+10FFFF"}, // a noncharacter
        {U'한', "“한”"},
        {U'😀', "“😀”"},
        {U'\u00E9', "“é”"},
        {U'!', "“!”"},
    };
    for (const auto& [c, shown] : cases) {
        LossReport loss;
        loss.count = 1;
        loss.samples = {{3, c}};
        EXPECT_EQ(LossText({loss}),
                  std::string("1 个字符无法用 ANSI 表示（第 3 行 ") + shown + "）")
            << static_cast<unsigned>(c);
    }
}

// A name of one character is replaced like any other: in place, and over an earlier result.
TEST(BatchRunTest, OneCharacterNamesAreReplacedToo) {
    TempDir dir;
    WriteFileBytes(dir.File("a"), kGbk);
    ConversionOptions options = ToUtf8();
    options.destination = Destination::ResultSubfolder;
    FakeObserver observer;
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(ConvertFiles(std::vector<std::string>{dir.File("a")}, options, observer).written,
                  1u);
        EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("转换结果/a")));
    }
    options.destination = Destination::InPlace;
    EXPECT_EQ(ConvertFiles(std::vector<std::string>{dir.File("a")}, options, observer).written, 1u);
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("a")));
}

TEST(BatchRunTest, SameNameAfterAFileThatWasNotWrittenIsStillConverted) {
    TempDir dir;
    WriteFileBytes(dir.File("empty.txt"), "");
    fs::create_directory(dir.FsPath("other"));
    WriteFileBytes(dir.File("other/empty.txt"), kGbk);
    ConversionOptions options = ToUtf8();
    options.destination = Destination::ResultSubfolder;
    FakeObserver observer;

    BatchSummary summary =
        ConvertFiles(std::vector<std::string>{dir.File("empty.txt"), dir.File("other/empty.txt")},
                     options, observer);

    ASSERT_EQ(observer.outcomes.size(), 2u);
    EXPECT_EQ(observer.outcomes[0].problem, FileProblem::EmptyText);
    EXPECT_EQ(observer.outcomes[1].problem, FileProblem::None);
    EXPECT_EQ(summary.written, 1u);
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("转换结果/empty.txt")));
}

TEST(BatchRunTest, InPlaceKeepsPermissionsOrAttributes) {
    TempDir dir;
    WriteFileBytes(dir.File("private.txt"), kGbk);
#ifdef _WIN32
    // Windows has attributes where POSIX has permission bits.
    const std::wstring wide = platform::PathOf(dir.File("private.txt")).wstring();
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
#else
    test::SetPermissions(dir.File("private.txt"), 0600);
#endif
    FakeObserver observer;

    BatchSummary summary =
        ConvertFiles(std::vector<std::string>{dir.File("private.txt")}, ToUtf8(), observer);

    EXPECT_EQ(summary.written, 1u);
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("private.txt")));
#ifdef _WIN32
    EXPECT_EQ(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN,
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
#else
    EXPECT_EQ(test::PermissionsOf(dir.File("private.txt")), 0600u);
#endif
}

TEST(BatchRunTest, InPlaceKeepsLinks) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    WriteFileBytes(dir.File("real/target.txt"), kGbk);
    MAKE_SYMLINK_OR_SKIP("real/target.txt", dir.File("link.txt"));
    FakeObserver observer;

    BatchSummary summary =
        ConvertFiles(std::vector<std::string>{dir.File("link.txt")}, ToUtf8(), observer);

    EXPECT_EQ(summary.written, 1u);
    EXPECT_TRUE(test::IsSymlink(dir.File("link.txt")));
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("real/target.txt")));
}

TEST(BatchRunTest, LongProblemListsShowFiveNames) {
    BatchSummary summary;
    summary.total = 7;
    summary.handled = 7;
    summary.outputDir = "/d/";
    for (int i = 1; i <= 7; ++i) {
        FileOutcome outcome;
        outcome.path = "/d/" + std::to_string(i) + ".txt";
        outcome.problem = FileProblem::NotText;
        summary.skipped.push_back(outcome);
    }
    // Nothing was written: no folder is named.
    EXPECT_EQ(SummaryText(summary),
              "转换完成，总 7 个文件,已转换 0,总耗时 0 毫秒,平均耗时 0 毫秒\r\n\r\n"
              "跳过 7 个文件：1.txt、2.txt、3.txt、4.txt、5.txt等");
}

// The Big5 modes never take a Unicode text for Big5 bytes: Big5 is the code page of the ANSI side
// only. Each row: input bytes and encoding, mode, output encoding, expected bytes, lossy.
TEST(BatchRunTest, Big5ModesUseBig5OnlyOnTheAnsiSide) {
    const std::string gbkSimplified = "\xCD\xB7\xB7\xA2\xBA\xDC\xB3\xA4";  // 头发很长
    const std::string gbkTraditional = "\xEE\x5E\xF3\x8C\xBA\xDC\xE9\x4C"; // 頭髮很長
    const std::string big5 = "\xC0\x59\xBE\x76\xAB\xDC\xAA\xF8";
    const std::string utf8Simplified = "\xE5\xA4\xB4\xE5\x8F\x91\xE5\xBE\x88\xE9\x95\xBF";
    const std::string utf8Traditional = "\xE9\xA0\xAD\xE9\xAB\xAE\xE5\xBE\x88\xE9\x95\xB7";
    const std::string emoji = "\xF0\x9F\x98\x80";
    const struct {
        const char* name;
        std::string input;
        TextEncoding from;
        ScriptMode mode;
        TextEncoding to;
        std::string output;
        bool lossy;
    } cases[] = {
        {"S2Big5AnsiToAnsi", gbkSimplified, EncodingAnsi, SimplifiedToBig5, EncodingAnsi, big5,
         false},
        {"S2Big5AnsiKept", gbkSimplified, EncodingAuto, SimplifiedToBig5, EncodingAuto, big5,
         false},
        {"S2Big5ToUtf8", utf8Simplified + emoji, EncodingUtf8, SimplifiedToBig5, EncodingUtf8,
         utf8Traditional + emoji, false},
        {"S2Big5AnsiToUtf8", gbkSimplified, EncodingAnsi, SimplifiedToBig5, EncodingUtf8,
         utf8Traditional, false},
        {"T2Big5ToUtf8KeepsText", utf8Simplified, EncodingUtf8, TraditionalToBig5, EncodingUtf8,
         utf8Simplified, false},
        {"T2Big5AnsiSimplifiedLacksBig5", "\xCD\xB7", EncodingAnsi, TraditionalToBig5, EncodingAnsi,
         "?", true},
        {"Big5ToSAnsiToAnsi", big5, EncodingAnsi, Big5ToSimplified, EncodingAnsi, gbkSimplified,
         false},
        {"Big5ToSDetectedAnsiToUtf8", big5, EncodingAuto, Big5ToSimplified, EncodingUtf8,
         utf8Simplified, false},
        {"Big5ToTAnsiKeptAsAnsi", big5, EncodingAuto, Big5ToTraditional, EncodingAuto,
         gbkTraditional, false},
        {"Big5ToSFromUtf8IsTraditionalText", utf8Traditional + emoji, EncodingUtf8,
         Big5ToSimplified, EncodingUtf8, utf8Simplified + emoji, false},
        {"Big5ToTFromUtf8Unchanged", utf8Traditional, EncodingAuto, Big5ToTraditional, EncodingAuto,
         utf8Traditional, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        options.inputEncoding = c.from;
        options.outputEncoding = c.to;
        options.scriptMode = c.mode;
        options.mark = engine::MarkChoice::Without;
        const engine::Conversion converted = engine::Convert(c.input, RequestOf(options));
        EXPECT_EQ(converted.problem, FileProblem::None);
        EXPECT_BYTES_EQ(c.output, converted.bytes.view());
        EXPECT_EQ(c.lossy, converted.lossy());
    }
}

// A file detected as Big5 is read as Big5 in every mode: "keep" writes Big5 back, Unicode gets the
// right characters, and modes 5 and 6 give GBK as they intend.
TEST(BatchRunTest, DetectedBig5ThroughEveryScriptMode) {
    const std::string big5 =
        "\xB3\x6F\xAC\x4F\xA5\xCE\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5\xBC\x67\xAA\xBA"
        "\xA5\x79\xA4\x6C\xA1\x41\xC0\x59\xBE\x76\xA4\x5D\xB0\xF7\xAA\xF8\xA4\x46\xA1\x43";
    const std::string utf8Traditional = "這是用繁體中文寫的句子，頭髮也夠長了。";
    const std::string utf8Simplified = "这是用繁体中文写的句子，头发也够长了。";
    const std::string gbkTraditional =
        "\xDF\x40\xCA\xC7\xD3\xC3\xB7\xB1\xF3\x77\xD6\xD0\xCE\xC4\x8C\x91\xB5\xC4\xBE\xE4\xD7\xD3"
        "\xA3\xAC\xEE\x5E\xF3\x8C\xD2\xB2\x89\xF2\xE9\x4C\xC1\xCB\xA1\xA3";
    const std::string gbkSimplified =
        "\xD5\xE2\xCA\xC7\xD3\xC3\xB7\xB1\xCC\xE5\xD6\xD0\xCE\xC4\xD0\xB4\xB5\xC4\xBE\xE4\xD7\xD3"
        "\xA3\xAC\xCD\xB7\xB7\xA2\xD2\xB2\xB9\xBB\xB3\xA4\xC1\xCB\xA1\xA3";
    const struct {
        ScriptMode mode;
        TextEncoding to;
        std::string output;
    } cases[] = {
        {ScriptNone, EncodingAuto, big5},
        {ScriptNone, EncodingUtf8, utf8Traditional},
        {SimplifiedToTraditional, EncodingUtf8, utf8Traditional},
        {TraditionalToSimplified, EncodingUtf8, utf8Simplified},
        {SimplifiedToBig5, EncodingAuto, big5},
        {TraditionalToBig5, EncodingAnsi, big5},
        {Big5ToSimplified, EncodingAuto, gbkSimplified},
        {Big5ToTraditional, EncodingAuto, gbkTraditional},
        {Big5ToSimplified, EncodingUtf8, utf8Simplified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " to " + std::to_string(c.to));
        ConversionOptions options;
        options.outputEncoding = c.to;
        options.scriptMode = c.mode;
        options.mark = engine::MarkChoice::Without;
        const engine::Conversion converted = engine::Convert(big5, RequestOf(options));
        EXPECT_EQ(converted.problem, FileProblem::None);
        EXPECT_BYTES_EQ(c.output, converted.bytes.view());
        EXPECT_FALSE(converted.lossy());
    }
}

// Modes 5 and 6 never read a file that detection finds to be GBK as Big5, which would garble every
// character: in place it stays byte for byte and is reported with the reason. Named ANSI, the
// same bytes are taken as Big5 (the user's word); ASCII is the same in both and is converted.
TEST(BatchRunTest, Big5ModesLeaveAFileDetectedAsGbkAlone) {
    const std::string gbk = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xA3\xAC\xBC\xF2\xCC\xE5\xBA\xBA"
                            "\xD7\xD6\xA1\xA3\n"; // 中文测试，简体汉字。
    TempDir dir;
    const std::string gb18030 = gbk + "\x94\x39\xFC\x36"; // and 😀
    WriteFileBytes(dir.File("gbk.txt"), gbk);
    WriteFileBytes(dir.File("gb18030.txt"), gb18030);
    WriteFileBytes(dir.File("ascii.txt"), "plain text\n");
    for (const ScriptMode mode : {Big5ToSimplified, Big5ToTraditional}) {
        SCOPED_TRACE(mode);
        ConversionOptions options;
        options.scriptMode = mode;
        options.destination = Destination::InPlace;
        FakeObserver observer;

        const BatchSummary summary =
            ConvertFiles(std::vector<std::string>{dir.File("gbk.txt"), dir.File("gb18030.txt"),
                                                  dir.File("ascii.txt")},
                         options, observer);

        EXPECT_BYTES_EQ(gbk, ReadFileBytes(dir.File("gbk.txt")));
        EXPECT_BYTES_EQ(gb18030, ReadFileBytes(dir.File("gb18030.txt")));
        ASSERT_EQ(summary.skipped.size(), 2u);
        EXPECT_EQ(summary.skipped[1].problem, FileProblem::UnknownEncoding);
        EXPECT_NE(SummaryText(summary).find("gbk.txt（看起来是 GBK 编码而不是 Big5，未转换"),
                  std::string::npos)
            << SummaryText(summary);
        EXPECT_EQ(summary.unchanged, 1u); // the ASCII file, already as it would be written

        options.inputEncoding = EncodingAnsi;
        EXPECT_EQ(engine::Convert(gbk, RequestOf(options)).problem, FileProblem::None);
    }
}

// Detection looks at the start of a file; what lies further on still counts: a GB18030
// character after 100 KB of GBK is kept by "keep", and Chinese after 100 KB of ASCII is found.
TEST(BatchRunTest, WhatLiesFarIntoAFileIsNotMissed) {
    std::string gbk;
    while (gbk.size() < 100000) {
        gbk += "\xD6\xD0\xCE\xC4\xB5\xC4\xCE\xC4\xB1\xBE\r\n"; // 中文的文本
    }
    const std::string gb18030 = gbk + "\x94\x39\xFC\x36"; // 😀
    ConversionOptions keep;
    engine::Conversion kept = engine::Convert(gb18030, RequestOf(keep));
    EXPECT_EQ(kept.problem, FileProblem::None);
    EXPECT_EQ(kept.readEncoding, EncodingGb18030);
    EXPECT_FALSE(kept.lossy());
    EXPECT_TRUE(kept.bytes.view() == gb18030);

    const std::string late = std::string(100000, 'a') + "\n" + gbk.substr(0, 1200);
    engine::Conversion found = engine::Convert(late, RequestOf(ToUtf8()));
    EXPECT_EQ(found.problem, FileProblem::None);
    EXPECT_EQ(found.readEncoding, EncodingAnsi);
}

// What detection will not convert is skipped, left as it is and named in the summary.
TEST(BatchRunTest, UnclearFilesAreSkippedWithTheirReason) {
    TempDir dir;
    // 中文测试 in UTF-8 around "café" in Latin-1.
    const std::string mixed = kUtf8 + kUtf8 + kUtf8 + " caf\xE9 " + kUtf8 + kUtf8 + kUtf8;
    WriteFileBytes(dir.File("mixed.txt"), mixed);
    WriteFileBytes(dir.File("short.txt"), "\xB1\xBE\xB8\xFC");
    FakeObserver observer;

    BatchSummary summary = ConvertFiles(
        std::vector<std::string>{dir.File("mixed.txt"), dir.File("short.txt")}, ToUtf8(), observer);

    EXPECT_EQ(summary.written, 0u);
    EXPECT_BYTES_EQ(mixed, ReadFileBytes(dir.File("mixed.txt")));
    const std::string text = SummaryText(summary);
    EXPECT_NE(text.find("\r\n跳过 2 个文件：mixed.txt（UTF-8 中有无效字节，未转换）、"
                        "short.txt（无法确定编码，未转换）"),
              std::string::npos)
        << text;
}

// In place, a file is replaced only by an exact conversion of itself; into a folder a lossy
// result is written and reported. An in-place file that is already right is not touched.
// Files larger than a piece go in pieces, straight into the file written; the same checks hold
// for them: converted right, losses in place refused, a right file left alone, a dry run writes
// nothing, and a file found binary late is not written.
TEST(BatchRunTest, LargeFilesGoInPiecesUnderTheSameRules) {
    TempDir dir;
    std::string gbk, utf8;
    while (gbk.size() < 3 * engine::kStreamPiece) {
        gbk += kGbk + "\n";
        utf8 += kUtf8 + "\n";
    }
    WriteFileBytes(dir.File("big.txt"), gbk);
    WriteFileBytes(dir.File("lossy.txt"), utf8 + "\xED\x95\x9C\n"); // 한 at the end
    WriteFileBytes(dir.File("right.txt"), utf8);
    WriteFileBytes(dir.File("binary.txt"), gbk + std::string(8, '\0') + "x");
    platform::FileIdentity right;
    ASSERT_TRUE(platform::IdentityOf(dir.File("right.txt"), right));
    ConversionOptions dry = ToUtf8();
    dry.mark = engine::MarkChoice::Without;
    dry.dryRun = true;
    FakeObserver observer;
    ConvertFiles(std::vector<std::string>{dir.File("big.txt")}, dry, observer);
    EXPECT_BYTES_EQ(gbk, ReadFileBytes(dir.File("big.txt")));
    ASSERT_EQ(observer.outcomes.size(), 1u);
    EXPECT_TRUE(observer.outcomes[0].written); // would be

    ConversionOptions toUtf8 = ToUtf8();
    toUtf8.mark = engine::MarkChoice::Without;
    ConversionOptions toAnsi;
    toAnsi.outputEncoding = EncodingAnsi;
    ConvertFiles(std::vector<std::string>{dir.File("big.txt"), dir.File("binary.txt")}, toUtf8,
                 observer);
    const BatchSummary kept = ConvertFiles(
        std::vector<std::string>{dir.File("lossy.txt"), dir.File("right.txt")}, toUtf8, observer);
    const BatchSummary lossy =
        ConvertFiles(std::vector<std::string>{dir.File("lossy.txt")}, toAnsi, observer);

    EXPECT_BYTES_EQ(utf8, ReadFileBytes(dir.File("big.txt")));
    EXPECT_BYTES_EQ(gbk + std::string(8, '\0') + "x", ReadFileBytes(dir.File("binary.txt")));
    EXPECT_EQ(observer.outcomes[2].problem, FileProblem::NotText);
    EXPECT_EQ(kept.unchanged, 2u);
    platform::FileIdentity after;
    ASSERT_TRUE(platform::IdentityOf(dir.File("right.txt"), after));
    EXPECT_EQ(right.inode, after.inode);
    ASSERT_EQ(lossy.skipped.size(), 1u);
    EXPECT_EQ(lossy.skipped[0].problem, FileProblem::WouldLoseCharacters);
    EXPECT_EQ(LossText(lossy.skipped[0].losses),
              "1 个字符无法用 ANSI 表示（第 " + std::to_string(gbk.size() / (kGbk.size() + 1) + 1) +
                  " 行 “한”）");
    EXPECT_BYTES_EQ(utf8 + "\xED\x95\x9C\n", ReadFileBytes(dir.File("lossy.txt")));
    EXPECT_EQ(lossy.skipped[0].path, dir.File("lossy.txt"));
    EXPECT_EQ(lossy.skipped[0].readEncoding, EncodingUtf8);

    // Into a folder the lossy copy is written and reported, with all that is known of it.
    toAnsi.destination = Destination::ResultSubfolder;
    const BatchSummary copied =
        ConvertFiles(std::vector<std::string>{dir.File("lossy.txt")}, toAnsi, observer);
    ASSERT_EQ(copied.lossy.size(), 1u);
    EXPECT_EQ(copied.lossy[0].path, dir.File("lossy.txt"));
    EXPECT_EQ(copied.lossy[0].destination, dir.File("转换结果/lossy.txt"));
    EXPECT_EQ(LossText(copied.lossy[0].losses), LossText(lossy.skipped[0].losses));
    EXPECT_BYTES_EQ(gbk + "?\n", ReadFileBytes(dir.File("转换结果/lossy.txt")));
}

TEST(BatchRunTest, InPlaceNeverLosesCharactersAndLeavesRightFilesAlone) {
    TempDir dir;
    const std::string lossy = "A\xF0\x9F\x98\x80\n\xE4\xB8\xAD\xED\x95\x9C\n"; // A😀 中한
    WriteFileBytes(dir.File("lossy.txt"), lossy);
    WriteFileBytes(dir.File("right.txt"), kGbk);
    const auto old = fs::last_write_time(dir.FsPath("right.txt")) - std::chrono::hours(24);
    fs::last_write_time(dir.FsPath("right.txt"), old);
    platform::FileIdentity before;
    ASSERT_TRUE(platform::IdentityOf(dir.File("right.txt"), before));
    ConversionOptions options;
    options.outputEncoding = EncodingAnsi;
    FakeObserver observer;

    BatchSummary summary = ConvertFiles(
        std::vector<std::string>{dir.File("lossy.txt"), dir.File("right.txt")}, options, observer);

    EXPECT_BYTES_EQ(lossy, ReadFileBytes(dir.File("lossy.txt")));
    ASSERT_EQ(observer.outcomes.size(), 2u);
    EXPECT_EQ(observer.outcomes[0].problem, FileProblem::WouldLoseCharacters);
    EXPECT_TRUE(observer.outcomes[1].unchanged);
    platform::FileIdentity after;
    ASSERT_TRUE(platform::IdentityOf(dir.File("right.txt"), after));
    EXPECT_EQ(before.inode, after.inode);
    EXPECT_EQ(old, fs::last_write_time(dir.FsPath("right.txt")));
    // Counted apart from the files converted, of which there are none: no folder is named.
    EXPECT_EQ(summary.written, 0u);
    EXPECT_EQ(summary.unchanged, 1u);
    const std::string text = SummaryText(summary);
    EXPECT_TRUE(text.starts_with("转换完成，总 2 个文件,已转换 0,")) << text;
    EXPECT_NE(text.find("\r\n另有 1 个文件已是所要的结果，未改动"), std::string::npos) << text;
    EXPECT_EQ(text.find("转换后的文件保存目录"), std::string::npos) << text;
    // Once, under its heading, with its reason and the characters.
    EXPECT_NE(text.find("\r\n跳过 1 个文件：\r\nlossy.txt：转换会丢失字符，未改写：2 个字符无法用 "
                        "ANSI 表示（第 1 行 “😀”，第 2 行 “한”）"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("lossy.txt"), text.rfind("lossy.txt")) << text;

    // Asked for, the loss is accepted in place; into a folder it is written anyway.
    options.allowLossy = true;
    ConvertFiles(std::vector<std::string>{dir.File("lossy.txt")}, options, observer);
    EXPECT_BYTES_EQ("A?\n\xD6\xD0?\n", ReadFileBytes(dir.File("lossy.txt")));
    WriteFileBytes(dir.File("lossy.txt"), lossy);
    options.allowLossy = false;
    options.destination = Destination::ResultSubfolder;
    summary = ConvertFiles(std::vector<std::string>{dir.File("lossy.txt")}, options, observer);
    EXPECT_BYTES_EQ("A?\n\xD6\xD0?\n", ReadFileBytes(dir.File("转换结果/lossy.txt")));
    EXPECT_BYTES_EQ(lossy, ReadFileBytes(dir.File("lossy.txt")));
    EXPECT_EQ(summary.lossy.size(), 1u);
}

// "Keep" keeps the file's kind, mark or no mark; an encoding chosen explicitly writes its mark
// as asked: with, without, or as the file had it (none for a file from a code page).
TEST(BatchRunTest, MarksFollowTheFileOrTheChoice) {
    using engine::MarkChoice;
    const struct {
        const char* name;
        std::string input;
        TextEncoding to;
        MarkChoice mark;
        std::string output;
    } cases[] = {
        {"KeepUtf8WithoutMark", "#!/bin/sh\n" + kUtf8, EncodingAuto, MarkChoice::With,
         "#!/bin/sh\n" + kUtf8},
        {"KeepUtf8WithMark", kUtf8Mark + kUtf8, EncodingAuto, MarkChoice::Without,
         kUtf8Mark + kUtf8},
        {"ExplicitUtf8", kUtf8, EncodingUtf8, MarkChoice::With, kUtf8Mark + kUtf8},
        {"ExplicitUtf8NoMark", kGbk, EncodingUtf8, MarkChoice::Without, kUtf8},
        {"ExplicitUtf16LeNoMark", "A", EncodingUtf16Le, MarkChoice::Without, "A\0"s},
        {"AsFileHadFromGbk", kGbk, EncodingUtf8, MarkChoice::AsFileHad, kUtf8},
        {"AsFileHadWithMark", kUtf8Mark + kUtf8, EncodingUtf8, MarkChoice::AsFileHad,
         kUtf8Mark + kUtf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        options.outputEncoding = c.to;
        options.mark = c.mark;
        EXPECT_BYTES_EQ(c.output, engine::Convert(c.input, RequestOf(options)).bytes.view());
    }
}

// Line breaks changed are a change of the file: written and counted, in place too and for a
// file in pieces; a file whose breaks are already as asked stays untouched. A charset declaration
// that named the old encoding is rewritten and named in the summary, unless asked to be kept.
TEST(BatchRunTest, LineBreaksAndDeclarationsChangedAreWrittenAndReported) {
    TempDir dir;
    std::string large;
    while (large.size() < 3 * engine::kStreamPiece) {
        large += kUtf8 + "\r\n";
    }
    const std::string page = "<!DOCTYPE html><html><head><meta charset=\"gb2312\"></head><body>" +
                             kGbk + "</body></html>\n";
    WriteFileBytes(dir.File("crlf.txt"), kUtf8 + "\r\n" + kUtf8 + "\r\n");
    WriteFileBytes(dir.File("lf.txt"), kUtf8 + "\n");
    WriteFileBytes(dir.File("large.txt"), large);
    WriteFileBytes(dir.File("page.html"), page);
    const std::vector<std::string> texts = {dir.File("crlf.txt"), dir.File("lf.txt"),
                                            dir.File("large.txt")};
    ConversionOptions options;
    options.lineEnding = engine::LineEnding::Lf;
    FakeObserver observer;

    const BatchSummary breaks = ConvertFiles(texts, options, observer);

    EXPECT_BYTES_EQ(kUtf8 + "\n" + kUtf8 + "\n", ReadFileBytes(dir.File("crlf.txt")));
    EXPECT_EQ(ReadFileBytes(dir.File("large.txt")).find('\r'), std::string::npos);
    EXPECT_EQ(breaks.written, 2u);
    EXPECT_EQ(breaks.unchanged, 1u);
    EXPECT_EQ(breaks.lineEndingsChanged, 2u);
    ASSERT_EQ(observer.outcomes.size(), 3u);
    EXPECT_EQ(observer.outcomes[0].lineEndingsChanged, 2u);
    EXPECT_EQ(observer.outcomes[2].lineEndingsChanged, large.size() / (kUtf8.size() + 2));
    EXPECT_NE(SummaryText(breaks).find("\r\n其中 2 个文件改写了换行符"), std::string::npos)
        << SummaryText(breaks);

    ConversionOptions toUtf8 = ToUtf8();
    toUtf8.mark = engine::MarkChoice::Without;
    toUtf8.destination = Destination::ResultSubfolder;
    toUtf8.keepDeclarations = true;
    ConvertFiles(std::vector<std::string>{dir.File("page.html")}, toUtf8, observer);
    EXPECT_NE(ReadFileBytes(dir.File("转换结果/page.html")).find("charset=\"gb2312\""),
              std::string::npos);
    toUtf8.keepDeclarations = false;
    const BatchSummary declared =
        ConvertFiles(std::vector<std::string>{dir.File("page.html")}, toUtf8, observer);
    EXPECT_NE(ReadFileBytes(dir.File("转换结果/page.html")).find("charset=\"UTF-8\""),
              std::string::npos);
    EXPECT_EQ(observer.outcomes.back().declaration, "gb2312 → UTF-8");
    EXPECT_NE(
        SummaryText(declared).find("\r\n已改写编码声明 1 个文件：page.html（gb2312 → UTF-8）"),
        std::string::npos)
        << SummaryText(declared);
    EXPECT_BYTES_EQ(page, ReadFileBytes(dir.File("page.html")));
}

// A file reached twice in one run, through a link or by two names, is converted once: named as
// ANSI, a second pass would read the UTF-8 it just wrote as ANSI and garble it.
TEST(BatchRunTest, TheSameFileIsConvertedOnce) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    std::vector<std::string> paths = {dir.File("a.txt"), dir.File("./a.txt")};
    // Where the system makes no links, the two names of one path still count.
    if (test::MakeSymlink("a.txt", dir.File("link.txt"))) {
        paths.push_back(dir.File("link.txt"));
    }
    ConversionOptions options = ToUtf8();
    options.inputEncoding = EncodingAnsi;
    FakeObserver observer;

    BatchSummary summary = ConvertFiles(paths, options, observer);

    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("a.txt")));
    EXPECT_EQ(summary.written, 1u);
    ASSERT_EQ(observer.outcomes.size(), paths.size());
    for (std::size_t i = 1; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(observer.outcomes[i].problem, FileProblem::SameFile);
    }
}

// In place, a file with several hard links is left alone (replacing it would split them); into a
// folder it converts as any other.
TEST(BatchRunTest, HardLinkedFilesAreNotSplit) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    fs::create_hard_link(dir.FsPath("a.txt"), dir.FsPath("b.txt"));
    FakeObserver observer;

    BatchSummary summary =
        ConvertFiles(std::vector<std::string>{dir.File("a.txt")}, ToUtf8(), observer);

    EXPECT_EQ(summary.written, 0u);
    EXPECT_EQ(observer.outcomes.at(0).problem, FileProblem::HardLinked);
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("b.txt")));
    platform::FileIdentity identity; // std::filesystem counts no links on Windows
    ASSERT_TRUE(platform::IdentityOf(dir.File("a.txt"), identity));
    EXPECT_EQ(identity.links, 2u);

    ConversionOptions options = ToUtf8();
    options.destination = Destination::ResultSubfolder;
    summary = ConvertFiles(std::vector<std::string>{dir.File("a.txt")}, options, observer);
    EXPECT_EQ(summary.written, 1u);
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("转换结果/a.txt")));
}

// In place, what happens to a file while it is converted wins: text appended meanwhile is not
// lost, and a file deleted meanwhile does not come back.
TEST(BatchRunTest, AFileChangedOrDeletedMeanwhileIsNotReplaced) {
    TempDir dir;
    WriteFileBytes(dir.File("grows.txt"), kGbk);
    WriteFileBytes(dir.File("goes.txt"), kGbk);
    class Meddler : public FakeObserver {
    public:
        std::function<void(std::size_t)> meddle;
        void FileConverted(std::size_t index) override { meddle(index); }
    } observer;
    observer.meddle = [&](std::size_t index) {
        if (index == 1) {
            std::ofstream(dir.FsPath("grows.txt"), std::ios::app | std::ios::binary)
                << "appended line\n";
        } else {
            fs::remove(dir.FsPath("goes.txt"));
        }
    };

    BatchSummary summary = ConvertFiles(
        std::vector<std::string>{dir.File("grows.txt"), dir.File("goes.txt")}, ToUtf8(), observer);

    EXPECT_EQ(summary.written, 0u);
    EXPECT_BYTES_EQ(kGbk + "appended line\n", ReadFileBytes(dir.File("grows.txt")));
    EXPECT_FALSE(fs::exists(dir.FsPath("goes.txt")));
    for (const FileOutcome& outcome : observer.outcomes) {
        EXPECT_EQ(outcome.problem, FileProblem::ChangedMeanwhile);
    }
}

// A run that writes nothing makes no result folder: not for a missing file, nor an empty one.
TEST(BatchRunTest, NothingWrittenMakesNoResultFolder) {
    TempDir dir;
    WriteFileBytes(dir.File("empty.txt"), "");
    ConversionOptions options = ToUtf8();
    options.destination = Destination::ResultSubfolder;
    FakeObserver observer;

    BatchSummary summary =
        ConvertFiles(std::vector<std::string>{dir.File("missing/a.txt"), dir.File("empty.txt")},
                     options, observer);

    EXPECT_EQ(summary.written, 0u);
    EXPECT_FALSE(fs::exists(dir.FsPath("missing")));
    EXPECT_FALSE(fs::exists(dir.FsPath("转换结果")));
}

// Links planted in a folder never lead a run out of it, and never redirect what it writes.
TEST(BatchRunTest, LinksNeverLeadOutOfTheFolder) {
    TempDir dir, elsewhere;
    WriteFileBytes(elsewhere.File("victim.txt"), kGbk);
    WriteFileBytes(dir.File("inside.txt"), kGbk);
    MAKE_SYMLINK_OR_SKIP(elsewhere.File("victim.txt"), dir.File("out.txt"));
    MAKE_SYMLINK_OR_SKIP("inside.txt", dir.File("in.txt"));
    FakeObserver observer;

    BatchSummary summary =
        ConvertFiles(std::vector<std::string>{dir.File("in.txt"), dir.File("out.txt")}, ToUtf8(),
                     observer, dir.Folder());

    EXPECT_EQ(summary.written, 1u); // in.txt, through its link inside the folder
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("inside.txt")));
    EXPECT_EQ(observer.outcomes.at(1).problem, FileProblem::LinkOutside);
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(elsewhere.File("victim.txt")));

    // A file named on its own may be a link: its target is converted, as asked.
    ConvertFiles(std::vector<std::string>{dir.File("out.txt")}, ToUtf8(), observer);
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(elsewhere.File("victim.txt")));

    // A result name planted as a link, and a result folder that is a link, are refused.
    WriteFileBytes(elsewhere.File("victim.txt"), "keep me");
    WriteFileBytes(dir.File("a.txt"), kGbk);
    fs::create_directory(dir.FsPath("转换结果"));
    ASSERT_TRUE(test::MakeSymlink(elsewhere.File("victim.txt"), dir.File("转换结果/a.txt")));
    ConversionOptions options = ToUtf8();
    options.destination = Destination::ResultSubfolder;
    summary = ConvertFiles(std::vector<std::string>{dir.File("a.txt")}, options, observer);
    EXPECT_EQ(summary.written, 0u);
    EXPECT_BYTES_EQ("keep me", ReadFileBytes(elsewhere.File("victim.txt")));
    EXPECT_TRUE(test::IsSymlink(dir.File("转换结果/a.txt")));

    fs::remove_all(dir.FsPath("转换结果"));
    ASSERT_TRUE(test::MakeSymlink(elsewhere.Folder(), dir.File("转换结果"), true));
    summary = ConvertFiles(std::vector<std::string>{dir.File("a.txt")}, options, observer);
    EXPECT_EQ(summary.written, 0u);
    EXPECT_FALSE(fs::exists(elsewhere.FsPath("a.txt")));
}

// A result that would land on its own source is that source's only copy being replaced: the
// rules of in place hold, whatever the destination was called.
TEST(BatchRunTest, AnOutputFolderThatIsTheSourcesOwnIsInPlace) {
    TempDir dir;
    const std::string text = "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\n"; // 中文 😀
    WriteFileBytes(dir.File("a.txt"), text);
    ConversionOptions options;
    options.outputEncoding = EncodingAnsi;
    options.destination = Destination::Folder;
    options.outputFolder = dir.Folder();
    FakeObserver observer;

    BatchSummary summary =
        ConvertFiles(std::vector<std::string>{dir.File("a.txt")}, options, observer);

    EXPECT_EQ(summary.written, 0u);
    EXPECT_EQ(observer.outcomes.at(0).problem, FileProblem::WouldLoseCharacters);
    EXPECT_BYTES_EQ(text, ReadFileBytes(dir.File("a.txt")));

    // Named through a link to it, the folder is not written into at all.
    TempDir other;
    MAKE_SYMLINK_OR_SKIP(dir.Folder(), other.File("link"), true);
    options.outputFolder = other.File("link");
    summary = ConvertFiles(std::vector<std::string>{dir.File("a.txt")}, options, observer);
    EXPECT_EQ(summary.written, 0u);
    EXPECT_BYTES_EQ(text, ReadFileBytes(dir.File("a.txt")));
}

#ifndef _WIN32
// In another folder, a hard link to the source under the result's name is only a name: the result
// takes its place and the source stays as it was.
TEST(BatchRunTest, AHardLinkToTheSourceInTheOutputFolderIsReplacedNotWrittenThrough) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    fs::create_directory(dir.FsPath("out"));
    fs::create_hard_link(dir.FsPath("a.txt"), dir.FsPath("out/a.txt"));
    ConversionOptions options = ToUtf8();
    options.destination = Destination::Folder;
    options.outputFolder = dir.File("out");
    FakeObserver observer;

    BatchSummary summary =
        ConvertFiles(std::vector<std::string>{dir.File("a.txt")}, options, observer);

    EXPECT_EQ(summary.written, 1u);
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("out/a.txt")));
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("a.txt")));
}
#endif

// Nothing is written through a link to a folder inside the output folder.
TEST(BatchRunTest, NestedResultsStayInsideTheOutputFolder) {
    TempDir dir, elsewhere;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    fs::create_directories(dir.path() / "out");
    MAKE_SYMLINK_OR_SKIP(elsewhere.Folder(), dir.File("out/sub"), true);
    ConversionOptions options = ToUtf8();
    options.destination = Destination::Folder;
    options.outputFolder = dir.File("out");
    FakeObserver observer;

    BatchSummary summary =
        ConvertFiles(std::vector<BatchFile>{{dir.File("a.txt"), "sub/a.txt"}}, options, observer);

    EXPECT_EQ(summary.written, 0u);
    EXPECT_FALSE(fs::exists(elsewhere.FsPath("a.txt")));
}

// A source that may only be read converts into a folder all the same.
TEST(BatchRunTest, ReadOnlySourcesConvertIntoAFolder) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    // For everyone, as the run may be another user's: the source may be read, the folder written.
    test::SetPermissions(dir.File("a.txt"), 0444);
    test::SetPermissions(dir.Folder(), 0777);
    test::RunUnprivileged([&] {
        ConversionOptions options = ToUtf8();
        options.destination = Destination::ResultSubfolder;
        FakeObserver observer;

        BatchSummary summary =
            ConvertFiles(std::vector<std::string>{dir.File("a.txt")}, options, observer);

        EXPECT_EQ(summary.written, 1u);
        EXPECT_EQ(summary.skipped.size() + summary.failed.size(), 0u);
    });
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("转换结果/a.txt")));
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("a.txt")));
}

#ifndef _WIN32 // a folder's read-only attribute does not stop making folders in it there
// A result folder that cannot be made says why, also when the folders above it are to be made.
TEST(BatchRunTest, AResultFolderThatCannotBeMadeSaysWhy) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    fs::create_directory(dir.FsPath("locked"));
    test::SetPermissions(dir.File("a.txt"), 0644);
    test::SetPermissions(dir.File("locked"), 0555);
    test::SetPermissions(dir.Folder(), 0755);
    test::RunUnprivileged([&] {
        for (const char* folder : {"locked/new", "locked/new/deeper"}) {
            SCOPED_TRACE(folder);
            ConversionOptions options = ToUtf8();
            options.destination = Destination::Folder;
            options.outputFolder = dir.File(folder);
            FakeObserver observer;

            BatchSummary summary =
                ConvertFiles(std::vector<std::string>{dir.File("a.txt")}, options, observer);

            EXPECT_EQ(summary.written, 0u);
            ASSERT_EQ(summary.failed.size(), 1u);
            EXPECT_NE(summary.failed[0].reason.find("没有权限"), std::string::npos)
                << summary.failed[0].reason;
        }
    });
    EXPECT_FALSE(fs::exists(dir.FsPath("locked/new")));
}
#endif

// A GB18030 file whose four-byte sequence lies beyond what detection looks at is kept byte for
// byte, codes GB18030 gives otherwise than 936 (here A8 BC, ḿ) included.
TEST(BatchRunTest, KeepWritesAGb18030FileBackAsItWas) {
    std::string gb18030 = "\xD6\xD0\xCE\xC4\xA8\xBC";
    while (gb18030.size() < 6000) {
        gb18030 += "\xD6\xD0\xCE\xC4\xB5\xC4\xCE\xC4\xB1\xBE\r\n";
    }
    gb18030 += "\x81\x30\x81\x30";
    ConversionOptions keep;
    const engine::Conversion kept = engine::Convert(gb18030, RequestOf(keep));
    EXPECT_EQ(kept.readEncoding, EncodingGb18030);
    EXPECT_TRUE(kept.bytes.view() == gb18030);
    EXPECT_FALSE(kept.lossy());

    ConversionOptions toUtf8 = ToUtf8();
    toUtf8.mark = engine::MarkChoice::Without;
    EXPECT_TRUE(engine::Convert(gb18030, RequestOf(toUtf8)).bytes.view().substr(6, 3) ==
                "\xE1\xB8\xBF");
}

#ifdef _WIN32
// A folder nested under Chinese names far beyond MAX_PATH converts into its result folder and in
// place, named with '\\' or with '/'. What was written is read back through \\?\ paths.
TEST(BatchRunTest, FoldersBeyondMaxPathConvertIntoTheResultFolderAndInPlace) {
    TempDir dir;
    const std::string folder = test::LongPathBelow(dir.File("深"));
    ASSERT_TRUE(platform::CreateDirectoryPath(folder + "\\"));
    const std::string first = folder + "\\甲.txt", second = folder + "\\乙.txt";
    WriteFileBytes(test::VerbatimPath(first), kGbk);
    WriteFileBytes(test::VerbatimPath(second), kGbk);
    ConversionOptions options = ToUtf8();
    options.destination = Destination::ResultSubfolder;
    FakeObserver observer;

    BatchSummary summary = ConvertFiles(std::vector<std::string>{first, second}, options, observer);

    EXPECT_EQ(summary.outputDir, folder + "\\转换结果\\");
    EXPECT_EQ(summary.written, 2u);
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8,
                    ReadFileBytes(test::VerbatimPath(folder + "\\转换结果\\甲.txt")));
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8,
                    ReadFileBytes(test::VerbatimPath(folder + "\\转换结果\\乙.txt")));
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(test::VerbatimPath(first)));

    // In place, the folder listed as a run lists it, written with '/'.
    std::string slashed = folder;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const std::vector<std::string> listed = platform::ListFolderFiles(slashed, "*.txt");
    ASSERT_EQ(listed, (std::vector<std::string>{slashed + "/乙.txt", slashed + "/甲.txt"}));
    summary = ConvertFiles(listed, ToUtf8(), observer, slashed);

    EXPECT_EQ(summary.written, 2u);
    EXPECT_EQ(observer.outcomes.back().destination, slashed + "/甲.txt");
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(test::VerbatimPath(first)));
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(test::VerbatimPath(second)));
}

// Names Win32 takes for devices ("nul.txt" in any folder is the NUL device) are never read or
// written as files: as sources they cannot be opened, as destinations they fail with a reason,
// and nothing is written anywhere.
TEST(BatchRunTest, DeviceNamesAreReportedAndNothingIsWritten) {
    TempDir dir;
    WriteFileBytes(test::VerbatimPath(dir.File("aux.txt")), kGbk); // only a \\?\ path makes one
    for (const Destination destination : {Destination::InPlace, Destination::ResultSubfolder}) {
        ConversionOptions options = ToUtf8();
        options.destination = destination;
        FakeObserver observer;

        BatchSummary summary =
            ConvertFiles(std::vector<std::string>{dir.File("aux.txt"), dir.File("nul.txt"),
                                                  dir.File("CON"), "NUL"},
                         options, observer);

        EXPECT_EQ(summary.written, 0u);
        ASSERT_EQ(observer.outcomes.size(), 4u);
        for (const FileOutcome& outcome : observer.outcomes) {
            SCOPED_TRACE(outcome.path);
            EXPECT_FALSE(outcome.written);
            EXPECT_EQ(outcome.problem, FileProblem::CannotOpen);
        }
        EXPECT_BYTES_EQ(kGbk, ReadFileBytes(test::VerbatimPath(dir.File("aux.txt"))));
        EXPECT_FALSE(fs::exists(dir.FsPath("转换结果")));
    }

    const char* const devices[] = {"nul.txt", "sub/CON", "Com1.log"};
    std::vector<BatchFile> files;
    for (const char* name : devices) {
        files.push_back({dir.File("源" + std::to_string(files.size()) + ".txt"), name});
        WriteFileBytes(files.back().path, kGbk);
    }
    ConversionOptions options = ToUtf8();
    options.destination = Destination::Folder;
    options.outputFolder = dir.File("out");
    FakeObserver observer;

    BatchSummary summary = ConvertFiles(files, options, observer);

    EXPECT_EQ(summary.written, 0u);
    EXPECT_EQ(summary.failed.size(), std::size(devices));
    for (const FileOutcome& outcome : observer.outcomes) {
        SCOPED_TRACE(outcome.destination);
        EXPECT_EQ(outcome.problem, FileProblem::WriteFailed);
        EXPECT_GT(outcome.reason.size(), ProblemText(FileProblem::WriteFailed).size());
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.FsPath("out"))) {
        EXPECT_TRUE(entry.is_directory()) << platform::Utf8Of(entry.path());
    }
}
#endif

TEST(BatchRunTest, EmptyListDoesNothing) {
    FakeObserver observer;
    BatchSummary summary = ConvertFiles(std::vector<std::string>{}, ToUtf8(), observer);
    EXPECT_EQ(summary.total, 0u);
    EXPECT_EQ(summary.handled, 0u);
    EXPECT_EQ(observer.calls, std::vector<std::string>{"max 0"});
}

} // namespace
} // namespace qinghe::batch
