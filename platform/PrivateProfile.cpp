#include "platform/PrivateProfile.h"

#include "engine/codec/CodePage.h"
#include "platform/AtomicWrite.h"
#include "platform/FileSystem.h"
#include "platform/ProfileLock.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace qinghe::platform {

using codec::AppendUtf16LeAsUtf8;
using codec::AppendUtf8AsUtf16Le;
using codec::CodePage;
using codec::kUtf16BeMark;
using codec::kUtf16LeMark;
using codec::kUtf8Mark;
using codec::MultiByteToUtf16;
using codec::Replacements;
using codec::Utf16ToMultiByte;
using codec::Utf16ToUtf8;
using codec::Utf8ToUtf16;

namespace {

enum class FileEncoding { Gbk, Utf8, Utf16Le, Utf16Be };

// One line of the file without its line end. text is its UTF-8 form, used for parsing; raw is
// what is written back for a line that was not changed (the original bytes of a code page 936
// file, so that bytes outside the code page survive a rewrite untouched).
struct Line {
    std::string text;
    std::string raw;
};

struct Profile {
    FileEncoding encoding = FileEncoding::Gbk;
    std::vector<Line> lines;
};

bool IsBlank(char c) {
    return c != '\0' && static_cast<unsigned char>(c) <= 0x20;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// UTF-8 texts compared with ASCII letters folded; bytes of other characters compare exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

struct ParsedLine {
    enum Kind { Other, Section, Key } kind = Other;
    std::string_view name;
    std::string_view value; // keys only: after "=", blanks trimmed, quotes still on
};

ParsedLine ParseLine(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    if (s.empty() || s.front() == ';') {
        return {};
    }
    if (s.front() == '[') {
        s.remove_prefix(1);
        return {ParsedLine::Section, TrimBlanks(s.substr(0, s.find(']'))), {}};
    }
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) {
        return {};
    }
    return {ParsedLine::Key, TrimBlanks(s.substr(0, eq)), TrimBlanks(s.substr(eq + 1))};
}

std::string GbkToUtf8(std::string_view bytes) {
    return Utf16ToUtf8(MultiByteToUtf16(CodePage::Gbk, bytes));
}

// The text in code page 936, or nullopt when a character has no place in it.
std::optional<std::string> Utf8ToGbk(std::string_view text) {
    Replacements lost;
    std::u16string units = Utf8ToUtf16(text, &lost);
    std::string bytes = Utf16ToMultiByte(CodePage::Gbk, units, false, &lost);
    if (lost.count != 0) {
        return std::nullopt;
    }
    return bytes;
}

bool IsValidUtf8(std::string_view text) {
    Replacements lost;
    Utf8ToUtf16(text, &lost);
    return lost.count == 0;
}

// UTF-16 BE bytes as LE ones and back; a trailing odd byte is dropped.
std::string SwapBytePairs(std::string_view bytes) {
    std::string swapped(bytes.size() / 2 * 2, '\0');
    for (std::size_t i = 0; i < swapped.size(); i += 2) {
        swapped[i] = bytes[i + 1];
        swapped[i + 1] = bytes[i];
    }
    return swapped;
}

std::vector<std::string_view> SplitLines(std::string_view content) {
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        std::size_t lf = content.find('\n');
        std::string_view line = content.substr(0, lf);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        content.remove_prefix(lf == std::string_view::npos ? content.size() : lf + 1);
    }
    return lines;
}

Profile ParseProfile(std::string_view bytes) {
    Profile profile;
    std::string utf8;
    if (bytes.starts_with(kUtf8Mark)) {
        profile.encoding = FileEncoding::Utf8;
        utf8.assign(bytes.substr(kUtf8Mark.size()));
    } else if (bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) {
        bool bigEndian = bytes.starts_with(kUtf16BeMark);
        profile.encoding = bigEndian ? FileEncoding::Utf16Be : FileEncoding::Utf16Le;
        std::string_view units = bytes.substr(2);
        AppendUtf16LeAsUtf8(bigEndian ? SwapBytePairs(units) : units, utf8);
    }
    if (profile.encoding == FileEncoding::Gbk) {
        // LF and CR never occur inside a double-byte character, so the raw bytes split safely.
        for (std::string_view raw : SplitLines(bytes)) {
            profile.lines.push_back({GbkToUtf8(raw), std::string(raw)});
        }
    } else {
        for (std::string_view text : SplitLines(utf8)) {
            profile.lines.push_back({std::string(text), std::string(text)});
        }
    }
    return profile;
}

