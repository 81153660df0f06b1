#include "platform/CodePage.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace qinghe::platform {
namespace {

// Stands for an ill-formed UTF-8 subpart between decoding and output, where it becomes U+FFFD.
constexpr char32_t kMalformed = 0x110000;
constexpr char32_t kReplacementChar = 0xFFFD;

// The exact mappings of one code page, flattened for lookup.
struct Table {
    // Indexed by a single byte or by lead << 8 | trail (leads are 0x81 and above, so the two never
    // overlap); 0 means no character.
    std::vector<char16_t> toUnicode = std::vector<char16_t>(0x10000, 0);
    // Indexed by a BMP character: its code as EncodeChar gives it; 0 means none.
    std::vector<std::uint16_t> fromUnicode = std::vector<std::uint16_t>(0x10000, 0);
    std::array<bool, 256> isLead{};
    std::array<bool, 256> isTrail{};
};

Table BuildTable(const char* icuName) {
    Table t;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(icuName, &err);
    if (U_FAILURE(err)) {
        return t; // without ICU's data every character becomes "?"; nothing better to do
    }
    // Stop at anything unmapped: no substitution character and no best-fit fallbacks.
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFallback(cnv, false);

    auto decode = [cnv](const char* bytes, int32_t n) -> char16_t {
        UErrorCode e = U_ZERO_ERROR;
        UChar units[4];
        ucnv_resetToUnicode(cnv);
        const int32_t len = ucnv_toUChars(cnv, units, 4, bytes, n, &e);
        return U_SUCCESS(e) && len == 1 ? units[0] : 0;
    };
    for (unsigned b = 1; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        t.toUnicode[b] = decode(&byte, 1);
    }
    for (unsigned lead = 0x81; lead < 0x100; ++lead) {
        if (t.toUnicode[lead] != 0) {
            continue; // a single-byte character never leads a pair
        }
        for (unsigned trail = 1; trail < 0x100; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            if (const char16_t u = decode(pair, 2); u != 0) {
                t.toUnicode[lead << 8 | trail] = u;
                t.isLead[lead] = true;
                t.isTrail[trail] = true;
            }
        }
    }
    // Encoding keeps round-trip mappings only. Decoding also keeps the few codes that duplicate
    // another code's character (950 has eleven), as the Windows tables decode them.
    for (unsigned c = 1; c < 0x10000; ++c) {
        if (U16_IS_SURROGATE(c)) {
            continue;
        }
        const UChar unit = static_cast<UChar>(c);
        char out[4];
        UErrorCode e = U_ZERO_ERROR;
        ucnv_resetFromUnicode(cnv);
        const int32_t len = ucnv_fromUChars(cnv, out, sizeof out, &unit, 1, &e);
        if (U_FAILURE(e) || len < 1 || len > 2) {
            continue;
        }
        const unsigned code = len == 1 ? static_cast<unsigned char>(out[0])
                                       : static_cast<unsigned char>(out[0]) << 8 |
                                             static_cast<unsigned char>(out[1]);
        if (t.toUnicode[code] == c) {
            t.fromUnicode[c] = static_cast<std::uint16_t>(code);
        }
    }
    ucnv_close(cnv);
    return t;
}

const Table& TableFor(CodePage cp) {
    // Function-local statics: built on first use, thread-safe.
    if (cp == CodePage::Big5) {
        static const Table big5 = BuildTable("windows-950-2000");
        return big5;
    }
    static const Table gbk = BuildTable("windows-936-2000");
    return gbk;
}

// Combining marks (general category M): a base character followed by one of these gets the
// composite check.
bool IsMark(char32_t c) {
    static const std::bitset<0x10000> bmpMarks = [] {
        std::bitset<0x10000> marks;
        for (UChar32 m = 0; m < 0x10000; ++m) {
            marks[m] = (U_GET_GC_MASK(m) & U_GC_M_MASK) != 0;
        }
        return marks;
    }();
    if (c < 0x300) {
        return false; // the first marks start at U+0300
    }
    if (c < 0x10000) {
        return bmpMarks[c];
    }
    return c < kMalformed && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

// Collects output in a fixed block and appends it block by block, so that results are neither
// zero-filled ahead nor grown one element at a time.
template <class Char> class Writer {
public:
    explicit Writer(std::basic_string<Char>& out) : out_(out) {}
    ~Writer() { Flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Call before each character: afterwards up to kSlack elements may be put.
    void Room() {
        if (used_ > kBlock - kSlack) {
            Flush();
        }
    }
    void Put(Char c) { block_[used_++] = c; }
    void Flush() {
        out_.append(block_, used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t kBlock = 16384;
    static constexpr std::size_t kSlack = 8;
    std::basic_string<Char>& out_;
    Char block_[kBlock];
    std::size_t used_ = 0;
};

void PutUtf8(Writer<char>& w, char32_t c) {
    if (c < 0x80) {
        w.Put(static_cast<char>(c));
    } else if (c < 0x800) {
        w.Put(static_cast<char>(0xC0 | c >> 6));
        w.Put(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        w.Put(static_cast<char>(0xE0 | c >> 12));
        w.Put(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        w.Put(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        w.Put(static_cast<char>(0xF0 | c >> 18));
        w.Put(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        w.Put(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        w.Put(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void PutUtf16Le(Writer<char>& w, char16_t u) {
    w.Put(static_cast<char>(u & 0xFF));
    w.Put(static_cast<char>(u >> 8));
}

// Code page bytes to UTF-16 units, handed one by one to emit.
template <class Emit>
void DecodeCodePage(const Table& t, std::string_view bytes, std::size_t& lost, Emit&& emit) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned b = p[i];
        if (b < 0x80) {
            emit(static_cast<char16_t>(b));
            ++i;
        } else if (t.isLead[b]) {
            if (i + 1 < n) {
                const unsigned trail = p[i + 1];
                if (const char16_t u = t.toUnicode[b << 8 | trail]; u != 0) {
                    emit(u);
                    i += 2;
                    continue;
                }
                // An invalid pair becomes one "?". A byte that cannot be a trail byte is left for
                // the next character, so that ASCII (a line break, say) survives a stray lead byte.
                i += trail >= 0x80 && t.isTrail[trail] ? 2 : 1;
            } else {
                ++i;
            }
            emit(u'?');
            ++lost;
        } else {
            char16_t u = t.toUnicode[b];
            if (u == 0) {
                u = u'?';
                ++lost;
            }
            emit(u);
            ++i;
        }
    }
}

// Characters from UTF-16 units (host order or little-endian bytes) and from UTF-8.
// Next(i, c) decodes the character at i and returns the position after it.
struct Utf16Units {
    const char16_t* p;
    std::size_t n;
    char16_t At(std::size_t i) const { return p[i]; }
};
struct Utf16LeBytes {
    const unsigned char* p;
    std::size_t n;
    char16_t At(std::size_t i) const { return static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8); }
};

template <class Units> struct Utf16Source {
    Units units;
    std::size_t Size() const { return units.n; }
    // An unpaired surrogate comes back as itself.
    std::size_t Next(std::size_t i, char32_t& c) const {
        const char16_t a = units.At(i);
        if (U16_IS_LEAD(a) && i + 1 < units.n) {
            const char16_t b = units.At(i + 1);
            if (U16_IS_TRAIL(b)) {
                c = U16_GET_SUPPLEMENTARY(a, b);
                return i + 2;
            }
        }
        c = a;
        return i + 1;
    }
};

struct Utf8Source {
    const std::uint8_t* p;
    std::size_t n;
    std::size_t Size() const { return n; }
    // ICU's decoder: an ill-formed sequence is consumed as its maximal subpart.
    std::size_t Next(std::size_t i, char32_t& c) const {
        UChar32 cp;
        U8_NEXT(p, i, n, cp);
        c = cp < 0 ? kMalformed : static_cast<char32_t>(cp);
        return i;
    }
};

Utf16Source<Utf16Units> SourceOf(std::u16string_view units) {
    return {{units.data(), units.size()}};
}
Utf16Source<Utf16LeBytes> SourceOfLe(std::string_view bytes) {
    return {{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() / 2}};
}
Utf8Source SourceOfUtf8(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

class CodePageEncoder {
public:
    CodePageEncoder(const Table& t, std::string& out, std::size_t& lost)
        : t_(t), w_(out), lost_(lost) {}

    void Put(char32_t c) {
        w_.Room();
        if (c < 0x80) {
            w_.Put(static_cast<char>(c));
            return;
        }
        const std::uint16_t code = Code(c);
        if (code == 0) {
            w_.Put('?');
            ++lost_;
        } else if (code < 0x100) {
            w_.Put(static_cast<char>(code));
        } else {
            w_.Put(static_cast<char>(code >> 8));
            w_.Put(static_cast<char>(code & 0xFF));
        }
    }

    // A base character followed by combining marks: the normalized (composed) form where the
    // code page holds every character of it, otherwise each character on its own.
    void PutComposite(const std::u32string& run) {
        std::u16string units;
        for (char32_t c : run) {
            AppendUnits(units, c == kMalformed ? kReplacementChar : c);
        }
        std::u16string composed = Compose(units);
        bool representable = !composed.empty();
        for (std::size_t i = 0; representable && i < composed.size();) {
            char32_t c;
            i = SourceOf(composed).Next(i, c);
            representable = c < 0x80 || Code(c) != 0;
        }
        if (representable) {
            for (char16_t u : composed) {
                Put(u);
            }
        } else {
            for (char32_t c : run) {
                Put(c);
            }
        }
    }

private:
    std::uint16_t Code(char32_t c) {
        if (c == kMalformed) {
            ++lost_; // counted once for the U+FFFD it stands for, once more if that becomes "?"
            c = kReplacementChar;
        }
        return c < 0x10000 ? t_.fromUnicode[c] : 0;
    }

    static void AppendUnits(std::u16string& units, char32_t c) {
        if (c < 0x10000) {
            units.push_back(static_cast<char16_t>(c));
        } else {
            units.push_back(U16_LEAD(c));
            units.push_back(U16_TRAIL(c));
        }
    }

    static std::u16string Compose(const std::u16string& units) {
        UErrorCode err = U_ZERO_ERROR;
        const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
        if (U_FAILURE(err)) {
            return {};
        }
        std::u16string out(units.size() * 3 + 4, u'\0');
        const int32_t len =
            unorm2_normalize(nfc, units.data(), static_cast<int32_t>(units.size()), out.data(),
                             static_cast<int32_t>(out.size()), &err);
        if (U_FAILURE(err)) {
            return {};
        }
        out.resize(static_cast<std::size_t>(len));
        return out;
    }

    const Table& t_;
    Writer<char> w_;
    std::size_t& lost_;
};

// Any Unicode source to code page bytes, with the composite check when asked.
template <class Source>
void EncodeCodePage(const Table& t, const Source& src, bool compositeCheck, std::string& out,
                    std::size_t& lost) {
    const std::size_t n = src.Size();
    if (n == 0) {
        return;
    }
    CodePageEncoder enc(t, out, lost);
    char32_t cur;
    std::size_t pos = src.Next(0, cur);
    for (;;) {
        char32_t next = 0;
        std::size_t after = pos;
        if (pos < n) {
            after = src.Next(pos, next);
        }
        if (compositeCheck && pos < n && IsMark(next)) {
            std::u32string run{cur, next};
            while (after < n) {
                char32_t mark;
                const std::size_t end = src.Next(after, mark);
                if (!IsMark(mark)) {
                    break;
                }
                run.push_back(mark);
                after = end;
            }
            enc.PutComposite(run);
            if (after >= n) {
                return;
            }
            pos = src.Next(after, cur);
            continue;
        }
        enc.Put(cur);
        if (pos >= n) {
            return;
        }
        cur = next;
        pos = after;
    }
}

// Any Unicode source to UTF-16 units or UTF-8 bytes. Unpaired surrogates and ill-formed UTF-8
// become U+FFFD.
template <class Source, class Emit>
void DecodeUnicode(const Source& src, std::size_t& lost, Emit&& emit) {
    const std::size_t n = src.Size();
    for (std::size_t i = 0; i < n;) {
        char32_t c;
        i = src.Next(i, c);
        if (c == kMalformed || U_IS_SURROGATE(c)) {
            c = kReplacementChar;
            ++lost;
        }
        emit(c);
    }
}

void Count(Replacements* lost, std::size_t n) {
    if (lost != nullptr) {
        lost->count += n;
    }
}

} // namespace

std::u16string MultiByteToUtf16(CodePage cp, std::string_view bytes, Replacements* lost) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t n = 0;
    {
        Writer<char16_t> w(out);
        DecodeCodePage(TableFor(cp), bytes, n, [&w](char16_t u) {
            w.Room();
            w.Put(u);
        });
    }
    Count(lost, n);
    return out;
}

std::string Utf16ToMultiByte(CodePage cp, std::u16string_view units, bool compositeCheck,
                             Replacements* lost) {
    std::string out;
    out.reserve(units.size() * 2);
    std::size_t n = 0;
    EncodeCodePage(TableFor(cp), SourceOf(units), compositeCheck, out, n);
    Count(lost, n);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes, Replacements* lost) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t n = 0;
    {
        Writer<char16_t> w(out);
        DecodeUnicode(SourceOfUtf8(bytes), n, [&w](char32_t c) {
            w.Room();
            if (c < 0x10000) {
                w.Put(static_cast<char16_t>(c));
            } else {
                w.Put(U16_LEAD(c));
                w.Put(U16_TRAIL(c));
            }
        });
    }
    Count(lost, n);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view units, Replacements* lost) {
    std::string out;
    out.reserve(units.size() * 3);
    std::size_t n = 0;
    {
        Writer<char> w(out);
        DecodeUnicode(SourceOf(units), n, [&w](char32_t c) {
            w.Room();
            PutUtf8(w, c);
        });
    }
    Count(lost, n);
    return out;
}

void AppendMultiByteAsUtf8(CodePage cp, std::string_view bytes, std::string& out,
                           Replacements* lost) {
    out.reserve(out.size() + bytes.size() * 3); // address space only: pages are touched as written
    std::size_t n = 0;
    {
        Writer<char> w(out);
        DecodeCodePage(TableFor(cp), bytes, n, [&w](char16_t u) {
            w.Room();
            PutUtf8(w, u);
        });
    }
    Count(lost, n);
}

void AppendMultiByteAsUtf16Le(CodePage cp, std::string_view bytes, std::string& out,
                              Replacements* lost) {
    out.reserve(out.size() + bytes.size() * 2);
    std::size_t n = 0;
    {
        Writer<char> w(out);
        DecodeCodePage(TableFor(cp), bytes, n, [&w](char16_t u) {
            w.Room();
            PutUtf16Le(w, u);
        });
    }
    Count(lost, n);
}

void AppendUtf8AsMultiByte(CodePage cp, std::string_view utf8, bool compositeCheck,
                           std::string& out, Replacements* lost) {
    out.reserve(out.size() + utf8.size());
    std::size_t n = 0;
    EncodeCodePage(TableFor(cp), SourceOfUtf8(utf8), compositeCheck, out, n);
    Count(lost, n);
}

void AppendUtf16LeAsMultiByte(CodePage cp, std::string_view utf16le, bool compositeCheck,
                              std::string& out, Replacements* lost) {
    out.reserve(out.size() + utf16le.size());
    std::size_t n = 0;
    EncodeCodePage(TableFor(cp), SourceOfLe(utf16le), compositeCheck, out, n);
    Count(lost, n);
}

void AppendUtf8AsUtf16Le(std::string_view utf8, std::string& out, Replacements* lost) {
    out.reserve(out.size() + utf8.size() * 2);
    std::size_t n = 0;
    {
        Writer<char> w(out);
        DecodeUnicode(SourceOfUtf8(utf8), n, [&w](char32_t c) {
            w.Room();
            if (c < 0x10000) {
                PutUtf16Le(w, static_cast<char16_t>(c));
            } else {
                PutUtf16Le(w, U16_LEAD(c));
                PutUtf16Le(w, U16_TRAIL(c));
            }
        });
    }
    Count(lost, n);
}

void AppendUtf16LeAsUtf8(std::string_view utf16le, std::string& out, Replacements* lost) {
    out.reserve(out.size() + utf16le.size() / 2 * 3);
    std::size_t n = 0;
    {
        Writer<char> w(out);
        DecodeUnicode(SourceOfLe(utf16le), n, [&w](char32_t c) {
            w.Room();
            PutUtf8(w, c);
        });
    }
    Count(lost, n);
}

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

} // namespace qinghe::platform
