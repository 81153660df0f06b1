// What the codec's units share (tables, UTF-8/16 pieces, writer, encoder); private to codec/.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/codec/CodePage.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qinghe::codec::detail {

// The small pieces are inline so that the fast loops of every unit keep them inlined.

// Stands for an ill-formed input sequence (UTF-8, or code page bytes) between decoding and output.
inline constexpr char32_t kMalformed = 0x110000;
inline constexpr char32_t kReplacementChar = 0xFFFD;

constexpr bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}
constexpr bool IsLeadSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsTrailSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr char32_t FromSurrogates(char16_t lead, char16_t trail) {
    return 0x10000 + ((static_cast<char32_t>(lead) - 0xD800) << 10) + (trail - 0xDC00);
}
constexpr char16_t LeadSurrogate(char32_t c) {
    return static_cast<char16_t>(0xD7C0 + (c >> 10));
}
constexpr char16_t TrailSurrogate(char32_t c) {
    return static_cast<char16_t>(0xDC00 | (c & 0x3FF));
}
// Whether a byte may start a well-formed multi-byte UTF-8 sequence.
constexpr bool IsUtf8Lead(std::uint8_t b) {
    return b >= 0xC2 && b <= 0xF4;
}

// The character of the UTF-8 sequence at i, moving i past it. An ill-formed sequence gives
// kMalformed and is passed over as its maximal subpart, the practice Unicode recommends.
inline char32_t NextUtf8(const std::uint8_t* p, std::size_t& i, std::size_t n) {
    const std::uint8_t b = p[i++];
    if (b < 0x80) {
        return b;
    }
    int more;
    char32_t c;
    std::uint8_t low = 0x80, high = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        c = b & 0x0F;
        low = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = b == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        c = b & 0x07;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return kMalformed;
    }
    for (; more > 0; --more) {
        if (i >= n || p[i] < low || p[i] > high) {
            return kMalformed;
        }
        c = c << 6 | (p[i++] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

inline void PutUtf8(char*& o, char32_t c) {
    if (c < 0x80) {
        *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *o++ = static_cast<char>(0xC0 | c >> 6);
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = static_cast<char>(0xE0 | c >> 12);
        *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | c >> 18);
        *o++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A character's bytes in some encoding (a code page character's UTF-8 form, say): up to three,
// then the count. Four bytes, so that a loop can copy them whole and move on by the count.
struct CharBytes {
    char bytes[3];
    std::uint8_t size; // 0: no character
};

// The exact mappings of one code page, flattened for lookup.
struct Table {
    // Indexed by a single byte or by lead << 8 | trail (leads are 0x81 and above, so the two never
    // overlap); 0 means no character.
    std::vector<char16_t> toUnicode = std::vector<char16_t>(0x10000, 0);
    // Indexed by a BMP character: its code as EncodeChar gives it; 0 means none.
    std::vector<std::uint16_t> fromUnicode = std::vector<std::uint16_t>(0x10000, 0);
    // toUnicode again, as UTF-8.
    std::vector<CharBytes> toUtf8 = std::vector<CharBytes>(0x10000, CharBytes{});
    std::array<bool, 256> isLead{};
    std::array<bool, 256> isTrail{};
    // EucJp only: JIS X 0212's characters after the byte 8F, indexed by the two bytes that
    // follow, and those two bytes of each BMP character it holds (0: none).
    std::vector<char16_t> threeByteChar;
    std::vector<std::uint16_t> threeByteOf;
    // 936 only, for Gb18030: the linear index of the four-byte code of each BMP character 936
    // lacks (kNoFourByte: none), and the BMP character of each linear index below kBmpFourBytes.
    std::vector<std::uint16_t> fourByteOf;
    std::vector<char16_t> fourByteChar;
    // Where real GB18030 codes a character differently from the text form (a code packed as its
    // bytes, big-endian: one, two or four of them), both ways, and which one- and two-byte codes
    // take part, for a quick test.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> toGb18030, fromGb18030;
    std::vector<bool> differs;
    // Which BMP four-byte codes (by linear index) are keys of toGb18030 and of fromGb18030.
    std::vector<bool> toGb18030Four, fromGb18030Four;
};

// GB18030's four-byte codes, numbered from 81 30 81 30: the BMP takes indexes up to 39419, the
// supplementary planes start at 90 30 81 30.
inline constexpr std::uint16_t kNoFourByte = 0xFFFF;
inline constexpr std::uint32_t kBmpFourBytes = 39420;
inline constexpr std::uint32_t kSupplementaryFourBytes = 189000;

inline std::uint32_t FourByteIndex(const std::uint8_t* q) {
    return ((static_cast<std::uint32_t>(q[0] - 0x81) * 10 + (q[1] - 0x30)) * 126 + (q[2] - 0x81)) *
               10 +
           (q[3] - 0x30);
}

inline void PutFourByte(char*& o, std::uint32_t index) {
    o[3] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    o[2] = static_cast<char>(0x81 + index % 126);
    index /= 126;
    o[1] = static_cast<char>(0x30 + index % 10);
    o[0] = static_cast<char>(0x81 + index / 10);
    o += 4;
}

// The tables generated from ICU at build time by code_page_table_gen, which Tables.cpp holds.
struct Composition {
    char32_t run[4]; // a base character and its marks; 0 ends a shorter run
    char32_t composed;
};
struct StepRun {
    std::uint16_t state;
    std::uint8_t first, last;
    std::uint8_t kind;
    std::uint32_t value;
};

// The table of a code page, built on first use. Gbk and Gb18030 share one; whether four-byte
// sequences count is the caller's (FourByte below).
const Table& TableFor(CodePage cp);
// Every composition, sorted by run.
std::span<const Composition> Compositions();
// The steps that decode Shift_JIS, EUC-KR (as code page 949) or EUC-JP.
std::span<const StepRun> StepRunsFor(SampleEncoding encoding);

inline bool FourByte(CodePage cp) {
    return cp == CodePage::Gb18030;
}

// The character of a four-byte sequence at i, or 0 when there is none there.
inline char32_t FourByteAt(const Table& t, const std::uint8_t* p, std::size_t i, std::size_t n) {
    if (n - i < 4 || p[i] < 0x81 || p[i] > 0xFE || p[i + 1] < 0x30 || p[i + 1] > 0x39 ||
        p[i + 2] < 0x81 || p[i + 2] > 0xFE || p[i + 3] < 0x30 || p[i + 3] > 0x39) {
        return 0;
    }
    const std::uint32_t index = FourByteIndex(p + i);
    if (index < kBmpFourBytes) {
        return t.fourByteChar[index];
    }
    if (index >= kSupplementaryFourBytes && index - kSupplementaryFourBytes < 0x100000) {
        return 0x10000 + (index - kSupplementaryFourBytes);
    }
    return 0;
}

// The four-byte index of a character 936 lacks (a scalar value), or kNoFourByte.
inline std::uint32_t FourByteIndexOf(const Table& t, char32_t c) {
    if (c < 0x10000) {
        return t.fourByteOf[c];
    }
    return c < 0x110000 ? kSupplementaryFourBytes + (c - 0x10000) : kNoFourByte;
}

// The marks of the BMP as bits, for the fast paths.
struct Marks {
    std::array<std::uint64_t, 0x10000 / 64> bits{};
    bool operator[](char32_t c) const { return (bits[c >> 6] >> (c & 63) & 1) != 0; }
};

// The combining marks of the BMP (Compositions.cpp).
const Marks& MarkSet();

// The composed form of a base character and the combining marks after it where the table holds
// it as a one- or two-byte code; empty otherwise.
std::u16string ComposedIn(const Table& t, std::u32string_view run);

// The character of a well-formed three-byte UTF-8 sequence at q (no overlong form, no
// surrogate), or 0 when q holds something else.
inline char32_t ThreeByteChar(const std::uint8_t* q, std::size_t left) {
    if (left < 3) {
        return 0;
    }
    const unsigned b = q[0];
    if (b < 0xE0 || b >= 0xF0 || (q[1] & 0xC0) != 0x80 || (q[2] & 0xC0) != 0x80 ||
        (b == 0xE0 && q[1] < 0xA0) || (b == 0xED && q[1] >= 0xA0)) {
        return 0;
    }
    return (b & 0x0F) << 12 | (q[1] & 0x3F) << 6 | (q[2] & 0x3F);
}

// Collects output in a fixed block and appends it block by block, so that results are neither
// zero-filled ahead nor grown one element at a time. Loops keep the cursor in a local variable
// (Get/Set around them): a store through a char pointer would otherwise make the compiler reload
// a member cursor after every byte.
template <class Char> class Writer {
public:
    explicit Writer(std::basic_string<Char>& out) : out_(out), at_(block_) {}
    ~Writer() { out_.append(block_, static_cast<std::size_t>(at_ - block_)); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    Char* Get() const { return at_; }
    std::size_t Left(const Char* at) const {
        return static_cast<std::size_t>(block_ + kBlock - at);
    }
    void Set(Char* at) { at_ = at; }
    // Call before each character: afterwards up to kSlack elements may be put at the result.
    Char* Room(Char* at) {
        if (at > block_ + (kBlock - kSlack)) {
            out_.append(block_, static_cast<std::size_t>(at - block_));
            return block_;
        }
        return at;
    }

private:
    static constexpr std::size_t kBlock = 16384;
    static constexpr std::size_t kSlack = 64;
    std::basic_string<Char>& out_;
    Char block_[kBlock];
    Char* at_;
};

inline void PutUtf16Be(char*& o, char16_t u) {
    *o++ = static_cast<char>(u >> 8);
    *o++ = static_cast<char>(u & 0xFF);
}

inline void PutUtf16Le(char*& o, char16_t u) {
    *o++ = static_cast<char>(u & 0xFF);
    *o++ = static_cast<char>(u >> 8);
}

inline void PutUnit(char16_t*& o, char16_t u) {
    *o++ = u;
}

// The number of ASCII bytes at the start of an eight-byte word read from memory (8: all of them).
inline std::size_t AsciiPrefix(std::uint64_t word) {
    const std::uint64_t high = word & 0x8080808080808080u;
    if (high == 0) {
        return 8;
    }
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(high)
                                                               : std::countl_zero(high);
    return static_cast<std::size_t>(bit / 8);
}

// Eight bytes as eight little-endian UTF-16 units (sixteen bytes at o).
inline void PutUtf16LeWord(char* o, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        // Each byte spread to the low half of its own 16-bit lane.
        auto spread = [](std::uint64_t x) {
            x = (x | x << 16) & 0x0000FFFF0000FFFFu;
            return (x | x << 8) & 0x00FF00FF00FF00FFu;
        };
        const std::uint64_t low = spread(word & 0xFFFFFFFFu);
        const std::uint64_t high = spread(word >> 32);
        std::memcpy(o, &low, sizeof low);
        std::memcpy(o + 8, &high, sizeof high);
    } else {
        unsigned char bytes[8];
        std::memcpy(bytes, &word, sizeof bytes);
        for (std::size_t k = 0; k < 8; ++k) {
            o[2 * k] = static_cast<char>(bytes[k]);
            o[2 * k + 1] = 0;
        }
    }
}

// Sixteen input bytes, for the ASCII runs of the fast loops: one register with SSE2, otherwise two
// words. Copy writes them as they are (16 bytes), Widen as UTF-16 LE units (32 bytes); the
// loops then keep only the ASCII at their start and overwrite the rest.
struct Block16 {
#if defined(__SSE2__)
    __m128i v;
    explicit Block16(const std::uint8_t* p)
        : v(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) {}
    // The number of ASCII bytes at its start (16: all of them).
    std::size_t AsciiPrefix() const {
        return static_cast<std::size_t>(
            std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(v)) | 0x10000u));
    }
    bool AllAscii() const {
        return _mm_movemask_epi8(v) == 0;
    }
    void Copy(char* o) const {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    }
    void Widen(char* o) const {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi8(v, zero));
    }
