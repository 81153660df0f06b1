// Japanese and Korean files: detected, converted exactly to every Unicode form and back, kept in
// their own encoding, and reported where a code page lacks their characters; text written in the
// code page of another language, and damaged files, read in the code page they are in. The fixtures
// in tests/data were written in UTF-8 (*.utf8.txt) and encoded with iconv -t CP932, EUC-JP and
// CP949; they hold half-width katakana, Windows' and JIS X 0212's extra characters, Hanja and
// syllables only the Unified Hangul Code has.
#include "engine/Convert.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/codec/CodePage.h"
#include "support/TestSupport.h"

namespace qinghe::engine {
namespace {

using test::ReadFileBytes;

struct Fixture {
    const char* name;
    TextEncoding encoding;
};
constexpr Fixture kFixtures[] = {
    {"ja-shift_jis", EncodingShiftJis},
    {"ja-euc-jp", EncodingEucJp},
    {"ko-euc-kr", EncodingEucKr},
};

std::string Data(const std::string& name) {
    const std::string bytes = ReadFileBytes(QINGHE_TEST_DATA_DIR "/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

Conversion Converted(const std::string& bytes, TextEncoding from, TextEncoding to,
                     ScriptMode script = ScriptNone) {
    return Convert(bytes, {from, to, script, MarkChoice::Without});
}

TEST(JapaneseKoreanTest, DetectedAndConvertedExactly) {
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        const std::string bytes = Data(std::string(fixture.name) + ".txt");
        const std::string utf8 = Data(std::string(fixture.name) + ".utf8.txt");
        const Conversion detected = Converted(bytes, EncodingAuto, EncodingUtf8);
        ASSERT_EQ(FileProblem::None, detected.problem) << detected.detail;
        EXPECT_EQ(fixture.encoding, detected.readEncoding);
        EXPECT_FALSE(detected.lossy());
        EXPECT_BYTES_EQ(utf8, detected.bytes.view());
        // Named, the same; every Unicode form and GB18030 hold it all and give it back.
        EXPECT_BYTES_EQ(utf8, Converted(bytes, fixture.encoding, EncodingUtf8).bytes.view());
        for (const TextEncoding form : {EncodingUtf16Le, EncodingUtf16Be, EncodingGb18030}) {
            SCOPED_TRACE(form);
            const Conversion there = Converted(bytes, EncodingAuto, form);
            EXPECT_FALSE(there.lossy());
            const Conversion back = Converted(there.bytes.str(), form, EncodingUtf8);
            EXPECT_FALSE(back.lossy());
            EXPECT_BYTES_EQ(utf8, back.bytes.view());
        }
        // Kept in its encoding, the file is as it was; written in it from UTF-8, it is what
        // iconv wrote.
        const Conversion kept = Converted(bytes, EncodingAuto, EncodingAuto);
        EXPECT_EQ(fixture.encoding, kept.readEncoding);
        EXPECT_BYTES_EQ(bytes, kept.bytes.view());
        const Conversion written = Converted(utf8, EncodingUtf8, fixture.encoding);
        EXPECT_FALSE(written.lossy());
        EXPECT_BYTES_EQ(bytes, written.bytes.view());
    }
}

// The line and character of the first character of UTF-8 text that a code page lacks, and how
// many there are.
struct Lacking {
    std::size_t count = 0;
    std::size_t firstLine = 0;
    char32_t first = 0;
};
Lacking LackingIn(codec::CodePage cp, const std::string& utf8) {
    Lacking lacking;
    std::size_t line = 1;
    const std::u16string units = codec::Utf8ToUtf16(utf8);
    for (std::size_t k = 0; k < units.size(); ++k) {
        char32_t c = units[k];
        if (c >= 0xD800 && c < 0xDC00) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++k] - 0xDC00);
        }
        line += c == '\n' ? 1 : 0;
        if (codec::EncodeChar(cp, c) == 0 && c != 0) {
            lacking.firstLine = lacking.count++ == 0 ? line : lacking.firstLine;
            lacking.first = lacking.first == 0 ? c : lacking.first;
        }
    }
    return lacking;
}

