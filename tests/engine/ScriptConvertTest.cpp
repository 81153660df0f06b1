#include "engine/ScriptConvert.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/Convert.h"
#include "engine/codec/CodePage.h"
#include "support/TestSupport.h"

namespace qinghe::engine {
namespace {

using namespace std::string_literals;
using codec::CodePage;

std::string Gbk(std::string_view utf8) {
    return codec::Utf16ToMultiByte(CodePage::Gbk, codec::Utf8ToUtf16(utf8), false);
}
std::string Big5(std::string_view utf8) {
    return codec::Utf16ToMultiByte(CodePage::Big5, codec::Utf8ToUtf16(utf8), false);
}
std::string Gb18030(std::string_view utf8) {
    return codec::TextToGb18030(
        codec::Utf16ToMultiByte(CodePage::Gb18030, codec::Utf8ToUtf16(utf8), false));
}
std::string Utf16Le(std::string_view utf8) {
    std::string out;
    codec::AppendUtf8AsUtf16Le(utf8, out);
    return out;
}

// One sentence in its three forms; Big5 written out so that it does not rest on the code under
// test: 頭髮和發展 為啟眾著峰 皇后與以後.
const std::string kSimplified = Gbk("头发和发展\r\n为启众着峰\t皇后与以后");
const std::string kTraditional = Gbk("頭髮和發展\r\n為啟眾著峰\t皇后與以後");
const std::string kBig5 = "\xC0\x59\xBE\x76\xA9\x4D\xB5\x6F\xAE\x69\r\n"
                          "\xAC\xB0\xB1\xD2\xB2\xB3\xB5\xDB\xAE\x70\t"
                          "\xAC\xD3\xA6\x5A\xBB\x50\xA5\x48\xAB\xE1"s;

struct ModeCase {
    const char* name;
    ScriptMode mode;
    std::string input;
    std::string expected;
};

const ModeCase kModeCases[] = {
    {"SimplifiedToTraditional", SimplifiedToTraditional, kSimplified, kTraditional},
    {"TraditionalToSimplified", TraditionalToSimplified, kTraditional, kSimplified},
    {"SimplifiedToBig5", SimplifiedToBig5, kSimplified, kBig5},
    {"TraditionalToBig5", TraditionalToBig5, kTraditional, kBig5},
    {"Big5ToSimplified", Big5ToSimplified, kBig5, kSimplified},
    {"Big5ToTraditional", Big5ToTraditional, kBig5, kTraditional},
};

TEST(ScriptConvertTest, EachModeOnARealSentence) {
    for (const auto& c : kModeCases) {
        SCOPED_TRACE(c.name);
        const ScriptResult result = ConvertScript(CodePageText(c.input), c.mode);
        EXPECT_BYTES_EQ(c.expected, result.text.view());
        EXPECT_FALSE(result.replaced);
    }
}

TEST(ScriptConvertTest, NoModeReturnsACopy) {
    for (int mode : {-1, 0, 7, 100}) {
        SCOPED_TRACE(mode);
        const ScriptResult result =
            ConvertScript(CodePageText(kSimplified), static_cast<ScriptMode>(mode));
        EXPECT_BYTES_EQ(kSimplified, result.text.view());
        EXPECT_FALSE(result.replaced);
    }
}

TEST(ScriptConvertTest, AsciiAndEmptyTextPassEveryMode) {
    const std::string ascii = "Line 1\r\n\tLine 2\n#include <x> ?!~"s;
    for (int mode = 1; mode <= 6; ++mode) {
        SCOPED_TRACE(mode);
        const auto scriptMode = static_cast<ScriptMode>(mode);
        EXPECT_BYTES_EQ(ascii, ConvertScript(CodePageText(ascii), scriptMode).text.view());
        EXPECT_TRUE(ConvertScript(CodePageText(), scriptMode).text.empty());
    }
}

// Characters 936 lacks (four-byte sequences) pass the Simplified/Traditional mapping as whole
// characters, next to characters that are mapped.
TEST(ScriptConvertTest, FourByteCharactersPassTheMappingUnchanged) {
    const std::string emoji = "\x94\x39\xFC\x36";                                    // 😀
    const std::string hangul = "\x82\x37\xCF\x35";                                   // 가
    const std::string text = emoji + "\xCD\xB7" + hangul + "\xB3\xA4" + emoji + "0"; // 头 长
    const std::string traditional = emoji + "\xEE\x5E" + hangul + "\xE9\x4C" + emoji + "0";
    EXPECT_BYTES_EQ(traditional, MapScriptOnly(CodePageText(text), SimplifiedToTraditional).view());
    EXPECT_BYTES_EQ(text, MapScriptOnly(CodePageText(traditional), TraditionalToSimplified).view());
    for (ScriptMode mode : {ScriptNone, TraditionalToBig5, Big5ToTraditional}) {
        EXPECT_BYTES_EQ(text, MapScriptOnly(CodePageText(text), mode).view());
    }
    // Big5 has neither: each becomes one "?", and the text goes on.
    const ScriptResult big5 = ConvertScript(CodePageText(text), SimplifiedToBig5);
    EXPECT_BYTES_EQ("?\xC0\x59?\xAA\xF8?0", big5.text.view());
    EXPECT_TRUE(big5.replaced);
}

TEST(ScriptConvertTest, Big5RoundTripOfTraditionalText) {
    const CodePageText traditional(
        Gbk("臺灣的繁體中文，與簡體並行。\r\n電腦軟體、資訊與網際網路：讀書、寫字，龜鑑。\r\n"));
    bool toBig5Replaced = true;
    const CodePageText big5 = GbkToBig5(traditional, &toBig5Replaced);
    bool backReplaced = true;
    EXPECT_BYTES_EQ(traditional.view(), Big5ToGbk(big5, &backReplaced).view());
    EXPECT_FALSE(toBig5Replaced);
    EXPECT_FALSE(backReplaced);
}

TEST(ScriptConvertTest, MissingCharactersBecomeQuestionMarksAndTheRestFollows) {
    struct Case {
        const char* name;
        ScriptMode mode;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        // 为 is Simplified only; Big5 has 為, which mode 3 would have made first.
        {"SimplifiedCharacterToBig5", TraditionalToBig5, Gbk("为人\r\n好"),
         "?\xA4\x48\r\n\xA6\x6E"s},
        {"StrayBig5LeadByte", Big5ToTraditional, "\xA4\x48\xA4\r\n\xA4\x48"s, Gbk("人?\r\n人")},
        {"StrayBig5LeadByteAtTheEnd", Big5ToSimplified, "\xA4\x48\xA4"s, Gbk("人?")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptResult result = ConvertScript(CodePageText(c.input), c.mode);
        EXPECT_BYTES_EQ(c.expected, result.text.view());
        EXPECT_TRUE(result.replaced);
    }
}

TEST(ScriptConvertTest, SimplifiedToBig5KeepsCommonCharacters) {
    // Their plain Traditional forms (爲 啓 衆 峯, and 着 left as it is) are not in Big5.
    const ScriptResult result = ConvertScript(CodePageText(Gbk("为启众着峰")), SimplifiedToBig5);
    EXPECT_BYTES_EQ("\xAC\xB0\xB1\xD2\xB2\xB3\xB5\xDB\xAE\x70"s, result.text.view());
    EXPECT_FALSE(result.replaced);
}

TEST(ScriptConvertTest, ScriptStepsKeepTheLengthOfInvalidInput) {
    const std::string bytes = "\x81\x30\xFF\x80\xB7"s + Gbk("发") + "\xFE"s;
    EXPECT_EQ(ToTraditional(CodePageText(bytes)).size(), bytes.size());
    EXPECT_EQ(ToSimplified(CodePageText(bytes)).size(), bytes.size());
}

// A region's words and character forms, and results of any length or character where the output
// is Unicode or GB18030; in a code page, the same text keeps its length and code page 936's
// characters (the phrase falls back to its characters, the character stays).
TEST(ScriptConvertTest, RegionsAndWhatTheOutputCanHold) {
    constexpr auto kStandard = ScriptRegion::Standard;
    constexpr auto kTaiwan = ScriptRegion::Taiwan;
    constexpr auto kHongKong = ScriptRegion::HongKong;
    const std::string simplified = "软件和鼠标，的士，为里着";
    const std::string traditional = "軟體和滑鼠，計程車，輗纔";
    struct Case {
        const char* name;
        std::string input;
        TextEncoding from;
        ScriptMode mode;
        ScriptRegion region;
        TextEncoding to;
        std::string expected; // the output's bytes
    };
    const Case cases[] = {
        {"Standard", simplified, EncodingUtf8, SimplifiedToTraditional, kStandard, EncodingUtf8,
         "軟件和鼠標，的士，為裡著"},
        {"TaiwanWords", simplified, EncodingUtf8, SimplifiedToTraditional, kTaiwan, EncodingUtf8,
         "軟體和滑鼠，計程車，為裡著"},
        // 打印 is Taiwan's 列印, but where 印出 is a phrase of its own the text is cut there.
        {"TaiwanWordCutByAPhrase", "可以打印出，可以打印", EncodingUtf8, SimplifiedToTraditional,
         kTaiwan, EncodingUtf8, "可以打印出，可以列印"},
        {"TaiwanWordsInAnsiKeepTheirLength", simplified, EncodingUtf8, SimplifiedToTraditional,
         kTaiwan, EncodingAnsi, Gbk("軟體和滑鼠，的士，為裡著")},
        {"TaiwanWordsInBig5", Gbk(simplified), EncodingAnsi, SimplifiedToBig5, kTaiwan,
         EncodingAnsi, Big5("軟體和滑鼠，的士，為裡著")},
        {"HongKongForms", simplified, EncodingUtf8, SimplifiedToTraditional, kHongKong,
         EncodingUtf8, "軟件和鼠標，的士，為裏着"},
        {"BackFromTaiwan", traditional, EncodingUtf8, TraditionalToSimplified, kTaiwan,
         EncodingUtf8, "软件和鼠标，出租车，𫐐才"},
        {"BackFromTaiwanBig5", Big5("軟體和滑鼠，計程車"), EncodingAnsi, Big5ToSimplified, kTaiwan,
         EncodingAnsi, Gbk("软件和鼠标，出租车")},
        {"BackFromHongKong", "鼠標着裏", EncodingUtf8, TraditionalToSimplified, kHongKong,
         EncodingUtf8, "鼠标着里"},
        {"OutsideGbkInUtf16", traditional, EncodingUtf8, TraditionalToSimplified, kStandard,
         EncodingUtf16Le, Utf16Le("\uFEFF软体和滑鼠，计程车，𫐐才")},
        {"OutsideGbkInGb18030", traditional, EncodingUtf8, TraditionalToSimplified, kStandard,
         EncodingGb18030, Gb18030("软体和滑鼠，计程车，𫐐才")},
        {"OutsideGbkStaysInAnsi", traditional, EncodingUtf8, TraditionalToSimplified, kStandard,
         EncodingAnsi, Gbk("软体和滑鼠，计程车，輗才")},
        {"CharacterOutsideGbkMapped", "𫐐", EncodingUtf8, SimplifiedToTraditional, kStandard,
         EncodingUtf8, "輗"},
        {"RegionMeansNothingWithoutMapping", Gbk("軟件"), EncodingAnsi, TraditionalToBig5, kTaiwan,
         EncodingAnsi, Big5("軟件")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertRequest request{c.from, c.to, c.mode, MarkChoice::Without};
        request.mark = c.to == EncodingUtf16Le ? MarkChoice::With : MarkChoice::Without;
        request.region = c.region;
        const Conversion result = Convert(c.input, request);
        ASSERT_EQ(result.problem, FileProblem::None);
        EXPECT_BYTES_EQ(c.expected, result.bytes.view());
        EXPECT_FALSE(result.lossy());
    }
}

// A GBK file whose mapped text leaves code page 936 (輗 -> 𫐐 on its way to UTF-8) is still read
// as what it is: the four-byte sequences are the script's, not the file's.
TEST(ScriptConvertTest, ScriptResultsOutsideGbkLeaveTheReadingAlone) {
    const std::string bytes = Gbk("這是一個很長的句子，其中有輗字。\n這是一個很長的句子。\n");
    for (const TextEncoding to : {EncodingUtf8, EncodingGb18030}) {
        SCOPED_TRACE(to);
        const Conversion result = Convert(bytes, {EncodingAuto, to, TraditionalToSimplified});
        ASSERT_EQ(result.problem, FileProblem::None);
        EXPECT_EQ(result.readEncoding, EncodingAnsi);
        const std::string utf8 =
            to == EncodingUtf8 ? std::string(result.bytes.view().substr(3))
                               : codec::Utf16ToUtf8(codec::MultiByteToUtf16(
                                     CodePage::Gb18030, codec::Gb18030ToText(result.bytes.view())));
        EXPECT_NE(utf8.find("𫐐"), std::string::npos) << utf8;
    }
}

} // namespace
} // namespace qinghe::engine
