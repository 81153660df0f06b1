// Writes the code page tables of the program from ICU's converters and normalizer, at build time,
// so that the programs themselves need no ICU:
//   - the exact mappings of Windows code pages 936, 950, 932 and 949 (no best fit), which codes
//     only decode because another code of the same character is the one that converts back, and
//     which bytes lead a pair;
//   - EUC-JP as the C library's iconv and the Unicode consortium's JIS X 0208 and JIS X 0212
//     tables have it;
//   - GB18030's four-byte codes for the characters 936 lacks, and the codes where real GB18030
//     (its current edition, whichever edition ICU's converter follows) differs from 936 extended
//     that way;
//   - the runs of a base character and combining marks whose composed form (NFC) is one
//     character of one of those code pages;
//   - Shift_JIS, EUC-KR and EUC-JP as byte-by-byte steps that decode exactly as ICU does,
//     replacement characters included, for recognising those encodings.
//
//   code_page_table_gen <output file>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/uvernum.h>

namespace {

[[noreturn]] void Fail(const std::string& why) {
    std::cerr << "code_page_table_gen: " << why << "\n";
    std::exit(1);
}

UConverter* Open(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name, &err);
    if (U_FAILURE(err)) {
        Fail(std::string("ICU has no converter ") + name);
    }
    return cnv;
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// One code page's exact mappings: code (a byte, lead << 8 | trail, or for EUC-JP's JIS X 0212
// 0x8F0000 | second << 8 | third) to character and back.
struct Mappings {
    std::vector<char16_t> toUnicode = std::vector<char16_t>(0x10000, 0);
    std::vector<char16_t> threeByte = std::vector<char16_t>(0x10000, 0); // EUC-JP: after 8F
    std::vector<std::uint32_t> fromUnicode = std::vector<std::uint32_t>(0x10000, 0);

    char16_t Decode(std::uint32_t code) const {
        return code < 0x10000 ? toUnicode[code] : threeByte[code & 0xFFFF];
    }
};

// Bytes below 0x80 are ASCII in every code page here, as the conversions take them (ICU's IBM
// tables would swap a few controls).
void AddAscii(Mappings& m) {
    for (unsigned b = 1; b < 0x80; ++b) {
        m.toUnicode[b] = static_cast<char16_t>(b);
        m.fromUnicode[b] = b;
    }
}

// The character ICU decodes some bytes to without substitution, or 0.
char16_t DecodeExactly(UConverter* cnv, const char* bytes, int32_t n) {
    UErrorCode e = U_ZERO_ERROR;
    UChar units[4];
    ucnv_resetToUnicode(cnv);
    const int32_t len = ucnv_toUChars(cnv, units, 4, bytes, n, &e);
    return U_SUCCESS(e) && len == 1 ? units[0] : 0;
}

// Stop at anything unmapped: no substitution character and no best-fit fallbacks.
void StopAtUnmapped(UConverter* cnv) {
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFallback(cnv, false);
}

// Single bytes Windows maps where ICU's table has nothing.
struct Addition {
    unsigned code;
    char16_t c;
};

Mappings ExactMappings(const char* icuName, std::initializer_list<Addition> additions = {}) {
    Mappings m;
    AddAscii(m);
    UConverter* cnv = Open(icuName);
    StopAtUnmapped(cnv);
    for (unsigned b = 0x80; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        m.toUnicode[b] = DecodeExactly(cnv, &byte, 1);
    }
    for (const Addition& added : additions) {
        if (m.toUnicode[added.code] != 0) {
            Fail(std::string(icuName) + " maps " + Hex(added.code) + " already");
        }
        m.toUnicode[added.code] = added.c;
    }
    for (unsigned lead = 0x81; lead < 0x100; ++lead) {
        if (m.toUnicode[lead] != 0) {
            continue; // a single-byte character never leads a pair
        }
        for (unsigned trail = 1; trail < 0x100; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            m.toUnicode[lead << 8 | trail] = DecodeExactly(cnv, pair, 2);
        }
    }
    // Encoding keeps round-trip mappings only.
    for (unsigned c = 0x80; c < 0x10000; ++c) {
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
        const unsigned code =
            len == 1 ? static_cast<unsigned char>(out[0])
                     : static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]);
        if (m.toUnicode[code] == c) {
            m.fromUnicode[c] = code;
        }
    }
    for (const Addition& added : additions) {
        m.fromUnicode[added.c] = added.code;
    }
    ucnv_close(cnv);
    return m;
}

