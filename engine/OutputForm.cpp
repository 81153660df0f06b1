#include "engine/OutputForm.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace qinghe::engine {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t npos = std::string_view::npos;

bool IsUtf16(TextEncoding encoding) {
    return encoding == EncodingUtf16Le || encoding == EncodingUtf16Be;
}

// The code unit at byte offset `at`: a byte, or a UTF-16 unit in the byte order asked for.
template <std::size_t kWidth, bool kBigEndian>
unsigned UnitAt(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    if constexpr (kWidth == 1) {
        return byte(0);
    } else {
        return kBigEndian ? byte(0) << 8 | byte(1) : byte(1) << 8 | byte(0);
    }
}

template <std::size_t kWidth, bool kBigEndian> void AppendUnit(std::string& out, char ascii) {
    if constexpr (kWidth == 1) {
        out += ascii;
    } else {
        out += kBigEndian ? std::string{'\0', ascii} : std::string{ascii, '\0'};
    }
}

template <std::size_t kWidth, bool kBigEndian>
std::size_t RewriteLineEndings(std::string& bytes, bool crlf) {
    const std::string_view in = bytes;
    const std::size_t end = in.size() - in.size() % kWidth;
    const auto unit = [&](std::size_t at) { return UnitAt<kWidth, kBigEndian>(in, at); };
    // The next unit from `from` on that may have to change: a CR, and with CR LF wanted an LF too
    // (one that follows a CR is passed with it). Bytes are found with memchr.
    std::size_t cr = kWidth == 1 ? in.find('\r') : 0;
    std::size_t lf = kWidth == 1 && crlf ? in.find('\n') : npos;
    const auto next = [&](std::size_t from) {
        if constexpr (kWidth == 1) {
            cr = cr < from ? in.find('\r', from) : cr;
            lf = lf < from ? in.find('\n', from) : lf;
            return std::min(cr, lf);
        } else {
            for (; from < end; from += kWidth) {
                if (unit(from) == '\r' || (crlf && unit(from) == '\n')) {
                    return from;
                }
            }
            return npos;
        }
    };
    std::string out; // made at the first change
    std::size_t copied = 0;
    std::size_t changed = 0;
    for (std::size_t at = next(0); at != npos;) {
        const bool pair = unit(at) == '\r' && at + 2 * kWidth <= end && unit(at + kWidth) == '\n';
        const std::size_t after = at + (pair ? 2 : 1) * kWidth;
        if (!(crlf && pair)) {
            if (changed++ == 0) {
                out.reserve(in.size() + (crlf ? in.size() / 8 : 0));
            }
            out.append(in.substr(copied, at - copied));
            if (crlf) {
                AppendUnit<kWidth, kBigEndian>(out, '\r');
            }
            AppendUnit<kWidth, kBigEndian>(out, '\n');
            copied = after;
        }
        at = next(after);
    }
    if (changed > 0) {
        out.append(in.substr(copied));
        bytes = std::move(out);
    }
    return changed;
}

constexpr std::size_t kDeclarationUnits = 1024;

// The start of a text with each character beyond ASCII as one byte 0x80, so that what is ASCII
// there is ASCII characters and never part of another; `at` holds where each character starts in
// the bytes, and where the last one ends.
struct Narrow {
    std::string text;
    std::vector<std::size_t> at;
};

// The bytes of the character at k of text in a code page, by its first byte: a lead byte takes
// the byte after it, or three in GB18030's four-byte form (a digit second), which code page 936
// text may hold too, or in EUC-JP two after 8F. Shift_JIS has single-byte katakana among its lead
// bytes.
std::size_t CodePageCharLength(std::string_view bytes, std::size_t k, TextEncoding encoding) {
    const auto byte = static_cast<unsigned char>(bytes[k]);
    switch (encoding) {
    case EncodingShiftJis:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC) ? 2 : 1;
    case EncodingEucJp:
        return byte == 0x8F ? 3 : byte == 0x8E || (byte >= 0xA1 && byte <= 0xFE) ? 2 : 1;
    default:
        break;
    }
    if (byte <= 0x80 || byte == 0xFF) {
        return 1;
    }
    const bool four = (encoding == EncodingAnsi || encoding == EncodingGb18030) &&
                      k + 1 < bytes.size() && bytes[k + 1] >= '0' && bytes[k + 1] <= '9';
    return four ? 4 : 2;
}

