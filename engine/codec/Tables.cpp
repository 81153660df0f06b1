// The code page tables generated at build time, spread out for lookup on first use.
#include "engine/codec/CodecDetail.h"

#include <algorithm>
#include <iterator>

namespace qinghe::codec {

using namespace detail;

namespace {

// The generated tables: codes code .. code + count - 1 stand for first .. first + count - 1.
struct CodeRun {
    std::uint32_t code; // a code page code, or a four-byte index
    std::uint16_t count;
    char16_t first;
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
    t.toGb18030Four.assign(kBmpFourBytes, false);
    t.fromGb18030Four.assign(kBmpFourBytes, false);
    // The linear index of a four-byte code packed as its bytes, or kBmpFourBytes.
    const auto bmpIndex = [](std::uint32_t code) {
        if (code < 0x1000000) {
            return kBmpFourBytes;
        }
        const std::uint8_t bytes[] = {
            static_cast<std::uint8_t>(code >> 24), static_cast<std::uint8_t>(code >> 16 & 0xFF),
            static_cast<std::uint8_t>(code >> 8 & 0xFF), static_cast<std::uint8_t>(code & 0xFF)};
        return std::min(FourByteIndex(bytes), kBmpFourBytes);
    };
    for (const auto& [text, gb18030] : kToGb18030) {
        t.toGb18030.emplace_back(text, gb18030);
        t.fromGb18030.emplace_back(gb18030, text);
        for (const std::uint32_t code : {text, gb18030}) {
            if (code < 0x10000) {
                t.differs[code] = true;
            }
        }
        if (const std::uint32_t index = bmpIndex(text); index < kBmpFourBytes) {
            t.toGb18030Four[index] = true;
        }
        if (const std::uint32_t index = bmpIndex(gb18030); index < kBmpFourBytes) {
            t.fromGb18030Four[index] = true;
        }
    }
    std::sort(t.fromGb18030.begin(), t.fromGb18030.end());
}

template <std::size_t L, std::size_t N = 0>
Table MakeTable(const CodeRun* codes, std::size_t runs, const std::uint8_t (&leads)[L],
                const std::array<std::uint16_t, N>& decodeOnly = {}) {
    Table t;
    for (const CodeRun* run = codes; run != codes + runs; ++run) {
        for (unsigned k = 0; k < run->count; ++k) {
            const std::uint32_t code = run->code + k;
            const auto c = static_cast<char16_t>(run->first + k);
            if (code >= 0x10000) {
                // EUC-JP's JIS X 0212, after the byte 8F: no character has another code.
                t.threeByteChar.resize(0x10000);
                t.threeByteOf.resize(0x10000);
                t.threeByteChar[code & 0xFFFF] = c;
                t.threeByteOf[c] = static_cast<std::uint16_t>(code & 0xFFFF);
                continue;
            }
            t.toUnicode[code] = c;
            if (code >= 0x100) {
                t.isTrail[code & 0xFF] = true;
            }
        }
    }
    // A lead byte with a trail byte is one sequence, also where no character has that lead byte.
    // EUC-JP's 8F leads three bytes, which NextChar reads apart.
    for (const std::uint8_t lead : leads) {
        t.isLead[lead] = !(lead == kSingleShift3 && !t.threeByteChar.empty());
    }
    // Encoding keeps round-trip mappings only. Decoding also keeps the codes that duplicate
    // another code's character (950 has ten, 932 hundreds), as the Windows tables decode them.
    std::vector<bool> onlyDecoded(0x10000, false);
    for (const std::uint16_t code : decodeOnly) {
        onlyDecoded[code] = true;
    }
    for (unsigned code = 1; code < 0x10000; ++code) {
        const char16_t u = t.toUnicode[code];
        if (u != 0 && !onlyDecoded[code]) {
            t.fromUnicode[u] = static_cast<std::uint16_t>(code);
        }
        if (u != 0) {
            CharBytes& f = t.toUtf8[code];
            char* o = f.bytes;
            PutUtf8(o, u);
            f.size = static_cast<std::uint8_t>(o - f.bytes);
        }
    }
    return t;
}

} // namespace

const Table& detail::TableFor(CodePage cp) {
    // Function-local statics: built on first use, thread-safe.
    switch (cp) {
    case CodePage::Big5: {
        static const Table big5 =
            MakeTable(k950Codes, std::size(k950Codes), k950Leads, k950DecodeOnly);
        return big5;
    }
    case CodePage::ShiftJis: {
        static const Table shiftJis =
            MakeTable(k932Codes, std::size(k932Codes), k932Leads, k932DecodeOnly);
        return shiftJis;
    }
    case CodePage::Uhc: {
        static const Table uhc =
            MakeTable(k949Codes, std::size(k949Codes), k949Leads, k949DecodeOnly);
        return uhc;
    }
    case CodePage::EucJp: {
        static const Table eucJp = MakeTable(kEucJpCodes, std::size(kEucJpCodes), kEucJpLeads);
        return eucJp;
    }
    default:
        break;
    }
    static const Table gbk = [] {
        Table t = MakeTable(k936Codes, std::size(k936Codes), k936Leads, k936DecodeOnly);
        AddFourByteCodes(t);
        return t;
    }();
    return gbk;
}

std::span<const Composition> detail::Compositions() {
    return kCompositions;
}

std::span<const StepRun> detail::StepRunsFor(SampleEncoding encoding) {
    switch (encoding) {
    case SampleEncoding::ShiftJis:
        return kShiftJisSteps;
    case SampleEncoding::EucKr:
        return kEucKrSteps;
    default:
        return kEucJpSteps;
    }
}

unsigned EncodeChar(CodePage cp, char32_t c) {
    if (c < 0x80) {
        return static_cast<unsigned>(c);
    }
    const Table& t = TableFor(cp);
    if (c >= 0x10000) {
        return 0;
    }
    const unsigned three = ThreeByteCode(t, c);
    return three != 0 ? kSingleShift3 << 16 | three : t.fromUnicode[c];
}

char32_t DecodeChar(CodePage cp, unsigned code) {
    if (code < 0x80) {
        return code;
    }
    const Table& t = TableFor(cp);
    if (code < 0x10000) {
        return t.toUnicode[code];
    }
    return code >> 16 == kSingleShift3 && !t.threeByteChar.empty() ? t.threeByteChar[code & 0xFFFF]
                                                                   : 0;
}

} // namespace qinghe::codec