// EUC-JP as the C library's iconv has it: ASCII, the C1 controls, half-width katakana after 8E,
// JIS X 0208 and, after 8F, JIS X 0212, both as the Unicode consortium's tables map them. ICU's
// EUC-JP decodes all of these; of its vendor extensions (NEC's row 13, IBM's rows 89 to 92, and
// the like in JIS X 0212) none is taken, and six symbols are mapped as those tables have them, not
// to the full-width forms of Windows. Every character has one code.
Mappings EucJpMappings() {
    constexpr Addition kStandard[] = {{0xA1C1, u'\u301C'}, {0xA1C2, u'\u2016'},
                                      {0xA1DD, u'\u2212'}, {0xA1F1, u'\u00A2'},
                                      {0xA1F2, u'\u00A3'}, {0xA2CC, u'\u00AC'}};
    constexpr char16_t kIcus[] = {u'\uFF5E', u'\u2225', u'\uFF0D', u'\uFFE0', u'\uFFE1', u'\uFFE2'};
    Mappings m;
    AddAscii(m);
    UConverter* cnv = Open("EUC-JP");
    StopAtUnmapped(cnv);
    for (unsigned b = 0x80; b < 0xA0; ++b) {
        const char byte = static_cast<char>(b);
        if (b != 0x8E && b != 0x8F) {
            m.toUnicode[b] = DecodeExactly(cnv, &byte, 1);
        }
    }
    for (unsigned trail = 0xA1; trail <= 0xDF; ++trail) {
        const char pair[2] = {'\x8E', static_cast<char>(trail)};
        m.toUnicode[0x8E00 | trail] = DecodeExactly(cnv, pair, 2);
    }
    // The rows the standards fill: JIS X 0208's 1 to 8 and 16 to 84, JIS X 0212's 1 to 77.
    auto standardRow = [](unsigned lead, bool x0212) {
        return x0212 ? lead <= 0xED : lead <= 0xA8 || (lead >= 0xB0 && lead <= 0xF4);
    };
    for (const bool x0212 : {false, true}) {
        for (unsigned first = 0xA1; first < 0xFF; ++first) {
            for (unsigned second = 0xA1; second < 0xFF && standardRow(first, x0212); ++second) {
                const char bytes[3] = {'\x8F', static_cast<char>(first), static_cast<char>(second)};
                const char16_t c = DecodeExactly(cnv, x0212 ? bytes : bytes + 1, x0212 ? 3 : 2);
                (x0212 ? m.threeByte : m.toUnicode)[first << 8 | second] = c;
            }
        }
    }
    ucnv_close(cnv);
    for (std::size_t k = 0; k < std::size(kStandard); ++k) {
        if (m.toUnicode[kStandard[k].code] != kIcus[k]) {
            Fail("ICU's EUC-JP maps " + Hex(kStandard[k].code) + " otherwise than expected");
        }
        m.toUnicode[kStandard[k].code] = kStandard[k].c;
    }
    for (std::uint32_t code = 0x80; code < 0x8F0000 + 0x10000; ++code) {
        if (code == 0x10000) {
            code = 0x8F0000;
        }
        if (const char16_t c = m.Decode(code); c != 0) {
            if (m.fromUnicode[c] != 0) {
                Fail("two EUC-JP codes for " + Hex(c));
            }
            m.fromUnicode[c] = code;
        }
    }
    return m;
}

// Codes code .. code + count - 1 stand for characters first .. first + count - 1.
void WriteCodeRuns(std::ostream& out, const char* name, const Mappings& m) {
    out << "constexpr CodeRun " << name << "[] = {\n";
    for (const std::uint32_t plane : {0u, 0x8F0000u}) {
        for (std::uint32_t code = plane + 1; code < plane + 0x10000;) {
            const char16_t first = m.Decode(code);
            if (first == 0) {
                ++code;
                continue;
            }
            unsigned count = 1;
            while (code + count < plane + 0x10000 && m.Decode(code + count) == first + count) {
                ++count;
            }
            out << "    {" << Hex(code) << ", " << count << ", " << Hex(first) << "},\n";
            code += count;
        }
    }
    out << "};\n";
}

