#include "engine/InputDecode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "engine/Detect.h"
#include "engine/codec/CodePage.h"

namespace qinghe::engine {

using codec::CodePage;
using codec::kUtf16BeMark;
using codec::kUtf16LeMark;
using codec::kUtf8Mark;

using namespace std::string_view_literals;

namespace {

bool IsAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
unsigned char FoldCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// True when byte offset pos starts a character: a byte of 0x80 or above and the byte after it form
// one character. Any byte below 0x80 ends a character, so only the run of high bytes just before
// pos matters: pos is a start when that run has an even length.
bool IsCharStart(std::string_view text, std::size_t pos) {
    std::size_t run = 0;
    while (run < pos && static_cast<unsigned char>(text[pos - 1 - run]) >= 0x80) {
        ++run;
    }
    return run % 2 == 0;
}

// Answers "does this offset start a character?" for offsets that never decrease, in linear time
// overall: it remembers the last start it knows and walks back no further than that.
class CharStarts {
public:
    CharStarts(std::string_view text, std::size_t from)
        : text_(text), known_(IsCharStart(text, from) ? from : from + 1) {}

    bool IsStart(std::size_t pos) {
        if (pos < known_) {
            return false; // only the trail byte just before a known start lies below it
        }
        std::size_t run = 0;
        while (pos - run > known_ && static_cast<unsigned char>(text_[pos - 1 - run]) >= 0x80) {
            ++run;
        }
        const bool start = run % 2 == 0;
        known_ = start ? pos : pos + 1;
        return start;
    }

private:
    std::string_view text_;
    std::size_t known_;
};

// 0-based offset of the first match of pattern at a character start, at or after `from`; npos when
// there is none. ASCII letters match either case. An empty pattern is never found.
std::size_t FindText(std::string_view text, std::string_view pattern, std::size_t from) {
    if (pattern.empty() || pattern.size() > text.size() || from > text.size() - pattern.size()) {
        return std::string_view::npos;
    }
    const std::size_t last = text.size() - pattern.size();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // The next candidate for each case of the first byte (memchr is much faster than a byte loop).
    const auto first = static_cast<unsigned char>(pattern[0]);
    const unsigned char lower = FoldCase(first);
    const unsigned char upper = IsAsciiLetter(first) ? lower - ('a' - 'A') : lower;
    auto next = [&](unsigned char c, std::size_t at) {
        const void* hit = at <= last ? std::memchr(p + at, c, last + 1 - at) : nullptr;
        return hit == nullptr
                   ? std::string_view::npos
                   : static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - p);
    };
    auto matchesAt = [&](std::size_t at) {
        for (std::size_t k = 1; k < pattern.size(); ++k) {
            if (FoldCase(p[at + k]) != FoldCase(static_cast<unsigned char>(pattern[k]))) {
                return false;
            }
        }
        return true;
    };
    CharStarts starts(text, from);
    std::size_t nextLower = next(lower, from);
    std::size_t nextUpper = upper == lower ? std::string_view::npos : next(upper, from);
    for (;;) {
        const std::size_t at = std::min(nextLower, nextUpper);
        if (at == std::string_view::npos) {
            return at;
        }
        if (starts.IsStart(at) && matchesAt(at)) {
            return at;
        }
        if (at == nextLower) {
            nextLower = next(lower, at + 1);
        } else {
            nextUpper = next(upper, at + 1);
        }
    }
}

// Where a file read as ANSI text ends: at the first zero byte or 0x1A that starts a character.
// `end` is that byte's offset (or the size); the text stops there too, except that a zero byte in
// second place also drops the first byte of its pair.
struct TextStop {
    std::size_t text;
    std::size_t end;
};

// The first zero byte of some bytes (or their size when there is none) and the first 0x1A before
// it (or the zero's offset when there is none).
struct ByteStops {
    std::size_t zero;
    std::size_t mark;
};

// Both searches in one pass over the bytes, a block at a time, so that the second one reads from
// the cache.
ByteStops FindByteStops(std::string_view bytes) {
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        const std::string_view block = bytes.substr(at, kBlock);
        const std::size_t zero = block.find('\0');
        const std::size_t mark = block.substr(0, zero).find('\x1A');
        if (mark != std::string_view::npos) {
            const std::size_t first =
                zero != std::string_view::npos
                    ? at + zero
                    : std::min(bytes.find('\0', at + block.size()), bytes.size());
            return {first, at + mark};
        }
        if (zero != std::string_view::npos) {
            return {at + zero, at + zero};
        }
    }
    return {bytes.size(), bytes.size()};
}

