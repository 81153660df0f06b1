// Conversions between the Windows code pages 936 (GBK), 950 (Big5), 932 (Shift_JIS) and 949
// (EUC-KR and the Unified Hangul Code), EUC-JP, UTF-8 and UTF-16, with the behaviour of the Windows
// national-language functions (the same tables on every system), and the program's own lossless
// extension of 936.
//
// The tables are generated at build time from ICU's exact Windows mappings ("windows-936-2000",
// "windows-950-2000", "ibm-943_P15A-2003" with the five single bytes Windows adds, and
// "windows-949-2000"), its "EUC-JP" (brought to the C library's mapping), its "gb18030" (the
// four-byte sequences, brought to the current edition of GB18030) and its normalizer
// (compositions), so the programs need no ICU; they are spread out once on first use, and
// conversions are table lookups.
// Nothing here calls the operating system, prints or fails as a whole: what cannot be converted is
// replaced. (Only running out of memory throws, std::bad_alloc from the result string.)
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qinghe::codec {

// Gb18030 is code page 936 for every character 936 has, and GB18030's four-byte sequence
// (81..FE 30..39 81..FE 30..39; a 936 lead byte is never followed by 30..39) for every other
// Unicode scalar value: the program's internal text form, which holds any text without loss.
// The 105 characters that GB18030 codes with two bytes where 936 has a private-use character
// instead keep a four-byte code (see TextToGb18030): most the one GB18030 gives that private-use
// character; the 18 the current edition moved there (U+FE10..FE19, U+9FB4..9FBB) the one older
// editions gave them; six ideographs outside the BMP their own.
// Decoding Gbk does not know four-byte sequences; encoding to Gb18030 never replaces a character.
// ShiftJis is Windows' 932 and Uhc Windows' 949, a superset of EUC-KR. EucJp is EUC-JP as the C
// library's iconv has it: JIS X 0208, half-width katakana after the byte 8E and JIS X 0212 after
// 8F (three bytes), mapped as the Unicode consortium's JIS0208.TXT and JIS0212.TXT map them, with
// the C1 controls as single bytes; no vendor's extensions. (Its number is the one Windows gives
// EUC-JP, whose own table differs.)
enum class CodePage {
    Gbk = 936,
    Big5 = 950,
    Gb18030 = 54936,
    ShiftJis = 932,
    Uhc = 949,
    EucJp = 20932,
};

// The byte-order marks, recognised at the very start of a file and written there.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// What a conversion had to replace (count 0 = lossless), with the first few places.
struct Replacements {
    static constexpr std::size_t kKept = 3;
    struct At {
        std::size_t offset; // byte offset in the input where the character or bad sequence began
        char32_t character; // the character the target lacks; 0 for an ill-formed input sequence
    };
    std::size_t count = 0;
    std::array<At, kKept> first{};
    // Not a replacement: how many GB18030 four-byte sequences the input held, or the output was
    // given (Gb18030 only).
    std::size_t fourByteSequences = 0;

    void Add(std::size_t offset, char32_t character) {
        if (count < kKept) {
            first[count] = {offset, character};
        }
        ++count;
    }
    std::size_t Kept() const { return std::min(count, kKept); }
    // Adds another conversion's replacements, whose offsets are in the same input.
    void Merge(const Replacements& other) {
        for (std::size_t k = 0; k < other.Kept(); ++k) {
            Add(other.first[k].offset, other.first[k].character);
        }
        count += other.count - other.Kept();
        fourByteSequences += other.fourByteSequences;
    }
};

// Code page bytes to UTF-16 (host-order code units; a four-byte sequence of Gb18030 outside the
// BMP becomes a surrogate pair). A byte sequence that is not valid in the code page becomes
// U+003F "?": a lead byte with a byte that can be a trail byte (0x80 and above) as
// one "?", a stray lead byte before any other byte on its own, so that an ASCII byte after it (a
// line break, say) is kept as itself. Zero bytes become zero units. No best-fit: only the exact
// table.
std::u16string MultiByteToUtf16(CodePage cp, std::string_view bytes, Replacements* lost = nullptr);

// UTF-16 to code page bytes. A character the code page lacks becomes its default character "?"
// (one per character; a surrogate pair is one character; an unpaired surrogate is one), except
// in Gb18030, where it becomes its four-byte sequence and only an unpaired surrogate is replaced
// (by U+FFFD's sequence).
// With compositeCheck, a base character followed by combining marks becomes the precomposed
// character where the code page has one.
std::string Utf16ToMultiByte(CodePage cp, std::u16string_view units, bool compositeCheck,
                             Replacements* lost = nullptr);

// Whether c is a combining mark (Unicode general category M), which the composite check joins
// to the character before it.
bool IsCombiningMark(char32_t c);
// True for what shows as nothing or as a blank when it stands alone: combining marks, spaces other
// than U+0020, controls, format characters, private use, unassigned code points and the default
// ignorables.
bool ShowsAsNothing(char32_t c);

// UTF-8 to UTF-16: malformed input becomes U+FFFD per maximal subpart. (The same holds wherever
// UTF-8 is decoded below.)
std::u16string Utf8ToUtf16(std::string_view bytes, Replacements* lost = nullptr);

// UTF-16 to UTF-8: an unpaired surrogate becomes EF BF BD.
std::string Utf16ToUtf8(std::u16string_view units, Replacements* lost = nullptr);

// Direct conversions for whole files. Each gives exactly the bytes of the two-step conversion
// through UTF-16 above (and the same "lost > 0"), without the UTF-16 copy in between, and appends
// to `out` so that a caller can put a byte-order mark first. UTF-16 here is little-endian bytes,
// two per unit; a trailing odd byte is ignored. Sizes are 64-bit clean.
void AppendMultiByteAsUtf8(CodePage cp, std::string_view bytes, std::string& out,
                           Replacements* lost = nullptr);
void AppendMultiByteAsUtf16Le(CodePage cp, std::string_view bytes, std::string& out,
                              Replacements* lost = nullptr);
// Code page bytes (950, say) straight into Gb18030 text: nothing but bad sequences is replaced.
void AppendMultiByteAsGb18030(CodePage cp, std::string_view bytes, std::string& out,
                              Replacements* lost = nullptr);
void AppendUtf8AsMultiByte(CodePage cp, std::string_view utf8, bool compositeCheck,
                           std::string& out, Replacements* lost = nullptr);
// Gb18030 text to plain code page bytes (936, 950, 932, EUC-JP or 949). Each character the code
// page lacks becomes "?", except that with compositeCheck a run of combining marks is composed with
// the character before it where the code page has the precomposed character. For 936 every byte
// that is not part of a four-byte sequence is kept as it is, so text 936 holds (and even invalid
// bytes) comes out unchanged; for the others a byte sequence that is no character becomes "?" too.
// Offsets in `lost` are offsets in the text.
void AppendGb18030AsMultiByte(CodePage cp, std::string_view text, bool compositeCheck,
                              std::string& out, Replacements* lost = nullptr);
// True when Gb18030 text holds a four-byte sequence, that is a character code page 936 lacks.
// Fast on text without one (eight bytes at a time).
bool HoldsFourByteSequence(std::string_view text);
// Gb18030 text to real GB18030 bytes (the current edition, as glibc's iconv has it) and back. They
// differ only for the 189 characters GB18030 codes otherwise than code page 936 does (the euro
// sign, which 936 has at 0x80, private-use characters, and the characters of the text form's
// exception above); everything else, bytes that are no character included, is copied.
// The 24 private-use characters that older editions read at the two-byte codes now given to
// U+FE10..FE19, U+9FB4..9FBB and six ideographs outside the BMP have no code every current reader
// takes for them (glibc's iconv has none); they are written with those two-byte codes, as older
// editions wrote them: older readers get them back, current ones (and we) the characters they
// stood for. `lost` names them.
std::string TextToGb18030(std::string_view text, Replacements* lost = nullptr);
// The bytes 0x80 and 0xFF alone, which GB18030 does not have, become U+FFFD (in `lost`). The
// four-byte codes older editions gave U+FE10..FE19 and U+9FB4..9FBB still read as them.
std::string Gb18030ToText(std::string_view bytes, Replacements* lost = nullptr);

// For detection: when the bytes are well-formed UTF-8 holding at least one multi-byte sequence,
// the same as AppendUtf8AsMultiByte and true; otherwise false, with `out` and `lost` untouched.
// Gives up at the first ill-formed sequence, so that telling another encoding apart costs little.
bool AppendUtf8AsMultiByteIfUtf8(CodePage cp, std::string_view utf8, bool compositeCheck,
                                 std::string& out, Replacements* lost = nullptr);
// When the code page takes every character of the UTF-8 (none ill-formed, none it lacks), the
// same as AppendUtf8AsMultiByte and true; otherwise false, with `out` untouched. Gives up at the
// first character it cannot take.
bool AppendUtf8AsMultiByteIfWhole(CodePage cp, std::string_view utf8, bool compositeCheck,
                                  std::string& out);
void AppendUtf16LeAsMultiByte(CodePage cp, std::string_view utf16le, bool compositeCheck,
                              std::string& out, Replacements* lost = nullptr);
// The same with UTF-16 big endian (two bytes per unit, most significant first).
void AppendMultiByteAsUtf16Be(CodePage cp, std::string_view bytes, std::string& out,
                              Replacements* lost = nullptr);
void AppendUtf16BeAsMultiByte(CodePage cp, std::string_view utf16be, bool compositeCheck,
                              std::string& out, Replacements* lost = nullptr);
void AppendUtf8AsUtf16Le(std::string_view utf8, std::string& out, Replacements* lost = nullptr);
void AppendUtf16LeAsUtf8(std::string_view utf16le, std::string& out, Replacements* lost = nullptr);
void AppendUtf16BeAsUtf8(std::string_view utf16be, std::string& out, Replacements* lost = nullptr);

// True when the bytes are well-formed UTF-8 and hold at least one multi-byte sequence.
bool IsMultiByteUtf8(std::string_view bytes);

// How much of some bytes is UTF-8: well-formed multi-byte sequences, and ill-formed ones (each
// maximal subpart counts once). Counting stops once there are `enough` well-formed ones, or sixteen
// ill-formed ones and more than one for eight well-formed ones.
struct Utf8Counts {
    std::size_t multiByte = 0;
    std::size_t illFormed = 0;
};
Utf8Counts CountUtf8(std::string_view bytes, std::size_t enough = SIZE_MAX);

// The encodings a detector tries a sample in.
enum class SampleEncoding { Gb18030, Big5, Utf8, Utf16Le, Utf16Be, ShiftJis, EucKr, EucJp };

// The characters of a sample in an encoding; a byte sequence that is no character (or an
// unpaired surrogate) becomes U+FFFD, an incomplete one at the very end is left out.
std::u32string DecodeSample(SampleEncoding encoding, std::string_view bytes);

// The code of a character in the code page, from the same exact tables as the conversions above:
// its byte for a single-byte character, lead << 8 | trail for a double-byte one, and in EucJp
// 0x8F0000 | second << 8 | third for a three-byte one; 0 when the code page has none (and for
// U+0000). For script tables.
unsigned EncodeChar(CodePage cp, char32_t c);
// The character a code stands for (a single byte, lead << 8 | trail, or EucJp's three bytes), or
// 0 when the code is not a valid sequence. Several codes may stand for one character (950 has a few
// duplicates); EncodeChar gives the one that converts back.
char32_t DecodeChar(CodePage cp, unsigned code);

} // namespace qinghe::codec
