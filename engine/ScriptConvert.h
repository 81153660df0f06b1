// Chinese script conversion on whole texts: Simplified <-> Traditional within code page 936, and
// code page 936 <-> 950 (Big5).
#pragma once

#include "engine/Types.h"

namespace qinghe::engine {

struct ScriptResult {
    GbkText text;
    bool replaced = false;  // a Big5 step turned some character into the default character "?"
};

// Applies the mode's steps in order; ScriptNone and values outside 1..6 return a copy.
// Never shortens the text except where a code page step replaces a character.
ScriptResult ConvertScript(const GbkText& text, ScriptMode mode);

// Simplified <-> Traditional within code page 936, phrases before characters
// (platform/ScriptMap.h). The result has the input's byte length: only two-byte characters are
// replaced, each by another; ASCII, line breaks and bytes that start no valid character stay.
// Traditional output uses the Taiwan-standard character forms, which Big5 holds; Simplified
// output accepts both standard and Taiwan-standard Traditional input.
GbkText ToTraditional(const GbkText& text);               // 936 in, 936 out, same byte length
GbkText ToSimplified(const GbkText& text);                // 936 in, 936 out, same byte length

// Code page conversion through UTF-16. A byte sequence the source code page cannot decode, or a
// character the target lacks, becomes "?" (one per character) and the rest of the text follows;
// *replaced (when given) tells whether that happened. Empty in, empty out.
GbkText GbkToBig5(const GbkText& text, bool* replaced = nullptr);  // 936 in, 950 out
GbkText Big5ToGbk(const GbkText& text, bool* replaced = nullptr);  // 950 in, 936 out

} // namespace qinghe::engine
