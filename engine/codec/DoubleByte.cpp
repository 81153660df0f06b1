// The code pages (936, 950, 932, 949, EUC-JP) to and from UTF-8 and UTF-16: character by character,
// and fast loops.
#include "engine/codec/CodecDetail.h"

#include <bit>
#include <cstring>
#include <vector>

namespace qinghe::codec {

using namespace detail;

namespace {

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

// The whole-file forms below run fast loops over the common cases (ASCII eight bytes at a time,
// valid double-byte codes, three-byte UTF-8) and hand everything else to the character-by-
// character code (DecodeOne, CodePageEncoder), so that both give the same bytes.

namespace {

// The fast loops of the two functions below read sixteen bytes at a time at an ASCII byte, and
// stop kTail bytes before the end of the input so that such a read never runs past it.
constexpr std::size_t kTail = 16;

// The two forms the fast decode loop below writes: what the room left in a block allows for
// ASCII and valid pairs without a check per character (neither form grows more than the factor
// given, with spare bytes for the last word written), and how each piece is put.
struct AsUtf8 {
    const CharBytes* toUtf8; // in a local: stores through char pointers would reload a member
    static AsUtf8 Of(const Table& t) { return {t.toUtf8.data()}; }
    static std::size_t Reserve(std::size_t n) { return n + n / 2 + 4; }
    static std::size_t Fits(std::size_t left) { return (left - 16) / 3 * 2; }
    static void Ascii(char*& o, const Block16& block, std::size_t run) {
        block.Copy(o);
        o += run;
    }
    bool Pair(char*& o, unsigned code) const {
        const CharBytes& f = toUtf8[code];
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
    static std::size_t Fits(std::size_t left) { return left / 2 - 17; }
    static void Ascii(char*& o, const Block16& block, std::size_t run) {
        // Big endian is the same lanes a byte later.
        if constexpr (kBigEndian) {
            *o = 0;
            block.Widen(o + 1);
        } else {
            block.Widen(o);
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

// A code page's pairs as the text form (Gb18030) writes them: two bytes where 936 has the
// character, else its four-byte sequence; size 0 where the pair is no character.
struct TextBytes {
    char bytes[4];
    std::uint8_t size;
};

class TextPairs {
public:
    explicit TextPairs(const Table& from) : bytes_(0x10000 - 0x8000) {
        const Table& text = TableFor(CodePage::Gb18030);
        for (unsigned code = 0x8000; code < 0x10000; ++code) {
            const char16_t c = from.toUnicode[code];
            if (c == 0 || !from.isLead[code >> 8]) {
                continue;
            }
            TextBytes& f = bytes_[code - 0x8000];
            char* o = f.bytes;
            if (const unsigned pair = text.fromUnicode[c]; pair >= 0x100) {
                *o++ = static_cast<char>(pair >> 8);
                *o++ = static_cast<char>(pair & 0xFF);
            } else if (pair != 0) {
                *o++ = static_cast<char>(pair);
            } else {
                PutFourByte(o, FourByteIndexOf(text, c));
            }
            f.size = static_cast<std::uint8_t>(o - f.bytes);
        }
    }
    // Indexed by (lead << 8 | trail) - 0x8000.
    const TextBytes* data() const { return bytes_.data(); }

private:
    std::vector<TextBytes> bytes_;
};

const TextBytes* TextPairsOf(CodePage cp) {
    switch (cp) {
    case CodePage::Big5: {
        static const TextPairs big5(TableFor(cp));
        return big5.data();
    }
    case CodePage::ShiftJis: {
        static const TextPairs shiftJis(TableFor(cp));
        return shiftJis.data();
    }
    case CodePage::Uhc: {
        static const TextPairs uhc(TableFor(cp));
        return uhc.data();
    }
    default: {
        static const TextPairs eucJp(TableFor(CodePage::EucJp));
        return eucJp.data();
    }
    }
}

// The text form as a form of the decode loop below: a pair grows to four bytes at most.
struct AsText {
    const TextBytes* pairs; // in a local: stores through char pointers would reload a member
    static std::size_t Reserve(std::size_t n) { return 2 * n; }
    static std::size_t Fits(std::size_t left) { return left / 2 - 17; }
    static void Ascii(char*& o, const Block16& block, std::size_t run) {
        block.Copy(o);
        o += run;
    }
    bool Pair(char*& o, unsigned code) const {
        const TextBytes& f = pairs[code - 0x8000];
        std::memcpy(o, f.bytes, 4);
        o += f.size;
        return f.size != 0;
    }
    // As the one-character conversion writes it (a bad sequence came here as "?").
    static void Char(char*& o, char32_t c) {
        if (c < 0x80) {
            *o++ = static_cast<char>(c); // a zero byte too, which has no entry
            return;
        }
        const Table& text = TableFor(CodePage::Gb18030);
        if (const unsigned code = c < 0x10000 ? text.fromUnicode[c] : 0; code >= 0x100) {
            *o++ = static_cast<char>(code >> 8);
            *o++ = static_cast<char>(code & 0xFF);
        } else if (code != 0) {
            *o++ = static_cast<char>(code);
        } else {
            PutFourByte(o, FourByteIndexOf(text, c));
        }
    }
};

// Code page bytes to a Unicode form: ASCII sixteen bytes at a time and valid pairs in a tight loop,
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
                // Sixteen ASCII bytes move on by a constant, which the processor need not wait
                // for: the next load can start at once.
                const Block16 block(p + i);
                const std::size_t run = block.AllAscii() ? 16 : block.AsciiPrefix();
                Form::Ascii(o, block, run);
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

void AppendMultiByteAsGb18030(CodePage cp, std::string_view bytes, std::string& out,
                              Replacements* lost) {
    Replacements missing;
    if (cp == CodePage::Gbk || cp == CodePage::Gb18030) {
        AppendMultiByteAsGb18030OneByOne(cp, bytes, out, missing);
    } else {
        AppendDecoded(TableFor(cp), false, AsText{TextPairsOf(cp)}, bytes, out, missing);
    }
    Count(lost, missing);
}

namespace {

// The fast path of UTF-8 to code page bytes, over one block of output room: ASCII and
// well-formed three-byte sequences of characters the code page holds as pairs (most of any
// Chinese text), and in Gb18030 of those it holds as four-byte sequences (Korean's Hangul, for
// one), which grow by a third at most. A character with a mark after it is left to the careful
// path, which composes the two when it can.
struct Utf8Runs {
    const std::uint8_t* p;
    std::size_t n;
    const std::uint16_t* fromUnicode; // in locals: stores through char pointers would reload them
    const std::uint16_t* fourByteOf;  // Gb18030 only, otherwise nullptr
    const Marks& marks;
    bool compositeCheck;

    // Whether a mark starts at q, so that the character before it needs the careful path.
    bool MarkAt(const std::uint8_t* q) const {
        return compositeCheck && StartsMark(marks, q, static_cast<std::size_t>(p + n - q));
    }

    // Copies the ASCII at i a word at a time (bytes beyond it are overwritten later). False when
    // it stopped before the base of a mark.
    bool Ascii(std::size_t& i, char*& o) const {
        const Block16 block(p + i);
        block.Copy(o);
        std::size_t run = block.AllAscii() ? 16 : block.AsciiPrefix(); // see AppendDecoded
        const bool stop = MarkAt(p + i + run);
        run -= stop ? 1 : 0;
        o += run;
        i += run;
        return !stop;
    }

    // Writes the pairs (or four-byte sequences) of the three-byte characters at i up to end,
    // decoding each once: as the one after the current character (to see whether it is a mark),
    // then as the current one. Counts the four-byte sequences in fourBytes. False when the
    // character at i needs the careful path.
    bool Pairs(std::size_t& i, std::size_t end, char*& o, bool& multiByte,
               std::size_t& fourBytes) const {
        char32_t c = ThreeByteChar(p + i, 3);
        if (c == 0) {
            return false;
        }
        multiByte = true; // once: a store per pair would be one more through a char pointer
        for (;;) {
            const char32_t next = ThreeByteChar(p + i + 3, 3);
            const bool nextIsMark = next != 0 ? compositeCheck && marks[next] : MarkAt(p + i + 3);
            const std::uint16_t code = fromUnicode[c];
            if (nextIsMark || (code < 0x100 && (code != 0 || fourByteOf == nullptr))) {
                return false;
            }
            if (code >= 0x100) {
                o[0] = static_cast<char>(code >> 8);
                o[1] = static_cast<char>(code & 0xFF);
                o += 2;
            } else {
                PutFourByte(o, fourByteOf[c]);
                ++fourBytes;
            }
            i += 3;
            c = next;
            if (c == 0 || i >= end) {
                return true;
            }
        }
    }
};

// When the conversion below gives up: never, at the first ill-formed sequence (when detecting
// whether the input is UTF-8 at all), or at the first character written other than it is.
enum class GiveUp { Never, AtIllFormed, AtLoss };

// UTF-8 to code page bytes; false where it gives up (see GiveUp), after which `out` holds part of
// the result. Reports in multiByte whether any character above ASCII came by.
template <GiveUp kGiveUp>
bool Utf8ToCodePage(const Table& t, bool fourByte, std::string_view utf8, bool compositeCheck,
                    std::string& out, Replacements& missing, bool& multiByte) {
    const Utf8Source src = SourceOfUtf8(utf8);
    const std::uint16_t* fourByteOf = fourByte ? t.fourByteOf.data() : nullptr;
    const Utf8Runs runs{src.p, src.n, t.fromUnicode.data(), fourByteOf, MarkSet(), compositeCheck};
    const std::size_t n = src.n;
    out.reserve(out.size() + n);
    CodePageEncoder enc(t, fourByte, out, missing);
    Writer<char>& w = enc.writer();
    char* o = w.Get();
    // Locals, kept in registers, unlike the caller's and the encoder's through references.
    bool multi = false;
    std::size_t fourBytes = 0;
    for (std::size_t i = 0; i < n;) {
        o = w.Room(o);
        // As much input as fits the block, sixteen bytes spare for the last ones written.
        const std::size_t from = i;
        const std::size_t end =
            n > kTail + i ? i + std::min(n - kTail - i, (w.Left(o) - 16) / 4 * 3) : i;
        while (i < end &&
               (src.p[i] < 0x80 ? runs.Ascii(i, o) : runs.Pairs(i, end, o, multi, fourBytes))) {
        }
        if (i < end || end == from) {
            // Anything else, and the last few bytes, one character (with its marks) at a time.
            if constexpr (kGiveUp == GiveUp::AtIllFormed) {
                char32_t first;
                src.Next(i, first);
                if (first == kMalformed) {
                    w.Set(o);
                    return false;
                }
            }
            const std::size_t next = enc.PutAt(o, src, i, compositeCheck);
            if (kGiveUp == GiveUp::AtLoss && missing.count > 0) {
                w.Set(o);
                return false;
            }
            multi = multi || next - i > 1; // more than one ASCII byte
            i = next;
        }
    }
    w.Set(o);
    multiByte = multi;
    missing.fourByteSequences += fourBytes;
    return true;
}

} // namespace

void AppendUtf8AsMultiByte(CodePage cp, std::string_view utf8, bool compositeCheck,
                           std::string& out, Replacements* lost) {
    Replacements missing;
    bool multiByte = false;
    Utf8ToCodePage<GiveUp::Never>(TableFor(cp), FourByte(cp), utf8, compositeCheck, out, missing,
                                  multiByte);
    Count(lost, missing);
}

bool AppendUtf8AsMultiByteIfUtf8(CodePage cp, std::string_view utf8, bool compositeCheck,
                                 std::string& out, Replacements* lost) {
    const std::size_t start = out.size();
    Replacements missing;
    bool multiByte = false;
    if (!Utf8ToCodePage<GiveUp::AtIllFormed>(TableFor(cp), FourByte(cp), utf8, compositeCheck, out,
                                             missing, multiByte) ||
        !multiByte) {
        out.resize(start);
        return false;
    }
    Count(lost, missing);
    return true;
}

bool AppendUtf8AsMultiByteIfWhole(CodePage cp, std::string_view utf8, bool compositeCheck,
                                  std::string& out) {
    const std::size_t start = out.size();
    Replacements missing;
    bool multiByte = false;
    if (!Utf8ToCodePage<GiveUp::AtLoss>(TableFor(cp), FourByte(cp), utf8, compositeCheck, out,
                                        missing, multiByte)) {
        out.resize(start);
        return false;
    }
    return true;
}

namespace {

// UTF-16 in either byte order to code page bytes: characters the table holds one unit at a time
// in a tight loop (in Gb18030 the BMP's four-byte sequences too), everything else (marks,
// surrogates, what the code page lacks) with care.
template <class Source>
void Utf16ToCodePage(CodePage cp, const Source& src, bool compositeCheck, std::string& out,
                     Replacements& missing) {
    const Table& t = TableFor(cp);
    // Table pointers in locals: stores through char pointers would make the compiler reload them.
    const std::uint16_t* fromUnicode = t.fromUnicode.data();
    const std::uint16_t* fourByteOf = FourByte(cp) ? t.fourByteOf.data() : nullptr;
    std::size_t fourBytes = 0;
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
                const std::uint16_t code = fromUnicode[u];
                if (code >= 0x100) {
                    o[0] = static_cast<char>(code >> 8);
                    o[1] = static_cast<char>(code & 0xFF);
                    o += 2;
                    ++i;
                    continue;
                }
                if (code == 0 && fourByteOf != nullptr) {
                    PutFourByte(o, fourByteOf[u]);
                    ++fourBytes;
                    ++i;
                    continue;
                }
            }
            i = enc.PutAt(o, src, i, compositeCheck);
        }
        w.Set(o);
    }
    missing.fourByteSequences += fourBytes;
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

} // namespace qinghe::codec
