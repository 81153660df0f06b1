// The fast paths of writing: the text form (Gb18030) in Big5, Shift_JIS, EUC-KR (949) and EUC-JP,
// and UTF-8 and UTF-16 in the text form, against the conversions one character at a time, byte for
// byte and replacement for replacement (count, offsets and characters, four-byte sequences).
#include "engine/codec/CodePage.h"
#include "engine/codec/CodecDetail.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace std::string_literals;
using qinghe::test::Hex;

namespace qinghe::codec {
namespace {

constexpr CodePage kTargets[] = {CodePage::Big5, CodePage::ShiftJis, CodePage::Uhc,
                                 CodePage::EucJp};

// The text form of UTF-8.
std::string Text(std::string_view utf8) {
    std::string text;
    AppendUtf8AsMultiByte(CodePage::Gb18030, utf8, false, text);
    return text;
}

// Whether the fast path writes the text as the reference does, reporting the same replacements.
// The text is read from a block of exactly its size, so that the address sanitizer catches a read
// past its end; the output is appended behind what is there.
testing::AssertionResult SameAsOneByOne(CodePage cp, std::string_view text, bool compositeCheck) {
    Replacements expected, actual;
    std::string reference = "mark";
    detail::AppendGb18030AsOtherOneByOne(cp, text, compositeCheck, reference, expected);
    const std::vector<char> exact(text.begin(), text.end());
    std::string out = "mark";
    AppendGb18030AsMultiByte(cp, {exact.data(), exact.size()}, compositeCheck, out, &actual);
    auto failure = [&]() {
        return testing::AssertionFailure() << "code page " << static_cast<int>(cp) << ", check "
                                           << compositeCheck << ", text " << Hex(text) << ": ";
    };
    if (out != reference) {
        return failure() << "wrote " << Hex(out) << ", expected " << Hex(reference);
    }
    if (actual.count != expected.count || actual.fourByteSequences != 0) {
        return failure() << actual.count << " replacements, expected " << expected.count;
    }
    for (std::size_t k = 0; k < expected.Kept(); ++k) {
        if (actual.first[k].offset != expected.first[k].offset ||
            actual.first[k].character != expected.first[k].character) {
            return failure() << "replacement " << k << " at " << actual.first[k].offset << " U+"
                             << std::hex << unsigned{actual.first[k].character} << ", expected at "
                             << std::dec << expected.first[k].offset << " U+" << std::hex
                             << unsigned{expected.first[k].character};
        }
    }
    return testing::AssertionSuccess();
}

// The fast path leaves every combining mark to the careful path, which composes it with the
// character before, because no code page has one.
TEST(CodePageEncodeTest, NoCodePageHasACombiningMarkExhaustive) {
    for (const CodePage cp : kTargets) {
        for (char32_t c = 0x300; c < 0x10000; ++c) {
            ASSERT_FALSE(IsCombiningMark(c) && EncodeChar(cp, c) != 0)
                << static_cast<int>(cp) << " U+" << std::hex << unsigned{c};
        }
    }
}

// Every two bytes from 80 00 (the pairs of 936, pairs it lacks, bad trail bytes, a lead byte before
// a digit or ASCII, 0x80 and 0xFF), every four-byte code of the BMP, and for each first byte the
// four-byte codes at the corners of its range (the supplementary planes' from 90 30 81 30, codes
// no character has): each inside running text, far enough from its end for the fast path to meet
// it, between two pairs, and between a letter and a combining mark (so that a base character meets
// the composite check, and a mark the letter before it).
TEST(CodePageEncodeTest, FastPathMatchesOneByOneExhaustive) {
    std::vector<std::string> sequences;
    for (unsigned code = 0x8000; code < 0x10000; ++code) {
        sequences.push_back({static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
    }
    auto four = [](unsigned a, unsigned b, unsigned c, unsigned d) {
        return std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                           static_cast<char>(d)};
    };
    for (unsigned index = 0; index < 39420; ++index) { // the BMP's, from 81 30 81 30
        sequences.push_back(four(0x81 + index / 12600, 0x30 + index / 1260 % 10,
                                 0x81 + index / 10 % 126, 0x30 + index % 10));
    }
    for (unsigned first = 0x81; first < 0xFF; ++first) {
        for (unsigned third : {0x81u, 0xFEu}) {
            for (unsigned fourth : {0x30u, 0x39u}) {
                sequences.push_back(four(first, 0x30, third, fourth));
                sequences.push_back(four(first, 0x39, third, fourth));
            }
        }
    }
    const std::string letters(24, 'x');
    const std::string acute = Text("\xCC\x81"); // U+0301, a four-byte sequence
    for (const CodePage cp : kTargets) {
        for (const bool check : {true, false}) {
            for (const std::string& sequence : sequences) {
                ASSERT_TRUE(SameAsOneByOne(
                    cp, "abcdefghij\xB0\xA1" + sequence + "\xB0\xA1" + letters, check));
                ASSERT_TRUE(SameAsOneByOne(cp, "abcdefghije" + sequence + acute + letters, check));
            }
        }
    }
}

// Random text form, short and long (so that the output block fills again and again), from pieces
// that reach every branch: ASCII runs shorter and longer than a block, pairs each code page has
// and lacks, four-byte sequences it has (Hangul, half-width katakana, JIS X 0212's characters) and
// lacks, bases with the marks that compose with them, marks alone, the euro sign's single byte,
// 0xFF, stray and cut lead bytes, zero bytes.
TEST(CodePageEncodeTest, FastPathMatchesOneByOneOnRandomText) {
    const std::string pool[] = {
        "A",
        "\r\n",
        "ABCDEFGHIJKLMNOPQ",
        "\0"s,
        Text("中文臺灣"),
        Text("国丂"),
        Text("가나다똠"),
        Text("かなカｶ"),
        Text("é¦鷗"),
        Text("e"),
        Text("\xCC\x81"),         // U+0301
        Text("\xCC\x88\xCC\x81"), // U+0308 U+0301
        Text("\xE3\x82\x99"),     // U+3099, which voices the kana before it
        Text("\xE3\x82\x9A"),     // U+309A
        Text("\xF0\x9F\x98\x80"), // outside the BMP
        "\x80",
        "\xFF",
        "\x81",
        "\x81\x30",
        "\x81\x30\x81",
        "\x81\x7F",
        "\xA1\x40",
        "\xAA\xA1",
    };
    std::mt19937 rng(32);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const bool longText = i % 100 == 0;
        for (int k = longText ? 40000 : rng() % 40; k > 0; --k) {
            text += pool[rng() % std::size(pool)];
        }
        const CodePage cp = kTargets[i % std::size(kTargets)];
        ASSERT_TRUE(SameAsOneByOne(cp, text, i % 3 != 0));
    }
}

std::string Utf16Bytes(std::u16string_view units, bool bigEndian) {
    std::string bytes;
    for (const char16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Whether UTF-8 and UTF-16 (both byte orders) of the units come into the text form as the
// conversion one character at a time writes them, with as many four-byte sequences. Their bytes
// are read from blocks of exactly their size. (In UTF-8 an unpaired surrogate is U+FFFD.)
testing::AssertionResult TextFormAsOneByOne(std::u16string_view units, bool compositeCheck) {
    const std::string utf8 = Utf16ToUtf8(units);
    for (int form = 0; form < 3; ++form) {
        Replacements expected;
        const std::string reference = Utf16ToMultiByte(
            CodePage::Gb18030, form == 0 ? Utf8ToUtf16(utf8) : std::u16string(units),
            compositeCheck, &expected);
        const std::string input = form == 0 ? utf8 : Utf16Bytes(units, form == 2);
        const std::vector<char> exact(input.begin(), input.end());
        const std::string_view view(exact.data(), exact.size());
        Replacements actual;
        std::string out;
        if (form == 0) {
            AppendUtf8AsMultiByte(CodePage::Gb18030, view, compositeCheck, out, &actual);
        } else if (form == 1) {
            AppendUtf16LeAsMultiByte(CodePage::Gb18030, view, compositeCheck, out, &actual);
        } else {
            AppendUtf16BeAsMultiByte(CodePage::Gb18030, view, compositeCheck, out, &actual);
        }
        if (out != reference || actual.count != expected.count ||
            actual.fourByteSequences != expected.fourByteSequences) {
            return testing::AssertionFailure()
                   << "form " << form << ", check " << compositeCheck << ", input " << Hex(input)
                   << ": wrote " << Hex(out) << " with " << actual.fourByteSequences
                   << " four-byte sequences, expected " << Hex(reference) << " with "
                   << expected.fourByteSequences;
        }
    }
    return testing::AssertionSuccess();
}

// Every BMP character but the surrogates, inside running text far enough from its end for the
// fast loops to meet it, after a pair and a letter and before a pair and a combining mark.
TEST(CodePageEncodeTest, UnicodeToTextFormMatchesOneByOneExhaustive) {
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const auto u = static_cast<char16_t>(c);
        for (const bool check : {false, true}) {
            ASSERT_TRUE(TextFormAsOneByOne(u"abcdefghij中"s + u + u"中klmnopqrstuvwxyz", check));
            ASSERT_TRUE(TextFormAsOneByOne(u"abcdefghije"s + u + u"\u0301klmnopqrstuvwxyz", check));
        }
    }
}

// Long texts, so that the output block fills again and again: runs of Hangul (four-byte
// sequences, which grow by a third from UTF-8), of Chinese (pairs) and of ASCII, and random pieces
// with marks, characters outside the BMP, unpaired surrogates and the euro sign.
TEST(CodePageEncodeTest, UnicodeToTextFormMatchesOneByOneOnLongTexts) {
    const std::u16string pool[] = {u"가",     u"中",         u"a",      u"\r\n",   u"é", u"e\u0301",
                                   u"\u0301", u"\U0001F600", u"\xD83D", u"\u20AC", u"ｶ", u"\uFFFF"};
    std::mt19937 rng(24);
    for (int i = 0; i < 40; ++i) {
        std::u16string units;
        while (units.size() < 60000) {
            const std::u16string& piece = pool[rng() % std::size(pool)];
            for (int k = rng() % 2 == 0 ? 1 + rng() % 3000 : 1; k > 0; --k) {
                units += piece;
            }
        }
        ASSERT_TRUE(TextFormAsOneByOne(units, i % 2 == 0));
    }
}

} // namespace
} // namespace qinghe::codec

namespace qinghe::codec {
namespace {

// Whether code page bytes go into the text form as the one-character conversion through UTF-16
// takes them, with the same replacements; read from a block of exactly their size.
testing::AssertionResult ReadAsOneByOne(CodePage cp, std::string_view bytes) {
    Replacements expected, actual;
    std::string reference = "mark";
    detail::AppendMultiByteAsGb18030OneByOne(cp, bytes, reference, expected);
    const std::vector<char> exact(bytes.begin(), bytes.end());
    std::string out = "mark";
    AppendMultiByteAsGb18030(cp, {exact.data(), exact.size()}, out, &actual);
    if (out != reference || actual.count != expected.count) {
        return testing::AssertionFailure()
               << "code page " << static_cast<int>(cp) << ", bytes " << Hex(bytes) << ": wrote "
               << Hex(out) << " with " << actual.count << " replacements, expected "
               << Hex(reference) << " with " << expected.count;
    }
    for (std::size_t k = 0; k < expected.Kept(); ++k) {
        if (actual.first[k].offset != expected.first[k].offset) {
            return testing::AssertionFailure()
                   << Hex(bytes) << ": replacement " << k << " at " << actual.first[k].offset
                   << ", expected at " << expected.first[k].offset;
        }
    }
    return testing::AssertionSuccess();
}

// Every two bytes from 80 00 (and every three after EUC-JP's 8F) inside running text, at an even
// and an odd offset, and in the last bytes, which go one character at a time: pairs, single-byte
// characters, bad sequences, lead bytes before ASCII and before a zero byte.
TEST(CodePageEncodeTest, CodePageToTextFormMatchesOneByOneExhaustive) {
    for (const CodePage cp : kTargets) {
        for (unsigned code = 0x8000; code < 0x10000; ++code) {
            const std::string pair{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            ASSERT_TRUE(ReadAsOneByOne(cp, "abcdefghijklmnopq" + pair + "rstuvwxyzabcdefghijk"));
            ASSERT_TRUE(
                ReadAsOneByOne(cp, "abcdefghijklmnop" + pair + pair + "qrstuvwxyzabcdefgh"));
            ASSERT_TRUE(ReadAsOneByOne(cp, "abc" + pair + "d"));
            ASSERT_TRUE(ReadAsOneByOne(cp, "abcdefghijklmnopqrstuvwxyz" + pair));
        }
    }
    for (unsigned code = 0xA100; code < 0x10000; ++code) {
        const std::string three{'\x8F', static_cast<char>(code >> 8),
                                static_cast<char>(code & 0xFF)};
        ASSERT_TRUE(
            ReadAsOneByOne(CodePage::EucJp, "abcdefghijklmnop" + three + "qrstuvwxyzabcdefg"));
    }
}

// Long texts, so that the output block fills again and again: runs of each code page's own
// characters, of ASCII and of random bytes, cut anywhere.
TEST(CodePageEncodeTest, CodePageToTextFormMatchesOneByOneOnLongTexts) {
    std::mt19937 rng(950);
    for (const CodePage cp : kTargets) {
        for (int i = 0; i < 12; ++i) {
            std::string bytes;
            while (bytes.size() < 100000) {
                switch (rng() % 3) {
                case 0:
                    bytes.append(1 + rng() % 3000, 'a');
                    break;
                case 1: {
                    // A valid pair of the code page, repeated: the most growth when it is a
                    // four-byte sequence of the text form.
                    std::string pair;
                    do {
                        pair = {static_cast<char>(0x81 + rng() % 0x7E),
                                static_cast<char>(0x40 + rng() % 0xBF)};
                    } while (MultiByteToUtf16(cp, pair).size() != 1 ||
                             MultiByteToUtf16(cp, pair)[0] < 0x80);
                    for (int k = 1 + rng() % 2000; k > 0; --k) {
                        bytes += pair;
                    }
                    break;
                }
                default:
                    for (int k = rng() % 40; k > 0; --k) {
                        bytes += static_cast<char>(rng() % 0x100);
                    }
                }
            }
            bytes.resize(bytes.size() - rng() % 2);
            ASSERT_TRUE(ReadAsOneByOne(cp, bytes));
        }
    }
}

} // namespace
} // namespace qinghe::codec

namespace qinghe::codec {
namespace {

// Whether text goes to real GB18030 (or GB18030 to text) as the one-character reference takes it,
// with the same replacements; read from a block of exactly its size.
testing::AssertionResult RemapsAsOneByOne(std::string_view bytes, bool toGb18030) {
    Replacements expected, actual;
    const std::string reference = detail::RemapOneByOne(bytes, toGb18030, expected);
    const std::vector<char> exact(bytes.begin(), bytes.end());
    const std::string_view copy(exact.data(), exact.size());
    const std::string out = toGb18030 ? TextToGb18030(copy, &actual) : Gb18030ToText(copy, &actual);
    if (out != reference || actual.count != expected.count) {
        return testing::AssertionFailure()
               << (toGb18030 ? "to" : "from") << " GB18030, bytes " << Hex(bytes) << ": wrote "
               << Hex(out) << " with " << actual.count << " replacements, expected "
               << Hex(reference) << " with " << expected.count;
    }
    for (std::size_t k = 0; k < expected.Kept(); ++k) {
        if (actual.first[k].offset != expected.first[k].offset ||
            actual.first[k].character != expected.first[k].character) {
            return testing::AssertionFailure() << Hex(bytes) << ": replacement " << k << " differs";
        }
    }
    return testing::AssertionSuccess();
}

// Every single byte and pair, every four-byte code of the BMP and the first and last of the other
// planes, unused four-byte codes and cut sequences, inside running text, both ways.
TEST(CodePageEncodeTest, Gb18030EditionsMatchOneByOneExhaustive) {
    std::vector<std::string> sequences;
    for (unsigned code = 0x80; code < 0x10000; ++code) {
        if (code < 0x100) {
            sequences.push_back({static_cast<char>(code)});
        } else if (code >= 0x8000) {
            sequences.push_back({static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
        }
    }
    const auto fourByte = [](std::uint32_t index) {
        std::string four(4, '\0');
        char* o = four.data();
        detail::PutFourByte(o, index);
        return four;
    };
    for (std::uint32_t index = 0; index < detail::kBmpFourBytes + 100; ++index) {
        sequences.push_back(fourByte(index));
    }
    for (const std::uint32_t index :
         {detail::kSupplementaryFourBytes, std::uint32_t{1237575},
          detail::kSupplementaryFourBytes + 0xFFFFF, detail::kSupplementaryFourBytes + 0x100000}) {
        sequences.push_back(fourByte(index));
    }
    sequences.push_back("\x81\x30\x81");
    sequences.push_back("\x81\x30");
    for (const std::string& sequence : sequences) {
        for (const bool toGb18030 : {true, false}) {
            ASSERT_TRUE(RemapsAsOneByOne("abcdefghijklmnopq" + sequence + "rstuvwxyzabcdefghijk",
                                         toGb18030));
            ASSERT_TRUE(RemapsAsOneByOne(
                "\xB0\xA1" + sequence + sequence + "\xB0\xA1qrstuvwxyzabcdefgh", toGb18030));
        }
    }
    // ASCII goes a block at a time unlooked at: no edition codes it otherwise.
    const detail::Table& t = detail::TableFor(CodePage::Gb18030);
    for (unsigned b = 0; b < 0x80; ++b) {
        EXPECT_FALSE(t.differs[b]) << b;
    }
}

// Long texts of Hangul (four-byte sequences), Chinese, ASCII and random bytes, both ways.
TEST(CodePageEncodeTest, Gb18030EditionsMatchOneByOneOnLongTexts) {
    const std::string pool[] = {Text("가"),     Text("中"),         "a",    "\r\n", Text("\u20AC"),
                                Text("\uE5E5"), Text("\U0001F600"), "\x80", "\xFF", "\xA6\xD9",
                                "\xFE\x51"};
    std::mt19937 rng(18030);
    for (int i = 0; i < 24; ++i) {
        std::string bytes;
        while (bytes.size() < 100000) {
            if (rng() % 4 == 0) {
                for (int k = rng() % 40; k > 0; --k) {
                    bytes += static_cast<char>(rng() % 0x100);
                }
                continue;
            }
            const std::string& piece = pool[rng() % std::size(pool)];
            for (int k = rng() % 2 == 0 ? 1 + rng() % 2000 : 1; k > 0; --k) {
                bytes += piece;
            }
        }
        bytes.resize(bytes.size() - rng() % 3);
        ASSERT_TRUE(RemapsAsOneByOne(bytes, i % 2 == 0));
    }
}

} // namespace
} // namespace qinghe::codec