Narrow NarrowStart(std::string_view bytes, TextEncoding encoding) {
    Narrow narrow;
    std::size_t k = 0;
    while (k < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[k]);
        const std::size_t length = IsUtf16(encoding) ? 2
                                   : encoding == EncodingUtf8
                                       ? 1
                                       : CodePageCharLength(bytes, k, encoding);
        if (k + length > bytes.size()) {
            break;
        }
        const unsigned code = encoding == EncodingUtf16Le   ? UnitAt<2, false>(bytes, k)
                              : encoding == EncodingUtf16Be ? UnitAt<2, true>(bytes, k)
                                                            : byte;
        narrow.text += code < 0x80 ? static_cast<char>(code) : '\x80';
        narrow.at.push_back(k);
        k += length;
    }
    narrow.at.push_back(k);
    return narrow;
}

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Whether text at `at` starts with `word` (lower case), ASCII letters in either case.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    return at <= text.size() && text.size() - at >= word.size() &&
           std::equal(word.begin(), word.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char w, char t) { return w == FoldCase(t); });
}

std::size_t FindNoCase(std::string_view text, std::string_view word, std::size_t from) {
    // A word that starts with a character without case ('<') is looked for from one of those to
    // the next.
    const bool jump = FoldCase(word[0]) < 'a' || FoldCase(word[0]) > 'z';
    for (std::size_t at = jump ? text.find(word[0], from) : from; at < text.size();
         at = jump ? text.find(word[0], at + 1) : at + 1) {
        if (StartsWithNoCase(text, at, word)) {
            return at;
        }
    }
    return npos;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Where a declared name lies in the narrow text.
struct Span {
    std::size_t begin;
    std::size_t end;
};

struct Attribute {
    std::string_view name;
    Span value;
};

// The attributes of a tag whose name ends at `at`, read as browsers read them before parsing:
// names up to a space, "/", ">" or "="; values quoted or up to a space or ">". Returns where the
// tag ends, after its ">", or npos when it does not end within the text.
std::size_t ReadAttributes(std::string_view text, std::size_t at, std::vector<Attribute>& out) {
    const auto skipSpaces = [&] {
        while (at < text.size() && IsSpace(text[at])) {
            ++at;
        }
    };
    for (;;) {
        while (at < text.size() && (IsSpace(text[at]) || text[at] == '/')) {
            ++at;
        }
        if (at >= text.size()) {
            return npos;
        }
        if (text[at] == '>') {
            return at + 1;
        }
        const std::size_t name = at;
        while (at < text.size() && !IsSpace(text[at]) && text[at] != '/' && text[at] != '>' &&
               text[at] != '=') {
            ++at;
        }
        Attribute attribute{text.substr(name, at - name), {at, at}};
        skipSpaces();
        if (at < text.size() && text[at] == '=') {
            ++at;
            skipSpaces();
            if (at >= text.size()) {
                return npos;
            }
            if (text[at] == '"' || text[at] == '\'') {
                const std::size_t close = text.find(text[at], at + 1);
                if (close == npos) {
                    return npos;
                }
                attribute.value = {at + 1, close};
                at = close + 1;
            } else {
                const std::size_t begin = at;
                while (at < text.size() && !IsSpace(text[at]) && text[at] != '>') {
                    ++at;
                }
                attribute.value = {begin, at};
            }
        }
        out.push_back(attribute);
    }
}

const Attribute* Find(const std::vector<Attribute>& attributes, std::string_view name) {
    const auto found = std::find_if(attributes.begin(), attributes.end(), [&](const Attribute& a) {
        return a.name.size() == name.size() && StartsWithNoCase(a.name, 0, name);
    });
    return found == attributes.end() ? nullptr : &*found;
}

// The charset a Content-Type value names ("text/html; charset=gb2312"), found as browsers find it.
std::optional<Span> CharsetInContent(std::string_view text, Span content) {
    const std::string_view value = text.substr(content.begin, content.end - content.begin);
    for (std::size_t at = FindNoCase(value, "charset", 0); at != npos;
         at = FindNoCase(value, "charset", at)) {
        at += "charset"sv.size();
        while (at < value.size() && IsSpace(value[at])) {
            ++at;
        }
        if (at >= value.size() || value[at] != '=') {
            continue;
        }
        ++at;
        while (at < value.size() && IsSpace(value[at])) {
            ++at;
        }
        if (at < value.size() && (value[at] == '"' || value[at] == '\'')) {
            const std::size_t close = value.find(value[at], at + 1);
            if (close == npos) {
                return std::nullopt;
            }
            return Span{content.begin + at + 1, content.begin + close};
        }
        const std::size_t begin = at;
        while (at < value.size() && !IsSpace(value[at]) && value[at] != ';') {
            ++at;
        }
        return Span{content.begin + begin, content.begin + at};
    }
    return std::nullopt;
}

// The declared names of the narrow start of a file, in order.
std::vector<Span> Declarations(std::string_view text) {
    std::vector<Span> found;
    constexpr std::string_view kCss = "@charset \"";
    if (text.starts_with(kCss)) {
        const std::size_t close = text.find('"', kCss.size());
        if (close != npos && text.substr(close + 1, 1) == ";") {
            found.push_back({kCss.size(), close});
        }
        return found;
    }
    std::vector<Attribute> attributes;
    if (text.starts_with("<?xml") && text.size() > 5 && IsSpace(text[5]) &&
        ReadAttributes(text, 5, attributes) != npos) {
        for (const Attribute& attribute : attributes) {
            if (attribute.name == "encoding") {
                found.push_back(attribute.value);
            }
        }
    }
    if (FindNoCase(text, "<!doctype html", 0) == npos && FindNoCase(text, "<html", 0) == npos &&
        FindNoCase(text, "<head", 0) == npos) {
        return found;
    }
    for (std::size_t at = text.find('<'); at != npos; at = text.find('<', at + 1)) {
        if (text.substr(at, 4) == "<!--") {
            at = text.find("-->", at + 2);
            if (at == npos) {
                break;
            }
            continue;
        }
        if (!StartsWithNoCase(text, at, "<meta") || at + 5 >= text.size() ||
            !(IsSpace(text[at + 5]) || text[at + 5] == '/')) {
            continue;
        }
        attributes.clear();
        const std::size_t end = ReadAttributes(text, at + 5, attributes);
        if (end == npos) {
            break;
        }
        const Attribute* equiv = Find(attributes, "http-equiv");
        const Attribute* content = Find(attributes, "content");
        if (const Attribute* charset = Find(attributes, "charset")) {
            found.push_back(charset->value);
        } else if (equiv != nullptr && content != nullptr) {
            const Span kind = equiv->value;
            const std::string_view name = text.substr(kind.begin, kind.end - kind.begin);
            const std::optional<Span> named = CharsetInContent(text, content->value);
            if (name.size() == "content-type"sv.size() &&
                StartsWithNoCase(name, 0, "content-type") && named) {
                found.push_back(*named);
            }
        }
        at = end - 1;
    }
    return found;
}

// Whether a value is a name at all (letters, digits and . _ : -, spaces around it): anything else,
// such as markup caught in an unclosed quote, is no declaration and is left alone.
bool IsName(std::string_view declared) {
    const std::string_view name = Trimmed(declared);
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (FoldCase(c) >= 'a' && FoldCase(c) <= 'z') || c == '.' ||
               c == '_' || c == ':' || c == '-';
    });
}

