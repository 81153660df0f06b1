#include "engine/Detect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "engine/codec/CodePage.h"

namespace qinghe::engine {
namespace {

using codec::SampleEncoding;

// The languages of the character table, in its column order.
enum Language : unsigned {
    Simplified = 1,
    Traditional = 2,
    Japanese = 4,
    Korean = 8,
    AnyLanguage = 15
};

struct CharCost {
    char32_t character;
    std::uint8_t bits[4]; // per language; 0: not seen in it
};

// How common each character is in each language: -log2 of its share of the language's non-ASCII
// characters.
constexpr CharCost kCharCosts[] = {
#include "engine/CharTable.inc"
};

// Every reading reads the same bytes: a few thousand characters are plenty to tell by, and few
// enough to be quick.
constexpr std::size_t kSampleBytes = 4 * 1024;
constexpr std::size_t kQuickBytes = 512;
constexpr double kClearMarginBits = 40;
// Behind the best reading by this much, a reading can no longer win, rival or count.
constexpr double kOutOfRunningBits = 64;
// Below this on average a reading is plainly Chinese: Japanese and Korean text read as GBK or
// Big5 gives rarer characters than that.
constexpr double kChineseBits = 10;
// A well-formed multi-byte UTF-8 sequence in text of another encoding is a coincidence of about
// one in eight; this many of them settle it.
constexpr std::size_t kSureUtf8Sequences = 8;
constexpr double kUtf8SequenceBits = 3;
// How much likelier (in bits) the best reading must be than the next, and how uncommon its
// characters may be on average at most.
constexpr double kMarginBits = 6;
constexpr double kRivalMarginBits = 12;
constexpr double kByteOrderMarginBits = 16;
// A character the table knows, but not in the languages of a reading.
constexpr unsigned kUnseenBits = 18;
constexpr double kPlausibleBits = 15;
// What characters cost on average in real text: below it a reading is of common characters.
constexpr double kCommonBits = 12;
// Below this on average, a UTF-16 reading of ASCII bytes makes sense enough to doubt the ASCII,
// and unless the ASCII is this much likelier, the doubt stays.
constexpr double kAsciiRivalBits = 14;
constexpr double kAsciiMarginBits = 8;
// GBK is what most files here are in: a head start over Big5, which it otherwise resembles.
constexpr double kGbkHeadStartBits = 4;
// What it costs a code page reading to be text of a language the code page is not made for
// (Japanese written in GBK, Chinese in EUC-KR): uncommon, but without it such text reads as
// characters unseen in the code page's own language (kana in Chinese) and loses to a wrong
// reading in another code page, even one with a byte sequence that is no character.
constexpr double kForeignLanguageBits = 16;
// A Chinese character this cheap or cheaper is common (路, 没, 目; 漏 is not).
constexpr double kCommonChineseBits = 12;
// Western characters in UTF-8 are taken as such only amid this many ASCII letters each.
constexpr std::size_t kWesternLettersEach = 16;

// The table's entry for a character, or null: directly for the BMP, by search beyond it.
const CharCost* Lookup(char32_t c) {
    static const std::vector<std::uint16_t> bmp = [] {
        std::vector<std::uint16_t> index(0x10000, 0); // entry + 1; 0: none
        for (std::size_t k = 0; k < std::size(kCharCosts); ++k) {
            if (kCharCosts[k].character < 0x10000) {
                index[kCharCosts[k].character] = static_cast<std::uint16_t>(k + 1);
            }
        }
        return index;
    }();
    if (c < 0x10000) {
        return bmp[c] != 0 ? &kCharCosts[bmp[c] - 1] : nullptr;
    }
    const auto* hit =
        std::lower_bound(std::begin(kCharCosts), std::end(kCharCosts), c,
                         [](const CharCost& e, char32_t x) { return e.character < x; });
    return hit != std::end(kCharCosts) && hit->character == c ? hit : nullptr;
}

// The cost in bits of a character in some languages, from its entry in the list of characters.
unsigned ListedCost(const CharCost& listed, unsigned languages) {
    unsigned best = 0;
    for (unsigned k = 0; k < 4; ++k) {
        if ((languages >> k & 1) != 0 && listed.bits[k] != 0 &&
            (best == 0 || listed.bits[k] < best)) {
            best = listed.bits[k];
        }
    }
    // Common elsewhere but not in these languages: as rare as a seen character can be.
    return best != 0 ? best : kUnseenBits;
}

// The cost in bits of ASCII, and of a character that is not in the list, by its kind.
unsigned UnlistedCost(char32_t c) {
    if (c < 0x80) {
        if ((c >= 'a' && c <= 'z') || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            return 4;
        }
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            return 6;
        }
        return c >= 0x21 && c < 0x7F ? 7 : 24; // control characters are no text
    }
    if (c == 0xFFFD) {
        return 24; // a byte sequence that is no character of this reading
    }
    if ((c >= 0x4E00 && c < 0xA000) || (c >= 0x3400 && c < 0x4DC0) || (c >= 0xAC00 && c < 0xD7A4) ||
        (c >= 0x20000 && c < 0x32000)) {
        return 17; // a rare ideograph or Hangul syllable
    }
    if (c >= 0x3040 && c < 0x3100) {
        return 15; // kana
    }
    if ((c >= 0xC0 && c < 0x250) || (c >= 0x300 && c < 0x530)) {
        return 13; // accented Latin, combining marks, Greek, Cyrillic, Armenian letters
    }
    if ((c >= 0x2000 && c < 0x2070) || (c >= 0x3000 && c < 0x3040) || (c >= 0xFF00 && c < 0xFFF0)) {
        return 12; // punctuation
    }
    if ((c >= 0x2190 && c < 0x2800) || (c >= 0x1F000 && c < 0x1FB00)) {
        return 12; // arrows, symbols, emoji
    }
    return 20; // private use, and everything rarer
}

// The cost in bits of one character of a reading in some languages.
unsigned CostOf(char32_t c, unsigned languages) {
    const CharCost* listed = c < 0x80 ? nullptr : Lookup(c);
    return listed != nullptr ? ListedCost(*listed, languages) : UnlistedCost(c);
}

struct Reading {
    SampleEncoding encoding;
    double bits = 0;      // the cost of the whole sample read this way
    double wideBits = 0;  // the part of it for characters outside ASCII
    std::size_t wide = 0; // those characters
    bool possible = true; // false for UTF-16 with a zero unit, which no text holds
    // Every character Chinese, Japanese or Korean, or ASCII (which UTF-16 holds with a zero byte):
    // what a UTF-16 reading of printable ASCII bytes must make to be taken for text.
    bool eastAsianOnly = true;
    bool narrowUnits = false; // characters of ASCII
    // Every character one that Chinese text in UTF-16 is made of: the above, general and
    // full-width punctuation, arrows, box drawing and shapes. A UTF-16 reading of bytes without a
    // zero byte (no ASCII, no line break) must be all such to be text: bytes of another encoding
    // read that way make symbols and letters of unrelated scripts.
    bool chineseOnly = true;
};

// Chinese, Japanese and Korean letters, and the punctuation that comes between them (、。《》「」).
bool EastAsian(char32_t c) {
    return (c >= 0x3000 && c < 0x3012) || (c >= 0x3040 && c < 0x3100) ||
           (c >= 0x3400 && c < 0x4DC0) || (c >= 0x4E00 && c < 0xA000) ||
           (c >= 0xAC00 && c < 0xD7A4) || (c >= 0xF900 && c < 0xFB00) ||
           (c >= 0x20000 && c < 0x32000);
}

// The languages text in an encoding is most often written in: a code page tells, Unicode does not.
unsigned LanguagesOf(SampleEncoding encoding) {
    switch (encoding) {
    case SampleEncoding::Gb18030:
        return Simplified | Traditional;
    case SampleEncoding::Big5:
        return Traditional;
    case SampleEncoding::ShiftJis:
    case SampleEncoding::EucJp:
        return Japanese;
    case SampleEncoding::EucKr:
        return Korean;
    default:
        return AnyLanguage;
    }
}

// CostOf for every BMP character, worked out once per set of languages.
class CostTable {
public:
    // Each character by its kind, then the listed ones: a pass over each, no search.
    explicit CostTable(unsigned languages) : costs_(0x10000), languages_(languages) {
        for (char32_t c = 0; c < 0x10000; ++c) {
            costs_[c] = static_cast<std::uint8_t>(UnlistedCost(c));
        }
        for (const CharCost& listed : kCharCosts) {
            if (listed.character >= 0x80 && listed.character < 0x10000) {
                costs_[listed.character] = static_cast<std::uint8_t>(ListedCost(listed, languages));
            }
        }
    }
    unsigned operator()(char32_t c) const {
        return c < 0x10000 ? costs_[c] : CostOf(c, languages_);
    }

private:
    std::vector<std::uint8_t> costs_;
    unsigned languages_;
};

// Each table made when it is first needed.
const CostTable& CostsFor(unsigned languages) {
    switch (languages) {
    case Simplified | Traditional: {
        static const CostTable chinese(Simplified | Traditional);
        return chinese;
    }
    case Traditional: {
        static const CostTable traditional(Traditional);
        return traditional;
    }
    case Japanese: {
        static const CostTable japanese(Japanese);
        return japanese;
    }
    case Korean: {
        static const CostTable korean(Korean);
        return korean;
    }
    default: {
        static const CostTable any(AnyLanguage);
        return any;
    }
    }
}

// A reading scored until its cost passes limitBits: by then it is out of the running, and the
// rest of it would change nothing. Its characters outside ASCII are scored in the languages of its
// encoding and, with otherLanguages, in each other language too (Chinese, Japanese, Korean; for
// kForeignLanguageBits more), and the reading costs what the cheapest of those ways costs. ASCII
// costs the same in every language.
Reading Read(SampleEncoding encoding, std::string_view sample, double limitBits,
             bool otherLanguages) {
    struct Way {
        const CostTable* costs;
        double priorBits;
        double wideBits = 0;
        double Bits() const { return priorBits + wideBits; }
    };
    const unsigned own = LanguagesOf(encoding);
    Way ways[3] = {{&CostsFor(own), 0}};
    std::size_t count = 1;
    for (const unsigned other : {Simplified | Traditional, unsigned{Japanese}, unsigned{Korean}}) {
        if (otherLanguages && (other & own) == 0) {
            ways[count++] = {&CostsFor(other), kForeignLanguageBits};
        }
    }
    const Way* cheapest = ways;
    double narrowBits = 0;
    Reading reading{encoding};
    const std::u32string text = codec::DecodeSample(encoding, sample);
    for (std::size_t k = 0; k < text.size() && narrowBits + cheapest->Bits() <= limitBits; ++k) {
        const char32_t c = text[k];
        if (c < 0x80) {
            narrowBits += (*ways[0].costs)(c);
        } else {
            for (Way* way = ways; way != ways + count; ++way) {
                way->wideBits += (*way->costs)(c);
            }
            cheapest = std::min_element(
                ways, ways + count, [](const Way& a, const Way& b) { return a.Bits() < b.Bits(); });
            ++reading.wide;
        }
        reading.eastAsianOnly = reading.eastAsianOnly && (EastAsian(c) || (c >= 0x20 && c < 0x7F) ||
                                                          c == '\n' || c == '\r' || c == '\t');
        reading.narrowUnits = reading.narrowUnits || c < 0x80;
        reading.chineseOnly =
            reading.chineseOnly && (EastAsian(c) || c < 0x80 || (c >= 0x2000 && c < 0x2600) ||
                                    (c >= 0xFF00 && c < 0xFFF0));
        reading.possible = reading.possible && c != 0;
    }
    reading.bits = narrowBits + cheapest->Bits();
    reading.wideBits = cheapest->wideBits;
    return reading;
}

// The encodings most files here are in, which a first quick look tries alone.
bool ChineseOrUnicode(SampleEncoding e) {
    return e != SampleEncoding::ShiftJis && e != SampleEncoding::EucKr &&
           e != SampleEncoding::EucJp;
}

// GBK is told from GB18030 by the sample only: looking through a whole file would cost more than
// the rest of detection. A four-byte sequence found later comes out when the file is written.
TextEncoding EncodingOf(SampleEncoding e, std::string_view sample) {
    switch (e) {
    case SampleEncoding::Big5:
        return EncodingBig5;
    case SampleEncoding::Utf8:
        return EncodingUtf8;
    case SampleEncoding::Utf16Le:
        return EncodingUtf16Le;
    case SampleEncoding::Utf16Be:
        return EncodingUtf16Be;
    case SampleEncoding::ShiftJis:
        return EncodingShiftJis;
    case SampleEncoding::EucJp:
        return EncodingEucJp;
    case SampleEncoding::EucKr:
        return EncodingEucKr;
    default:
        return codec::HoldsFourByteSequence(sample) ? EncodingGb18030 : EncodingAnsi;
    }
}

bool IsUtf16(SampleEncoding e) {
    return e == SampleEncoding::Utf16Le || e == SampleEncoding::Utf16Be;
}

// UTF-16 without the zero units that pad its end.
std::string_view TrimZeroUnits(std::string_view utf16) {
    while (utf16.size() >= 2 && utf16[utf16.size() - 1] == '\0' &&
           utf16[utf16.size() - 2] == '\0') {
        utf16.remove_suffix(2);
    }
    return utf16;
}

// A sample cut from longer content, shortened to end after a byte below 0x40: such a byte is never
// inside a character of these encodings, so that no reading sees half a character at the end.
std::string_view CutAtBoundary(std::string_view sample, std::string_view content) {
    if (sample.size() ==
        content.size() - static_cast<std::size_t>(sample.data() - content.data())) {
        return sample; // the whole rest of the content
    }
    for (std::size_t end = sample.size(); end > sample.size() / 2; --end) {
        if (static_cast<unsigned char>(sample[end - 1]) < 0x40) {
            return sample.substr(0, end);
        }
    }
    return sample;
}

// A byte that is not printable ASCII or a line break: where text stops reading alike in every
// byte encoding.
bool Telling(char c) {
    return (c < 0x20 || c >= 0x7F) && c != '\n' && c != '\r' && c != '\t' && c != '\f';
}

// The lines of some text that hold telling bytes, joined, up to about `budget` bytes: in source
// code with a few Chinese comments, those lines are what tells the encodings apart, and the ASCII
// between them would only dilute them. Every piece starts at an even offset of the text and ends
// at a line break, an even number of bytes on, so that every reading (UTF-16 too) meets whole
// characters; of a long line, what lies far before its first telling byte is left out. Empty
// when no ASCII would be left out: the text is then read as it is.
std::string GatherLines(std::string_view text, std::size_t budget) {
    std::string gathered;
    bool leftOut = false;
    const std::size_t most = budget / 4;
    std::size_t end = 0;
    while (gathered.size() < budget) {
        const std::size_t pos = static_cast<std::size_t>(
            std::find_if(text.begin() + static_cast<std::ptrdiff_t>(end), text.end(), Telling) -
            text.begin());
        if (pos == text.size()) {
            break;
        }
        // What lies before pos on its line is printable ASCII, each byte a character; a line
        // is looked into no further than half a piece before pos and a piece after its start.
        const std::size_t from = pos > most / 2 ? pos - most / 2 : 0;
        const std::size_t lineBreak = text.substr(from, pos - from).rfind('\n');
        const std::size_t lineStart =
            lineBreak == std::string_view::npos ? from : from + lineBreak + 1;
        const std::size_t begin = std::max(end, lineStart & ~std::size_t{1});
        const std::size_t limit = std::min(text.size(), begin + most);
        std::size_t stop = std::min(text.substr(0, limit).find('\n', pos), limit);
        const bool cut = stop == limit && limit < text.size() && text[limit] != '\n';
        if (cut) {
            // Cut after a byte below 0x40, which is never inside a character.
            std::size_t after = stop;
            while (after > pos + 1 && static_cast<unsigned char>(text[after - 1]) >= 0x40) {
                --after;
            }
            stop = after > pos + 1 ? after : stop;
        }
        if ((stop - begin) % 2 != 0) {
            // An even length: without the byte the cut came after (a character of its own), or
            // with the line break (or what follows a control character at the cut).
            stop = cut && stop - 1 > pos ? stop - 1 : std::min(stop + 1, text.size());
        }
        leftOut = leftOut || (!gathered.empty() && begin > end);
        gathered.append(text.substr(begin, stop - begin));
        end = stop;
    }
    return leftOut ? gathered : std::string();
}

// Every reading of the sample (and for UTF-16 of as many bytes of the units from start),
// cheapest first; readings that are impossible are left out. chineseOnly: only the Chinese code
// pages and Unicode, each code page in its own languages.
std::vector<Reading> ReadAll(std::string_view units, std::size_t start, std::string_view sample,
                             bool wellFormedUtf8, bool chineseOnly = false) {
    std::vector<Reading> readings;
    double best = std::numeric_limits<double>::infinity();
    for (SampleEncoding e :
         {SampleEncoding::Gb18030, SampleEncoding::Big5, SampleEncoding::Utf8,
          SampleEncoding::Utf16Le, SampleEncoding::Utf16Be, SampleEncoding::ShiftJis,
          SampleEncoding::EucKr, SampleEncoding::EucJp}) {
        if (chineseOnly && !ChineseOrUnicode(e)) {
            continue;
        }
        if (e == SampleEncoding::Utf8 && !wellFormedUtf8) {
            continue;
        }
        const bool utf16 = IsUtf16(e);
        if (utf16 && units.size() % 2 != 0) {
            continue;
        }
        // UTF-8 earns its bonus only once read whole; the others stop once far behind the best.
        const double limit = e == SampleEncoding::Utf8 || readings.empty()
                                 ? std::numeric_limits<double>::infinity()
                                 : best + kOutOfRunningBits;
        Reading reading =
            Read(e,
                 utf16 ? TrimZeroUnits(units.substr(start, (sample.size() + 1) & ~std::size_t{1}))
                       : sample,
                 limit, !chineseOnly);
        if (e == SampleEncoding::Utf8) {
            reading.bits -= kUtf8SequenceBits * static_cast<double>(reading.wide);
        }
        if (e == SampleEncoding::Gb18030) {
            reading.bits -= kGbkHeadStartBits;
        }
        if (reading.possible) {
            best = std::min(best, reading.bits);
            readings.push_back(reading);
        }
    }
    std::sort(readings.begin(), readings.end(),
              [](const Reading& a, const Reading& b) { return a.bits < b.bits; });
    return readings;
}

// Characters of Western text beside ASCII: Latin-1 and Latin Extended-A (©, °, ±, é, ü, ł), the
// Vietnamese letters, and the punctuation and symbols of Western typing (— ’ “ ” … → ≤ ™ €).
// Greek, Cyrillic and the phonetic letters are left out: their two-byte UTF-8 forms are the GBK
// forms of common Chinese characters as well (为 reads Ϊ, 系统 ϵͳ).
bool Western(char32_t c) {
    return (c >= 0xA0 && c < 0x180) || (c >= 0x1E00 && c < 0x1F00) || (c >= 0x2000 && c < 0x2C00) ||
           c == 0xFEFF || c == 0xFFFD;
}

bool AsciiLetter(unsigned char b) {
    return (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
}

// Whether two bytes are a common Chinese character in GBK or in Big5.
bool CommonChinese(unsigned char lead, unsigned char trail) {
    const unsigned code = lead << 8 | trail;
    return CostsFor(Simplified | Traditional)(codec::DecodeChar(codec::CodePage::Gbk, code)) <=
               kCommonChineseBits ||
           CostsFor(Traditional)(codec::DecodeChar(codec::CodePage::Big5, code)) <=
               kCommonChineseBits;
}

// Well-formed UTF-8 text of ASCII words with a few Western characters among them: "Copyright ©
// 2001", "café", "a — b". Read as a code page, the same bytes make lone Chinese characters amid
// Latin words ("Copyright 漏 2001"), which no one writes; and should the bytes be meant otherwise
// after all, reading them as UTF-8 keeps them as they are when the result is UTF-8 too, where the
// other way round would rewrite them. The two-byte ones, which are GBK's forms of Chinese
// characters too (漏 is ©), must stand as Western text has them: no more than two in a row, and
// accented letters against an ASCII letter.
bool WesternUtf8(std::string_view utf8) {
    const auto byte = [utf8](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    std::size_t letters = 0;
    std::size_t western = 0;
    std::size_t run = 0;       // two-byte characters in a row, the last ones read
    bool runLetter = false;    // an accented letter among them
    bool runAfterWord = false; // they follow an ASCII letter
    for (std::size_t k = 0;;) {
        const bool end = k == utf8.size();
        if (end || byte(k) < 0x80 || (byte(k) >= 0xE0 && run > 0)) {
            // The run of two-byte characters, if any, ends here.
            const bool word = !end && AsciiLetter(byte(k));
            if (run > 0 && runLetter && !runAfterWord && !word) {
                return false;
            }
            run = 0;
        }
        if (end) {
            break;
        }
        if (byte(k) < 0x80) {
            letters += AsciiLetter(byte(k));
            ++k;
            continue;
        }
        const std::size_t length = byte(k) >= 0xF0 ? 4 : byte(k) >= 0xE0 ? 3 : 2;
        char32_t c = byte(k) & (0x7F >> length);
        for (std::size_t j = 1; j < length && k + j < utf8.size(); ++j) {
            c = c << 6 | (byte(k + j) & 0x3F);
        }
        if (!Western(c)) {
            return false;
        }
        ++western;
        if (length == 2) {
            // Common Chinese written in GBK or Big5 makes these bytes too (路 reads ·, 没 û); only
            // an accented letter against an ASCII word outweighs that.
            const bool letter = c >= 0xC0 && c != 0xD7 && c != 0xF7;
            const bool againstWord = (k > 0 && AsciiLetter(byte(k - 1))) ||
                                     (k + 2 < utf8.size() && AsciiLetter(byte(k + 2)));
            if (!(letter && againstWord) && CommonChinese(byte(k), byte(k + 1))) {
                return false;
            }
            if (run == 0) {
                runAfterWord = k > 0 && AsciiLetter(byte(k - 1));
                runLetter = false;
            }
            runLetter = runLetter || letter;
            if (++run > 2) {
                return false;
            }
        }
        k += length;
    }
    // Mostly ASCII words: a short piece of Chinese in another encoding is no such text.
    return western > 0 && letters >= kWesternLettersEach * western;
}

// Whether readings leave no doubt: the best one plausible and far ahead of every other.
bool Clear(const std::vector<Reading>& readings) {
    return readings.size() > 1 && readings[0].wide > 1 &&
           readings[0].wideBits <= kCommonBits * static_cast<double>(readings[0].wide) &&
           readings[1].bits - readings[0].bits >= kClearMarginBits;
}

// Well-formed UTF-8 with enough multi-byte sequences is UTF-8, however far into the file they
// lie, and so is such text of ASCII words with a few Western characters; otherwise the sample says
// whether it is mostly UTF-8 with a few invalid bytes. Nothing when the sequences leave it open.
std::optional<Detection> ByUtf8Sequences(std::string_view content, std::string_view sample,
                                         bool zeros, bool wellFormedUtf8) {
    const codec::Utf8Counts utf8 =
        wellFormedUtf8 ? codec::CountUtf8(content, kSureUtf8Sequences) : codec::CountUtf8(sample);
    if (wellFormedUtf8 &&
        (utf8.multiByte >= kSureUtf8Sequences || (utf8.multiByte > 0 && WesternUtf8(content)))) {
        return Detection{Detection::Sure, EncodingUtf8, 1.0};
    }
    if (!wellFormedUtf8 && !zeros && utf8.multiByte >= kSureUtf8Sequences &&
        utf8.multiByte >= 8 * utf8.illFormed) {
        return Detection{Detection::InvalidUtf8, EncodingAuto, 0};
    }
    return std::nullopt;
}

// The readings to decide by. Most files are told apart by their first few hundred bytes, read as
// Chinese or Unicode; the Japanese and Korean readings, and then the rest of the sample, are read
// only when those leave the answer open. `within` is the text the sample is cut from.
std::vector<Reading> ReadAsNeeded(std::string_view units, std::string_view within,
                                  std::size_t start, std::string_view sample, bool wellFormedUtf8) {
    const std::string_view quick = CutAtBoundary(sample.substr(0, kQuickBytes), within);
    std::vector<Reading> readings = ReadAll(units, start, quick, wellFormedUtf8, true);
    const bool plainlyChinese =
        Clear(readings) &&
        readings[0].wideBits <= kChineseBits * static_cast<double>(readings[0].wide);
    if (!plainlyChinese) {
        readings = ReadAll(units, start, quick, wellFormedUtf8);
        if (sample.size() > quick.size() && !Clear(readings)) {
            readings = ReadAll(units, start, sample, wellFormedUtf8);
        }
    }
    return readings;
}

// How much likelier the best reading is than all the others together, 0..1.
double Confidence(const std::vector<Reading>& readings) {
    double others = 0;
    for (std::size_t k = 1; k < readings.size(); ++k) {
        others += std::exp2(readings[0].bits - readings[k].bits);
    }
    return 1 / (1 + others);
}

// Whether the best reading is far enough ahead of the next. A runner-up of common characters too
// is a real rival, and so is the other byte order of a UTF-16 reading (a short text can make
// sense both ways), and a single character decides little: each takes a wider margin.
bool Decided(const std::vector<Reading>& readings) {
    const Reading& best = readings.front();
    const double margin = readings.size() > 1 ? readings[1].bits - best.bits : kRivalMarginBits;
    const bool rival = readings.size() > 1 && readings[1].wide > 0 &&
                       readings[1].wideBits <= kCommonBits * static_cast<double>(readings[1].wide);
    bool decided = margin >= (rival || best.wide == 1 ? kRivalMarginBits : kMarginBits);
    for (std::size_t k = 1; k < readings.size() && IsUtf16(best.encoding); ++k) {
        decided = decided && !(IsUtf16(readings[k].encoding) &&
                               readings[k].bits - best.bits < kByteOrderMarginBits);
    }
    return decided;
}

// Bytes below 0x80 read the same in every byte encoding: only a UTF-16 reading that makes
// Chinese, Japanese or Korean text of them, of more than one common character, says otherwise,
// and wins only clearly ahead of the ASCII. Runs of spaces or punctuation read as UTF-16 make
// symbols, and so never do. printable: the bytes are all printable ASCII and line breaks.
Detection AsciiVerdict(const std::vector<Reading>& readings, bool decided, bool printable,
                       std::string_view sample, double confidence) {
    const auto asAscii = std::find_if(readings.begin(), readings.end(),
                                      [](const Reading& r) { return !IsUtf16(r.encoding); });
    const auto utf16 =
        std::find_if(readings.begin(), readings.end(), [printable](const Reading& r) {
            return IsUtf16(r.encoding) && (r.eastAsianOnly || !printable);
        });
    const bool common = utf16 != readings.end() &&
                        (utf16->wide > 1 || (utf16->wide == 1 && utf16->narrowUnits)) &&
                        utf16->wideBits <= kAsciiRivalBits * static_cast<double>(utf16->wide);
    if (common && utf16 == readings.begin() && decided) {
        return {Detection::Sure, EncodingOf(readings.front().encoding, sample), confidence};
    }
    if (!common || utf16->bits - asAscii->bits >= kAsciiMarginBits) {
        double rivals = 0;
        for (auto r = utf16; r != readings.end(); ++r) {
            rivals += IsUtf16(r->encoding) && (r->eastAsianOnly || !printable)
                          ? std::exp2(asAscii->bits - r->bits)
                          : 0;
        }
        return {Detection::Sure, EncodingAnsi, 1 / (1 + rivals)};
    }
    return {Detection::Unsure, EncodingAuto, confidence};
}

// The verdict on text with more than ASCII: the best reading, when it is plausible and decided
// and its encoding can hold what the bytes are (zero bytes only UTF-16 explains; UTF-16 without
// them must read as Chinese).
Detection Verdict(const Reading& best, bool decided, bool zeros, std::string_view sample,
                  double confidence) {
    Detection result;
    result.confidence = confidence;
    const bool plausible =
        best.wide == 0 || best.wideBits <= kPlausibleBits * static_cast<double>(best.wide);
    if (zeros && !IsUtf16(best.encoding)) {
        result.verdict = Detection::Binary;
    } else if (!plausible || !decided || (IsUtf16(best.encoding) && !zeros && !best.chineseOnly)) {
        result.verdict = zeros ? Detection::Binary : Detection::Unsure;
    } else {
        result.verdict = Detection::Sure;
        result.encoding = EncodingOf(best.encoding, sample);
    }
    return result;
}

} // namespace

Detection DetectEncoding(std::string_view content, std::size_t textEnd, bool zeros,
                         bool wellFormedUtf8) {
    // The byte encodings read up to textEnd (what follows is padding), UTF-16 reads it all.
    const std::string_view units = content;
    content = content.substr(0, textEnd);
    if (TrimZeroUnits(units).empty()) {
        return {Detection::Sure, EncodingAnsi, 1.0}; // nothing to tell: empty text
    }
    // Where text of printable ASCII and line breaks, which any byte encoding reads the same, ends.
    const auto firstOther = std::find_if(content.begin(), content.end(), Telling);
    const bool ascii = !zeros && std::all_of(content.begin(), content.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    });
    // Text without zero bytes is read on its lines that hold more than ASCII; text with them
    // (UTF-16, mostly) from where the first character outside ASCII is (at an even offset), so
    // that a long ASCII head does not leave it nothing to tell by.
    const std::string gathered =
        zeros || ascii ? std::string() : GatherLines(content, kSampleBytes);
    const std::string_view text = gathered.empty() ? units : std::string_view(gathered);
    const std::size_t start =
        !gathered.empty() || ascii || firstOther == content.end()
            ? 0
            : static_cast<std::size_t>(firstOther - content.begin()) & ~std::size_t{1};
    const std::string_view within = text.substr(0, textEnd);
    const std::string_view sample = CutAtBoundary(within.substr(start, kSampleBytes), within);
    if (const std::optional<Detection> utf8 =
            ByUtf8Sequences(content, sample, zeros, wellFormedUtf8)) {
        return *utf8;
    }

    const std::vector<Reading> readings = ReadAsNeeded(text, within, start, sample, wellFormedUtf8);
    if (readings.empty()) {
        return {Detection::Binary, EncodingAuto, 0};
    }
    const double confidence = Confidence(readings);
    const bool decided = Decided(readings);
    if (ascii) {
        return AsciiVerdict(readings, decided, firstOther == content.end(), sample, confidence);
    }
    return Verdict(readings.front(), decided, zeros, sample, confidence);
}

std::string DetectionText(const Detection& detection) {
    switch (detection.verdict) {
    case Detection::Unsure:
        return "无法确定编码";
    case Detection::InvalidUtf8:
        return "UTF-8 中有无效字节";
    case Detection::Binary:
        return "含有二进制内容";
    default:
        return "";
    }
}

} // namespace qinghe::engine
