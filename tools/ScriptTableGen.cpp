// Builds the Simplified/Traditional tables of ScriptMap from OpenCC's dictionaries, in code page
// 936, at build time:
//
//   script_table_gen <dictionary folder> <output file>
//
// The folder holds OpenCC's text dictionaries (<name>.txt, as its source package has them) or
// its built ones (<name>.ocd2, as Debian installs them); built ones are read only when the
// generator is built with OpenCC (QINGHE_READ_OCD2). A dictionary that the data lacks is empty,
// so that older data, which has no phrase exceptions to the Taiwan forms and no normalization,
// folds the same chains (but s2twp's, which it lays out otherwise).
//
// Each table follows one OpenCC conversion: compatibility ideographs are first normalized to the
// unified ones, the text is cut into the longest phrases of the segmentation dictionary, and each
// piece goes through the chain's steps, each a group of dictionaries of which the first that has
// a key at a position gives its longest key there (first candidates only). Folded into a single
// dictionary of phrases and one of characters whose values are the chain's end results:
//   to Traditional (s2tw):   STPhrases with the phrases generated from the regional ones,
//                            STCharacters, then TWVariantsPhrases, TWVariants (Taiwan-standard
//                            character forms, which Big5 has; no Taiwan vocabulary);
//   Taiwan usage (s2twp):    the same, with TWPhrases before the Taiwan forms (older data:
//                            TWPhrases in a step of its own, then the forms);
//   Hong Kong usage (s2hk):  the same first step, then HKVariantsPhrases, HKVariants;
//   to Simplified (tw2s):    TWVariantsRevPhrases, TWVariantsRev, then TSPhrases, TSCharacters;
//   Taiwan usage (tw2sp):    TWPhrasesRev before the first step;
//   Hong Kong usage (hk2s):  HKVariantsRevPhrases, HKVariantsRev, then the same second step.
// OpenCC gives the characters between two phrases of its segmentation to the chain as one piece,
// so that a later step's phrases (TWPhrases' 鼠標 -> 滑鼠) match there too; here those phrases,
// in the form the input spells them, are phrases of the table. To Traditional they are marked:
// where a phrase of the segmentation starts inside one in the text (打印|印出), OpenCC never sees
// it whole, and neither does the mapper.
// The text dictionaries lack those that OpenCC's own build derives, which are derived here as it
// does: TWVariantsRev and HKVariantsRev by reversing TWVariants and HKVariants,
// STPhrases_GeneratedFromRegionalPhrases from the keys of HKPhrases and TWPhrases converted to
// Simplified (t2s, with TSCharactersExt), and TSCharactersExt from TSCharacters' rare forms.
//
// Each replacement comes in two forms. The same-length one, for code page 936 text that goes to a
// code page: a phrase whose result differs in length or leaves code page 936's two-byte
// characters is replaced character by character instead, and a character whose result fails that
// test stays. The Unicode one, for text that goes to Unicode or GB18030: the chain's result as it
// is, in the text form (code page 936, and GB18030's four-byte sequences for the rest), for the
// phrases and characters of code page 936 and for the characters outside it. Neither takes the
// rare forms that OpenCC 1.4.2 marks as lacking in common fonts (TSCharactersExt), which its own
// program leaves out too; older data does not tell them apart.
// The tables are written in the form the mapper looks them up in, so that it builds nothing when
// the program runs: a replacement for every character, the phrases as a double-array trie, to
// Simplified a filter of the pairs of characters that start phrases, and the Unicode forms that
// differ from the same-length ones.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef QINGHE_READ_OCD2
#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>
#endif
#include <unicode/utf8.h>

#include "engine/codec/CodePage.h"