// Whether a declared name stands for the encoding written, by the labels browsers know for it.
bool Names(std::string_view declared, TextEncoding encoding) {
    std::string label(Trimmed(declared));
    std::transform(label.begin(), label.end(), label.begin(), FoldCase);
    const auto among = [&](std::initializer_list<std::string_view> labels) {
        return std::find(labels.begin(), labels.end(), label) != labels.end();
    };
    switch (encoding) {
    case EncodingUtf8:
        return among({"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
                      "x-unicode20utf8"});
    case EncodingUtf16Le:
        return among({"utf-16", "utf-16le", "unicode", "ucs-2", "csunicode", "iso-10646-ucs-2",
                      "unicodefeff"});
    case EncodingUtf16Be:
        return among({"utf-16", "utf-16be", "unicodefffe"});
    case EncodingGb18030:
        return among({"gb18030"});
    case EncodingBig5:
        return among({"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"});
    case EncodingShiftJis:
        return among({"shift_jis", "csshiftjis", "ms932", "ms_kanji", "shift-jis", "sjis",
                      "windows-31j", "x-sjis"});
    case EncodingEucJp:
        return among({"euc-jp", "cseucpkdfmtjapanese", "x-euc-jp"});
    case EncodingEucKr:
        return among({"euc-kr", "cseuckr", "csksc56011987", "iso-ir-149", "korean",
                      "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"});
    default:
        return among({"gbk", "gb2312", "gb_2312", "gb_2312-80", "chinese", "csgb2312", "x-gbk",
                      "csiso58gb231280", "iso-ir-58", "gb18030"});
    }
}

