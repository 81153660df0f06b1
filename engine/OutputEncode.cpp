#include "engine/OutputEncode.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/InputDecode.h"
#include "engine/codec/CodePage.h"

namespace qinghe::engine {

using codec::kUtf16BeMark;
using codec::kUtf16LeMark;
using codec::kUtf8Mark;

namespace {

using codec::CodePage;

EncodeResult Encode(const CodePageText& text, TextEncoding encoding, bool mark) {
    // The mark goes first and the content is converted straight behind it, with no copy.
    EncodeResult result;
    std::string out;
    codec::Replacements lost;
    switch (encoding) {
    case EncodingUtf8:
        out = mark ? kUtf8Mark : "";
        codec::AppendMultiByteAsUtf8(CodePage::Gb18030, text.view(), out, &lost);
        break;
    case EncodingUtf16Le:
        out = mark ? kUtf16LeMark : "";
        codec::AppendMultiByteAsUtf16Le(CodePage::Gb18030, text.view(), out, &lost);
        break;
    case EncodingUtf16Be:
        out = mark ? kUtf16BeMark : "";
        codec::AppendMultiByteAsUtf16Be(CodePage::Gb18030, text.view(), out, &lost);
        break;
    case EncodingGb18030:
        out = codec::TextToGb18030(text.view(), &lost);
        break;
    default: {
        const std::optional<CodePage> cp = ConvertedCodePage(encoding);
        encoding = cp ? encoding : EncodingAnsi;
        codec::AppendGb18030AsMultiByte(cp.value_or(CodePage::Gbk), text.view(), true, out, &lost);
        break;
    }
    }
    // Only bytes of the text that are no character (from an ANSI file) can be lost on the way to
    // Unicode; the code pages lose what they lack as well, and GB18030 the private-use characters
    // whose codes its current edition gave to standard characters.
    const bool codePage =
        encoding != EncodingUtf8 && encoding != EncodingUtf16Le && encoding != EncodingUtf16Be;
    result.fourByte = lost.fourByteSequences > 0;
    result.loss = MakeLossReport(codePage ? LossReport::Unrepresentable : LossReport::InvalidInput,
                                 codePage ? encoding : EncodingAnsi, lost, text.view());
    result.bytes = ByteBuffer(std::move(out));
    return result;
}

} // namespace

EncodeResult EncodeOutput(const CodePageText& text, TextEncoding encoding, bool mark) {
    try {
        return Encode(text, encoding, mark);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    EncodeResult tooLarge; // for memory: nothing to write
    tooLarge.ok = false;
    return tooLarge;
}

} // namespace qinghe::engine