namespace {

using qinghe::codec::CodePage;
using Str = std::u32string;

Str FromUtf8(std::string_view s) {
    Str out;
    for (int32_t i = 0, n = static_cast<int32_t>(s.size()); i < n;) {
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

// One dictionary: key -> first candidate.
struct Dict {
    std::map<Str, Str> entries;
    std::size_t maxKey = 0;

    // A key already there keeps its value, as in OpenCC's union of dictionaries.
    void Add(Str key, Str value) {
        maxKey = std::max(maxKey, key.size());
        entries.emplace(std::move(key), std::move(value));
    }

    // Length of the longest key that starts text at pos, 0 when none.
    std::size_t LongestPrefix(const Str& text, std::size_t pos, const Str** value) const {
        for (std::size_t len = std::min(maxKey, text.size() - pos); len > 0; --len) {
            if (auto it = entries.find(text.substr(pos, len)); it != entries.end()) {
                *value = &it->second;
                return len;
            }
        }
        return 0;
    }
};

// One step of a chain: at each position the first dictionary of the group that has a key there
// gives its longest key; a position no dictionary knows is copied.
Str ConvertGroup(const std::vector<const Dict*>& group, const Str& text) {
    Str out;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t len = 0;
        for (const Dict* dict : group) {
            const Str* value = nullptr;
            if ((len = dict->LongestPrefix(text, pos, &value)) > 0) {
                out += *value;
                break;
            }
        }
        if (len == 0) {
            out.push_back(text[pos]);
            len = 1;
        }
        pos += len;
    }
    return out;
}

using Chain = std::vector<std::vector<const Dict*>>;

Str ConvertChain(const Chain& chain, Str text) {
    for (const auto& group : chain) {
        text = ConvertGroup(group, text);
    }
    return text;
}

// The lines of a text dictionary: "key<TAB>candidate candidate...", comments after "#". Two
// comments speak of the line after them: "# @tofu-risk:" marks a mapping to a character that
// common fonts lack, and "# @reverse-prefer: key [value]" names the candidate that the reversed
// dictionary puts first for key (the key itself when no value is given).
struct TextEntry {
    Str key;
    std::vector<Str> values;
    bool tofuRisk = false;
};
struct TextDict {
    std::vector<TextEntry> entries;
    std::vector<std::pair<Str, Str>> reversePreferences;
};

std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t at; (at = s.find(separator)) != std::string_view::npos;) {
        parts.push_back(s.substr(0, at));
        s.remove_prefix(at + 1);
    }
    parts.push_back(s);
    return parts;
}

TextDict ReadTextDict(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path.string());
    }
    TextDict dict;
    bool tofuRisk = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        constexpr std::string_view kTofuRisk = "# @tofu-risk:";
        constexpr std::string_view kReversePrefer = "# @reverse-prefer:";
        if (line.starts_with(kTofuRisk)) {
            tofuRisk = true;
        } else if (line.starts_with(kReversePrefer)) {
            std::vector<Str> fields;
            for (std::string_view field :
                 Split(std::string_view(line).substr(kReversePrefer.size()), ' ')) {
                if (!field.empty()) {
                    fields.push_back(FromUtf8(field));
                }
            }
            if (fields.empty()) {
                throw std::runtime_error("empty reverse preference in " + path.string());
            }
            dict.reversePreferences.emplace_back(fields.front(), fields.back());
        } else if (!line.empty() && line[0] != '#') {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos) {
                throw std::runtime_error("no tab in " + path.string() + ": " + line);
            }
            TextEntry entry{FromUtf8(std::string_view(line).substr(0, tab)), {}, tofuRisk};
            for (std::string_view value : Split(std::string_view(line).substr(tab + 1), ' ')) {
                if (!value.empty()) {
                    entry.values.push_back(FromUtf8(value));
                }
            }
            if (entry.values.empty()) {
                throw std::runtime_error("no value in " + path.string() + ": " + line);
            }
            dict.entries.push_back(std::move(entry));
            tofuRisk = false;
        }
    }
    return dict;
}

Dict FirstCandidates(const TextDict& text) {
    Dict dict;
    for (const TextEntry& entry : text.entries) {
        dict.Add(entry.key, entry.values.front());
    }
    return dict;
}

// Each candidate becomes a key whose candidates are the keys it came from, in the order of the
// lines, the preferred one first.
Dict Reversed(const TextDict& text) {
    std::map<Str, std::vector<Str>> reversed;
    for (const TextEntry& entry : text.entries) {
        for (const Str& value : entry.values) {
            reversed[value].push_back(entry.key);
        }
    }
    for (const auto& [key, preferred] : text.reversePreferences) {
        auto& keys = reversed[key];
        const auto it = std::find(keys.begin(), keys.end(), preferred);
        if (it == keys.end()) {
            throw std::runtime_error("a reverse preference has no mapping");
        }
        std::rotate(keys.begin(), it, it + 1);
    }
    Dict dict;
    for (const auto& [key, keys] : reversed) {
        dict.Add(key, keys.front());
    }
    return dict;
}

// The rare forms of the lines marked as a tofu risk, whose first candidate is the key itself.
Dict TofuRisks(const TextDict& text) {
    Dict dict;
    for (const TextEntry& entry : text.entries) {
        if (entry.tofuRisk) {
            const bool keyFirst = entry.values.front() == entry.key;
            if (entry.values.size() > (keyFirst ? 1u : 0u)) {
                dict.Add(entry.key, entry.values[keyFirst ? 1 : 0]);
            }
        }
    }
    return dict;
}

