// The complete bytes of an output file from GbkText.
#pragma once

#include "engine/Types.h"

namespace qinghe::engine {

struct EncodeResult {
    ByteBuffer bytes;       // mark + content; empty when ok is false
    bool ok = true;         // false: the UTF-16 BE converter refused the text, or the output
                            // does not fit in memory; write nothing
    bool replaced = false;  // some character became the default character "?"
};

// ANSI: the text's bytes. UTF-8: EF BB BF + content. UTF-16 LE: FF FE + units. UTF-16 BE: FE FF +
// units (through iconv). Any other value: as ANSI. Never a terminating zero.
EncodeResult EncodeOutput(const GbkText& text, TextEncoding encoding);

} // namespace qinghe::engine