TextStop AnsiTextStop(std::string_view bytes, ByteStops stops) {
    const std::size_t zero = stops.zero;
    const std::size_t limit = zero;
    for (std::size_t at = stops.mark; at < limit;) {
        const void* hit = std::memchr(bytes.data() + at, 0x1A, limit - at);
        if (hit == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
        if (IsCharStart(bytes, at)) {
            return {at, at};
        }
        ++at;
    }
    if (zero < bytes.size() && !IsCharStart(bytes, zero)) {
        return {zero - 1, zero};
    }
    return {limit, limit};
}

// True when everything after an end of text is zero bytes or (with eofMark) 0x1A: padding, or an
// old end-of-file mark, which may be left out, and is reported. Anything else there would be lost
// by the conversion. In UTF-16, 0x1A bytes would be part of a character, so only zeros pad it.
bool OnlyPaddingAfter(std::string_view bytes, std::size_t end, bool eofMark = true) {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end(),
                       [=](char c) { return c == '\0' || (eofMark && c == '\x1A'); });
}

// Reports the bytes after a text of textBytes that are left out of content; false (NotText) when
// they are mostly what the file holds.
bool NotePadding(ReadResult& result, std::size_t textBytes, std::size_t contentBytes) {
    const std::size_t dropped = contentBytes - textBytes;
    if (dropped > textBytes && dropped >= kPaddingBinaryBytes) {
        result.problem = FileProblem::NotText;
        return false;
    }
    result.dropped.kind = LossReport::DroppedPadding;
    result.dropped.encoding = result.encoding;
    result.dropped.count = dropped;
    return true;
}

// The encoding a byte-order mark at the start names, and where the content starts after it;
// EncodingAuto when there is none.
TextEncoding EncodingOfMark(std::string_view bytes, std::size_t& start) {
    for (const auto& [mark, encoding] :
         {std::pair{kUtf8Mark, EncodingUtf8}, std::pair{kUtf16LeMark, EncodingUtf16Le},
          std::pair{kUtf16BeMark, EncodingUtf16Be}}) {
        if (bytes.starts_with(mark)) {
            start = mark.size();
            return encoding;
        }
    }
    start = 0;
    return EncodingAuto;
}

constexpr std::string_view kHeadStart = "<head>";
constexpr std::string_view kHeadEnd = "</head>";

// What lies between the first "<head>" and the first "</head>" after it, as FindText finds them;
// empty when either is missing.
std::string_view HtmlHead(std::string_view text) {
    const std::size_t start = FindText(text, kHeadStart, 0);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t inside = start + kHeadStart.size();
    const std::size_t end = FindText(text, kHeadEnd, inside);
    if (end == std::string_view::npos) {
        return {};
    }
    return text.substr(inside, end - inside);
}

// The charset check, on the file read as ANSI text: a UTF-8 declaration in the HTML head,
// charset=utf-8 with the value bare or in double quotes, ASCII letters in either case. Searching
// the whole file for the start marker first means that the end of that text is only worked out
// for files that have one.
bool DeclaresUtf8(std::string_view bytes) {
    if (FindText(bytes, kHeadStart, 0) == std::string_view::npos) {
        return false;
    }
    const std::string_view text = bytes.substr(0, AnsiTextStop(bytes, FindByteStops(bytes)).text);
    const std::string_view head = HtmlHead(text);
    return FindText(head, "charset=utf-8", 0) != std::string_view::npos ||
           FindText(head, "charset=\"utf-8\"", 0) != std::string_view::npos;
}

