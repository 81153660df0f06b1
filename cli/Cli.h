// qinghe-cli: the batch conversion from the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace qinghe::cli {

// Runs the command line argv (argv[0] is the program name) and returns the exit status: 0 when
// every file was written (or detected), 1 when any file was skipped or failed or none was found,
// 2 for a usage error. "-" reads in and writes out; the summary goes to out, problems to err, and
// a progress line to err when errIsTerminal and the run takes longer than a second. With
// processStreams, in and out are the process's own standard input and output (main's): where
// either is a regular file, "-" reads or writes that file in place instead of through a spool.
// Never throws.
int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err, bool errIsTerminal = false, bool processStreams = false);

// The progress line of a run on a terminal, as file `index` of `total` starts, after
// `elapsedMs` in which the files before it (bytesDone of them) were converted:
// "[#########.....................] 12/40 name  3.4 MB/s".
std::string ProgressLine(std::size_t index, std::size_t total, std::string_view name,
                         std::uint64_t bytesDone, std::int64_t elapsedMs);

} // namespace qinghe::cli