// A new line in the form the file's encoding keeps it, or nullopt when it cannot hold the text.
std::optional<Line> MakeLine(FileEncoding encoding, std::string text) {
    if (encoding == FileEncoding::Gbk) {
        std::optional<std::string> raw = Utf8ToGbk(text);
        if (!raw) {
            return std::nullopt;
        }
        return Line{std::move(text), std::move(*raw)};
    }
    if (!IsValidUtf8(text)) {
        return std::nullopt;
    }
    std::string raw = text;
    return Line{std::move(text), std::move(raw)};
}

std::string SerializeProfile(const Profile& profile) {
    std::string joined;
    for (const Line& line : profile.lines) {
        joined += line.raw;
        joined += "\r\n";
    }
    switch (profile.encoding) {
    case FileEncoding::Gbk:
        return joined;
    case FileEncoding::Utf8:
        return std::string(kUtf8Mark) + joined;
    case FileEncoding::Utf16Le: {
        std::string bytes(kUtf16LeMark);
        AppendUtf8AsUtf16Le(joined, bytes);
        return bytes;
    }
    case FileEncoding::Utf16Be: {
        std::string units;
        AppendUtf8AsUtf16Le(joined, units);
        return std::string(kUtf16BeMark) + SwapBytePairs(units);
    }
    }
    return joined;
}

enum class ReadResult { Ok, Missing, Failed };

// Only a regular file is read, so that a FIFO or a device never blocks; a link that leads
// nowhere is no missing file but one that cannot be read (and must not be replaced by a file).
ReadResult ReadProfileFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    if (FileIdentity identity; !IdentityOf(path, identity)) {
        return IsLink(path) ? ReadResult::Failed : ReadResult::Missing;
    }
    return ReadWholeFile(path, FileAccess::ReadOnly, bytes) ? ReadResult::Ok : ReadResult::Failed;
}

// Through the one atomic writer of the program: whatever goes wrong (full disk, crash) leaves
// either the old or the new content, never a mix; a read-only file is never written, not even by
// root; a link is followed and stays.
bool ReplaceFile(const std::string& path, std::string_view bytes) {
    AtomicWriter writer;
    if (!writer.Write(path, bytes).ok) {
        return false;
    }
    writer.SyncWritten();
    return true;
}

// Cuts a value to kProfileValueLimit bytes of the file's encoding without splitting a character.
std::string LimitValue(std::string value, FileEncoding encoding) {
    if (encoding == FileEncoding::Gbk) {
        std::string bytes = Utf16ToMultiByte(CodePage::Gbk, Utf8ToUtf16(value), false);
        if (bytes.size() <= kProfileValueLimit) {
            return value;
        }
        std::size_t end = 0;
        while (end < bytes.size()) {
            // Bytes 0x81..0xFE lead a double-byte character; 0x80 stands alone in code page 936.
            std::size_t width = static_cast<unsigned char>(bytes[end]) > 0x80 ? 2 : 1;
            if (end + width > kProfileValueLimit) {
                break;
            }
            end += width;
        }
        return GbkToUtf8(std::string_view(bytes).substr(0, end));
    }
    if (value.size() <= kProfileValueLimit) {
        return value;
    }
    std::size_t end = kProfileValueLimit;
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
        --end;
    }
    value.resize(end);
    return value;
}

std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\'')) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The value as it must appear after "=" to be read back exactly: a value that starts or ends
// with a blank, or that is itself wrapped in matching quotes, gets one more pair of quotes.
std::string QuoteIfNeeded(std::string_view value) {
    if (value.empty()) {
        return {};
    }
    bool blankAtEdge = IsBlank(value.front()) || IsBlank(value.back());
    if (blankAtEdge || StripQuotes(value).size() != value.size()) {
        return "\"" + std::string(value) + "\"";
    }
    return std::string(value);
}

// Index of the first header line of section, or npos.
std::size_t FindSection(const Profile& profile, std::string_view section) {
    for (std::size_t i = 0; i < profile.lines.size(); ++i) {
        ParsedLine parsed = ParseLine(profile.lines[i].text);
        if (parsed.kind == ParsedLine::Section && EqualsNoCase(parsed.name, section)) {
            return i;
        }
    }
    return std::string::npos;
}

} // namespace

