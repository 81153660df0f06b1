// Conversions between the Windows code pages 936 (GBK) and 950 (Big5), UTF-8 and UTF-16, with the
// behaviour of the Windows national-language functions the program was designed around.
//
// Tables for 936 and 950 come from ICU's exact Windows mappings ("windows-936-2000",
// "windows-950-2000"), built once on first use; conversions are table lookups.
// Nothing here throws, prints or fails as a whole: what cannot be converted is replaced.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qinghe::platform {

enum class CodePage { Gbk = 936, Big5 = 950 };

// Counts what a conversion had to replace (0 = lossless).
struct Replacements {
    std::size_t count = 0;
};

// Code page bytes to UTF-16 (host-order code units). A byte sequence that is not valid in the code
// page becomes U+003F "?"; an ASCII byte after a stray lead byte is kept as itself. Zero bytes
// become zero units. No best-fit: only the exact table.
std::u16string MultiByteToUtf16(CodePage cp, std::string_view bytes, Replacements* lost = nullptr);

// UTF-16 to code page bytes. A character the code page lacks becomes its default character "?"
// (one per character; a surrogate pair is one character; an unpaired surrogate is one).
// With compositeCheck, a base character followed by combining marks becomes the precomposed
// character where the code page has one.
std::string Utf16ToMultiByte(CodePage cp, std::u16string_view units, bool compositeCheck,
                             Replacements* lost = nullptr);

// UTF-8 to UTF-16: malformed input becomes U+FFFD per maximal subpart.
std::u16string Utf8ToUtf16(std::string_view bytes, Replacements* lost = nullptr);

// UTF-16 to UTF-8: an unpaired surrogate becomes EF BF BD.
std::string Utf16ToUtf8(std::u16string_view units, Replacements* lost = nullptr);

// The two-byte sequence of a character in the code page, or 0 when it has none; for script tables.
// (Looked up in the same exact tables as the conversions above.)
unsigned EncodeChar(CodePage cp, char32_t c);
// The character a code page sequence (one byte below 0x80, or lead << 8 | trail) stands for,
// or 0 when it is not a valid sequence.
char32_t DecodeChar(CodePage cp, unsigned code);

} // namespace qinghe::platform
