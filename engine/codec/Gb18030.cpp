// The GB18030 form: four-byte sequences, the text form to code pages, real GB18030 both ways.
#include "engine/codec/CodecDetail.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qinghe::codec {

using namespace detail;

void AppendMultiByteAsGb18030(CodePage cp, std::string_view bytes, std::string& out,
                              Replacements* lost) {
    Replacements missing;
    const std::u16string units = MultiByteToUtf16(cp, bytes, &missing);
    Replacements none; // Gb18030 holds every character
    EncodeCodePage(TableFor(CodePage::Gb18030), true, SourceOf(units), false, out, none);
    Count(lost, missing);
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
    if (cp == CodePage::Gbk || cp == CodePage::Gb18030) {
        AppendGb18030AsGbk(text, compositeCheck, out, missing);
    } else {
        const Gb18030Source src{TableFor(CodePage::Gb18030), BytesOf(text), text.size()};
        EncodeCodePage(TableFor(cp), false, src, compositeCheck, out, missing);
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
