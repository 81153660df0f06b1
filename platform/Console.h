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
// written to it as UTF-16 (Chinese shows in any console code page, and the progress bar's escape
// sequences work); redirected, and elsewhere, it goes out as UTF-8 bytes.
std::ostream& StandardOutput();
std::ostream& StandardError();

} // namespace qinghe::platform
