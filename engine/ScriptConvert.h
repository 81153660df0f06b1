// Chinese script conversion on whole texts: Simplified <-> Traditional within code page 936, and
// code page 936 <-> 950 (Big5).
#pragma once

#include "engine/Types.h"

namespace qinghe::engine {

struct ScriptResult {
    CodePageText text;
    bool replaced = false; // a Big5 step turned some character into the default character "?"
};

// Applies the mode's steps in order; ScriptNone and values outside 1..6 return a copy.
// Never shortens the text except where a code page step replaces a character. Modes 3 and 4 give
// code page 950 bytes, modes 5 and 6 take them: for texts that go to and come from ANSI files.
ScriptResult ConvertScript(const CodePageText& text, ScriptMode mode);

// The Big5 modes as a run applies them, so that no text read from or written to a Unicode file is
// ever taken for Big5 bytes: modes 3 and 4 make the code page of an ANSI output 950 (Big5), modes 5
// and 6 read an ANSI input as 950; the Simplified/Traditional mapping of the mode is done on the
// text alone (MapScriptOnly). With ANSI on both sides and the standard region this is exactly
// ConvertScript.
bool WritesBig5(ScriptMode mode); // modes 3 and 4
bool ReadsBig5(ScriptMode mode);  // modes 5 and 6

// The Simplified/Traditional mapping of a mode, with a region's usage: to Traditional for modes 1
// and 3, to Simplified for 2 and 5, a copy for every other value. Text written in a code page
// keeps its byte length and code page 936's characters (toUnicode false); text written as Unicode
// or GB18030 takes the dictionaries' results as they are, of any length and any character
// (軟件 -> 軟體, 輗 -> 𫐐).
CodePageText MapScriptOnly(const CodePageText& text, ScriptMode mode,
                           ScriptRegion region = ScriptRegion::Standard, bool toUnicode = false);

// Simplified <-> Traditional within code page 936, phrases before characters
// (engine/codec/ScriptMap.h). The result has the input's byte length: only two-byte characters are
// replaced, each by another; ASCII, line breaks and bytes that start no valid character stay.
// Traditional output uses the Taiwan-standard character forms, which Big5 holds; Simplified
// output accepts both standard and Taiwan-standard Traditional input.
CodePageText ToTraditional(const CodePageText& text); // 936 in, 936 out, same byte length
CodePageText ToSimplified(const CodePageText& text);  // 936 in, 936 out, same byte length

// Code page conversion. A byte sequence the source cannot decode, or a character 950 lacks,
// becomes "?" (one per character) and the rest of the text follows; a letter with combining marks
// becomes the precomposed letter where 950 has it. Every character of 950 reaches the text form.
// *replaced (when given) tells whether anything was replaced. Empty in, empty out.
CodePageText GbkToBig5(const CodePageText& text, bool* replaced = nullptr); // text form in, 950 out
CodePageText Big5ToGbk(const CodePageText& text, bool* replaced = nullptr); // 950 in, text form out

} // namespace qinghe::engine
