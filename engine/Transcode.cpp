/*
 * Converts between the GB18030 text form and the Unicode byte forms by appending into a fresh
 * std::string through the platform table routines, with Replacements counting what ill-formed
 * input cost. The UTF-16 and UTF-8 readers first cut their input at the first zero unit or byte,
 * using FindZeroUnit for UTF-16, and then convert. TextToUtf16 adds a terminator unless
 * dropTerminator is set, TextToUtf8 always adds one, and TextToUtf16Be adds none. Each converter
 * that takes a flag reports through Note, which only ever raises the caller's flag, so one flag
 * can collect several conversions.
 */
#include "engine/Transcode.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/TranscodeDetail.h"
#include "platform/CodePage.h"
#include "platform/Iconv.h"

namespace qinghe::engine {

using platform::CodePage;
using platform::Replacements;

namespace {

void Note(bool* flag, const Replacements& lost) {
    if (flag != nullptr && lost.count > 0) {
        *flag = true;
    }
}

} // namespace

namespace detail {

// Returns the index of the first unit whose two bytes are both zero, or npos; a trailing odd byte
// is never looked at, since units counts whole pairs.
std::size_t FindZeroUnit(std::string_view utf16) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf16.data());
    const std::size_t units = utf16.size() / 2;
    std::size_t i = 0;
    // Sixteen units at a time: a zero 16-bit lane sets its top bit in the classic zero-lane test
    // (other lanes may too, but only when there is a zero lane); the loop below finds which.
    constexpr std::uint64_t kOnes = 0x0001000100010001u;
    constexpr std::uint64_t kHighs = 0x8000800080008000u;
    // Each pass reads four 8-byte words starting at unit boundaries, so every 16-bit lane is
    // exactly one unit in either byte order; memcpy reads them at any alignment.
    for (; i + 16 <= units; i += 16) {
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, p + 2 * i + 8 * k, sizeof w);
            any |= (w - kOnes) & ~w & kHighs;
        }
        // On a hit, i still points at the start of the flagged block, so the scalar loop rescans
        // those sixteen units and returns the exact first zero: for units 0..15 with unit 5 zero,
        // it returns 5.
        if (any != 0) {
            break;
        }
    }
    // Also covers the fewer than sixteen units left after the last whole block.
    for (; i < units; ++i) {
        if (p[2 * i] == 0 && p[2 * i + 1] == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

GbkText Utf16ToText(std::string_view units, bool bigEndian, platform::Replacements* lost) {
    std::string out;
    if (bigEndian) {
        platform::AppendUtf16BeAsMultiByte(CodePage::Gb18030, units, false, out, lost);
    } else {
        platform::AppendUtf16LeAsMultiByte(CodePage::Gb18030, units, false, out, lost);
    }
    return GbkText(std::move(out));
}

GbkText Utf8ToText(std::string_view bytes, platform::Replacements* lost) {
    std::string out;
    platform::AppendUtf8AsMultiByte(CodePage::Gb18030, bytes, false, out, lost);
    return GbkText(std::move(out));
}

} // namespace detail

ByteBuffer TextToBytes(const GbkText& text) {
    return ByteBuffer(text.view());
}

GbkText BytesToText(const ByteBuffer& bytes) {
    return GbkText(bytes.view());
}

ByteBuffer Utf8ToUtf16(const ByteBuffer& utf8, bool* replaced) {
    std::string out;
    Replacements lost;
    platform::AppendUtf8AsUtf16Le(utf8.view(), out, &lost);
    Note(replaced, lost);
    return ByteBuffer(std::move(out));
}

namespace {

// Either byte order's units before the first zero unit, to text.
GbkText UnitsToText(std::string_view units, bool bigEndian, bool* replaced) {
    // zero is a unit index, so the cut is 2 * zero bytes: a zero at unit 3 keeps bytes 0..5.
    if (const std::size_t zero = detail::FindZeroUnit(units); zero != std::string_view::npos) {
        units = units.substr(0, 2 * zero);
    }
    Replacements lost;
    GbkText text = detail::Utf16ToText(units, bigEndian, &lost);
    Note(replaced, lost);
    return text;
}

} // namespace

GbkText Utf16ToText(const ByteBuffer& utf16, bool* replaced) {
    return UnitsToText(utf16.view(), false, replaced);
}

GbkText Utf8ToText(const ByteBuffer& utf8, bool* replaced) {
    // A zero byte is always U+0000 in UTF-8, and a zero unit ends the text.
    const std::string_view bytes = utf8.view();
    Replacements lost;
    // find gives npos when there is no zero byte, and substr then keeps every byte; for "ab\0c"
    // only "ab" is converted.
    GbkText text = detail::Utf8ToText(bytes.substr(0, bytes.find('\0')), &lost);
    Note(replaced, lost);
    return text;
}

GbkText Utf16BeToText(const ByteBuffer& utf16be, bool* replaced) {
    return UnitsToText(utf16be.view(), true, replaced);
}

ByteBuffer TextToUtf16(const GbkText& text, bool dropTerminator, bool* replaced) {
    // Checked first so that the empty text gets no terminator unit either.
    if (text.empty()) {
        return {};
    }
    std::string out;
    Replacements lost;
    platform::AppendMultiByteAsUtf16Le(CodePage::Gb18030, text.view(), out, &lost);
    if (!dropTerminator) {
        // Two zero bytes make the single zero terminator unit.
        out.append(2, '\0');
    }
    Note(replaced, lost);
    return ByteBuffer(std::move(out));
}

ByteBuffer Utf16ToUtf8(const ByteBuffer& utf16, bool* replaced) {
    std::string out;
    Replacements lost;
    platform::AppendUtf16LeAsUtf8(utf16.view(), out, &lost);
    Note(replaced, lost);
    return ByteBuffer(std::move(out));
}

ByteBuffer TextToUtf8(const GbkText& text, bool* replaced) {
    if (text.empty()) {
        return {};
    }
    std::string out;
    Replacements lost;
    platform::AppendMultiByteAsUtf8(CodePage::Gb18030, text.view(), out, &lost);
    out.push_back('\0');
    Note(replaced, lost);
    return ByteBuffer(std::move(out));
}

ByteBuffer TextToUtf16Be(const GbkText& text, bool* replaced) {
    std::string out;
    Replacements lost;
    platform::AppendMultiByteAsUtf16Be(CodePage::Gb18030, text.view(), out, &lost);
    Note(replaced, lost);
    return ByteBuffer(std::move(out));
}

ByteBuffer ConvertEncoding(std::string_view data, const char* from, const char* to) {
    std::string out;
    platform::AppendIconv(data, from, to, out);
    return ByteBuffer(std::move(out));
}

} // namespace qinghe::engine
