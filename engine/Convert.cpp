#include "engine/Convert.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/InputDecode.h"
#include "engine/OutputEncode.h"
#include "engine/ScriptConvert.h"
#include "engine/codec/CodePage.h"

namespace qinghe::engine {
namespace {

bool IsAscii(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Text beyond ASCII the first piece of a file must hold for its detection to stand for the whole
// file: the lines detection reads then all lie in it.
constexpr std::size_t kSettledBytes = 16 * 1024;

bool HoldsStops(std::string_view bytes) {
    return bytes.find('\0') != std::string_view::npos ||
           bytes.find('\x1A') != std::string_view::npos;
}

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

// Whether a file's first piece may decide how all of it is read: what the rest holds could
// change neither the detection nor where the text ends.
bool Settled(std::string_view first, const ConvertRequest& request) {
    if (HoldsStops(first)) {
        return false;
    }
    if (request.input != EncodingAuto || first.starts_with(codec::kUtf8Mark)) {
        return true;
    }
    const auto high = std::count_if(first.begin(), first.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return static_cast<std::size_t>(high) >= kSettledBytes && !HoldsHead(first);
}

// Whether a later piece holds what would have made the first piece's decision another: a stop
// of the text, a head, a four-byte sequence in a file detected as GBK, ill-formed UTF-8 in one
// detected as UTF-8, or a byte-order mark where a named reading would skip it.
bool Unsettles(std::string_view piece, TextEncoding input, bool detected) {
    if (HoldsStops(piece) || (detected && HoldsHead(piece))) {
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

// Line feeds, eight bytes at a time: a byte is one exactly when it is zero after XOR with LF.
std::size_t LineBreaks(std::string_view bytes) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0AULL;
    std::size_t breaks = 0;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        const std::uint64_t x = word ^ kLineFeeds;
        // 0x80 in each byte that was a line feed; the sum of those bits in the top byte.
        const std::uint64_t found = ~(((x & kLow7) + kLow7) | x | kLow7) >> 7;
        breaks += static_cast<std::size_t>(found * 0x0101010101010101ULL >> 56);
    }
    for (; at < bytes.size(); ++at) {
        breaks += bytes[at] == '\n' ? 1 : 0;
    }
    return breaks;
}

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

// UTF-8 named, UTF-16 asked for, no script to convert and no zero byte: straight from the one to
// the other, which gives the bytes (and the report of ill-formed input) that going through the
// text form gives, in one pass instead of two.
std::optional<Conversion> Utf8AsUtf16(const std::string& bytes, const ConvertRequest& request) {
    const bool scriptConverted = request.script >= 1 && request.script <= 6;
    if (request.input != EncodingUtf8 || !IsUtf16(request.output) || scriptConverted ||
        bytes.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::string_view content = bytes;
    if (content.starts_with(codec::kUtf8Mark)) {
        content.remove_prefix(codec::kUtf8Mark.size());
    }
    if (content.empty()) {
        return std::nullopt; // nothing to convert, as the reading says
    }
    Conversion result;
    result.readEncoding = EncodingUtf8;
    try {
        const bool bigEndian = request.output == EncodingUtf16Be;
        std::string out;
        if (request.writeMark) {
            out = bigEndian ? codec::kUtf16BeMark : codec::kUtf16LeMark;
        }
        const std::size_t mark = out.size();
        codec::Replacements lost;
        codec::AppendUtf8AsUtf16Le(content, out, &lost);
        for (std::size_t k = mark; bigEndian && k + 1 < out.size(); k += 2) {
            std::swap(out[k], out[k + 1]);
        }
        if (lost.count > 0) {
            result.losses.push_back(
                MakeLossReport(LossReport::InvalidInput, EncodingUtf8, lost, content));
        }
        result.bytes = ByteBuffer(std::move(out));
    } catch (const std::bad_alloc&) {
        result.problem = FileProblem::OutOfMemory;
    }
    return result;
}

} // namespace

Conversion Convert(std::string bytes, const ConvertRequest& request) {
    if (std::optional<Conversion> direct = Utf8AsUtf16(bytes, request)) {
        return std::move(*direct);
    }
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
    const bool mark = keep ? read.hadMark : request.writeMark;
    auto encode = [&](const GbkText& text) {
        return mode == ScriptNone ? EncodeOutput(text, encoding, mark)
                                  : EncodeOutput(MapScriptOnly(text, mode), encoding, mark);
    };
    EncodeResult encoded = encode(read.text);
    // Detection tells GB18030 from GBK by the start of a file; a four-byte sequence further on
    // shows when the text is encoded: the file is GB18030, read again as such (a few codes mean
    // other characters there), and "keep" writes it so. Text read as Big5 holds four-byte
    // sequences for what code page 936 lacks (‧): it is no GB18030 file.
    if (request.input == EncodingAuto && read.encoding == EncodingAnsi && !readAsBig5 &&
        encoded.fourByte) {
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
    result.bytes = std::move(encoded.bytes);
    return result;
}

// The first piece of a file that goes piece by piece, cut after its last line break; empty when
// it does not.
std::string FirstPiece(ByteSource& in, const ConvertRequest& request, std::size_t piece,
                       bool& readFailed) {
    std::string part;
    readFailed = !in.Read(0, piece, part);
    const std::size_t cut = part.rfind('\n') + 1;
    if (readFailed || in.Size() <= piece || cut == 0 ||
        !Settled(std::string_view(part).substr(0, cut), request)) {
        return {};
    }
    part.resize(cut);
    return part;
}

bool GoesInPieces(ByteSource& in, const ConvertRequest& request, std::size_t piece) {
    bool readFailed = false;
    const std::string first = FirstPiece(in, request, piece, readFailed);
    if (first.empty()) {
        return false;
    }
    const Conversion converted = Convert(first, request);
    return converted.problem == FileProblem::None && !IsUtf16(converted.readEncoding);
}

StreamedConversion ConvertStream(ByteSource& in, const ConvertRequest& request, ByteSink& out,
                                 std::size_t piece) {
    StreamedConversion result;
    const std::uint64_t size = in.Size();
    // Pieces end after a line break: never inside a character, a phrase or a letter with its
    // marks.
    std::string part = FirstPiece(in, request, piece, result.readFailed);
    if (result.readFailed) {
        return result;
    }
    if (part.empty()) {
        return ConvertWhole(in, request, out, piece);
    }
    std::size_t cut = part.size();
    result.conversion = Convert(part, request);
    Conversion& first = result.conversion;
    if (first.problem != FileProblem::None || IsUtf16(first.readEncoding)) {
        return ConvertWhole(in, request, out, piece);
    }
    // The rest is read as the first piece was, with no byte-order mark before it.
    const bool detected = request.input == EncodingAuto;
    const ConvertRequest rest{detected ? first.readEncoding : request.input,
                              request.output == EncodingAuto ? first.readEncoding : request.output,
                              request.script, false};
    if (!out.Append(first.bytes.view())) {
        result.writeFailed = true;
        return result;
    }
    result.sameAsInput = first.bytes.view() == part;
    first.bytes = ByteBuffer();
    std::size_t lines = LineBreaks(part);
    // While one piece is converted on another core, the next is read and checked here and the
    // one before it is written.
    struct Converting {
        std::shared_ptr<const std::string> part;
        std::future<Conversion> conversion;
    };
    std::optional<Converting> converting;
    enum { Done, Whole, WriteFailed };
    auto finish = [&](Converting& piece) {
        const Conversion next = piece.conversion.get();
        if (next.problem != FileProblem::None) {
            return Whole;
        }
        if (!out.Append(next.bytes.view())) {
            return WriteFailed;
        }
        result.sameAsInput = result.sameAsInput && next.bytes.view() == *piece.part;
        AddLosses(first.losses, next.losses, lines);
        lines += LineBreaks(*piece.part);
        return Done;
    };
    for (std::uint64_t at = cut; at < size || converting; at += cut) {
        std::optional<Converting> next;
        if (at < size) {
            if (!in.Read(at, piece, part)) {
                result.readFailed = true;
                return result;
            }
            cut = at + part.size() == size ? part.size() : part.rfind('\n') + 1;
            if (cut == 0) {
                return ConvertWhole(in, request, out, piece);
            }
            part.resize(cut);
            if (Unsettles(part, rest.input, detected)) {
                return ConvertWhole(in, request, out, piece);
            }
            auto shared = std::make_shared<const std::string>(std::move(part));
            auto convert = [shared, &rest] { return Convert(*shared, rest); };
            next = Converting{shared, {}};
            try {
                next->conversion = std::async(std::launch::async, convert);
            } catch (const std::system_error&) {
                // No thread to be had (a memory limit, say): converted here when it is written.
                next->conversion = std::async(std::launch::deferred, convert);
            }
        }
        if (converting) {
            switch (finish(*converting)) {
            case Done:
                break;
            case Whole:
                return ConvertWhole(in, request, out, piece);
            case WriteFailed:
                result.writeFailed = true;
                return result;
            }
        }
        converting = std::move(next);
    }
    return result;
}

} // namespace qinghe::engine