#ifdef QINGHE_READ_OCD2
Dict ReadOcd2(const std::filesystem::path& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    const auto built = opencc::MarisaDict::NewFromFile(file.get());
    Dict dict;
    for (const auto& entry : *built->GetLexicon()) {
        dict.Add(FromUtf8(entry->Key()), FromUtf8(entry->GetDefault()));
    }
    return dict;
}
#endif

// The dictionaries the conversions use.
struct Dictionaries {
    Dict normalization; // CJK_Compatibility_Ideographs
    Dict stPhrases;     // STPhrases and STPhrases_GeneratedFromRegionalPhrases
    Dict stCharacters, twVariantsPhrases, twVariants, twPhrases, hkVariantsPhrases, hkVariants;
    Dict twVariantsRevPhrases, twVariantsRev, twPhrasesRev, hkVariantsRevPhrases, hkVariantsRev;
    Dict tsPhrases, tsCharactersExt, tsCharacters;
    // Built dictionaries are Debian's older ones, whose s2twp turns TWPhrases' results into the
    // Taiwan forms in a step of its own.
    bool built = false;
};

// To Simplified as OpenCC's t2s, the rare forms included: how its build finds the Simplified form
// of regional phrases.
Chain ToSimplifiedWithRareForms(const Dictionaries& d) {
    return {{&d.normalization}, {&d.tsPhrases, &d.tsCharactersExt, &d.tsCharacters}};
}

// From the text dictionaries, with those OpenCC's build derives from them.
Dictionaries ReadTextDictionaries(const std::filesystem::path& folder) {
    auto path = [&](const char* name) { return folder / (std::string(name) + ".txt"); };
    auto read = [&](const char* name) { return ReadTextDict(path(name)); };
    // Those that older data lacks.
    auto optional = [&](const char* name) {
        return std::filesystem::exists(path(name)) ? read(name) : TextDict{};
    };
    Dictionaries d;
    d.normalization = FirstCandidates(optional("CJK_Compatibility_Ideographs"));
    d.stPhrases = FirstCandidates(read("STPhrases"));
    d.stCharacters = FirstCandidates(read("STCharacters"));
    d.twVariantsPhrases = FirstCandidates(optional("TWVariantsPhrases"));
    const TextDict twVariants = read("TWVariants");
    d.twVariants = FirstCandidates(twVariants);
    d.twPhrases = FirstCandidates(optional("TWPhrases"));
    d.hkVariantsPhrases = FirstCandidates(optional("HKVariantsPhrases"));
    const TextDict hkVariants = optional("HKVariants");
    d.hkVariants = FirstCandidates(hkVariants);
    d.twVariantsRevPhrases = FirstCandidates(read("TWVariantsRevPhrases"));
    d.twVariantsRev = Reversed(twVariants);
    d.twPhrasesRev = FirstCandidates(optional("TWPhrasesRev"));
    d.hkVariantsRevPhrases = FirstCandidates(optional("HKVariantsRevPhrases"));
    d.hkVariantsRev = Reversed(hkVariants);
    d.tsPhrases = FirstCandidates(read("TSPhrases"));
    const TextDict tsCharacters = read("TSCharacters");
    d.tsCharacters = FirstCandidates(tsCharacters);
    d.tsCharactersExt = TofuRisks(tsCharacters);

    // Regional vocabulary keeps its Simplified spans whole: each key of three or more characters
    // once converted to Simplified (t2s, the rare forms included) is a phrase of its own, whose
    // value is the first key that gives it. Those STPhrases has stay as STPhrases has them.
    const Chain t2s = ToSimplifiedWithRareForms(d);
    for (const char* name : {"HKPhrases", "TWPhrases"}) {
        for (const TextEntry& entry : optional(name).entries) {
            if (Str simplified = ConvertChain(t2s, entry.key); simplified.size() >= 3) {
                d.stPhrases.Add(std::move(simplified), entry.key);
            }
        }
    }
    return d;
}

