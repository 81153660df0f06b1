// The GB18030 form: four-byte sequences, the text form to code pages, real GB18030 both ways.
#include "engine/codec/CodecDetail.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qinghe::codec {

using namespace detail;

void detail::AppendMultiByteAsGb18030OneByOne(CodePage cp, std::string_view bytes, std::string& out,
                                              Replacements& missing) {
    const std::u16string units = MultiByteToUtf16(cp, bytes, &missing);
    Replacements none; // Gb18030 holds every character
    EncodeCodePage(TableFor(CodePage::Gb18030), true, SourceOf(units), false, out, none);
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

// The bytes Put writes for the BMP character c in a code page when no mark follows it; none (size
// 0) where the code page lacks it. No code page here has a combining mark, so a mark always has
// none: the careful path sees it, to compose it with the character before.
CharBytes BytesIn(const Table& target, char32_t c) {
    CharBytes form{};
    const auto put = [&form](unsigned byte) { form.bytes[form.size++] = static_cast<char>(byte); };
    if (const unsigned code = c < 0x80 ? c : target.fromUnicode[c]; code >= 0x100) {
        put(code >> 8);
        put(code & 0xFF);
    } else if (code != 0) {
        put(code);
    } else if (const unsigned three = ThreeByteCode(target, c); three != 0) {
        put(kSingleShift3);
        put(three >> 8);
        put(three & 0xFF);
    }
    return form;
}

// The pairs of the text form, a lead byte 81..FE (936 has every one) and any byte, numbered from
// 81 00; after them come the four-byte codes of the BMP.
constexpr std::size_t kPairs = 0x7E00;

// What each pair and each BMP four-byte sequence of the text form is written as in another code
// page, made on first use: the text is mostly these, and so one lookup each.
class TextForms {
public:
    explicit TextForms(CodePage cp) : bytes_(kPairs + kBmpFourBytes) {
        const Table& text = TableFor(CodePage::Gb18030);
        const Table& target = TableFor(cp);
        for (unsigned code = 0x8100; code < 0x10000; ++code) {
            if (const char16_t c = text.toUnicode[code]; c != 0 && text.isLead[code >> 8]) {
                bytes_[code - 0x8100] = BytesIn(target, c);
            }
        }
        for (std::uint32_t index = 0; index < kBmpFourBytes; ++index) {
            if (const char16_t c = text.fourByteChar[index]; c != 0) {
                bytes_[kPairs + index] = BytesIn(target, c);
            }
        }
    }
    const CharBytes* data() const { return bytes_.data(); }

private:
    std::vector<CharBytes> bytes_;
};

const CharBytes* TextFormsIn(CodePage cp) {
    switch (cp) {
    case CodePage::Big5: {
        static const TextForms big5(cp);
        return big5.data();
    }
    case CodePage::ShiftJis: {
        static const TextForms shiftJis(cp);
        return shiftJis.data();
    }
    case CodePage::Uhc: {
        static const TextForms uhc(cp);
        return uhc.data();
    }
    default: {
        static const TextForms eucJp(CodePage::EucJp);
        return eucJp.data();
    }
    }
}

// The fast loops below read up to 16 bytes of ASCII and the character after them (four bytes at
// most), and stop kTail bytes before the end of the text so that they never read past it.
constexpr std::size_t kTail = 20;

// The fast path of the text form to another code page, over one block of output room: ASCII a
// block at a time, pairs and the BMP's four-byte sequences (Korean's Hangul, for one) through
// TextForms. A character the code page lacks, a bad sequence and, with the composite check, a
// character followed by a mark are left to the careful path.
struct TextRuns {
    static constexpr CharBytes kNone{};
    const std::uint8_t* p;
    const CharBytes* forms; // in a local: stores through char pointers would reload a member
    bool compositeCheck;

    // The bytes of the character at q, which starts with a byte of 0x80 or above, and its length;
    // size 0 when the careful path writes it. A digit is never the second byte of a pair, so a
    // four-byte sequence is looked for only where the pair has no bytes.
    const CharBytes& At(const std::uint8_t* q, std::size_t& length) const {
        if (q[0] - 0x81u >= 0x7Eu) {
            return kNone;
        }
        if (const CharBytes& pair = forms[(q[0] << 8 | q[1]) - 0x8100]; pair.size != 0) {
            length = 2;
            return pair;
        }
        if (q[1] - 0x30u >= 10u || q[2] - 0x81u >= 0x7Eu || q[3] - 0x30u >= 10u) {
            return kNone;
        }
        const std::uint32_t index = FourByteIndex(q);
        length = 4;
        return index < kBmpFourBytes ? forms[kPairs + index] : kNone;
    }

    // Whether the character at q goes the fast path (and so is no mark).
    bool Plain(const std::uint8_t* q) const {
        std::size_t length;
        return q[0] < 0x80 || At(q, length).size != 0;
    }

    // Copies the ASCII at i a block at a time (bytes beyond it are overwritten later). False when
    // it stopped before the character after it, or with the composite check before its last one.
    bool Ascii(std::size_t& i, char*& o) const {
        const Block16 block(p + i);
        block.Copy(o);
        std::size_t run = block.AllAscii() ? 16 : block.AsciiPrefix();
        const bool plain = Plain(p + i + run);
        run -= compositeCheck && !plain ? 1 : 0;
        o += run;
        i += run;
        return plain;
    }

    // Writes the characters at i up to end, each looked at once as the one after the current (so
    // that the careful path gets one with a mark after it), then written. False when it stopped
    // before a character for the careful path.
    bool Chars(std::size_t& i, std::size_t end, char*& o) const {
        std::size_t length = 0;
        const CharBytes* form = &At(p + i, length);
        while (form->size != 0) {
            const std::uint8_t* q = p + i + length;
            std::size_t nextLength = 0;
            const CharBytes* next = q[0] < 0x80 ? &kNone : &At(q, nextLength);
            if (compositeCheck && q[0] >= 0x80 && next->size == 0) {
                return false;
            }
            const std::size_t size = form->size;
            std::memcpy(o, form->bytes, 4); // the fourth byte is overwritten next
            o += size;
            i += length;
            if (q[0] < 0x80 || i >= end) {
                return true;
            }
            form = next;
            length = nextLength;
        }
        return false;
    }
};

// Gb18030 text to a code page other than 936: see AppendGb18030AsMultiByte.
void AppendGb18030AsOther(CodePage cp, std::string_view text, bool compositeCheck, std::string& out,
                          Replacements& missing) {
    const Gb18030Source src{TableFor(CodePage::Gb18030), BytesOf(text), text.size()};
    const TextRuns runs{src.p, TextFormsIn(cp), compositeCheck};
    const std::size_t n = src.n;
    out.reserve(out.size() + n);
    CodePageEncoder enc(TableFor(cp), false, out, missing);
    Writer<char>& w = enc.writer();
    char* o = w.Get();
    for (std::size_t i = 0; i < n;) {
        o = w.Room(o);
        // As much text as fits the block: a character of two or four bytes takes three at most,
        // and each write may put up to sixteen bytes beyond its own.
        const std::size_t from = i;
        const std::size_t end =
            n > kTail + i ? i + std::min(n - kTail - i, (w.Left(o) - 16) / 3 * 2) : i;
        while (i < end && (src.p[i] < 0x80 ? runs.Ascii(i, o) : runs.Chars(i, end, o))) {
        }
        if (i < end || end == from) {
            i = enc.PutAt(o, src, i, compositeCheck);
        }
    }
    w.Set(o);
}

} // namespace

