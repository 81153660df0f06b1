// MapScript, over the Simplified/Traditional tables as script_table_gen lays them out at build
// time: in the form the lookups use, so that nothing is built when the program starts and a run
// that maps no script touches none of them.
#include "engine/codec/ScriptMap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace qinghe::codec {
namespace {

// One cell of a double-array trie: the children of the node in cell n lie at cells[n].base plus
// their character's index, each with check n. value is the number of the entry of the phrase that
// ends there (in the table's phrases), or kNone.
struct ScriptCell {
    std::uint32_t base;
    std::uint32_t check;
    std::uint32_t value;
};
// A phrase's replacements, by offset in the table's replacements: the same-length one (as many
// bytes as the phrase) and the Unicode one, of unicodeSize bytes. A marked phrase (a regional
// word) applies only where no unmarked one starts inside it, as OpenCC cuts text into its
// phrases before it looks for regional words. Among a table's Unicode characters, sameLength is
// the character's code instead.
struct ScriptPhrase {
    std::uint32_t sameLength;
    std::uint32_t unicode;
    std::uint16_t unicodeSize;
    std::uint16_t marked;
};
constexpr std::uint32_t kNone = UINT32_MAX;

// Two-byte characters of code page 936: lead 0x81..0xFE, trail 0x40..0xFE except 0x7F. The tables
// take them by index, (lead - 0x81) << 8 | trail. Any other pair of bytes has an index that no
// character of a phrase has (a lead byte below 0x81 gives one beyond every table), so the trie
// has no child for it.
bool IsLead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
bool IsTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}
std::uint32_t Index(unsigned char lead, unsigned char trail) {
    return (lead - 0x81u) << 8 | trail;
}

// One conversion: the replacement of each character by index (itself when it stays), and the
// phrases as a double-array trie whose root is cell 0, with their replacements; for text that may
// leave code page 936, the characters replaced otherwise, by code (a two-byte character's or a
// four-byte sequence's bytes, big-endian), sorted and ending in kNone, with a bit for each
// two-byte one among them.
struct ScriptTable {
    const std::uint16_t* characters;
    std::span<const ScriptCell> cells;
    const ScriptPhrase* phrases;
    const char* replacements;
    std::span<const ScriptPhrase> unicodeCharacters;
    const std::uint64_t* unicodeMarks;
    const std::uint64_t* pairFilter; // to Simplified: a bit for each hash of 18 bits
};
constexpr unsigned kPairHashBits = 18;

#include "ScriptTables.inc" // generated at build time by script_table_gen

constexpr const ScriptTable* kTables[2][3] = {
    {&kToTraditional, &kToTraditionalTaiwan, &kToTraditionalHongKong},
    {&kToSimplified, &kToSimplifiedTaiwan, &kToSimplifiedHongKong},
};

// The cell of node's child for a character index, or kNone when the trie has none (always so
// for an index that is no character's).
std::uint32_t Child(const ScriptTable& t, std::uint32_t node, std::uint32_t index) {
    const std::size_t cell = std::size_t{t.cells[node].base} + index;
    return cell < t.cells.size() && t.cells[cell].check == node ? static_cast<std::uint32_t>(cell)
                                                                : kNone;
}

// Byte length of the longest phrase at pos, 0 when none; the offset of its replacement in
// *value. The trie ends the search at the first pair of bytes that is not a character.
std::size_t LongestPhrase(const ScriptTable& t, const unsigned char* text, std::size_t size,
                          std::size_t pos, std::uint32_t* value) {
    std::size_t best = 0;
    std::uint32_t node = 0;
    for (std::size_t next = pos; next + 1 < size; next += 2) {
        node = Child(t, node, Index(text[next], text[next + 1]));
        if (node == kNone) {
            break;
        }
        if (t.cells[node].value != kNone) {
            best = next + 2 - pos;
            *value = t.cells[node].value;
        }
    }
    return best;
}

