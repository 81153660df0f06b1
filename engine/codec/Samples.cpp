// Detection samples decoded in each encoding a detector tries (Shift_JIS and EUC by steps).
#include "engine/codec/CodecDetail.h"

namespace qinghe::codec {

using namespace detail;

namespace {

// Shift_JIS, EUC-KR and EUC-JP, only to recognise them: their steps, spread out into one row of
// 256 per state.
enum StepKind : std::uint8_t { kEmit, kNext, kIllegal };
// Indexed by state * 256 + byte. For kEmit the value is the code point to output, for kNext the
// state to move to, and for kIllegal how many bytes to skip from where the sequence began.
struct Steps {
    std::vector<std::uint32_t> values;
    std::vector<std::uint8_t> kinds;
};

// Each run fills bytes first..last of one state's row, growing both vectors to reach that row, and
// a later run overwrites an earlier one's cells. Emit and next values rise by one per byte: a
// kEmit run in state 1 over 0x40..0x42 with value 0x3000 puts 0x3000, 0x3001 and 0x3002 at cells
// 320..322. An illegal run keeps one value throughout.
Steps SpreadSteps(std::span<const StepRun> runs) {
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

// Each table is built once, on the first call that needs any of them. Every encoding other than
// Shift_JIS and EUC-KR gets the EUC-JP steps.
const Steps& StepsFor(SampleEncoding encoding) {
    static const Steps shiftJis = SpreadSteps(StepRunsFor(SampleEncoding::ShiftJis));
    static const Steps eucKr = SpreadSteps(StepRunsFor(SampleEncoding::EucKr));
    static const Steps eucJp = SpreadSteps(StepRunsFor(SampleEncoding::EucJp));
    return encoding == SampleEncoding::ShiftJis ? shiftJis
           : encoding == SampleEncoding::EucKr  ? eucKr
                                                : eucJp;
}

// Decodes as ICU does: an incomplete sequence at the end gives one U+FFFD.
std::u32string DecodeBySteps(const Steps& steps, std::string_view bytes) {
    const std::uint8_t* p = BytesOf(bytes);
    const std::size_t n = bytes.size();
    std::u32string out;
    // Each character starts again from state 0 at i. An illegal step moves i by its count from the
    // sequence's start, not past every byte read, so any bytes beyond that count are read again as
    // the start of the next character.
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

} // namespace

std::u32string DecodeSample(SampleEncoding encoding, std::string_view bytes) {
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
            // A malformed character that runs to the end and starts with a lead byte is dropped
            // rather than replaced, unlike in the stepped encodings.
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
            // NextUtf8 has already moved i past the sequence. A malformed sequence is taken as cut
            // off and gives nothing when it runs to the end, begins with a lead byte and has fewer
            // than four bytes, such as E4 B8 at the end.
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
        // An odd last byte is ignored. A lead surrogate joins only a trail surrogate right after
        // it, so D83D DE00 gives U+1F600, while any other surrogate gives U+FFFD.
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

} // namespace qinghe::codec