#ifdef QINGHE_READ_OCD2
// From built dictionaries; a missing one is empty.
Dictionaries ReadBuiltDictionaries(const std::filesystem::path& folder) {
    auto read = [&](const char* name) {
        const auto path = folder / (std::string(name) + ".ocd2");
        return std::filesystem::exists(path) ? ReadOcd2(path) : Dict{};
    };
    Dictionaries d;
    d.built = true;
    d.normalization = read("CJK_Compatibility_Ideographs");
    d.stPhrases = read("STPhrases");
    for (const auto& [key, value] : read("STPhrases_GeneratedFromRegionalPhrases").entries) {
        d.stPhrases.Add(key, value);
    }
    d.stCharacters = read("STCharacters");
    d.twVariantsPhrases = read("TWVariantsPhrases");
    d.twVariants = read("TWVariants");
    d.twPhrases = read("TWPhrases");
    d.hkVariantsPhrases = read("HKVariantsPhrases");
    d.hkVariants = read("HKVariants");
    d.twVariantsRevPhrases = read("TWVariantsRevPhrases");
    d.twVariantsRev = read("TWVariantsRev");
    d.twPhrasesRev = read("TWPhrasesRev");
    d.hkVariantsRevPhrases = read("HKVariantsRevPhrases");
    d.hkVariantsRev = read("HKVariantsRev");
    d.tsPhrases = read("TSPhrases");
    d.tsCharactersExt = read("TSCharactersExt");
    d.tsCharacters = read("TSCharacters");
    if (d.stPhrases.entries.empty() || d.tsCharacters.entries.empty()) {
        throw std::runtime_error("no OpenCC dictionaries in " + folder.string());
    }
    return d;
}
#endif

// The two bytes of a two-byte code page 936 character, or "" for anything else.
std::string GbkPair(char32_t c) {
    const unsigned code = qinghe::codec::EncodeChar(CodePage::Gbk, c);
    if (code <= 0xFF) {
        return {};
    }
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// The whole text in two-byte characters, or "" when some character has none.
std::string GbkPairs(const Str& text) {
    std::string out;
    for (char32_t c : text) {
        const std::string pair = GbkPair(c);
        if (pair.empty()) {
            return {};
        }
        out += pair;
    }
    return out;
}

// The whole text in the text form: code page 936, and GB18030's four-byte sequences for the rest.
std::string TextForm(const Str& text) {
    std::u16string units;
    for (char32_t c : text) {
        if (c > 0xFFFF) {
            units.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return qinghe::codec::Utf16ToMultiByte(CodePage::Gb18030, units, false);
}

// A character's text form as a number: lead << 8 | trail for a two-byte character, the four
// bytes of a four-byte sequence big-endian.
std::uint32_t CodeOf(const std::string& textForm) {
    std::uint32_t code = 0;
    for (const char b : textForm) {
        code = code << 8 | static_cast<unsigned char>(b);
    }
    return code;
}

struct Replacement {
    std::string sameLength; // as many bytes as the phrase, code page 936 only
    std::string unicode;    // the conversion's result in the text form
    bool marked = false;    // applies only where no other phrase starts inside it
};

struct Tables {
    std::map<std::string, std::string> characters; // two bytes -> two other bytes
    std::map<std::string, Replacement> phrases;    // 2n bytes -> replacements
    // The characters whose Unicode replacement differs from their same-length one (two-byte
    // characters of code page 936), or that have one at all (characters outside it), by CodeOf.
    std::map<std::uint32_t, std::string> unicodeCharacters;
    // Phrases that code page 936 text can hold but whose result it cannot keep in place, which
    // the same-length form replaces character by character.
    std::size_t otherLength = 0;       // the result has another number of characters
    std::size_t outsideGbk = 0;        // the result has characters that code page 936 lacks
    std::size_t phrasesOutsideGbk = 0; // phrases not all of two-byte characters: left out
};

// A conversion: the normalization, then the chain; at each position of the text the longest of
// the phrases there, else the character, goes through them. `marked` are phrases that apply only
// where no other phrase starts inside them; `characters` are the characters outside code page 936
// that a dictionary of the chain has as a key.
Tables Fold(const Dict& normalization, const Chain& chain, const std::vector<Str>& phraseKeys,
            const std::vector<Str>& marked, const std::set<char32_t>& characters) {
    Tables tables;
    auto convert = [&](const Chain& chain, char32_t c) {
        return ConvertChain(chain, ConvertGroup({&normalization}, Str(1, c)));
    };
    // Every two-byte character of code page 936.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char32_t c = qinghe::codec::DecodeChar(CodePage::Gbk, lead << 8 | trail);
            if (c == 0) {
                continue;
            }
            const Str mapped = convert(chain, c);
            const std::string to = mapped.size() == 1 ? GbkPair(mapped[0]) : std::string();
            if (!to.empty() && mapped[0] != c) {
                tables.characters.emplace(GbkPair(c), to);
            }
            const std::string unicode = TextForm(mapped);
            if (unicode != (to.empty() ? GbkPair(c) : to)) {
                tables.unicodeCharacters.emplace(lead << 8 | trail, unicode);
            }
        }
    }
    for (const char32_t c : characters) {
        if (qinghe::codec::EncodeChar(CodePage::Gbk, c) != 0) {
            continue;
        }
        if (const Str mapped = convert(chain, c); mapped != Str(1, c)) {
            tables.unicodeCharacters.emplace(CodeOf(TextForm(Str(1, c))), TextForm(mapped));
        }
    }
    const std::set<Str> keys(phraseKeys.begin(), phraseKeys.end());
    auto fold = [&](const Str& key, bool isMarked) {
        if (key.size() < 2) {
            return; // a character, which the table of characters maps the same way
        }
        const std::string from = GbkPairs(key);
        if (from.empty()) {
            ++tables.phrasesOutsideGbk; // ASCII, or characters code page 936 lacks
            return;
        }
        const Str mapped = ConvertChain(chain, key);
        std::string to = mapped.size() == key.size() ? GbkPairs(mapped) : std::string();
        if (to.empty()) {
            // Fails the length rule: the phrase still claims its characters, which are then
            // replaced one by one.
            ++(mapped.size() == key.size() ? tables.outsideGbk : tables.otherLength);
            to = from;
            for (std::size_t i = 0; i < to.size(); i += 2) {
                const auto it = tables.characters.find(to.substr(i, 2));
                if (it != tables.characters.end()) {
                    to.replace(i, 2, it->second);
                }
            }
        }
        tables.phrases.emplace(from, Replacement{to, TextForm(mapped), isMarked});
    };
    for (const Str& key : keys) {
        fold(key, false);
    }
    for (const Str& key : marked) {
        if (!keys.contains(key)) {
            fold(key, true);
        }
    }
    return tables;
}

// The characters that the normalization and the dictionaries of the chain have as keys.
std::set<char32_t> KeyCharacters(const Dict& normalization, const Chain& chain) {
    std::set<char32_t> characters;
    for (const auto& [key, value] : normalization.entries) {
        characters.insert(key.begin(), key.end());
    }
    for (const auto& group : chain) {
        for (const Dict* dict : group) {
            for (const auto& [key, value] : dict->entries) {
                if (key.size() == 1) {
                    characters.insert(key[0]);
                }
            }
        }
    }
    return characters;
}

std::vector<Str> KeysOf(const Dict& dict) {
    std::vector<Str> keys;
    for (const auto& [key, value] : dict.entries) {
        keys.push_back(key);
    }
    return keys;
}

// Two-byte characters of code page 936 (lead 0x81..0xFE) are numbered (lead - 0x81) << 8 | trail,
// the index that the tables take.
constexpr std::size_t kIndexes = (0xFE - 0x81 + 1) << 8;
constexpr std::uint32_t kNone = UINT32_MAX;

// The filter of the pairs of characters that start phrases: a bit for each hash of a pair of
// indexes, as ScriptMap.cpp computes it.
constexpr unsigned kPairHashBits = 18;
std::uint32_t PairHash(std::uint32_t first, std::uint32_t second) {
    return (first * 0x9E3779B1u ^ second * 0x85EBCA77u) >> (32 - kPairHashBits);
}

std::size_t IndexOf(const std::string& bytes, std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) - 0x81) << 8 |
           static_cast<unsigned char>(bytes[at + 1]);
}

