#include "engine/Detect.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/InputDecode.h"
#include "engine/OutputEncode.h"
#include "support/TestSupport.h"

using namespace std::string_literals;

namespace qinghe::engine {
namespace {

// Short real sentences, each in the encoding its name says.
const std::string kGbk = // 这是一个用简体中文写的句子，足够长了。
    "\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xD3\xC3\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4\xD0\xB4\xB5\xC4\xBE"
    "\xE4\xD7\xD3\xA3\xAC\xD7\xE3\xB9\xBB\xB3\xA4\xC1\xCB\xA1\xA3";
const std::string kBig5 = // 這是用繁體中文寫的句子，也夠長了。
    "\xB3\x6F\xAC\x4F\xA5\xCE\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5\xBC\x67\xAA\xBA\xA5\x79\xA4\x6C\xA1"
    "\x41\xA4\x5D\xB0\xF7\xAA\xF8\xA4\x46\xA1\x43";
const std::string kShiftJis = // これは日本語で書かれた文章です。
    "\x82\xB1\x82\xEA\x82\xCD\x93\xFA\x96\x7B\x8C\xEA\x82\xC5\x8F\x91\x82\xA9\x82\xEA\x82\xBD\x95"
    "\xB6\x8F\xCD\x82\xC5\x82\xB7\x81\x42";
const std::string kEucKr = // 이것은 한국어로 쓴 문장입니다.
    "\xC0\xCC\xB0\xCD\xC0\xBA\x20\xC7\xD1\xB1\xB9\xBE\xEE\xB7\xCE\x20\xBE\xB4\x20\xB9\xAE\xC0\xE5"
    "\xC0\xD4\xB4\xCF\xB4\xD9\x2E";
const std::string kEucJp = // これは日本語で書かれた文章です。
    "\xA4\xB3\xA4\xEC\xA4\xCF\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xC7\xBD\xF1\xA4\xAB\xA4\xEC\xA4\xBF\xCA"
    "\xB8\xBE\xCF\xA4\xC7\xA4\xB9\xA1\xA3";
const std::string kUtf16Le = // 这是一个没有字节顺序标记的句子。
    "\xD9\x8F\x2F\x66\x00\x4E\x2A\x4E\xA1\x6C\x09\x67\x57\x5B\x82\x82\x7A\x98\x8F\x5E\x07\x68\xB0"
    "\x8B\x84\x76\xE5\x53\x50\x5B\x02\x30"s;
const std::string kUtf16BeAscii = "\0H\0e\0l\0l\0o\0,\0 \0w\0o\0r\0l\0d\0!\0\r\0\n"s;
const std::string kGb18030 =
    "\xB1\xED\xC7\xE9\x94\x39\xFC\x36\xBA\xCD\xD6\xD0\xCE\xC4";               // 表情😀和中文
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95"; // 中文测试

std::string Swapped(std::string units) {
    for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
        std::swap(units[i], units[i + 1]);
    }
    return units;
}

TEST(DetectTest, VerdictsOnShortRealText) {
    const struct {
        const char* name;
        std::string bytes;
        Detection::Verdict verdict;
        TextEncoding encoding;
        const char* text; // what a file skipped is reported with
    } cases[] = {
        {"Gbk", kGbk, Detection::Sure, EncodingAnsi, ""},
        {"Gb18030", kGb18030, Detection::Sure, EncodingGb18030, ""},
        {"Big5", kBig5, Detection::Sure, EncodingBig5, ""},
        {"Utf8Short", kUtf8, Detection::Sure, EncodingUtf8, ""},
        {"Utf16LeWithoutMark", kUtf16Le, Detection::Sure, EncodingUtf16Le, ""},
        {"Utf16BeWithoutMark", Swapped(kUtf16Le), Detection::Sure, EncodingUtf16Be, ""},
        {"Utf16BeAscii", kUtf16BeAscii, Detection::Sure, EncodingUtf16Be, ""},
        {"Ascii", "Hello, world!\r\n", Detection::Sure, EncodingAnsi, ""},
        {"AsciiShortWord", "OK", Detection::Sure, EncodingAnsi, ""},
        {"ShiftJis", kShiftJis, Detection::Sure, EncodingShiftJis, ""},
        {"EucKr", kEucKr, Detection::Sure, EncodingEucKr, ""},
        {"EucJp", kEucJp, Detection::Sure, EncodingEucJp, ""},
        {"TwoCharactersThatMakeSenseEitherWay", "\xB1\xBE\xB8\xFC", Detection::Unsure, EncodingAuto,
         "无法确定编码"}, // 掛載 in Big5, 本更 in GBK
        {"Utf8WithAStrayLatin1Byte", kUtf8 + kUtf8 + " caf\xE9 " + kUtf8, Detection::InvalidUtf8,
         EncodingAuto, "UTF-8 中有无效字节"},
        {"Binary",
         "\x7F"
         "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0"s,
         Detection::Binary, EncodingAuto, "含有二进制内容"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool wellFormedUtf8 = c.bytes == kUtf8;
        const bool zeros = c.bytes.find('\0') != std::string::npos;
        const Detection d = DetectEncoding(c.bytes, c.bytes.size(), zeros, wellFormedUtf8);
        EXPECT_EQ(c.verdict, d.verdict);
        EXPECT_EQ(c.encoding, d.encoding);
        EXPECT_EQ(c.text, DetectionText(d));
        if (d.verdict == Detection::Sure) {
            EXPECT_GT(d.confidence, 0.9);
        }
    }
}

// Long text with much ASCII among the Chinese, as manual pages and source files have: every
// reading must be judged on the same bytes, whatever their mix.
TEST(DetectTest, LongMixedTextIsJudgedOnTheSameBytesInEveryReading) {
    std::string gbk;
    while (gbk.size() < 20000) {
        gbk += "ab - Apache HTTP "
               "\xB7\xFE\xCE\xF1\xC6\xF7\xD0\xD4\xC4\xDC\xB2\xE2\xCA\xD4\xB9\xA4\xBE\xDF\n"
               "ab [ -A auth-username:password ] [ -c concurrency ] [ -n requests ]\n";
    }
    const Detection d = DetectEncoding(gbk, gbk.size(), false, false);
    EXPECT_EQ(Detection::Sure, d.verdict);
    EXPECT_EQ(EncodingAnsi, d.encoding);
}

// Through reading: what detection decides is what the text is read as, with every character.
TEST(DetectTest, DetectedFilesReadWithoutLoss) {
    const struct {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        std::string utf8;
    } cases[] = {
        {"Big5", kBig5, EncodingBig5, "這是用繁體中文寫的句子，也夠長了。"},
        {"Gb18030", kGb18030, EncodingGb18030, "表情😀和中文"},
        {"Utf16LeWithoutMark", kUtf16Le, EncodingUtf16Le, "这是一个没有字节顺序标记的句子。"},
        {"Utf16BeAsciiWithTrailingLineBreak", kUtf16BeAscii, EncodingUtf16Be, "Hello, world!\r\n"},
        {"ShiftJis", kShiftJis, EncodingShiftJis, "これは日本語で書かれた文章です。"},
        {"EucJp", kEucJp, EncodingEucJp, "これは日本語で書かれた文章です。"},
        {"EucKr", kEucKr, EncodingEucKr, "이것은 한국어로 쓴 문장입니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = DecodeText(c.bytes, EncodingAuto);
        ASSERT_EQ(FileProblem::None, read.problem);
        EXPECT_EQ(c.encoding, read.encoding);
        EXPECT_FALSE(read.hadMark);
        EXPECT_BYTES_EQ(c.utf8, EncodeOutput(read.text, EncodingUtf8, false).bytes.str());
    }
}

// Source code and documents are ASCII but for a few characters, and those decide: a symbol or
// an accented letter amid English is UTF-8 (never "Copyright 漏 2001"), a Chinese comment is
// judged on its own line however much code surrounds it, and ASCII is never in doubt.
TEST(DetectTest, SourceCodeAndDocumentsAreReadAsWritten) {
    std::string code; // ASCII C, a little over 6 KiB
    for (int k = 0; code.size() < 6200; ++k) {
        code += "static int count_" + std::to_string(k) + "(const char *s) { return s[0]; }\n";
    }
    const std::string header = "/* Copyright \xC2\xA9 2001 Red Hat, Inc.\n"
                               " * Written by Fran Di\xC3\xA9guez <fran@example.org>\n */\n";
    const std::string gbkComment = "    // \xB3\xF5\xCA\xBC\xBB\xAF\xBC\xC6\xCA\xFD\xC6\xF7\n";
    const std::string big5Comment = "/* \xC5\xAA\xA8\xFA\xB3\x5D\xA9\x77\xC0\xC9 */\n";
    const std::string utf8Comment = "// \xE5\x88\x9D\xE5\xA7\x8B\xE5\x8C\x96\n"; // 初始化
    std::string table = "NAME        SIZE  MODIFIED\n";
    for (int k = 0; k < 30; ++k) {
        table += "file" + std::to_string(k) + std::string(k < 10 ? 8 : 7, ' ') +
                 std::to_string(k * 37) + "     2026-12-" + std::to_string(10 + k % 18) + "\n";
    }
    const struct {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        std::string utf8; // the text it holds
    } cases[] = {
        {"CopyrightSignInUtf8", header + code, EncodingUtf8,
         "/* Copyright © 2001 Red Hat, Inc.\n * Written by Fran Diéguez <fran@example.org>\n */\n" +
             code},
        {"TypographyInUtf8",
         "The caf\xC3\xA9 \xE2\x80\x94 \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D, isn\xE2\x80\x99t it"
         "\xE2\x80\xA6 It is 25\xC2\xB0"
         "C \xC2\xB1 2, said M\xC3\xBCller.\n" +
             code,
         EncodingUtf8, "The café — “naïve”, isn’t it… It is 25°C ± 2, said Müller.\n" + code},
        {"Utf8SignAboveAChineseCommentFarBelow", header + code + utf8Comment, EncodingUtf8,
         "/* Copyright © 2001 Red Hat, Inc.\n * Written by Fran Diéguez <fran@example.org>\n */\n" +
             code + "// 初始化\n"},
        {"OneGbkCommentInC", code.substr(0, 3000) + gbkComment + code.substr(3000), EncodingAnsi,
         code.substr(0, 3000) + "    // 初始化计数器\n" + code.substr(3000)},
        {"Big5CommentsFarApart", big5Comment + code + big5Comment, EncodingBig5,
         "/* 讀取設定檔 */\n" + code + "/* 讀取設定檔 */\n"},
        {"AlignedAsciiTable", table, EncodingAnsi, table},
        {"SpacesBetweenWords", "ab     cd", EncodingAnsi, "ab     cd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = DecodeText(c.bytes, EncodingAuto);
        EXPECT_EQ(FileProblem::None, read.problem) << read.detail;
        EXPECT_EQ(c.encoding, read.encoding);
        EXPECT_BYTES_EQ(c.utf8, EncodeOutput(read.text, EncodingUtf8, false).bytes.str());
    }
}

// A little Chinese among much ASCII, which other readings could take for something else: GBK
// whose bytes are well-formed UTF-8 of Greek or Latin letters, Chinese glued to ASCII words, a
// table of character constants beside one Chinese character. Each is read as written or, where
// both readings are as likely, left alone; never read wrong.
TEST(DetectTest, LittleChineseAmongAsciiIsNeverMisread) {
    std::string charArray = "//  \xA9\xCE\r\n"; // 或 in Big5, then C character constants
    for (int k = 0; k < 6; ++k) {
        charArray += "  'N',' ','-','D','O','P','E','N','S','S','L','_','P','I','C',' ',\r\n";
    }
    const struct {
        const char* name;
        std::string bytes;
        TextEncoding encoding; // what it is
        bool mayBeUnsure;
    } cases[] = {
        {"GbkIniThatIsGreekInUtf8", // Title=系统: ϵͳ in UTF-8
         "[Settings]\r\nTitle=\xCF\xB5\xCD\xB3\r\nPath=C:\\Program Files\\Viewer\r\n"
         "WindowState=maximized\r\n",
         EncodingAnsi, false},
        {"GbkGluedToAWordThatIsGreekInUtf8", // 为: Ϊ in UTF-8
         "x = name\xCE\xAAnull; // check the value of the name before using it\n", EncodingAnsi,
         true},
        {"GbkCommonCharacterThatIsASymbolInUtf8", // 录: ¼ in UTF-8
         "int main(void) {\n    // \xC2\xBC\n    return open_the_file_and_read_it();\n}\n",
         EncodingAnsi, true},
        {"Big5GluedToWords", // value或str, index的map或token
         "// value\xA9\xCEstr\n// index\xAA\xBAmap\xA9\xCEtoken\n", EncodingBig5, false},
        {"Utf8GluedToWords", "// size\xE9\x86\x92node\n", EncodingUtf8, true}, // 醒
        {"CharacterConstantsBesideOneBig5Character", charArray, EncodingBig5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = DecodeText(c.bytes, EncodingAuto);
        if (read.problem == FileProblem::UnknownEncoding) {
            EXPECT_TRUE(c.mayBeUnsure) << read.detail;
        } else {
            EXPECT_EQ(FileProblem::None, read.problem);
            EXPECT_EQ(c.encoding, read.encoding);
        }
    }
    // A long line of Chinese after a control character is looked at in pieces, and the look
    // ends.
    std::string longLine = "\x0B";
    for (int k = 0; k < 600; ++k) {
        longLine += "\xC4\xE3\xBA\xC3"; // 你好
    }
    EXPECT_EQ(EncodingAnsi, DecodeText(longLine, EncodingAuto).encoding);
}

// A UTF-16 reading of ASCII counts only when it makes Chinese of it; column gaps and
// indentation make symbols (U+2020 for two spaces), which never cast doubt on the ASCII.
TEST(DetectTest, AsciiIsNeverUnsure) {
    for (const std::string& ascii : {"ab     cd\n"s, "    return x;\n        }\n"s,
                                     "a  b  c  d  e  f\n"s, "_UID  =  12\n"s, "x  = 1\n"s}) {
        SCOPED_TRACE(ascii);
        const ReadResult read = DecodeText(ascii, EncodingAuto);
        EXPECT_EQ(FileProblem::None, read.problem);
        EXPECT_EQ(EncodingAnsi, read.encoding);
    }
    // Two common Chinese characters in UTF-16 whose bytes happen to be ASCII stay as they are:
    // such a file could be either.
    EXPECT_EQ(FileProblem::UnknownEncoding, DecodeText("rygC", EncodingAuto).problem); // 特权
}

// The user knows best: a named encoding is used as named, whatever detection would say.
TEST(DetectTest, NamedEncodingIsNeverSecondGuessed) {
    for (const std::string& bytes : {kBig5, kShiftJis, kEucKr, kGbk}) {
        const ReadResult read = DecodeText(bytes, EncodingAnsi);
        EXPECT_EQ(FileProblem::None, read.problem);
        EXPECT_EQ(EncodingAnsi, read.encoding);
        EXPECT_BYTES_EQ(bytes, read.text.str());
    }
    const ReadResult big5AsUtf16 = DecodeText(kBig5, EncodingUtf16Le);
    EXPECT_EQ(EncodingUtf16Le, big5AsUtf16.encoding);
    EXPECT_EQ(FileProblem::None, big5AsUtf16.problem);
}

} // namespace
} // namespace qinghe::engine
