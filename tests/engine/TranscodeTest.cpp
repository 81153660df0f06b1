#include "engine/Transcode.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace std::string_literals;
using qinghe::test::Hex;

namespace qinghe::engine {
namespace {

ByteBuffer B(std::string bytes) {
    return ByteBuffer(std::move(bytes));
}

TEST(TranscodeTest, BytesAndText) {
    EXPECT_BYTES_EQ("A", BytesToText(B("A\0B"s)).str());
    EXPECT_BYTES_EQ("AB", BytesToText(B("AB")).str());
    EXPECT_BYTES_EQ("", BytesToText(B("\0A"s)).str());
    EXPECT_BYTES_EQ("\xD6\xD0", TextToBytes(GbkText("\xD6\xD0")).str());
}

TEST(TranscodeTest, Utf16ToTextEndsAtFirstZeroUnit) {
    const struct {
        const char* name;
        std::string utf16;
        std::string text;
    } cases[] = {
        {"TwoUnits", "A\0B\0"s, "AB"},
        {"OddByteIgnored", "A\0B"s, "A"},
        {"ZeroUnitEnds", "A\0\0\0B\0"s, "A"},
        {"ZeroBytesAcrossUnitsAreNotAZeroUnit", "A\0\0\x4E"s, "A\xD2\xBB"},
        {"Zhong", "\x2D\x4E", "\xD6\xD0"},
        {"CombiningMarkStaysApart", "e\0\x01\x03"s, "e\x81\x30\xBC\x37"},
        {"Supplementary", "\x3D\xD8\x00\xDE"s, "\x94\x39\xFC\x36"},
        {"Empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_BYTES_EQ(c.text, Utf16ToText(B(c.utf16)).str());
    }
    // A zero unit at every position of a longer buffer (the search looks at four units at once).
    for (std::size_t at = 0; at < 12; ++at) {
        std::string utf16;
        for (std::size_t i = 0; i < 12; ++i) {
            utf16 += i == at ? "\0\0"s : "\0\x4E"s; // U+4E00 has a zero low byte
        }
        SCOPED_TRACE(at);
        EXPECT_EQ(2 * at, Utf16ToText(B(utf16)).size());
    }
}

TEST(TranscodeTest, TextToUtf16AndUtf8) {
    EXPECT_BYTES_EQ("A\0B\0\0\0"s, TextToUtf16(GbkText("AB"), false).str());
    EXPECT_BYTES_EQ("A\0B\0"s, TextToUtf16(GbkText("AB"), true).str());
    EXPECT_TRUE(TextToUtf16(GbkText(""), false).empty());
    EXPECT_TRUE(TextToUtf16(GbkText(""), true).empty());
    EXPECT_BYTES_EQ("\xE4\xB8\xAD\0"s, TextToUtf8(GbkText("\xD6\xD0")).str());
    EXPECT_TRUE(TextToUtf8(GbkText("")).empty());
    EXPECT_BYTES_EQ("\xD6\xD0", Utf8ToText(B("\xE4\xB8\xAD")).str());
    EXPECT_BYTES_EQ("A", Utf8ToText(B("A\0\xE4\xB8\xAD"s)).str());
    EXPECT_BYTES_EQ("\x2D\x4E" "A\0\0\0"s, Utf8ToUtf16(B("\xE4\xB8\xAD" "A\0"s)).str());
    EXPECT_BYTES_EQ("\xE4\xB8\xAD\0A"s, Utf16ToUtf8(B("\x2D\x4E\0\0A\0"s)).str());
}

TEST(TranscodeTest, ReplacedIsReportedOnlyWhenACharacterIsLost) {
    const struct {
        const char* name;
        std::string utf8;
        std::string text;
        bool replaced;
    } cases[] = {
        {"Clean", "\xC3\xA9\xE4\xB8\xAD", "\xA8\xA6\xD6\xD0", false},
        {"NotComposed", "e\xCC\x81", "e\x81\x30\xBC\x37", false},
        {"MissingIn936IsKept", "\xC3\x89", "\x81\x30\x87\x37", false},
        {"Malformed", "A\xE4\xB8", "A\x84\x31\xA4\x37", true},
        {"LostAfterZeroDoesNotCount", "A\0\xC3\x89"s, "A", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool replaced = false;
        EXPECT_BYTES_EQ(c.text, Utf8ToText(B(c.utf8), &replaced).str());
        EXPECT_EQ(c.replaced, replaced);
    }
    bool replaced = false;
    EXPECT_BYTES_EQ("?\r\n\0"s, TextToUtf8(GbkText("\x81\r\n"), &replaced).str());
    EXPECT_TRUE(replaced);
}

// UTF-16 BE gives exactly what UTF-16 LE gives for the same units.
TEST(TranscodeTest, BigEndianIsLittleEndianInTheOtherByteOrder) {
    EXPECT_BYTES_EQ("\x4E\x2D", TextToUtf16Be(GbkText("\xD6\xD0")).str());
    EXPECT_BYTES_EQ("\xD6\xD0", Utf16BeToText(B("\x4E\x2D")).str());
    EXPECT_BYTES_EQ("A", Utf16BeToText(B("\0A\0\0\0B"s)).str());

    const std::string cases[] = {
        "\x4E\x2D\x00"s,         // odd byte count
        "\xD8\x3D\xDE\x00"s,     // outside the BMP
        "\xD8\x3D\x00\x41"s,     // unpaired lead surrogate
        "\x00\x41\xDC\x00"s,     // unpaired trail surrogate
        "\x00\x41\xD8\x3D"s,     // lead surrogate at the very end
        "\xFE\xFF\xFF\xFE\xFF\xFF", // marks and a noncharacter are characters too
        "",
    };
    for (const std::string& be : cases) {
        SCOPED_TRACE(Hex(be));
        std::string le = be;
        for (std::size_t i = 0; i + 1 < le.size(); i += 2) {
            std::swap(le[i], le[i + 1]);
        }
        bool beReplaced = false, leReplaced = false;
        const GbkText text = Utf16BeToText(B(be), &beReplaced);
        EXPECT_BYTES_EQ(Utf16ToText(B(le), &leReplaced).str(), text.str());
        EXPECT_EQ(leReplaced, beReplaced);
        std::string back = TextToUtf16Be(text).str();
        for (std::size_t i = 0; i + 1 < back.size(); i += 2) {
            std::swap(back[i], back[i + 1]);
        }
        EXPECT_BYTES_EQ(TextToUtf16(text, true).str(), back);
    }
    bool replaced = false;
    EXPECT_BYTES_EQ("\0A\0?\0" "0"s, TextToUtf16Be(GbkText("A\x81\x30"), &replaced).str());
    EXPECT_TRUE(replaced);
}

TEST(TranscodeTest, ConvertEncodingGrowsItsOutputArea) {
    // 1000 bytes need 2000: the area of 1000 grows to 1628, then 2256.
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        expected += "\0A"s;
    }
    EXPECT_BYTES_EQ(expected, ConvertEncoding(std::string(1000, 'A'), "GBK", "UTF-16BE").str());
    // A single byte needs two: one growth of 128.
    EXPECT_BYTES_EQ("\0A"s, ConvertEncoding("A", "GBK", "UTF-16BE").str());
    EXPECT_TRUE(ConvertEncoding("", "GBK", "UTF-16BE").empty());
    EXPECT_TRUE(ConvertEncoding("A", "GBK", "NO-SUCH-ENCODING").empty());
    EXPECT_TRUE(ConvertEncoding("AAAA\xFF", "GBK", "UTF-16BE").empty());
}

// The one-pass conversions give what the two steps through a UTF-16 buffer give.
TEST(TranscodeTest, OnePassMatchesTwoSteps) {
    std::mt19937 rng(5);
    const std::string pool[] = {"A", "\r\n", "\xE4\xB8\xAD", "e", "\xCC\x81", "\xC3\x89", "\xE4\xB8",
                                "\xF0\x9F\x98\x80", "\xFF", "\0"s, "\xD6\xD0", "\x81"};
    for (int i = 0; i < 3000; ++i) {
        std::string bytes;
        for (int k = rng() % 30; k > 0; --k) {
            bytes += pool[rng() % std::size(pool)];
        }
        SCOPED_TRACE(Hex(bytes));
        bool onePass = false, twoSteps = false;
        EXPECT_BYTES_EQ(Utf16ToText(Utf8ToUtf16(B(bytes), &twoSteps), &twoSteps).str(),
                        Utf8ToText(B(bytes), &onePass).str());
        if (bytes.find('\0') == std::string::npos) { // what lies after a zero is not counted
            EXPECT_EQ(twoSteps, onePass);
        }
        const GbkText text(bytes);
        EXPECT_BYTES_EQ(Utf16ToUtf8(TextToUtf16(text, false)).str(), TextToUtf8(text).str());
    }
}

// Every Unicode scalar value, all planes, in one text: UTF-8 to the text form and back out as
// UTF-8, UTF-16 LE and UTF-16 BE, and back in from each, unchanged and without a replacement.
TEST(TranscodeTest, EveryScalarValueRoundTripsExhaustive) {
    std::string utf8, utf16le;
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) {
            continue;
        }
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            utf8 += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            utf8 += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                     static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
        auto unit = [&utf16le](unsigned u) {
            utf16le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        };
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD7C0 + (c >> 10));
            unit(0xDC00 | (c & 0x3FF));
        }
    }
    std::string utf16be = utf16le;
    for (std::size_t i = 0; i < utf16be.size(); i += 2) {
        std::swap(utf16be[i], utf16be[i + 1]);
    }

    bool replaced = false;
    const GbkText text = Utf8ToText(B(utf8), &replaced);
    EXPECT_BYTES_EQ(utf8 + "\0"s, TextToUtf8(text, &replaced).str());
    EXPECT_BYTES_EQ(utf16le, TextToUtf16(text, true, &replaced).str());
    EXPECT_BYTES_EQ(utf16be, TextToUtf16Be(text, &replaced).str());
    EXPECT_BYTES_EQ(text.str(), Utf16ToText(B(utf16le), &replaced).str());
    EXPECT_BYTES_EQ(text.str(), Utf16BeToText(B(utf16be), &replaced).str());
    EXPECT_FALSE(replaced);
}

} // namespace
} // namespace qinghe::engine