#else
    std::uint64_t low, high;
    explicit Block16(const std::uint8_t* p) {
        std::memcpy(&low, p, sizeof low);
        std::memcpy(&high, p + 8, sizeof high);
    }
    std::size_t AsciiPrefix() const {
        const std::size_t run = detail::AsciiPrefix(low);
        return run < 8 ? run : 8 + detail::AsciiPrefix(high);
    }
    bool AllAscii() const {
        return ((low | high) & 0x8080808080808080u) == 0;
    }
    void Copy(char* o) const {
        std::memcpy(o, &low, sizeof low);
        std::memcpy(o + 8, &high, sizeof high);
    }
    void Widen(char* o) const {
        PutUtf16LeWord(o, low);
        PutUtf16LeWord(o + 16, high);
    }
#endif
};

inline const std::uint8_t* BytesOf(std::string_view s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// EUC-JP's byte before a JIS X 0212 character, and its two bytes' range.
inline constexpr unsigned kSingleShift3 = 0x8F;
constexpr bool IsEucByte(unsigned b) {
    return b >= 0xA1 && b <= 0xFE;
}

// The three-byte character of EucJp at i (whose byte is 8F). A sequence that is no character is
// one bad sequence as far as its bytes could belong to one; a byte that could not is left for the
// next character.
inline std::size_t NextThreeByte(const Table& t, const std::uint8_t* p, std::size_t i,
                                 std::size_t n, char32_t& c) {
    std::size_t end = i + 1;
    while (end < n && end - i < 3 && IsEucByte(p[end])) {
        ++end;
    }
    const char16_t u = end - i == 3 ? t.threeByteChar[p[i + 1] << 8 | p[i + 2]] : 0;
    c = u != 0 ? u : kMalformed;
    return end;
}

// Where the character of the code page bytes at i ends, and what it is: a valid character, or
// kMalformed for a byte sequence that is not one.
inline std::size_t NextChar(const Table& t, bool fourByte, const std::uint8_t* p, std::size_t i,
                            std::size_t n, char32_t& c) {
    const unsigned b = p[i];
    if (b < 0x80) {
        c = b;
        return i + 1;
    }
    if (t.isLead[b]) {
        if (i + 1 < n) {
            const unsigned trail = p[i + 1];
            if (const char16_t pair = t.toUnicode[b << 8 | trail]; pair != 0) {
                c = pair;
                return i + 2;
            }
            if (fourByte && (c = FourByteAt(t, p, i, n)) != 0) {
                return i + 4;
            }
            // An invalid pair is one bad sequence. A byte that cannot be a trail byte is left for
            // the next character, so that ASCII (a line break, say) survives a stray lead byte.
            c = kMalformed;
            return trail >= 0x80 && t.isTrail[trail] ? i + 2 : i + 1;
        }
        c = kMalformed;
        return i + 1;
    }
    if (b == kSingleShift3 && !t.threeByteChar.empty()) {
        return NextThreeByte(t, p, i, n, c);
    }
    c = t.toUnicode[b] != 0 ? t.toUnicode[b] : kMalformed;
    return i + 1;
}

// Characters from UTF-16 units (host order or little-endian bytes) and from UTF-8.
// Next(i, c) decodes the character at i and returns the position after it; kUnitBytes turns a
// position into a byte offset.
struct Utf16Units {
    const char16_t* p;
    std::size_t n;
    char16_t At(std::size_t i) const { return p[i]; }
};
struct Utf16LeBytes {
    const std::uint8_t* p;
    std::size_t n;
    char16_t At(std::size_t i) const { return static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8); }
};
struct Utf16BeBytes {
    const std::uint8_t* p;
    std::size_t n;
    char16_t At(std::size_t i) const { return static_cast<char16_t>(p[2 * i] << 8 | p[2 * i + 1]); }
};