// Index of the first zero unit of UTF-16 (either byte order), or npos.
std::size_t FindZeroUnit(std::string_view utf16) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf16.data());
    const std::size_t units = utf16.size() / 2;
    std::size_t i = 0;
    // Sixteen units at a time: a zero 16-bit lane sets its top bit in the classic zero-lane test
    // (other lanes may too, but only when there is a zero lane); the loop below finds which.
    constexpr std::uint64_t kOnes = 0x0001000100010001u;
    constexpr std::uint64_t kHighs = 0x8000800080008000u;
    for (; i + 16 <= units; i += 16) {
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, p + 2 * i + 8 * k, sizeof w);
            any |= (w - kOnes) & ~w & kHighs;
        }
        if (any != 0) {
            break;
        }
    }
    for (; i < units; ++i) {
        if (p[2 * i] == 0 && p[2 * i + 1] == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

// UTF-8 and UTF-16 (either byte order) to text; `lost` gains what was replaced, with byte offsets
// into the input.
CodePageText Utf8ToText(std::string_view bytes, codec::Replacements* lost) {
    std::string out;
    codec::AppendUtf8AsMultiByte(CodePage::Gb18030, bytes, false, out, lost);
    return CodePageText(std::move(out));
}

CodePageText Utf16ToText(std::string_view units, bool bigEndian, codec::Replacements* lost) {
    std::string out;
    if (bigEndian) {
        codec::AppendUtf16BeAsMultiByte(CodePage::Gb18030, units, false, out, lost);
    } else {
        codec::AppendUtf16LeAsMultiByte(CodePage::Gb18030, units, false, out, lost);
    }
    return CodePageText(std::move(out));
}

// Where the text of content in an encoding stops: a zero unit, a zero byte, or for ANSI also 0x1A.
// `stops` are content's (see FindByteStops); UTF-16 does not use them.
TextStop FindTextStop(std::string_view content, TextEncoding encoding, ByteStops stops) {
    switch (encoding) {
    case EncodingUtf8:
        return {stops.zero, stops.zero};
    case EncodingUtf16Le:
    case EncodingUtf16Be: {
        const std::size_t unit = FindZeroUnit(content);
        const std::size_t end = unit == std::string_view::npos ? content.size() : 2 * unit;
        return {end, end};
    }
    case EncodingShiftJis:
    case EncodingEucJp:
    case EncodingEucKr:
        return {stops.mark, stops.mark}; // neither byte is ever part of a character here
    default:
        return AnsiTextStop(content, stops);
    }
}

bool IsUtf16(TextEncoding encoding) {
    return encoding == EncodingUtf16Le || encoding == EncodingUtf16Be;
}

// Where the content starts: after the mark of a named Unicode encoding when there is one, after
// any mark when none is named (which then names the encoding); result learns of the mark.
std::size_t SkipMark(std::string_view bytes, TextEncoding requested, ReadResult& result) {
    auto skip = [&](std::string_view mark) {
        result.hadMark = bytes.starts_with(mark);
        return result.hadMark ? mark.size() : 0;
    };
    switch (requested) {
    case EncodingUtf8:
        return skip(kUtf8Mark);
    case EncodingUtf16Le:
        return skip(kUtf16LeMark);
    case EncodingUtf16Be:
        return skip(kUtf16BeMark);
    case EncodingAnsi:
    case EncodingGb18030:
    case EncodingBig5:
    case EncodingShiftJis:
    case EncodingEucJp:
    case EncodingEucKr:
        return 0;
    default: {
        std::size_t start = 0;
        result.encoding = EncodingOfMark(bytes, start);
        result.hadMark = start > 0;
        return start;
    }
    }
}

// Detection, for content that neither a name nor a mark gives an encoding: result.encoding
// becomes the one it is in, or result gets the problem that stops it. Well-formed UTF-8 is found
// out and decoded in one pass, so that such a file is finished here. True when result is final.
bool DetectInto(ReadResult& result, std::string_view bytes, std::string_view content,
                std::size_t zero, codec::Replacements& lost) {
    // A text ends at the first zero byte, so that only padding may follow it. Zero bytes inside
    // are for UTF-16 to explain.
    const bool padded = OnlyPaddingAfter(content, zero);
    const std::string_view text = padded ? content.substr(0, zero) : content;
    std::string utf8;
    const bool wellFormed =
        padded && codec::AppendUtf8AsMultiByteIfUtf8(CodePage::Gb18030, text, false, utf8, &lost);
    if (DeclaresUtf8(bytes) && (wellFormed || codec::CountUtf8(text).illFormed == 0)) {
        result.encoding = EncodingUtf8;
    } else {
        const Detection detection = DetectEncoding(content, text.size(), !padded, wellFormed);
        result.confidence = detection.confidence;
        if (detection.verdict == Detection::Binary) {
            result.problem = FileProblem::NotText;
            return true;
        }
        if (detection.verdict != Detection::Sure) {
            result.problem = FileProblem::UnknownEncoding;
            result.detail = DetectionText(detection);
            return true;
        }
        result.encoding = detection.encoding;
    }
    if (result.encoding != EncodingUtf8 || !wellFormed) {
        return false;
    }
    if (NotePadding(result, text.size(), content.size())) {
        result.text = CodePageText(std::move(utf8));
        result.loss = MakeLossReport(LossReport::InvalidInput, EncodingUtf8, lost, content);
    }
    return true;
}

// The text of the `length` bytes of content (which starts at `start` of bytes) in an encoding;
// `lost` gains what was replaced. ANSI text is the file's own bytes, taken from `bytes`.
CodePageText TextIn(TextEncoding encoding, std::string& bytes, std::size_t start,
                    std::size_t length, codec::Replacements& lost) {
    const std::string_view text = std::string_view(bytes).substr(start, length);
    switch (encoding) {
    case EncodingUtf8:
        return Utf8ToText(text, &lost);
    case EncodingUtf16Le:
    case EncodingUtf16Be: {
        CodePageText units = Utf16ToText(text, encoding == EncodingUtf16Be, &lost);
        if (text.size() % 2 != 0) {
            lost.Add(text.size() - 1, 0); // half a unit at the end: no character, but a byte
        }
        return units;
    }
    case EncodingGb18030:
        return CodePageText(codec::Gb18030ToText(text, &lost));
    default:
        if (const std::optional<CodePage> cp = ConvertedCodePage(encoding)) {
            std::string out;
            codec::AppendMultiByteAsGb18030(*cp, text, out, &lost);
            return CodePageText(std::move(out));
        }
        bytes.resize(start + length);
        bytes.erase(0, start);
        return CodePageText(std::move(bytes));
    }
}

ReadResult Decode(std::string bytes, TextEncoding requested) {
    ReadResult result;
    result.encoding = requested;
    const std::string_view all = bytes;
    const std::size_t start = SkipMark(all, requested, result);
    const std::string_view content = all.substr(start);
    // Where the text of a byte encoding may stop, which is needed more than once: found once.
    const ByteStops stops = IsUtf16(result.encoding) ? ByteStops{} : FindByteStops(content);
    codec::Replacements lost;
    if (result.encoding == EncodingAuto && DetectInto(result, all, content, stops.zero, lost)) {
        return result;
    }

    const TextStop stop = FindTextStop(content, result.encoding, stops);
    const bool utf16 = IsUtf16(result.encoding);
    if (!OnlyPaddingAfter(content, stop.end, !utf16)) {
        result.problem = FileProblem::NotText;
        return result;
    }
    if (!NotePadding(result, stop.text, content.size())) {
        return result;
    }
    result.text = TextIn(result.encoding, bytes, start, stop.text, lost);
    result.loss = MakeLossReport(LossReport::InvalidInput, result.encoding, lost, content,
                                 utf16 ? (result.encoding == EncodingUtf16Be ? 2 : 1) : 0);
    if (result.text.empty()) {
        result.problem = FileProblem::EmptyText;
    }
    return result;
}

// Reports what may not be thrown across: memory for a file too large is a file not read.
template <class Read> ReadResult Guarded(TextEncoding requested, Read read) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    ReadResult tooLarge;
    tooLarge.encoding = requested;
    tooLarge.problem = FileProblem::OutOfMemory;
    return tooLarge;
}

} // namespace

