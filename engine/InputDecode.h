// Decoding the bytes of one whole input file into CodePageText, with encoding detection.
#pragma once

#include <optional>
#include <string>

#include "engine/Types.h"
#include "engine/codec/CodePage.h"

namespace qinghe::engine {

// Padding after a text of at least this many bytes, and more of it than text, makes a file binary.
// Tools that pad a text do so to a record, sector or block (128, 512, 4096 bytes), which leaves
// less than this; a block or more of zeros behind a short text is no editor's doing.
inline constexpr std::size_t kPaddingBinaryBytes = 4096;

struct ReadResult {
    CodePageText text;                       // empty unless problem is None
    TextEncoding encoding = EncodingAuto;    // requested one, or the detected one (1..4)
    FileProblem problem = FileProblem::None; // a reading problem: nothing to convert
    bool hadMark = false;                    // the content came after a byte-order mark
    LossReport loss;                         // ill-formed input that was replaced (count 0: none)
    LossReport dropped;                      // DroppedPadding: bytes after the text (count 0: none)
    double confidence = 1;                   // of a detected encoding, 0..1; 1 when named
    std::string detail;                      // with UnknownEncoding: what detection found
};

// Decodes a file's bytes in the requested encoding (EncodingAuto: detect by mark, by an HTML
// head's UTF-8 charset declaration when the content is well-formed UTF-8, then as DetectEncoding
// does; what it cannot tell is UnknownEncoding, zero bytes it cannot explain NotText). The
// encoding named is used as named, never second-guessed. Named UTF-16 skips two leading bytes only
// when they are its mark; named UTF-8 skips its mark. The text ends at the first zero byte (unit),
// or for the code pages also 0x1A (in ANSI, GB18030 and Big5 one that starts a character; in
// Shift_JIS, EUC-JP and EUC-KR, where neither byte is ever part of a character, the first one);
// when anything but zero bytes and 0x1A (for UTF-16 zero bytes only) follows that end, the bytes
// are NotText rather than cut short. What is left out after the end is no silent change: `dropped`
// counts those bytes, and when they outnumber the text's bytes and are kPaddingBinaryBytes or
// more, the file is NotText (mostly zeros: a preallocated or damaged file, a disk image). ANSI
// text is the bytes themselves (four-byte sequences included); the other code pages are turned
// into the text form, as are the Unicode forms, without losing a character.
ReadResult DecodeText(std::string bytes, TextEncoding requested);

// The code page of an encoding whose bytes are turned into the text form and back: Big5 (950),
// Shift_JIS (932), EUC-JP and EUC-KR (949); nothing for the others, ANSI text being the file's own
// bytes.
std::optional<codec::CodePage> ConvertedCodePage(TextEncoding encoding);

// Where a lossy conversion's replacements lie, as a report: offsets (bytes) into `input`, whose
// line breaks are LF bytes (utf16 0), or LF units of UTF-16 little endian (1) or big endian (2).
LossReport MakeLossReport(LossReport::Kind kind, TextEncoding encoding,
                          const codec::Replacements& found, std::string_view input, int utf16 = 0);

} // namespace qinghe::engine
