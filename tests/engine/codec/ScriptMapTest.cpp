#include "engine/codec/ScriptMap.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>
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
std::string Gb18030Text(std::string_view utf8) {
    return Utf16ToMultiByte(CodePage::Gb18030, Utf8ToUtf16(utf8), false);
}
// Text in the text form to UTF-8.
std::string TextToUtf8(std::string_view text) {
    return Utf16ToUtf8(MultiByteToUtf16(CodePage::Gb18030, text));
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

// A regional word applies up to where another phrase starts inside it, as OpenCC 1.4.2 cuts the
// text before it looks for regional words: 打印 is Taiwan's 列印 but not in 打|印出, and Hong
// Kong's 宋皇臺 still fits before 道不. (Older data has other regional phrases.)
TEST(ScriptMapTest, ARegionalWordAppliesUpToWhereAnotherPhraseStarts) {
    if (std::string_view(QINGHE_SCRIPT_DICTIONARIES) != "OpenCC 1.4.2") {
        GTEST_SKIP() << "cases of OpenCC 1.4.2, not " << QINGHE_SCRIPT_DICTIONARIES;
    }
    const struct {
        ScriptUsage usage;
        const char* input;
        const char* expected;
    } cases[] = {
        {ScriptUsage::Taiwan, "可以打印出，可以打印", "可以打印出，可以列印"},
        {ScriptUsage::HongKong, "宋皇台道不了，宋皇台", "宋皇臺道不了，宋皇臺"},
        {ScriptUsage::HongKong, "鼇磡沙仑", "鰲磡沙崙"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        for (const auto reach : {ScriptReach::SameLength, ScriptReach::Unicode}) {
            EXPECT_EQ(TextToUtf8(MapScript(Gbk(c.input), kToTraditional, kPhrases, c.usage, reach)),
                      c.expected);
        }
    }
}

// Bytes that start no character stay bad bytes, no more and no fewer, whatever follows them: a
// stray lead byte and a digit before a result that starts with a four-byte sequence (輗 -> 𫐐)
// must not read as another four-byte sequence. Pieces of text that make such neighbours, mapped
// in every usage with results of any length.
TEST(ScriptMapTest, UnicodeResultsLeaveBadBytesAsTheyWere) {
    const std::string pieces[] = {"\xCC",
                                  "\xCC"
                                  "2",
                                  "2",
                                  "\x81",
                                  "\x80",
                                  "\xFF",
                                  "a",
                                  Gbk("輗"),
                                  Gbk("暅"),
                                  Gbk("鼠标"),
                                  Gbk("的士"),
                                  Gbk("軟體"),
                                  Gb18030Text("𫐐"),
                                  "\x98"
                                  "8"};
    auto badBytes = [](const std::string& text) {
        Replacements lost;
        MultiByteToUtf16(CodePage::Gb18030, text, &lost);
        return lost.count;
    };
    std::mt19937 random(54936);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t n = 1 + random() % 8; n > 0; --n) {
            text += pieces[random() % std::size(pieces)];
        }
        for (auto direction : {kToTraditional, kToSimplified}) {
            for (auto usage : {ScriptUsage::Standard, ScriptUsage::Taiwan, ScriptUsage::HongKong}) {
                const std::string mapped =
                    MapScript(text, direction, kPhrases, usage, ScriptReach::Unicode);
                ASSERT_EQ(badBytes(mapped), badBytes(text)) << Hex(text) << " -> " << Hex(mapped);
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
                const unsigned code =
                    static_cast<unsigned char>(one[0]) << 8 | static_cast<unsigned char>(one[1]);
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
    const std::string folder = QINGHE_OPENCC_REFERENCE_DIR;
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

// The keys of an OpenCC dictionary, in UTF-8; none when it cannot be read.
std::vector<std::string> DictionaryKeys(const std::string& name) {
    const std::string path = std::string(QINGHE_OPENCC_REFERENCE_DIR) + "/" + name + ".ocd2";
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return {};
    }
    const auto dictionary = opencc::MarisaDict::NewFromFile(file.get());
    std::vector<std::string> keys;
    for (const auto& entry : *dictionary->GetLexicon()) {
        keys.push_back(entry->Key());
    }
    return keys;
}

// Where the output can hold any character, every phrase of the dictionaries each conversion
// consults, on its own, comes out as OpenCC's converter with the matching configuration gives it,
// whatever the length: the regional words (軟件 -> 軟體, 的士 -> 計程車) and back, and the rare
// forms outside code page 936. The same-length form is the one tested above. (TWPhrases' own keys
// are left to bench/script_accuracy.py, which runs OpenCC 1.4.2's own converter: the older library
// at hand cuts some of them otherwise, 桌面型 staying where 1.4.2 gives 桌上型.)
TEST(ScriptMapTest, EveryUsageAgreesWithOpenCcWhenTheOutputIsUnicodeExhaustive) {
    struct Case {
        const char* dictionary;
        bool simplifiedKeys; // the dictionary's keys are Traditional: convert them first
        const char* config;
        ScriptDirection direction;
        ScriptUsage usage;
    };
    const Case cases[] = {
        {"STPhrases", false, "s2tw.json", kToTraditional, ScriptUsage::Standard},
        {"STPhrases", false, "s2twp.json", kToTraditional, ScriptUsage::Taiwan},
        {"STPhrases", false, "s2hk.json", kToTraditional, ScriptUsage::HongKong},
        {"HKVariantsPhrases", true, "s2hk.json", kToTraditional, ScriptUsage::HongKong},
        {"TSPhrases", false, "tw2s.json", kToSimplified, ScriptUsage::Standard},
        {"TSPhrases", false, "tw2sp.json", kToSimplified, ScriptUsage::Taiwan},
        {"TWPhrasesRev", false, "tw2sp.json", kToSimplified, ScriptUsage::Taiwan},
        {"TSPhrases", false, "hk2s.json", kToSimplified, ScriptUsage::HongKong},
        {"HKVariantsRevPhrases", false, "hk2s.json", kToSimplified, ScriptUsage::HongKong},
    };
    const std::string folder = QINGHE_OPENCC_REFERENCE_DIR;
    const opencc::SimpleConverter toSimplified(folder + "/tw2s.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dictionary) + " " + c.config);
        const std::vector<std::string> keys = DictionaryKeys(c.dictionary);
        if (keys.empty()) {
            continue; // older data lacks it
        }
        const opencc::SimpleConverter converter(folder + "/" + c.config);
        std::size_t compared = 0;
        std::vector<std::string> differ;
        for (const std::string& entry : keys) {
            const std::string key = c.simplifiedKeys ? toSimplified.Convert(entry) : entry;
            if (!AllTwoByteGbk(key)) {
                continue; // cannot occur in code page 936 text
            }
            const std::string expected = converter.Convert(key);
            const std::string got = TextToUtf8(
                MapScript(Gbk(key), c.direction, kPhrases, c.usage, ScriptReach::Unicode));
            if (got != expected) {
                differ.push_back(key + " -> " + got + " (" + expected + ")");
            }
            ++compared;
        }
        EXPECT_GT(compared, keys.size() * 9 / 10);
        EXPECT_TRUE(differ.empty()) << differ.size() << " differ, first: " << differ.front()
                                    << (differ.size() > 1 ? "; " + differ[1] : "");
    }
}

// OpenCC's converter to the Taiwan-standard character forms (t2tw): those of TWVariants, except
// in the phrases that TWVariantsPhrases keeps as they are (older data has none). Written here
// for the library at hand, which needs a segmentation that newer configurations leave out.
opencc::ConverterPtr TaiwanForms() {
    const std::string folder = QINGHE_OPENCC_REFERENCE_DIR;
    auto dict = [](const std::string& name) {
        return R"({"type": "ocd2", "file": ")" + name + R"(.ocd2"})";
    };
    const std::string phrases = std::filesystem::exists(folder + "/TWVariantsPhrases.ocd2")
                                    ? "TWVariantsPhrases"
                                    : "TWVariants";
    const std::string json = R"({"segmentation": {"type": "mmseg", "dict": )" + dict(phrases) +
                             R"(}, "conversion_chain": [{"dict": {"type": "group", "dicts": [)" +
                             dict(phrases) + ", " + dict("TWVariants") + "]}}]}";
    return opencc::Config().NewFromString(json, folder);
}

// The phrases of a direction's table, in code page 936, as script_table_gen folds them: to
// Traditional those of STPhrases and of the phrases generated from the regional ones (which
// older data lacks), to Simplified those of TSPhrases, the same in Taiwan-standard forms, and
// those of TWVariantsRevPhrases; each that code page 936 text can hold.
std::set<std::string> TablePhrases(ScriptDirection direction) {
    std::vector<std::string> keys;
    if (direction == kToTraditional) {
        keys = DictionaryKeys("STPhrases");
        for (const std::string& key : DictionaryKeys("STPhrases_GeneratedFromRegionalPhrases")) {
            keys.push_back(key);
        }
    } else {
        const opencc::ConverterPtr taiwan = TaiwanForms();
        for (const std::string& key : DictionaryKeys("TSPhrases")) {
            keys.push_back(key);
            keys.push_back(taiwan->Convert(key));
        }
        for (const std::string& key : DictionaryKeys("TWVariantsRevPhrases")) {
            keys.push_back(key);
        }
    }
    std::set<std::string> phrases;
    for (const std::string& key : keys) {
        if (AllTwoByteGbk(key)) {
            phrases.insert(Gbk(key));
        }
    }
    return phrases;
}

bool IsCharacterAt(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    const auto trail = static_cast<unsigned char>(text[at + 1]);
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// MapScript as its header describes it, by the plainest means: at each character the longest of
// the phrases that starts there, mapped on its own, else the character, mapped on its own; every
// other byte as it is.
std::string PlainLongestMatch(std::string_view text, const std::set<std::string>& phrases,
                              ScriptDirection direction) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        if (!IsCharacterAt(text, pos)) {
            out += text[pos++];
            continue;
        }
        std::size_t longest = 0;
        for (std::size_t end = pos; IsCharacterAt(text, end);) {
            end += 2;
            if (phrases.count(std::string(text.substr(pos, end - pos))) != 0) {
                longest = end - pos;
            }
        }
        const std::size_t length = longest != 0 ? longest : 2;
        out += MapScript(std::string(text.substr(pos, length)), direction,
                         longest != 0 ? kPhrases : kCharacters);
        pos += length;
    }
    return out;
}

// Text where phrases lie close together: whole phrases, their starts and ends, runs of ASCII of
// every length (letters among them, which are trail bytes) and bytes that start no character,
// cut short at times, also inside a character.
std::string PhraseRichText(std::mt19937& random, const std::vector<std::string>& phrases) {
    std::string text;
    for (std::size_t pieces = 1 + random() % 12; pieces > 0; --pieces) {
        const std::string& phrase = phrases[random() % phrases.size()];
        const std::size_t characters = phrase.size() / 2;
        switch (random() % 6) {
        case 0:
        case 1:
            text += phrase;
            break;
        case 2:
            text += phrase.substr(0, 2 * (1 + random() % characters));
            break;
        case 3:
            text += phrase.substr(2 * (random() % characters));
            break;
        case 4:
            text += std::string(random() % 20, "a\n 1"[random() % 4]);
            break;
        default:
            text += "\x80\xFF\xB7\x7F"[random() % 4];
            break;
        }
    }
    if (random() % 4 == 0) {
        text.resize(random() % (text.size() + 1));
    }
    return text;
}

// Each phrase on its own maps as OpenCC has it (above); in running text the mapper must find the
// same phrases as a plain longest match, whatever its shortcuts (the quick tests ahead of the
// search, ASCII passed over in bulk).
TEST(ScriptMapTest, FindsThePhrasesOfAPlainLongestMatch) {
    std::mt19937 random(936);
    for (auto direction : {kToTraditional, kToSimplified}) {
        SCOPED_TRACE(direction == kToTraditional ? "to Traditional" : "to Simplified");
        const std::set<std::string> phrases = TablePhrases(direction);
        ASSERT_GT(phrases.size(), 100u);
        const std::vector<std::string> list(phrases.begin(), phrases.end());
        for (int round = 0; round < 20000; ++round) {
            const std::string text = PhraseRichText(random, list);
            ASSERT_EQ(Hex(MapScript(text, direction)),
                      Hex(PlainLongestMatch(text, phrases, direction)))
                << "text " << Hex(text);
        }
    }
}

} // namespace
} // namespace qinghe::codec
