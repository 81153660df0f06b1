#include "engine/codec/CodePage.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "support/TestSupport.h"

using namespace std::string_literals;
using qinghe::test::Hex;

namespace qinghe::codec {
namespace {

std::u16string Utf16Of(char32_t c) {
    if (c < 0x10000) {
        return std::u16string(1, static_cast<char16_t>(c));
    }
    return {static_cast<char16_t>(0xD7C0 + (c >> 10)), static_cast<char16_t>(0xDC00 | (c & 0x3FF))};
}

std::string Bytes(std::u16string_view units) {
    std::string out;
    for (char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// The code pages of their own tables (Gb18030 shares 936's).
constexpr CodePage kCodePages[] = {CodePage::Gbk, CodePage::Big5, CodePage::ShiftJis, CodePage::Uhc,
                                   CodePage::EucJp};

struct EncodeCase {
    const char* name;
    CodePage cp;
    std::u16string text;
    bool compositeCheck;
    std::string expected;
    std::size_t lost;
};

TEST(CodePageTest, Utf16ToMultiByteUsesExactTablesOnly) {
    // clang-format off
    const EncodeCase cases[] = {
        {"Ascii", CodePage::Gbk, u"AB\r\n", false, "AB\r\n", 0},
        {"Zhong936", CodePage::Gbk, u"中", false, "\xD6\xD0", 0},
        {"Zhong950", CodePage::Big5, u"中", false, "\xA4\xA4", 0},
        {"EuroIsOneByteIn936", CodePage::Gbk, u"\u20AC", false, "\x80", 0},
        {"EuroIn950", CodePage::Big5, u"\u20AC", false, "\xA3\xE1", 0},
        {"PinyinLetter", CodePage::Gbk, u"\u00E9", false, "\xA8\xA6", 0},
        // No best fit: a character the code page lacks is "?", never a look-alike.
        {"CapitalEAcuteNotLowered", CodePage::Gbk, u"\u00C9", false, "?", 1},
        {"SuperscriptTwoNotDigit", CodePage::Gbk, u"\u00B2", false, "?", 1},
        {"FullWidthQuoteNotAscii950", CodePage::Big5, u"\uFF02", false, "?", 1},
        {"NoBreakSpaceNotSpace", CodePage::Gbk, u"a\u00A0b", false, "a?b", 1},
        {"SurrogatePairIsOneChar", CodePage::Gbk, u"A\U0001F600B", false, "A?B", 1},
        {"UnpairedHighSurrogate", CodePage::Gbk, u"A\xD83D" u"B", false, "A?B", 1},
        {"UnpairedLowSurrogate", CodePage::Gbk, u"\xDE00", false, "?", 1},
        {"ZeroUnitKept", CodePage::Gbk, u"A\0B"s, false, "A\0B"s, 0},
        // The composite check: a precomposed character where the code page has one.
        {"ComposesAcute", CodePage::Gbk, u"e\u0301x", true, "\xA8\xA6x", 0},
        {"ComposesTwoMarks", CodePage::Gbk, u"u\u0308\u0301", true, "\xA8\xB6", 0},
        {"WithoutCheckMarkStaysApart", CodePage::Gbk, u"e\u0301", false, "e?", 1},
        {"NoPrecomposedCharKeepsBase", CodePage::Gbk, u"o\u0308", true, "o?", 1},
        {"MarkWithoutBase", CodePage::Gbk, u"\u0301A", true, "?A", 1},
        {"Big5HasNoPinyin", CodePage::Big5, u"e\u0301", true, "e?", 1},
        {"Kana932", CodePage::ShiftJis, u"\u3042\uFF71", false, "\x82\xA0\xB1", 0},
        {"WaveDashNotIn932", CodePage::ShiftJis, u"\u301C\uFF5E", false, "?\x81\x60", 1},
        {"NecDuplicatesWrittenAsWindowsDoes", CodePage::ShiftJis, u"\u2252\u7E8A", false,
         "\x81\xE0\xFA\x5C", 0},
        {"Hangul949", CodePage::Uhc, u"\uAC00\uAC02", false, "\xB0\xA1\x81\x41", 0},
        {"KanaEucJp", CodePage::EucJp, u"\u3042\uFF71", false, "\xA4\xA2\x8E\xB1", 0},
        {"Jisx0212EucJp", CodePage::EucJp, u"\u4E02\u00E1", false,
         "\x8F\xB0\xA1\x8F\xAB\xA1", 0},
        {"WaveDashAndFullWidthTildeInEucJp", CodePage::EucJp, u"\u301C\uFF5E", false,
         "\xA1\xC1\x8F\xA2\xB7", 0},
        {"ComposesIntoJisx0212", CodePage::EucJp, u"a\u0301", true, "\x8F\xAB\xA1", 0},
        {"ComposesIntoShiftJisKana", CodePage::ShiftJis, u"\u304B\u3099", true, "\x82\xAA", 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replacements lost;
        EXPECT_BYTES_EQ(c.expected, Utf16ToMultiByte(c.cp, c.text, c.compositeCheck, &lost));
        EXPECT_EQ(c.lost, lost.count);
    }
}

struct DecodeCase {
    const char* name;
    CodePage cp;
    std::string bytes;
    std::u16string expected;
    std::size_t lost;
};

TEST(CodePageTest, MultiByteToUtf16ReplacesInvalidSequences) {
    // clang-format off
    const DecodeCase cases[] = {
        {"Pair", CodePage::Gbk, "A\xD6\xD0", u"A中", 0},
        {"Big5Pair", CodePage::Big5, "\xA4\xA4", u"中", 0},
        {"Big5DuplicateCode", CodePage::Big5, "\xA2\xCC", u"\u5341", 0},
        {"ZeroByteKept", CodePage::Gbk, "A\0B"s, u"A\0B"s, 0},
        {"StrayLeadKeepsLineBreak", CodePage::Gbk, "\x81\r\nB", u"?\r\nB", 1},
        {"StrayLeadKeepsZero", CodePage::Gbk, "\x81\0"s, u"?\0"s, 1},
        {"LeadAtEnd", CodePage::Gbk, "A\xD6", u"A?", 1},
        {"LeadBeforeNonTrail", CodePage::Gbk, "\x81\xFF", u"?\uF8F5", 1},
        {"LeadBeforeNonTrail950", CodePage::Big5, "\xF9\xFF" "A", u"?\uF8F8" "A", 1},
        {"UnassignedPairIsOneChar", CodePage::Big5, "\xA3\xC0" "A", u"?A", 1},
        {"SingleByteFF936", CodePage::Gbk, "\xFF", u"\uF8F5", 0},
        // Half-width katakana are single bytes: a byte after one starts a character of its own.
        {"KanaThenPair932", CodePage::ShiftJis, "\xB1\x82\xA0", u"\uFF71\u3042", 0},
        {"TrailBelow80In932", CodePage::ShiftJis, "\x83\x41\x81\x5C", u"\u30A2\u2015", 0},
        {"LeadBeforeLineBreak932", CodePage::ShiftJis, "\x82\n", u"?\n", 1},
        {"WindowsSingleBytes932", CodePage::ShiftJis, "\x80\xA0\xFD", u"\u0080\uF8F0\uF8F1", 0},
        {"UserDefined949", CodePage::Uhc, "\xC9\xA1\xFF", u"\uE000\uF8F7", 0},
        {"ThreeBytesEucJp", CodePage::EucJp, "\x8F\xB0\xA1" "A", u"\u4E02" "A", 0},
        {"UnassignedThreeBytesAreOne", CodePage::EucJp, "\x8F\xA1\xA1" "A", u"?A", 1},
        {"ShortThreeBytesKeepAscii", CodePage::EucJp, "\x8F\xB0" "A\x8F", u"?A?", 2},
        {"NecRowNotInEucJp", CodePage::EucJp, "\xAD\xA1\xA4\xA2", u"?\u3042", 1},
        {"EmptyRowIsOnePairIn932", CodePage::ShiftJis, "\x85\x9F\x82\xA0", u"?\u3042", 1},
        {"C1ControlEucJp", CodePage::EucJp, "\x85", u"\u0085", 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replacements lost;
        const std::u16string got = MultiByteToUtf16(c.cp, c.bytes, &lost);
        EXPECT_BYTES_EQ(Bytes(c.expected), Bytes(got));
        EXPECT_EQ(c.lost, lost.count);
    }
}

// Our UTF-8 decoding must replace exactly as ICU does: one U+FFFD per maximal subpart.
TEST(CodePageTest, Utf8ToUtf16MatchesIcuReplacement) {
    // clang-format off
    const std::string cases[] = {
        "", "abc", "\xE4\xB8\xAD", "\xE4\xB8", "\xE4\xB8" "A", "\xED\xA0\x80", "\xF0\x80\x80\x80",
        "\xC0\xAF", "\xF4\x90\x80\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98", "\x80\x80", "\xFE\xFF",
        "\xEF\xBF\xBD", "\xC2", "A\0B"s,
    };
    // clang-format on
    std::mt19937 rng(7);
    std::vector<std::string> inputs(std::begin(cases), std::end(cases));
    const char pool[] =
        "\x41\x00\x80\xBF\xC2\xDF\xE0\xE4\xB8\xAD\xED\xA0\xEF\xF0\x9F\xF4\x90\xF8\xFF";
    for (int i = 0; i < 3000; ++i) {
        std::string s;
        for (int k = rng() % 12; k > 0; --k) {
            s += pool[rng() % (sizeof pool - 1)];
        }
        inputs.push_back(s);
    }
    for (const auto& in : inputs) {
        SCOPED_TRACE(Hex(in));
        std::u16string expected(in.size() + 1, u'\0');
        int32_t len = 0;
        int32_t subs = 0;
        UErrorCode err = U_ZERO_ERROR;
        u_strFromUTF8WithSub(expected.data(), static_cast<int32_t>(expected.size()), &len,
                             in.data(), static_cast<int32_t>(in.size()), 0xFFFD, &subs, &err);
        ASSERT_TRUE(U_SUCCESS(err));
        expected.resize(static_cast<std::size_t>(len));
        Replacements lost;
        EXPECT_BYTES_EQ(Bytes(expected), Bytes(Utf8ToUtf16(in, &lost)));
        EXPECT_EQ(static_cast<std::size_t>(subs), lost.count);
    }
}

TEST(CodePageTest, Utf16ToUtf8WritesUnpairedSurrogateAsReplacement) {
    Replacements lost;
    EXPECT_BYTES_EQ("A\xEF\xBF\xBD"
                    "B\xEF\xBF\xBD",
                    Utf16ToUtf8(u"A\xD800"
                                u"B\xDC00",
                                &lost));
    EXPECT_EQ(2u, lost.count);
    EXPECT_BYTES_EQ("\xF0\x9F\x98\x80\xE4\xB8\xAD"
                    "\0"s,
                    Utf16ToUtf8(u"\U0001F600中\0"s));
}

TEST(CodePageTest, IsMultiByteUtf8) {
    const struct {
        std::string bytes;
        bool expected;
    } cases[] = {
        {"", false},
        {"plain ASCII text, long enough for the eight-byte steps", false},
        {"\xE4\xB8\xAD", true},
        {"abcdefghij\xC3\xA9", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xEF\xBC\x8C\xE3\x80\x82", true},
        {"A\0\xE4\xB8\xAD"s, true},
        {"\xE4\xB8\xAD\xD6\xD0", false},
        {"\xD6\xD0", false},
        {"\xE4\xB8", false},
        {"\xED\xA0\x80", false},
        {"\xE0\x80\x80", false},
        {"\xC0\xAF", false},
        {"\xF4\x90\x80\x80", false},
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        EXPECT_EQ(c.expected, IsMultiByteUtf8(c.bytes));
    }
}

TEST(CodePageTest, EncodeAndDecodeChar) {
    EXPECT_EQ(0xD6D0u, EncodeChar(CodePage::Gbk, U'中'));
    EXPECT_EQ(0xA4A4u, EncodeChar(CodePage::Big5, U'中'));
    EXPECT_EQ(0u, EncodeChar(CodePage::Big5, U'这')); // Simplified only
    EXPECT_EQ(0x41u, EncodeChar(CodePage::Big5, U'A'));
    EXPECT_EQ(U'中', DecodeChar(CodePage::Gbk, 0xD6D0));
    EXPECT_EQ(U'\u20AC', DecodeChar(CodePage::Gbk, 0x80));
    EXPECT_EQ(0u, DecodeChar(CodePage::Gbk, 0x81));
    EXPECT_EQ(0u, DecodeChar(CodePage::Gbk, 0x8130));
    EXPECT_EQ(0xA451u, EncodeChar(CodePage::Big5, DecodeChar(CodePage::Big5, 0xA2CC)));
    EXPECT_EQ(0x82A0u, EncodeChar(CodePage::ShiftJis, U'あ'));
    EXPECT_EQ(0xB0A1u, EncodeChar(CodePage::Uhc, U'가'));
    EXPECT_EQ(0x8FB0A1u, EncodeChar(CodePage::EucJp, U'丂'));
    EXPECT_EQ(U'丂', DecodeChar(CodePage::EucJp, 0x8FB0A1));
    EXPECT_EQ(0u, DecodeChar(CodePage::Gbk, 0x8FB0A1));
    EXPECT_EQ(0u, EncodeChar(CodePage::ShiftJis, U'丂'));
}

// Random text from pieces that reach every branch of the fast loops: ASCII runs of eight and
// more, CJK, punctuation from blocks that hold marks, marks, characters outside the code page,
// three-byte sequences at the edges of their ranges, surrogates.
std::u16string RandomUnicode(std::mt19937& rng) {
    const std::u16string pool[] = {
        u"A",      u"\r\n",   u"ABCDEFGHIJK", u"\0"s,    u"中文",   u"中",
        u"é",      u"e",      u"\u0301",      u"\u0308", u"\u00C9", u"\U0001F600",
        u"\xD83D", u"\uFFFD", u"\u20AC",      u"\u3001", u"\u302A", u"\uFF0C",
        u"\uE000", u"\u0800", u"\uD7FF",      u"\u00B7", u"\u0100",
    };
    std::u16string s;
    for (int k = rng() % 30; k > 0; --k) {
        s += pool[rng() % std::size(pool)];
    }
    return s;
}

std::string RandomCodePageBytes(std::mt19937& rng) {
    std::string s;
    for (int k = rng() % 40; k > 0; --k) {
        switch (rng() % 5) {
        case 0:
            s += static_cast<char>(rng() % 0x80);
            break;
        case 1:
            s += static_cast<char>(0x80 + rng() % 0x80);
            break;
        case 2:
            s += "ABCDEFGHIJ";
            break;
        default:
            s += static_cast<char>(0x81 + rng() % 0x7E);
            s += static_cast<char>(0x40 + rng() % 0xBF);
        }
    }
    return s;
}

// A copy of bytes in a heap block of exactly their size, so that the address sanitizer catches a
// read past the end (a std::string has a terminator and often spare capacity there).
class ExactCopy {
public:
    explicit ExactCopy(std::string_view bytes)
        : data_(new char[bytes.size()]), size_(bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), data_.get());
    }
    operator std::string_view() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_;
};

// The direct whole-file conversions give exactly what the two steps through UTF-16 give.
TEST(CodePageTest, DirectConversionsMatchTwoSteps) {
    std::mt19937 rng(11);
    for (int i = 0; i < 4000; ++i) {
        const CodePage cp = kCodePages[rng() % std::size(kCodePages)];
        const bool check = i % 3 != 0;
        const std::string mb = RandomCodePageBytes(rng);
        const std::u16string units = RandomUnicode(rng);
        const std::string utf8 = Utf16ToUtf8(units) + (i % 5 == 0 ? "\xE4\xB8" : "");
        SCOPED_TRACE(Hex(mb) + " / " + Hex(utf8));

        Replacements twoStep, direct;
        std::string out = "mark";
        AppendMultiByteAsUtf8(cp, ExactCopy(mb), out, &direct);
        EXPECT_BYTES_EQ("mark" + Utf16ToUtf8(MultiByteToUtf16(cp, mb, &twoStep)), out);
        EXPECT_EQ(twoStep.count > 0, direct.count > 0);

        out.clear();
        AppendMultiByteAsUtf16Le(cp, ExactCopy(mb), out);
        EXPECT_BYTES_EQ(Bytes(MultiByteToUtf16(cp, mb)), out);

        twoStep = direct = {};
        out.clear();
        AppendUtf8AsMultiByte(cp, ExactCopy(utf8), check, out, &direct);
        EXPECT_BYTES_EQ(Utf16ToMultiByte(cp, Utf8ToUtf16(utf8, &twoStep), check, &twoStep), out);
        EXPECT_EQ(twoStep.count > 0, direct.count > 0);

        // Converting only when nothing is lost: the same bytes, or nothing when anything is.
        std::string whole = "mark";
        const bool took = AppendUtf8AsMultiByteIfWhole(cp, ExactCopy(utf8), check, whole);
        EXPECT_EQ(direct.count == 0, took);
        EXPECT_BYTES_EQ(took ? "mark" + out : "mark", whole);

        // Detection and conversion in one pass agree with the check and the conversion apart.
        std::string detected = "mark";
        const bool isUtf8 = AppendUtf8AsMultiByteIfUtf8(cp, ExactCopy(utf8), check, detected);
        EXPECT_EQ(IsMultiByteUtf8(ExactCopy(utf8)), isUtf8);
        EXPECT_BYTES_EQ(isUtf8 ? "mark" + out : "mark", detected);

        twoStep = direct = {};
        out.clear();
        AppendUtf16LeAsMultiByte(cp, ExactCopy(Bytes(units) + "\x41"), check, out, &direct);
        EXPECT_BYTES_EQ(Utf16ToMultiByte(cp, units, check, &twoStep), out);
        EXPECT_EQ(twoStep.count, direct.count);

        out.clear();
        AppendUtf8AsUtf16Le(ExactCopy(utf8), out);
        EXPECT_BYTES_EQ(Bytes(Utf8ToUtf16(utf8)), out);
        out.clear();
        AppendUtf16LeAsUtf8(ExactCopy(Bytes(units)), out);
        EXPECT_BYTES_EQ(Utf16ToUtf8(units), out);
    }
}

void ExpectSameReplacements(const Replacements& expected, const Replacements& actual) {
    EXPECT_EQ(expected.count, actual.count);
    for (std::size_t k = 0; k < std::min(expected.Kept(), actual.Kept()); ++k) {
        EXPECT_EQ(expected.first[k].offset, actual.first[k].offset) << k;
        EXPECT_EQ(expected.first[k].character, actual.first[k].character) << k;
    }
}

// Long texts, so that the fast loops fill their output block again and again and meet the block's
// end with every kind of byte: long stretches of pairs (the most growth to UTF-8), of ASCII (the
// most to UTF-16) and of mixed random bytes, including stray lead bytes and a cut-off pair last.
// The same for UTF-8 to the code page.
TEST(CodePageTest, DirectConversionsMatchTwoStepsOnLongTexts) {
    std::mt19937 rng(7);
    for (const CodePage cp : kCodePages) {
        for (int i = 0; i < 8; ++i) {
            std::string mb;
            while (mb.size() < 100000) {
                switch (rng() % 3) {
                case 0:
                    mb.append(1 + rng() % 3000, 'a');
                    break;
                case 1:
                    for (int k = rng() % 2000; k > 0; --k) {
                        mb += "\xA4\xA4"; // a pair in both code pages
                    }
                    break;
                default:
                    mb += RandomCodePageBytes(rng);
                }
            }
            mb.resize(mb.size() - rng() % 2); // sometimes ends inside a pair
            SCOPED_TRACE(i);

            Replacements twoStep, direct;
            std::string out = "mark";
            AppendMultiByteAsUtf8(cp, ExactCopy(mb), out, &direct);
            EXPECT_BYTES_EQ("mark" + Utf16ToUtf8(MultiByteToUtf16(cp, mb, &twoStep)), out);
            EXPECT_EQ(twoStep.count, direct.count);

            out.clear();
            AppendMultiByteAsUtf16Le(cp, ExactCopy(mb), out);
            EXPECT_BYTES_EQ(Bytes(MultiByteToUtf16(cp, mb)), out);

            // UTF-8 the same way: long stretches of ASCII and of CJK, and random pieces with
            // marks, characters outside the code page and ill-formed bytes among them.
            std::u16string units;
            while (units.size() < 60000) {
                switch (rng() % 3) {
                case 0:
                    units.append(1 + rng() % 3000, u'a');
                    break;
                case 1:
                    units.append(1 + rng() % 3000, u'中');
                    break;
                default:
                    units += RandomUnicode(rng);
                }
            }
            // UTF-16 to UTF-8 over the same long text, a unit at a time against the fast loop.
            Replacements expected, fast;
            out.clear();
            AppendUtf16LeAsUtf8(ExactCopy(Bytes(units)), out, &fast);
            EXPECT_BYTES_EQ(Utf16ToUtf8(units, &expected), out);
            ExpectSameReplacements(expected, fast);
            std::string utf8 = Utf16ToUtf8(units);
            utf8.resize(utf8.size() - rng() % 2); // sometimes ends inside a sequence
            for (const bool check : {true, false}) {
                twoStep = direct = {};
                out.clear();
                AppendUtf8AsMultiByte(cp, ExactCopy(utf8), check, out, &direct);
                EXPECT_BYTES_EQ(Utf16ToMultiByte(cp, Utf8ToUtf16(utf8, &twoStep), check, &twoStep),
                                out);
                // The two steps count an ill-formed sequence twice: as U+FFFD, then as "?".
                EXPECT_EQ(twoStep.count > 0, direct.count > 0);
                std::string detected;
                const bool isUtf8 =
                    AppendUtf8AsMultiByteIfUtf8(cp, ExactCopy(utf8), check, detected);
                EXPECT_EQ(IsMultiByteUtf8(utf8), isUtf8);
                EXPECT_BYTES_EQ(isUtf8 ? out : "", detected);
            }
        }
    }
}

// The fast loops against the conversions one character at a time, for every two-byte code of each
// code page (and every three bytes after EUC-JP's 8F) and every byte sequence of up to three bytes
// read as UTF-8, each inside running text (so that the fast loops, not the careful code they leave
// the last bytes to, meet it), at an even and an odd offset, with the places they report.
TEST(CodePageTest, FastLoopsMatchOneCharacterAtATimeExhaustive) {
    const std::string before[] = {"abcdefghij\xB0\xA1", "abcdefghi\xB0\xA1"};
    const std::string after = "\xB0\xA1klmnopqrstuvw";
    std::vector<std::pair<CodePage, std::string>> sequences;
    for (const CodePage cp : {CodePage::Gbk, CodePage::Big5, CodePage::Gb18030, CodePage::ShiftJis,
                              CodePage::Uhc, CodePage::EucJp}) {
        for (unsigned code = 0x8000; code < 0x10000; ++code) {
            sequences.emplace_back(
                cp, std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
        }
    }
    for (unsigned code = 0x8FA100; code < 0x900000; ++code) {
        sequences.emplace_back(CodePage::EucJp,
                               std::string{'\x8F', static_cast<char>(code >> 8 & 0xFF),
                                           static_cast<char>(code & 0xFF)});
    }
    for (const auto& [cp, sequence] : sequences) {
        const std::string bytes = before[sequence.back() & 1] + sequence + after;
        Replacements expected;
        const std::u16string units = MultiByteToUtf16(cp, bytes, &expected);
        for (int form = 0; form < 3; ++form) {
            Replacements fast;
            std::string out;
            if (form == 0) {
                AppendMultiByteAsUtf8(cp, ExactCopy(bytes), out, &fast);
                ASSERT_EQ(Utf16ToUtf8(units), out) << Hex(sequence);
            } else if (form == 1) {
                AppendMultiByteAsUtf16Le(cp, ExactCopy(bytes), out, &fast);
                ASSERT_EQ(Bytes(units), out) << Hex(sequence);
            } else {
                AppendMultiByteAsUtf16Be(cp, ExactCopy(bytes), out, &fast);
                std::string le = Bytes(units);
                for (std::size_t k = 0; k + 1 < le.size(); k += 2) {
                    std::swap(le[k], le[k + 1]);
                }
                ASSERT_EQ(le, out) << Hex(sequence);
            }
            SCOPED_TRACE(testing::Message() << Hex(sequence) << " form " << form);
            ExpectSameReplacements(expected, fast);
        }
    }
    const std::string tails[] = {"", "\x80", "\xBF", "\x80\x80", "\xBF\xBF"};
    for (unsigned lead = 0x80; lead < 0x100; ++lead) {
        for (unsigned second = 0; second < 0x100; ++second) {
            for (const std::string& tail : tails) {
                const std::string sequence =
                    std::string{static_cast<char>(lead), static_cast<char>(second)} + tail;
                const std::string bytes = before[second % 2] + sequence + "abcdefghijklmnop";
                Replacements expected, fast;
                const std::u16string units = Utf8ToUtf16(bytes, &expected);
                std::string out;
                AppendUtf8AsUtf16Le(ExactCopy(bytes), out, &fast);
                ASSERT_EQ(Bytes(units), out) << Hex(sequence);
                SCOPED_TRACE(Hex(sequence));
                ExpectSameReplacements(expected, fast);
                for (const CodePage cp : {CodePage::Gbk, CodePage::Gb18030}) {
                    out.clear();
                    fast = {};
                    AppendUtf8AsMultiByte(cp, ExactCopy(bytes), false, out, &fast);
                    Replacements twoSteps;
                    ASSERT_EQ(Utf16ToMultiByte(cp, units, false, &twoSteps), out) << Hex(sequence);
                    EXPECT_EQ(twoSteps.count + expected.count > 0, fast.count > 0);
                }
            }
        }
    }
    // UTF-16 to UTF-8: every unit, and every unit after a lead surrogate, after ASCII, a
    // two-byte and a three-byte character and before more ASCII, in both byte orders.
    for (char32_t first = 0; first < 0x10000; ++first) {
        const bool lead = first >= 0xD800 && first < 0xDC00;
        for (char32_t second = lead ? 0xD800 : 0; second < (lead ? 0xE000 : 1); ++second) {
            std::u16string units = u"abcdefgh\u00E9\u4E2D";
            units += static_cast<char16_t>(first);
            if (lead) {
                units += static_cast<char16_t>(second);
            }
            units += u"ijklmnopqrstuvwx";
            Replacements expected;
            const std::string utf8 = Utf16ToUtf8(units, &expected);
            std::string le = Bytes(units);
            std::string be = le;
            for (std::size_t k = 0; k + 1 < be.size(); k += 2) {
                std::swap(be[k], be[k + 1]);
            }
            Replacements fastLe, fastBe;
            std::string outLe, outBe;
            AppendUtf16LeAsUtf8(ExactCopy(le), outLe, &fastLe);
            AppendUtf16BeAsUtf8(ExactCopy(be), outBe, &fastBe);
            ASSERT_EQ(utf8, outLe) << Hex(le);
            ASSERT_EQ(utf8, outBe) << Hex(be);
            SCOPED_TRACE(Hex(le));
            ExpectSameReplacements(expected, fastLe);
            ExpectSameReplacements(expected, fastBe);
        }
    }
}

// The text form (Gb18030) the same way: UTF-8 to the text in one pass and through UTF-16, and the
// text to UTF-8 directly and through UTF-16.
TEST(CodePageTest, TextFormConversionsMatchTwoSteps) {
    std::mt19937 rng(5);
    const std::string pool[] = {"A",        "\r\n",     "\xE4\xB8\xAD", "e",
                                "\xCC\x81", "\xC3\x89", "\xE4\xB8",     "\xF0\x9F\x98\x80",
                                "\xFF",     "\0"s,      "\xD6\xD0",     "\x81"};
    for (int i = 0; i < 3000; ++i) {
        std::string bytes;
        for (int k = rng() % 30; k > 0; --k) {
            bytes += pool[rng() % std::size(pool)];
        }
        SCOPED_TRACE(Hex(bytes));
        Replacements onePass, twoSteps;
        std::string text;
        AppendUtf8AsMultiByte(CodePage::Gb18030, bytes, false, text, &onePass);
        EXPECT_BYTES_EQ(
            Utf16ToMultiByte(CodePage::Gb18030, Utf8ToUtf16(bytes, &twoSteps), false, &twoSteps),
            text);
        EXPECT_EQ(twoSteps.count > 0, onePass.count > 0);
        std::string utf8;
        AppendMultiByteAsUtf8(CodePage::Gb18030, bytes, utf8);
        EXPECT_BYTES_EQ(Utf16ToUtf8(MultiByteToUtf16(CodePage::Gb18030, bytes)), utf8);
    }
}

// The mark table made at build time, against ICU's properties of the library the tests run with.
TEST(CodePageTest, CombiningMarksMatchIcuExhaustive) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const bool icu = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
        ASSERT_EQ(IsCombiningMark(static_cast<char32_t>(c)), icu) << std::hex << c;
    }
    EXPECT_FALSE(IsCombiningMark(0x110000));
}

// Every code of the Windows code pages, in both directions, against ICU's converter of the same
// table: every single byte from 0x80, every pair after a byte that leads one, every BMP character.
// ICU's Windows-31J lacks five single bytes that Windows' 932 maps (see CodePageWindowsTest).
TEST(CodePageTest, TablesMatchIcuExhaustive) {
    struct Reference {
        CodePage cp;
        const char* name;
        std::vector<std::pair<unsigned, char16_t>> added;
        std::size_t pairs;
    };
    const Reference tables[] = {
        {CodePage::Gbk, "windows-936-2000", {}, 21000},
        {CodePage::Big5, "windows-950-2000", {}, 19000},
        {CodePage::ShiftJis,
         "ibm-943_P15A-2003",
         {{0x80, u'\u0080'},
          {0xA0, u'\uF8F0'},
          {0xFD, u'\uF8F1'},
          {0xFE, u'\uF8F2'},
          {0xFF, u'\uF8F3'}},
         9000},
        {CodePage::Uhc, "windows-949-2000", {}, 17000},
    };
    for (const Reference& table : tables) {
        SCOPED_TRACE(table.name);
        const CodePage cp = table.cp;
        UErrorCode err = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open(table.name, &err);
        ASSERT_TRUE(U_SUCCESS(err));
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_setFallback(cnv, false);
        auto added = [&](auto matches) {
            const auto it = std::find_if(table.added.begin(), table.added.end(), matches);
            return it != table.added.end() ? std::optional(*it) : std::nullopt;
        };
        // The one character ICU (or Windows' addition) decodes a code to, or 0.
        auto expected = [&](unsigned code) -> char16_t {
            if (const auto add = added([code](const auto& a) { return a.first == code; })) {
                return add->second;
            }
            const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            const bool pair = code >= 0x100;
            UChar icu[4];
            UErrorCode e = U_ZERO_ERROR;
            ucnv_resetToUnicode(cnv);
            const int32_t len =
                ucnv_toUChars(cnv, icu, 4, pair ? bytes : bytes + 1, pair ? 2 : 1, &e);
            return U_SUCCESS(e) && len == 1 ? icu[0] : 0;
        };
        std::size_t pairs = 0;
        for (unsigned lead = 0x80; lead < 0x100; ++lead) {
            const char16_t single = expected(lead);
            ASSERT_EQ(single, DecodeChar(cp, lead)) << std::hex << lead;
            if (single != 0) {
                continue; // a single-byte character leads no pair
            }
            for (unsigned trail = 0x40; trail < 0x100; ++trail) {
                const unsigned code = lead << 8 | trail;
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const char16_t ours = MultiByteToUtf16(cp, std::string_view(bytes, 2)).front();
                ASSERT_EQ(expected(code), DecodeChar(cp, code)) << std::hex << code;
                ASSERT_EQ(DecodeChar(cp, code) != 0 ? DecodeChar(cp, code) : u'?', ours)
                    << std::hex << code;
                pairs += DecodeChar(cp, code) != 0 ? 1 : 0;
            }
        }
        EXPECT_GT(pairs, table.pairs);
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (U16_IS_SURROGATE(c)) {
                continue;
            }
            const char16_t unit = static_cast<char16_t>(c);
            const std::string ours = Utf16ToMultiByte(cp, std::u16string_view(&unit, 1), false);
            const unsigned code = EncodeChar(cp, c);
            if (code == 0) {
                ASSERT_EQ("?", ours) << std::hex << unsigned(c);
                continue;
            }
            // Round trip, and ICU without fallbacks agrees.
            ASSERT_EQ(c, DecodeChar(cp, code)) << std::hex << unsigned(c);
            if (const auto add = added([c](const auto& a) { return a.second == c; })) {
                ASSERT_EQ(std::string(1, static_cast<char>(add->first)), ours);
                continue;
            }
            char icu[4];
            err = U_ZERO_ERROR;
            ucnv_resetFromUnicode(cnv);
            const int32_t len = ucnv_fromUChars(cnv, icu, 4, &unit, 1, &err);
            ASSERT_EQ(std::string(icu, static_cast<std::size_t>(len)), ours)
                << std::hex << unsigned(c);
        }
        ucnv_close(cnv);
    }
}

// No character of Shift_JIS, EUC-JP or EUC-KR (949) holds a byte below 0x40 after its first: a
// piece of a file cut after a line feed never ends inside one, a zero byte or 0x1A never belongs
// to one, and CR and LF bytes are only ever line breaks.
TEST(CodePageTest, NoJapaneseOrKoreanCharacterHoldsAControlByte) {
    for (const CodePage cp : {CodePage::ShiftJis, CodePage::Uhc, CodePage::EucJp}) {
        std::size_t characters = 0;
        for (unsigned code = 0x8000; code < 0x900000; ++code) {
            if (code == 0x10000) {
                code = 0x8F0000; // EUC-JP's three-byte codes
            }
            if (DecodeChar(cp, code) == 0) {
                continue;
            }
            ++characters;
            for (unsigned rest = code; rest > 0xFF; rest >>= 8) {
                ASSERT_GE(rest & 0xFF, 0x40u) << std::hex << code;
            }
        }
        EXPECT_GT(characters, 7000u);
    }
}

// What ICU's NFC makes of a run of characters.
std::u16string Nfc(const std::u16string& units) {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    std::u16string out(units.size() * 4 + 8, u'\0');
    const int32_t len = unorm2_normalize(nfc, units.data(), static_cast<int32_t>(units.size()),
                                         out.data(), static_cast<int32_t>(out.size()), &err);
    out.resize(U_SUCCESS(err) ? static_cast<std::size_t>(len) : 0);
    return out;
}

// The composite check: a base character and the marks after it are written as the character they
// compose to (NFC) where the code page has it, otherwise each on its own. Against ICU's normalizer,
// for the bases that compose into the code pages and their neighbours, with every mark of the BMP,
// and with pairs of the common marks.
TEST(CodePageTest, CompositeCheckMatchesIcuNfcExhaustive) {
    std::vector<char16_t> bases, marks, commonMarks;
    for (const auto& [first, last] : {std::pair{0x20, 0x52F}, std::pair{0x1E00, 0x1FFF},
                                      std::pair{0x2190, 0x22FF}, std::pair{0x3040, 0x30FF}}) {
        for (int c = first; c <= last; ++c) {
            if (!IsCombiningMark(static_cast<char32_t>(c))) {
                bases.push_back(static_cast<char16_t>(c));
            }
        }
    }
    for (char32_t c = 0x300; c < 0x10000; ++c) {
        if (IsCombiningMark(c)) {
            marks.push_back(static_cast<char16_t>(c));
            if (c < 0x370 || c == 0x3099 || c == 0x309A) {
                commonMarks.push_back(static_cast<char16_t>(c));
            }
        }
    }
    // Each run composed once, and checked in every code page.
    std::size_t composedRuns = 0;
    auto check = [&](const std::u16string& run) {
        const std::u16string composed = Nfc(run);
        for (const CodePage cp : kCodePages) {
            const bool held = std::all_of(composed.begin(), composed.end(), [cp](char16_t u) {
                return u < 0x80 || EncodeChar(cp, u) != 0;
            });
            const std::string ours = Utf16ToMultiByte(cp, run, true);
            ASSERT_EQ(Utf16ToMultiByte(cp, held ? composed : run, false), ours)
                << static_cast<int>(cp) << ": " << Hex(Utf16ToUtf8(run));
            composedRuns += run.size() == 2 && held && composed.size() == 1 ? 1 : 0;
        }
    };
    for (char16_t base : bases) {
        for (char16_t mark : marks) {
            check({base, mark});
        }
    }
    for (char16_t base : bases) {
        if (base > 0x17F && (base < 0x3040 || base > 0x30FF)) {
            continue; // pairs of marks on the Latin letters and kana only
        }
        for (char16_t first : commonMarks) {
            for (char16_t second : commonMarks) {
                check({base, first, second});
            }
        }
    }
    EXPECT_GT(composedRuns, 100u);
}

// Shift_JIS, EUC-KR (as code page 949) and EUC-JP samples decode exactly as ICU's converters
// decode them (ICU's substitute U+001A read as U+FFFD): every sequence of one and two bytes, every
// three-byte sequence of EUC-JP's third code set, and random byte strings.
TEST(CodePageTest, JapaneseAndKoreanSamplesDecodeAsIcuDoesExhaustive) {
    for (const auto& [encoding, name] : {std::pair{SampleEncoding::ShiftJis, "Shift_JIS"},
                                         std::pair{SampleEncoding::EucKr, "windows-949-2000"},
                                         std::pair{SampleEncoding::EucJp, "EUC-JP"}}) {
        SCOPED_TRACE(name);
        UErrorCode err = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open(name, &err);
        ASSERT_TRUE(U_SUCCESS(err));
        auto icu = [cnv](const std::string& bytes) {
            ucnv_resetToUnicode(cnv);
            std::u16string units(bytes.size() * 2 + 4, u'\0');
            UErrorCode e = U_ZERO_ERROR;
            const int32_t len = ucnv_toUChars(cnv, units.data(), static_cast<int32_t>(units.size()),
                                              bytes.data(), static_cast<int32_t>(bytes.size()), &e);
            std::u32string out;
            for (int32_t i = 0; U_SUCCESS(e) && i < len;) {
                UChar32 c;
                U16_NEXT(units.data(), i, len, c);
                out.push_back(c == 0x1A || c == 0xFFFD || U_IS_SURROGATE(c)
                                  ? U'\uFFFD'
                                  : static_cast<char32_t>(c));
            }
            return out;
        };
        auto check = [&](const std::string& bytes) {
            ASSERT_EQ(icu(bytes), DecodeSample(encoding, bytes)) << Hex(bytes);
        };
        for (unsigned a = 0; a < 0x100; ++a) {
            check(std::string(1, static_cast<char>(a)));
            for (unsigned b = 0; b < 0x100; ++b) {
                const std::string pair{static_cast<char>(a), static_cast<char>(b)};
                check(pair);
                check(pair + "A");
                if (encoding == SampleEncoding::EucJp && a == 0x8F) {
                    for (unsigned c = 0x80; c < 0x100; ++c) {
                        check(pair + static_cast<char>(c) + "A");
                    }
                }
            }
        }
        std::mt19937 random(7);
        for (int k = 0; k < 100000; ++k) {
            std::string bytes(random() % 12 + 1, '\0');
            for (char& b : bytes) {
                b = static_cast<char>(random() % 4 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
            }
            check(bytes);
        }
        ucnv_close(cnv);
    }
}

// Detection reads an EUC-KR sample as the converter reads the file, as code page 949: every
// character of the converter's table decodes in the sample to that character, the Unified Hangul
// Code's syllables (똠 8C 63) too. Plain EUC-KR lacks them: read that way, Korean written on
// Windows held bad bytes and could lose to GBK, where the same bytes are rare Chinese characters.
TEST(CodePageTest, EucKrSamplesReadEveryCharacterOf949Exhaustive) {
    std::size_t characters = 0, unified = 0;
    for (unsigned code = 0x80; code < 0x10000; ++code) {
        const char32_t c = DecodeChar(CodePage::Uhc, code);
        if (c == 0 || (code > 0xFF && code < 0x8000)) {
            continue;
        }
        const std::string bytes =
            code > 0xFF ? std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}
                        : std::string(1, static_cast<char>(code));
        ASSERT_EQ(std::u32string(1, c), DecodeSample(SampleEncoding::EucKr, bytes)) << Hex(bytes);
        ++characters;
        unified += code > 0xFF && ((code >> 8) < 0xA1 || (code & 0xFF) < 0xA1) ? 1 : 0;
    }
    EXPECT_GT(characters, 17000u);
    EXPECT_EQ(8822u, unified);
}

// The text form (Gb18030) holds every Unicode scalar value: code page 936 bytes where 936 has the
// character, otherwise a four-byte sequence. Every character comes back unchanged, and as real
// GB18030 it makes a round trip (see Gb18030MatchesIconvExhaustive for the bytes themselves).
TEST(CodePageTest, Gb18030HoldsEveryScalarValueExhaustive) {
    std::size_t fourByte = 0;
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) {
            continue;
        }
        const std::u16string units = Utf16Of(c);
        Replacements lost;
        const std::string text = Utf16ToMultiByte(CodePage::Gb18030, units, false, &lost);
        ASSERT_EQ(0u, lost.count) << std::hex << unsigned(c);
        ASSERT_EQ(units, MultiByteToUtf16(CodePage::Gb18030, text, &lost))
            << std::hex << unsigned(c);
        std::string utf8;
        AppendMultiByteAsUtf8(CodePage::Gb18030, text, utf8, &lost);
        ASSERT_EQ(Utf16ToUtf8(units), utf8) << std::hex << unsigned(c);
        ASSERT_EQ(0u, lost.count) << std::hex << unsigned(c);

        const unsigned code = EncodeChar(CodePage::Gbk, c);
        ASSERT_EQ(code == 0, HoldsFourByteSequence(text)) << std::hex << unsigned(c);
        if (code != 0) {
            ASSERT_EQ(Utf16ToMultiByte(CodePage::Gbk, units, false), text)
                << std::hex << unsigned(c);
            continue;
        }
        ++fourByte;
        ASSERT_EQ(4u, text.size()) << std::hex << unsigned(c);
        ASSERT_EQ(text, Gb18030ToText(TextToGb18030(text))) << std::hex << unsigned(c);
        // Plain 936 has no place for it.
        std::string ansi;
        AppendGb18030AsMultiByte(CodePage::Gbk, text, false, ansi, &lost);
        ASSERT_EQ("?", ansi) << std::hex << unsigned(c);
        ASSERT_EQ(1u, lost.count);
        ASSERT_EQ(c, lost.first[0].character);
    }
    EXPECT_GT(fourByte, 1000000u);
}

// glibc's iconv, on whole strings of UTF-32LE or GB18030; nothing when it rejects any of it.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::optional<std::string> operator()(std::string_view bytes) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char out[32];
        char* at = out;
        std::size_t outLeft = sizeof out;
        if (iconv(cd_, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1) ||
            iconv(cd_, nullptr, nullptr, &at, &outLeft) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        return std::string(out, static_cast<std::size_t>(at - out));
    }

private:
    iconv_t cd_;
};

