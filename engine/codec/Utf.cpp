// UTF-8 and UTF-16 between themselves, and how much of some bytes is UTF-8.
#include "engine/codec/CodecDetail.h"

#include <array>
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

// The character at i, with U+FFFD (noted in lost) for an unpaired surrogate or ill-formed UTF-8;
// returns the position after it.
template <class Source>
std::size_t NextCharacter(const Source& src, std::size_t i, char32_t& c, Replacements& lost) {
    const std::size_t next = src.Next(i, c);
    if (c == kMalformed || IsSurrogate(c)) {
        c = kReplacementChar;
        lost.Add(i * Source::kUnitBytes, 0);
    }
    return next;
}

// Any Unicode source to UTF-16 units or UTF-8 bytes.
template <class Source, class Char, class Put>
void DecodeUnicode(const Source& src, std::basic_string<Char>& out, Replacements& lost, Put put) {
    Writer<Char> w(out);
    Char* o = w.Get();
    const std::size_t n = src.Size();
    for (std::size_t i = 0; i < n;) {
        char32_t c;
        i = NextCharacter(src, i, c, lost);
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

namespace {

// Eight UTF-16 units in host order from sixteen bytes of the given order, and whether they are all
// ASCII.
template <bool kBigEndian> struct Units8 {
#if defined(__SSE2__)
    __m128i v;
    explicit Units8(const std::uint8_t* q)
        : v(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))) {
        if constexpr (kBigEndian) {
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        }
    }
    // The number of ASCII units at the start (8: all of them).
    std::size_t AsciiPrefix() const {
        const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
        const auto ascii =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())));
        return static_cast<std::size_t>(std::countr_one(ascii)) / 2;
    }
    // The units' low bytes (all of each ASCII unit).
    void Narrow(char* o) const {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
    }
#else
    std::array<char16_t, 8> u;
    explicit Units8(const std::uint8_t* q) {
        for (std::size_t k = 0; k < 8; ++k) {
            u[k] = kBigEndian ? static_cast<char16_t>(q[2 * k] << 8 | q[2 * k + 1])
                              : static_cast<char16_t>(q[2 * k] | q[2 * k + 1] << 8);
        }
    }
    std::size_t AsciiPrefix() const {
        std::size_t k = 0;
        while (k < 8 && u[k] < 0x80) {
            ++k;
        }
        return k;
    }
    void Narrow(char* o) const {
        for (std::size_t k = 0; k < 8; ++k) {
            o[k] = static_cast<char>(u[k]);
        }
    }
#endif
};

// UTF-16 bytes to UTF-8: ASCII eight units at a time and the other characters of the BMP in a
// tight loop, surrogates and the last few units as DecodeUnicode does it, one character at a time.
// No unit grows to more than three bytes, and the room left in the block is sized so.
template <bool kBigEndian, class Source>
void AppendUtf16AsUtf8(const Source& src, std::string_view bytes, std::string& out,
                       Replacements& lost) {
    constexpr std::size_t kTail = 8; // eight units read at an ASCII unit stay in the input
    const std::uint8_t* p = BytesOf(bytes);
    const std::size_t n = src.Size();
    out.reserve(out.size() + n * 3);
    Writer<char> w(out);
    char* o = w.Get();
    for (std::size_t i = 0; i < n;) {
        o = w.Room(o);
        const std::size_t from = i;
        const std::size_t end = n > kTail + i ? i + std::min(n - kTail - i, w.Left(o) / 3 - 8) : i;
        while (i < end) {
            const char16_t u = src.units.At(i);
            if (u < 0x80) {
                // A full block moves on by a constant, so that the next load need not wait.
                const Units8<kBigEndian> units(p + 2 * i);
                const std::size_t run = units.AsciiPrefix();
                units.Narrow(o); // bytes beyond the ASCII are overwritten
                o += run;
                i += run;
            } else if (!IsSurrogate(u)) {
                PutUtf8(o, u);
                ++i;
            } else {
                break;
            }
        }
        if (i < end || end == from) {
            char32_t c;
            i = NextCharacter(src, i, c, lost);
            o = w.Room(o);
            PutUtf8(o, c);
        }
    }
    w.Set(o);
}

} // namespace

void AppendUtf16LeAsUtf8(std::string_view utf16le, std::string& out, Replacements* lost) {
    Replacements missing;
    AppendUtf16AsUtf8<false>(SourceOfLe(utf16le), utf16le, out, missing);
    Count(lost, missing);
}

void AppendUtf16BeAsUtf8(std::string_view utf16be, std::string& out, Replacements* lost) {
    Replacements missing;
    AppendUtf16AsUtf8<true>(SourceOfBe(utf16be), utf16be, out, missing);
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
