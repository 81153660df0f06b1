#include "engine/OutputEncode.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/InputDecode.h"
#include "engine/codec/CodePage.h"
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

// clang-format off
const EncodeCase kEncodeCases[] = {
    {"ZhongAnsi", "\xD6\xD0", EncodingAnsi, "\xD6\xD0", false},
    {"ZhongUtf8", "\xD6\xD0", EncodingUtf8, "\xEF\xBB\xBF\xE4\xB8\xAD", false},
    {"ZhongUtf16Le", "\xD6\xD0", EncodingUtf16Le, "\xFF\xFE\x2D\x4E", false},
    {"ZhongUtf16Be", "\xD6\xD0", EncodingUtf16Be, "\xFE\xFF\x4E\x2D", false},
    {"LineUtf16Le", "A\r\n", EncodingUtf16Le, "\xFF\xFE" "A\0\r\0\n\0"s, false},
    {"LineUtf16Be", "A\r\n", EncodingUtf16Be, "\xFE\xFF\0A\0\r\0\n"s, false},
    {"KeepMeansAnsiHere", "\xD6\xD0", EncodingAuto, "\xD6\xD0", false},
    {"OutOfRangeIsAnsi", "\xD6\xD0", 10, "\xD6\xD0", false},
    // Big5 bytes left by a script mode: passed through as ANSI, read as 936 otherwise.
    {"Big5AsAnsi", "\xA4\xA4", EncodingAnsi, "\xA4\xA4", false},
    {"Big5AsUtf8", "\xA4\xA4", EncodingUtf8, "\xEF\xBB\xBF\xE3\x81\x84", false}, // い in 936
    {"StrayLeadUtf8", "A\x81\r\n", EncodingUtf8, "\xEF\xBB\xBF" "A?\r\n", true},
    {"StrayLeadUtf16Le", "\x81", EncodingUtf16Le, "\xFF\xFE?\0"s, true},
    {"StrayLeadAnsiUntouched", "\x81", EncodingAnsi, "\x81", false},
    // Characters 936 lacks: written by every Unicode form, "?" in ANSI.
    {"EmojiUtf8", "\x94\x39\xFC\x36", EncodingUtf8, "\xEF\xBB\xBF\xF0\x9F\x98\x80", false},
    {"EmojiUtf16Le", "\x94\x39\xFC\x36", EncodingUtf16Le, "\xFF\xFE\x3D\xD8\x00\xDE"s, false},
    {"EmojiUtf16Be", "\x94\x39\xFC\x36", EncodingUtf16Be, "\xFE\xFF\xD8\x3D\xDE\x00"s, false},
    {"EmojiAnsi", "A\x94\x39\xFC\x36" "B", EncodingAnsi, "A?B", true},
    {"EmojiGb18030", "\x94\x39\xFC\x36", EncodingGb18030, "\x94\x39\xFC\x36", false},
    // A letter and its combining mark: two characters in Unicode, one where 936 or 950 has it.
    {"CombiningUtf8", "e\x81\x30\xBC\x37", EncodingUtf8, "\xEF\xBB\xBF" "e\xCC\x81", false},
    {"CombiningAnsi", "e\x81\x30\xBC\x37", EncodingAnsi, "\xA8\xA6", false},
    {"CombiningWithoutComposite", "q\x81\x30\xBC\x37", EncodingAnsi, "q?", true},
    {"Big5Output", "\xD6\xD0\xCE\xC4", EncodingBig5, "\xA4\xA4\xA4\xE5", false},
    {"Big5LacksSimplified", "\xCD\xB7", EncodingBig5, "?", true}, // 头
    // あｱ, 丂ｱ and 똠 (see InputDecodeTest); Hangul has no place in Shift_JIS.
    {"ShiftJisOutput", "\xA4\xA2\x84\x31\x97\x33", EncodingShiftJis, "\x82\xA0\xB1", false},
    {"ShiftJisLacksHangul", "\x82\x39\xD6\x37", EncodingShiftJis, "?", true},
    {"EucJpOutput", "\x81\x40\x84\x31\x97\x33", EncodingEucJp, "\x8F\xB0\xA1\x8E\xB1", false},
    {"EucJpComposesIntoJisx0212", "a\x81\x30\xBC\x37", EncodingEucJp, "\x8F\xAB\xA1", false},
    {"EucKrOutput", "\x82\x39\xD6\x37", EncodingEucKr, "\x8C\x63", false},
};
// clang-format on