std::string Utf32Le(char32_t c) {
    return {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8 & 0xFF),
            static_cast<char>(c >> 16 & 0xFF), static_cast<char>(c >> 24)};
}

// Stands for no character, or several.
constexpr char32_t kNoChar = 0x110000;

// The one character of UTF-32LE bytes, or kNoChar.
char32_t OneUtf32Le(std::string_view bytes) {
    if (bytes.size() != 4) {
        return kNoChar;
    }
    const auto b = [&](int k) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[k]));
    };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

// The one character real GB18030 bytes stand for as we read them, or kNoChar.
char32_t OursOf(std::string_view gb18030) {
    Replacements lost;
    const std::u16string units =
        MultiByteToUtf16(CodePage::Gb18030, Gb18030ToText(gb18030, &lost), &lost);
    if (lost.count == 0 && units.size() == 1) {
        return units[0];
    }
    if (lost.count == 0 && units.size() == 2) {
        return 0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00);
    }
    return kNoChar;
}

// One character through ICU's GB18030 converter, which here follows an older edition (and from
// version 73 on the current one, with the older codes as fallbacks both ways).
char32_t IcuRead(UConverter* icu, std::string_view bytes) {
    UChar units[4];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_resetToUnicode(icu);
    const int32_t len =
        ucnv_toUChars(icu, units, 4, bytes.data(), static_cast<int32_t>(bytes.size()), &err);
    if (U_FAILURE(err) || len < 1 || len > 2) {
        return kNoChar;
    }
    UChar32 c;
    int32_t i = 0;
    U16_NEXT(units, i, len, c);
    return i == len ? static_cast<char32_t>(c) : kNoChar;
}

