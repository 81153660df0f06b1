#include "engine/OutputEncode.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/InputDecode.h"
#include "engine/Transcode.h"
#include "support/TestSupport.h"

using namespace std::string_literals;

namespace qinghe::engine {
namespace {

struct EncodeCase {
    const char* name;
    std::string text;
    int encoding;
    std::string bytes;
    bool replaced;
};

const EncodeCase kEncodeCases[] = {
    {"ZhongAnsi", "\xD6\xD0", EncodingAnsi, "\xD6\xD0", false},
    {"ZhongUtf8", "\xD6\xD0", EncodingUtf8, "\xEF\xBB\xBF\xE4\xB8\xAD", false},
    {"ZhongUtf16Le", "\xD6\xD0", EncodingUtf16Le, "\xFF\xFE\x2D\x4E", false},
    {"ZhongUtf16Be", "\xD6\xD0", EncodingUtf16Be, "\xFE\xFF\x4E\x2D", false},
    {"LineUtf16Le", "A\r\n", EncodingUtf16Le, "\xFF\xFE" "A\0\r\0\n\0"s, false},
    {"LineUtf16Be", "A\r\n", EncodingUtf16Be, "\xFE\xFF\0A\0\r\0\n"s, false},
    {"KeepMeansAnsiHere", "\xD6\xD0", EncodingAuto, "\xD6\xD0", false},
    {"OutOfRangeIsAnsi", "\xD6\xD0", 9, "\xD6\xD0", false},
    // Big5 bytes left by a script mode: passed through as ANSI, read as 936 otherwise.
    {"Big5AsAnsi", "\xA4\xA4", EncodingAnsi, "\xA4\xA4", false},
    {"Big5AsUtf8", "\xA4\xA4", EncodingUtf8, "\xEF\xBB\xBF\xE3\x81\x84", false}, // い in 936
    {"StrayLeadUtf8", "A\x81\r\n", EncodingUtf8, "\xEF\xBB\xBF" "A?\r\n", true},
    {"StrayLeadUtf16Le", "\x81", EncodingUtf16Le, "\xFF\xFE?\0"s, true},
    {"StrayLeadAnsiUntouched", "\x81", EncodingAnsi, "\x81", false},
};

TEST(OutputEncodeTest, EncodeOutputCases) {
    for (const auto& c : kEncodeCases) {
        SCOPED_TRACE(c.name);
        const EncodeResult r = EncodeOutput(GbkText(c.text), static_cast<TextEncoding>(c.encoding));
        EXPECT_TRUE(r.ok);
        EXPECT_BYTES_EQ(c.bytes, r.bytes.str());
        EXPECT_EQ(c.replaced, r.replaced);
    }
}

// The output forms are the transcoding primitives behind a mark.
TEST(OutputEncodeTest, MatchesPrimitives) {
    const GbkText text("A\xD6\xD0\r\n\x81\x40\xA8\xA6\x80\xFF");
    const std::string utf8 = TextToUtf8(text).str();
    EXPECT_BYTES_EQ("\xEF\xBB\xBF" + utf8.substr(0, utf8.size() - 1),
                    EncodeOutput(text, EncodingUtf8).bytes.str());
    EXPECT_BYTES_EQ("\xFF\xFE" + TextToUtf16(text, true).str(),
                    EncodeOutput(text, EncodingUtf16Le).bytes.str());
}

TEST(OutputEncodeTest, RefusedBigEndianIsAFailureNotABareMark) {
    // 81 30 starts a four-byte GB18030 sequence: not GBK.
    const EncodeResult r = EncodeOutput(GbkText("A\x81\x30"), EncodingUtf16Be);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.bytes.empty());
}

// A file read and written with "keep" comes back as it was, with the mark UTF-8 always gets.
TEST(OutputEncodeTest, KeepRoundTrips) {
    const struct {
        const char* name;
        std::string file;
        std::string written;
    } cases[] = {
        {"Utf16Le", "\xFF\xFE\x2D\x4E" "A\0\r\0\n\0"s, "\xFF\xFE\x2D\x4E" "A\0\r\0\n\0"s},
        {"Utf16LeComposedOnReading", "\xFF\xFE" "e\0\x01\x03"s, "\xFF\xFE\xE9\0"s},
        {"Utf16LeMissingCharBecomesQuestionMark", "\xFF\xFE\xC9\0"s, "\xFF\xFE?\0"s},
        {"Utf16Be", "\xFE\xFF\x4E\x2D\0A"s, "\xFE\xFF\x4E\x2D\0A"s},
        {"Utf8GetsMark", "\xE4\xB8\xAD", "\xEF\xBB\xBF\xE4\xB8\xAD"},
        {"Ansi", "\xD6\xD0\r\n", "\xD6\xD0\r\n"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        test::WriteFileBytes(path, c.file);
        const ReadResult read = ReadTextFile(path, EncodingAuto);
        ASSERT_EQ(ReadProblem::ReadOk, read.problem);
        const EncodeResult out = EncodeOutput(read.text, read.encoding);
        EXPECT_TRUE(out.ok);
        EXPECT_BYTES_EQ(c.written, out.bytes.str());
    }
}

} // namespace
} // namespace qinghe::engine