// The phrases as a double-array trie over character indexes: the children of the node in cell n
// lie at cells[n].base + index, each with check n; the root is cell 0. A node where a phrase ends
// has the number of its entry in `phrases`, which gives the offsets of its replacements in
// `replacements`: the same-length one (as many bytes as the phrase) and the Unicode one.
struct Cell {
    std::uint32_t base = 0;
    std::uint32_t check = kNone;
    std::uint32_t value = kNone;
};
struct PhraseEntry {
    std::uint32_t sameLength;
    std::uint32_t unicode;
    std::uint32_t unicodeSize;
    bool marked = false;
};
struct DoubleArray {
    std::vector<Cell> cells;
    std::vector<PhraseEntry> phrases;
    std::string replacements;
};

// Appends a replacement to `replacements`, or finds it at the end already: the Unicode one is
// mostly the same-length one. Its offset.
std::uint32_t Place(std::string& replacements, const std::string& bytes) {
    if (replacements.size() >= bytes.size() && replacements.ends_with(bytes)) {
        return static_cast<std::uint32_t>(replacements.size() - bytes.size());
    }
    replacements += bytes;
    return static_cast<std::uint32_t>(replacements.size() - bytes.size());
}

DoubleArray PlacePhrases(const std::map<std::string, Replacement>& phrases) {
    // The trie first, each node's children by index.
    struct Node {
        std::map<std::size_t, std::size_t> children;
        std::uint32_t value = kNone;
    };
    DoubleArray out;
    std::vector<Node> nodes(1);
    for (const auto& [from, to] : phrases) {
        std::size_t node = 0;
        for (std::size_t i = 0; i < from.size(); i += 2) {
            const auto [it, added] = nodes[node].children.emplace(IndexOf(from, i), nodes.size());
            if (added) {
                nodes.emplace_back();
            }
            node = it->second;
        }
        if (to.unicode.size() > 0xFFFF) {
            throw std::runtime_error("a replacement longer than 65535 bytes");
        }
        nodes[node].value = static_cast<std::uint32_t>(out.phrases.size());
        const std::uint32_t sameLength = Place(out.replacements, to.sameLength);
        const std::uint32_t unicode = Place(out.replacements, to.unicode);
        out.phrases.push_back(
            {sameLength, unicode, static_cast<std::uint32_t>(to.unicode.size()), to.marked});
    }
    // Then each node's children, breadth first, at the first base where all of them find free
    // cells; the root's are placed first, so that they come near the front.
    std::vector<bool> used(1, true);
    std::vector<std::pair<std::size_t, std::size_t>> queue{{0, 0}}; // node, its cell
    out.cells.resize(1);
    std::size_t firstFree = 1;
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const auto [node, cell] = queue[next];
        out.cells[cell].value = nodes[node].value;
        const auto& children = nodes[node].children;
        if (children.empty()) {
            continue;
        }
        const std::size_t lowest = children.begin()->first;
        auto freeAt = [&](std::size_t at) { return at >= used.size() || !used[at]; };
        std::size_t base = 0;
        for (std::size_t at = std::max(firstFree, lowest);; ++at) {
            if (!freeAt(at)) {
                continue;
            }
            base = at - lowest;
            if (std::all_of(children.begin(), children.end(),
                            [&](const auto& child) { return freeAt(base + child.first); })) {
                break;
            }
        }
        out.cells[cell].base = static_cast<std::uint32_t>(base);
        for (const auto& [index, child] : children) {
            const std::size_t at = base + index;
            if (at >= used.size()) {
                used.resize(at + 1, false);
                out.cells.resize(at + 1);
            }
            used[at] = true;
            out.cells[at].check = static_cast<std::uint32_t>(cell);
            queue.emplace_back(child, at);
        }
        while (!freeAt(firstFree)) {
            ++firstFree;
        }
    }
    return out;
}