std::string IcuWrite(UConverter* icu, char32_t c) {
    const std::u16string units = Utf16Of(c);
    char bytes[8];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_resetFromUnicode(icu);
    const int32_t len = ucnv_fromUChars(icu, bytes, sizeof bytes, units.data(),
                                        static_cast<int32_t>(units.size()), &err);
    return U_SUCCESS(err) ? std::string(bytes, static_cast<std::size_t>(len)) : "";
}

// Real GB18030 against glibc's iconv, which follows the current edition: every one-, two- and
// four-byte code read and every scalar value written alike. Only where iconv has no answer do we
// give one, that of older editions (ICU's here): the four-byte codes they gave the characters that
// now have two-byte codes are read as those characters; the private-use characters they read at
// those two-byte codes are written with them (and so read back as the characters they stood for).
TEST(CodePageTest, Gb18030MatchesIconvExhaustive) {
    Iconv read("UTF-32LE", "GB18030"), write("GB18030", "UTF-32LE");
    ASSERT_TRUE(read.ok() && write.ok());
    UErrorCode err = U_ZERO_ERROR;
    UConverter* icu = ucnv_open("gb18030", &err);
    ASSERT_TRUE(U_SUCCESS(err));
    ucnv_setToUCallBack(icu, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(icu, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);

    std::size_t valid = 0, olderCodes = 0;
    auto readOne = [&](const std::string& code) {
        const std::optional<std::string> theirs = read(code);
        const char32_t ours = OursOf(code);
        if (theirs) {
            ++valid;
            ASSERT_NE(kNoChar, OneUtf32Le(*theirs)) << Hex(code);
            ASSERT_EQ(OneUtf32Le(*theirs), ours) << Hex(code);
        } else if (ours != kNoChar) {
            ++olderCodes;
            ASSERT_EQ(ours, IcuRead(icu, code)) << Hex(code);
            ASSERT_EQ(4u, code.size()) << Hex(code);
            ASSERT_EQ(2u, write(Utf32Le(ours)).value_or("").size()) << Hex(code);
        }
    };
    for (unsigned a = 0; a < 0x100; ++a) {
        ASSERT_NO_FATAL_FAILURE(readOne(std::string(1, static_cast<char>(a))));
        for (unsigned b = 0; a >= 0x81 && a < 0xFF && b < 0x100; ++b) {
            ASSERT_NO_FATAL_FAILURE(readOne({static_cast<char>(a), static_cast<char>(b)}));
        }
    }
    for (unsigned a = 0x81; a < 0xFF; ++a) {
        for (unsigned b = 0x30; b < 0x3A; ++b) {
            for (unsigned c = 0x81; c < 0xFF; ++c) {
                for (unsigned d = 0x30; d < 0x3A; ++d) {
                    ASSERT_NO_FATAL_FAILURE(readOne({static_cast<char>(a), static_cast<char>(b),
                                                     static_cast<char>(c), static_cast<char>(d)}));
                }
            }
        }
    }
    EXPECT_GT(valid, 1100000u);
    EXPECT_EQ(18u, olderCodes); // ten vertical forms, eight ideographs

    std::size_t twoByte = 0, privateUse = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) {
            continue;
        }
        const std::string text = Utf16ToMultiByte(CodePage::Gb18030, Utf16Of(c), false);
        Replacements lost;
        const std::string ours = TextToGb18030(text, &lost);
        const std::optional<std::string> theirs = write(Utf32Le(c));
        ASSERT_EQ(theirs ? 0u : 1u, lost.count) << std::hex << unsigned(c);
        if (!theirs) {
            // A private-use character of 936 at a code that means another character now.
            ++privateUse;
            ASSERT_EQ(c, lost.first[0].character) << std::hex << unsigned(c);
            ASSERT_TRUE(c >= 0xE000 && c <= 0xF8FF) << std::hex << unsigned(c);
            ASSERT_EQ(Hex(IcuWrite(icu, c)), Hex(ours)) << std::hex << unsigned(c);
            ASSERT_EQ(Hex(text), Hex(ours)) << std::hex << unsigned(c);
            ASSERT_NE(c, OursOf(ours)) << std::hex << unsigned(c);
            continue;
        }
        ASSERT_EQ(Hex(*theirs), Hex(ours)) << std::hex << unsigned(c);
        ASSERT_EQ(c, OursOf(ours)) << std::hex << unsigned(c);
        if (text.size() == 4 && ours.size() == 2) {
            ++twoByte; // a character 936 lacks, at a code where 936 has a private-use one
        } else if (text.size() == 4) {
            ASSERT_EQ(Hex(text), Hex(ours)) << std::hex << unsigned(c);
        }
    }
    ucnv_close(icu);
    EXPECT_EQ(24u, privateUse);
    EXPECT_EQ(81u + 24u, twoByte);
}

