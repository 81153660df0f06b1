// The complete bytes of an output file from CodePageText.
#pragma once

#include "engine/Types.h"

namespace qinghe::engine {

struct EncodeResult {
    ByteBuffer bytes;      // mark + content; empty when ok is false
    bool ok = true;        // false: no converter could be opened, or the output does not fit in
                           // memory; write nothing
    LossReport loss;       // characters the encoding lacks, written as "?" (count 0: none)
    bool fourByte = false; // the text held GB18030 four-byte sequences (bytes read as ANSI may)
};

// ANSI: code page 936 bytes; each character 936 lacks becomes "?", except that a letter followed
// by combining marks becomes the precomposed letter where 936 has it; bytes that are no character
// stay as they are. UTF-8: EF BB BF + content. UTF-16 LE: FF FE + units. UTF-16 BE: FE FF + units.
// GB18030: every character. Big5, Shift_JIS, EUC-JP, EUC-KR: code page 950, 932, EUC-JP and 949
// bytes, "?" (and the composite check) as for ANSI. Any other value: as ANSI. Without `mark` the
// Unicode forms have no byte-order mark. Never a terminating zero. Only the code pages can lose
// characters.
EncodeResult EncodeOutput(const CodePageText& text, TextEncoding encoding, bool mark = true);

} // namespace qinghe::engine