// Whether an unmarked phrase starts at pos.
bool UnmarkedPhraseStarts(const ScriptTable& t, const unsigned char* text, std::size_t size,
                          std::size_t pos) {
    std::uint32_t node = 0;
    for (std::size_t next = pos; next + 1 < size; next += 2) {
        node = Child(t, node, Index(text[next], text[next + 1]));
        if (node == kNone) {
            return false;
        }
        if (const std::uint32_t value = t.cells[node].value;
            value != kNone && t.phrases[value].marked == 0) {
            return true;
        }
    }
    return false;
}

// Byte length of the phrase replaced at pos, 0 when none: the longest there, but a marked one only
// up to where an unmarked phrase starts inside it. OpenCC cuts the text at its (unmarked) phrases
// first and looks for regional words within the pieces between them: the longest marked phrase
// that ends by that cut, if any.
std::size_t PhraseAt(const ScriptTable& t, const unsigned char* text, std::size_t size,
                     std::size_t pos, std::uint32_t* value) {
    const std::size_t length = LongestPhrase(t, text, size, pos, value);
    if (length != 0 && t.phrases[*value].marked != 0) {
        for (std::size_t inner = pos + 2; inner < pos + length; inner += 2) {
            if (UnmarkedPhraseStarts(t, text, size, inner)) {
                return LongestPhrase(t, text, inner, pos, value);
            }
        }
    }
    return length;
}

// Whether a phrase may start at pos: the trie holds one of one or two characters there, or goes on
// to a third character. Taken without a branch: a step that finds no child goes on from a cell
// inside the array that holds something else, and found1..found3 keep whether every step so far
// found its child.
bool PhraseMayStart(const ScriptTable& t, const unsigned char* text, std::size_t size,
                    std::size_t pos) {
    auto byteAt = [&](std::size_t at) -> unsigned char { return at < size ? text[at] : 0; };
    auto step = [&](std::size_t node, std::size_t at) {
        const std::size_t cell =
            t.cells[node].base + std::size_t{Index(byteAt(at), byteAt(at + 1))};
        return cell < t.cells.size() ? cell : 0;
    };
    const std::size_t first = step(0, pos);
    const bool found1 = t.cells[first].check == 0;
    const std::size_t second = step(first, pos + 2);
    const bool found2 = found1 & (t.cells[second].check == first);
    const std::size_t third = step(second, pos + 4);
    const bool found3 = found2 & (t.cells[third].check == second);
    return (found1 & (t.cells[first].value != kNone)) |
           (found2 & (t.cells[second].value != kNone)) | found3;
}

// Whether a phrase may start at pos, the character of index: the filter holds the first two
// characters of every phrase (none has fewer), hashed as script_table_gen does, and other pairs
// seldom pass. Bytes after pos that are no character make a hash like any other.
bool PairMayStart(const ScriptTable& t, const unsigned char* text, std::size_t size,
                  std::size_t pos, std::uint32_t index) {
    if (pos + 3 >= size) {
        return false;
    }
    const std::uint32_t next = Index(text[pos + 2], text[pos + 3]);
    const std::uint32_t hash = (index * 0x9E3779B1u ^ next * 0x85EBCA77u) >> (32 - kPairHashBits);
    return t.pairFilter[hash / 64] >> hash % 64 & 1;
}

// The position of the first byte at or after pos that is not ASCII, or size. Much of real text
// is ASCII between its Chinese (markup, numbers, spaces, line breaks), passed over eight bytes at
// a time.
std::size_t SkipAscii(const unsigned char* bytes, std::size_t pos, std::size_t size) {
    for (std::uint64_t word; pos + 8 <= size; pos += 8) {
        std::memcpy(&word, bytes + pos, 8);
        if (const std::uint64_t high = word & 0x8080808080808080u; high != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return pos + static_cast<std::size_t>(std::countr_zero(high)) / 8;
            }
            break;
        }
    }
    while (pos < size && bytes[pos] < 0x80) {
        ++pos;
    }
    return pos;
}