// What changed with the current edition, case by case: the characters now at two-byte codes that
// older editions read as private-use characters; those private-use characters, as old text
// holds them; and what older editions (and this program before) wrote for the characters.
// EUC-JP is the C library's: every code of one, two and three bytes reads as its iconv reads it,
// and every BMP character is written as it writes it, but for the two it writes as ASCII
// look-alikes (¥ and ‾ as \ and ~), which read back otherwise and so are no exact mapping.
TEST(CodePageTest, EucJpMatchesIconvExhaustive) {
    Iconv read("UTF-32LE", "EUC-JP"), write("EUC-JP", "UTF-32LE");
    ASSERT_TRUE(read.ok() && write.ok());
    auto check = [&](const std::string& bytes) {
        const std::optional<std::string> theirs = read(bytes);
        const std::u16string ours = MultiByteToUtf16(CodePage::EucJp, bytes);
        if (theirs && OneUtf32Le(*theirs) != kNoChar) {
            ASSERT_EQ(Utf16Of(OneUtf32Le(*theirs)), ours) << Hex(bytes);
        } else {
            ASSERT_EQ(u"?", ours.substr(0, 1)) << Hex(bytes);
        }
    };
    std::size_t threeBytes = 0;
    for (unsigned a = 0x80; a < 0x100; ++a) {
        check(std::string(1, static_cast<char>(a)));
        const bool lead = a == 0x8E || a == 0x8F || (a >= 0xA1 && a <= 0xFE);
        for (unsigned b = 0xA1; b < 0xFF && lead; ++b) {
            const std::string pair{static_cast<char>(a), static_cast<char>(b)};
            check(pair);
            for (unsigned c = 0xA1; c < 0xFF && a == 0x8F; ++c) {
                check(pair + static_cast<char>(c));
                threeBytes += read(pair + static_cast<char>(c)) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(threeBytes, 6000u);
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000) {
            continue;
        }
        const std::u16string units = Utf16Of(c);
        const std::string ours = Utf16ToMultiByte(CodePage::EucJp, units, false);
        const std::optional<std::string> theirs = write(Utf32Le(c));
        if (!theirs || c == U'\u00A5' || c == U'\u203E') {
            ASSERT_EQ("?", ours) << std::hex << unsigned(c);
        } else {
            ASSERT_EQ(Hex(*theirs), Hex(ours)) << std::hex << unsigned(c);
        }
    }
}

TEST(CodePageTest, Gb18030ReadsAndWritesTheCurrentEdition) {
    const struct {
        const char* name;
        std::u16string chars;
        std::string gb18030;
        std::u16string readBack;
        std::size_t replaced;
    } cases[] = {
        {"VerticalComma", u"\uFE10", "\xA6\xD9", u"\uFE10", 0},
        {"VerticalFormsOutOfOrder", u"\uFE11\uFE12\uFE19", "\xA6\xDB\xA6\xDA\xA6\xF3",
         u"\uFE11\uFE12\uFE19", 0},
        {"OldPrivateUseVerticalComma", u"a\uE78D", "a\xA6\xD9", u"a\uFE10", 1},
        {"Ideograph", u"\u9FB4", "\xFE\x59", u"\u9FB4", 0},
        {"OldPrivateUseIdeograph", u"\uE81E", "\xFE\x59", u"\u9FB4", 1},
        {"IdeographOutsideBmp", u"\U00020087", "\xFE\x51", u"\U00020087", 0},
        {"OldPrivateUseIdeographOutsideBmp", u"\uE816", "\xFE\x51", u"\U00020087", 1},
        {"UnchangedSince2005", u"\u1E3F\uE7C7\uFE1A", "\xA8\xBC\x81\x35\xF4\x37\x84\x31\x83\x36",
         u"\u1E3F\uE7C7\uFE1A", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Replacements lost;
        EXPECT_BYTES_EQ(c.gb18030,
                        TextToGb18030(Utf16ToMultiByte(CodePage::Gb18030, c.chars, false), &lost));
        EXPECT_EQ(c.replaced, lost.count);
        if (c.replaced != 0) {
            EXPECT_EQ(c.chars.back(), lost.first[0].character);
            EXPECT_EQ(c.chars.size() - 1, lost.first[0].offset);
        }
        lost = {};
        EXPECT_EQ(c.readBack, MultiByteToUtf16(CodePage::Gb18030, Gb18030ToText(c.gb18030, &lost)));
        EXPECT_EQ(0u, lost.count);
    }
    const struct {
        std::string older;
        std::u16string chars;
        std::string current;
    } olderCodes[] = {
        {"\x84\x31\x82\x36", u"\uFE10", "\xA6\xD9"},
        {"\x84\x31\x83\x35", u"\uFE19", "\xA6\xF3"},
        {"\x82\x35\x90\x37", u"\u9FB4", "\xFE\x59"},
        {"\x82\x35\x91\x34", u"\u9FBB", "\xFE\xA0"},
        {"\x95\x32\x90\x31", u"\U00020087", "\xFE\x51"},
    };
    for (const auto& o : olderCodes) {
        SCOPED_TRACE(Hex(o.older));
        Replacements lost;
        const std::string text = Gb18030ToText("a" + o.older + "b", &lost);
        EXPECT_EQ(u"a" + o.chars + u"b", MultiByteToUtf16(CodePage::Gb18030, text, &lost));
        EXPECT_EQ(0u, lost.count);
        EXPECT_BYTES_EQ("a" + o.current + "b", TextToGb18030(text));
    }
    // Code page 936 is Windows' own and stays as it is.
    EXPECT_EQ(u"\uE78D\uE81E\uE816", MultiByteToUtf16(CodePage::Gbk, "\xA6\xD9\xFE\x59\xFE\x51"));
    EXPECT_EQ("???", Utf16ToMultiByte(CodePage::Gbk, u"\uFE10\u9FB4\U00020087", false));
}

// The four-byte sequences change nothing for bytes 936 already gives a meaning: every single byte
// and every pair (0x80 and 0xFF included) decodes as plain 936 decodes it.
TEST(CodePageTest, Gb18030DecodesEvery936CodeAs936Exhaustive) {
    for (unsigned code = 1; code < 0x10000; ++code) {
        std::string bytes;
        if (code >= 0x100) {
            bytes += static_cast<char>(code >> 8);
        }
        bytes += static_cast<char>(code & 0xFF);
        Replacements gbkLost, textLost;
        ASSERT_EQ(MultiByteToUtf16(CodePage::Gbk, bytes, &gbkLost),
                  MultiByteToUtf16(CodePage::Gb18030, bytes, &textLost))
            << std::hex << code;
        ASSERT_EQ(gbkLost.count, textLost.count) << std::hex << code;
        // ANSI output leaves such bytes as they are, valid or not.
        std::string ansi;
        AppendGb18030AsMultiByte(CodePage::Gbk, bytes, true, ansi);
        ASSERT_EQ(bytes, ansi) << std::hex << code;
    }
    EXPECT_EQ(u"\u20AC", MultiByteToUtf16(CodePage::Gb18030, "\x80"));
    EXPECT_EQ(u"\uF8F5", MultiByteToUtf16(CodePage::Gb18030, "\xFF"));
}

// Finding a four-byte sequence: only where characters really start, wherever it lies in the
// eight-byte words the search reads.
TEST(CodePageTest, HoldsFourByteSequenceOnlyAtCharacterStarts) {
    const std::string emoji = "\x94\x39\xFC\x36";
    const struct {
        const char* name;
        std::string text;
        bool holds;
    } cases[] = {
        {"Empty", "", false},
        {"DigitAfterPair",
         "\xB5\xDA"
         "3\xD5\xC2"
         "4",
         false}, // 第3章4
        {"DigitAfterTrailLookingLikeFour",
         "\xB5\xDA"
         "3\xD5"
         "4",
         false}, // a stray lead at the end
        {"Emoji", emoji, true},
        {"PairThenEmoji", "\xD6\xD0" + emoji, true},
        {"InsidePair", "\xD6\x94\x39\xFC\x36", false}, // 94 is the trail of D6 94
        {"CutShort", "\x94\x39\xFC", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t pad = 0; pad < 10; ++pad) {
            EXPECT_EQ(c.holds, HoldsFourByteSequence(std::string(pad, 'a') + c.text + "tail"))
                << pad;
            EXPECT_EQ(c.holds, HoldsFourByteSequence(std::string(pad, ' ') + c.text)) << pad;
        }
    }
}

} // namespace
} // namespace qinghe::codec