// A code page that lacks some of the characters gets "?" for each, reported by line and
// character: ANSI (936) lacks half-width katakana and Hangul, Shift_JIS lacks Hangul.
TEST(JapaneseKoreanTest, CodePagesThatLackCharactersReportThem) {
    const struct {
        const char* name;
        TextEncoding to;
        codec::CodePage cp;
    } cases[] = {
        {"ja-shift_jis", EncodingAnsi, codec::CodePage::Gbk},
        {"ja-euc-jp", EncodingAnsi, codec::CodePage::Gbk},
        {"ko-euc-kr", EncodingAnsi, codec::CodePage::Gbk},
        {"ko-euc-kr", EncodingShiftJis, codec::CodePage::ShiftJis},
        {"ja-euc-jp", EncodingShiftJis, codec::CodePage::ShiftJis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(c.to));
        const std::string utf8 = Data(std::string(c.name) + ".utf8.txt");
        const Lacking lacking = LackingIn(c.cp, utf8);
        ASSERT_GT(lacking.count, 0u);
        const Conversion converted =
            Converted(Data(std::string(c.name) + ".txt"), EncodingAuto, c.to);
        ASSERT_EQ(FileProblem::None, converted.problem);
        ASSERT_EQ(1u, converted.losses.size());
        const LossReport& loss = converted.losses[0];
        EXPECT_EQ(LossReport::Unrepresentable, loss.kind);
        EXPECT_EQ(c.to, loss.encoding);
        EXPECT_EQ(lacking.count, loss.count);
        ASSERT_FALSE(loss.samples.empty());
        EXPECT_EQ(lacking.firstLine, loss.samples[0].line);
        EXPECT_EQ(lacking.first, loss.samples[0].character);
    }
}

// UTF-8 text in a code page, written by the codec's own encoder (whose tables are checked against
// ICU's); the text must be one the code page holds.
std::string Encoded(codec::CodePage cp, const std::string& utf8) {
    codec::Replacements lost;
    const std::string bytes = codec::Utf16ToMultiByte(cp, codec::Utf8ToUtf16(utf8), false, &lost);
    EXPECT_EQ(0u, lost.count) << utf8;
    return bytes;
}

// The code pages whose decoder takes every byte sequence of some bytes, by name.
std::string DecodedBy(const std::string& bytes) {
    const std::pair<const char*, codec::CodePage> all[] = {{"gbk", codec::CodePage::Gb18030},
                                                           {"big5", codec::CodePage::Big5},
                                                           {"sjis", codec::CodePage::ShiftJis},
                                                           {"eucjp", codec::CodePage::EucJp},
                                                           {"euckr", codec::CodePage::Uhc}};
    std::string names;
    for (const auto& [name, cp] : all) {
        codec::Replacements bad;
        codec::MultiByteToUtf16(cp, bytes, &bad);
        if (bad.count == 0) {
            names += names.empty() ? "" : " ";
            names += name;
        }
    }
    return names;
}

// Text written in a code page made for another language, as people write it (Japanese saved in
// GBK, Chinese in EUC-KR or EUC-JP, Korean in GB18030), is read in the code page it was written
// in, every character kept. Each case says which code pages decode its bytes at all: where that is
// the writer's alone, no other reading is possible; where several do, only one makes sense.
TEST(JapaneseKoreanTest, TextInAnotherLanguagesCodePageIsReadInIt) {
    const struct {
        const char* text;
        TextEncoding encoding;
        codec::CodePage cp;
        const char* decodedBy;
    } cases[] = {
        // Japanese in GBK: 語 is D5 5A, which EUC-JP has no character for.
        {"これは日本語の文章です。\n", EncodingAnsi, codec::CodePage::Gbk, "gbk big5"},
        {"リモートの転送の設定を変える。\n", EncodingAnsi, codec::CodePage::Gbk, "gbk"},
        {"當一個檔案太大而不能傳送時\n", EncodingAnsi, codec::CodePage::Gbk, "gbk"},
        {"한국어로 쓴 문장입니다.\n", EncodingGb18030, codec::CodePage::Gb18030, "gbk"},
        {"東京大學工學部\n", EncodingBig5, codec::CodePage::Big5, "gbk big5 sjis euckr"},
        {"作将根据程序名确定。\n", EncodingEucJp, codec::CodePage::EucJp, "eucjp"},
        {"我們的學校教育與國語\n", EncodingEucJp, codec::CodePage::EucJp, "gbk big5 eucjp euckr"},
        {"我們的學校教育與國語\n", EncodingShiftJis, codec::CodePage::ShiftJis, "gbk sjis"},
        {"ひらがなとカタカナの文章です。\n", EncodingEucKr, codec::CodePage::Uhc,
         "gbk big5 sjis euckr"},
        {"大學之道，在明明德，在親民，在止於至善。\n", EncodingEucKr, codec::CodePage::Uhc,
         "gbk big5 euckr"},
        {"漢字文化圈의 歷史\n", EncodingEucKr, codec::CodePage::Uhc, "gbk big5 euckr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string bytes = Encoded(c.cp, c.text);
        EXPECT_EQ(c.decodedBy, DecodedBy(bytes));
        const Conversion read = Converted(bytes, EncodingAuto, EncodingUtf8);
        ASSERT_EQ(FileProblem::None, read.problem) << read.detail;
        EXPECT_EQ(c.encoding, read.readEncoding);
        EXPECT_FALSE(read.lossy());
        EXPECT_BYTES_EQ(c.text, read.bytes.view());
    }
}

// Whether bytes hold, besides ASCII, only pairs of plain EUC-KR (KS X 1001: both bytes A1..FE),
// none of those code page 949 adds for the Unified Hangul Code's syllables.
bool PlainEucKr(const std::string& bytes) {
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        if (b >= 0x80 && (b < 0xA1 || b == 0xFF || ++k == bytes.size() ||
                          static_cast<unsigned char>(bytes[k]) < 0xA1)) {
            return false;
        }
    }
    return true;
}