// Where Map looks for phrases.
enum class Search {
    None,       // nowhere: it maps characters only
    LookAhead,  // at each character where PhraseMayStart
    PairFilter, // at each character where PairMayStart
};

template <Search kSearch>
bool LooksForPhrase(const ScriptTable& t, const unsigned char* text, std::size_t size,
                    std::size_t pos, std::uint32_t index) {
    if constexpr (kSearch == Search::LookAhead) {
        return PhraseMayStart(t, text, size, pos);
    } else if constexpr (kSearch == Search::PairFilter) {
        return PairMayStart(t, text, size, pos, index);
    } else {
        return false;
    }
}

// Maps in place, each replacement as long as what it replaces. The search is a template argument
// so that the loop keeps everything in registers.
template <Search kSearch>
void MapSameLength(const ScriptTable& table, unsigned char* bytes, std::size_t size) {
    const ScriptTable t = table; // a copy, which the bytes written cannot alias
    // Bytes are rewritten only at or behind pos, so phrase lookups ahead still see the input.
    for (std::size_t pos = 0; pos + 1 < size;) {
        const unsigned char lead = bytes[pos];
        const unsigned char trail = bytes[pos + 1];
        if (lead < 0x80) {
            pos = SkipAscii(bytes, pos, size);
            continue;
        }
        if (!IsLead(lead) || !IsTrail(trail)) {
            ++pos; // a byte that starts no character: kept as it is
            continue;
        }
        const std::uint32_t index = Index(lead, trail);
        if (LooksForPhrase<kSearch>(t, bytes, size, pos, index)) {
            std::uint32_t value = 0;
            if (const std::size_t length = PhraseAt(t, bytes, size, pos, &value)) {
                std::memcpy(bytes + pos, t.replacements + t.phrases[value].sameLength, length);
                pos += length;
                continue;
            }
        }
        // Written back whether it changes or not: about half the characters of real text
        // change, and a branch on it would be mispredicted as often.
        const std::uint16_t to = t.characters[index];
        bytes[pos] = static_cast<unsigned char>(to >> 8);
        bytes[pos + 1] = static_cast<unsigned char>(to & 0xFF);
        pos += 2;
    }
}

bool IsDigit(unsigned char b) {
    return b >= 0x30 && b <= 0x39;
}

// The Unicode replacement of the character of code, or none.
const ScriptPhrase* UnicodeCharacter(const ScriptTable& t, std::uint32_t code) {
    const auto it = std::lower_bound(
        t.unicodeCharacters.begin(), t.unicodeCharacters.end(), code,
        [](const ScriptPhrase& entry, std::uint32_t c) { return entry.sameLength < c; });
    return it != t.unicodeCharacters.end() && it->sameLength == code ? &*it : nullptr;
}

