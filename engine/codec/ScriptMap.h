// Simplified <-> Traditional Chinese mapping on text in the internal text form (code page 936,
// with GB18030's four-byte sequences for what 936 lacks).
//
// The tables come from OpenCC's dictionaries (those of OpenCC 1.4.2, or where the build could not
// fetch them Debian's older ones), folded at build time: to Traditional follows STPhrases (with
// the phrases OpenCC generates from the regional ones), STCharacters, then the Taiwan-standard
// character forms (TWVariantsPhrases, TWVariants), which Big5 has; to Simplified follows
// TWVariantsRevPhrases, TWVariantsRev, then TSPhrases, TSCharacters, so it takes both standard
// and Taiwan-standard Traditional text. The regional usages put Taiwan's words (TWPhrases,
// TWPhrasesRev) into these chains, or Hong Kong's character forms (HKVariants...) in place of
// Taiwan's. All first turn compatibility ideographs into the unified ones. Only first candidates
// are used. The tables are laid out at build time in the form the lookups use: nothing is built
// at run time.
#pragma once

#include <string>

namespace qinghe::codec {

enum class ScriptDirection { ToTraditional, ToSimplified };

// Whose words and character forms: standard Traditional in Taiwan's character forms without
// regional words, Taiwan's words and forms, or Hong Kong's forms; and back from each.
enum class ScriptUsage { Standard = 0, Taiwan = 1, HongKong = 2 };

// What the result may hold.
enum class ScriptReach {
    SameLength, // exactly the input's byte length, two-byte code page 936 characters only
    Unicode,    // any character and any length: for text written as Unicode or GB18030
};

enum class ScriptMapping {
    PhrasesThenCharacters, // the longest known phrase at each position, else the character
    CharactersOnly,        // each character on its own; the plain table, for comparison
};

// Maps the text's characters. At each character the longest phrase of the dictionary that starts
// there is replaced as a whole, else the character on its own.
// SameLength: a phrase is replaced as a whole only when its replacement has as many characters
// and all of them are two-byte code page 936 characters; otherwise each of its characters is
// replaced on its own, and a character whose replacement fails the same test stays. Every other
// byte (ASCII, line breaks, four-byte sequences, a lead byte without a valid trail byte, 0x80,
// 0xFF) is kept, so the result has exactly the input's length.
// Unicode: each phrase and character becomes the dictionary's result as it is (軟件 -> 軟體,
// 的士 -> 計程車, 輗 -> 𫐐), and characters outside code page 936 (four-byte sequences) are mapped
// too; phrases are made of two-byte characters only. Every other byte is kept.
// Empty input gives "".
std::string MapScript(std::string text, ScriptDirection direction,
                      ScriptMapping mapping = ScriptMapping::PhrasesThenCharacters,
                      ScriptUsage usage = ScriptUsage::Standard,
                      ScriptReach reach = ScriptReach::SameLength);

} // namespace qinghe::codec
