#include "engine/InputDecode.h"

#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace std::string_literals;

namespace qinghe::engine {
namespace {

constexpr auto Ok = FileProblem::None;
constexpr auto Empty = FileProblem::EmptyText;
constexpr auto NotText = FileProblem::NotText;

struct ReadCase {
    const char* name;
    std::string file;
    TextEncoding requested;
    std::string text;
    TextEncoding encoding;
    FileProblem problem;
    bool replaced;
    std::size_t dropped = 0; // bytes left out after the text, reported
};

// clang-format off
const ReadCase kReadCases[] = {
    // Detection by mark.
    {"Utf8Mark", "\xEF\xBB\xBF" "A", EncodingAuto, "A", EncodingUtf8, Ok, false},
    {"Utf16LeMark", "\xFF\xFE" "A\0"s, EncodingAuto, "A", EncodingUtf16Le, Ok, false},
    {"Utf16BeMark", "\xFE\xFF\0A"s, EncodingAuto, "A", EncodingUtf16Be, Ok, false},
    {"OnlyUtf8Mark", "\xEF\xBB\xBF", EncodingAuto, "", EncodingUtf8, Empty, false},
    {"EmptyFile", "", EncodingAuto, "", EncodingAnsi, Empty, false},
    {"LeMarkThenZeroUnit", "\xFF\xFE\0\0"s, EncodingAuto, "", EncodingUtf16Le, Empty, false, 2},
    {"LeMarkZeroUnitThenText", "\xFF\xFE\0\0A\0"s, EncodingAuto, "", EncodingUtf16Le, NotText,
     false},
    // The charset check in the head, for files without a mark.
    {"HeadMetaCharset",
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
     "\xE4\xB8\xAD",
     EncodingAuto,
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
     "\xD6\xD0",
     EncodingUtf8, Ok, false},
    {"HeadUpperCase", "<HEAD>CHARSET=UTF-8</HEAD>", EncodingAuto, "<HEAD>CHARSET=UTF-8</HEAD>",
     EncodingUtf8, Ok, false},
    {"HeadDoubleQuotes", "<head>charset=\"utf-8\"</head>", EncodingAuto,
     "<head>charset=\"utf-8\"</head>", EncodingUtf8, Ok, false},
    // A declaration the content is not followed: this is a GBK page.
    {"FalseCharsetDeclaration", "<head>charset=utf-8</head>\xD6\xD0\xCE\xC4\xB5\xC4\xCD\xF8\xD2\xB3\xC4\xDA\xC8\xDD\xBE\xCD\xD4\xDA\xD5\xE2\xC0\xEF", EncodingAuto,
     "<head>charset=utf-8</head>\xD6\xD0\xCE\xC4\xB5\xC4\xCD\xF8\xD2\xB3\xC4\xDA\xC8\xDD\xBE\xCD\xD4\xDA\xD5\xE2\xC0\xEF", EncodingAnsi, Ok, false},
    {"SingleQuotes", "<head>charset='utf-8'</head>", EncodingAuto, "<head>charset='utf-8'</head>",
     EncodingAnsi, Ok, false},
    {"SpacesAroundEquals", "<head>charset = utf-8</head>", EncodingAuto,
     "<head>charset = utf-8</head>", EncodingAnsi, Ok, false},
    {"OutsideHead", "<head></head>charset=utf-8", EncodingAuto, "<head></head>charset=utf-8",
     EncodingAnsi, Ok, false},
    {"NoHeadEnd", "<head>charset=utf-8", EncodingAuto, "<head>charset=utf-8", EncodingAnsi, Ok,
     false},
    {"HeadWithAttributes", "<head profile=x>charset=utf-8</head>", EncodingAuto,
     "<head profile=x>charset=utf-8</head>", EncodingAnsi, Ok, false},
    {"HeadAfterStrayByte", "\xB1<head>charset=utf-8</head>", EncodingAuto, "", EncodingAuto,
     FileProblem::UnknownEncoding, false},
    {"HeadAfterMeta", "<html><head><meta charset=utf-8></head>", EncodingAuto,
     "<html><head><meta charset=utf-8></head>", EncodingUtf8, Ok, false},
    {"MixedCaseMarkers", "<Head>charset=UTF-8</hEaD>", EncodingAuto, "<Head>charset=UTF-8</hEaD>",
     EncodingUtf8, Ok, false},
    {"HeadEndBeforeHead", "</head><head>charset=utf-8", EncodingAuto, "</head><head>charset=utf-8",
     EncodingAnsi, Ok, false},
    // The head is looked for in the file read as GBK: a marker counts only where a character
    // starts there. After ™ (three bytes) a "<" or "c" is the second byte of a pair; after é
    // (two) it starts a character. Without the declaration these files are no clear UTF-8.
    {"HeadAfterOddBytes", "\xE2\x84\xA2 \xE2\x84\xA2<head>charset=utf-8</head>", EncodingAuto,
     "", EncodingAuto, FileProblem::UnknownEncoding, false},
    {"HeadAfterEvenBytes", "\xE2\x84\xA2 \xC3\xA9<head>charset=utf-8</head>", EncodingAuto,
     "\x81\x36\xBE\x34 \xA8\xA6<head>charset=utf-8</head>", EncodingUtf8, Ok, false},
    {"SecondHeadAfterOddBytes", "\xE2\x84\xA2 \xE2\x84\xA2<head><head>charset=utf-8</head>",
     EncodingAuto, "\x81\x36\xBE\x34 \x81\x36\xBE\x34<head><head>charset=utf-8</head>",
     EncodingUtf8, Ok, false},
    {"CharsetAfterOddBytes", "<head>\xE2\x84\xA2 \xE2\x84\xA2" "charset=utf-8</head>", EncodingAuto,
     "", EncodingAuto, FileProblem::UnknownEncoding, false},
    {"CharsetAfterEvenBytes", "<head>\xE2\x84\xA2 \xC3\xA9" "charset=utf-8</head>", EncodingAuto,
     "<head>\x81\x36\xBE\x34 \xA8\xA6" "charset=utf-8</head>", EncodingUtf8, Ok, false},
    // Many lowercase candidates for the declaration's first letter, and no uppercase one.
    {"LongHead", "<head>" + std::string(100000, 'c') + "charset=utf-8</head>", EncodingAuto,
     "<head>" + std::string(100000, 'c') + "charset=utf-8</head>", EncodingUtf8, Ok, false},
    // Valid UTF-8 with a multi-byte sequence, else ANSI.
    {"Utf8WithoutMark", "\xE4\xB8\xAD\xE6\x96\x87", EncodingAuto, "\xD6\xD0\xCE\xC4", EncodingUtf8,
     Ok, false},
    {"AsciiIsAnsi", "ABC", EncodingAuto, "ABC", EncodingAnsi, Ok, false},
    {"GbkIsAnsi", "\xD6\xD0\xCE\xC4", EncodingAuto, "\xD6\xD0\xCE\xC4", EncodingAnsi, Ok, false},
    {"Utf8DecomposedLetters", "Caf" "e\xCC\x81, na" "i\xCC\x88ve, u\xCC\x88" "ber, \xE4\xB8\xAD\xE6\x96\x87",
     EncodingAuto,
     "Cafe\x81\x30\xBC\x37, nai\x81\x30\xBD\x34ve, u\x81\x30\xBD\x34" "ber, \xD6\xD0\xCE\xC4",
     EncodingUtf8, Ok, false},
    {"Utf8TrailingPadding", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\0\x1A"s, EncodingAuto,
     "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4", EncodingUtf8, Ok, false, 2},
    {"Utf8ZeroThenUtf8", "\xE4\xB8\xAD\0\xE4\xB8\xAD"s, EncodingAuto, "", EncodingAuto, NotText,
     false},
    {"GbkSentenceIsAnsi", "\xD6\xD0\xCE\xC4\xB5\xC4\xCD\xF8\xD2\xB3\xC4\xDA\xC8\xDD\xBE\xCD\xD4\xDA\xD5\xE2\xC0\xEF", EncodingAuto, "\xD6\xD0\xCE\xC4\xB5\xC4\xCD\xF8\xD2\xB3\xC4\xDA\xC8\xDD\xBE\xCD\xD4\xDA\xD5\xE2\xC0\xEF", EncodingAnsi, Ok, false},
    // Named encodings.
    {"Utf8NoMarkNeeded", "AB", EncodingUtf8, "AB", EncodingUtf8, Ok, false},
    {"Utf8MarkSkipped", "\xEF\xBB\xBF" "A", EncodingUtf8, "A", EncodingUtf8, Ok, false},
    {"Utf8Named", "\xC3\xA9\xE4\xB8\xAD", EncodingUtf8, "\xA8\xA6\xD6\xD0", EncodingUtf8, Ok, false},
    {"Utf8NotIn936", "\xC3\x89", EncodingUtf8, "\x81\x30\x87\x37", EncodingUtf8, Ok, false},
    {"Utf8NamedMarkStaysApart", "e\xCC\x81", EncodingUtf8, "e\x81\x30\xBC\x37", EncodingUtf8, Ok,
     false},
    {"Utf8Malformed", "A\xE4\xB8", EncodingUtf8, "A\x84\x31\xA4\x37", EncodingUtf8, Ok, true},
    {"Utf16LeWithoutMarkFromByteZero", "A\0B\0"s, EncodingUtf16Le, "AB", EncodingUtf16Le, Ok,
     false},
    {"Utf16BeWithoutMarkFromByteZero", "\x98\x98\x76\xEE"s, EncodingUtf16Be, "\xCC\xE2\xC4\xBF",
     EncodingUtf16Be, Ok, false},
    {"Utf16LeZeroBytesAcrossUnits", "A\0\0\x4E"s, EncodingUtf16Le, "A\xD2\xBB", EncodingUtf16Le, Ok,
     false},
    {"Utf16LeOutside936", "\x3D\xD8\x00\xDE"s, EncodingUtf16Le, "\x94\x39\xFC\x36",
     EncodingUtf16Le, Ok, false},
    {"Utf16LeNoComposition", "\xFF\xFE" "e\0\x01\x03"s, EncodingUtf16Le, "e\x81\x30\xBC\x37",
     EncodingUtf16Le, Ok, false},
    {"Utf16LeUnpairedSurrogate", "\xFF\xFE\x3D\xD8" "A\0"s, EncodingUtf16Le,
     "\x84\x31\xA4\x37" "A", EncodingUtf16Le, Ok, true},
    {"Utf16LeTooShort", "\xFF\xFE" "A", EncodingUtf16Le, "", EncodingUtf16Le, Empty, true},
    {"Utf16LeOddByteReported", "\xFF\xFE" "A\0B"s, EncodingUtf16Le, "A", EncodingUtf16Le, Ok, true},
    {"Utf16BeNamed", "\xFE\xFF\x4E\x2D", EncodingUtf16Be, "\xD6\xD0", EncodingUtf16Be, Ok, false},
    {"Utf16BeOddByteReported", "\xFE\xFF\x4E\x2D\x00"s, EncodingUtf16Be, "\xD6\xD0",
     EncodingUtf16Be, Ok, true},
    {"Utf16BeOutside936", "\xFE\xFF\xD8\x3D\xDE\x00"s, EncodingUtf16Be, "\x94\x39\xFC\x36",
     EncodingUtf16Be, Ok, false},
    {"Utf16BeUnpairedSurrogate", "\xFE\xFF\xD8\x3D\0A"s, EncodingUtf16Be, "\x84\x31\xA4\x37" "A",
     EncodingUtf16Be, Ok, true},
    {"Gb18030Named", "\x81\x30\x87\x37\xD6\xD0", EncodingGb18030, "\x81\x30\x87\x37\xD6\xD0",
     EncodingGb18030, Ok, false},
    {"Big5Named", "\xA4\xA4\xA4\xE5", EncodingBig5, "\xD6\xD0\xCE\xC4", EncodingBig5, Ok, false},
    {"Big5Invalid", "\xA4", EncodingBig5, "?", EncodingBig5, Ok, true},
    // あ, the half-width ｱ (a single byte in Shift_JIS) and 丂 of JIS X 0212 (three bytes in
    // EUC-JP); 똠, which only the Unified Hangul Code has.
    {"ShiftJisNamed", "\x82\xA0\xB1", EncodingShiftJis, "\xA4\xA2\x84\x31\x97\x33",
     EncodingShiftJis, Ok, false},
    {"EucJpNamed", "\xA4\xA2\x8E\xB1\x8F\xB0\xA1", EncodingEucJp,
     "\xA4\xA2\x84\x31\x97\x33\x81\x40", EncodingEucJp, Ok, false},
    {"EucKrNamed", "\xAA\xA2\x8C\x63", EncodingEucKr, "\xA4\xA2\x82\x39\xD6\x37",
     EncodingEucKr, Ok, false},
    {"EucJpInvalid", "\x8F\xB0" "A", EncodingEucJp, "?A", EncodingEucJp, Ok, true},
    {"Utf16BeTrailingZeroUnit", "\xFE\xFF\0A\0\0"s, EncodingUtf16Be, "A", EncodingUtf16Be, Ok,
     false, 2},
    {"Utf16LeZeroUnitsAndOddZero", "\xFF\xFE" "A\0\0\0\0"s, EncodingUtf16Le, "A", EncodingUtf16Le,
     Ok, false, 3},
    // 1A 1A is U+1A1A, a character, and 1A 00 is U+001A: content, not padding.
    {"Utf16LeEofMarkBytesAfterZeroUnit", "\xFF\xFE" "A\0\0\0\x1A\x1A"s, EncodingUtf16Le, "",
     EncodingUtf16Le, NotText, false},
    {"Utf16BeEofMarkUnitAfterZeroUnit", "\xFE\xFF\0A\0\0\0\x1A"s, EncodingAuto, "",
     EncodingUtf16Be, NotText, false},
    {"AnsiKeepsUtf8Mark", "\xEF\xBB\xBF" "A", EncodingAnsi, "\xEF\xBB\xBF" "A", EncodingAnsi, Ok,
     false},
    // Where the text ends. Content after the end makes the file unsafe to convert.
    {"AnsiZeroThenText", "A\0B"s, EncodingAnsi, "", EncodingAnsi, NotText, false},
    {"AnsiEofMarkThenText", "A\x1A" "B", EncodingAnsi, "", EncodingAnsi, NotText, false},
    {"AnsiLeadZeroThenText", "A\xD6\0B"s, EncodingAnsi, "", EncodingAnsi, NotText, false},
    {"AnsiEofMarkAsTrailByte", "A\xD6\x1A" "B", EncodingAnsi, "A\xD6\x1A" "B", EncodingAnsi, Ok,
     false},
    {"AnsiTrailingEofMark", "AB\x1A", EncodingAnsi, "AB", EncodingAnsi, Ok, false, 1},
    {"AnsiTrailingZeros", "AB\0\0\x1A"s, EncodingAuto, "AB", EncodingAnsi, Ok, false, 3},
    {"Gb18030TrailingEofMark", "\x81\x30\x87\x37\x1A", EncodingGb18030, "\x81\x30\x87\x37",
     EncodingGb18030, Ok, false, 1},
    {"Big5TrailingZero", "\xA4\xA4\0"s, EncodingBig5, "\xD6\xD0", EncodingBig5, Ok, false, 1},
    // In Shift_JIS, EUC-JP and EUC-KR no character holds a zero byte or 0x1A: the first one ends
    // the text, also after a single-byte katakana; a lead byte before it is no character.
    {"ShiftJisKanaThenEofMark", "\xB1\x1A", EncodingShiftJis, "\x84\x31\x97\x33",
     EncodingShiftJis, Ok, false, 1},
    {"ShiftJisKanaEofMarkThenText", "\xB1\x1A" "B", EncodingShiftJis, "", EncodingShiftJis,
     NotText, false},
    {"EucKrLeadBeforeTrailingZero", "A\xB0\0"s, EncodingEucKr, "A?", EncodingEucKr, Ok, true, 1},
    // The lead byte whose pair a zero cuts is left out too.
    {"AnsiLeadBeforeTrailingZero", "A\xD6\0"s, EncodingAnsi, "A", EncodingAnsi, Ok, false, 2},
    {"AnsiOnlyEofMark", "\x1A", EncodingAnsi, "", EncodingAnsi, Empty, false, 1},
    {"BinaryDetected", "\x7F" "ELF\x02\x01\x01\0\0\0\0\0\x03\0>\0"s, EncodingAuto, "", EncodingAuto,
     NotText, false},
    {"Utf16WithoutMarkReadAsAnsi", "A\0B\0"s, EncodingAnsi, "", EncodingAnsi, NotText, false},
    {"Utf8ZeroThenText", "A\0B"s, EncodingUtf8, "", EncodingUtf8, NotText, false},
    {"Utf8TrailingZero", "A\0"s, EncodingUtf8, "A", EncodingUtf8, Ok, false, 1},
    {"Utf16LeZeroUnitThenText", "\xFF\xFE" "A\0\0\0B\0"s, EncodingUtf16Le, "", EncodingUtf16Le,
     NotText, false},
    {"Utf16BeZeroUnitThenText", "\xFE\xFF\0A\0\0\0B"s, EncodingUtf16Be, "", EncodingUtf16Be,
     NotText, false},
    {"Utf16BeZeroUnitThenUnpairedSurrogate", "\xFE\xFF\0A\0\0\xD8\x3D"s, EncodingUtf16Be, "",
     EncodingUtf16Be, NotText, false},
};
// clang-format on

TEST(InputDecodeTest, DecodeTextCases) {
    for (const auto& c : kReadCases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = DecodeText(c.file, c.requested);
        EXPECT_BYTES_EQ(c.text, r.text.str());
        EXPECT_EQ(c.encoding, r.encoding);
        EXPECT_EQ(c.problem, r.problem);
        EXPECT_EQ(c.replaced, r.loss.count > 0);
        EXPECT_EQ(c.dropped, r.dropped.count);
        if (c.dropped > 0) {
            EXPECT_EQ(LossReport::DroppedPadding, r.dropped.kind);
            EXPECT_EQ(c.encoding, r.dropped.encoding);
        }
    }
}

// Files larger than a page and than the blocks the end of the text is searched in, with the
// bytes that end it in later blocks; one 0x1A is the second byte of a pair and ends nothing.
TEST(InputDecodeTest, TextEndsFarIntoLargeFiles) {
    const std::string a(100000, 'A');
    const std::string pair = "\xD6\x1A"; // lead byte, then 0x1A as its second byte
    struct Case {
        const char* name;
        std::string file;
        std::string text;
        FileProblem problem;
        std::size_t dropped;
    } cases[] = {
        {"MarkThenPadding", a + a + "\x1A\0\x1A"s, a + a, Ok, 3},
        {"MarkThenText", a + "\x1A" + a, "", NotText, 0},
        {"PairThenMark", a + pair + a + "\x1A", a + pair + a, Ok, 1},
        {"PairThenZeroThenText", a + pair + a + "\0B"s, "", NotText, 0},
        {"ZeroInSecondPlaceThenPadding", a + a + "\xD6\0\0"s, a + a, Ok, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = DecodeText(c.file, EncodingAnsi);
        EXPECT_EQ(c.problem, r.problem);
        EXPECT_TRUE(c.text == r.text.str()) << r.text.size();
        EXPECT_EQ(c.dropped, r.dropped.count);
    }
}

// Padding of a block (kPaddingBinaryBytes) or more that outweighs the text is no text file's: a
// file preallocated or left full of zeros by a crash, a disk image. Less is reported and kept out.
TEST(InputDecodeTest, MostlyPaddingIsBinary) {
    const std::size_t block = kPaddingBinaryBytes;
    const std::string zeros(block, '\0');
    const std::string a = "A";
    const std::string longText(block + 10, 'A');
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95";
    struct Case {
        const char* name;
        std::string file;
        TextEncoding requested;
        FileProblem problem;
        std::size_t dropped;
    } cases[] = {
        {"PaddedToJustUnderABlock", a + zeros.substr(1), EncodingAuto, Ok, block - 1},
        {"ABlockAfterAByte", a + zeros, EncodingAuto, NotText, 0},
        {"ABlockAfterAByteNamed", a + zeros, EncodingAnsi, NotText, 0},
        {"EofMarksFillingABlock", a + std::string(block, '\x1A'), EncodingGb18030, NotText, 0},
        {"ABlockAfterUtf8", utf8 + zeros, EncodingAuto, NotText, 0},
        {"ABlockAfterUtf8Named", utf8 + zeros, EncodingUtf8, NotText, 0},
        {"ABlockAfterUtf16", "\xFF\xFE\x41\0"s + zeros, EncodingAuto, NotText, 0},
        {"ABlockAfterUtf16Named", "\0A"s + zeros, EncodingUtf16Be, NotText, 0},
        {"OnlyZerosUnderABlock", zeros.substr(1), EncodingAuto, Empty, block - 1},
        {"OnlyZeros", zeros, EncodingAuto, NotText, 0},
        {"OnlyZerosNamed", zeros, EncodingUtf16Le, NotText, 0},
        // Text longer than its padding stays text, however long the padding.
        {"ABlockAfterMoreText", longText + zeros, EncodingAuto, Ok, block},
        {"MoreThanTheTextAfterIt", longText + zeros + std::string(11, '\0'), EncodingAuto, NotText,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = DecodeText(c.file, c.requested);
        EXPECT_EQ(c.problem, r.problem);
        EXPECT_EQ(c.dropped, r.dropped.count);
        EXPECT_EQ(c.problem != Ok, r.text.empty());
    }
}

// Line numbers of a detected UTF-16 file count its line-feed units, not 0A bytes: 上 is U+4E0A.
TEST(InputDecodeTest, DetectedUtf16CountsLinesByUnits) {
    const std::string line = "\x0A\x4E\x77\x6D\x2F\x66\x2D\x4E\xFD\x56\x84\x76\x0E\x4F\x02\x5E"s
                             "\x02\x30\x0A\x00"s; // 上海是中国的城市。 and a line feed
    std::string file;
    for (int k = 0; k < 4; ++k) {
        file += line;
    }
    file += "\x3D\xD8"; // an unpaired surrogate on line 5
    const ReadResult r = DecodeText(file, EncodingAuto);
    ASSERT_EQ(FileProblem::None, r.problem);
    ASSERT_EQ(EncodingUtf16Le, r.encoding);
    ASSERT_EQ(1u, r.loss.count);
    ASSERT_EQ(1u, r.loss.samples.size());
    EXPECT_EQ(5u, r.loss.samples[0].line);
}

// UTF-16 text ends at its first zero unit wherever that lies (the search looks at sixteen units
// at a time); two zero bytes of neighbouring units are no zero unit.
TEST(InputDecodeTest, Utf16EndsAtItsFirstZeroUnit) {
    constexpr std::size_t kUnits = 40;
    for (std::size_t at = 0; at < kUnits; ++at) {
        SCOPED_TRACE(at);
        std::string utf16;
        for (std::size_t i = 0; i < kUnits; ++i) {
            utf16 += i < at ? "\0\x4E"s : "\0\0"s; // U+4E00 has a zero low byte
        }
        const ReadResult r = DecodeText(utf16, EncodingUtf16Le);
        EXPECT_EQ(2 * at, r.text.size());
        EXPECT_EQ(2 * (kUnits - at), r.dropped.count);
    }
}

} // namespace
} // namespace qinghe::engine