// Maps text into out, each phrase and character replaced by its Unicode replacement, which may
// be of another length and hold four-byte sequences; a four-byte sequence of the text is a
// character too.
template <Search kSearch>
void MapUnicode(const ScriptTable& t, std::string_view text, std::string& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    auto append = [&](const ScriptPhrase& entry) {
        out.append(t.replacements + entry.unicode, entry.unicodeSize);
    };
    // A byte that starts no character is copied; when it is a lead byte and one digit follows it,
    // a result that starts with a four-byte sequence would make those two bytes read as the first
    // half of another one. Such a result is written in its same-length form instead.
    std::size_t afterStray = 0; // the output's size just after the last such lead byte; 0: none
    auto joinsStray = [&](const ScriptPhrase& entry) {
        const auto* result = reinterpret_cast<const unsigned char*>(t.replacements + entry.unicode);
        return afterStray != 0 && out.size() == afterStray + 1 &&
               IsDigit(static_cast<unsigned char>(out.back())) && entry.unicodeSize >= 2 &&
               IsLead(result[0]) && IsDigit(result[1]);
    };
    for (std::size_t pos = 0; pos < size;) {
        const unsigned char lead = bytes[pos];
        if (lead < 0x80) {
            const std::size_t end = SkipAscii(bytes, pos, size);
            out.append(text.substr(pos, end - pos));
            pos = end;
        } else if (pos + 1 < size && IsLead(lead) && IsTrail(bytes[pos + 1])) {
            const std::uint32_t index = Index(lead, bytes[pos + 1]);
            std::uint32_t value = 0;
            std::size_t length = 0;
            if (LooksForPhrase<kSearch>(t, bytes, size, pos, index) &&
                (length = PhraseAt(t, bytes, size, pos, &value)) != 0) {
                const ScriptPhrase& phrase = t.phrases[value];
                if (joinsStray(phrase)) {
                    out.append(t.replacements + phrase.sameLength, length);
                } else {
                    append(phrase);
                }
                pos += length;
                continue;
            }
            const ScriptPhrase* other = t.unicodeMarks[index / 64] >> index % 64 & 1
                                            ? UnicodeCharacter(t, lead << 8 | bytes[pos + 1])
                                            : nullptr;
            if (other != nullptr && !joinsStray(*other)) {
                append(*other);
            } else {
                const std::uint16_t to = t.characters[index];
                out.push_back(static_cast<char>(to >> 8));
                out.push_back(static_cast<char>(to & 0xFF));
            }
            pos += 2;
        } else if (pos + 3 < size && IsLead(lead) && IsDigit(bytes[pos + 1]) &&
                   IsLead(bytes[pos + 2]) && IsDigit(bytes[pos + 3])) {
            const std::uint32_t code = std::uint32_t{lead} << 24 | bytes[pos + 1] << 16 |
                                       bytes[pos + 2] << 8 | bytes[pos + 3];
            if (const ScriptPhrase* other = UnicodeCharacter(t, code)) {
                append(*other);
            } else {
                out.append(text.substr(pos, 4));
            }
            pos += 4;
        } else {
            out.push_back(static_cast<char>(lead)); // a byte that starts no character
            afterStray = IsLead(lead) ? out.size() : 0;
            ++pos;
        }
    }
}

// Where the phrases of a table are looked for.
Search SearchFor(ScriptDirection direction, ScriptMapping mapping) {
    if (mapping == ScriptMapping::CharactersOnly) {
        return Search::None;
    }
    // To Traditional, tens of thousands of phrases start at most characters of real text, but the
    // next characters seldom follow as one needs, and a branch on either would be mispredicted
    // often. To Simplified, phrases start at two characters in five of real text, but their first
    // two characters seldom come together, which a filter of 32 KB tells with one load.
    return direction == ScriptDirection::ToTraditional ? Search::LookAhead : Search::PairFilter;
}

} // namespace

std::string MapScript(std::string text, ScriptDirection direction, ScriptMapping mapping,
                      ScriptUsage usage, ScriptReach reach) {
    const ScriptTable& table =
        *kTables[direction == ScriptDirection::ToSimplified][static_cast<int>(usage)];
    const Search search = SearchFor(direction, mapping);
    if (reach == ScriptReach::Unicode) {
        std::string out;
        out.reserve(text.size() + text.size() / 8);
        if (search == Search::None) {
            MapUnicode<Search::None>(table, text, out);
        } else if (search == Search::LookAhead) {
            MapUnicode<Search::LookAhead>(table, text, out);
        } else {
            MapUnicode<Search::PairFilter>(table, text, out);
        }
        return out;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(text.data());
    if (search == Search::None) {
        MapSameLength<Search::None>(table, bytes, text.size());
    } else if (search == Search::LookAhead) {
        MapSameLength<Search::LookAhead>(table, bytes, text.size());
    } else {
        MapSameLength<Search::PairFilter>(table, bytes, text.size());
    }
    return text;
}

} // namespace qinghe::codec
