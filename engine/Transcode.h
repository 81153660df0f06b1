// Moving text between GbkText (code page 936) and the Unicode byte forms the program reads and
// writes: UTF-8, UTF-16 little endian (the pivot) and UTF-16 big endian (through iconv).
//
// A "UTF-16 buffer" is a ByteBuffer of 16-bit units, least significant byte first; its unit count
// is its size / 2, so a trailing odd byte is never converted.
// Every function takes its input unchanged and returns a fresh value; none throws except
// std::bad_alloc when memory runs out (ReadTextFile and EncodeOutput turn that into a result).
// Where a `replaced` flag is offered, it is set (never cleared) when a character became the
// default character "?" or U+FFFD on the way.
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
// A UTF-16 buffer to text, up to its first zero unit. Characters code page 936 lacks become "?";
// a base character with combining marks becomes the precomposed character where 936 has one.
GbkText Utf16ToText(const ByteBuffer& utf16, bool* replaced = nullptr);
// Utf16ToText of Utf8ToUtf16, in one pass.
GbkText Utf8ToText(const ByteBuffer& utf8, bool* replaced = nullptr);
// UTF-16 big endian (no mark) to text through iconv, up to the first zero unit. Empty, with
// *failed set, when iconv refuses the input: an odd byte count, an unpaired surrogate, or a
// character GBK lacks.
GbkText Utf16BeToText(const ByteBuffer& utf16be, bool* failed = nullptr);

// Text to a UTF-16 buffer, followed by a terminating zero unit unless dropTerminator. The empty
// text gives an empty buffer either way. Invalid 936 sequences become "?".
ByteBuffer TextToUtf16(const GbkText& text, bool dropTerminator, bool* replaced = nullptr);
// A UTF-16 buffer to UTF-8; zero units become zero bytes, unpaired surrogates EF BF BD.
ByteBuffer Utf16ToUtf8(const ByteBuffer& utf16, bool* replaced = nullptr);
// The UTF-8 form of the text followed by exactly one zero byte; empty for the empty text.
ByteBuffer TextToUtf8(const GbkText& text, bool* replaced = nullptr);
// The text's bytes from "GBK" to "UTF-16BE" through iconv, no mark. Empty, with *failed set, when
// the bytes are not valid GBK (Big5 bytes, for instance) or hold a character GBK lacks.
ByteBuffer TextToUtf16Be(const GbkText& text, bool* failed = nullptr);

// Converts with iconv between two encodings named as iconv names them ("GBK", "UTF-16BE"), with
// no suffix: it stops at the first sequence it cannot convert. The output area starts as large as
// the input and grows by input / 2 + 128 bytes each time it is full; iconv is called at most 12
// times. Empty on any failure (and for empty input).
ByteBuffer ConvertEncoding(std::string_view data, const char* from, const char* to);

} // namespace qinghe::engine
