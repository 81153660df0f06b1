// The command line's own surroundings: its arguments and its standard streams.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qinghe::platform {

// The program's arguments in UTF-8. On Windows they come from the UTF-16 command line, so that
// any name survives whatever the code page; elsewhere they are argv as given.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard input and output carry bytes unchanged: no line-end translation on Windows.
void UseBinaryStandardStreams();

// Standard output and standard error for UTF-8 text. Where one is a Windows console the text is
// written to it as UTF-16 (Chinese shows in any console code page). Redirected to a file or a pipe
// on Windows, it is written in the code page that the programs reading it expect
// (RedirectedTextCodePage: the console's, else the ANSI code page), a character that code page
// lacks as its code, "<U+00E9>" (TextInCodePage); or in UTF-8 after WriteTextInUtf8(). Elsewhere
// it goes out as UTF-8 bytes.
std::ostream& StandardOutput();
std::ostream& StandardError();

// Standard output for bytes that go out as they are, whatever it is: the converted text of "-".
std::ostream& StandardOutputBytes();

// From now on, text redirected to a file or a pipe is written in UTF-8 on Windows too.
void WriteTextInUtf8();

// Whether standard error is a terminal that acts on escape sequences, so that a progress line can
// be cleared with one. On Windows, a console where virtual-terminal processing could be turned on
// (older consoles refuse it); elsewhere, any terminal.
bool ErrorTakesEscapes();

} // namespace qinghe::platform
