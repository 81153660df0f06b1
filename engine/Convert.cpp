#include "engine/Convert.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/InputDecode.h"
#include "engine/OutputEncode.h"
#include "engine/OutputForm.h"
#include "engine/ScriptConvert.h"
#include "engine/codec/CodePage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qinghe::engine {
namespace {

using namespace std::string_view_literals;

bool IsAscii(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Text beyond ASCII the first piece of a file must hold for its detection to stand for the whole
// file: the lines detection reads then all lie in it.
constexpr std::size_t kSettledBytes = 16 * 1024;

// An HTML head, whose charset the whole file's reading depends on.
bool HoldsHead(std::string_view bytes) {
    for (std::size_t at = bytes.find('<'); at != std::string_view::npos;
         at = bytes.find('<', at + 1)) {
        std::string_view word = bytes.substr(at + 1, 4);
        if (word.size() == 4 && std::equal(word.begin(), word.end(), "head",
                                           [](char a, char b) { return (a | 0x20) == b; })) {
            return true;
        }
    }
    return false;
}

bool IsUtf16(TextEncoding encoding) {
    return encoding == EncodingUtf16Le || encoding == EncodingUtf16Be;
}

// Whether a UTF-8 or UTF-16 output named writes its mark, for a file that had one or not (only a
// file read as UTF-8 or UTF-16 can have had one).
bool WritesMark(MarkChoice choice, bool hadMark) {
    return choice == MarkChoice::With || (choice == MarkChoice::AsFileHad && hadMark);
}

// The byte order of UTF-16 named, or marked where the encoding is to be detected: such a file is
// cut after line feed units. EncodingAuto for all others, cut after line feed bytes.
TextEncoding UnitsOf(std::string_view first, const ConvertRequest& request) {
    if (IsUtf16(request.input)) {
        return request.input;
    }
    if (request.input == EncodingAuto && !first.starts_with(codec::kUtf8Mark)) {
        if (first.starts_with(codec::kUtf16LeMark)) {
            return EncodingUtf16Le;
        }
        if (first.starts_with(codec::kUtf16BeMark)) {
            return EncodingUtf16Be;
        }
    }
    return EncodingAuto;
}

std::string_view LineFeedOf(TextEncoding units) {
    return units == EncodingUtf16Le ? "\n\0"sv : units == EncodingUtf16Be ? "\0\n"sv : "\n"sv;
}

// What a piece holds that matters beyond its conversion: its line feeds (units in UTF-16), and
// whether the text could stop in it (a zero byte or 0x1A; in UTF-16 a zero unit).
struct Lines {
    std::size_t feeds = 0;
    bool stop = false;
};

// In one pass, sixteen bytes at a time with SSE2: each lane's line feeds summed as bytes for up to
// 255 blocks and then added up.
template <bool kWide> Lines ScanLines(std::string_view bytes, std::string_view feed) {
    Lines lines;
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i mark = _mm_set1_epi8('\x1A');
    const __m128i want =
        kWide ? _mm_set1_epi16(static_cast<short>(static_cast<unsigned char>(feed[0]) |
                                                  static_cast<unsigned char>(feed[1]) << 8))
              : _mm_set1_epi8('\n');
    __m128i stops = zero;
    std::size_t lanes = 0; // a unit counts in both of its bytes
    while (bytes.size() - at >= 16) {
        __m128i sums = zero;
        for (int k = 0; k < 255 && bytes.size() - at >= 16; ++k, at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
            if constexpr (kWide) {
                sums = _mm_sub_epi8(sums, _mm_cmpeq_epi16(v, want));
                stops = _mm_or_si128(stops, _mm_cmpeq_epi16(v, zero));
            } else {
                sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(v, want));
                stops = _mm_or_si128(
                    stops, _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, mark)));
            }
        }
        const __m128i total = _mm_sad_epu8(sums, zero);
        lanes += static_cast<std::size_t>(_mm_cvtsi128_si32(total)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
    }
    lines.feeds = lanes / feed.size();
    lines.stop = _mm_movemask_epi8(stops) != 0;
#endif
    for (; at + feed.size() <= bytes.size(); at += feed.size()) {
        const std::string_view unit = bytes.substr(at, feed.size());
        lines.feeds += unit == feed ? 1 : 0;
        lines.stop =
            lines.stop || (kWide ? unit == "\0\0"sv : unit[0] == '\0' || unit[0] == '\x1A');
    }
    return lines;
}

