// Japanese and Korean files in a run (the fixtures of tests/data, see
// tests/engine/JapaneseKoreanTest.cpp): detected and converted in place and into a folder, written
// back in their own encodings exactly, and refused in place or reported into a folder where the
// encoding asked for lacks some of their characters.
#include "batch/BatchRun.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace qinghe::batch {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

struct Fixture {
    const char* name;
    TextEncoding encoding;
};
constexpr Fixture kFixtures[] = {
    {"ja-shift_jis", EncodingShiftJis},
    {"ja-euc-jp", EncodingEucJp},
    {"ko-euc-kr", EncodingEucKr},
};

std::string Data(const std::string& name) {
    return ReadFileBytes(QINGHE_TEST_DATA_DIR "/" + name);
}

// The fixtures copied into a folder, by their names; returns their paths.
std::vector<std::string> CopyFixtures(const TempDir& dir) {
    std::vector<std::string> paths;
    for (const Fixture& fixture : kFixtures) {
        paths.push_back(dir.File(std::string(fixture.name) + ".txt"));
        WriteFileBytes(paths.back(), Data(std::string(fixture.name) + ".txt"));
    }
    return paths;
}

ConversionOptions To(TextEncoding output, Destination destination = Destination::InPlace) {
    ConversionOptions options;
    options.outputEncoding = output;
    options.mark = engine::MarkChoice::Without;
    options.destination = destination;
    return options;
}

// In place to UTF-8 and back: each file is detected, becomes exactly its UTF-8 text, and named
// as the output again becomes exactly the bytes it was.
TEST(JapaneseKoreanBatchTest, InPlaceToUtf8AndBack) {
    TempDir dir;
    const std::vector<std::string> paths = CopyFixtures(dir);
    BatchObserver observer;
    const BatchSummary there = ConvertFiles(paths, To(EncodingUtf8), observer);
    EXPECT_EQ(3u, there.written);
    EXPECT_TRUE(there.skipped.empty() && there.failed.empty() && there.lossy.empty())
        << SummaryText(there);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(kFixtures[k].name);
        EXPECT_BYTES_EQ(Data(std::string(kFixtures[k].name) + ".utf8.txt"),
                        ReadFileBytes(paths[k]));
        const BatchSummary back =
            ConvertFiles(std::vector<std::string>{paths[k]}, To(kFixtures[k].encoding), observer);
        EXPECT_EQ(1u, back.written) << SummaryText(back);
        EXPECT_BYTES_EQ(Data(std::string(kFixtures[k].name) + ".txt"), ReadFileBytes(paths[k]));
    }
}

// Into a folder: kept in their encodings they are copies of themselves; in UTF-16 they read back
// as their text.
TEST(JapaneseKoreanBatchTest, IntoAFolder) {
    TempDir dir;
    const std::vector<std::string> paths = CopyFixtures(dir);
    BatchObserver observer;
    ConversionOptions keep = To(EncodingAuto, Destination::Folder);
    keep.outputFolder = dir.File("kept");
    EXPECT_EQ(3u, ConvertFiles(paths, keep, observer).written);
    ConversionOptions utf16 = To(EncodingUtf16Le, Destination::Folder);
    utf16.outputFolder = dir.File("utf16");
    EXPECT_EQ(3u, ConvertFiles(paths, utf16, observer).written);
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        const std::string name = std::string(fixture.name) + ".txt";
        EXPECT_BYTES_EQ(Data(name), ReadFileBytes(dir.File("kept/" + name)));
        const engine::Conversion back = engine::Convert(
            ReadFileBytes(dir.File("utf16/" + name)),
            {EncodingUtf16Le, EncodingUtf8, ScriptNone, engine::MarkChoice::Without});
        EXPECT_FALSE(back.lossy());
        EXPECT_BYTES_EQ(Data(std::string(fixture.name) + ".utf8.txt"), back.bytes.view());
    }
}

// Korean in Shift_JIS or ANSI: in place the file is left as it was and named; into a folder the
// result is written and what it lost is said, in the encoding's own name.
TEST(JapaneseKoreanBatchTest, WhatAnEncodingLacksIsRefusedInPlaceAndReported) {
    TempDir dir;
    const std::string korean = Data("ko-euc-kr.txt");
    const std::string path = dir.File("ko.txt");
    WriteFileBytes(path, korean);
    BatchObserver observer;
    for (const TextEncoding to : {EncodingShiftJis, EncodingAnsi}) {
        const BatchSummary inPlace = ConvertFiles(std::vector<std::string>{path}, To(to), observer);
        EXPECT_EQ(0u, inPlace.written);
        ASSERT_EQ(1u, inPlace.skipped.size());
        EXPECT_EQ(FileProblem::WouldLoseCharacters, inPlace.skipped[0].problem);
        EXPECT_EQ(EncodingEucKr, inPlace.skipped[0].readEncoding);
        EXPECT_BYTES_EQ(korean, ReadFileBytes(path));
    }
    ConversionOptions folder = To(EncodingShiftJis, Destination::Folder);
    folder.outputFolder = dir.File("out");
    const BatchSummary written = ConvertFiles(std::vector<std::string>{path}, folder, observer);
    EXPECT_EQ(1u, written.written);
    ASSERT_EQ(1u, written.lossy.size());
    EXPECT_NE(LossText(written.lossy[0].losses).find("个字符无法用 Shift_JIS 表示"),
              std::string::npos)
        << LossText(written.lossy[0].losses);
}

TEST(JapaneseKoreanBatchTest, DisplayNames) {
    EXPECT_EQ("Shift_JIS", EncodingDisplayName(EncodingShiftJis));
    EXPECT_EQ("EUC-JP", EncodingDisplayName(EncodingEucJp));
    EXPECT_EQ("EUC-KR", EncodingDisplayName(EncodingEucKr));
}

} // namespace
} // namespace qinghe::batch