template <class Units> struct Utf16Source {
    static constexpr std::size_t kUnitBytes = 2;
    Units units;
    std::size_t Size() const { return units.n; }
    // An unpaired surrogate comes back as itself.
    std::size_t Next(std::size_t i, char32_t& c) const {
        const char16_t a = units.At(i);
        if (IsLeadSurrogate(a) && i + 1 < units.n) {
            const char16_t b = units.At(i + 1);
            if (IsTrailSurrogate(b)) {
                c = FromSurrogates(a, b);
                return i + 2;
            }
        }
        c = a;
        return i + 1;
    }
};

struct Utf8Source {
    static constexpr std::size_t kUnitBytes = 1;
    const std::uint8_t* p;
    std::size_t n;
    std::size_t Size() const { return n; }
    std::size_t Next(std::size_t i, char32_t& c) const {
        c = NextUtf8(p, i, n);
        return i;
    }
};

inline Utf16Source<Utf16Units> SourceOf(std::u16string_view units) {
    return {{units.data(), units.size()}};
}
inline Utf16Source<Utf16LeBytes> SourceOfLe(std::string_view bytes) {
    return {{BytesOf(bytes), bytes.size() / 2}};
}
inline Utf16Source<Utf16BeBytes> SourceOfBe(std::string_view bytes) {
    return {{BytesOf(bytes), bytes.size() / 2}};
}
inline Utf8Source SourceOfUtf8(std::string_view bytes) {
    return {BytesOf(bytes), bytes.size()};
}