Lines ScanLines(std::string_view bytes, TextEncoding units) {
    return IsUtf16(units) ? ScanLines<true>(bytes, LineFeedOf(units))
                          : ScanLines<false>(bytes, LineFeedOf(units));
}

// Where a piece ends: after its last line feed (a unit at an even offset in UTF-16); 0 when it
// holds none.
std::size_t CutAfterLastLine(std::string_view part, TextEncoding units) {
    if (!IsUtf16(units)) {
        return part.rfind('\n') + 1;
    }
    const std::string_view feed = LineFeedOf(units);
    for (std::size_t end = part.size() & ~std::size_t{1}; end >= 2; end -= 2) {
        if (part.substr(end - 2, 2) == feed) {
            return end;
        }
    }
    return 0;
}

// Whether a file's first piece may decide how all of it is read: what the rest holds could
// change neither the detection nor where the text ends.
bool Settled(std::string_view first, const ConvertRequest& request, TextEncoding units) {
    if (ScanLines(first, units).stop) {
        return false;
    }
    if (IsUtf16(units)) {
        return true; // named or marked: nothing to detect
    }
    if (request.input != EncodingAuto || first.starts_with(codec::kUtf8Mark)) {
        return true;
    }
    const auto high = std::count_if(first.begin(), first.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return static_cast<std::size_t>(high) >= kSettledBytes && !HoldsHead(first);
}

// Whether a later piece holds, besides a stop of the text (ScanLines), what would have made the
// first piece's decision another: a head, a four-byte sequence in a file detected as GBK,
// ill-formed UTF-8 in one detected as UTF-8, or a byte-order mark where a named reading would
// skip it.
bool Unsettles(std::string_view piece, TextEncoding input, bool detected) {
    if (IsUtf16(input)) {
        return piece.starts_with(input == EncodingUtf16Le ? codec::kUtf16LeMark
                                                          : codec::kUtf16BeMark);
    }
    if (detected && HoldsHead(piece)) {
        return true;
    }
    if (input == EncodingUtf8) {
        return piece.starts_with(codec::kUtf8Mark) ||
               (detected && codec::CountUtf8(piece).illFormed != 0);
    }
    return detected && input == EncodingAnsi && codec::HoldsFourByteSequence(piece);
}

// A piece's losses, their lines counted from the piece's first line, added to those so far.
void AddLosses(std::vector<LossReport>& losses, const std::vector<LossReport>& more,
               std::size_t linesBefore) {
    for (LossReport loss : more) {
        for (LossReport::Sample& sample : loss.samples) {
            sample.line += linesBefore;
        }
        const auto same = std::find_if(losses.begin(), losses.end(), [&](const LossReport& l) {
            return l.kind == loss.kind && l.encoding == loss.encoding;
        });
        if (same == losses.end()) {
            losses.push_back(std::move(loss));
            continue;
        }
        same->count += loss.count;
        for (const LossReport::Sample& sample : loss.samples) {
            if (same->samples.size() < codec::Replacements::kKept) {
                same->samples.push_back(sample);
            }
        }
    }
    // As a whole file reports them: what the reading replaced before what the encoding could not
    // hold.
    std::stable_sort(losses.begin(), losses.end(), [](const LossReport& a, const LossReport& b) {
        return a.kind == LossReport::InvalidInput && b.kind != LossReport::InvalidInput;
    });
}

// Runs jobs on threads of their own, in the order they are started; a job is run at once on the
// calling thread when no thread could be had (a memory limit, say). Jobs do not throw.
class Workers {
public:
    explicit Workers(std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            try {
                threads_.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
    }
    // Jobs not yet begun are dropped; those running are waited for.
    ~Workers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            jobs_.clear();
        }
        ready_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void Start(std::function<void()> job) {
        if (threads_.empty()) {
            job();
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }

private:
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The first piece of a file whose input encoding is named.
constexpr std::size_t kNamedFirstPiece = 64 * 1024;

// Pieces converted at a time: one per core, up to this many (beyond it, reading them on one thread
// is the limit).
constexpr unsigned kMaxWorkers = 4;

// Whether the source holds exactly these bytes.
bool SameBytes(ByteSource& in, std::string_view bytes, std::size_t piece) {
    if (in.Size() != bytes.size()) {
        return false;
    }
    std::string part;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        if (!in.Read(at, piece, part) || part != bytes.substr(at, piece)) {
            return false;
        }
    }
    return true;
}

// The whole file at once, for what a first piece cannot decide.
StreamedConversion ConvertWhole(ByteSource& in, const ConvertRequest& request, ByteSink& out,
                                std::size_t piece) {
    StreamedConversion result;
    std::string bytes;
    if (!out.Restart()) {
        result.writeFailed = true;
        return result;
    }
    if (!in.Read(0, static_cast<std::size_t>(in.Size()), bytes)) {
        result.readFailed = true;
        return result;
    }
    result.conversion = Convert(std::move(bytes), request);
    if (result.conversion.problem == FileProblem::None) {
        result.writeFailed = !out.Append(result.conversion.bytes.view());
        result.sameAsInput = SameBytes(in, result.conversion.bytes.view(), piece);
    }
    result.conversion.bytes = ByteBuffer();
    return result;
}

// How a conversion's output is written, for the steps that follow its encoding (the declarations,
// the line endings): the encoding, the length of its mark, and whether the encoding is only what
// detection made of text of ASCII alone, kept as such, where a declaration says more.
struct Written {
    TextEncoding encoding = EncodingAuto;
    std::size_t mark = 0;
    bool guessed = false;
};

// The conversions large files mostly ask for, with no script to convert, straight from the
// input to the output without the steps Convert takes for everything else (the reading's checks,
// copies, the GB18030 and Big5 choices): a code page named (ANSI, GB18030, Big5, Shift_JIS,
// EUC-JP, EUC-KR) to UTF-8 or UTF-16, UTF-8 named to UTF-16 or a code page, UTF-16 named to UTF-8.
// Each gives the bytes and the report Convert's way through the text form gives; `out` gets the
// bytes, encoded as `written` says. False, with no result given, for any other conversion, for
// input without text, and for UTF-8 with a character another code page than ANSI cannot take (which
// Convert's way reports). For input without a zero byte or 0x1A (a zero unit in UTF-16), where the
// reading may end the text.
bool ConvertDirect(std::string_view bytes, const ConvertRequest& request, std::string& out,
                   Conversion& result, Written& written) {
    // ANSI text is the file's bytes, four-byte sequences and all: read as the text form; so is
    // GB18030 once the codes its editions give other characters are mapped.
    const bool gb18030In = request.input == EncodingGb18030;
    const std::optional<codec::CodePage> codePage = request.input == EncodingAnsi || gb18030In
                                                        ? codec::CodePage::Gb18030
                                                        : ConvertedCodePage(request.input);
    const bool codePageIn = codePage.has_value();
    const bool utf16In = IsUtf16(request.input);
    const bool utf16Out = IsUtf16(request.output);
    const std::optional<codec::CodePage> codePageOut = ConvertedCodePage(request.output);
    const bool supported =
        codePageIn ? utf16Out || request.output == EncodingUtf8
        : utf16In  ? request.output == EncodingUtf8
                   : request.input == EncodingUtf8 &&
                        (utf16Out || request.output == EncodingAnsi || codePageOut.has_value());
    if (!supported || (request.script >= 1 && request.script <= 6)) {
        return false;
    }
    std::string_view content = bytes;
    const std::string_view inputMark = request.input == EncodingUtf16Le   ? codec::kUtf16LeMark
                                       : request.input == EncodingUtf16Be ? codec::kUtf16BeMark
                                                                          : codec::kUtf8Mark;
    if (!codePageIn && content.starts_with(inputMark)) {
        content.remove_prefix(inputMark.size());
    }
    if (content.size() < (utf16In ? 2 : 1)) {
        return false; // no text to convert, as the reading says
    }
    out.clear();
    if (codePageOut) {
        // Every character goes as one lookup; one the code page lacks, a mark or a bad sequence
        // leaves it all to the text form, whose reports say what became of them.
        if (!codec::AppendUtf8AsMultiByteIfWhole(*codePageOut, content, true, out)) {
            return false;
        }
        result.readEncoding = request.input;
        written = {request.output, 0, false};
        return true;
    }
    result.readEncoding = request.input;
    const bool hadMark = !codePageIn && content.size() < bytes.size();
    if (request.output != EncodingAnsi && WritesMark(request.mark, hadMark)) {
        out = request.output == EncodingUtf8      ? codec::kUtf8Mark
              : request.output == EncodingUtf16Le ? codec::kUtf16LeMark
                                                  : codec::kUtf16BeMark;
    }
    written = {request.output, out.size(), false};
    codec::Replacements lost;
    if (utf16In) {
        if (request.input == EncodingUtf16Le) {
            codec::AppendUtf16LeAsUtf8(content, out, &lost);
        } else {
            codec::AppendUtf16BeAsUtf8(content, out, &lost);
        }
        if (content.size() % 2 != 0) {
            lost.Add(content.size() - 1, 0); // half a unit at the end: no character, but a byte
        }
        if (lost.count > 0) {
            result.losses.push_back(MakeLossReport(LossReport::InvalidInput, request.input, lost,
                                                   content,
                                                   request.input == EncodingUtf16Le ? 1 : 2));
        }
        return true;
    }
    std::string text; // of GB18030
    if (gb18030In) {
        codec::Replacements unread;
        text = codec::Gb18030ToText(content, &unread);
        if (unread.count > 0) {
            result.losses.push_back(
                MakeLossReport(LossReport::InvalidInput, request.input, unread, content));
        }
    }
    if (codePageIn) {
        // Every character of a code page has its place in Unicode: only bytes that are no
        // character can be lost.
        const std::string_view from = gb18030In ? std::string_view(text) : content;
        if (request.output == EncodingUtf8) {
            codec::AppendMultiByteAsUtf8(*codePage, from, out, &lost);
        } else if (request.output == EncodingUtf16Le) {
            codec::AppendMultiByteAsUtf16Le(*codePage, from, out, &lost);
        } else {
            codec::AppendMultiByteAsUtf16Be(*codePage, from, out, &lost);
        }
        if (gb18030In) {
            if (lost.count > 0) {
                result.losses.push_back(
                    MakeLossReport(LossReport::InvalidInput, EncodingAnsi, lost, text));
            }
            return true;
        }
    } else if (utf16Out) {
        const std::size_t mark = out.size();
        codec::AppendUtf8AsUtf16Le(content, out, &lost);
        for (std::size_t k = mark; request.output == EncodingUtf16Be && k + 1 < out.size();
             k += 2) {
            std::swap(out[k], out[k + 1]);
        }
    } else {
        // The text form of UTF-8 is code page 936 itself unless it holds a four-byte sequence
        // (what 936 lacks, or U+FFFD for ill-formed input); only then does 936 need a second step.
        codec::AppendUtf8AsMultiByte(codec::CodePage::Gb18030, content, false, out, &lost);
        if (lost.fourByteSequences > 0) {
            const std::string text = std::move(out);
            codec::Replacements missing;
            out.clear();
            codec::AppendGb18030AsMultiByte(codec::CodePage::Gbk, text, true, out, &missing);
            if (lost.count > 0) {
                result.losses.push_back(
                    MakeLossReport(LossReport::InvalidInput, EncodingUtf8, lost, content));
            }
            if (missing.count > 0) {
                result.losses.push_back(
                    MakeLossReport(LossReport::Unrepresentable, EncodingAnsi, missing, text));
            }
        }
        return true;
    }
    if (lost.count > 0) {
        result.losses.push_back(
            MakeLossReport(LossReport::InvalidInput, request.input, lost, content));
    }
    return true;
}

// Transcode's way through the text form, for what ConvertDirect does not take.
Conversion TranscodeText(std::string bytes, const ConvertRequest& request, std::string& out,
                         Written& written) {
    Conversion result;
    const ScriptMode mode = request.script;
    // Modes 5 and 6 take an ANSI file for Big5: read as such, every character of it is kept.
    const bool big5In =
        ReadsBig5(mode) && (request.input == EncodingAnsi || request.input == EncodingAuto);
    ReadResult read = DecodeText(std::move(bytes), request.input);
    // Bytes left out after the text are a change of the file like a lost character; the
    // readings again below see the text alone.
    const LossReport dropped = read.dropped;
    if (big5In && read.problem == FileProblem::None) {
        // A file that detection finds to be GBK (or GB18030) would turn to nonsense read as Big5;
        // only the user's word that it is ANSI (or text all ASCII, the same in both) takes it as
        // Big5.
        const bool detectedGbk = request.input == EncodingAuto &&
                                 (read.encoding == EncodingGb18030 ||
                                  (read.encoding == EncodingAnsi && !IsAscii(read.text.view())));
        if (detectedGbk) {
            result.readEncoding = read.encoding;
            result.problem = FileProblem::UnknownEncoding;
            result.detail =
                "看起来是 GBK 编码而不是 Big5，未转换；确是 Big5 时请把输入编码指定为 ANSI";
            return result;
        }
        if (read.encoding == EncodingAnsi) {
            read = DecodeText(std::move(read.text).release(), EncodingBig5);
        }
    }
    const bool readAsBig5 = big5In && read.encoding == EncodingBig5;
    if (readAsBig5) {
        read.encoding = EncodingAnsi; // "keep" writes the result as ANSI, as the mode intends
    }
    result.readEncoding = read.encoding;
    result.problem = read.problem;
    result.confidence = read.confidence;
    if (read.problem == FileProblem::UnknownEncoding) {
        result.detail = read.detail + "，未转换";
    }
    if (result.problem != FileProblem::None) {
        return result;
    }
    if (read.loss.count > 0) {
        result.losses.push_back(read.loss);
    }
    if (dropped.count > 0) {
        result.losses.push_back(dropped);
    }
    const bool keep = request.output == EncodingAuto;
    TextEncoding encoding = keep ? read.encoding : request.output;
    // Modes 3 and 4 make the code page of an ANSI output Big5; a Unicode output gets the same
    // Traditional text as Unicode.
    if (WritesBig5(mode) && encoding == EncodingAnsi) {
        encoding = EncodingBig5;
    }
    const bool mark = keep ? read.hadMark : WritesMark(request.mark, read.hadMark);
    // Text written as Unicode or GB18030 may take the script's results whatever their length and
    // characters; text written in a code page keeps its length and code page 936's characters.
    auto encode = [&](const CodePageText& text) {
        const bool toUnicode =
            encoding == EncodingUtf8 || IsUtf16(encoding) || encoding == EncodingGb18030;
        return mode == ScriptNone
                   ? EncodeOutput(text, encoding, mark)
                   : EncodeOutput(MapScriptOnly(text, mode, request.region, toUnicode), encoding,
                                  mark);
    };
    EncodeResult encoded = encode(read.text);
    // Detection tells GB18030 from GBK by the start of a file; a four-byte sequence further on
    // shows when the text is encoded: the file is GB18030, read again as such (a few codes mean
    // other characters there), and "keep" writes it so. Text read as Big5 holds four-byte
    // sequences for what code page 936 lacks (‧): it is no GB18030 file. The script's results
    // may hold four-byte sequences the file did not: then the text itself tells.
    const bool fourByte = encoded.fourByte && (mode == ScriptNone || keep ||
                                               codec::HoldsFourByteSequence(read.text.view()));
    if (request.input == EncodingAuto && read.encoding == EncodingAnsi && !readAsBig5 && fourByte) {
        read = DecodeText(std::move(read.text).release(), EncodingGb18030);
        result.readEncoding = EncodingGb18030;
        encoding = keep ? EncodingGb18030 : encoding;
        result.losses.clear();
        if (read.loss.count > 0) {
            result.losses.push_back(read.loss);
        }
        if (dropped.count > 0) {
            result.losses.push_back(dropped);
        }
        encoded = encode(read.text);
    }
    if (!encoded.ok) {
        result.problem = FileProblem::OutOfMemory; // the only way encoding fails
        return result;
    }
    if (encoded.loss.count > 0) {
        result.losses.push_back(encoded.loss);
    }
    out = std::move(encoded.bytes).release();
    const std::size_t markBytes = encoding == EncodingUtf8 ? codec::kUtf8Mark.size()
                                  : IsUtf16(encoding)      ? codec::kUtf16LeMark.size()
                                                           : 0;
    written = {encoding, mark ? markBytes : 0,
               keep && request.input == EncodingAuto && read.encoding == EncodingAnsi};
    return result;
}

// Convert up to the bytes of the output encoding, their mark included, in `out`; `written` says
// how they are written.
Conversion Transcode(std::string bytes, const ConvertRequest& request, std::string& out,
                     Written& written) {
    Conversion result;
    try {
        const TextEncoding units = IsUtf16(request.input) ? request.input : EncodingAuto;
        if (!ScanLines(bytes, units).stop && ConvertDirect(bytes, request, out, result, written)) {
            return result;
        }
    } catch (const std::bad_alloc&) {
        result.problem = FileProblem::OutOfMemory;
        return result;
    } catch (const std::length_error&) {
        result.problem = FileProblem::OutOfMemory;
        return result;
    }
    return TranscodeText(std::move(bytes), request, out, written);
}

// The output's declarations and line endings as asked.
void Finish(std::string& out, const ConvertRequest& request, const Written& written,
            Conversion& result) {
    if (result.problem != FileProblem::None) {
        return;
    }
    try {
        // Text of ASCII alone reads the same in every encoding a declaration could name but
        // UTF-16: kept as it was, it is in the one declared.
        if (!request.keepDeclarations && !(written.guessed && IsAscii(out))) {
            if (auto change = RewriteDeclarations(out, written.mark, written.encoding)) {
                result.declarationRewritten = true;
                result.declaredBefore = std::move(change->before);
                result.declaredNow = std::move(change->now);
            }
        }
        result.lineEndingsChanged = ChangeLineEndings(out, written.encoding, request.lineEnding);
    } catch (const std::bad_alloc&) {
        result.problem = FileProblem::OutOfMemory;
    } catch (const std::length_error&) {
        result.problem = FileProblem::OutOfMemory;
    }
}

} // namespace

Conversion Convert(std::string bytes, const ConvertRequest& request) {
    std::string out;
    Written written;
    Conversion result = Transcode(std::move(bytes), request, out, written);
    Finish(out, request, written, result);
    if (result.problem == FileProblem::None) {
        result.bytes = ByteBuffer(std::move(out));
    }
    return result;
}

// The first piece of a file that goes piece by piece, cut after its last line break (a line feed
// unit in UTF-16 named or marked, whose byte order `units` tells); empty when it does not.
std::string FirstPiece(ByteSource& in, const ConvertRequest& request, std::size_t piece,
                       TextEncoding& units, bool& readFailed) {
    // The first piece is converted before any other can start. Where the input encoding is named,
    // nothing is detected from it: a small one (unless its first line is longer) lets the other
    // cores start sooner.
    const std::size_t first =
        request.input == EncodingAuto ? piece : std::min(piece, kNamedFirstPiece);
    std::string part;
    readFailed = !in.Read(0, first, part);
    units = UnitsOf(part, request);
    std::size_t cut = CutAfterLastLine(part, units);
    if (!readFailed && cut == 0 && first < piece) {
        readFailed = !in.Read(0, piece, part);
        cut = CutAfterLastLine(part, units);
    }
    if (readFailed || in.Size() <= piece || cut == 0 ||
        !Settled(std::string_view(part).substr(0, cut), request, units)) {
        return {};
    }
    part.resize(cut);
    return part;
}

namespace {

// Converts the first piece as Convert would, into `out`; false when the whole file is to decide:
// a problem, UTF-16 that detection found without a mark (read whole, as detection reads it), or
// output too short to hold all of the start where declarations are looked for.
bool ConvertFirst(const std::string& part, const ConvertRequest& request, TextEncoding units,
                  Conversion& first, std::string& out) {
    Written written;
    first = Transcode(part, request, out, written);
    const bool reaches =
        request.keepDeclarations || out.size() >= written.mark + DeclarationReach(written.encoding);
    Finish(out, request, written, first);
    return first.problem == FileProblem::None && IsUtf16(first.readEncoding) == IsUtf16(units) &&
           reaches;
}

} // namespace

std::optional<StreamStart> StartInPieces(ByteSource& in, const ConvertRequest& request,
                                         std::size_t piece) {
    StreamStart start;
    bool readFailed = false;
    start.part = FirstPiece(in, request, piece, start.units, readFailed);
    if (start.part.empty() ||
        !ConvertFirst(start.part, request, start.units, start.first, start.out)) {
        return std::nullopt;
    }
    return start;
}

StreamedConversion ConvertStream(ByteSource& in, const ConvertRequest& request, ByteSink& out,
                                 std::size_t piece) {
    // Pieces end after a line break: never inside a character, a phrase or a letter with its
    // marks.
    StreamStart start;
    bool readFailed = false;
    start.part = FirstPiece(in, request, piece, start.units, readFailed);
    if (readFailed) {
        StreamedConversion result;
        result.readFailed = true;
        return result;
    }
    if (start.part.empty() ||
        !ConvertFirst(start.part, request, start.units, start.first, start.out)) {
        return ConvertWhole(in, request, out, piece);
    }
    return ConvertStream(in, request, out, start, piece);
}

StreamedConversion ConvertStream(ByteSource& in, const ConvertRequest& request, ByteSink& out,
                                 const StreamStart& start, std::size_t piece) {
    StreamedConversion result;
    const std::uint64_t size = in.Size();
    const std::string& part = start.part;
    const TextEncoding units = start.units;
    Conversion& first = result.conversion;
    first = start.first;
    const std::string& firstOut = start.out;
    // The rest is read as the first piece was, with no byte-order mark before it, and holds no
    // declaration.
    const bool detected = request.input == EncodingAuto;
    const ConvertRequest rest{detected ? first.readEncoding : request.input,
                              request.output == EncodingAuto ? first.readEncoding : request.output,
                              request.script,
                              MarkChoice::Without,
                              request.lineEnding,
                              true,
                              request.region};
    if (!out.Append(firstOut)) {
        result.writeFailed = true;
        return result;
    }
    result.sameAsInput = firstOut == part;
    std::size_t lines = ScanLines(part, units).feeds;

    // Later pieces are converted on the other cores, several at a time, and written in order: the
    // thread that converts the piece whose turn it is writes it, and the converted pieces after
    // it. A worker never waits for another's write (which may wait for the file system), it goes
    // on to the next piece; two pieces a core keep the cores busy meanwhile. Here the next ones are
    // read, into buffers kept from piece to piece. The workers are declared last, so that they are
    // done with everything else first.
    struct Piece {
        std::string in;
        std::string out;
        Conversion conversion; // its bytes are in `out`
        bool unsettled = false;
        bool converted = false; // and not yet written
        bool appendFailed = false;
        std::exception_ptr error;
        std::size_t lines = 0;
    };
    const std::size_t cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
    std::vector<Piece> pieces(2 * cores + 1);
    std::mutex turnMutex;
    std::condition_variable turnPassed;
    std::size_t turn = 0;              // the pieces before it are written, or passed over
    std::atomic<bool> stopped = false; // no piece is written any more
    auto convert = [&rest, detected, units](Piece& p) {
        p.conversion = Conversion();
        p.appendFailed = false;
        p.error = nullptr;
        const Lines scan = ScanLines(p.in, units);
        p.lines = scan.feeds;
        p.unsettled = scan.stop || Unsettles(p.in, rest.input, detected);
        if (p.unsettled) {
            return;
        }
        try {
            Written written;
            if (!ConvertDirect(p.in, rest, p.out, p.conversion, written)) {
                p.conversion = TranscodeText(p.in, rest, p.out, written);
            }
            Finish(p.out, rest, written, p.conversion);
        } catch (const std::bad_alloc&) {
            p.conversion.problem = FileProblem::OutOfMemory;
        }
    };
    // Writes a piece whose turn it is, unless an earlier one stopped the writing; a piece that
    // cannot be written as it is stops it.
    auto write = [&](Piece& p) {
        if (stopped) {
            return;
        }
        if (p.error || p.unsettled || p.conversion.problem != FileProblem::None) {
            stopped = true; // the whole file decides, or the error is the caller's
            return;
        }
        try {
            p.appendFailed = !out.Append(p.out);
        } catch (...) {
            p.error = std::current_exception();
        }
        stopped = p.appendFailed || p.error;
    };
    auto convertAndWrite = [&](Piece& p) {
        if (!stopped) {
            try {
                convert(p);
            } catch (...) {
                p.error = std::current_exception();
            }
        }
        std::unique_lock lock(turnMutex);
        p.converted = true;
        // The slot of the piece whose turn it is holds that piece or one written before it.
        for (Piece* next = &pieces[turn % pieces.size()]; next->converted;
             next = &pieces[turn % pieces.size()]) {
            next->converted = false;
            lock.unlock();
            write(*next);
            lock.lock();
            ++turn;
            turnPassed.notify_all();
        }
    };
    auto writtenThrough = [&](std::size_t index) {
        std::unique_lock lock(turnMutex);
        turnPassed.wait(lock, [&] { return turn > index; });
    };
    Workers workers(cores);
    // Should this thread give up (an exception on its way out), no piece is written any more,
    // though the workers finish what they began.
    struct StopWriting {
        std::atomic<bool>& stopped;
        ~StopWriting() { stopped = true; }
    } stopWriting{stopped};
    std::size_t started = 0;
    std::size_t written = 0;
    // Before anything else goes to the sink, or the conversion ends early: no piece is written
    // from here on, and none is being written.
    auto halt = [&] {
        stopped = true;
        if (started > written) {
            writtenThrough(started - 1);
        }
    };
    for (std::uint64_t at = part.size(); at < size || written < started;) {
        if (at < size && started - written < pieces.size()) {
            Piece& p = pieces[started % pieces.size()];
            if (!in.Read(at, piece, p.in)) {
                halt();
                result.readFailed = true;
                return result;
            }
            const std::size_t cut =
                at + p.in.size() == size ? p.in.size() : CutAfterLastLine(p.in, units);
            if (cut == 0) {
                halt();
                return ConvertWhole(in, request, out, piece);
            }
            p.in.resize(cut);
            at += cut;
            ++started;
            workers.Start([&convertAndWrite, &p] { convertAndWrite(p); });
            continue;
        }
        Piece& p = pieces[written % pieces.size()];
        writtenThrough(written++);
        if (p.error) {
            halt();
            std::rethrow_exception(p.error);
        }
        if (p.appendFailed) {
            halt();
            result.writeFailed = true;
            return result;
        }
        if (p.unsettled || p.conversion.problem != FileProblem::None) {
            halt();
            return ConvertWhole(in, request, out, piece);
        }
        result.sameAsInput = result.sameAsInput && p.out == p.in;
        AddLosses(first.losses, p.conversion.losses, lines);
        first.lineEndingsChanged += p.conversion.lineEndingsChanged;
        lines += p.lines;
    }
    return result;
}

} // namespace qinghe::engine
