#include "engine/codec/ScriptMap.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>
#include <opencc/SimpleConverter.hpp>

#include "engine/codec/CodePage.h"
#include "support/TestSupport.h"

namespace qinghe::codec {
namespace {

using namespace std::string_literals;
using test::Hex;

std::string Gbk(std::string_view utf8) {
    return Utf16ToMultiByte(CodePage::Gbk, Utf8ToUtf16(utf8), false);
}
std::string Utf8(std::string_view gbk) {
    return Utf16ToUtf8(MultiByteToUtf16(CodePage::Gbk, gbk));
}

// True when every character of the UTF-8 text is a two-byte character of code page 936.
bool AllTwoByteGbk(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    Replacements lost;
    const std::string gbk = Utf16ToMultiByte(CodePage::Gbk, units, false, &lost);
    return lost.count == 0 && gbk.size() == 2 * units.size();
}

constexpr auto kToTraditional = ScriptDirection::ToTraditional;
constexpr auto kToSimplified = ScriptDirection::ToSimplified;
constexpr auto kPhrases = ScriptMapping::PhrasesThenCharacters;
constexpr auto kCharacters = ScriptMapping::CharactersOnly;

struct MapCase {
    const char* name;
    ScriptDirection direction;
    ScriptMapping mapping;
    const char* input; // UTF-8 here, code page 936 when mapped
    const char* expected;
};

const MapCase kMapCases[] = {
    // Phrases choose among a Simplified character's Traditional counterparts.
    {"HairVersusDevelop", kToTraditional, kPhrases, "头发和发展", "頭髮和發展"},
    {"EmpressVersusAfter", kToTraditional, kPhrases, "皇后与以后", "皇后與以後"},
    {"CleanVersusTrunk", kToTraditional, kPhrases, "干净的树干", "乾淨的樹幹"},
    {"InsideVersusNoodles", kToTraditional, kPhrases, "里面的面条", "裡面的麵條"},
    {"PhraseNeedsAdjacentCharacters", kToTraditional, kPhrases, "头 发", "頭 發"},
    // Taiwan-standard character forms, which Big5 holds, but no Taiwan vocabulary.
    {"TaiwanForms", kToTraditional, kPhrases, "为启众着峰", "為啟眾著峰"},
    {"NoTaiwanVocabulary", kToTraditional, kPhrases, "软件和鼠标", "軟件和鼠標"},
    // The plain table takes each character's first candidate.
    {"CharactersOnlyHair", kToTraditional, kCharacters, "头发和发展", "頭發和發展"},
    {"CharactersOnlyEmpress", kToTraditional, kCharacters, "皇后与以后", "皇後與以後"},
    {"CharactersOnlyClean", kToTraditional, kCharacters, "干净的树干", "幹淨的樹幹"},
    // Both standard and Taiwan-standard Traditional text simplify.
    {"Simplify", kToSimplified, kPhrases, "頭髮和發展，乾淨的樹幹", "头发和发展，干净的树干"},
    {"SimplifyStandardForms", kToSimplified, kPhrases, "爲啓衆着峯", "为启众着峰"},
    {"SimplifyTaiwanForms", kToSimplified, kPhrases, "為啟眾著峰", "为启众着峰"},
    {"SimplifyTaiwanPhrases", kToSimplified, kPhrases, "著名的著作，他喫了一口飯",
     "著名的著作，他吃了一口饭"},
    {"EmperorNameStays", kToSimplified, kPhrases, "乾隆皇帝", "乾隆皇帝"},
    // Length rule: 朱鹮 would become 朱䴉 and 鲃 would become 䰾, neither of them in code page
    // 936. The phrase falls back to its characters; the character stays.
    {"PhraseOutsideGbkFallsBackToCharacters", kToTraditional, kPhrases, "朱鹮飞", "朱鹮飛"},
    {"CharacterOutsideGbkStays", kToTraditional, kPhrases, "鲃鱼", "鲃魚"},
};

TEST(ScriptMapTest, MapsRealSentences) {
    for (const auto& c : kMapCases) {
        SCOPED_TRACE(c.name);
        const std::string input = Gbk(c.input);
        const std::string output = MapScript(input, c.direction, c.mapping);
        EXPECT_EQ(Utf8(output), c.expected);
        EXPECT_EQ(output.size(), input.size());
    }
}

TEST(ScriptMapTest, KeepsEveryByteThatIsNotACharacter) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"Empty", ""s},
        {"AsciiAndLineBreaks", "Line 1\r\n\tLine 2\n \x01\x7F"s},
        {"SingleBytesThatStartNothing", "\x80\xFF\x80"s},
        {"LeadByteAtTheEnd", "abc\xB7"s},
        {"LeadByteBeforeALineBreak", "\xB7\r\n\xB7\n"s},
        {"LeadByteBeforeInvalidTrail", "\xB7\x7F\xB7\xFF\xB7\x20"s},
        {"FullWidthPunctuation", Gbk("，。、！？“”（）《》【】…—")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto direction : {kToTraditional, kToSimplified}) {
            EXPECT_BYTES_EQ(c.bytes, MapScript(c.bytes, direction));
        }
    }
}

