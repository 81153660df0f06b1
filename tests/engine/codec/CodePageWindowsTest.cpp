// The program's own tables of code pages 936, 950, 932 and 949 against the national-language
// functions of the system it runs on: every code, both ways, exact mappings only (no best fit).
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
    // The single bytes the system decodes to private-use characters only without
    // MB_ERR_INVALID_CHARS (and encodes back): the program's tables read them so too, the strict
    // call here calls them invalid.
    struct System {
        CodePage cp;
        UINT codePage;
        const char* strictOnly;
    };
    for (const System& system :
         {System{CodePage::Gbk, 936, " 255"}, System{CodePage::Big5, 950, " 255"},
          System{CodePage::ShiftJis, 932, " 160 253 254 255"},
          System{CodePage::Uhc, 949, " 255"}}) {
        SCOPED_TRACE(system.codePage);
        std::string differences;
        for (unsigned code = 0x80; code < 0x10000; ++code) {
            if (code >= 0x100 && code < 0x8100) {
                continue; // no lead byte there
            }
            const char16_t theirs = WindowsDecode(system.codePage, code);
            const char16_t ours = static_cast<char16_t>(DecodeChar(system.cp, code));
            if (theirs != ours) {
                differences += ' ';
                differences += std::to_string(code);
            }
        }
        EXPECT_EQ(differences, system.strictOnly);
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000) {
                continue;
            }
            const unsigned theirs = WindowsEncode(system.codePage, static_cast<char16_t>(c));
            ASSERT_EQ(theirs, EncodeChar(system.cp, c)) << std::hex << unsigned(c);
        }
    }
}

} // namespace
} // namespace qinghe::codec