std::optional<std::string> ReadProfileValue(const std::string& filePath, const std::string& section,
                                            const std::string& key) {
    std::string_view wantedSection = TrimBlanks(section);
    std::string_view wantedKey = TrimBlanks(key);
    if (wantedSection.empty() || wantedKey.empty()) {
        return std::nullopt;
    }
    std::string bytes;
    if (ReadProfileFile(filePath, bytes) != ReadResult::Ok) {
        return std::nullopt;
    }
    Profile profile = ParseProfile(bytes);
    std::size_t header = FindSection(profile, wantedSection);
    if (header == std::string::npos) {
        return std::nullopt;
    }
    for (std::size_t i = header + 1; i < profile.lines.size(); ++i) {
        ParsedLine parsed = ParseLine(profile.lines[i].text);
        if (parsed.kind == ParsedLine::Section) {
            break;
        }
        if (parsed.kind == ParsedLine::Key && EqualsNoCase(parsed.name, wantedKey)) {
            return LimitValue(std::string(StripQuotes(parsed.value)), profile.encoding);
        }
    }
    return std::nullopt;
}

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& filePath) {
    auto emptyAfterBlanks = [](const std::string& s) { return TrimBlanks(s).empty(); };
    if (emptyAfterBlanks(filePath) || emptyAfterBlanks(section) || emptyAfterBlanks(key)) {
        return {};
    }
    return ReadProfileValue(filePath, section, key).value_or(defaultValue);
}

bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& filePath) {
    auto breaksLines = [](std::string_view s) {
        return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    if (breaksLines(section) || breaksLines(key) || breaksLines(value)) {
        return false;
    }
    std::string_view name = TrimBlanks(key);
    std::string_view sectionName = TrimBlanks(section);
    if (name.empty() || sectionName.empty() || filePath.empty() ||
        name.find('=') != std::string_view::npos || name.front() == ';' || name.front() == '[' ||
        sectionName.find(']') != std::string_view::npos) {
        return false;
    }

    // From the read to the replacement, so that a key another process writes meanwhile is not
    // lost to this one's older copy of the file.
    const ProfileLock lock(filePath);
    std::string bytes;
    switch (ReadProfileFile(filePath, bytes)) {
    case ReadResult::Ok:
    case ReadResult::Missing:
        break;
    case ReadResult::Failed:
        return false;
    }
    Profile profile = ParseProfile(bytes);
    std::optional<Line> keyLine =
        MakeLine(profile.encoding, std::string(name) + "=" + QuoteIfNeeded(value));
    if (!keyLine) {
        return false;
    }

    std::size_t header = FindSection(profile, sectionName);
    if (header == std::string::npos) {
        std::optional<Line> headerLine =
            MakeLine(profile.encoding, "[" + std::string(sectionName) + "]");
        if (!headerLine) {
            return false;
        }
        profile.lines.push_back(std::move(*headerLine));
        profile.lines.push_back(std::move(*keyLine));
    } else {
        std::size_t existing = std::string::npos;
        std::size_t lastFilled = header;
        for (std::size_t i = header + 1; i < profile.lines.size(); ++i) {
            ParsedLine parsed = ParseLine(profile.lines[i].text);
            if (parsed.kind == ParsedLine::Section) {
                break;
            }
            if (parsed.kind == ParsedLine::Key && EqualsNoCase(parsed.name, name)) {
                existing = i;
                break;
            }
            if (!TrimBlanks(profile.lines[i].text).empty()) {
                lastFilled = i;
            }
        }
        if (existing != std::string::npos) {
            profile.lines[existing] = std::move(*keyLine);
        } else {
            // After the section's last non-blank line, so blank lines that separate it from
            // the next section stay where they are.
            profile.lines.insert(profile.lines.begin() +
                                     static_cast<std::ptrdiff_t>(lastFilled + 1),
                                 std::move(*keyLine));
        }
    }

    std::string updated = SerializeProfile(profile);
    if (updated == bytes) {
        return FileWritable(filePath);
    }
    return ReplaceFile(filePath, updated);
}

} // namespace qinghe::platform