// The two bytes after 8F of a JIS X 0212 character in EucJp, or 0 (also in other code pages).
inline unsigned ThreeByteCode(const Table& t, char32_t c) {
    return c < 0x10000 && !t.threeByteOf.empty() ? t.threeByteOf[c] : 0;
}

// Writes characters as code page bytes: "?" for what the code page lacks, or in Gb18030 its
// four-byte sequence.
class CodePageEncoder {
public:
    CodePageEncoder(const Table& t, bool fourByte, std::string& out, Replacements& lost)
        : t_(t), fourByte_(fourByte), w_(out), lost_(lost) {}

    Writer<char>& writer() { return w_; }

    // The character c, which began at byte offset `at` of the input.
    void Put(char*& o, char32_t c, std::size_t at) {
        o = w_.Room(o);
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            return;
        }
        if (c == kMalformed || IsSurrogate(c)) {
            lost_.Add(at, 0);
            if (!fourByte_) {
                *o++ = '?'; // U+FFFD, which code pages 936 and 950 lack
                return;
            }
            c = kReplacementChar;
        }
        const std::uint16_t code = c < 0x10000 ? t_.fromUnicode[c] : 0;
        if (code >= 0x100) {
            *o++ = static_cast<char>(code >> 8);
            *o++ = static_cast<char>(code & 0xFF);
        } else if (code != 0) {
            *o++ = static_cast<char>(code);
        } else if (fourByte_) {
            PutFourByte(o, FourByteIndexOf(t_, c));
            ++lost_.fourByteSequences;
        } else if (const unsigned three = ThreeByteCode(t_, c); three != 0) {
            *o++ = static_cast<char>(kSingleShift3);
            *o++ = static_cast<char>(three >> 8);
            *o++ = static_cast<char>(three & 0xFF);
        } else {
            *o++ = '?';
            lost_.Add(at, c);
        }
    }

    // The character at i, or with the composite check a base character and the combining marks
    // after it; returns the position after them.
    template <class Source>
    std::size_t PutAt(char*& o, const Source& src, std::size_t i, bool compositeCheck) {
        const std::size_t at = i * Source::kUnitBytes;
        char32_t c;
        const std::size_t next = src.Next(i, c);
        if (!compositeCheck || next >= src.Size()) {
            Put(o, c, at);
            return next;
        }
        char32_t mark;
        std::size_t end = src.Next(next, mark);
        if (!IsCombiningMark(mark)) {
            Put(o, c, at);
            return next;
        }
        std::u32string run{c, mark};
        while (end < src.Size()) {
            const std::size_t after = src.Next(end, mark);
            if (!IsCombiningMark(mark)) {
                break;
            }
            run.push_back(mark);
            end = after;
        }
        PutComposite(o, run, at);
        return end;
    }

