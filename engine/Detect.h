// Telling the encoding of bytes that carry no byte-order mark: UTF-8, UTF-16 without a mark,
// GBK (GB18030), Big5, Shift_JIS, EUC-JP or EUC-KR, or else saying that it cannot tell.
#pragma once

#include <string>
#include <string_view>

#include "engine/Types.h"

namespace qinghe::engine {

struct Detection {
    enum Verdict {
        Sure,        // `encoding` it is
        Unsure,      // no reading is clearly better than the others
        InvalidUtf8, // UTF-8 with a few invalid bytes, which no reading would keep
        Binary,      // zero bytes that no UTF-16 reading explains
    };
    Verdict verdict = Unsure;
    // With Sure: EncodingAnsi, EncodingGb18030 (four-byte sequences present), EncodingBig5,
    // EncodingShiftJis, EncodingEucJp, EncodingEucKr, EncodingUtf8, EncodingUtf16Le or
    // EncodingUtf16Be.
    TextEncoding encoding = EncodingAuto;
    double confidence = 0; // how much likelier the best reading is than all others, 0..1
};

// Decides by what the bytes are allowed to be in each encoding and by how common the characters
// of each reading are in real Chinese, Japanese and Korean text (the first 64 KiB are read that
// way). Text of ASCII only is ANSI. When GBK and Big5 are about equally likely, GBK is taken.
// The code pages and UTF-8 read only the bytes up to textEnd (where zero bytes that pad the end
// begin), UTF-16 reads them all. What the caller knows already: zeros, that zero bytes lie
// before textEnd; wellFormedUtf8, that the bytes before it are well-formed UTF-8.
Detection DetectEncoding(std::string_view content, std::size_t textEnd, bool zeros,
                         bool wellFormedUtf8);

// The message for a file that detection would not convert, such as "无法确定编码"; empty for Sure.
std::string DetectionText(const Detection& detection);

} // namespace qinghe::engine
