// qinghe-cli: the batch conversion from the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Types.h"

namespace qinghe::cli {

// Where standard error shows a progress line: nowhere (a file, a pipe, a quick run), on a terminal
// that acts on escape sequences (the line is cleared with one), or on a console that does not
// (the line is written over with spaces).
enum class Progress { None, Escapes, Plain };

// Runs the command line argv (argv[0] is the program name) and returns the exit status: 0 when
// every file was written (or detected), 1 when any file was skipped or failed or none was found,
// 2 for a usage error. "-" reads in and writes out; the summary goes to out, problems to err, and
// a progress line to err as progress says once the run takes longer than a second. With
// processStreams, in and out are the process's own standard input and output (main's): where
// either is a regular file, "-" reads or writes that file in place instead of through a spool,
// the converted bytes of "-" go to platform::StandardOutputBytes(), never re-encoded as out's text
// may be, and --utf8 is passed on to the platform. Never throws.
int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err, Progress progress = Progress::None, bool processStreams = false);

// A script conversion as the command line names it.
struct ScriptChoice {
    ScriptMode mode = ScriptNone;
    ScriptRegion region = ScriptRegion::Standard;
};

// The conversion that --script's name and --region's ("" when not given) ask for: "s2twp" and
// "s2t" with "tw" are both Simplified to Traditional in Taiwan's usage. Empty when they name none:
// an unknown name, or a region with a mode that names its own or maps no script.
std::optional<ScriptChoice> ScriptChoiceOf(std::string_view script, std::string_view region);

// The progress line of a run on a terminal, as file `index` of `total` starts, after
// `elapsedMs` in which the files before it (bytesDone of them) were converted:
// "[#########.....................] 12/40 name  3.4 MB/s".
std::string ProgressLine(std::size_t index, std::size_t total, std::string_view name,
                         std::uint64_t bytesDone, std::int64_t elapsedMs);

// What a terminal is sent to replace the progress line `before` ("" when none is shown) with
// `line` ("" to take it away). With escapes: "\r\x1b[K" and the line. Without: "\r", the line,
// and spaces over the rest of the line before (and "\r" again after a line taken away).
std::string ProgressUpdate(std::string_view before, std::string_view line, bool escapes);

// How many columns text takes on a terminal: two for each Chinese (wide) character.
std::size_t DisplayWidth(std::string_view text);

} // namespace qinghe::cli