void detail::AppendGb18030AsOtherOneByOne(CodePage cp, std::string_view text, bool compositeCheck,
                                          std::string& out, Replacements& missing) {
    const Gb18030Source src{TableFor(CodePage::Gb18030), BytesOf(text), text.size()};
    EncodeCodePage(TableFor(cp), false, src, compositeCheck, out, missing);
}

void AppendGb18030AsMultiByte(CodePage cp, std::string_view text, bool compositeCheck,
                              std::string& out, Replacements* lost) {
    Replacements missing;
    if (cp == CodePage::Gbk || cp == CodePage::Gb18030) {
        AppendGb18030AsGbk(text, compositeCheck, out, missing);
    } else {
        AppendGb18030AsOther(cp, text, compositeCheck, out, missing);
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

// Rewrites the characters whose code changes on the way, behind what `out` holds; everything else,
// bad bytes too, is copied. In `lost`: from GB18030 the single bytes it lacks, to it the
// private-use characters that are written with the code of the character they stood for (see
// TextToGb18030).
void Remap(std::string_view bytes, Way way, bool fast, std::string& out, Replacements& lost) {
    const Table& t = TableFor(CodePage::Gb18030);
    const CodeMap& map = way == Way::ToGb18030 ? t.toGb18030 : t.fromGb18030;
    const std::vector<bool>& mappedFour =
        way == Way::ToGb18030 ? t.toGb18030Four : t.fromGb18030Four;
    const std::uint8_t* p = BytesOf(bytes);
    const std::size_t n = bytes.size();
    out.reserve(out.size() + n + n / 8);
    Writer<char> w(out);
    char* o = w.Get();
    // The length of the character at q, which starts with a byte of 0x80 or above, where it stays
    // as it is; 0 where it is looked at closely below. Reads four bytes.
    const auto same = [&](const std::uint8_t* q) -> std::size_t {
        if (q[0] - 0x81u >= 0x7Eu) {
            return 0;
        }
        if (const unsigned code = q[0] << 8 | q[1]; t.toUnicode[code] != 0) {
            return t.differs[code] ? 0 : 2;
        }
        if (q[1] - 0x30u >= 10u || q[2] - 0x81u >= 0x7Eu || q[3] - 0x30u >= 10u) {
            return 0;
        }
        const std::uint32_t index = FourByteIndex(q);
        return index < kBmpFourBytes && t.fourByteChar[index] != 0 && !mappedFour[index] ? 4 : 0;
    };
    // The character at i, looked at closely; returns the position after it.
    const auto one = [&](std::size_t i) {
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
            PutFourByte(o, FourByteIndexOf(t, kReplacementChar));
            lost.Add(i, 0);
            return next;
        }
        const bool candidate = next - i == 4 || (code < 0x10000 && t.differs[code]);
        if (const auto* to = candidate ? Find(map, code) : nullptr; to != nullptr) {
            const std::uint32_t mapped = to->second;
            const int size = mapped < 0x100 ? 1 : mapped < 0x10000 ? 2 : 4;
            for (int k = size - 1; k >= 0; --k) {
                *o++ = static_cast<char>(mapped >> (8 * k) & 0xFF);
            }
        } else {
            if (way == Way::ToGb18030 && next - i == 2 && candidate &&
                Find(t.fromGb18030, code) != nullptr) {
                lost.Add(i, c);
            }
            std::memcpy(o, p + i, next - i);
            o += next - i;
        }
        return next;
    };
    // ASCII (which no edition codes otherwise) a block at a time and the characters that stay as
    // they are one lookup each; what remains, and the last few bytes, closely.
    constexpr std::size_t kTail = 16;
    for (std::size_t i = 0; i < n;) {
        o = w.Room(o);
        const std::size_t from = i;
        const std::size_t end =
            fast && n > kTail + i ? i + std::min(n - kTail - i, w.Left(o) - 32) : i;
        while (i < end) {
            if (p[i] < 0x80) {
                const Block16 block(p + i);
                const std::size_t run = block.AllAscii() ? 16 : block.AsciiPrefix();
                block.Copy(o);
                o += run;
                i += run;
                continue;
            }
            const std::size_t length = same(p + i);
            if (length == 0) {
                break;
            }
            std::memcpy(o, p + i, 4); // bytes beyond the character are overwritten
            o += length;
            i += length;
        }
        if (i < end || end == from) {
            o = w.Room(o);
            i = one(i);
        }
    }
    w.Set(o);
}

} // namespace

std::string TextToGb18030(std::string_view text, Replacements* lost) {
    Replacements written;
    std::string bytes;
    Remap(text, Way::ToGb18030, true, bytes, written);
    Count(lost, written);
    return bytes;
}

std::string Gb18030ToText(std::string_view bytes, Replacements* lost) {
    Replacements missing;
    std::string text;
    Remap(bytes, Way::FromGb18030, true, text, missing);
    Count(lost, missing);
    return text;
}

std::string detail::RemapOneByOne(std::string_view bytes, bool toGb18030, Replacements& lost) {
    std::string out;
    Remap(bytes, toGb18030 ? Way::ToGb18030 : Way::FromGb18030, false, out, lost);
    return out;
}

} // namespace qinghe::codec