// A C++ string literal in pieces of 32 bytes, every byte as an octal escape.
void WriteLiteral(std::ostream& out, const std::string& name, const std::string& bytes) {
    out << "constexpr std::string_view " << name << "{\n";
    static const char* kDigits = "01234567";
    for (std::size_t i = 0; i < bytes.size(); i += 32) {
        out << "    \"";
        for (std::size_t j = i; j < std::min(bytes.size(), i + 32); ++j) {
            const auto b = static_cast<unsigned char>(bytes[j]);
            out << '\\' << kDigits[b >> 6] << kDigits[(b >> 3) & 7] << kDigits[b & 7];
        }
        out << "\"\n";
    }
    out << "    , " << bytes.size() << "};\n";
}

// An array of 16 values a line, each written by write.
template <class Values, class Write>
void WriteArray(std::ostream& out, const std::string& declaration, const Values& values,
                Write write) {
    out << "constexpr " << declaration << " = {\n";
    std::size_t column = 0;
    for (const auto& v : values) {
        out << (column == 0 ? "    " : " ");
        write(v);
        out << ",";
        if (++column == 16) {
            out << "\n";
            column = 0;
        }
    }
    out << (column == 0 ? "" : "\n") << "};\n";
}

void WriteNumber(std::ostream& out, std::uint32_t n) {
    if (n == kNone) {
        out << "kNone";
    } else {
        out << n;
    }
}

// The filter of the pairs of characters that start phrases, named name.
void WritePairFilter(std::ostream& out, const std::string& name, const Tables& tables) {
    // The first two characters of every phrase (none has fewer), which the mapper tests before
    // it searches the trie.
    std::vector<std::uint64_t> pairs((1u << kPairHashBits) / 64);
    for (const auto& [from, to] : tables.phrases) {
        if (from.size() < 4) {
            throw std::runtime_error("a phrase of one character");
        }
        const std::uint32_t hash = PairHash(IndexOf(from, 0), IndexOf(from, 2));
        pairs[hash / 64] |= std::uint64_t{1} << hash % 64;
    }
    WriteArray(out, "std::uint64_t " + name + "[" + std::to_string(pairs.size()) + "]", pairs,
               [&](std::uint64_t bits) { out << bits << "u"; });
}

