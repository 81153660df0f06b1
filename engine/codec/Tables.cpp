// The code page tables generated at build time, spread out for lookup on first use.
#include "engine/codec/CodecDetail.h"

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

} // namespace

const Table& detail::TableFor(CodePage cp) {
    // Function-local statics: built on first use, thread-safe.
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
    return c < 0x10000 ? TableFor(cp).fromUnicode[c] : 0;
}

char32_t DecodeChar(CodePage cp, unsigned code) {
    if (code < 0x80) {
        return code;
    }
    return code < 0x10000 ? TableFor(cp).toUnicode[code] : 0;
}

} // namespace qinghe::codec