private:
    // The composed form where the code page holds every character of it, otherwise each
    // character on its own.
    void PutComposite(char*& o, std::u32string& run, std::size_t at) {
        for (char32_t& c : run) {
            c = c == kMalformed ? kReplacementChar : c;
        }
        const std::u16string composed = ComposedIn(t_, run);
        if (!composed.empty()) {
            for (char16_t u : composed) {
                Put(o, u, at);
            }
        } else {
            for (char32_t c : run) {
                Put(o, c, at);
            }
        }
    }

    const Table& t_;
    bool fourByte_;
    Writer<char> w_;
    Replacements& lost_;
};

// Any Unicode source to code page bytes, character by character.
template <class Source>
void EncodeCodePage(const Table& t, bool fourByte, const Source& src, bool compositeCheck,
                    std::string& out, Replacements& lost) {
    CodePageEncoder enc(t, fourByte, out, lost);
    char* o = enc.writer().Get();
    for (std::size_t i = 0; i < src.Size();) {
        i = enc.PutAt(o, src, i, compositeCheck);
    }
    enc.writer().Set(o);
}

// Gb18030 text to a code page other than 936 one character at a time: the reference for the fast
// path of AppendGb18030AsMultiByte, which must give the same bytes and replacements.
void AppendGb18030AsOtherOneByOne(CodePage cp, std::string_view text, bool compositeCheck,
                                  std::string& out, Replacements& missing);
// Code page bytes to Gb18030 text through UTF-16, one character at a time: the reference for the
// fast path of AppendMultiByteAsGb18030.
void AppendMultiByteAsGb18030OneByOne(CodePage cp, std::string_view bytes, std::string& out,
                                      Replacements& missing);
// TextToGb18030 (or Gb18030ToText) one character at a time: the reference for their fast path.
std::string RemapOneByOne(std::string_view bytes, bool toGb18030, Replacements& lost);

template <class Char> void PutUtf16(Char*& o, char32_t c) {
    auto unit = [&o](char16_t u) {
        if constexpr (sizeof(Char) == 1) {
            PutUtf16Le(o, u);
        } else {
            PutUnit(o, u);
        }
    };
    if (c < 0x10000) {
        unit(static_cast<char16_t>(c));
    } else {
        unit(LeadSurrogate(c));
        unit(TrailSurrogate(c));
    }
}

inline void Count(Replacements* lost, const Replacements& found) {
    if (lost != nullptr) {
        lost->Merge(found);
    }
}

} // namespace qinghe::codec::detail
