// Reading one input file whole into GbkText, with encoding detection.
#pragma once

#include <string>

#include "engine/Types.h"

namespace qinghe::engine {

// Why a file yields no text. Everything but ReadOk means: do not convert, do not write.
enum class ReadProblem {
    ReadOk,
    CannotOpen,   // missing, no access, not a regular file, read error, too large for memory
    EmptyText,    // empty file, only a byte-order mark, or a text that ends at once
    NotText,      // an end (zero byte/unit, 0x1A) followed by real content: binary, or wrong encoding
    Undecodable,  // the UTF-16 BE converter refused the content
};

struct ReadResult {
    GbkText text;                             // empty unless problem is ReadOk
    TextEncoding encoding = EncodingAuto;     // requested one, or the detected one (1..4)
    ReadProblem problem = ReadProblem::ReadOk;
    bool replaced = false;                    // some character became the default character "?"
};

// Reads the file at a native path in the requested encoding (EncodingAuto: detect by mark, by an
// HTML head's UTF-8 charset declaration, then by valid multi-byte UTF-8, else ANSI).
// The file must open for reading and writing, as converting it in place needs; only regular files
// are read, so a FIFO or device never blocks the run. The text ends at the first zero byte (unit),
// or for ANSI also 0x1A; when anything but zero bytes and 0x1A follows that end, the file is
// NotText rather than cut short. On CannotOpen, encoding is the requested one.
ReadResult ReadTextFile(const std::string& path, TextEncoding requested);

// Text between the first startMarker at or after startPos (1-based; below 1 counts as 1) and the
// first endMarker after it; empty when either is missing (an empty marker is never found). ASCII
// letters compare case-insensitively; a match counts only where a character begins (a byte of
// 0x80 or above and the byte after it are one character).
GbkText TextBetween(const GbkText& text, const GbkText& startMarker, const GbkText& endMarker,
                    long long startPos);

// Every pair of apostrophes '' becomes one double quote.
GbkText ExpandQuotes(const GbkText& patterns);

// True when any of the patterns (separated by "[fg]") occurs in the text, searched as TextBetween
// does. An empty text contains none, and an empty pattern matches nothing.
bool ContainsAnyPattern(const GbkText& text, const GbkText& patternList);

} // namespace qinghe::engine
