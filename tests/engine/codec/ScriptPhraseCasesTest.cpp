// Phrases that OpenCC 1.4.2's dictionaries convert otherwise than the older ones of Debian's
// OpenCC 1.1.6: the tables convert them as the dictionaries they were folded from
// (QINGHE_SCRIPT_DICTIONARIES) do.
#include "engine/codec/ScriptMap.h"

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/codec/CodePage.h"

namespace qinghe::codec {
namespace {

std::string Gbk(std::string_view utf8) {
    return Utf16ToMultiByte(CodePage::Gbk, Utf8ToUtf16(utf8), false);
}
std::string Utf8(std::string_view gbk) {
    return Utf16ToUtf8(MultiByteToUtf16(CodePage::Gbk, gbk));
}

struct PhraseCase {
    std::string mode; // s2tw or tw2s
    std::string text;
    std::string newer;  // OpenCC 1.4.2's conversion
    std::string older;  // OpenCC 1.1.6's
    std::string source; // where the text comes from
};

// Which of a case's conversions the tables give, or nullptr for dictionaries of another version.
std::string PhraseCase::*Expected() {
    const std::string_view folded = QINGHE_SCRIPT_DICTIONARIES;
    return folded == "OpenCC 1.4.2"   ? &PhraseCase::newer
           : folded == "OpenCC 1.1.6" ? &PhraseCase::older
                                      : nullptr;
}

void ExpectConverts(const PhraseCase& c) {
    SCOPED_TRACE(c.source.empty() ? c.text : c.source + ": " + c.text);
    ASSERT_TRUE(c.mode == "s2tw" || c.mode == "tw2s");
    ASSERT_NE(c.newer, c.older) << "not a phrase whose conversion changed";
    const std::string input = Gbk(c.text);
    ASSERT_EQ(Utf8(input), c.text) << "not code page 936 text";
    const auto direction =
        c.mode == "s2tw" ? ScriptDirection::ToTraditional : ScriptDirection::ToSimplified;
    EXPECT_EQ(Utf8(MapScript(input, direction)), c.*Expected());
}

// Sentences of real text where the two versions differ (tests/data/script_phrase_cases.tsv).
TEST(ScriptPhraseCasesTest, RealSentencesConvertAsTheirDictionaries) {
    if (Expected() == nullptr) {
        GTEST_SKIP() << "no conversions of " << QINGHE_SCRIPT_DICTIONARIES << " in the table";
    }
    std::ifstream in(QINGHE_TEST_DATA_DIR "/script_phrase_cases.tsv", std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<PhraseCase> cases;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) {
                break;
            }
            start = tab + 1;
        }
        ASSERT_EQ(fields.size(), 5u) << line;
        cases.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    EXPECT_GE(cases.size(), 50u);
    for (const PhraseCase& c : cases) {
        ExpectConverts(c);
    }
}

// Short phrases users met, each as both versions convert it.
TEST(ScriptPhraseCasesTest, ReportedPhrasesConvertAsTheirDictionaries) {
    if (Expected() == nullptr) {
        GTEST_SKIP() << "no conversions of " << QINGHE_SCRIPT_DICTIONARIES << " here";
    }
    const PhraseCase cases[] = {
        {"s2tw", "抑制胚胎发育", "抑制胚胎發育", "抑制胚胎髮育", ""},
        {"s2tw", "香蕉干 草莓干 柿干", "香蕉乾 草莓乾 柿乾", "香蕉幹 草莓幹 柿幹", ""},
        {"s2tw", "去干扰", "去干擾", "去幹擾", ""},
        {"s2tw", "拉链", "拉鏈", "拉鍊", ""},
        {"s2tw", "高钠血症", "高鈉血症", "高鈉血癥", ""},
        {"s2tw", "铲刀 铲车", "鏟刀 鏟車", "剷刀 剷車", ""},
        {"s2tw", "郭台铭", "郭台銘", "郭臺銘", ""},
        {"s2tw", "这周复习", "這週複習", "這周複習", ""},
        {"tw2s", "乾安縣", "乾安县", "干安县", ""},
        {"tw2s", "慰藉著", "慰藉着", "慰借着", ""},
        {"tw2s", "抬頭 擡頭", "抬头 抬头", "擡头 擡头", ""},
        {"tw2s", "什么", "什么", "什幺", ""},
    };
    for (const PhraseCase& c : cases) {
        ExpectConverts(c);
    }
}

} // namespace
} // namespace qinghe::codec
