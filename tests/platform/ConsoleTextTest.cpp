#include "platform/ConsoleText.h"

#include <gtest/gtest.h>

namespace qinghe::platform {
namespace {

using namespace std::string_literals;

TEST(ConsoleTextTest, RedirectedTextTakesTheConsolesCodePageElseTheAnsiOne) {
    const struct {
        bool utf8;
        unsigned console; // 0: the process has no console
        unsigned expected;
    } cases[] = {
        {false, 936, 936},     {false, 437, 437}, // the console's, even where ANSI differs
        {false, 0, 1252},                         // no console: the ANSI code page
        {false, 65001, 65001}, {true, 936, 65001}, {true, 0, 65001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RedirectedTextCodePage(c.utf8, c.console, 1252), c.expected)
            << c.utf8 << " " << c.console;
    }
}

// A character split between two writes is held back until its last bytes come.
TEST(ConsoleTextTest, WholeCharactersStopBeforeAnUnfinishedOne) {
    const struct {
        std::string text;
        std::size_t whole;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\xE4\xB8\xAD", 4},        // 中
        {"a\xE4\xB8", 1},            // 中 without its last byte
        {"a\xE4", 1},                // and with its first only
        {"a\xF0\x9F\x98", 1},        // 😀 without its last byte
        {"a\xF0\x9F\x98\x80", 5},    // and whole
        {"a\xFF", 2},                // a byte that begins nothing waits for nothing
        {"\x80\x80\x80\x80\x80", 5}, // nor do stray continuation bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WholeCharacters(c.text), c.whole) << testing::PrintToString(c.text);
    }
}

// What a code page lacks is written as its code, and bytes that are no UTF-8 as their value: the
// text stays readable and nothing is silently dropped or turned into "?".
TEST(ConsoleTextTest, CharactersTheCodePageLacksAreWrittenAsTheirCodes) {
    // A stand-in for code page 936: ASCII and 中 (D6 D0), nothing else.
    const auto gbk = [](char32_t c) {
        return c < 0x80     ? std::string(1, static_cast<char>(c))
               : c == U'中' ? "\xD6\xD0"s
                            : std::string();
    };
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"中 abc\n", "\xD6\xD0 abc\n"},
        {"caf\xC3\xA9", "caf<U+00E9>"},              // é
        {"\xF0\x9F\x98\x80中", "<U+1F600>\xD6\xD0"}, // 😀, beyond the first plane
        {"a\0b"s, "a\0b"s},                          // a NUL is a character like any other
        {"\xFF"
         "a",
         "<0xFF>a"}, // not UTF-8
        {"\xE4\xB8"
         "a",
         "<0xE4><0xB8>a"},                      // a character cut short
        {"\xC0\xAF", "<0xC0><0xAF>"},           // an overlong "/"
        {"\xED\xA0\x80", "<0xED><0xA0><0x80>"}, // a surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextInCodePage(c.text, gbk), c.bytes) << testing::PrintToString(c.text);
    }
}

} // namespace
} // namespace qinghe::platform