// The codes that decode to a character whose own code is another (or none).
void WriteDecodeOnly(std::ostream& out, const char* name, const Mappings& m) {
    std::vector<unsigned> codes;
    for (unsigned code = 1; code < 0x10000; ++code) {
        if (const char16_t u = m.toUnicode[code]; u != 0 && m.fromUnicode[u] != code) {
            codes.push_back(code);
        }
    }
    out << "constexpr std::array<std::uint16_t, " << codes.size() << "> " << name << "{";
    for (unsigned code : codes) {
        out << Hex(code) << ", ";
    }
    out << "};\n";
}

// The bytes after which ICU waits for more: the code page's lead bytes, also where no character
// has that lead byte (a pair there is one bad sequence, not two).
void WriteLeadBytes(std::ostream& out, const char* name, const char* icuName) {
    UConverter* cnv = Open(icuName);
    out << "constexpr std::uint8_t " << name << "[] = {";
    for (unsigned b = 0x80; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        const char* source = &byte;
        UChar units[4];
        UChar* target = units;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_resetToUnicode(cnv);
        ucnv_toUnicode(cnv, &target, units + 4, &source, &byte + 1, nullptr, false, &err);
        if (U_SUCCESS(err) && target == units) {
            out << Hex(b) << ", ";
        }
    }
    out << "};\n";
    ucnv_close(cnv);
}

// GB18030's four-byte codes, numbered from 81 30 81 30: the BMP takes indexes up to 39419, the
// supplementary planes start at 90 30 81 30.
constexpr std::uint32_t kBmpFourBytes = 39420;
constexpr std::uint32_t kSupplementaryFourBytes = 189000;

std::uint32_t FourByteIndex(const std::uint8_t* q) {
    return ((static_cast<std::uint32_t>(q[0] - 0x81) * 10 + (q[1] - 0x30)) * 126 + (q[2] - 0x81)) *
               10 +
           (q[3] - 0x30);
}

std::uint32_t Packed(const std::uint8_t* code, int32_t len) {
    std::uint32_t value = 0;
    for (int32_t k = 0; k < len; ++k) {
        value = value << 8 | code[k];
    }
    return value;
}

std::uint32_t PackedFourByte(std::uint32_t index) {
    std::uint8_t q[4];
    q[3] = static_cast<std::uint8_t>(0x30 + index % 10);
    index /= 10;
    q[2] = static_cast<std::uint8_t>(0x81 + index % 126);
    index /= 126;
    q[1] = static_cast<std::uint8_t>(0x30 + index % 10);
    q[0] = static_cast<std::uint8_t>(0x81 + index / 10);
    return Packed(q, 4);
}

// The two-byte codes whose characters changed after GB18030-2005: older editions (and ICU before
// 73) read them as the private-use characters 936 has there, the current edition as the vertical
// forms and ideographs they always stood for. The last six are ideographs outside the BMP, which
// the standard leaves in private use but glibc's iconv reads as those ideographs; we read them as
// glibc does.
struct CurrentCode {
    std::uint16_t code;
    char32_t c;
};
constexpr CurrentCode kCurrentTwoByte[] = {
    {0xA6D9, 0xFE10},  {0xA6DA, 0xFE12},  {0xA6DB, 0xFE11},  {0xA6DC, 0xFE13},  {0xA6DD, 0xFE14},
    {0xA6DE, 0xFE15},  {0xA6DF, 0xFE16},  {0xA6EC, 0xFE17},  {0xA6ED, 0xFE18},  {0xA6F3, 0xFE19},
    {0xFE59, 0x9FB4},  {0xFE61, 0x9FB5},  {0xFE66, 0x9FB6},  {0xFE67, 0x9FB7},  {0xFE6D, 0x9FB8},
    {0xFE7E, 0x9FB9},  {0xFE90, 0x9FBA},  {0xFEA0, 0x9FBB},  {0xFE51, 0x20087}, {0xFE52, 0x20089},
    {0xFE53, 0x200CC}, {0xFE6C, 0x215D7}, {0xFE76, 0x2298F}, {0xFE91, 0x241FE},
};

