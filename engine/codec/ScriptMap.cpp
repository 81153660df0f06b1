// MapScript, over Simplified/Traditional lookups built from the generated tables on first use.
#include "engine/codec/ScriptMap.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "ScriptTables.inc" // generated at build time by script_table_gen

namespace qinghe::codec {
namespace {

// Two-byte characters of code page 936: lead 0x81..0xFE, trail 0x40..0xFE except 0x7F.
constexpr std::size_t kTrailSpan = 0xFF - 0x40;
constexpr std::size_t kSlots = (0xFE - 0x81 + 1) * kTrailSpan;

bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }
std::size_t Slot(unsigned char lead, unsigned char trail) {
    return (lead - 0x81) * kTrailSpan + (trail - 0x40);
}
std::uint16_t CodeAt(std::string_view bytes, std::size_t character) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * character]) << 8 |
                                      static_cast<unsigned char>(bytes[2 * character + 1]));
}

constexpr std::uint32_t kNoValue = UINT32_MAX;

// One of 64 bits standing for a character code, for a quick "no such child" test.
std::uint64_t CodeBit(std::uint16_t code) {
    return std::uint64_t{1} << ((code * 0x9E37u >> 10) & 63);
}

// One direction's lookups: a replacement per character, and the phrases as a trie over
// two-byte characters whose first level is indexed directly by the first character.
class Table {
public:
    Table(std::string_view characters, std::string_view phrases);
    void Map(std::string& text, ScriptMapping mapping) const;

private:
    struct Node {
        std::uint32_t firstChild = 0; // children lie side by side, sorted by code
        std::uint32_t childCount = 0;
        std::uint32_t value = kNoValue; // offset of the replacement in the phrase data
        std::uint64_t childBits = 0;    // CodeBit of every child's code
    };
    struct Phrase {
        std::string_view key;
        std::uint32_t value;
    };

    void Build(const std::vector<Phrase>& phrases, std::uint32_t node, std::size_t begin,
               std::size_t end, std::size_t depth);
    std::size_t LongestPhrase(const unsigned char* text, std::size_t size, std::size_t pos,
                              std::uint32_t node, std::uint32_t* value) const;

    std::vector<std::uint16_t> characters_ = std::vector<std::uint16_t>(kSlots); // 0: stays
    std::vector<std::uint32_t> roots_ = std::vector<std::uint32_t>(kSlots);      // 0: no phrase
    std::vector<Node> nodes_ = std::vector<Node>(1); // node 0 is the root
    std::vector<std::uint16_t> codes_ = std::vector<std::uint16_t>(1);
    std::string_view phraseData_;
};

Table::Table(std::string_view characters, std::string_view phrases) : phraseData_(phrases) {
    for (std::size_t i = 0; i + 4 <= characters.size(); i += 4) {
        characters_[Slot(static_cast<unsigned char>(characters[i]),
                         static_cast<unsigned char>(characters[i + 1]))] =
            CodeAt(characters, i / 2 + 1);
    }

    std::vector<Phrase> list;
    for (std::size_t i = 0; i < phrases.size();) {
        const std::size_t bytes = 2 * static_cast<unsigned char>(phrases[i]);
        list.push_back({phrases.substr(i + 1, bytes), static_cast<std::uint32_t>(i + 1 + bytes)});
        i += 1 + 2 * bytes;
    }
    // Node 0 is the root: its children, the phrases' first characters, are also reached
    // directly through roots_, where 0 then means "no phrase starts here".
    Build(list, 0, 0, list.size(), 0);
    for (std::uint32_t i = 0; i < nodes_[0].childCount; ++i) {
        const std::uint32_t node = nodes_[0].firstChild + i;
        roots_[Slot(codes_[node] >> 8, codes_[node] & 0xFF)] = node;
    }
}

