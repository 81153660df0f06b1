// qinghe-cli: the batch conversion from the command line.
#pragma once

#include <iosfwd>

namespace qinghe::cli {

// Runs the command line argv (argv[0] is the program name) and returns the exit status: 0 when
// every file was written (or detected), 1 when any file was skipped or failed or none was found,
// 2 for a usage error. "-" reads in and writes out; the summary goes to out, problems to err, and
// a progress bar to err when errIsTerminal. Never throws.
int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err, bool errIsTerminal = false);

} // namespace qinghe::cli