// GB18030's four-byte codes of the BMP characters 936 lacks, and where real GB18030 codes a
// character of this extended 936 differently (the euro sign, private-use characters).
//
// The characters of kCurrentTwoByte are written with their two-byte codes, and so are the
// private-use characters 936 has there, which older editions wrote that way: their old readers
// get them back, the current ones the characters they stood for. In the text form a BMP one keeps
// the four-byte code older editions gave it, which is read as it too; one outside the BMP keeps
// its own.
void WriteFourByteCodes(std::ostream& out, const Mappings& gbk) {
    std::vector<char16_t> fourByteChar(kBmpFourBytes, 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> toGb18030;
    std::map<char16_t, std::uint32_t> fourByteOf;
    UConverter* cnv = Open("gb18030");
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    auto encode = [cnv](char16_t c, std::uint8_t* code) {
        UErrorCode e = U_ZERO_ERROR;
        const UChar unit = c;
        ucnv_resetFromUnicode(cnv);
        return ucnv_fromUChars(cnv, reinterpret_cast<char*>(code), 4, &unit, 1, &e);
    };

    // The BMP characters of kCurrentTwoByte and the private-use characters 936 has at their codes.
    std::map<char16_t, std::uint16_t> currentCode; // either: the two-byte code
    std::map<char16_t, char16_t> standsFor;        // either: the character of the current edition
    for (const auto& [code, c] : kCurrentTwoByte) {
        const char16_t privateUse = gbk.toUnicode[code];
        if (privateUse < 0xE000 || privateUse > 0xF8FF) {
            Fail("936 has no private-use character at " + Hex(code));
        }
        if (c >= 0x10000) {
            toGb18030.emplace_back(PackedFourByte(kSupplementaryFourBytes + (c - 0x10000)), code);
            continue;
        }
        currentCode[static_cast<char16_t>(c)] = currentCode[privateUse] = code;
        standsFor[static_cast<char16_t>(c)] = standsFor[privateUse] = static_cast<char16_t>(c);
    }
    // Where older editions put them: ICU reads those four-byte codes as the character in every
    // edition it follows (the current one as a fallback), or, were it to follow the standard's own
    // table, as the private-use character. Which edition it writes does not matter here.
    for (std::uint32_t index = 0; index < kBmpFourBytes; ++index) {
        const std::uint32_t packed = PackedFourByte(index);
        const char bytes[4] = {static_cast<char>(packed >> 24), static_cast<char>(packed >> 16),
                               static_cast<char>(packed >> 8), static_cast<char>(packed)};
        UChar unit[2];
        UErrorCode e = U_ZERO_ERROR;
        ucnv_resetToUnicode(cnv);
        if (ucnv_toUChars(cnv, unit, 2, bytes, 4, &e) != 1 || U_FAILURE(e)) {
            continue;
        }
        if (const auto it = standsFor.find(unit[0]); it != standsFor.end()) {
            if (fourByteOf.count(it->second) != 0) {
                Fail("two four-byte codes for " + Hex(it->second));
            }
            fourByteChar[index] = it->second;
            fourByteOf[it->second] = index;
            toGb18030.emplace_back(packed, currentCode[it->second]);
        }
    }

    std::vector<std::pair<char16_t, std::uint32_t>> twoByteNotIn936;
    for (unsigned c = 0x80; c < 0x10000; ++c) {
        if (U16_IS_SURROGATE(c)) {
            continue;
        }
        if (currentCode.count(static_cast<char16_t>(c)) != 0) {
            if (gbk.fromUnicode[c] == 0 && fourByteOf.count(static_cast<char16_t>(c)) == 0) {
                Fail("no older four-byte code for " + Hex(c));
            }
            continue; // done above, or a private-use character written as its 936 code
        }
        std::uint8_t code[4];
        int32_t len = encode(static_cast<char16_t>(c), code);
        if (const std::uint32_t own = gbk.fromUnicode[c]; own != 0) {
            if (len > 0 && Packed(code, len) != own) {
                toGb18030.emplace_back(own, Packed(code, len));
            }
            continue;
        }
        if (len == 2) {
            // GB18030 codes this character with two bytes that mean a private-use character in
            // 936; that character's four-byte code is free here, and the character takes it.
            twoByteNotIn936.emplace_back(static_cast<char16_t>(c), Packed(code, len));
            const char16_t stand = gbk.toUnicode[code[0] << 8 | code[1]];
            len = stand != 0 ? encode(stand, code) : 0;
        }
        if (len != 4) {
            continue;
        }
        const std::uint32_t index = FourByteIndex(code);
        if (index < kBmpFourBytes && fourByteChar[index] == 0) {
            fourByteChar[index] = static_cast<char16_t>(c);
            fourByteOf[static_cast<char16_t>(c)] = index;
        }
    }
    ucnv_close(cnv);
    for (const auto& [c, gb18030] : twoByteNotIn936) {
        if (const auto it = fourByteOf.find(c); it != fourByteOf.end()) {
            toGb18030.emplace_back(PackedFourByte(it->second), gb18030);
        }
    }
    std::sort(toGb18030.begin(), toGb18030.end());

    out << "// Four-byte indexes index .. index + count - 1 stand for first .. first + count - 1.\n"
        << "constexpr CodeRun kFourByteRuns[] = {\n";
    for (std::uint32_t index = 0; index < kBmpFourBytes;) {
        const char16_t first = fourByteChar[index];
        if (first == 0) {
            ++index;
            continue;
        }
        unsigned count = 1;
        while (index + count < kBmpFourBytes && fourByteChar[index + count] == first + count) {
            ++count;
        }
        out << "    {" << index << ", " << count << ", " << Hex(first) << "},\n";
        index += count;
    }
    out << "};\n"
        << "// Text form code, GB18030 code (bytes packed big-endian), sorted.\n"
        << "constexpr std::pair<std::uint32_t, std::uint32_t> kToGb18030[] = {\n";
    for (const auto& [text, gb18030] : toGb18030) {
        out << "    {" << Hex(text) << ", " << Hex(gb18030) << "},\n";
    }
    out << "};\n";
}

std::u16string Utf16Of(const std::u32string& chars) {
    std::u16string units;
    for (char32_t c : chars) {
        if (c < 0x10000) {
            units.push_back(static_cast<char16_t>(c));
        } else {
            units.push_back(U16_LEAD(c));
            units.push_back(U16_TRAIL(c));
        }
    }
    return units;
}

std::u32string Normalized(const UNormalizer2* form, const std::u32string& chars) {
    const std::u16string units = Utf16Of(chars);
    std::u16string out(units.size() * 4 + 8, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t len = unorm2_normalize(form, units.data(), static_cast<int32_t>(units.size()),
                                         out.data(), static_cast<int32_t>(out.size()), &err);
    if (U_FAILURE(err)) {
        Fail("the normalizer failed");
    }
    std::u32string result;
    for (int32_t i = 0; i < len;) {
        UChar32 c;
        U16_NEXT(out.data(), i, len, c);
        result.push_back(static_cast<char32_t>(c));
    }
    return result;
}

bool IsMark(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

// Every base character followed by one or more combining marks whose composed form is a single
// character of one of the code pages. Any other such run composes to something that holds a mark,
// which no code page has (checked here), so these runs are all that can compose into them.
void WriteCompositions(std::ostream& out, std::initializer_list<const Mappings*> codePages) {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
    if (U_FAILURE(err)) {
        Fail("ICU has no normalizer");
    }
    auto inTables = [&](char32_t c) {
        return c < 0x10000 &&
               std::any_of(codePages.begin(), codePages.end(),
                           [c](const Mappings* m) { return m->fromUnicode[c] != 0; });
    };
    // The decomposed forms of the code pages' characters: their first characters, the marks in
    // them, and the most marks one holds.
    std::vector<bool> starts(0x110000, false), usedMark(0x110000, false);
    std::size_t mostMarks = 0;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (!inTables(c)) {
            continue;
        }
        if (IsMark(c)) {
            Fail("a code page holds a combining mark; the composition table would be incomplete");
        }
        const std::u32string parts = Normalized(nfd, {c});
        if (parts.size() < 2) {
            continue;
        }
        starts[parts[0]] = true;
        for (std::size_t k = 1; k < parts.size(); ++k) {
            usedMark[parts[k]] = true;
        }
        mostMarks = std::max(mostMarks, parts.size() - 1);
    }
    // Bases: characters whose decomposed form starts like one of those and goes on with their
    // marks only. Marks: those whose decomposed form is made of such marks.
    std::vector<char32_t> bases, marks;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) {
            continue;
        }
        const std::u32string parts = Normalized(nfd, {c});
        const bool restUsed =
            std::all_of(parts.begin() + 1, parts.end(), [&](char32_t m) { return usedMark[m]; });
        if (IsMark(c)) {
            if (std::all_of(parts.begin(), parts.end(), [&](char32_t m) { return usedMark[m]; })) {
                marks.push_back(c);
            }
        } else if (starts[parts[0]] && restUsed) {
            bases.push_back(c);
        }
    }
    std::map<std::u32string, char32_t> composed;
    std::u32string run;
    auto extend = [&](auto&& self, std::size_t depth) -> void {
        for (char32_t m : marks) {
            run.push_back(m);
            if (const std::u32string form = Normalized(nfc, run);
                form.size() == 1 && inTables(form[0])) {
                composed[run] = form[0];
            }
            if (depth < mostMarks) {
                self(self, depth + 1);
            }
            run.pop_back();
        }
    };
    for (char32_t base : bases) {
        run.assign(1, base);
        extend(extend, 1);
    }
    out << "// A base character and up to " << mostMarks
        << " combining marks (0 ends a shorter run), and the one character they compose to.\n"
        << "constexpr Composition kCompositions[] = {\n";
    for (const auto& [chars, c] : composed) {
        if (chars.size() > 4) {
            Fail("a composition longer than the table's runs");
        }
        out << "    {{";
        for (std::size_t k = 0; k < 4; ++k) {
            out << (k < chars.size() ? Hex(chars[k]) : "0") << (k < 3 ? ", " : "");
        }
        out << "}, " << Hex(c) << "},\n";
    }
    out << "};\n";
}