// With pairFilter, also the filter of the pairs of characters that start phrases; then the
// table that names them all.
void WriteTables(std::ostream& out, const std::string& prefix, const Tables& tables,
                 bool pairFilter) {
    // Every character maps, most of them to themselves, so that the lookup needs no test.
    std::vector<std::uint16_t> characters(kIndexes);
    for (std::size_t i = 0; i < kIndexes; ++i) {
        characters[i] = static_cast<std::uint16_t>(0x8100 + i);
    }
    for (const auto& [from, to] : tables.characters) {
        characters[IndexOf(from, 0)] = static_cast<std::uint16_t>(
            static_cast<unsigned char>(to[0]) << 8 | static_cast<unsigned char>(to[1]));
    }
    WriteArray(out, "std::uint16_t k" + prefix + "Characters[" + std::to_string(kIndexes) + "]",
               characters, [&](std::uint16_t code) { out << code; });
    DoubleArray phrases = PlacePhrases(tables.phrases);
    WriteArray(out, "ScriptCell k" + prefix + "Cells[]", phrases.cells, [&](const Cell& c) {
        out << "{";
        WriteNumber(out, c.base);
        out << ",";
        WriteNumber(out, c.check);
        out << ",";
        WriteNumber(out, c.value);
        out << "}";
    });
    WriteArray(out, "ScriptPhrase k" + prefix + "Phrases[]", phrases.phrases,
               [&](const PhraseEntry& e) {
                   out << "{" << e.sameLength << "," << e.unicode << "," << e.unicodeSize << ","
                       << e.marked << "}";
               });
    // The Unicode replacements of characters, by code, ending in one that no character has; and
    // a bit for each two-byte character among them, so that most characters need no search.
    std::vector<PhraseEntry> unicode; // code, offset, size
    std::vector<std::uint64_t> marks(kIndexes / 64);
    for (const auto& [code, to] : tables.unicodeCharacters) {
        unicode.push_back(
            {code, Place(phrases.replacements, to), static_cast<std::uint32_t>(to.size())});
        if (code <= 0xFFFF) {
            const std::size_t index = ((code >> 8) - 0x81) << 8 | (code & 0xFF);
            marks[index / 64] |= std::uint64_t{1} << index % 64;
        }
    }
    unicode.push_back({kNone, 0, 0});
    WriteArray(out, "ScriptPhrase k" + prefix + "UnicodeCharacters[]", unicode,
               [&](const PhraseEntry& e) {
                   out << "{";
                   WriteNumber(out, e.sameLength);
                   out << "," << e.unicode << "," << e.unicodeSize << ",0}";
               });
    WriteArray(out,
               "std::uint64_t k" + prefix + "UnicodeMarks[" + std::to_string(marks.size()) + "]",
               marks, [&](std::uint64_t bits) { out << bits << "u"; });
    WriteLiteral(out, "k" + prefix + "Replacements", phrases.replacements);
    const std::string filter = pairFilter ? "k" + prefix + "PairFilter" : "nullptr";
    if (pairFilter) {
        WritePairFilter(out, filter, tables);
    }
    out << "constexpr ScriptTable k" << prefix << "{k" << prefix << "Characters, k" << prefix
        << "Cells, k" << prefix << "Phrases,\n    k" << prefix << "Replacements.data(), k" << prefix
        << "UnicodeCharacters, k" << prefix << "UnicodeMarks, " << filter << "};\n";
}

