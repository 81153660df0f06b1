// Builds the Simplified/Traditional tables of ScriptMap from OpenCC's dictionaries, in code page
// 936, at build time:
//
//   script_table_gen <folder of the .ocd2 dictionaries> <output file>
//
// Each direction follows one OpenCC conversion chain, folded into a single dictionary of phrases
// and one of characters whose values are the chain's end results (first candidates only):
//   to Traditional: STPhrases, STCharacters, then TWVariants (Taiwan-standard character forms,
//                   which Big5 has; no Taiwan vocabulary);
//   to Simplified:  TWVariantsRevPhrases, TWVariantsRev, then TSPhrases, TSCharacters.
// Only what code page 936 text can hold is kept, and every replacement keeps the byte length:
// a phrase whose result differs in length or leaves code page 936's two-byte characters is
// replaced character by character instead, and a character whose result fails that test stays.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>
#include <unicode/utf8.h>

#include "engine/codec/CodePage.h"

namespace {

using qinghe::codec::CodePage;
using Str = std::u32string;

Str FromUtf8(const std::string& s) {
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

Dict LoadDict(const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name + ".ocd2";
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        throw std::runtime_error("cannot open " + path);
    }
    const auto dict = opencc::MarisaDict::NewFromFile(file.get());
    Dict out;
    for (const auto& entry : *dict->GetLexicon()) {
        Str key = FromUtf8(entry->Key());
        out.maxKey = std::max(out.maxKey, key.size());
        out.entries.emplace(std::move(key), FromUtf8(entry->GetDefault()));
    }
    return out;
}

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

struct Tables {
    std::map<std::string, std::string> characters; // two bytes -> two other bytes
    std::map<std::string, std::string> phrases;     // 2n bytes -> 2n bytes
};

Tables Fold(const Chain& chain, const std::vector<Str>& phraseKeys) {
    Tables tables;
    // Every two-byte character of code page 936.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char32_t c = qinghe::codec::DecodeChar(CodePage::Gbk, lead << 8 | trail);
            if (c == 0) {
                continue;
            }
            const Str mapped = ConvertChain(chain, Str(1, c));
            const std::string to = mapped.size() == 1 ? GbkPair(mapped[0]) : std::string();
            if (!to.empty() && mapped[0] != c) {
                tables.characters.emplace(GbkPair(c), to);
            }
        }
    }
    for (const Str& key : phraseKeys) {
        const std::string from = GbkPairs(key);
        if (from.empty()) {
            continue; // cannot occur in code page 936 text
        }
        const Str mapped = ConvertChain(chain, key);
        std::string to = mapped.size() == key.size() ? GbkPairs(mapped) : std::string();
        if (to.empty()) {
            // Fails the length rule: the phrase still claims its characters, which are then
            // replaced one by one.
            to = from;
            for (std::size_t i = 0; i < to.size(); i += 2) {
                const auto it = tables.characters.find(to.substr(i, 2));
                if (it != tables.characters.end()) {
                    to.replace(i, 2, it->second);
                }
            }
        }
        tables.phrases.emplace(from, to);
    }
    return tables;
}

std::vector<Str> KeysOf(const Dict& dict) {
    std::vector<Str> keys;
    for (const auto& [key, value] : dict.entries) {
        keys.push_back(key);
    }
    return keys;
}

// A C++ string literal in pieces of 32 bytes, every byte as an octal escape.
void WriteLiteral(std::ostream& out, const char* name, const std::string& bytes) {
    out << "inline constexpr std::string_view " << name << "{\n";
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

void WriteTables(std::ostream& out, const std::string& prefix, const Tables& tables) {
    std::string characters;
    for (const auto& [from, to] : tables.characters) {
        characters += from + to;
    }
    std::string phrases;
    for (const auto& [from, to] : tables.phrases) {
        phrases += static_cast<char>(from.size() / 2);
        phrases += from + to;
    }
    WriteLiteral(out, ("k" + prefix + "Characters").c_str(), characters);
    WriteLiteral(out, ("k" + prefix + "Phrases").c_str(), phrases);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: script_table_gen <opencc dictionary folder> <output file>\n";
        return 2;
    }
    try {
        const std::string folder = argv[1];
        const Dict stPhrases = LoadDict(folder, "STPhrases");
        const Dict stCharacters = LoadDict(folder, "STCharacters");
        const Dict twVariants = LoadDict(folder, "TWVariants");
        const Dict twVariantsRevPhrases = LoadDict(folder, "TWVariantsRevPhrases");
        const Dict twVariantsRev = LoadDict(folder, "TWVariantsRev");
        const Dict tsPhrases = LoadDict(folder, "TSPhrases");
        const Dict tsCharacters = LoadDict(folder, "TSCharacters");

        const Chain toTraditional = {{&stPhrases, &stCharacters}, {&twVariants}};
        const Chain toSimplified = {{&twVariantsRevPhrases, &twVariantsRev},
                                    {&tsPhrases, &tsCharacters}};

        // Taiwan-standard text spells the Traditional phrases with its own character forms;
        // those spellings are phrases too (the chain turns them into the standard ones first).
        std::vector<Str> simplifiedKeys = KeysOf(tsPhrases);
        for (const Str& key : KeysOf(tsPhrases)) {
            simplifiedKeys.push_back(ConvertGroup({&twVariants}, key));
        }
        for (const Str& key : KeysOf(twVariantsRevPhrases)) {
            simplifiedKeys.push_back(key);
        }

        std::ofstream out(argv[2], std::ios::binary);
        out << "// Generated by script_table_gen from OpenCC's dictionaries; do not edit.\n"
               "// Characters: pairs of two-byte code page 936 characters, from and to, sorted.\n"
               "// Phrases: a character count n, the 2n bytes of the phrase and the 2n bytes\n"
               "// that replace it; sorted by phrase.\n"
               "#include <string_view>\n\n"
               "namespace qinghe::codec::script_tables {\n\n";
        WriteTables(out, "ToTraditional", Fold(toTraditional, KeysOf(stPhrases)));
        WriteTables(out, "ToSimplified", Fold(toSimplified, simplifiedKeys));
        out << "\n} // namespace qinghe::codec::script_tables\n";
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