// The steps of a stateless multi-byte decoder: in state s (0 before a character, one state per
// incomplete sequence after it), byte b either ends a character (Emit), ends an incomplete
// sequence (Next), or shows the sequence ill-formed after its first k bytes, which give one
// U+FFFD while decoding goes on after them (Illegal). Found by asking ICU about every sequence.
enum StepKind { Emit = 0, Next = 1, Illegal = 2 };
struct Step {
    StepKind kind;
    std::uint32_t value; // the character, the next state, or k
};

class StepFinder {
public:
    explicit StepFinder(const char* name) : cnv_(Open(name)) {}
    ~StepFinder() { ucnv_close(cnv_); }

    // Whether ICU waits for more bytes after these.
    bool Incomplete(const std::string& bytes) {
        ucnv_resetToUnicode(cnv_);
        UChar units[8];
        UChar* target = units;
        const char* source = bytes.data();
        UErrorCode err = U_ZERO_ERROR;
        ucnv_toUnicode(cnv_, &target, units + 8, &source, bytes.data() + bytes.size(), nullptr,
                       false, &err);
        return U_SUCCESS(err) && target == units;
    }

    // The characters of bytes as the program sees them: U+001A (ICU's substitute for a single
    // byte) and U+FFFD are both U+FFFD.
    std::u16string Decode(const std::string& bytes) {
        ucnv_resetToUnicode(cnv_);
        std::u16string units(bytes.size() * 2 + 4, u'\0');
        UErrorCode err = U_ZERO_ERROR;
        const int32_t len = ucnv_toUChars(cnv_, units.data(), static_cast<int32_t>(units.size()),
                                          bytes.data(), static_cast<int32_t>(bytes.size()), &err);
        if (U_FAILURE(err)) {
            Fail("decoding failed");
        }
        units.resize(static_cast<std::size_t>(len));
        for (char16_t& u : units) {
            if (u == 0x1A || U16_IS_SURROGATE(u)) {
                u = 0xFFFD;
            }
        }
        return units;
    }

