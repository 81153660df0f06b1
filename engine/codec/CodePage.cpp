#include "engine/codec/CodePage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qinghe::codec {
namespace {

// Stands for an ill-formed input sequence (UTF-8, or code page bytes) between decoding and output.
constexpr char32_t kMalformed = 0x110000;
constexpr char32_t kReplacementChar = 0xFFFD;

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
char32_t NextUtf8(const std::uint8_t* p, std::size_t& i, std::size_t n) {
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

void PutUtf8(char*& o, char32_t c) {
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

// The UTF-8 form of a code page character: up to three bytes, then the count.
struct Utf8Form {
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
    std::vector<Utf8Form> toUtf8 = std::vector<Utf8Form>(0x10000, Utf8Form{});
    std::array<bool, 256> isLead{};
    std::array<bool, 256> isTrail{};
    // 936 only, for Gb18030: the linear index of the four-byte code of each BMP character 936
    // lacks (kNoFourByte: none), and the BMP character of each linear index below kBmpFourBytes.
    std::vector<std::uint16_t> fourByteOf;
    std::vector<char16_t> fourByteChar;
    // Where real GB18030 codes a character differently from the text form (a code packed as its
    // bytes, big-endian: one, two or four of them), both ways, and which one- and two-byte codes
    // take part, for a quick test.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> toGb18030, fromGb18030;
    std::vector<bool> differs;
};

// GB18030's four-byte codes, numbered from 81 30 81 30: the BMP takes indexes up to 39419, the
// supplementary planes start at 90 30 81 30.
constexpr std::uint16_t kNoFourByte = 0xFFFF;
constexpr std::uint32_t kBmpFourBytes = 39420;
constexpr std::uint32_t kSupplementaryFourBytes = 189000;

std::uint32_t FourByteIndex(const std::uint8_t* q) {
    return ((static_cast<std::uint32_t>(q[0] - 0x81) * 10 + (q[1] - 0x30)) * 126 + (q[2] - 0x81)) *
               10 +
           (q[3] - 0x30);
}

void PutFourByte(char*& o, std::uint32_t index) {
    o[3] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    o[2] = static_cast<char>(0x81 + index % 126);
    index /= 126;
    o[1] = static_cast<char>(0x30 + index % 10);
    o[0] = static_cast<char>(0x81 + index / 10);
    o += 4;
}

// The tables generated from ICU at build time by code_page_table_gen.
struct CodeRun {
    std::uint32_t code; // a code page code, or a four-byte index
    std::uint16_t count;
    char16_t first;
};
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
#include "CodePageTables.inc"

// The four-byte codes of Gb18030, for the characters the 936 table lacks.
void AddFourByteCodes(Table& t) {
    t.fourByteOf.assign(0x10000, kNoFourByte);
    t.fourByteChar.assign(kBmpFourBytes, 0);
    for (const CodeRun& run : kFourByteRuns) {
        for (unsigned k = 0; k < run.count; ++k) {
            t.fourByteChar[run.code + k] = static_cast<char16_t>(run.first + k);
            t.fourByteOf[run.first + k] = static_cast<std::uint16_t>(run.code + k);
        }
    }
    t.differs.assign(0x10000, false);
    for (const auto& [text, gb18030] : kToGb18030) {
        t.toGb18030.emplace_back(text, gb18030);
        t.fromGb18030.emplace_back(gb18030, text);
        for (const std::uint32_t code : {text, gb18030}) {
            if (code < 0x10000) {
                t.differs[code] = true;
            }
        }
    }
    std::sort(t.fromGb18030.begin(), t.fromGb18030.end());
}

template <std::size_t N>
Table MakeTable(const CodeRun* codes, std::size_t runs,
                const std::array<std::uint16_t, N>& decodeOnly) {
    Table t;
    for (const CodeRun* run = codes; run != codes + runs; ++run) {
        for (unsigned k = 0; k < run->count; ++k) {
            const unsigned code = run->code + k;
            t.toUnicode[code] = static_cast<char16_t>(run->first + k);
            if (code >= 0x100) {
                t.isLead[code >> 8] = true;
                t.isTrail[code & 0xFF] = true;
            }
        }
    }
    // Encoding keeps round-trip mappings only. Decoding also keeps the few codes that duplicate
    // another code's character (950 has ten), as the Windows tables decode them.
    for (unsigned code = 1; code < 0x10000; ++code) {
        const char16_t u = t.toUnicode[code];
        if (u != 0 && std::find(decodeOnly.begin(), decodeOnly.end(), code) == decodeOnly.end()) {
            t.fromUnicode[u] = static_cast<std::uint16_t>(code);
        }
        if (u != 0) {
            Utf8Form& f = t.toUtf8[code];
            char* o = f.bytes;
            PutUtf8(o, u);
            f.size = static_cast<std::uint8_t>(o - f.bytes);
        }
    }
    return t;
}

const Table& TableFor(CodePage cp) {
    // Function-local statics: built on first use, thread-safe. Gbk and Gb18030 share one table;
    // whether four-byte sequences count is the caller's (FourByte below).
    if (cp == CodePage::Big5) {
        static const Table big5 = MakeTable(k950Codes, std::size(k950Codes), k950DecodeOnly);
        return big5;
    }
    static const Table gbk = [] {
        Table t = MakeTable(k936Codes, std::size(k936Codes), k936DecodeOnly);
        AddFourByteCodes(t);
        return t;
    }();
    return gbk;
}

bool FourByte(CodePage cp) {
    return cp == CodePage::Gb18030;
}

// The character of a four-byte sequence at i, or 0 when there is none there.
char32_t FourByteAt(const Table& t, const std::uint8_t* p, std::size_t i, std::size_t n) {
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
std::uint32_t FourByteIndexOf(const Table& t, char32_t c) {
    if (c < 0x10000) {
        return t.fourByteOf[c];
    }
    return c < 0x110000 ? kSupplementaryFourBytes + (c - 0x10000) : kNoFourByte;
}

// Combining marks (general category M): a base character followed by one of these gets the
// composite check.
struct MarkRange {
    char32_t first;
    char32_t last;
};
#include "MarkTable.inc" // generated at build time by mark_table_gen

// The marks of the BMP as bits, for the fast paths.
struct Marks {
    std::array<std::uint64_t, 0x10000 / 64> bits{};
    bool operator[](char32_t c) const { return (bits[c >> 6] >> (c & 63) & 1) != 0; }
};

const Marks& MarkSet() {
    static const Marks marks = [] {
        Marks m;
        for (const MarkRange& range : kMarkRanges) {
            for (char32_t c = range.first; c <= range.last && c < 0x10000; ++c) {
                m.bits[c >> 6] |= std::uint64_t{1} << (c & 63);
            }
        }
        return m;
    }();
    return marks;
}

} // namespace

bool IsCombiningMark(char32_t c) {
    if (c < 0x300) {
        return false; // the first marks start at U+0300
    }
    if (c < 0x10000) {
        return MarkSet()[c];
    }
    const auto after = std::upper_bound(std::begin(kMarkRanges), std::end(kMarkRanges), c,
                                        [](char32_t x, const MarkRange& r) { return x < r.first; });
    return after != std::begin(kMarkRanges) && c <= std::prev(after)->last;
}

namespace {

// The character of a well-formed three-byte UTF-8 sequence at q (no overlong form, no
// surrogate), or 0 when q holds something else.
char32_t ThreeByteChar(const std::uint8_t* q, std::size_t left) {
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

// Whether the UTF-8 sequence at q starts a mark; true also for the rare forms it does not look
// into (two- and four-byte sequences from U+0300 on), which the careful path then sorts out.
bool StartsMark(const Marks& marks, const std::uint8_t* q, std::size_t left) {
    if (q[0] < 0xCC) {
        return false; // below U+0300
    }
    if (const char32_t c = ThreeByteChar(q, left); c != 0) {
        return marks[c];
    }
    return q[0] < 0xE0 || q[0] >= 0xF0;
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
    static constexpr std::size_t kSlack = 16;
    std::basic_string<Char>& out_;
    Char block_[kBlock];
    Char* at_;
};

void PutUtf16Be(char*& o, char16_t u) {
    *o++ = static_cast<char>(u >> 8);
    *o++ = static_cast<char>(u & 0xFF);
}

void PutUtf16Le(char*& o, char16_t u) {
    *o++ = static_cast<char>(u & 0xFF);
    *o++ = static_cast<char>(u >> 8);
}

void PutUnit(char16_t*& o, char16_t u) {
    *o++ = u;
}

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

const std::uint8_t* BytesOf(std::string_view s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

// Where the character of the code page bytes at i ends, and what it is: a valid character, or
// kMalformed for a byte sequence that is not one.
std::size_t NextChar(const Table& t, bool fourByte, const std::uint8_t* p, std::size_t i,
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
    c = t.toUnicode[b] != 0 ? t.toUnicode[b] : kMalformed;
    return i + 1;
}

// The character at i, with "?" for a bad sequence; returns the position after it.
std::size_t DecodeOne(const Table& t, bool fourByte, const std::uint8_t* p, std::size_t i,
                      std::size_t n, char32_t& c, Replacements& lost) {
    const std::size_t next = NextChar(t, fourByte, p, i, n, c);
    if (c == kMalformed) {
        c = U'?';
        lost.Add(i, 0);
    }
    lost.fourByteSequences += next - i == 4 ? 1 : 0;
    return next;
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

Utf16Source<Utf16Units> SourceOf(std::u16string_view units) {
    return {{units.data(), units.size()}};
}
Utf16Source<Utf16LeBytes> SourceOfLe(std::string_view bytes) {
    return {{BytesOf(bytes), bytes.size() / 2}};
}
Utf16Source<Utf16BeBytes> SourceOfBe(std::string_view bytes) {
    return {{BytesOf(bytes), bytes.size() / 2}};
}
Utf8Source SourceOfUtf8(std::string_view bytes) {
    return {BytesOf(bytes), bytes.size()};
}

// The composed form of a base character and the combining marks after it where the table holds
// it as a one- or two-byte code; empty otherwise.
std::u16string ComposedIn(const Table& t, std::u32string_view run) {
    if (run.size() > std::size(kCompositions[0].run)) {
        return {};
    }
    char32_t key[std::size(kCompositions[0].run)] = {};
    std::copy(run.begin(), run.end(), key);
    const auto found = std::lower_bound(std::begin(kCompositions), std::end(kCompositions), key,
                                        [](const Composition& entry, const char32_t* k) {
                                            return std::lexicographical_compare(
                                                std::begin(entry.run), std::end(entry.run), k,
                                                k + std::size(entry.run));
                                        });
    if (found == std::end(kCompositions) ||
        !std::equal(std::begin(found->run), std::end(found->run), key) ||
        t.fromUnicode[found->composed] == 0) {
        return {};
    }
    return std::u16string(1, static_cast<char16_t>(found->composed));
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

void Count(Replacements* lost, const Replacements& found) {
    if (lost != nullptr) {
        lost->Merge(found);
    }
}

} // namespace

std::u16string MultiByteToUtf16(CodePage cp, std::string_view bytes, Replacements* lost) {
    const Table& t = TableFor(cp);
    const std::uint8_t* p = BytesOf(bytes);
    const std::size_t n = bytes.size();
    const bool fourByte = FourByte(cp);
    std::u16string out;
    out.reserve(n);
    Replacements missing;
    {
        Writer<char16_t> w(out);
        char16_t* o = w.Get();
        for (std::size_t i = 0; i < n;) {
            o = w.Room(o);
            char32_t c;
            i = DecodeOne(t, fourByte, p, i, n, c, missing);
            PutUtf16(o, c);
        }
        w.Set(o);
    }
    Count(lost, missing);
    return out;
}

std::string Utf16ToMultiByte(CodePage cp, std::u16string_view units, bool compositeCheck,
                             Replacements* lost) {
    std::string out;
    out.reserve(units.size() * 2);
    Replacements missing;
    EncodeCodePage(TableFor(cp), FourByte(cp), SourceOf(units), compositeCheck, out, missing);
    Count(lost, missing);
    return out;
}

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

// The whole-file forms below run fast loops over the common cases (ASCII eight bytes at a time,
// valid double-byte codes, three-byte UTF-8) and hand everything else to the character-by-
// character code above, so that both give the same bytes.

namespace {

// The fast loops of the two functions below read eight bytes at a time at an ASCII byte, and
// stop kTail bytes before the end of the input so that such a read never runs past it.
constexpr std::size_t kTail = 8;

// The number of ASCII bytes at the start of an eight-byte word read from memory (8: all of them).
std::size_t AsciiPrefix(std::uint64_t word) {
    const std::uint64_t high = word & 0x8080808080808080u;
    if (high == 0) {
        return 8;
    }
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(high)
                                                               : std::countl_zero(high);
    return static_cast<std::size_t>(bit / 8);
}

// Eight bytes as eight little-endian UTF-16 units (sixteen bytes at o).
void PutUtf16LeWord(char* o, std::uint64_t word) {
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

// The two forms the fast decode loop below writes: what the room left in a block allows for
// ASCII and valid pairs without a check per character (neither form grows more than the factor
// given, with spare bytes for the last word written), and how each piece is put.
struct AsUtf8 {
    const Utf8Form* toUtf8; // in a local: stores through char pointers would reload a member
    static AsUtf8 Of(const Table& t) { return {t.toUtf8.data()}; }
    static std::size_t Reserve(std::size_t n) { return n + n / 2 + 4; }
    static std::size_t Fits(std::size_t left) { return (left - 8) / 3 * 2; }
    static void Ascii(char*& o, std::uint64_t word, std::size_t run) {
        std::memcpy(o, &word, sizeof word); // bytes beyond the ASCII are overwritten
        o += run;
    }
    bool Pair(char*& o, unsigned code) const {
        const Utf8Form& f = toUtf8[code];
        std::memcpy(o, f.bytes, 4); // the fourth byte is overwritten next
        o += f.size;
        return f.size != 0;
    }
    static void Char(char*& o, char32_t c) { PutUtf8(o, c); }
};

template <bool kBigEndian> struct AsUtf16 {
    const char16_t* toUnicode;
    static AsUtf16 Of(const Table& t) { return {t.toUnicode.data()}; }
    static std::size_t Reserve(std::size_t n) { return 2 * n; }
    static std::size_t Fits(std::size_t left) { return left / 2 - 8; }
    static void Ascii(char*& o, std::uint64_t word, std::size_t run) {
        // Bytes beyond the ASCII are overwritten; big endian is the same lanes a byte later.
        if constexpr (kBigEndian) {
            *o = 0;
            PutUtf16LeWord(o + 1, word);
        } else {
            PutUtf16LeWord(o, word);
        }
        o += 2 * run;
    }
    bool Pair(char*& o, unsigned code) const {
        const char16_t u = toUnicode[code];
        if (u == 0) {
            return false;
        }
        Unit(o, u);
        return true;
    }
    static void Unit(char*& o, char16_t u) {
        if constexpr (kBigEndian) {
            PutUtf16Be(o, u);
        } else {
            PutUtf16Le(o, u);
        }
    }
    static void Char(char*& o, char32_t c) {
        if (c >= 0x10000) {
            Char(o, LeadSurrogate(c));
            Char(o, TrailSurrogate(c));
        } else if constexpr (kBigEndian) {
            PutUtf16Be(o, static_cast<char16_t>(c));
        } else {
            PutUtf16Le(o, static_cast<char16_t>(c));
        }
    }
};

// Code page bytes to a Unicode form: ASCII eight bytes at a time and valid pairs in a tight loop,
// everything else (single high bytes, four-byte sequences, bad sequences, the last few bytes) one
// character at a time.
template <class Form>
void AppendDecoded(const Table& t, bool fourByte, Form form, std::string_view bytes,
                   std::string& out, Replacements& missing) {
    const std::uint8_t* p = BytesOf(bytes);
    const std::size_t n = bytes.size();
    out.reserve(out.size() + Form::Reserve(n));
    Writer<char> w(out);
    char* o = w.Get();
    for (std::size_t i = 0; i < n;) {
        o = w.Room(o);
        const std::size_t from = i;
        const std::size_t end =
            n > kTail + i ? i + std::min(n - kTail - i, Form::Fits(w.Left(o))) : i;
        while (i < end) {
            if (p[i] < 0x80) {
                std::uint64_t word;
                std::memcpy(&word, p + i, sizeof word);
                const std::size_t run = AsciiPrefix(word);
                Form::Ascii(o, word, run);
                i += run;
                continue;
            }
            // A byte that leads no pair (a single-byte character or an invalid byte) has only
            // empty entries, as has a lead byte with an invalid trail byte.
            if (!form.Pair(o, p[i] << 8 | p[i + 1])) {
                break;
            }
            i += 2;
        }
        if (i < end || end == from) {
            o = w.Room(o);
            char32_t c;
            i = DecodeOne(t, fourByte, p, i, n, c, missing);
            Form::Char(o, c);
        }
    }
    w.Set(o);
}

template <class Form>
void AppendDecodedAs(CodePage cp, std::string_view bytes, std::string& out, Replacements* lost) {
    const Table& t = TableFor(cp);
    Replacements missing;
    AppendDecoded(t, FourByte(cp), Form::Of(t), bytes, out, missing);
    Count(lost, missing);
}

} // namespace

void AppendMultiByteAsUtf8(CodePage cp, std::string_view bytes, std::string& out,
                           Replacements* lost) {
    AppendDecodedAs<AsUtf8>(cp, bytes, out, lost);
}

void AppendMultiByteAsUtf16Le(CodePage cp, std::string_view bytes, std::string& out,
                              Replacements* lost) {
    AppendDecodedAs<AsUtf16<false>>(cp, bytes, out, lost);
}

void AppendMultiByteAsUtf16Be(CodePage cp, std::string_view bytes, std::string& out,
                              Replacements* lost) {
    AppendDecodedAs<AsUtf16<true>>(cp, bytes, out, lost);
}

namespace {

// The fast path of UTF-8 to code page bytes, over one block of output room: ASCII and
// well-formed three-byte sequences of characters the code page holds as pairs (most of any
// Chinese text). Neither grows, so the caller sizes the block to the input. A character with a
// mark after it is left to the careful path, which composes the two when it can.
struct Utf8Runs {
    const std::uint8_t* p;
    std::size_t n;
    const std::uint16_t* fromUnicode; // in a local: stores through char pointers would reload it
    const Marks& marks;
    bool compositeCheck;

    // Whether a mark starts at q, so that the character before it needs the careful path.
    bool MarkAt(const std::uint8_t* q) const {
        return compositeCheck && StartsMark(marks, q, static_cast<std::size_t>(p + n - q));
    }

    // Copies the ASCII at i a word at a time (bytes beyond it are overwritten later). False when
    // it stopped before the base of a mark.
    bool Ascii(std::size_t& i, char*& o) const {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        std::memcpy(o, &word, sizeof word);
        std::size_t run = AsciiPrefix(word);
        const bool stop = MarkAt(p + i + run);
        run -= stop ? 1 : 0;
        o += run;
        i += run;
        return !stop;
    }

    // Writes the pairs of the three-byte characters at i up to end, decoding each once: as the
    // one after the current character (to see whether it is a mark), then as the current one.
    // False when the character at i needs the careful path.
    bool Pairs(std::size_t& i, std::size_t end, char*& o, bool& multiByte) const {
        char32_t c = ThreeByteChar(p + i, 3);
        if (c == 0) {
            return false;
        }
        for (;;) {
            const char32_t next = ThreeByteChar(p + i + 3, 3);
            const bool nextIsMark = next != 0 ? compositeCheck && marks[next] : MarkAt(p + i + 3);
            const std::uint16_t code = fromUnicode[c];
            if (nextIsMark || code < 0x100) {
                return false;
            }
            o[0] = static_cast<char>(code >> 8);
            o[1] = static_cast<char>(code & 0xFF);
            o += 2;
            i += 3;
            multiByte = true;
            c = next;
            if (c == 0 || i >= end) {
                return true;
            }
        }
    }
};

// UTF-8 to code page bytes. When detecting, it also decides whether the input is UTF-8 at all:
// it gives up (false) at the first ill-formed sequence, and reports in multiByte whether any
// character above ASCII came by. Otherwise it always converts and returns true.
template <bool kDetecting>
bool Utf8ToCodePage(const Table& t, bool fourByte, std::string_view utf8, bool compositeCheck,
                    std::string& out, Replacements& missing, bool& multiByte) {
    const Utf8Source src = SourceOfUtf8(utf8);
    const Utf8Runs runs{src.p, src.n, t.fromUnicode.data(), MarkSet(), compositeCheck};
    const std::size_t n = src.n;
    out.reserve(out.size() + n);
    CodePageEncoder enc(t, fourByte, out, missing);
    Writer<char>& w = enc.writer();
    char* o = w.Get();
    for (std::size_t i = 0; i < n;) {
        o = w.Room(o);
        // As much input as fits the block, eight bytes spare for the last word written.
        const std::size_t from = i;
        const std::size_t end = n > kTail + i ? i + std::min(n - kTail - i, w.Left(o) - 8) : i;
        while (i < end && (src.p[i] < 0x80 ? runs.Ascii(i, o) : runs.Pairs(i, end, o, multiByte))) {
        }
        if (i < end || end == from) {
            // Anything else, and the last few bytes, one character (with its marks) at a time.
            if constexpr (kDetecting) {
                char32_t first;
                src.Next(i, first);
                if (first == kMalformed) {
                    w.Set(o);
                    return false;
                }
            }
            const std::size_t next = enc.PutAt(o, src, i, compositeCheck);
            multiByte = multiByte || next - i > 1; // more than one ASCII byte
            i = next;
        }
    }
    w.Set(o);
    return true;
}

} // namespace

void AppendUtf8AsMultiByte(CodePage cp, std::string_view utf8, bool compositeCheck,
                           std::string& out, Replacements* lost) {
    Replacements missing;
    bool multiByte = false;
    Utf8ToCodePage<false>(TableFor(cp), FourByte(cp), utf8, compositeCheck, out, missing,
                          multiByte);
    Count(lost, missing);
}

bool AppendUtf8AsMultiByteIfUtf8(CodePage cp, std::string_view utf8, bool compositeCheck,
                                 std::string& out, Replacements* lost) {
    const std::size_t start = out.size();
    Replacements missing;
    bool multiByte = false;
    if (!Utf8ToCodePage<true>(TableFor(cp), FourByte(cp), utf8, compositeCheck, out, missing,
                              multiByte) ||
        !multiByte) {
        out.resize(start);
        return false;
    }
    Count(lost, missing);
    return true;
}

namespace {

// UTF-16 in either byte order to code page bytes: characters the table holds one unit at a time
// in a tight loop, everything else (marks, surrogates, what the code page lacks) with care.
template <class Source>
void Utf16ToCodePage(CodePage cp, const Source& src, bool compositeCheck, std::string& out,
                     Replacements& missing) {
    const Table& t = TableFor(cp);
    // Table pointers in locals: stores through char pointers would make the compiler reload them.
    const std::uint16_t* fromUnicode = t.fromUnicode.data();
    const std::size_t n = src.Size();
    out.reserve(out.size() + 2 * n);
    {
        CodePageEncoder enc(t, FourByte(cp), out, missing);
        Writer<char>& w = enc.writer();
        char* o = w.Get();
        const Marks& marks = MarkSet();
        for (std::size_t i = 0; i < n;) {
            o = w.Room(o);
            const char16_t u = src.units.At(i);
            const char16_t next = i + 1 < n ? src.units.At(i + 1) : u'\0';
            const bool alone = !compositeCheck || next < 0x300 || !marks[next];
            if (alone && !IsSurrogate(u)) {
                if (u < 0x80) {
                    *o++ = static_cast<char>(u);
                    ++i;
                    continue;
                }
                if (const std::uint16_t code = fromUnicode[u]; code >= 0x100) {
                    o[0] = static_cast<char>(code >> 8);
                    o[1] = static_cast<char>(code & 0xFF);
                    o += 2;
                    ++i;
                    continue;
                }
            }
            i = enc.PutAt(o, src, i, compositeCheck);
        }
        w.Set(o);
    }
}

} // namespace

void AppendUtf16LeAsMultiByte(CodePage cp, std::string_view utf16le, bool compositeCheck,
                              std::string& out, Replacements* lost) {
    Replacements missing;
    Utf16ToCodePage(cp, SourceOfLe(utf16le), compositeCheck, out, missing);
    Count(lost, missing);
}

void AppendUtf16BeAsMultiByte(CodePage cp, std::string_view utf16be, bool compositeCheck,
                              std::string& out, Replacements* lost) {
    Replacements missing;
    Utf16ToCodePage(cp, SourceOfBe(utf16be), compositeCheck, out, missing);
    Count(lost, missing);
}

void AppendMultiByteAsGb18030(CodePage cp, std::string_view bytes, std::string& out,
                              Replacements* lost) {
    Replacements missing;
    const std::u16string units = MultiByteToUtf16(cp, bytes, &missing);
    Replacements none; // Gb18030 holds every character
    EncodeCodePage(TableFor(CodePage::Gb18030), true, SourceOf(units), false, out, none);
    Count(lost, missing);
}

void AppendUtf8AsUtf16Le(std::string_view utf8, std::string& out, Replacements* lost) {
    out.reserve(out.size() + utf8.size() * 2);
    Replacements missing;
    DecodeUnicode(SourceOfUtf8(utf8), out, missing, PutUtf16<char>);
    Count(lost, missing);
}

void AppendUtf16LeAsUtf8(std::string_view utf16le, std::string& out, Replacements* lost) {
    out.reserve(out.size() + utf16le.size() / 2 * 3);
    Replacements missing;
    DecodeUnicode(SourceOfLe(utf16le), out, missing, PutUtf8);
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

namespace {

// Shift_JIS, EUC-KR and EUC-JP, only to recognise them: the steps of kShiftJisSteps and the
// others, spread out into one row of 256 per state.
enum StepKind : std::uint8_t { kEmit, kNext, kIllegal };
struct Steps {
    std::vector<std::uint32_t> values;
    std::vector<std::uint8_t> kinds;
};

template <std::size_t N> Steps SpreadSteps(const StepRun (&runs)[N]) {
    Steps steps;
    for (const StepRun& run : runs) {
        const std::size_t row = std::size_t{run.state} * 256;
        if (steps.values.size() < row + 256) {
            steps.values.resize(row + 256);
            steps.kinds.resize(row + 256);
        }
        for (unsigned b = run.first; b <= run.last; ++b) {
            steps.kinds[row + b] = run.kind;
            steps.values[row + b] = run.kind == kIllegal ? run.value : run.value + (b - run.first);
        }
    }
    return steps;
}

const Steps& StepsFor(SampleEncoding encoding) {
    static const Steps shiftJis = SpreadSteps(kShiftJisSteps);
    static const Steps eucKr = SpreadSteps(kEucKrSteps);
    static const Steps eucJp = SpreadSteps(kEucJpSteps);
    return encoding == SampleEncoding::ShiftJis ? shiftJis
           : encoding == SampleEncoding::EucKr  ? eucKr
                                                : eucJp;
}

// Decodes as ICU does: an incomplete sequence at the end gives one U+FFFD.
std::u32string DecodeBySteps(const Steps& steps, std::string_view bytes) {
    const std::uint8_t* p = BytesOf(bytes);
    const std::size_t n = bytes.size();
    std::u32string out;
    for (std::size_t i = 0; i < n;) {
        std::uint32_t state = 0;
        for (std::size_t j = i;;) {
            const std::size_t at = state * 256 + p[j++];
            const std::uint32_t value = steps.values[at];
            if (steps.kinds[at] == kEmit) {
                out.push_back(value);
                i = j;
                break;
            }
            if (steps.kinds[at] == kIllegal) {
                out.push_back(kReplacementChar);
                i += value;
                break;
            }
            if (j == n) {
                out.push_back(kReplacementChar);
                i = n;
                break;
            }
            state = value;
        }
    }
    return out;
}

std::u32string DecodeChars(SampleEncoding encoding, std::string_view bytes);

} // namespace

std::u32string DecodeSample(SampleEncoding encoding, std::string_view bytes) {
    return DecodeChars(encoding, bytes);
}

namespace {

std::u32string DecodeChars(SampleEncoding encoding, std::string_view bytes) {
    std::u32string out;
    const std::uint8_t* p = BytesOf(bytes);
    const std::size_t n = bytes.size();
    switch (encoding) {
    case SampleEncoding::Gb18030:
    case SampleEncoding::Big5: {
        const bool big5 = encoding == SampleEncoding::Big5;
        const Table& t = TableFor(big5 ? CodePage::Big5 : CodePage::Gb18030);
        for (std::size_t i = 0; i < n;) {
            char32_t c;
            const std::size_t next = NextChar(t, !big5, p, i, n, c);
            if (c == kMalformed && next >= n && p[i] >= 0x81) {
                break; // cut inside a character
            }
            out.push_back(c == kMalformed ? U'\uFFFD' : c);
            i = next;
        }
        break;
    }
    case SampleEncoding::Utf8:
        for (std::size_t i = 0; i < n;) {
            const std::size_t at = i;
            const char32_t c = NextUtf8(p, i, n);
            if (c == kMalformed && i >= n && n - at < 4 && IsUtf8Lead(p[at])) {
                break;
            }
            out.push_back(c == kMalformed ? kReplacementChar : c);
        }
        break;
    case SampleEncoding::Utf16Le:
    case SampleEncoding::Utf16Be: {
        const bool le = encoding == SampleEncoding::Utf16Le;
        auto unit = [&](std::size_t k) -> char16_t {
            return le ? static_cast<char16_t>(p[2 * k] | p[2 * k + 1] << 8)
                      : static_cast<char16_t>(p[2 * k] << 8 | p[2 * k + 1]);
        };
        const std::size_t units = n / 2;
        for (std::size_t k = 0; k < units;) {
            const char16_t a = unit(k);
            if (IsLeadSurrogate(a) && k + 1 < units && IsTrailSurrogate(unit(k + 1))) {
                out.push_back(FromSurrogates(a, unit(k + 1)));
                k += 2;
            } else {
                out.push_back(IsSurrogate(a) ? U'\uFFFD' : a);
                ++k;
            }
        }
        break;
    }
    case SampleEncoding::ShiftJis:
    case SampleEncoding::EucKr:
    case SampleEncoding::EucJp:
        out = DecodeBySteps(StepsFor(encoding), bytes);
        break;
    }
    return out;
}

} // namespace

unsigned EncodeChar(CodePage cp, char32_t c) {
    if (c < 0x80) {
        return static_cast<unsigned>(c);
    }
    return c < 0x10000 ? TableFor(cp).fromUnicode[c] : 0;
}

char32_t DecodeChar(CodePage cp, unsigned code) {
    if (code < 0x80) {
        return code;
    }
    return code < 0x10000 ? TableFor(cp).toUnicode[code] : 0;
}

namespace {

// Whether a four-byte sequence could start anywhere in the block of kScanBlock bytes at p: a byte
// of 0x80 or above, a digit, a byte of 0x80 or above, a digit. Reads kScanBlock + 3 bytes.
constexpr std::size_t kScanBlock = 64;
#if defined(__SSE2__)
bool MayHoldFourByte(const std::uint8_t* p) {
    const __m128i below30 = _mm_set1_epi8(0x2F);
    const __m128i above39 = _mm_set1_epi8(0x3A);
    auto load = [p](std::size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    };
    // Sign bits: high bytes have theirs; a digit's compare result is all ones.
    auto digit = [&](__m128i v) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, below30), _mm_cmplt_epi8(v, above39));
    };
    __m128i any = _mm_setzero_si128();
    for (std::size_t k = 0; k < kScanBlock; k += 16) {
        any = _mm_or_si128(any, _mm_and_si128(_mm_and_si128(load(k), digit(load(k + 1))),
                                              _mm_and_si128(load(k + 2), digit(load(k + 3)))));
    }
    return _mm_movemask_epi8(any) != 0;
}
#else
bool MayHoldFourByte(const std::uint8_t* p) {
    for (std::size_t k = 0; k < kScanBlock; ++k) {
        if (p[k] >= 0x80 && p[k + 1] - 0x30u < 10u && p[k + 2] >= 0x80 && p[k + 3] - 0x30u < 10u) {
            return true;
        }
    }
    return false;
}
#endif

// Finds four-byte sequences in Gb18030 text, a stretch at a time from its start. Ordinary text
// almost never has a high byte, a digit, a high byte and a digit in a row; only where it does are
// characters decoded, from a byte known to start one: a byte below 0x30 is never inside a
// character, and neither is where an earlier walk ended.
class FourByteScanner {
public:
    explicit FourByteScanner(std::string_view text)
        : t_(TableFor(CodePage::Gb18030)), p_(BytesOf(text)), n_(text.size()) {}

    // Whether a four-byte sequence starts in [from, to); stretches must be asked for in order.
    bool Within(std::size_t from, std::size_t to) {
        std::size_t i = from;
        for (; to - i >= kScanBlock && n_ - i >= kScanBlock + 3; i += kScanBlock) {
            if (MayHoldFourByte(p_ + i) && Starts(i, i + kScanBlock)) {
                return true;
            }
        }
        return Starts(i, to);
    }

private:
    bool Starts(std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && n_ - k >= 4; ++k) {
            if (p_[k] >= 0x81 && p_[k + 1] >= 0x30 && p_[k + 1] <= 0x39 && k >= walked_ &&
                StartsAt(k)) {
                return true;
            }
        }
        return false;
    }

    bool StartsAt(std::size_t lead) {
        std::size_t at = lead;
        while (at > walked_ && p_[at - 1] >= 0x30) {
            --at;
        }
        while (at <= lead) {
            char32_t c;
            const std::size_t next = NextChar(t_, true, p_, at, n_, c);
            if (next - at == 4 && c != kMalformed) {
                return true;
            }
            at = next;
        }
        walked_ = at;
        return false;
    }

    const Table& t_;
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t walked_ = 0;
};

} // namespace

bool HoldsFourByteSequence(std::string_view text) {
    return FourByteScanner(text).Within(0, text.size());
}

namespace {

// The characters of Gb18030 text, as a source for CodePageEncoder; a byte sequence that is no
// character comes back as kMalformed.
struct Gb18030Source {
    static constexpr std::size_t kUnitBytes = 1;
    const Table& t;
    const std::uint8_t* p;
    std::size_t n;
    std::size_t Size() const { return n; }
    std::size_t Next(std::size_t i, char32_t& c) const { return NextChar(t, true, p, i, n, c); }
};

// Gb18030 text to code page 936: see AppendGb18030AsMultiByte.
void AppendGb18030AsGbk(std::string_view text, bool compositeCheck, std::string& out,
                        Replacements& missing) {
    // Usually the text is its own 936 form: copied a cache-sized stretch at a time, each looked
    // through just before, so that the bytes are read from memory once.
    const std::size_t start = out.size();
    out.reserve(start + text.size());
    FourByteScanner scanner(text);
    constexpr std::size_t kStretch = 4096;
    bool four = false;
    for (std::size_t i = 0; i < text.size() && !four; i += kStretch) {
        const std::size_t end = std::min(text.size(), i + kStretch);
        four = scanner.Within(i, end);
        out.append(text.substr(i, end - i));
    }
    if (!four) {
        return;
    }
    out.resize(start);
    const Table& t = TableFor(CodePage::Gb18030);
    const std::uint8_t* p = BytesOf(text);
    const std::size_t n = text.size();
    std::size_t lastAt = 0; // where the last character 936 has starts in out
    char32_t last = 0;      // that character; 0 when the last one was not such
    for (std::size_t i = 0; i < n;) {
        char32_t c;
        std::size_t next = NextChar(t, true, p, i, n, c);
        missing.fourByteSequences += next - i == 4 ? 1 : 0;
        if (next - i != 4) {
            lastAt = out.size();
            last = c == kMalformed ? 0 : c;
            out.append(text.substr(i, next - i));
            i = next;
            continue;
        }
        if (compositeCheck && last != 0 && IsCombiningMark(c)) {
            std::u32string run{last, c};
            for (char32_t mark; next < n;) {
                const std::size_t after = NextChar(t, true, p, next, n, mark);
                if (after - next != 4 || !IsCombiningMark(mark)) {
                    break;
                }
                run.push_back(mark);
                next = after;
            }
            if (const std::u16string composed = ComposedIn(t, run); !composed.empty()) {
                out.resize(lastAt);
                for (char16_t u : composed) {
                    const unsigned code = u < 0x80 ? u : t.fromUnicode[u];
                    if (code >= 0x100) {
                        out.push_back(static_cast<char>(code >> 8));
                    }
                    out.push_back(static_cast<char>(code & 0xFF));
                }
                last = 0;
                i = next;
                continue;
            }
            next = i + 4; // not composable: each mark on its own
        }
        out.push_back('?');
        missing.Add(i, c);
        last = 0;
        i = next;
    }
}

} // namespace

void AppendGb18030AsMultiByte(CodePage cp, std::string_view text, bool compositeCheck,
                              std::string& out, Replacements* lost) {
    Replacements missing;
    if (cp == CodePage::Big5) {
        const Gb18030Source src{TableFor(CodePage::Gb18030), BytesOf(text), text.size()};
        EncodeCodePage(TableFor(cp), false, src, compositeCheck, out, missing);
    } else {
        AppendGb18030AsGbk(text, compositeCheck, out, missing);
    }
    Count(lost, missing);
}

namespace {

using CodeMap = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The entry of a code in a sorted map, or nullptr.
const std::pair<std::uint32_t, std::uint32_t>* Find(const CodeMap& map, std::uint32_t code) {
    const auto at = std::lower_bound(map.begin(), map.end(), std::pair{code, std::uint32_t{0}});
    return at != map.end() && at->first == code ? &*at : nullptr;
}

enum class Way { ToGb18030, FromGb18030 };

// Rewrites the characters whose code changes on the way; everything else, bad bytes too, is
// copied. In `lost`: from GB18030 the single bytes it lacks, to it the private-use characters that
// are written with the code of the character they stood for (see TextToGb18030).
std::string Remap(std::string_view bytes, Way way, Replacements& lost) {
    const Table& t = TableFor(CodePage::Gb18030);
    const CodeMap& map = way == Way::ToGb18030 ? t.toGb18030 : t.fromGb18030;
    const std::uint8_t* p = BytesOf(bytes);
    const std::size_t n = bytes.size();
    std::string out;
    out.reserve(n + n / 8);
    for (std::size_t i = 0; i < n;) {
        char32_t c;
        std::size_t next = NextChar(t, true, p, i, n, c);
        if (c == kMalformed && n - i >= 4 && p[i + 1] >= 0x30 && p[i + 1] <= 0x39 &&
            p[i + 3] >= 0x30 && p[i + 3] <= 0x39 && p[i + 2] >= 0x81) {
            next = i + 4; // a four-byte code the text form leaves unused, as real GB18030 uses it
        }
        std::uint32_t code = 0;
        for (std::size_t k = i; k < next; ++k) {
            code = code << 8 | p[k];
        }
        if (way == Way::FromGb18030 && next - i == 1 && (code == 0x80 || code == 0xFF)) {
            // Characters in the text form (the euro sign, a private-use one), but no GB18030.
            char four[4];
            char* o = four;
            PutFourByte(o, FourByteIndexOf(t, kReplacementChar));
            out.append(four, 4);
            lost.Add(i, 0);
            i = next;
            continue;
        }
        const bool candidate = next - i == 4 || (code < 0x10000 && t.differs[code]);
        if (const auto* to = candidate ? Find(map, code) : nullptr; to != nullptr) {
            const std::uint32_t mapped = to->second;
            const int size = mapped < 0x100 ? 1 : mapped < 0x10000 ? 2 : 4;
            for (int k = size - 1; k >= 0; --k) {
                out.push_back(static_cast<char>(mapped >> (8 * k) & 0xFF));
            }
        } else {
            if (way == Way::ToGb18030 && next - i == 2 && candidate &&
                Find(t.fromGb18030, code) != nullptr) {
                lost.Add(i, c);
            }
            out.append(bytes.substr(i, next - i));
        }
        i = next;
    }
    return out;
}

} // namespace

std::string TextToGb18030(std::string_view text, Replacements* lost) {
    Replacements written;
    std::string bytes = Remap(text, Way::ToGb18030, written);
    Count(lost, written);
    return bytes;
}

std::string Gb18030ToText(std::string_view bytes, Replacements* lost) {
    Replacements missing;
    std::string text = Remap(bytes, Way::FromGb18030, missing);
    Count(lost, missing);
    return text;
}

} // namespace qinghe::codec
