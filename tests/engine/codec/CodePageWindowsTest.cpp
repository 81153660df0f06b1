// The program's own 936 and 950 tables against the national-language functions of the system it
// runs on: every code, both ways, exact mappings only (no best fit).
#include "engine/codec/CodePage.h"

#include <string>
#include <windows.h>

#include <gtest/gtest.h>

namespace qinghe::codec {
namespace {

// The character Windows decodes a code to, or 0 when it calls the code invalid.
char16_t WindowsDecode(UINT codePage, unsigned code) {
    char bytes[2];
    int n = 0;
    if (code >= 0x100) {
        bytes[n++] = static_cast<char>(code >> 8);
    }
    bytes[n++] = static_cast<char>(code & 0xFF);
    wchar_t units[4];
    const int len = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, n, units, 4);
    return len == 1 ? static_cast<char16_t>(units[0]) : 0;
}

// The code Windows encodes a character to without best fit, or 0 when it has none.
unsigned WindowsEncode(UINT codePage, char16_t c) {
    const wchar_t unit = c;
    char bytes[4];
    BOOL defaulted = FALSE;
    const int len = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes,
                                        sizeof bytes, nullptr, &defaulted);
    if (defaulted || len < 1 || len > 2) {
        return 0;
    }
    return len == 1
               ? static_cast<unsigned char>(bytes[0])
               : static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]);
}

TEST(CodePageWindowsTest, TablesMatchTheSystemExhaustive) {
    for (const auto& [cp, codePage] :
         {std::pair{CodePage::Gbk, 936u}, std::pair{CodePage::Big5, 950u}}) {
        SCOPED_TRACE(codePage);
        std::string differences;
        for (unsigned code = 0x80; code < 0x10000; ++code) {
            if (code >= 0x100 && code < 0x8100) {
                continue; // no lead byte there
            }
            const char16_t theirs = WindowsDecode(codePage, code);
            const char16_t ours = static_cast<char16_t>(DecodeChar(cp, code));
            if (theirs != ours) {
                differences += " " + std::to_string(code);
            }
        }
        // Byte 0xFF: the program's tables read it as a private-use character (U+F8F5 in 936,
        // U+F8F8 in 950) where Windows has nothing.
        EXPECT_EQ(differences, " 255");
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000) {
                continue;
            }
            const unsigned theirs = WindowsEncode(codePage, static_cast<char16_t>(c));
            ASSERT_EQ(theirs, EncodeChar(cp, c)) << std::hex << unsigned(c);
        }
    }
}

} // namespace
} // namespace qinghe::codec