    // What byte b does after the incomplete sequence prefix.
    Step StepAfter(const std::string& prefix, unsigned b, std::uint32_t& states,
                   std::vector<std::string>& prefixes) {
        const std::string bytes = prefix + static_cast<char>(b);
        if (Incomplete(bytes)) {
            prefixes.push_back(bytes);
            return {Next, states++};
        }
        const std::u16string whole = Decode(bytes + "A");
        if (whole.size() == 2 && whole[1] == u'A') {
            return {Emit, whole[0]};
        }
        // Two different followers, so that a match is no coincidence of one of them.
        for (std::size_t k = 1; k < bytes.size(); ++k) {
            if (Matches(bytes, k, "A") && Matches(bytes, k, "\xA4\xA2")) {
                return {Illegal, static_cast<std::uint32_t>(k)};
            }
        }
        Fail("a sequence whose decoding the step table cannot express");
    }

private:
    // Whether ICU decodes bytes + follower as U+FFFD for the first k bytes and the rest afresh.
    bool Matches(const std::string& bytes, std::size_t k, const std::string& follower) {
        std::u16string expected(1, u'\uFFFD');
        expected += Decode(bytes.substr(k) + follower);
        return Decode(bytes + follower) == expected;
    }

    UConverter* cnv_;
};

void WriteSteps(std::ostream& out, const char* name, const char* icuName) {
    StepFinder finder(icuName);
    std::vector<std::string> prefixes{""};
    std::uint32_t states = 1;
    std::vector<std::array<Step, 256>> table;
    for (std::size_t s = 0; s < prefixes.size(); ++s) {
        std::array<Step, 256> row;
        for (unsigned b = 0; b < 256; ++b) {
            row[b] = finder.StepAfter(prefixes[s], b, states, prefixes);
        }
        table.push_back(row);
    }
    // As runs: state, first and last byte, kind, value for the first byte (Emit and Next count
    // up along the run).
    out << "constexpr StepRun " << name << "[] = {\n";
    for (std::size_t s = 0; s < table.size(); ++s) {
        for (unsigned b = 0; b < 256;) {
            const Step first = table[s][b];
            unsigned last = b;
            const std::uint32_t step = first.kind == Illegal ? 0 : 1;
            while (last + 1 < 256 && table[s][last + 1].kind == first.kind &&
                   table[s][last + 1].value == first.value + step * (last + 1 - b)) {
                ++last;
            }
            out << "    {" << s << ", " << Hex(b) << ", " << Hex(last) << ", " << first.kind << ", "
                << Hex(first.value) << "},\n";
            b = last + 1;
        }
    }
    out << "};\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: code_page_table_gen <output file>\n";
        return 2;
    }
    const Mappings gbk = ExactMappings("windows-936-2000");
    const Mappings big5 = ExactMappings("windows-950-2000");
    // ICU's Windows-31J is Windows' 932 but for five single bytes Windows maps.
    const Mappings shiftJis = ExactMappings("ibm-943_P15A-2003", {{0x80, u'\u0080'},
                                                                  {0xA0, u'\uF8F0'},
                                                                  {0xFD, u'\uF8F1'},
                                                                  {0xFE, u'\uF8F2'},
                                                                  {0xFF, u'\uF8F3'}});
    const Mappings uhc = ExactMappings("windows-949-2000");
    const Mappings eucJp = EucJpMappings();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "// Generated by code_page_table_gen from ICU " U_ICU_VERSION ". Do not edit.\n"
        << "// Code page 936: codes code .. code + count - 1 stand for first .. first + count - "
           "1.\n";
    WriteCodeRuns(out, "k936Codes", gbk);
    WriteLeadBytes(out, "k936Leads", "windows-936-2000");
    WriteDecodeOnly(out, "k936DecodeOnly", gbk);
    WriteFourByteCodes(out, gbk);
    out << "// Code page 950, likewise.\n";
    WriteCodeRuns(out, "k950Codes", big5);
    WriteLeadBytes(out, "k950Leads", "windows-950-2000");
    WriteDecodeOnly(out, "k950DecodeOnly", big5);
    out << "// Code page 932 (Shift_JIS), likewise.\n";
    WriteCodeRuns(out, "k932Codes", shiftJis);
    WriteLeadBytes(out, "k932Leads", "ibm-943_P15A-2003");
    WriteDecodeOnly(out, "k932DecodeOnly", shiftJis);
    out << "// Code page 949 (EUC-KR and the Unified Hangul Code), likewise.\n";
    WriteCodeRuns(out, "k949Codes", uhc);
    WriteLeadBytes(out, "k949Leads", "windows-949-2000");
    WriteDecodeOnly(out, "k949DecodeOnly", uhc);
    out << "// EUC-JP, likewise; JIS X 0212 as 0x8F0000 | its two bytes.\n";
    WriteCodeRuns(out, "kEucJpCodes", eucJp);
    WriteLeadBytes(out, "kEucJpLeads", "EUC-JP");
    WriteCompositions(out, {&gbk, &big5, &shiftJis, &uhc, &eucJp});
    out << "// Decoding steps, for recognising Japanese and Korean text.\n";
    WriteSteps(out, "kShiftJisSteps", "Shift_JIS");
    // EUC-KR as 949, which the converter reads it as: Korean written on Windows holds the
    // Unified Hangul Code's syllables, which plain EUC-KR lacks.
    WriteSteps(out, "kEucKrSteps", "windows-949-2000");
    WriteSteps(out, "kEucJpSteps", "EUC-JP");
    out.close();
    if (!out) {
        std::cerr << "code_page_table_gen: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
