#include "engine/Convert.h"

#include "engine/InputDecode.h"
#include "engine/OutputEncode.h"

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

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
    Conversion converted = Convert(utf8, {EncodingUtf8, to, ScriptNone, MarkChoice::Without});
    EXPECT_EQ(FileProblem::None, converted.problem);
    return std::move(converted.bytes).release();
}

// Converts in pieces of `piece` bytes and expects what converting the whole gives, byte for byte,
// report and all; returns how many times the sink was written to.
int ExpectSameAsWhole(const std::string& bytes, const ConvertRequest& request, std::size_t piece) {
    const Conversion whole = Convert(bytes, request);
    StringSource source(bytes);
    StringSink sink;
    const StreamedConversion streamed = ConvertStream(source, request, sink, piece);
    EXPECT_FALSE(streamed.readFailed || streamed.writeFailed);
    EXPECT_EQ(whole.problem, streamed.conversion.problem);
    EXPECT_EQ(whole.readEncoding, streamed.conversion.readEncoding);
    EXPECT_EQ(whole.detail, streamed.conversion.detail);
    if (whole.problem == FileProblem::None) {
        EXPECT_BYTES_EQ(whole.bytes.view(), sink.bytes);
        EXPECT_EQ(whole.bytes.view() == bytes, streamed.sameAsInput);
    }
    EXPECT_EQ(whole.lineEndingsChanged, streamed.conversion.lineEndingsChanged);
    EXPECT_EQ(whole.declarationRewritten, streamed.conversion.declarationRewritten);
    EXPECT_EQ(whole.declaredBefore, streamed.conversion.declaredBefore);
    EXPECT_EQ(whole.declaredNow, streamed.conversion.declaredNow);
    // From the start StartInPieces gives, exactly the same; it gives one where the file went in
    // pieces.
    const std::optional<StreamStart> start = StartInPieces(source, request, piece);
    if (sink.appends > 1) {
        EXPECT_TRUE(start.has_value());
    }
    if (start) {
        StringSink again;
        const StreamedConversion resumed = ConvertStream(source, request, again, *start, piece);
        EXPECT_BYTES_EQ(sink.bytes, again.bytes);
        EXPECT_EQ(streamed.sameAsInput, resumed.sameAsInput);
        EXPECT_EQ(streamed.conversion.losses.size(), resumed.conversion.losses.size());
        EXPECT_EQ(streamed.conversion.lineEndingsChanged, resumed.conversion.lineEndingsChanged);
    }
    EXPECT_EQ(whole.losses.size(), streamed.conversion.losses.size());
    for (std::size_t k = 0; k < std::min(whole.losses.size(), streamed.conversion.losses.size());
         ++k) {
        const LossReport& a = whole.losses[k];
        const LossReport& b = streamed.conversion.losses[k];
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.encoding, b.encoding);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.samples.size(), b.samples.size());
        for (std::size_t j = 0; j < std::min(a.samples.size(), b.samples.size()); ++j) {
            EXPECT_EQ(a.samples[j].line, b.samples[j].line);
            EXPECT_EQ(a.samples[j].character, b.samples[j].character);
        }
    }
    return sink.appends;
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
    Conversion traditional =
        Convert(text, {EncodingUtf8, EncodingUtf8, SimplifiedToTraditional, MarkChoice::Without});
    const std::string big5 = Encoded(std::move(traditional.bytes).release(), EncodingBig5);
    const struct {
        const char* name;
        std::string bytes;
        ConvertRequest request;
        bool inPieces; // expected to be converted piece by piece
    } cases[] = {
        {"GbkDetectedToUtf8",
         gbk,
         {EncodingAuto, EncodingUtf8, ScriptNone, MarkChoice::With},
         true},
        {"GbkDetectedKept", gbk, {EncodingAuto, EncodingAuto, ScriptNone, MarkChoice::With}, true},
        {"Utf8ToUtf16Le",
         text,
         {EncodingAuto, EncodingUtf16Le, ScriptNone, MarkChoice::With},
         true},
        {"Utf8MarkKept",
         "\xEF\xBB\xBF" + text,
         {EncodingAuto, EncodingAuto, ScriptNone, MarkChoice::With},
         true},
        {"Utf8ToGbkWithLateLoss",
         utf8Middle + "한국어 😀\n" + text.substr(utf8Middle.size()),
         {EncodingAuto, EncodingAnsi, ScriptNone, MarkChoice::With},
         true},
        {"NamedAnsiWithLateBadBytes",
         at(gbk, middle, "\x81\n\xFF\n"),
         {EncodingAnsi, EncodingUtf8, ScriptNone, MarkChoice::Without},
         true},
        {"GbkToTraditional",
         gbk,
         {EncodingAuto, EncodingAuto, SimplifiedToTraditional, MarkChoice::With},
         true},
        {"GbkToBig5", gbk, {EncodingAnsi, EncodingAuto, SimplifiedToBig5, MarkChoice::With}, true},
        {"Big5ToSimplified",
         big5,
         {EncodingAnsi, EncodingUtf8, Big5ToSimplified, MarkChoice::With},
         true},
        {"Big5Detected", big5, {EncodingAuto, EncodingUtf8, ScriptNone, MarkChoice::With}, true},
        // ‧ is in Big5, not in code page 936: read as Big5, the file is no GB18030 file.
        {"Big5WithMiddleDotFirstToSimplified",
         Encoded("克里斯‧哥倫布\n", EncodingBig5) + big5,
         {EncodingAuto, EncodingAuto, Big5ToSimplified, MarkChoice::With},
         true},
        {"Big5WithMiddleDotLateToSimplified",
         at(big5, big5.find('\n', big5.size() / 2) + 1, Encoded("克里斯‧哥倫布\n", EncodingBig5)),
         {EncodingAuto, EncodingAuto, Big5ToSimplified, MarkChoice::With},
         true},
        // What the first piece cannot tell: the whole file decides.
        {"GbkWithLateFourByteSequence",
         at(gbk, middle, late),
         {EncodingAuto, EncodingAuto, ScriptNone, MarkChoice::With},
         false},
        {"GbkWithLateZeros",
         gbk + std::string(10, '\0'),
         {EncodingAuto, EncodingUtf8, ScriptNone, MarkChoice::With},
         false},
        {"GbkWithLateZeroAndText",
         at(gbk, middle, "\0x"s),
         {EncodingAuto, EncodingUtf8, ScriptNone, MarkChoice::With},
         false},
        {"GbkWithLateEndOfFileMark",
         at(gbk, middle, "\x1A"),
         {EncodingAnsi, EncodingUtf8, ScriptNone, MarkChoice::With},
         false},
        {"Utf8WithLateBadByte",
         at(text, utf8Middle.size(), "\xFF\n"),
         {EncodingAuto, EncodingAuto, ScriptNone, MarkChoice::With},
         false},
        {"Utf8WithLateHead",
         at(text, utf8Middle.size(), "<HEAD><meta charset=utf-8></head>\n"),
         {EncodingAuto, EncodingAnsi, ScriptNone, MarkChoice::With},
         false},
        {"Utf8WithMarkCharacterStartingALine",
         at(text, utf8Middle.size(), "\xEF\xBB\xBFx\n"),
         {EncodingUtf8, EncodingUtf16Be, ScriptNone, MarkChoice::With},
         true},
        {"MostlyAscii",
         std::string(100'000, 'a') + "\n" + gbk.substr(0, 1000),
         {EncodingAuto, EncodingUtf8, ScriptNone, MarkChoice::With},
         false},
        {"Utf16",
         Encoded(text, EncodingUtf16Le),
         {EncodingAuto, EncodingUtf8, ScriptNone, MarkChoice::With},
         false},
        {"LongLine",
         std::string(100'000, 'x') + gbk,
         {EncodingAnsi, EncodingUtf8, ScriptNone, MarkChoice::With},
         false},
        {"Binary",
         "\x7F"
         "ELF"s +
             std::string(100'000, '\0'),
         {EncodingAuto, EncodingUtf8, ScriptNone, MarkChoice::With},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int appends = ExpectSameAsWhole(c.bytes, c.request, 64 * 1024);
        EXPECT_EQ(c.inPieces, appends > 1) << appends;
        if (c.request.script == Big5ToSimplified) {
            // And "keep" writes code page 936.
            EXPECT_EQ(EncodingAnsi, Convert(c.bytes, c.request).readEncoding);
        }
    }
}

// A named input's first piece is small, so that the other pieces start sooner; a first line longer
// than that is read with a whole piece.
TEST(ConvertStreamTest, LongFirstLineOfANamedInput) {
    const std::string gbk = Encoded(ChineseLines(400'000), EncodingAnsi);
    const std::string bytes = std::string(100'000, 'x') + "\n" + gbk;
    EXPECT_GT(ExpectSameAsWhole(bytes, {EncodingAnsi, EncodingUtf8, ScriptNone, MarkChoice::With},
                                200'000),
              1);
}

// Pieces are written from the workers that converted them: one at a time, in order, none after
// the sink failed, and none after a piece sent the file to be converted whole.
TEST(ConvertStreamTest, PiecesAreWrittenOneAtATimeAndNoneAfterAStop) {
    class CheckingSink : public ByteSink {
    public:
        explicit CheckingSink(int failAt, bool throws = false) : failAt_(failAt), throws_(throws) {}
        bool Append(std::string_view more) override {
            EXPECT_FALSE(inside_.exchange(true)) << "two pieces written at once";
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            EXPECT_FALSE(failed_) << "written after a failure";
            bytes += more;
            failed_ = ++appends == failAt_;
            inside_ = false;
            if (failed_ && throws_) {
                throw std::runtime_error("full");
            }
            return !failed_;
        }
        bool Restart() override {
            bytes.clear();
            appends = 0;
            return true;
        }
        std::string bytes;
        int appends = 0;

    private:
        std::atomic<bool> inside_ = false;
        bool failed_ = false;
        int failAt_;
        bool throws_;
    };
    const std::string text = ChineseLines(400'000);
    const std::string gbk = Encoded(text, EncodingAnsi);
    const ConvertRequest request{EncodingAnsi, EncodingUtf8, ScriptNone, MarkChoice::Without};
    const Conversion whole = Convert(gbk, request);
    for (const int failAt : {0, 1, 2, 5}) {
        SCOPED_TRACE(failAt);
        StringSource source(gbk);
        CheckingSink sink(failAt);
        const StreamedConversion streamed = ConvertStream(source, request, sink, 16 * 1024);
        EXPECT_EQ(failAt != 0, streamed.writeFailed);
        if (failAt == 0) {
            EXPECT_GT(sink.appends, 10);
            EXPECT_BYTES_EQ(whole.bytes.view(), sink.bytes);
        } else {
            EXPECT_EQ(failAt, sink.appends);
        }
    }
    // A sink that throws: the exception reaches the caller, after no other piece was written.
    {
        StringSource source(gbk);
        CheckingSink sink(3, true);
        EXPECT_THROW(ConvertStream(source, request, sink, 16 * 1024), std::runtime_error);
        EXPECT_EQ(3, sink.appends);
    }
    // Zero bytes at the end: what was written goes, and the whole file is written at once.
    const std::string late = gbk + "\0\0"s;
    StringSource source(late);
    CheckingSink sink(0);
    ConvertStream(source, request, sink, 16 * 1024);
    EXPECT_BYTES_EQ(Convert(late, request).bytes.view(), sink.bytes);
    EXPECT_EQ(1, sink.appends);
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
        const ConvertRequest request{
            round % 2 == 0 ? EncodingAuto : EncodingAnsi, static_cast<TextEncoding>(round % 5),
            round % 3 == 0 ? SimplifiedToTraditional : ScriptNone, MarkChoice::With};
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

// UTF-16 named or marked goes in pieces too, cut after line feed units, so that no surrogate pair
// is split: the same bytes and report as the whole file, with losses (unpaired surrogates, what
// ANSI lacks, half a unit at the end) late in the file, in pieces small enough to cut many times.
// A zero unit, or a mark starting a later piece, has the whole file decide.
TEST(ConvertStreamTest, Utf16GoesInPiecesAsTheWholeFileGoes) {
    std::mt19937 random(1200);
    // 上 (U+4E0A) holds a line feed byte, and ਅ一 (U+0A05 U+4E00) a line feed unit at an odd
    // offset, which neither counts nor cuts.
    std::string text;
    for (std::size_t k = 0; text.size() < 300'000; ++k) {
        text += ChineseLines(2000) + (k % 2 == 0 ? "上面\n" : "ਅ一" + ChineseLines(600));
    }
    std::string lossy = text.substr(0, text.find('\n', 200'000) + 1);
    lossy += "😀한국어\n" + text.substr(lossy.size());
    for (const TextEncoding order : {EncodingUtf16Le, EncodingUtf16Be}) {
        const std::string mark = order == EncodingUtf16Le ? "\xFF\xFE" : "\xFE\xFF";
        const std::string plain = Encoded(text, order);
        const std::string withLoss = Encoded(lossy, order);
        const std::size_t late = withLoss.size() * 3 / 4 & ~std::size_t{1};
        auto at = [&](std::size_t where, const std::string& what) {
            return withLoss.substr(0, where) + what + withLoss.substr(where);
        };
        std::string lone = order == EncodingUtf16Le ? "\x00\xD8\n\0"s : "\xD8\x00\0\n"s;
        std::string surrogates = Encoded("x\n", order);
        for (int k = 0; k < 300; ++k) {
            surrogates += Encoded(k % 7 == 0 ? "😀\n" : "中😀a", order);
        }
        const struct {
            const char* name;
            std::string bytes;
            TextEncoding input;
            int inPieces; // 1 yes, 0 no, -1 either: as the pieces happen to be cut
        } cases[] = {
            {"Named", plain, order, 1},
            {"Marked", mark + plain, EncodingAuto, 1},
            {"NamedWithMark", mark + withLoss, order, 1},
            {"MarkedLoneSurrogateLate", mark + at(late, lone), EncodingAuto, 1},
            {"HalfUnitAtTheEnd", mark + withLoss + "\x41", EncodingAuto, 1},
            {"SurrogatePairsEverywhere", mark + surrogates + withLoss, EncodingAuto, 1},
            {"DetectedWithoutMark", at(late, lone), EncodingAuto, 0},
            {"ZeroUnitLate", mark + at(late, "\0\0"s), EncodingAuto, 0},
            {"MarkStartingALine", mark + at(withLoss.find(Encoded("\n", order), late) + 2, mark),
             order, -1},
        };
        for (const auto& c : cases) {
            for (const TextEncoding to :
                 {EncodingAnsi, EncodingUtf8, EncodingAuto,
                  order == EncodingUtf16Le ? EncodingUtf16Be : EncodingUtf16Le}) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(order) + " to " +
                             std::to_string(to));
                const ConvertRequest request{c.input, to, ScriptNone,
                                             random() % 2 == 0 ? MarkChoice::With
                                                               : MarkChoice::Without};
                const int appends = ExpectSameAsWhole(c.bytes, request, 4096 + random() % 30000);
                if (c.inPieces >= 0) {
                    EXPECT_EQ(c.inPieces == 1, appends > 1) << appends;
                }
            }
        }
    }
    // To Traditional in pieces, too.
    const std::string marked = "\xFF\xFE" + Encoded(text, EncodingUtf16Le);
    EXPECT_GT(
        ExpectSameAsWhole(
            marked, {EncodingAuto, EncodingUtf8, SimplifiedToTraditional, MarkChoice::With}, 5000),
        1);
}

// UTF-8 to UTF-16 and ANSI, the code pages to UTF-8 and UTF-16, and UTF-16 to UTF-8 go straight
// from one to the other; the bytes and the report are those of the way through the text form, for
// valid text, every kind of ill-formed sequence, marks (composed in ANSI) and what ANSI lacks.
TEST(ConvertStreamTest, DirectConversionsGiveWhatTheTextFormGives) {
    std::mt19937 random(65001);
    const std::string pieces[] = {"中文",
                                  "abc",
                                  "\n",
                                  "😀",
                                  "é",
                                  "\xEF\xBB\xBF",
                                  "\xC0\x80",
                                  "\xED\xA0\x80",
                                  "\xF4\x90\x80\x80",
                                  "\xE4\xB8",
                                  "\x80",
                                  "\xF0\x9F\x98",
                                  "한",
                                  "\xFF",
                                  "e\xCC\x81",
                                  "\xD6\xD0",
                                  "\x81\n",
                                  "\x81\x30\x81\x30",
                                  "\x82\xA0\xB1",
                                  "\x8F\xB0\xA1",
                                  "\x8C\x63",
                                  "\xA6\xD9",
                                  "\x84\x31\xA4\x39",
                                  "\xFE\x51"};
    const TextEncoding inputs[] = {EncodingAnsi,    EncodingUtf8,  EncodingUtf16Le,
                                   EncodingUtf16Be, EncodingBig5,  EncodingShiftJis,
                                   EncodingEucJp,   EncodingEucKr, EncodingGb18030};
    for (int round = 0; round < 2400; ++round) {
        std::string bytes = round % 3 == 0 ? "\xEF\xBB\xBF" : "";
        for (int k = 1 + random() % 12; k > 0; --k) {
            bytes += pieces[random() % std::size(pieces)];
        }
        const TextEncoding from = inputs[round % std::size(inputs)];
        if (from == EncodingUtf16Le || from == EncodingUtf16Be) {
            // The same characters in UTF-16, with its mark, an unpaired surrogate and half a unit.
            const bool le = from == EncodingUtf16Le;
            std::string units =
                std::move(
                    Convert(bytes, {EncodingUtf8, from, ScriptNone, MarkChoice::Without}).bytes)
                    .release();
            if (random() % 2 == 0) {
                units.insert(units.size() / 4 * 2, le ? "\x00\xDC" : "\xDC\x00");
            }
            bytes = (round % 3 == 0 ? (le ? "\xFF\xFE" : "\xFE\xFF") : "") + units +
                    (random() % 3 == 0 ? "A" : "");
        }
        for (const TextEncoding to :
             {EncodingUtf16Le, EncodingUtf16Be, EncodingUtf8, EncodingAnsi, EncodingBig5,
              EncodingShiftJis, EncodingEucJp, EncodingEucKr, EncodingGb18030}) {
            const bool mark = random() % 2 == 0;
            const Conversion direct = Convert(
                bytes, {from, to, ScriptNone, mark ? MarkChoice::With : MarkChoice::Without});
            const ReadResult read = DecodeText(bytes, from);
            SCOPED_TRACE(std::to_string(round) + " to " + std::to_string(to));
            ASSERT_EQ(read.problem, direct.problem);
            if (read.problem != FileProblem::None) {
                continue;
            }
            const EncodeResult encoded = EncodeOutput(read.text, to, mark);
            EXPECT_BYTES_EQ(encoded.bytes.view(), direct.bytes.view());
            std::vector<LossReport> losses;
            for (const LossReport& loss : {read.loss, encoded.loss}) {
                if (loss.count > 0) {
                    losses.push_back(loss);
                }
            }
            ASSERT_EQ(losses.size(), direct.losses.size());
            for (std::size_t k = 0; k < losses.size(); ++k) {
                EXPECT_EQ(losses[k].kind, direct.losses[k].kind);
                EXPECT_EQ(losses[k].encoding, direct.losses[k].encoding);
                EXPECT_EQ(losses[k].count, direct.losses[k].count);
                ASSERT_EQ(losses[k].samples.size(), direct.losses[k].samples.size());
                for (std::size_t j = 0; j < losses[k].samples.size(); ++j) {
                    EXPECT_EQ(losses[k].samples[j].line, direct.losses[k].samples[j].line);
                    EXPECT_EQ(losses[k].samples[j].character,
                              direct.losses[k].samples[j].character);
                }
            }
        }
    }
}

// Japanese and Korean files go in pieces, detected or named: no character of Shift_JIS, EUC-JP or
// EUC-KR holds a line feed byte, so that a piece never ends inside one. Lossy to ANSI too.
TEST(ConvertStreamTest, JapaneseAndKoreanInPieces) {
    for (const auto& [name, encoding] :
         {std::pair{"ja-shift_jis", EncodingShiftJis}, std::pair{"ja-euc-jp", EncodingEucJp},
          std::pair{"ko-euc-kr", EncodingEucKr}}) {
        const std::string text =
            test::ReadFileBytes(QINGHE_TEST_DATA_DIR "/" + std::string(name) + ".txt");
        ASSERT_FALSE(text.empty());
        std::string bytes;
        while (bytes.size() < 300'000) {
            bytes += text;
        }
        for (const ConvertRequest& request :
             {ConvertRequest{EncodingAuto, EncodingUtf8}, ConvertRequest{encoding, EncodingUtf16Be},
              ConvertRequest{EncodingAuto, EncodingAuto},
              ConvertRequest{EncodingAuto, EncodingAnsi},
              ConvertRequest{encoding, EncodingUtf8, SimplifiedToTraditional}}) {
            SCOPED_TRACE(std::string(name) + " to " + std::to_string(request.output));
            EXPECT_GT(ExpectSameAsWhole(bytes, request, 64 * 1024), 1);
        }
    }
}

// A region's words and results of another length go in pieces as in the whole file: every piece
// follows the region asked for, in UTF-8 and in GBK, to Unicode and to ANSI.
TEST(ConvertStreamTest, RegionalScriptInPieces) {
    std::string text;
    while (text.size() < 300'000) {
        text += ChineseLines(200) + "软件和鼠标，的士。軟體、滑鼠、計程車、輗\n";
    }
    for (const auto& [input, bytes] :
         {std::pair{EncodingUtf8, text}, std::pair{EncodingAnsi, Encoded(text, EncodingGb18030)}}) {
        for (const ScriptMode mode : {SimplifiedToTraditional, TraditionalToSimplified}) {
            for (const ScriptRegion region : {ScriptRegion::Taiwan, ScriptRegion::HongKong}) {
                for (const TextEncoding to : {EncodingUtf8, EncodingAnsi, EncodingUtf16Le}) {
                    SCOPED_TRACE(std::to_string(input) + " " + std::to_string(mode) + " " +
                                 std::to_string(static_cast<int>(region)) + " to " +
                                 std::to_string(to));
                    ConvertRequest request{input, to, mode, MarkChoice::Without};
                    request.region = region;
                    EXPECT_GT(ExpectSameAsWhole(bytes, request, 64 * 1024), 1);
                }
            }
        }
    }
}

// Line endings changed in pieces give what the whole file gives: pieces end after a line feed, so
// that CR LF is never split and a lone CR never ends a piece but the last. Lines end in CR LF, LF,
// a lone CR, CR CR LF, and the last in a lone CR; in UTF-16 ഊ (U+0D0A) holds the bytes 0D 0A.
TEST(ConvertStreamTest, LineEndingsInPieces) {
    std::mt19937 random(1310);
    const std::string endings[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
    std::string text;
    for (std::size_t k = 0; text.size() < 300'000; ++k) {
        text += (k % 7 == 0 ? "ഊ上" : "") + ChineseLines(40 + random() % 200);
        text.pop_back(); // its last line feed
        text += endings[random() % std::size(endings)];
    }
    text += "\r";
    const struct {
        const char* name;
        std::string bytes;
        TextEncoding input;
    } inputs[] = {
        {"Utf8", text, EncodingAuto},
        {"Utf8Named", text, EncodingUtf8},
        {"Gb18030Named", Encoded(text, EncodingGb18030), EncodingGb18030},
        {"Utf16Le", "\xFF\xFE" + Encoded(text, EncodingUtf16Le), EncodingAuto},
        {"Utf16BeNamed", Encoded(text, EncodingUtf16Be), EncodingUtf16Be},
    };
    for (const auto& input : inputs) {
        for (const TextEncoding to :
             {EncodingAuto, EncodingUtf8, EncodingUtf16Le, EncodingUtf16Be, EncodingGb18030}) {
            for (const LineEnding ending : {LineEnding::Lf, LineEnding::Crlf}) {
                SCOPED_TRACE(std::string(input.name) + " to " + std::to_string(to) +
                             (ending == LineEnding::Lf ? " LF" : " CR LF"));
                const ConvertRequest request{input.input, to, ScriptNone, MarkChoice::AsFileHad,
                                             ending};
                const std::size_t piece = 40'000 + random() % 30000; // settles detection
                EXPECT_GT(ExpectSameAsWhole(input.bytes, request, piece), 1);
                EXPECT_GT(Convert(input.bytes, request).lineEndingsChanged, 1000u);
            }
        }
    }
}

// A declaration is rewritten in the first piece, which holds all of the start where declarations
// are looked for; a first piece too short for that has the whole file decide. A mark as the file
// had it leaves a file already in the encoding asked for as it was, in pieces too.
TEST(ConvertStreamTest, DeclarationsAndMarksInPieces) {
    const std::string lines = ChineseLines(400'000);
    const std::string head = "<!DOCTYPE html>\n<html><head>\n<meta http-equiv=\"Content-Type\" "
                             "content=\"text/html; charset=gb2312\">\n</head><body><pre>\n";
    const std::string gbk = Encoded(head + lines, EncodingAnsi);
    const std::string shortFirstLine =
        Encoded("<!DOCTYPE html>\n<html><head>" + std::string(70'000, ' ') +
                    "<meta charset=gb2312></head>\n" + lines,
                EncodingAnsi);
    const std::string lateMeta =
        Encoded("<!DOCTYPE html>\n" + lines.substr(0, 3000) + "<meta charset=gb2312>\n" + lines,
                EncodingAnsi);
    const std::string xml =
        Encoded("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<text>\n" + lines, EncodingAnsi);
    const std::string marked = "\xEF\xBB\xBF" + lines;
    const std::string utf16 = "\xFF\xFE" + Encoded(lines, EncodingUtf16Le);
    const struct {
        const char* name;
        std::string bytes;
        ConvertRequest request;
        bool inPieces;
        bool rewritten;
        bool same; // the output is the input
    } cases[] = {
        // clang-format off
        {"HtmlToUtf8", gbk, {EncodingAnsi, EncodingUtf8}, true, true, false},
        {"HtmlToUtf16", gbk, {EncodingAnsi, EncodingUtf16Be}, true, true, false},
        {"HtmlToUtf8Kept", gbk,
         {EncodingAnsi, EncodingUtf8, ScriptNone, MarkChoice::With, LineEnding::Keep, true},
         true, false, false},
        {"HtmlShortFirstPiece", shortFirstLine, {EncodingAnsi, EncodingUtf8}, false, false, false},
        {"HtmlShortFirstPieceKept", shortFirstLine,
         {EncodingAnsi, EncodingUtf8, ScriptNone, MarkChoice::With, LineEnding::Keep, true},
         true, false, false},
        {"MetaBeyondTheStart", lateMeta, {EncodingAnsi, EncodingGb18030}, true, false, true},
        {"Xml", xml, {EncodingAnsi, EncodingUtf16Le}, true, true, false},
        {"Utf8MarkAsItHad", marked, {EncodingAuto, EncodingUtf8, ScriptNone, MarkChoice::AsFileHad},
         true, false, true},
        {"Utf8NoMarkAsItHad", lines, {EncodingUtf8, EncodingUtf8, ScriptNone, MarkChoice::AsFileHad},
         true, false, true},
        {"Utf16MarkAsItHad", utf16,
         {EncodingAuto, EncodingUtf16Le, ScriptNone, MarkChoice::AsFileHad}, true, false, true},
        {"GbkToUtf8AsItHad", gbk,
         {EncodingAnsi, EncodingUtf8, ScriptNone, MarkChoice::AsFileHad, LineEnding::Keep, true},
         true, false, false},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.inPieces, ExpectSameAsWhole(c.bytes, c.request, 256 * 1024) > 1);
        const Conversion whole = Convert(c.bytes, c.request);
        EXPECT_EQ(c.rewritten, whole.declarationRewritten);
        EXPECT_EQ(c.same, whole.bytes.view() == c.bytes);
        if (c.request.mark == MarkChoice::AsFileHad && c.request.input != EncodingUtf8) {
            EXPECT_EQ(c.bytes.starts_with("\xEF\xBB\xBF"),
                      whole.bytes.view().starts_with("\xEF\xBB\xBF"));
        }
    }
}

} // namespace
} // namespace qinghe::engine