std::string_view NameOf(TextEncoding encoding) {
    switch (encoding) {
    case EncodingUtf8:
        return "UTF-8";
    case EncodingUtf16Le:
    case EncodingUtf16Be:
        return "UTF-16";
    case EncodingGb18030:
        return "GB18030";
    case EncodingBig5:
        return "Big5";
    case EncodingShiftJis:
        return "Shift_JIS";
    case EncodingEucJp:
        return "EUC-JP";
    case EncodingEucKr:
        return "EUC-KR";
    default:
        return "GBK";
    }
}

} // namespace

std::size_t ChangeLineEndings(std::string& bytes, TextEncoding encoding, LineEnding to) {
    if (to == LineEnding::Keep) {
        return 0;
    }
    const bool crlf = to == LineEnding::Crlf;
    switch (encoding) {
    case EncodingUtf16Le:
        return RewriteLineEndings<2, false>(bytes, crlf);
    case EncodingUtf16Be:
        return RewriteLineEndings<2, true>(bytes, crlf);
    default:
        return RewriteLineEndings<1, false>(bytes, crlf);
    }
}

std::size_t DeclarationReach(TextEncoding encoding) {
    return kDeclarationUnits * (IsUtf16(encoding) ? 2 : 1);
}

std::optional<DeclarationChange> RewriteDeclarations(std::string& bytes, std::size_t start,
                                                     TextEncoding encoding) {
    const std::string_view reach =
        std::string_view(bytes).substr(start, DeclarationReach(encoding));
    // Every declaration holds a '<' or starts with '@'; a byte 0x3C is a '<' or part of one in
    // every encoding here (no second byte of a pair takes that value), so most plain texts stop at
    // one search.
    if (reach.find('<') == npos && reach.substr(0, 2).find('@') == npos) {
        return std::nullopt;
    }
    const Narrow narrow = NarrowStart(reach, encoding);
    const std::string_view text = narrow.text;
    std::vector<Span> spans = Declarations(text);
    const std::string_view name = NameOf(encoding);
    std::erase_if(spans, [&](const Span& span) {
        const std::string_view declared = text.substr(span.begin, span.end - span.begin);
        return !IsName(declared) || Names(declared, encoding);
    });
    if (spans.empty()) {
        return std::nullopt;
    }
    std::string encoded;
    for (const char c : name) {
        if (encoding == EncodingUtf16Le) {
            AppendUnit<2, false>(encoded, c);
        } else if (encoding == EncodingUtf16Be) {
            AppendUnit<2, true>(encoded, c);
        } else {
            encoded += c;
        }
    }
    DeclarationChange change{
        std::string(text.substr(spans[0].begin, spans[0].end - spans[0].begin)), std::string(name)};
    std::replace(change.before.begin(), change.before.end(), '\x80', '?');
    // From the last, so that the offsets of those before stay.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        const std::size_t from = start + narrow.at[span->begin];
        bytes.replace(from, start + narrow.at[span->end] - from, encoded);
    }
    return change;
}

} // namespace qinghe::engine