TEST(OutputEncodeTest, EncodeOutputCases) {
    for (const auto& c : kEncodeCases) {
        SCOPED_TRACE(c.name);
        const EncodeResult r =
            EncodeOutput(CodePageText(c.text), static_cast<TextEncoding>(c.encoding));
        EXPECT_TRUE(r.ok);
        EXPECT_BYTES_EQ(c.bytes, r.bytes.str());
        EXPECT_EQ(c.replaced, r.loss.count > 0);
    }
}

// Every kind of code the text form holds, behind a mark: ASCII, pairs of GB2312 and of GBK's
// extension, and the single bytes 0x80 (the euro sign) and 0xFF (a private-use character).
TEST(OutputEncodeTest, EveryKindOfCodeBehindAMark) {
    const CodePageText text("A\xD6\xD0\r\n\x81\x40\xA8\xA6\x80\xFF"); // A中, CR LF, 丂é€ and U+F8F5
    EXPECT_BYTES_EQ("\xEF\xBB\xBF"
                    "A\xE4\xB8\xAD\r\n\xE4\xB8\x82\xC3\xA9\xE2\x82\xAC\xEF\xA3\xB5",
                    EncodeOutput(text, EncodingUtf8).bytes.str());
    EXPECT_BYTES_EQ("\xFF\xFE"
                    "A\0\x2D\x4E\r\0\n\0\x02\x4E\xE9\0\xAC\x20\xF5\xF8"s,
                    EncodeOutput(text, EncodingUtf16Le).bytes.str());
}

TEST(OutputEncodeTest, MarkOnlyWhenAsked) {
    const CodePageText text("\xD6\xD0");
    EXPECT_BYTES_EQ("\xE4\xB8\xAD", EncodeOutput(text, EncodingUtf8, false).bytes.str());
    EXPECT_BYTES_EQ("\x2D\x4E", EncodeOutput(text, EncodingUtf16Le, false).bytes.str());
    EXPECT_BYTES_EQ("\x4E\x2D", EncodeOutput(text, EncodingUtf16Be, false).bytes.str());
    EXPECT_BYTES_EQ("\xD6\xD0", EncodeOutput(text, EncodingAnsi, true).bytes.str());
}

// What a lossy output lost, and on which lines.
TEST(OutputEncodeTest, LossReportNamesCharactersAndLines) {
    const CodePageText text(
        "a\r\n\x94\x39\xFC\x36\nb\n\x82\x37\xCF\x35\x82\x37\xCF\x35\x82\x37\xCF\x35");
    const EncodeResult r = EncodeOutput(text, EncodingAnsi);
    EXPECT_BYTES_EQ("a\r\n?\nb\n???", r.bytes.str());
    EXPECT_EQ(r.loss.kind, LossReport::Unrepresentable);
    EXPECT_EQ(r.loss.encoding, EncodingAnsi);
    EXPECT_EQ(r.loss.count, 4u);
    ASSERT_EQ(r.loss.samples.size(), 3u);
    EXPECT_EQ(r.loss.samples[0].line, 2u);
    EXPECT_EQ(r.loss.samples[0].character, U'\U0001F600');
    EXPECT_EQ(r.loss.samples[1].line, 4u);
    EXPECT_EQ(r.loss.samples[1].character, U'\uAC00');
}

