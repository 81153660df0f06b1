// Fuzzes the conversion engine with arbitrary bytes.
//  - Well-formed UTF-8 must survive every Unicode form and GB18030 unchanged, with nothing
//    reported as replaced or lost; the UTF-16 bytes are checked against our own encoding of the
//    input's code points.
//  - Any bytes go through every decoding, script mode and output encoding, for the sanitizers.
// A failed check prints what failed and aborts, which libFuzzer saves as a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "engine/InputDecode.h"
#include "engine/OutputEncode.h"
#include "engine/ScriptConvert.h"

using namespace qinghe;
using namespace qinghe::engine;

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "text_fuzz: %s\n", what);
        std::abort();
    }
}

// The UTF-16 LE form of well-formed UTF-8, built here without the engine; false when the bytes
// are not well-formed (U8_NEXT rejects overlong forms, surrogates and values above U+10FFFF).
bool Utf8ToUtf16LeIfValid(std::string_view utf8, std::string& utf16le) {
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
        UChar units[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(units, n, c);
        for (int32_t k = 0; k < n; ++k) {
            utf16le += static_cast<char>(units[k] & 0xFF);
            utf16le += static_cast<char>(units[k] >> 8);
        }
    }
    return true;
}

std::string SwapByteOrder(std::string utf16) {
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        std::swap(utf16[i], utf16[i + 1]);
    }
    return utf16;
}

void CheckUnicodeRoundTrips(std::string_view input) {
    std::string le;
    if (input.empty() || !Utf8ToUtf16LeIfValid(input, le)) {
        return;
    }
    const std::string be = SwapByteOrder(le);
    // Read as named UTF-8 behind a mark of its own, so that a mark in the input stays content.
    const ReadResult read = DecodeText("\xEF\xBB\xBF" + std::string(input), EncodingUtf8);
    Check(read.problem == FileProblem::None && read.loss.count == 0,
          "DecodeText replaced something in well-formed UTF-8");
    const CodePageText& text = read.text;

    // A mark is told from content only by position, so without one the content must not start
    // with U+FEFF.
    const bool startsWithMark = input.starts_with("\xEF\xBB\xBF");
    for (const TextEncoding encoding :
         {EncodingUtf8, EncodingUtf16Le, EncodingUtf16Be, EncodingGb18030}) {
        // The code pages' text ends at 0x1A.
        if (encoding == EncodingGb18030 && input.find('\x1A') != std::string_view::npos) {
            continue;
        }
        for (const bool mark : {true, false}) {
            if (!mark && startsWithMark) {
                continue;
            }
            const EncodeResult out = EncodeOutput(text, encoding, mark);
            // GB18030 has no code of its own for the few private-use characters whose codes its
            // current edition gave to standard ones: they are reported, never silently changed.
            if (encoding == EncodingGb18030 && out.ok && out.loss.count > 0) {
                Check(out.loss.kind == LossReport::Unrepresentable,
                      "EncodeOutput GB18030 reported a loss of the wrong kind");
                continue;
            }
            Check(out.ok && out.loss.count == 0,
                  "EncodeOutput lost characters of well-formed text");
            const bool hasMark = mark && encoding != EncodingGb18030;
            if (encoding == EncodingUtf8) {
                Check(out.bytes.view() ==
                          (hasMark ? "\xEF\xBB\xBF" + std::string(input) : std::string(input)),
                      "EncodeOutput UTF-8 differs from the input");
            } else if (encoding == EncodingUtf16Le) {
                Check(out.bytes.view() == (hasMark ? "\xFF\xFE" + le : le),
                      "EncodeOutput UTF-16 LE differs");
            } else if (encoding == EncodingUtf16Be) {
                Check(out.bytes.view() == (hasMark ? "\xFE\xFF" + be : be),
                      "EncodeOutput UTF-16 BE differs");
            }
            const ReadResult back = DecodeText(out.bytes.str(), encoding);
            Check(back.problem == FileProblem::None && back.encoding == encoding &&
                      back.hadMark == hasMark && back.loss.count == 0,
                  "DecodeText(EncodeOutput) did not read back cleanly");
            Check(back.text == text, "DecodeText(EncodeOutput) differs from the text");
        }
    }
}

// Every decoding, script mode and encoding of any bytes: for crashes, sanitizer reports and hangs.
// Equal texts are worked on once, which keeps a run cheap (plain ASCII decodes alike five times).
void Exercise(std::string_view input) {
    std::set<std::string> decoded;
    for (int requested = EncodingAuto; requested <= EncodingEucKr; ++requested) {
        const ReadResult read =
            DecodeText(std::string(input), static_cast<TextEncoding>(requested));
        Check(read.problem == FileProblem::None || read.text.empty(),
              "text kept for a failed read");
        if (read.problem == FileProblem::None && requested == EncodingAuto) {
            Check(read.encoding >= EncodingAnsi && read.encoding <= EncodingEucKr,
                  "detection gave an encoding outside 1..9");
        }
        decoded.insert(read.text.str());
    }
    std::set<std::string> scripted;
    for (const std::string& bytes : decoded) {
        const CodePageText text(bytes);
        for (int mode = ScriptNone; mode <= Big5ToTraditional; ++mode) {
            const ScriptResult result = ConvertScript(text, static_cast<ScriptMode>(mode));
            if (mode == SimplifiedToTraditional || mode == TraditionalToSimplified) {
                Check(result.text.size() == text.size(),
                      "Simplified/Traditional changed the length");
            }
            scripted.insert(result.text.str());
        }
    }
    for (const std::string& bytes : scripted) {
        const CodePageText text(bytes);
        for (int encoding = EncodingAnsi; encoding <= EncodingEucKr; ++encoding) {
            const EncodeResult out = EncodeOutput(text, static_cast<TextEncoding>(encoding));
            Check(out.ok, "EncodeOutput failed");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The text form ends at the first zero byte, so only the bytes before it can come back.
    CheckUnicodeRoundTrips(input.substr(0, input.find('\0')));
    Exercise(input);
    return 0;
}
