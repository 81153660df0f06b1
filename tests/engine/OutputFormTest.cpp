// What a conversion writes besides the characters: the byte-order mark as chosen, the line
// endings as asked, and charset declarations that name the encoding written.
#include "engine/Convert.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace std::string_literals;

namespace qinghe::engine {
namespace {

// UTF-8 text in an encoding, with no mark and nothing else changed.
std::string Encoded(const std::string& utf8, TextEncoding to) {
    ConvertRequest request{EncodingUtf8, to, ScriptNone, MarkChoice::Without};
    request.keepDeclarations = true;
    Conversion converted = Convert(utf8, request);
    EXPECT_EQ(FileProblem::None, converted.problem);
    return std::move(converted.bytes).release();
}

std::string MarkOf(TextEncoding encoding) {
    return encoding == EncodingUtf8      ? "\xEF\xBB\xBF"
           : encoding == EncodingUtf16Le ? "\xFF\xFE"
           : encoding == EncodingUtf16Be ? "\xFE\xFF"
                                         : "";
}

bool IsUnicode(TextEncoding encoding) {
    return encoding == EncodingUtf8 || encoding == EncodingUtf16Le || encoding == EncodingUtf16Be;
}

const char* const kChoiceNames[] = {"With", "Without", "AsFileHad"};

// Every choice of mark, for files read with a mark, without one, and in the code pages, named (the
// direct conversions) and detected, to each output: a named Unicode output has the mark as chosen,
// "as the file had" keeps a Unicode file's mark or its absence and gives a code page file none,
// "keep" keeps the file's own whatever the choice, and the code pages never have one. A file
// already in the form asked for comes out as it was.
TEST(OutputFormTest, MarkAsChosen) {
    std::string chinese;
    for (int k = 0; k < 4; ++k) {
        chinese += "这是一个用简体中文写的句子，足够长了。\n";
    }
    const std::string ascii = "#!/bin/sh\necho \"hello\"\n";
    const struct {
        const char* name;
        std::string bytes;
        TextEncoding named; // EncodingAuto: detected
        TextEncoding read;
        std::string text; // in UTF-8
        bool marked;
    } inputs[] = {
        {"Ascii", ascii, EncodingAuto, EncodingAnsi, ascii, false},
        {"Utf8", chinese, EncodingAuto, EncodingUtf8, chinese, false},
        {"Utf8Marked", MarkOf(EncodingUtf8) + chinese, EncodingAuto, EncodingUtf8, chinese, true},
        {"Utf8NamedMarked", MarkOf(EncodingUtf8) + chinese, EncodingUtf8, EncodingUtf8, chinese,
         true},
        {"Utf8Named", chinese, EncodingUtf8, EncodingUtf8, chinese, false},
        {"Utf16LeMarked", MarkOf(EncodingUtf16Le) + Encoded(chinese, EncodingUtf16Le), EncodingAuto,
         EncodingUtf16Le, chinese, true},
        {"Utf16LeNamed", Encoded(chinese, EncodingUtf16Le), EncodingUtf16Le, EncodingUtf16Le,
         chinese, false},
        {"Utf16BeNamedMarked", MarkOf(EncodingUtf16Be) + Encoded(chinese, EncodingUtf16Be),
         EncodingUtf16Be, EncodingUtf16Be, chinese, true},
        {"Gbk", Encoded(chinese, EncodingAnsi), EncodingAuto, EncodingAnsi, chinese, false},
        {"GbkNamed", Encoded(chinese, EncodingAnsi), EncodingAnsi, EncodingAnsi, chinese, false},
        {"Gb18030", Encoded(chinese + "😀\n", EncodingGb18030), EncodingGb18030, EncodingGb18030,
         chinese + "😀\n", false},
        {"Big5", Encoded("這是繁體中文。\n", EncodingBig5), EncodingBig5, EncodingBig5,
         "這是繁體中文。\n", false},
    };
    for (const auto& input : inputs) {
        for (const TextEncoding to : {EncodingAuto, EncodingUtf8, EncodingUtf16Le, EncodingUtf16Be,
                                      EncodingAnsi, EncodingGb18030}) {
            for (const MarkChoice choice :
                 {MarkChoice::With, MarkChoice::Without, MarkChoice::AsFileHad}) {
                SCOPED_TRACE(std::string(input.name) + " to " + std::to_string(to) + " " +
                             kChoiceNames[static_cast<int>(choice)]);
                if (to == EncodingAnsi && input.read == EncodingGb18030) {
                    continue; // 😀 is lost
                }
                const Conversion converted =
                    Convert(input.bytes, {input.named, to, ScriptNone, choice});
                ASSERT_EQ(FileProblem::None, converted.problem);
                EXPECT_EQ(input.read, converted.readEncoding);
                const TextEncoding written = to == EncodingAuto ? input.read : to;
                const bool marked = to == EncodingAuto                ? input.marked
                                    : choice == MarkChoice::AsFileHad ? input.marked
                                                                      : choice == MarkChoice::With;
                const std::string expected =
                    (marked ? MarkOf(written) : "") + Encoded(input.text, written);
                EXPECT_BYTES_EQ(expected, converted.bytes.view());
                if (written == input.read &&
                    (to == EncodingAuto || choice == MarkChoice::AsFileHad)) {
                    EXPECT_BYTES_EQ(input.bytes, converted.bytes.view());
                }
                if (!IsUnicode(written)) {
                    EXPECT_EQ(Encoded(input.text, written), converted.bytes.view());
                }
            }
        }
    }
}

// Line breaks as asked, in every encoding read and written: CR LF, LF, lone CRs and mixed ones
// all become the ending asked for, and the count says how many changed. In UTF-16 only units are
// breaks: 上 (U+4E0A) holds the byte 0A, and ഊ (U+0D0A) the bytes 0D 0A in big endian.
TEST(OutputFormTest, LineEndingsAsAsked) {
    // clang-format off
    const struct {
        const char* name;
        std::string text, lf, crlf;
        std::size_t toLf, toCrlf;
        bool unicodeOnly;
    } cases[] = {
        {"Crlf", "中\r\n文\r\n", "中\n文\n", "中\r\n文\r\n", 2, 0, false},
        {"Lf", "中\n文\n", "中\n文\n", "中\r\n文\r\n", 0, 2, false},
        {"LoneCr", "中\r文\r", "中\n文\n", "中\r\n文\r\n", 2, 2, false},
        {"Mixed", "a\r\nb\nc\rd", "a\nb\nc\nd", "a\r\nb\r\nc\r\nd", 2, 2, false},
        {"CrBeforeCrlf", "上\r\r\n下", "上\n\n下", "上\r\n\r\n下", 2, 1, false},
        {"LfThenCr", "上\n\r下", "上\n\n下", "上\r\n\r\n下", 1, 2, false},
        {"CrAtTheEnd", "上\r", "上\n", "上\r\n", 1, 1, false},
        {"EmptyLines", "\r\n\r\n\n\n", "\n\n\n\n", "\r\n\r\n\r\n\r\n", 2, 2, false},
        {"NoBreak", "上下", "上下", "上下", 0, 0, false},
        {"UnitsHoldingBreakBytes", "ഊ\r\n上\nഊ", "ഊ\n上\nഊ", "ഊ\r\n上\r\nഊ", 1, 1, true},
    };
    // clang-format on
    const TextEncoding all[] = {EncodingUtf8,    EncodingUtf16Le, EncodingUtf16Be,
                                EncodingGb18030, EncodingAnsi,    EncodingBig5};
    for (const auto& c : cases) {
        for (const TextEncoding from : all) {
            for (const TextEncoding to : all) {
                if (c.unicodeOnly && (from == EncodingAnsi || from == EncodingBig5 ||
                                      to == EncodingAnsi || to == EncodingBig5)) {
                    continue;
                }
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(from) + " to " +
                             std::to_string(to));
                const std::string bytes = Encoded(c.text, from);
                for (const auto& [ending, text, count] :
                     {std::tuple{LineEnding::Keep, c.text, std::size_t{0}},
                      std::tuple{LineEnding::Lf, c.lf, c.toLf},
                      std::tuple{LineEnding::Crlf, c.crlf, c.toCrlf}}) {
                    const Conversion converted =
                        Convert(bytes, {from, to, ScriptNone, MarkChoice::Without, ending});
                    ASSERT_EQ(FileProblem::None, converted.problem);
                    EXPECT_BYTES_EQ(Encoded(text, to), converted.bytes.view());
                    EXPECT_EQ(count, converted.lineEndingsChanged);
                }
            }
        }
    }
    // With the mark, detected, and kept in the encoding read.
    const std::string marked = "\xFE\xFF" + Encoded("ഊ\r上\r\n", EncodingUtf16Be);
    const Conversion kept =
        Convert(marked, {EncodingAuto, EncodingAuto, ScriptNone, MarkChoice::With, LineEnding::Lf});
    EXPECT_BYTES_EQ("\xFE\xFF" + Encoded("ഊ\n上\n", EncodingUtf16Be), kept.bytes.view());
    EXPECT_EQ(2u, kept.lineEndingsChanged);
}

// An HTML page: the declaration given, and Chinese enough for detection to be sure of GBK.
std::string Page(const std::string& declaration) {
    return "<!DOCTYPE html>\n<html>\n<head>\n" + declaration +
           "\n<title>中文网页</title>\n</head>\n<body>\n"
           "<p>这是一个用简体中文写的网页，内容足够长，可以看出它的编码。</p>\n"
           "<p>汉字是中文，也是日文和朝鲜文曾经用过的文字。</p>\n</body>\n</html>\n";
}

std::string Traditional(const std::string& utf8) {
    ConvertRequest request{EncodingUtf8, EncodingUtf8, SimplifiedToTraditional,
                           MarkChoice::Without};
    request.keepDeclarations = true;
    return std::move(Convert(utf8, request).bytes).release();
}

// A charset declaration names the encoding the file is written in; only its name changes. Each
// form, quoted or not, in either case; already right, it stays; in a comment, beyond the first KiB,
// in text that is no HTML, or with the declarations kept, nothing changes.
TEST(OutputFormTest, DeclarationsNameTheEncodingWritten) {
    const std::string xhtml =
        "<?xml version=\"1.0\" encoding=\"%\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%\" />\n"
        "<title>中文</title></head><body><p>正文</p></body></html>\n";
    auto with = [](std::string text, const std::string& name) {
        for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
            text.replace(at, 1, name);
        }
        return text;
    };
    const std::string asciiPage =
        "<!doctype html><html><head><meta charset=\"%\"><title>Hello</title></head>"
        "<body>hello</body></html>\n";
    // A half-width katakana is one byte in Shift_JIS, of the range lead bytes take elsewhere: the
    // tag after it is still found.
    const std::string japanesePage =
        "<html><head>ｱ<meta charset=\"%\"><title>日本語のページ</title></head>"
        "<body><p>これは日本語で書かれたページです。</p></body></html>\n";
    const std::string koreanPage = "<html><head><meta charset=%><title>한국어</title></head>"
                                   "<body><p>이것은 한국어로 쓴 문장입니다.</p></body></html>\n";
    const struct {
        const char* name;
        std::string text;
        TextEncoding from; // the encoding of the file
        ConvertRequest request;
        TextEncoding written; // the encoding of the result
        std::string expected; // the result as UTF-8 text; empty: the text unchanged
        std::string before;   // the name that was replaced; empty: none was
    } cases[] = {
        // clang-format off
        {"MetaCharsetBare", Page("<meta charset=gb2312>"), EncodingAnsi,
         {EncodingAnsi, EncodingUtf8}, EncodingUtf8, Page("<meta charset=UTF-8>"), "gb2312"},
        {"MetaCharsetDoubleQuotes", Page("<meta charset=\"GBK\">"), EncodingAnsi,
         {EncodingAuto, EncodingUtf8}, EncodingUtf8, Page("<meta charset=\"UTF-8\">"), "GBK"},
        {"MetaCharsetSingleQuotesUpperCase", Page("<META CHARSET='gb2312' />"), EncodingAnsi,
         {EncodingAnsi, EncodingUtf16Le}, EncodingUtf16Le, Page("<META CHARSET='UTF-16' />"),
         "gb2312"},
        {"HttpEquiv",
         Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"),
         EncodingAnsi, {EncodingAnsi, EncodingUtf8}, EncodingUtf8,
         Page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"),
         "gb2312"},
        {"HttpEquivUpperCaseCharsetQuoted",
         Page("<META HTTP-EQUIV=content-type CONTENT='text/html; Charset=\"GB2312\"'>"),
         EncodingAnsi, {EncodingAnsi, EncodingUtf16Be}, EncodingUtf16Be,
         Page("<META HTTP-EQUIV=content-type CONTENT='text/html; Charset=\"UTF-16\"'>"),
         "GB2312"},
        {"HttpEquivOfAnotherKind",
         Page("<meta http-equiv=\"refresh\" content=\"5; charset=gb2312\">"),
         EncodingAnsi, {EncodingAnsi, EncodingUtf8}, EncodingUtf8, "", ""},
        {"Xml", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<书>中文</书>\n", EncodingAnsi,
         {EncodingAnsi, EncodingUtf8}, EncodingUtf8,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<书>中文</书>\n", "GB2312"},
        {"XmlSingleQuotes",
         "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n<a>中文</a>\n", EncodingUtf8,
         {EncodingUtf8, EncodingGb18030}, EncodingGb18030,
         "<?xml version='1.0' encoding='GB18030' standalone='yes'?>\n<a>中文</a>\n", "utf-8"},
        {"XhtmlBoth", with(xhtml, "gb2312"), EncodingAnsi,
         {EncodingAnsi, EncodingUtf8}, EncodingUtf8, with(xhtml, "UTF-8"), "gb2312"},
        {"Css", "@charset \"GBK\";\nbody { font-family: \"宋体\"; }\n", EncodingAnsi,
         {EncodingAnsi, EncodingUtf8}, EncodingUtf8,
         "@charset \"UTF-8\";\nbody { font-family: \"宋体\"; }\n", "GBK"},
        {"CssCharsetNotFirst", "/* 样式 */\n@charset \"GBK\";\nbody { color: red; }\n",
         EncodingAnsi, {EncodingAnsi, EncodingUtf8}, EncodingUtf8, "", ""},
        {"ToBig5", Page("<meta charset=\"gb2312\">"), EncodingAnsi,
         {EncodingAnsi, EncodingBig5}, EncodingBig5, Page("<meta charset=\"Big5\">"), "gb2312"},
        {"Big5ScriptMode", Page("<meta charset=\"gb2312\">"), EncodingAnsi,
         {EncodingAnsi, EncodingAuto, SimplifiedToBig5}, EncodingBig5,
         Traditional(Page("<meta charset=\"Big5\">")), "gb2312"},
        {"FromUtf16", Page("<meta charset=\"utf-16\">"), EncodingUtf16Le,
         {EncodingUtf16Le, EncodingUtf8}, EncodingUtf8, Page("<meta charset=\"UTF-8\">"),
         "utf-16"},
        // A declaration that was wrong is corrected when the file is kept in its encoding.
        {"WrongBeforeKept", Page("<meta charset=utf-8>"), EncodingAnsi,
         {EncodingAuto, EncodingAuto}, EncodingAnsi, Page("<meta charset=GBK>"), "utf-8"},
        {"SpacesAroundTheName", Page("<meta charset=\" big5 \">"), EncodingAnsi,
         {EncodingAnsi, EncodingAnsi}, EncodingAnsi, Page("<meta charset=\"GBK\">"), " big5 "},
        // Already right: another name of the encoding written, which may have been wrong before.
        {"AlreadyUtf8", Page("<meta charset=\"utf-8\">"), EncodingUtf8,
         {EncodingAuto, EncodingUtf8}, EncodingUtf8, "", ""},
        {"RightOnlyNow", Page("<meta charset=\"gb2312\">"), EncodingUtf8,
         {EncodingUtf8, EncodingAnsi}, EncodingAnsi, "", ""},
        {"Gb18030ReadsAnsi", Page("<meta charset=GB18030>"), EncodingUtf8,
         {EncodingUtf8, EncodingAnsi}, EncodingAnsi, "", ""},
        {"Utf16EitherOrder", Page("<meta charset=utf-16>"), EncodingUtf8,
         {EncodingUtf8, EncodingUtf16Be}, EncodingUtf16Be, "", ""},
        {"ShiftJisKanaBeforeTheTag", with(japanesePage, "Shift_JIS"), EncodingShiftJis,
         {EncodingAuto, EncodingUtf8}, EncodingUtf8, with(japanesePage, "UTF-8"), "Shift_JIS"},
        {"ToShiftJis", with(japanesePage, "euc-jp"), EncodingEucJp,
         {EncodingEucJp, EncodingShiftJis}, EncodingShiftJis, with(japanesePage, "Shift_JIS"),
         "euc-jp"},
        {"ToEucJp", with(japanesePage, "utf-8"), EncodingUtf8,
         {EncodingUtf8, EncodingEucJp}, EncodingEucJp, with(japanesePage, "EUC-JP"), "utf-8"},
        {"ToEucKr", with(koreanPage, "utf-8"), EncodingUtf8,
         {EncodingUtf8, EncodingEucKr}, EncodingEucKr, with(koreanPage, "EUC-KR"), "utf-8"},
        {"AlreadyEucKr", with(koreanPage, "ks_c_5601-1987"), EncodingUtf8,
         {EncodingUtf8, EncodingEucKr}, EncodingEucKr, "", ""},
        {"AlreadyShiftJis", with(japanesePage, "windows-31j"), EncodingShiftJis,
         {EncodingAuto, EncodingAuto}, EncodingShiftJis, "", ""},
        {"Gb2312IsNoGb18030", Page("<meta charset=gb2312>"), EncodingAnsi,
         {EncodingAnsi, EncodingGb18030}, EncodingGb18030, Page("<meta charset=GB18030>"),
         "gb2312"},
        // Text of ASCII alone kept as it was read is in whatever ASCII encoding it declares;
        // asked for in ANSI, it says so.
        {"AsciiKept", with(asciiPage, "utf-8"), EncodingAnsi,
         {EncodingAuto, EncodingAuto}, EncodingAnsi, "", ""},
        {"AsciiToAnsi", with(asciiPage, "utf-8"), EncodingAnsi,
         {EncodingAuto, EncodingAnsi}, EncodingAnsi, with(asciiPage, "GBK"), "utf-8"},
        // Where no declaration is.
        {"InAComment", Page("<!-- <meta charset=gbk> -->"), EncodingAnsi,
         {EncodingAnsi, EncodingUtf8}, EncodingUtf8, "", ""},
        {"BeyondTheFirstKiB",
         Page("<title>" + std::string(1100, 'x') + "</title><meta charset=gbk>"), EncodingAnsi,
         {EncodingAnsi, EncodingUtf8}, EncodingUtf8, "", ""},
        {"NoHtml", "说明：网页里写上 <meta charset=gbk> 即可。\n", EncodingAnsi,
         {EncodingAnsi, EncodingUtf8}, EncodingUtf8, "", ""},
        {"EmptyName", Page("<meta charset=\"\">"), EncodingAnsi,
         {EncodingAnsi, EncodingUtf8}, EncodingUtf8, "", ""},
        {"NoName", Page("<meta charset=\"text/html; gbk\">"), EncodingAnsi,
         {EncodingAnsi, EncodingUtf8}, EncodingUtf8, "", ""},
        {"TagNotClosed", Page("<meta charset=\"gbk"), EncodingAnsi,
         {EncodingAnsi, EncodingUtf8}, EncodingUtf8, "", ""},
        {"Kept", Page("<meta charset=gb2312>"), EncodingAnsi,
         {EncodingAnsi, EncodingUtf8, ScriptNone, MarkChoice::With, LineEnding::Keep, true},
         EncodingUtf8, "", ""},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion converted = Convert(Encoded(c.text, c.from), c.request);
        ASSERT_EQ(FileProblem::None, converted.problem);
        const std::string mark =
            c.request.mark == MarkChoice::With && c.request.output != EncodingAuto
                ? MarkOf(c.written)
                : "";
        EXPECT_BYTES_EQ(mark + Encoded(c.expected.empty() ? c.text : c.expected, c.written),
                        converted.bytes.view());
        EXPECT_EQ(!c.before.empty(), converted.declarationRewritten);
        EXPECT_EQ(c.before, converted.declaredBefore);
        if (!c.before.empty()) {
            const std::string now = c.written == EncodingUtf8       ? "UTF-8"
                                    : c.written == EncodingAnsi     ? "GBK"
                                    : c.written == EncodingGb18030  ? "GB18030"
                                    : c.written == EncodingBig5     ? "Big5"
                                    : c.written == EncodingShiftJis ? "Shift_JIS"
                                    : c.written == EncodingEucJp    ? "EUC-JP"
                                    : c.written == EncodingEucKr    ? "EUC-KR"
                                                                    : "UTF-16";
            EXPECT_EQ(now, converted.declaredNow);
        }
    }
}

// Random markup in every output encoding: declarations rewritten change nothing beyond the first
// KiB, their absence changes nothing at all, and what was written names its encoding, so that
// converting it again rewrites nothing. Values that are no names are left as they are.
TEST(OutputFormTest, RandomMarkupChangesOnlyDeclarations) {
    std::mt19937 random(20240);
    // clang-format off
    const std::string starts[] = {"", "<!DOCTYPE html>", "<?xml version=\"1.0\" encoding=\"gbk\"?>",
                                  "@charset \"big5\";", "<?xml encoding='utf-8'?><html>"};
    const std::string pieces[] = {
        "<meta", " charset=", "\"", "'", ">", "/>", "<!--", "-->", "gbk", "utf-8", "中文", "😀",
        "<html", "<head>", " ", "\n", " http-equiv=Content-Type", " content=\"text/html; charset=",
        "<meta charset=gb2312>", "<META CHARSET='Big5' />", "<meta charset=\"UTF-8\">",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">", "ｱ", "丂", "한"};
    // clang-format on
    const TextEncoding outputs[] = {EncodingUtf8,     EncodingAnsi,    EncodingUtf16Le,
                                    EncodingUtf16Be,  EncodingGb18030, EncodingBig5,
                                    EncodingShiftJis, EncodingEucJp,   EncodingEucKr};
    int rewritten = 0;
    for (int round = 0; round < 4500; ++round) {
        std::string text = starts[random() % std::size(starts)];
        for (int k = 1 + random() % 30; k > 0; --k) {
            text += pieces[random() % std::size(pieces)];
        }
        if (round % 5 == 0) {
            text += std::string(1000 + random() % 100, ' ') + "<meta charset=big5>";
        }
        const TextEncoding to = outputs[random() % std::size(outputs)];
        const ConvertRequest request{EncodingUtf8,     to,   ScriptNone, MarkChoice::AsFileHad,
                                     LineEnding::Keep, false};
        ConvertRequest kept = request;
        kept.keepDeclarations = true;
        SCOPED_TRACE(std::to_string(round) + " to " + std::to_string(to) + ": " + text);
        const Conversion a = Convert(text, kept);
        const Conversion b = Convert(text, request);
        ASSERT_EQ(FileProblem::None, b.problem);
        if (!b.declarationRewritten) {
            EXPECT_BYTES_EQ(a.bytes.view(), b.bytes.view());
            continue;
        }
        ++rewritten;
        const std::size_t reach = to == EncodingUtf16Le || to == EncodingUtf16Be ? 2048 : 1024;
        const std::string_view beyond =
            a.bytes.size() > reach ? a.bytes.view().substr(reach) : std::string_view();
        EXPECT_TRUE(b.bytes.view().ends_with(beyond));
        if (b.bytes.size() > reach) {
            continue; // what was beyond the first KiB may be within it now
        }
        const Conversion again =
            Convert(b.bytes.str(), {to, to, ScriptNone, MarkChoice::AsFileHad});
        EXPECT_EQ(FileProblem::None, again.problem);
        EXPECT_FALSE(again.declarationRewritten) << again.declaredBefore;
    }
    EXPECT_GT(rewritten, 100);
}

} // namespace
} // namespace qinghe::engine