void Report(const std::string& name, const Tables& tables) {
    std::cout << "script_table_gen: " << name << ", " << tables.characters.size()
              << " characters and " << tables.phrases.size() << " phrases; replaced character by "
              << "character in code page 936 (length rule): " << tables.otherLength
              << " phrases whose result has another length, " << tables.outsideGbk
              << " whose result leaves code page 936; " << tables.unicodeCharacters.size()
              << " characters replaced otherwise in Unicode; " << tables.phrasesOutsideGbk
              << " phrases not all of two-byte characters (ASCII, or characters outside code page "
                 "936) left out\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: script_table_gen <opencc dictionary folder> <output file>\n";
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        const bool text = std::filesystem::exists(folder / "STPhrases.txt");
#ifdef QINGHE_READ_OCD2
        const Dictionaries d = text ? ReadTextDictionaries(folder) : ReadBuiltDictionaries(folder);
#else
        if (!text) {
            throw std::runtime_error("no STPhrases.txt in " + folder.string());
        }
        const Dictionaries d = ReadTextDictionaries(folder);
#endif
        // Regional phrases in the form the input spells them: to Traditional in Simplified, to
        // Simplified in the region's own character forms too. To Traditional, only those that
        // OpenCC's segmentation leaves whole, with no phrase of its own inside: it cuts the others
        // (桌面|型), so that the regional phrase never applies there.
        const Chain t2s = ToSimplifiedWithRareForms(d);
        auto simplifiedForms = [&](const Dict& dict) {
            std::vector<Str> keys;
            for (const Str& key : KeysOf(dict)) {
                const Str simplified = ConvertChain(t2s, key);
                bool whole = true;
                for (std::size_t pos = 0; pos < simplified.size() && whole; ++pos) {
                    const Str* value = nullptr;
                    whole = d.stPhrases.LongestPrefix(simplified, pos, &value) == 0;
                }
                if (whole) {
                    keys.push_back(simplified);
                }
            }
            return keys;
        };
        auto withForms = [](std::vector<Str> keys, const Dict& phrases, const Dict& characters) {
            for (std::size_t i = 0, n = keys.size(); i < n; ++i) {
                keys.push_back(ConvertGroup({&phrases, &characters}, keys[i]));
            }
            return keys;
        };
        auto join = [](std::vector<Str> keys, const std::vector<Str>& more) {
            keys.insert(keys.end(), more.begin(), more.end());
            return keys;
        };

        const std::vector<Str> stKeys = KeysOf(d.stPhrases);
        const std::vector<Str> tsKeys = KeysOf(d.tsPhrases);
        const std::vector<const Dict*> toTraditional = {&d.stPhrases, &d.stCharacters};
        const std::vector<const Dict*> toSimplified = {&d.tsPhrases, &d.tsCharacters};
        struct Table {
            std::string name;
            Chain chain;
            std::vector<Str> keys;
            std::vector<Str> marked;
            bool pairFilter;
        };
        const Table tables[] = {
            {"ToTraditional",
             {toTraditional, {&d.twVariantsPhrases, &d.twVariants}},
             stKeys,
             {},
             false},
            {"ToTraditionalTaiwan",
             d.built ? Chain{toTraditional, {&d.twPhrases}, {&d.twVariantsPhrases, &d.twVariants}}
                     : Chain{toTraditional, {&d.twPhrases, &d.twVariantsPhrases, &d.twVariants}},
             stKeys, simplifiedForms(d.twPhrases), false},
            {"ToTraditionalHongKong",
             {toTraditional, {&d.hkVariantsPhrases, &d.hkVariants}},
             stKeys,
             simplifiedForms(d.hkVariantsPhrases),
             false},
            // Taiwan-standard text spells the Traditional phrases with its own character forms;
            // those spellings are phrases too (the chain turns them into the standard ones first).
            {"ToSimplified",
             {{&d.twVariantsRevPhrases, &d.twVariantsRev}, toSimplified},
             join(withForms(tsKeys, d.twVariantsPhrases, d.twVariants),
                  KeysOf(d.twVariantsRevPhrases)),
             {},
             true},
            {"ToSimplifiedTaiwan",
             {{&d.twPhrasesRev, &d.twVariantsRevPhrases, &d.twVariantsRev}, toSimplified},
             join(join(withForms(tsKeys, d.twVariantsPhrases, d.twVariants),
                       KeysOf(d.twVariantsRevPhrases)),
                  withForms(KeysOf(d.twPhrasesRev), d.twVariantsPhrases, d.twVariants)),
             {},
             true},
            {"ToSimplifiedHongKong",
             {{&d.hkVariantsRevPhrases, &d.hkVariantsRev}, toSimplified},
             join(withForms(tsKeys, d.hkVariantsPhrases, d.hkVariants),
                  KeysOf(d.hkVariantsRevPhrases)),
             {},
             true},
        };

        std::ofstream out(argv[2], std::ios::binary);
        out << "// Generated by script_table_gen from OpenCC's " << (text ? "text" : "built")
            << " dictionaries; do not edit.\n"
               "// Characters: the replacement of each two-byte code page 936 character (itself\n"
               "// when it stays), by index. Cells: the phrases as a double-array trie over the\n"
               "// indexes, with the number of each phrase's entry in Phrases, which gives the\n"
               "// offsets of its replacements in Replacements and whether it is marked (applies\n"
               "// only where no other phrase starts inside it). UnicodeCharacters: the "
               "characters\n"
               "// replaced otherwise when the text may leave code page 936, by code, and\n"
               "// UnicodeMarks a bit for each two-byte one. PairFilter: a bit for each hash of\n"
               "// the first two characters of a phrase.\n"
               "// Included by ScriptMap.cpp, which defines ScriptCell, ScriptPhrase, ScriptTable "
               "and kNone.\n\n";
        for (const Table& table : tables) {
            const Tables folded = Fold(d.normalization, table.chain, table.keys, table.marked,
                                       KeyCharacters(d.normalization, table.chain));
            Report(table.name, folded);
            WriteTables(out, table.name, folded, table.pairFilter);
        }
        out.close();
        if (!out) {
            std::cerr << "script_table_gen: cannot write " << argv[2] << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "script_table_gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