// Korean written on Windows (code page 949) is EUC-KR to detection as it is to the converter,
// syllables only the Unified Hangul Code has (똠 뙇 뷁 펲) among ordinary ones: short texts of them
// were taken for GBK, where their bytes are rare Chinese characters, or left undecided. Plain
// EUC-KR stays EUC-KR, and Chinese in GBK stays GBK, also where only 949 decodes its bytes as
// Korean (數 is 94 B5, a Unified Hangul Code syllable).
TEST(JapaneseKoreanTest, KoreanWrittenOnWindowsIsEucKr) {
    const struct {
        const char* text;
        codec::CodePage cp;
        bool plainEucKr;
        TextEncoding encoding;
        const char* decodedBy;
    } cases[] = {
        {"뙇 나타났다\n", codec::CodePage::Uhc, false, EncodingEucKr, "gbk sjis eucjp euckr"},
        {"뷁 소리\n", codec::CodePage::Uhc, false, EncodingEucKr, "gbk big5 sjis euckr"},
        {"뷁뷁 웃었다.\n", codec::CodePage::Uhc, false, EncodingEucKr, "gbk big5 sjis euckr"},
        {"펲시 한 잔\n", codec::CodePage::Uhc, false, EncodingEucKr, "gbk sjis euckr"},
        {"똠방각하는 뷁이라고 말했다.\n", codec::CodePage::Uhc, false, EncodingEucKr,
         "gbk big5 euckr"},
        {"오늘은 날씨가 좋습니다.\n", codec::CodePage::Uhc, true, EncodingEucKr,
         "gbk big5 sjis eucjp euckr"},
        {"數據庫管理系統\n", codec::CodePage::Gbk, false, EncodingAnsi, "gbk big5 euckr"},
        {"文件系統的數據結構\n", codec::CodePage::Gbk, false, EncodingAnsi, "gbk euckr"},
        {"这是一个中文句子。\n", codec::CodePage::Gbk, true, EncodingAnsi,
         "gbk big5 sjis eucjp euckr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string bytes = Encoded(c.cp, c.text);
        EXPECT_EQ(c.plainEucKr, PlainEucKr(bytes));
        EXPECT_EQ(c.decodedBy, DecodedBy(bytes));
        const Conversion read = Converted(bytes, EncodingAuto, EncodingUtf8);
        ASSERT_EQ(FileProblem::None, read.problem) << read.detail;
        EXPECT_EQ(c.encoding, read.readEncoding);
        EXPECT_FALSE(read.lossy());
        EXPECT_BYTES_EQ(c.text, read.bytes.view());
    }
}

// A few Korean syllables are often the bytes of Chinese in GBK as well (양꿍 reads 剧册, 진짜
// 柳楼): only knowing which syllables Korean text is made of tells them apart. Short Korean is read
// as Korean, or left undecided where its syllables are too rare to tell by; never taken for
// Chinese.
TEST(JapaneseKoreanTest, ShortKoreanIsNeverTakenForChinese) {
    const struct {
        const char* text;
        bool mayBeUndecided;
    } cases[] = {
        {"양꿍\n", true},        {"진짜?\n", true},        {"똠양꿍\n", true}, // 똠: code page 949
        {"고맙습니다\n", false}, {"안녕하세요", false},    {"괜찮습니다\n", false},
        {"사랑해\n", false},     {"학교에 가요\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string bytes = Encoded(codec::CodePage::Uhc, c.text);
        const Conversion read = Converted(bytes, EncodingAuto, EncodingUtf8);
        if (read.problem == FileProblem::UnknownEncoding) {
            EXPECT_TRUE(c.mayBeUndecided) << read.detail;
            continue;
        }
        ASSERT_EQ(FileProblem::None, read.problem) << read.detail;
        EXPECT_EQ(EncodingEucKr, read.readEncoding);
        EXPECT_BYTES_EQ(c.text, read.bytes.view());
    }
}

// A damaged file stays in its encoding, with the damage reported, even where its bytes are now
// valid only in another code page: a character the decoder's table lacks (NEC's ① in EUC-JP) or a
// byte lost from the end of a line (GBK and EUC-KR, which Shift_JIS alone then decodes) must not
// make a fluent reading give way to a garbled one.
TEST(JapaneseKoreanTest, DamagedFilesStayInTheirEncoding) {
    // Two pieces of text, the first one's last byte lost.
    const auto lostByte = [](codec::CodePage cp, const std::string& cut, const std::string& rest) {
        std::string bytes = Encoded(cp, cut);
        bytes.pop_back();
        return bytes + Encoded(cp, rest);
    };
    const struct {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        const char* decodedBy;
    } cases[] = {
        {"EucJpWithNecCircledDigit",
         Encoded(codec::CodePage::EucJp, "手順") + "\xAD\xA1" +
             Encoded(codec::CodePage::EucJp, "：設定を変える。\n"),
         EncodingEucJp, "gbk big5"},
        {"GbkWithALostByte",
         lostByte(codec::CodePage::Gbk, "这是一个用简体中文写的句子，足够长了",
                  "。\n第二行也是中文。\n"),
         EncodingAnsi, "sjis"},
        {"EucKrWithALostByte",
         lostByte(codec::CodePage::Uhc, "이것은 한국어로 쓴 문장입니다",
                  ".\n둘째 줄도 한국어입니다.\n"),
         EncodingEucKr, "sjis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.decodedBy, DecodedBy(c.bytes));
        const Conversion read = Converted(c.bytes, EncodingAuto, EncodingUtf8);
        ASSERT_EQ(FileProblem::None, read.problem) << read.detail;
        EXPECT_EQ(c.encoding, read.readEncoding);
        ASSERT_EQ(1u, read.losses.size());
        EXPECT_EQ(LossReport::InvalidInput, read.losses[0].kind);
        EXPECT_EQ(1u, read.losses[0].count);
    }
}

// The script modes map the characters of the text whatever encoding it was read in, as they do
// for Japanese or Korean text in UTF-8; a Big5 mode does not take a file detected as Shift_JIS,
// EUC-JP or EUC-KR for Big5.
TEST(JapaneseKoreanTest, ScriptModesWorkOnTheTextAsRead) {
    for (const Fixture& fixture : kFixtures) {
        for (const ScriptMode mode :
             {SimplifiedToTraditional, TraditionalToSimplified, Big5ToSimplified}) {
            SCOPED_TRACE(std::string(fixture.name) + " mode " + std::to_string(mode));
            const Conversion fromFile = Converted(Data(std::string(fixture.name) + ".txt"),
                                                  EncodingAuto, EncodingUtf8, mode);
            const Conversion fromUtf8 = Converted(Data(std::string(fixture.name) + ".utf8.txt"),
                                                  EncodingUtf8, EncodingUtf8, mode);
            EXPECT_EQ(fixture.encoding, fromFile.readEncoding);
            EXPECT_BYTES_EQ(fromUtf8.bytes.view(), fromFile.bytes.view());
        }
    }
}

} // namespace
} // namespace qinghe::engine