TEST(ScriptMapTest, MapsCharactersAroundStrayBytes) {
    // A line break after a stray lead byte stays a line break, and the characters after it map.
    const std::string input = "\xB7\r\n"s + Gbk("头发") + "\x80" + Gbk("后") + "\xB7";
    const std::string expected = "\xB7\r\n"s + Gbk("頭髮") + "\x80" + Gbk("後") + "\xB7";
    EXPECT_BYTES_EQ(expected, MapScript(input, kToTraditional));
}

TEST(ScriptMapTest, RandomBytesKeepLengthAndControlBytes) {
    // Bytes below 0x40 can be neither lead nor trail bytes, so no mapping may touch them.
    std::mt19937 random(936);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(1 + random() % 300, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random() % 3 == 0 ? random() % 0x40 : 0x80 + random() % 0x80);
        }
        for (auto direction : {kToTraditional, kToSimplified}) {
            const std::string output = MapScript(bytes, direction);
            ASSERT_EQ(output.size(), bytes.size());
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (static_cast<unsigned char>(bytes[i]) < 0x40) {
                    ASSERT_EQ(output[i], bytes[i]) << "offset " << i << " of " << Hex(bytes);
                }
            }
        }
    }
}

// Every two-byte character of code page 936, alone, becomes a two-byte character of code page
// 936 in both directions, and so does the whole set in one text.
TEST(ScriptMapTest, EveryCharacterStaysInGbkExhaustive) {
    std::string all;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (DecodeChar(CodePage::Gbk, lead << 8 | trail) != 0) {
                all += static_cast<char>(lead);
                all += static_cast<char>(trail);
            }
        }
    }
    for (auto direction : {kToTraditional, kToSimplified}) {
        for (auto mapping : {kPhrases, kCharacters}) {
            for (std::size_t i = 0; i < all.size(); i += 2) {
                const std::string one = MapScript(all.substr(i, 2), direction, mapping);
                ASSERT_EQ(one.size(), 2u);
                const unsigned code = static_cast<unsigned char>(one[0]) << 8 |
                                      static_cast<unsigned char>(one[1]);
                ASSERT_NE(DecodeChar(CodePage::Gbk, code), 0u) << Hex(all.substr(i, 2));
            }
            const std::string mapped = MapScript(all, direction, mapping);
            ASSERT_EQ(mapped.size(), all.size());
            Replacements lost;
            MultiByteToUtf16(CodePage::Gbk, mapped, &lost);
            EXPECT_EQ(lost.count, 0u);
        }
    }
}

// OpenCC's own converter is the reference: every phrase of its dictionaries, on its own, comes
// out as OpenCC's conversion chain gives it, wherever that result keeps the length rule.
TEST(ScriptMapTest, AgreesWithOpenCcOnEveryDictionaryPhraseExhaustive) {
    struct Case {
        const char* dictionary;
        const char* config;
        ScriptDirection direction;
    };
    const Case cases[] = {
        {"STPhrases", "s2tw.json", kToTraditional},
        {"TSPhrases", "tw2s.json", kToSimplified},
        {"TWVariantsRevPhrases", "tw2s.json", kToSimplified},
    };
    const std::string folder = QINGHE_OPENCC_DATA_DIR;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dictionary);
        const opencc::SimpleConverter converter(folder + "/" + c.config);
        const std::string path = folder + "/" + c.dictionary + ".ocd2";
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
        ASSERT_TRUE(file) << path;
        const auto dictionary = opencc::MarisaDict::NewFromFile(file.get());
        std::size_t compared = 0;
        for (const auto& entry : *dictionary->GetLexicon()) {
            const std::string key = entry->Key();
            const std::string expected = converter.Convert(key);
            if (!AllTwoByteGbk(key) || !AllTwoByteGbk(expected) ||
                Gbk(expected).size() != Gbk(key).size()) {
                continue; // cannot occur in code page 936 text, or the length rule steps in
            }
            ASSERT_EQ(Utf8(MapScript(Gbk(key), c.direction)), expected) << key;
            ++compared;
        }
        EXPECT_GT(compared, dictionary->GetLexicon()->Length() * 9 / 10);
    }
}

} // namespace
} // namespace qinghe::codec
