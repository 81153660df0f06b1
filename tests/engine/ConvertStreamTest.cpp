#include "engine/Convert.h"

#include "engine/InputDecode.h"
#include "engine/OutputEncode.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace std::string_literals;

namespace qinghe::engine {
namespace {

class StringSource : public ByteSource {
public:
    explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, std::size_t count, std::string& out) override {
        out = bytes_.substr(offset, count);
        return true;
    }

private:
    std::string bytes_;
};

class StringSink : public ByteSink {
public:
    std::string bytes;
    int appends = 0;
    bool Append(std::string_view more) override {
        bytes += more;
        ++appends;
        return true;
    }
    bool Restart() override {
        bytes.clear();
        appends = 0;
        return true;
    }
};

// Lines of real Chinese with some ASCII, in UTF-8.
std::string ChineseLines(std::size_t bytes) {
    const std::string lines[] = {
        "这是一个用简体中文写的句子，足够长了。\n",
        "配置文件 /etc/hosts 的第 3 行：127.0.0.1 localhost\n",
        "汉字是中文，也是日文和朝鲜文曾经用过的文字。\n",
        "    printf(\"%d\\n\", count); // 打印计数器\n",
    };
    std::string text;
    for (std::size_t k = 0; text.size() < bytes; ++k) {
        text += lines[k % std::size(lines)];
    }
    return text;
}

std::string Encoded(const std::string& utf8, TextEncoding to) {
    Conversion converted = Convert(utf8, {EncodingUtf8, to, ScriptNone, false});
    EXPECT_EQ(FileProblem::None, converted.problem);
    return std::move(converted.bytes).release();
}

// Converting in pieces gives what converting the whole file gives, byte for byte, report and
// all, whatever lies late in the file; and ordinary text really goes in pieces.
TEST(ConvertStreamTest, PiecesGiveWhatTheWholeFileGives) {
    const std::string text = ChineseLines(400'000);
    const std::string gbk = Encoded(text, EncodingAnsi);
    const std::string late = "\n你好" + Encoded("😀", EncodingGb18030) + "\n"; // four-byte
    const std::size_t middle = gbk.find('\n', gbk.size() * 3 / 4) + 1;
    auto at = [&](const std::string& bytes, std::size_t where, const std::string& what) {
        return bytes.substr(0, where) + what + bytes.substr(where);
    };
    const std::string utf8Middle = text.substr(0, text.find('\n', 300'000) + 1);
    Conversion traditional = Convert(text, {EncodingUtf8, EncodingUtf8, SimplifiedToTraditional,
                                            false});
    const std::string big5 = Encoded(std::move(traditional.bytes).release(), EncodingBig5);
    const struct {
        const char* name;
        std::string bytes;
        ConvertRequest request;
        bool inPieces; // expected to be converted piece by piece
    } cases[] = {
        {"GbkDetectedToUtf8", gbk, {EncodingAuto, EncodingUtf8, ScriptNone, true}, true},
        {"GbkDetectedKept", gbk, {EncodingAuto, EncodingAuto, ScriptNone, true}, true},
        {"Utf8ToUtf16Le", text, {EncodingAuto, EncodingUtf16Le, ScriptNone, true}, true},
        {"Utf8MarkKept", "\xEF\xBB\xBF" + text, {EncodingAuto, EncodingAuto, ScriptNone, true},
         true},
        {"Utf8ToGbkWithLateLoss", utf8Middle + "한국어 😀\n" + text.substr(utf8Middle.size()),
         {EncodingAuto, EncodingAnsi, ScriptNone, true}, true},
        {"NamedAnsiWithLateBadBytes", at(gbk, middle, "\x81\n\xFF\n"),
         {EncodingAnsi, EncodingUtf8, ScriptNone, false}, true},
        {"GbkToTraditional", gbk, {EncodingAuto, EncodingAuto, SimplifiedToTraditional, true},
         true},
        {"GbkToBig5", gbk, {EncodingAnsi, EncodingAuto, SimplifiedToBig5, true}, true},
        {"Big5ToSimplified", big5,
         {EncodingAnsi, EncodingUtf8, Big5ToSimplified, true}, true},
        {"Big5Detected", big5, {EncodingAuto, EncodingUtf8, ScriptNone, true}, true},
        // ‧ is in Big5, not in code page 936: read as Big5, the file is no GB18030 file.
        {"Big5WithMiddleDotFirstToSimplified", Encoded("克里斯‧哥倫布\n", EncodingBig5) + big5,
         {EncodingAuto, EncodingAuto, Big5ToSimplified, true}, true},
        {"Big5WithMiddleDotLateToSimplified", at(big5, big5.find('\n', big5.size() / 2) + 1,
                                                 Encoded("克里斯‧哥倫布\n", EncodingBig5)),
         {EncodingAuto, EncodingAuto, Big5ToSimplified, true}, true},
        // What the first piece cannot tell: the whole file decides.
        {"GbkWithLateFourByteSequence", at(gbk, middle, late),
         {EncodingAuto, EncodingAuto, ScriptNone, true}, false},
        {"GbkWithLateZeros", gbk + std::string(10, '\0'),
         {EncodingAuto, EncodingUtf8, ScriptNone, true}, false},
        {"GbkWithLateZeroAndText", at(gbk, middle, "\0x"s), {EncodingAuto, EncodingUtf8,
         ScriptNone, true}, false},
        {"GbkWithLateEndOfFileMark", at(gbk, middle, "\x1A"), {EncodingAnsi, EncodingUtf8,
         ScriptNone, true}, false},
        {"Utf8WithLateBadByte", at(text, utf8Middle.size(), "\xFF\n"),
         {EncodingAuto, EncodingAuto, ScriptNone, true}, false},
        {"Utf8WithLateHead", at(text, utf8Middle.size(), "<HEAD><meta charset=utf-8></head>\n"),
         {EncodingAuto, EncodingAnsi, ScriptNone, true}, false},
        {"Utf8WithMarkCharacterStartingALine", at(text, utf8Middle.size(), "\xEF\xBB\xBFx\n"),
         {EncodingUtf8, EncodingUtf16Be, ScriptNone, true}, true},
        {"MostlyAscii", std::string(100'000, 'a') + "\n" + gbk.substr(0, 1000),
         {EncodingAuto, EncodingUtf8, ScriptNone, true}, false},
        {"Utf16", Encoded(text, EncodingUtf16Le), {EncodingAuto, EncodingUtf8, ScriptNone, true},
         false},
        {"LongLine", std::string(100'000, 'x') + gbk, {EncodingAnsi, EncodingUtf8, ScriptNone,
         true}, false},
        {"Binary", "\x7F" "ELF"s + std::string(100'000, '\0'), {EncodingAuto, EncodingUtf8,
         ScriptNone, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion whole = Convert(c.bytes, c.request);
        StringSource source(c.bytes);
        StringSink sink;
        const StreamedConversion streamed = ConvertStream(source, c.request, sink, 64 * 1024);
        EXPECT_FALSE(streamed.readFailed || streamed.writeFailed);
        EXPECT_EQ(whole.problem, streamed.conversion.problem);
        EXPECT_EQ(whole.readEncoding, streamed.conversion.readEncoding);
        EXPECT_EQ(whole.detail, streamed.conversion.detail);
        if (whole.problem == FileProblem::None) {
            EXPECT_BYTES_EQ(whole.bytes.view(), sink.bytes);
            EXPECT_EQ(whole.bytes.view() == c.bytes, streamed.sameAsInput);
        }
        ASSERT_EQ(whole.losses.size(), streamed.conversion.losses.size());
        for (std::size_t k = 0; k < whole.losses.size(); ++k) {
            const LossReport& a = whole.losses[k];
            const LossReport& b = streamed.conversion.losses[k];
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_EQ(a.encoding, b.encoding);
            EXPECT_EQ(a.count, b.count);
            ASSERT_EQ(a.samples.size(), b.samples.size());
            for (std::size_t j = 0; j < a.samples.size(); ++j) {
                EXPECT_EQ(a.samples[j].line, b.samples[j].line);
                EXPECT_EQ(a.samples[j].character, b.samples[j].character);
            }
        }
        EXPECT_EQ(c.inPieces, sink.appends > 1) << sink.appends;
        if (c.request.script == Big5ToSimplified) {
            EXPECT_EQ(EncodingAnsi, whole.readEncoding); // and "keep" writes code page 936
        }
    }
}

// Random bytes and random pieces: the same as the whole, whichever way it goes.
TEST(ConvertStreamTest, RandomTextInRandomPieces) {
    std::mt19937 random(936);
    const std::string gbk = Encoded(ChineseLines(60'000), EncodingAnsi);
    for (int round = 0; round < 40; ++round) {
        std::string bytes = gbk;
        for (int k = 0; k < 5; ++k) {
            bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
        }
        const ConvertRequest request{round % 2 == 0 ? EncodingAuto : EncodingAnsi,
                                     static_cast<TextEncoding>(round % 5),
                                     round % 3 == 0 ? SimplifiedToTraditional : ScriptNone,
                                     true};
        const Conversion whole = Convert(bytes, request);
        StringSource source(bytes);
        StringSink sink;
        const StreamedConversion streamed =
            ConvertStream(source, request, sink, 4096 + random() % 30000);
        EXPECT_EQ(whole.problem, streamed.conversion.problem) << round;
        EXPECT_BYTES_EQ(whole.bytes.view(), sink.bytes);
        EXPECT_EQ(whole.losses.size(), streamed.conversion.losses.size()) << round;
    }
}

// UTF-8 to UTF-16 goes straight from one to the other; the bytes and the report are those of the
// way through the text form, for valid text, every kind of ill-formed sequence and marks.
TEST(ConvertStreamTest, Utf8ToUtf16DirectlyGivesWhatTheTextFormGives) {
    std::mt19937 random(65001);
    const std::string pieces[] = {"中文", "abc", "\n", "😀", "é", "\xEF\xBB\xBF", "\xC0\x80",
                                  "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\x80",
                                  "\xF0\x9F\x98", "한", "\xFF"};
    for (int round = 0; round < 300; ++round) {
        std::string utf8 = round % 3 == 0 ? "\xEF\xBB\xBF" : "";
        for (int k = 0; k < 12; ++k) {
            utf8 += pieces[random() % std::size(pieces)];
        }
        for (const TextEncoding to : {EncodingUtf16Le, EncodingUtf16Be}) {
            const bool mark = random() % 2 == 0;
            const Conversion direct = Convert(utf8, {EncodingUtf8, to, ScriptNone, mark});
            const ReadResult read = DecodeText(utf8, EncodingUtf8);
            const EncodeResult encoded = EncodeOutput(read.text, to, mark);
            SCOPED_TRACE(round);
            EXPECT_BYTES_EQ(encoded.bytes.view(), direct.bytes.view());
            ASSERT_EQ(direct.losses.size(), read.loss.count > 0 ? 1u : 0u);
            if (read.loss.count > 0) {
                EXPECT_EQ(direct.losses[0].count, read.loss.count);
                ASSERT_EQ(direct.losses[0].samples.size(), read.loss.samples.size());
                for (std::size_t j = 0; j < read.loss.samples.size(); ++j) {
                    EXPECT_EQ(direct.losses[0].samples[j].line, read.loss.samples[j].line);
                }
            }
        }
    }
}

} // namespace
} // namespace qinghe::engine
