// Simplified <-> Traditional Chinese mapping on code page 936 (GBK) text that never changes its
// byte length.
//
// The tables come from OpenCC's dictionaries (those of OpenCC 1.4.2, or where the build could not
// fetch them Debian's older ones), folded at build time into code page 936 form: to Traditional
// follows STPhrases (with the phrases OpenCC generates from the regional ones), STCharacters,
// then the Taiwan-standard character forms (TWVariantsPhrases, TWVariants), which Big5 has; to
// Simplified follows TWVariantsRevPhrases, TWVariantsRev, then TSPhrases, TSCharacters, so it
// takes both standard and Taiwan-standard Traditional text. Both first turn compatibility
// ideographs into the unified ones. Only first candidates are used. The tables are laid out at
// build time in the form the lookups use: nothing is built at run time.
#pragma once

#include <string>

namespace qinghe::codec {

enum class ScriptDirection { ToTraditional, ToSimplified };

enum class ScriptMapping {
    PhrasesThenCharacters, // the longest known phrase at each position, else the character
    CharactersOnly,        // each character on its own; the plain table, for comparison
};

// Maps the text's two-byte characters in place of one another. At each character the longest
// phrase of the dictionary that starts there is replaced as a whole, when its replacement has as
// many characters and all of them are two-byte code page 936 characters; otherwise each of its
// characters is replaced on its own, and a character whose replacement fails the same test
// stays. Every other byte (ASCII, line breaks, a lead byte without a valid trail byte, 0x80,
// 0xFF) is kept, so the result has exactly the input's length. Empty input gives "".
std::string MapScript(std::string gbk, ScriptDirection direction,
                      ScriptMapping mapping = ScriptMapping::PhrasesThenCharacters);

} // namespace qinghe::codec
