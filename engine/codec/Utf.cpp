// UTF-8 and UTF-16 between themselves, and how much of some bytes is UTF-8.
#include "engine/codec/CodecDetail.h"

#include <bit>
#include <cstring>

namespace qinghe::codec {

using namespace detail;

namespace {

// The number of ASCII bytes at the start of p, at most max; eight at a time.
std::size_t AsciiRun(const std::uint8_t* p, std::size_t max) {
    std::size_t k = 0;
    for (; k + 8 <= max; k += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + k, sizeof w);
        if (const std::uint64_t high = w & 0x8080808080808080u; high != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(high)
                                                                       : std::countl_zero(high);
            return k + static_cast<std::size_t>(bit / 8);
        }
    }
    while (k < max && p[k] < 0x80) {
        ++k;
    }
    return k;
}

// Any Unicode source to UTF-16 units or UTF-8 bytes. Unpaired surrogates and ill-formed UTF-8
// become U+FFFD.
template <class Source, class Char, class Put>
void DecodeUnicode(const Source& src, std::basic_string<Char>& out, Replacements& lost, Put put) {
    Writer<Char> w(out);
    Char* o = w.Get();
    const std::size_t n = src.Size();
    for (std::size_t i = 0; i < n;) {
        char32_t c;
        const std::size_t at = i * Source::kUnitBytes;
        i = src.Next(i, c);
        if (c == kMalformed || IsSurrogate(c)) {
            c = kReplacementChar;
            lost.Add(at, 0);
        }
        o = w.Room(o);
        put(o, c);
    }
    w.Set(o);
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view bytes, Replacements* lost) {
    std::u16string out;
    out.reserve(bytes.size());
    Replacements missing;
    DecodeUnicode(SourceOfUtf8(bytes), out, missing, PutUtf16<char16_t>);
    Count(lost, missing);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view units, Replacements* lost) {
    std::string out;
    out.reserve(units.size() * 3);
    Replacements missing;
    DecodeUnicode(SourceOf(units), out, missing, PutUtf8);
    Count(lost, missing);
    return out;
}

// UTF-8 to UTF-16 LE: ASCII sixteen bytes at a time and three-byte sequences in a tight loop (most
// of any Chinese text), everything else and the last few bytes as DecodeUnicode does it, one
// character at a time. No form grows more than twice, and the room left in the block is sized so.
void AppendUtf8AsUtf16Le(std::string_view utf8, std::string& out, Replacements* lost) {
    constexpr std::size_t kTail = 16; // sixteen bytes read at an ASCII byte stay in the input
    const std::uint8_t* p = BytesOf(utf8);
    const std::size_t n = utf8.size();
    out.reserve(out.size() + n * 2);
    Replacements missing;
    Writer<char> w(out);
    char* o = w.Get();
    for (std::size_t i = 0; i < n;) {
        o = w.Room(o);
        const std::size_t from = i;
        const std::size_t end = n > kTail + i ? i + std::min(n - kTail - i, w.Left(o) / 2 - 16) : i;
        while (i < end) {
            if (p[i] < 0x80) {
                // A full block moves on by a constant, so that the next load need not wait.
                const Block16 block(p + i);
                const std::size_t run = block.AllAscii() ? 16 : block.AsciiPrefix();
                block.Widen(o); // units beyond the ASCII are overwritten
                o += 2 * run;
                i += run;
                continue;
            }
            const char32_t c = ThreeByteChar(p + i, 3);
            if (c == 0) {
                break;
            }
            PutUtf16Le(o, static_cast<char16_t>(c));
            i += 3;
        }
        if (i < end || end == from) {
            const std::size_t at = i;
            char32_t c = NextUtf8(p, i, n);
            if (c == kMalformed) {
                c = kReplacementChar;
                missing.Add(at, 0);
            }
            o = w.Room(o);
            PutUtf16(o, c);
        }
    }
    w.Set(o);
    Count(lost, missing);
}

void AppendUtf16LeAsUtf8(std::string_view utf16le, std::string& out, Replacements* lost) {
    out.reserve(out.size() + utf16le.size() / 2 * 3);
    Replacements missing;
    DecodeUnicode(SourceOfLe(utf16le), out, missing, PutUtf8);
    Count(lost, missing);
}

void AppendUtf16BeAsUtf8(std::string_view utf16be, std::string& out, Replacements* lost) {
    out.reserve(out.size() + utf16be.size() / 2 * 3);
    Replacements missing;
    DecodeUnicode(SourceOfBe(utf16be), out, missing, PutUtf8);
    Count(lost, missing);
}

bool IsMultiByteUtf8(std::string_view bytes) {
    const std::uint8_t* p = BytesOf(bytes);
    const std::size_t n = bytes.size();
    bool multiByte = false;
    for (std::size_t i = 0; i < n;) {
        const unsigned b = p[i];
        if (b < 0x80) {
            i += AsciiRun(p + i, n - i);
            continue;
        }
        multiByte = true;
        if (ThreeByteChar(p + i, n - i) != 0) {
            i += 3; // the common case, checked inline
            continue;
        }
        if (NextUtf8(p, i, n) == kMalformed) {
            return false;
        }
    }
    return multiByte;
}

Utf8Counts CountUtf8(std::string_view bytes, std::size_t enough) {
    const std::uint8_t* p = BytesOf(bytes);
    const std::size_t n = bytes.size();
    Utf8Counts counts;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            i += AsciiRun(p + i, n - i);
            continue;
        }
        ++(NextUtf8(p, i, n) == kMalformed ? counts.illFormed : counts.multiByte);
        if (counts.multiByte >= enough ||
            (counts.illFormed >= 16 && 8 * counts.illFormed > counts.multiByte)) {
            break; // the answer asked for is known
        }
    }
    return counts;
}

} // namespace qinghe::codec
