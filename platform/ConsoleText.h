// How the command line's text is put into bytes where it goes to a file or a pipe on Windows: the
// choice of code page and the writing of characters it lacks. Plain functions, the same on every
// system, so that they are tested everywhere.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qinghe::platform {

inline constexpr unsigned kUtf8CodePage = 65001;

// The code page of text written to a file or a pipe: UTF-8 when asked for, else the console's
// output code page (what `chcp` shows, and what `type` and `findstr` read), else, for a process
// without a console (consoleOutput 0), the ANSI code page.
unsigned RedirectedTextCodePage(bool utf8, unsigned consoleOutput, unsigned ansi);

// How many bytes at the start of UTF-8 text are whole characters: an unfinished sequence at its
// end waits for the rest of it.
std::size_t WholeCharacters(std::string_view utf8);

// UTF-8 text in a code page: each character as encode gives it, or, where encode gives nothing
// because the code page lacks the character, its code in angle brackets ("<U+00E9>", "<U+1F600>"),
// so that it stays readable; a byte that begins no UTF-8 character is written as "<0xFF>".
std::string TextInCodePage(std::string_view utf8,
                           const std::function<std::string(char32_t)>& encode);

} // namespace qinghe::platform