// Fills a node from the phrases [begin, end), sorted, which all share their first `depth`
// characters; a phrase of exactly that length sorts first.
void Table::Build(const std::vector<Phrase>& phrases, std::uint32_t node, std::size_t begin,
                  std::size_t end, std::size_t depth) {
    if (begin < end && phrases[begin].key.size() == 2 * depth) {
        nodes_[node].value = phrases[begin].value;
        ++begin;
    }
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    for (std::size_t first = begin; first < end;) {
        std::size_t last = first;
        const std::uint16_t code = CodeAt(phrases[first].key, depth);
        while (last < end && CodeAt(phrases[last].key, depth) == code) {
            ++last;
        }
        groups.emplace_back(first, last);
        first = last;
    }
    const auto firstChild = static_cast<std::uint32_t>(nodes_.size());
    nodes_[node].firstChild = firstChild;
    nodes_[node].childCount = static_cast<std::uint32_t>(groups.size());
    for (const auto& [first, last] : groups) {
        nodes_.emplace_back();
        codes_.push_back(CodeAt(phrases[first].key, depth));
        nodes_[node].childBits |= CodeBit(codes_.back());
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Build(phrases, firstChild + static_cast<std::uint32_t>(i), groups[i].first,
              groups[i].second, depth + 1);
    }
}

// Byte length of the longest phrase at pos whose first character leads to node; 0 when none.
std::size_t Table::LongestPhrase(const unsigned char* text, std::size_t size, std::size_t pos,
                                 std::uint32_t node, std::uint32_t* value) const {
    std::size_t best = 0;
    if (nodes_[node].value != kNoValue) {
        best = 2;
        *value = nodes_[node].value;
    }
    for (std::size_t next = pos + 2; next + 1 < size && IsLead(text[next]) &&
                                     IsTrail(text[next + 1]);
         next += 2) {
        const auto code = static_cast<std::uint16_t>(text[next] << 8 | text[next + 1]);
        // Most characters end the phrase search here, with no child of their code.
        if ((nodes_[node].childBits & CodeBit(code)) == 0) {
            break;
        }
        // Binary search without branches on the comparison: the children of common first
        // characters number in the hundreds, and mispredicted branches cost more than the probes.
        std::size_t count = nodes_[node].childCount;
        const std::uint16_t* child = codes_.data() + nodes_[node].firstChild;
        while (count > 1) {
            const std::size_t half = count / 2;
            child = child[half] <= code ? child + half : child;
            count -= half;
        }
        if (*child != code) {
            break;
        }
        node = static_cast<std::uint32_t>(child - codes_.data());
        if (nodes_[node].value != kNoValue) {
            best = next + 2 - pos;
            *value = nodes_[node].value;
        }
    }
    return best;
}

void Table::Map(std::string& text, ScriptMapping mapping) const {
    auto* bytes = reinterpret_cast<unsigned char*>(text.data());
    const std::size_t size = text.size();
    const bool phrases = mapping == ScriptMapping::PhrasesThenCharacters;
    // Bytes are rewritten only at or behind pos, so phrase lookups ahead still see the input.
    for (std::size_t pos = 0; pos + 1 < size;) {
        const unsigned char lead = bytes[pos];
        if (!IsLead(lead) || !IsTrail(bytes[pos + 1])) {
            ++pos; // ASCII, or a byte that starts no character: kept as it is
            continue;
        }
        const std::size_t slot = Slot(lead, bytes[pos + 1]);
        if (phrases && roots_[slot] != 0) {
            std::uint32_t value = 0;
            if (const std::size_t length = LongestPhrase(bytes, size, pos, roots_[slot], &value)) {
                std::memcpy(bytes + pos, phraseData_.data() + value, length);
                pos += length;
                continue;
            }
        }
        if (const std::uint16_t to = characters_[slot]) {
            bytes[pos] = static_cast<unsigned char>(to >> 8);
            bytes[pos + 1] = static_cast<unsigned char>(to & 0xFF);
        }
        pos += 2;
    }
}

const Table& TableFor(ScriptDirection direction) {
    if (direction == ScriptDirection::ToTraditional) {
        static const Table toTraditional(script_tables::kToTraditionalCharacters,
                                         script_tables::kToTraditionalPhrases);
        return toTraditional;
    }
    static const Table toSimplified(script_tables::kToSimplifiedCharacters,
                                    script_tables::kToSimplifiedPhrases);
    return toSimplified;
}

} // namespace

std::string MapScript(std::string gbk, ScriptDirection direction, ScriptMapping mapping) {
    TableFor(direction).Map(gbk, mapping);
    return gbk;
}

} // namespace qinghe::codec
