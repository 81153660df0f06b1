#include "engine/InputDecode.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Transcode.h"
#include "engine/TranscodeDetail.h"
#include "platform/CodePage.h"

namespace qinghe::engine {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kPatternSeparator = "[fg]";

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
        return hit == nullptr ? std::string_view::npos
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

std::string_view TextBetweenView(std::string_view text, std::string_view startMarker,
                                 std::string_view endMarker, std::size_t from) {
    const std::size_t p = FindText(text, startMarker, from);
    if (p == std::string_view::npos) {
        return {};
    }
    const std::size_t inside = p + startMarker.size();
    const std::size_t q = FindText(text, endMarker, inside);
    if (q == std::string_view::npos) {
        return {};
    }
    return text.substr(inside, q - inside);
}

bool ContainsAnyPatternView(std::string_view text, std::string_view patternList) {
    if (text.empty()) {
        return false;
    }
    for (std::size_t begin = 0;;) {
        const std::size_t sep = patternList.find(kPatternSeparator, begin);
        const std::string_view pattern = patternList.substr(begin, sep - begin);
        if (FindText(text, pattern, 0) != std::string_view::npos) {
            return true;
        }
        if (sep == std::string_view::npos) {
            return false;
        }
        begin = sep + kPatternSeparator.size();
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
            const std::size_t first = zero != std::string_view::npos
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

// True when everything after an end of text is zero bytes or 0x1A: padding, or an old end-of-file
// mark, which may be dropped. Anything else there would be lost by the conversion.
bool OnlyPaddingAfter(std::string_view bytes, std::size_t end) {
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end(),
                       [](char c) { return c == '\0' || c == '\x1A'; });
}

// The whole of a regular file, opened for reading and writing as a conversion in place needs.
// Read, not mapped: a mapped file that another program cuts short meanwhile would kill the whole
// run with SIGBUS, where a read just sees the shorter file.
class FileContent {
public:
    // False when the file cannot be opened so, is not a regular file, or a read fails.
    bool Open(const std::string& path) {
        // O_NONBLOCK: opening a FIFO or device must never wait.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        struct stat st {};
        const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        ReadAll(fd, static_cast<std::size_t>(st.st_size));
        ::close(fd);
        return ok;
    }

    std::string_view view() const { return read_; }

    // The bytes [from, to) as a string of their own; the read buffer is handed over, not copied.
    std::string Take(std::size_t from, std::size_t to) {
        read_.resize(to);
        read_.erase(0, from);
        return std::move(read_);
    }

private:
    bool ReadAll(int fd, std::size_t size) {
        platform::ReserveLarge(read_, size);
        read_.resize(size);
        std::size_t got = 0;
        while (got < read_.size()) {
            // One read per GiB: a single read() moves at most about 2 GiB.
            const std::size_t chunk = std::min<std::size_t>(read_.size() - got, 1u << 30);
            const ssize_t n = ::read(fd, read_.data() + got, chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return false;
            }
            if (n == 0) {
                break; // the file shrank meanwhile: keep what is there
            }
            got += static_cast<std::size_t>(n);
        }
        read_.resize(got);
        return true;
    }

    std::string read_;
};

// Decides the encoding and the content start when detection was asked for, up to the last two
// rules (UTF-8 without a mark, else ANSI): for those it answers EncodingAuto.
TextEncoding Detect(std::string_view bytes, std::size_t& start) {
    if (bytes.starts_with(kUtf8Mark)) {
        start = kUtf8Mark.size();
        return EncodingUtf8;
    }
    if (bytes.starts_with(kUtf16LeMark)) {
        start = kUtf16LeMark.size();
        return EncodingUtf16Le;
    }
    if (bytes.starts_with(kUtf16BeMark)) {
        start = kUtf16BeMark.size();
        return EncodingUtf16Be;
    }
    start = 0;
    // The charset check, on the file read as ANSI text. Searching the whole file for the start
    // marker first means that the end of that text is only worked out for files that have one.
    constexpr std::string_view kHead = "<head>";
    if (FindText(bytes, kHead, 0) != std::string_view::npos) {
        const std::string_view text = bytes.substr(0, AnsiTextStop(bytes, FindByteStops(bytes)).text);
        const GbkText patterns = ExpandQuotes(GbkText("charset=utf-8[fg]charset=''utf-8''"));
        if (ContainsAnyPatternView(TextBetweenView(text, kHead, "</head>", 0), patterns.view())) {
            return EncodingUtf8;
        }
    }
    return EncodingAuto; // UTF-8 or ANSI: decided together with the decoding
}

// Where the text of content in an encoding stops: a zero unit, a zero byte, or for ANSI also 0x1A.
// `stops` are content's (see FindByteStops); UTF-16 does not use them.
TextStop FindTextStop(std::string_view content, TextEncoding encoding, ByteStops stops) {
    switch (encoding) {
    case EncodingUtf8: return {stops.zero, stops.zero};
    case EncodingUtf16Le:
    case EncodingUtf16Be: {
        const std::size_t unit = detail::FindZeroUnit(content);
        const std::size_t end = unit == std::string_view::npos ? content.size() : 2 * unit;
        return {end, end};
    }
    default: return AnsiTextStop(content, stops);
    }
}

// UTF-16 BE goes through iconv whole. A zero unit comes out as a zero byte and no other unit does,
// so the search for the end of the text, a pass over the whole file, is only made when the
// conversion fails or shows that there is an end.
void DecodeUtf16Be(std::string_view content, ReadResult& result) {
    std::string out;
    const bool converted = detail::AppendConverted(content, "UTF-16BE", "GBK", out);
    const std::size_t size = out.size();
    GbkText text(std::move(out)); // ends at the first zero byte
    if ((!converted || text.size() < size) &&
        !OnlyPaddingAfter(content, FindTextStop(content, EncodingUtf16Be, {}).end)) {
        result.problem = ReadProblem::NotText;
        return;
    }
    if (!converted && !content.empty()) {
        result.problem = ReadProblem::Undecodable;
        return;
    }
    result.text = std::move(text);
    if (result.text.empty()) {
        result.problem = ReadProblem::EmptyText;
    }
}

ReadResult Read(const std::string& path, TextEncoding requested) {
    ReadResult result;
    result.encoding = requested;
    FileContent file;
    if (!file.Open(path)) {
        result.problem = ReadProblem::CannotOpen;
        return result;
    }
    const std::string_view bytes = file.view();

    std::size_t start = 0;
    switch (requested) {
    case EncodingAnsi: break;
    case EncodingUtf8: start = bytes.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0; break;
    case EncodingUtf16Le:
    case EncodingUtf16Be: start = 2; break; // naming UTF-16 declares a two-byte mark
    default: result.encoding = Detect(bytes, start); break;
    }
    start = std::min(start, bytes.size());
    const std::string_view content = bytes.substr(start);
    // Where the text of a byte encoding may stop, which is needed more than once: found once.
    const bool units = result.encoding == EncodingUtf16Le || result.encoding == EncodingUtf16Be;
    const ByteStops stops = units ? ByteStops{} : FindByteStops(content);
    const std::size_t zero = stops.zero;

    if (result.encoding == EncodingAuto) {
        // UTF-8 when the whole file is well-formed UTF-8 with a multi-byte sequence, else ANSI.
        // A UTF-8 text ends at the first zero byte; when only padding follows it (well-formed,
        // never multi-byte), converting the bytes before it decides and decodes in one pass.
        if (!OnlyPaddingAfter(content, zero)) {
            // Not convertible either way; only the encoding to report is left to find.
            result.encoding = platform::IsMultiByteUtf8(content) ? EncodingUtf8 : EncodingAnsi;
        } else {
            std::string text;
            platform::Replacements lost;
            if (platform::AppendUtf8AsMultiByteIfUtf8(platform::CodePage::Gbk,
                                                      content.substr(0, zero), true, text, &lost)) {
                result.encoding = EncodingUtf8;
                result.text = GbkText(std::move(text));
                result.replaced = lost.count > 0;
                return result;
            }
            result.encoding = EncodingAnsi;
        }
    }

    if (result.encoding == EncodingUtf16Be) {
        DecodeUtf16Be(content, result);
        return result;
    }
    const TextStop stop = FindTextStop(content, result.encoding, stops);
    if (!OnlyPaddingAfter(content, stop.end)) {
        result.problem = ReadProblem::NotText;
        return result;
    }

    switch (result.encoding) {
    case EncodingUtf8:
        result.text = detail::Utf8ToText(content.substr(0, stop.text), &result.replaced);
        break;
    case EncodingUtf16Le:
        result.text = detail::Utf16ToText(content.substr(0, stop.text), &result.replaced);
        break;
    default:
        // ANSI text is the file's own bytes.
        result.text = GbkText(file.Take(start, start + stop.text));
        break;
    }
    if (result.text.empty()) {
        result.problem = ReadProblem::EmptyText;
    }
    return result;
}

} // namespace

ReadResult ReadTextFile(const std::string& path, TextEncoding requested) {
    try {
        return Read(path, requested);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    ReadResult tooLarge; // for memory: reported like a file that cannot be read
    tooLarge.encoding = requested;
    tooLarge.problem = ReadProblem::CannotOpen;
    return tooLarge;
}

GbkText TextBetween(const GbkText& text, const GbkText& startMarker, const GbkText& endMarker,
                    long long startPos) {
    const std::size_t from = startPos < 1 ? 0 : static_cast<std::size_t>(startPos - 1);
    if (from >= text.size()) {
        return {};
    }
    return GbkText(TextBetweenView(text.view(), startMarker.view(), endMarker.view(), from));
}

GbkText ExpandQuotes(const GbkText& patterns) {
    std::string out;
    const std::string_view in = patterns.view();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\'' && i + 1 < in.size() && in[i + 1] == '\'') {
            out += '"';
            ++i;
        } else {
            out += in[i];
        }
    }
    return GbkText(std::move(out));
}

bool ContainsAnyPattern(const GbkText& text, const GbkText& patternList) {
    return ContainsAnyPatternView(text.view(), patternList.view());
}

} // namespace qinghe::engine
