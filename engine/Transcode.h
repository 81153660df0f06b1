// Moving text between GbkText (code page 936 plus GB18030's four-byte sequences, so every Unicode
// character fits) and the Unicode byte forms the program reads and writes: UTF-8, UTF-16 little
// endian (the pivot) and UTF-16 big endian.
//
// A "UTF-16 buffer" is a ByteBuffer of 16-bit units, least significant byte first; its unit count
// is its size / 2, so a trailing odd byte is never converted.
// Every function takes its input unchanged and returns a fresh value; none throws except
// std::bad_alloc when memory runs out (ReadTextFile and EncodeOutput turn that into a result).
// No conversion here loses a character: only ill-formed input (invalid UTF-8, unpaired
// surrogates, bytes that are no character of the text form) is replaced, by U+FFFD or "?", and
// where a `replaced` flag is offered it is then set (never cleared). No Unicode normalisation:
// a letter and its combining mark stay two characters.
#pragma once

#include <string_view>

#include "engine/Types.h"

namespace qinghe::engine {

// The text's bytes, without a terminator.
ByteBuffer TextToBytes(const GbkText& text);
// The bytes up to the first zero byte, or all of them when there is none.
GbkText BytesToText(const ByteBuffer& bytes);

// UTF-8 to a UTF-16 buffer, no terminating unit. Malformed UTF-8 becomes U+FFFD per maximal
// subpart; a zero byte becomes a zero unit.
ByteBuffer Utf8ToUtf16(const ByteBuffer& utf8, bool* replaced = nullptr);
// A UTF-16 buffer to text, up to its first zero unit; an unpaired surrogate becomes U+FFFD.
GbkText Utf16ToText(const ByteBuffer& utf16, bool* replaced = nullptr);
// Utf16ToText of Utf8ToUtf16, in one pass.
GbkText Utf8ToText(const ByteBuffer& utf8, bool* replaced = nullptr);
// UTF-16 big endian (no mark) to text: exactly what Utf16ToText gives for the same units in little
// endian, up to the first zero unit.
GbkText Utf16BeToText(const ByteBuffer& utf16be, bool* replaced = nullptr);

// Text to a UTF-16 buffer, followed by a terminating zero unit unless dropTerminator. The empty
// text gives an empty buffer either way. Bytes that are no character become "?".
ByteBuffer TextToUtf16(const GbkText& text, bool dropTerminator, bool* replaced = nullptr);
// A UTF-16 buffer to UTF-8; zero units become zero bytes, unpaired surrogates EF BF BD.
ByteBuffer Utf16ToUtf8(const ByteBuffer& utf16, bool* replaced = nullptr);
// The UTF-8 form of the text followed by exactly one zero byte; empty for the empty text.
ByteBuffer TextToUtf8(const GbkText& text, bool* replaced = nullptr);
// The text as UTF-16 big endian, no mark: TextToUtf16 (without terminator) in the other byte order.
ByteBuffer TextToUtf16Be(const GbkText& text, bool* replaced = nullptr);

// Converts with iconv between two encodings named as iconv names them ("GBK", "UTF-16BE"), with
// no suffix: it stops at the first sequence it cannot convert. (The conversions above do not need
// it: iconv refuses unpaired surrogates that UTF-16 LE reading replaces, so UTF-16 BE could not
// agree with LE through it, and it is several times slower than the tables.) The output area starts as large as
// the input and grows by input / 2 + 128 bytes each time it is full; iconv is called at most 12
// times. Empty on any failure (and for empty input).
ByteBuffer ConvertEncoding(std::string_view data, const char* from, const char* to);

} // namespace qinghe::engine
