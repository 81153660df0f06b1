// One file's conversion as a run asks for it: read (named or detected), the script converted,
// written in the encoding asked for. Bytes in, bytes out; the engine alone knows that Big5 modes
// read and write code page 950 and that a GBK file with four-byte sequences is GB18030.
#pragma once

#include <string>
#include <vector>

#include "engine/Types.h"

namespace qinghe::engine {

struct ConvertRequest {
    TextEncoding input = EncodingAuto;  // EncodingAuto: detect
    TextEncoding output = EncodingAuto; // EncodingAuto: keep the encoding the file was read in
    ScriptMode script = ScriptNone;     // any value outside 1..6: none
    // Whether an output encoding named writes its byte-order mark; "keep" writes one exactly
    // when the input had one.
    bool writeMark = true;
};

struct Conversion {
    FileProblem problem = FileProblem::None;  // None, a reading problem, or OutOfMemory
    ByteBuffer bytes;                         // the complete output file; empty on a problem
    TextEncoding readEncoding = EncodingAuto; // the encoding the file was read in
    std::vector<LossReport> losses;           // what became U+FFFD or "?", or was left out
    double confidence = 1;                    // of a detected encoding
    std::string detail; // with UnknownEncoding: "看起来是 Shift_JIS 编码，未转换" and the like
    bool lossy() const { return !losses.empty(); }
};

// Modes 5 and 6 read an ANSI input (named, or detected and all ASCII) as Big5; a file detection
// finds to be GBK is not taken for Big5 but reported. Modes 3 and 4 write an ANSI output as Big5,
// and a Unicode output as the same Traditional text. A file detected as GBK that turns out to
// hold four-byte sequences is read again as GB18030, and "keep" writes it so.
Conversion Convert(std::string bytes, const ConvertRequest& request);

} // namespace qinghe::engine