ReadResult DecodeText(std::string bytes, TextEncoding requested) {
    return Guarded(requested, [&] { return Decode(std::move(bytes), requested); });
}

std::optional<CodePage> ConvertedCodePage(TextEncoding encoding) {
    switch (encoding) {
    case EncodingBig5:
        return CodePage::Big5;
    case EncodingShiftJis:
        return CodePage::ShiftJis;
    case EncodingEucJp:
        return CodePage::EucJp;
    case EncodingEucKr:
        return CodePage::Uhc;
    default:
        return std::nullopt;
    }
}

LossReport MakeLossReport(LossReport::Kind kind, TextEncoding encoding,
                          const codec::Replacements& found, std::string_view input, int utf16) {
    // A line feed: the byte 0A, or the unit 000A in the byte order given.
    const std::string_view lineFeed = utf16 == 0 ? "\n" : utf16 == 1 ? "\n\0"sv : "\0\n"sv;
    LossReport report;
    report.kind = kind;
    report.encoding = encoding;
    report.count = found.count;
    for (std::size_t k = 0; k < found.Kept(); ++k) {
        const std::string_view before = input.substr(0, found.first[k].offset);
        std::size_t breaks = 0;
        for (std::size_t i = 0; i + lineFeed.size() <= before.size(); i += lineFeed.size()) {
            breaks += before.substr(i, lineFeed.size()) == lineFeed ? 1 : 0;
        }
        report.samples.push_back({breaks + 1, found.first[k].character});
    }
    return report;
}

} // namespace qinghe::engine