// A file read and written with "keep" comes back as it was, mark or no mark; only what ANSI cannot
// hold is lost.
TEST(OutputEncodeTest, KeepRoundTrips) {
    const struct {
        const char* name;
        std::string file;
        std::string written;
    } cases[] = {
        {"Utf16Le",
         "\xFF\xFE\x2D\x4E"
         "A\0\r\0\n\0"s,
         "\xFF\xFE\x2D\x4E"
         "A\0\r\0\n\0"s},
        {"Utf16LeCombiningMarkStays",
         "\xFF\xFE"
         "e\0\x01\x03"s,
         "\xFF\xFE"
         "e\0\x01\x03"s},
        {"Utf16LeOutside936", "\xFF\xFE\xC9\0\x3D\xD8\x00\xDE"s, "\xFF\xFE\xC9\0\x3D\xD8\x00\xDE"s},
        {"Utf16Be", "\xFE\xFF\x4E\x2D\0A"s, "\xFE\xFF\x4E\x2D\0A"s},
        {"Utf8WithoutMarkStaysWithout",
         "#!/bin/sh\necho \xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\n",
         "#!/bin/sh\necho \xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\n"},
        {"Utf8WithMark", "\xEF\xBB\xBF\xE4\xB8\xAD", "\xEF\xBB\xBF\xE4\xB8\xAD"},
        {"Gb18030KeptAsGb18030", "\xD6\xD0\xCE\xC4\x94\x39\xFC\x36",
         "\xD6\xD0\xCE\xC4\x94\x39\xFC\x36"},
        {"Ansi", "\xD6\xD0\r\n", "\xD6\xD0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = DecodeText(c.file, EncodingAuto);
        ASSERT_EQ(FileProblem::None, read.problem);
        const EncodeResult out = EncodeOutput(read.text, read.encoding, read.hadMark);
        EXPECT_TRUE(out.ok);
        EXPECT_BYTES_EQ(c.written, out.bytes.str());
    }
}

// For every scalar value, each output agrees with UTF-16 LE: UTF-16 BE is the same units, UTF-8
// the same characters, and ANSI the same character where 936 has it, else one "?" reported as lost;
// the other code pages the character's code in their tables, else "?".
TEST(OutputEncodeTest, EveryOutputAgreesWithUtf16LeExhaustive) {
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) {
            continue;
        }
        std::string le;
        auto unit = [&le](unsigned u) {
            le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        };
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD7C0 + (c >> 10));
            unit(0xDC00 | (c & 0x3FF));
        }
        const CodePageText text = DecodeText("\xFF\xFE" + le, EncodingUtf16Le).text;
        const EncodeResult utf16le = EncodeOutput(text, EncodingUtf16Le, false);
        ASSERT_EQ(le, utf16le.bytes.str()) << std::hex << unsigned(c);
        std::string be = le;
        for (std::size_t i = 0; i < be.size(); i += 2) {
            std::swap(be[i], be[i + 1]);
        }
        ASSERT_EQ(be, EncodeOutput(text, EncodingUtf16Be, false).bytes.str())
            << std::hex << unsigned(c);
        std::string utf8;
        codec::AppendUtf16LeAsUtf8(le, utf8);
        ASSERT_EQ(utf8, EncodeOutput(text, EncodingUtf8, false).bytes.str())
            << std::hex << unsigned(c);
        const EncodeResult ansi = EncodeOutput(text, EncodingAnsi);
        if (ansi.loss.count == 0) {
            ASSERT_EQ(
                le,
                EncodeOutput(CodePageText(ansi.bytes.str()), EncodingUtf16Le, false).bytes.str())
                << std::hex << unsigned(c);
        } else {
            ASSERT_EQ("?", ansi.bytes.str()) << std::hex << unsigned(c);
            ASSERT_EQ(1u, ansi.loss.count);
            ASSERT_EQ(c, ansi.loss.samples.at(0).character);
        }
        // The other code pages: the character's code, which reads back as it, or "?".
        for (const auto& [encoding, cp] : {std::pair{EncodingBig5, codec::CodePage::Big5},
                                           std::pair{EncodingShiftJis, codec::CodePage::ShiftJis},
                                           std::pair{EncodingEucJp, codec::CodePage::EucJp},
                                           std::pair{EncodingEucKr, codec::CodePage::Uhc}}) {
            const EncodeResult out = EncodeOutput(text, encoding);
            const unsigned code = codec::EncodeChar(cp, c);
            if (code == 0) {
                ASSERT_EQ("?", out.bytes.str()) << encoding << " " << std::hex << unsigned(c);
                ASSERT_EQ(c, out.loss.samples.at(0).character);
                continue;
            }
            std::string bytes;
            for (unsigned rest = code; rest != 0; rest >>= 8) {
                bytes.insert(bytes.begin(), static_cast<char>(rest & 0xFF));
            }
            ASSERT_EQ(bytes, out.bytes.str()) << encoding << " " << std::hex << unsigned(c);
            ASSERT_EQ(0u, out.loss.count);
            if (c >= 0x80) { // 0x1A, read, would end the text
                ASSERT_EQ(text, DecodeText(bytes, encoding).text)
                    << encoding << " " << std::hex << code;
            }
        }
    }
}

} // namespace
} // namespace qinghe::engine
