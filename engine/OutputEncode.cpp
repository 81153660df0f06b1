#include "engine/OutputEncode.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/InputDecode.h"
#include "platform/CodePage.h"

namespace qinghe::engine {

using platform::kUtf16BeMark;
using platform::kUtf16LeMark;
using platform::kUtf8Mark;

namespace {

using platform::CodePage;

EncodeResult Encode(const GbkText& text, TextEncoding encoding, bool mark) {
    // The mark goes first and the content is converted straight behind it, with no copy.
    EncodeResult result;
    std::string out;
    platform::Replacements lost;
    switch (encoding) {
    case EncodingUtf8:
        out = mark ? kUtf8Mark : "";
        platform::AppendMultiByteAsUtf8(CodePage::Gb18030, text.view(), out, &lost);
        break;
    case EncodingUtf16Le:
        out = mark ? kUtf16LeMark : "";
        platform::AppendMultiByteAsUtf16Le(CodePage::Gb18030, text.view(), out, &lost);
        break;
    case EncodingUtf16Be:
        out = mark ? kUtf16BeMark : "";
        platform::AppendMultiByteAsUtf16Be(CodePage::Gb18030, text.view(), out, &lost);
        break;
    case EncodingGb18030:
        out = platform::TextToGb18030(text.view(), &lost);
        break;
    case EncodingBig5:
        platform::AppendGb18030AsMultiByte(CodePage::Big5, text.view(), true, out, &lost);
        break;
    default:
        encoding = EncodingAnsi;
        platform::AppendGb18030AsMultiByte(CodePage::Gbk, text.view(), true, out, &lost);
        break;
    }
    // Only bytes of the text that are no character (from an ANSI file) can be lost on the way to
    // Unicode; the code pages lose what they lack as well, and GB18030 the private-use characters
    // whose codes its current edition gave to standard characters.
    const bool codePage =
        encoding == EncodingAnsi || encoding == EncodingBig5 || encoding == EncodingGb18030;
    result.fourByte = lost.fourByteSequences > 0;
    result.loss = MakeLossReport(codePage ? LossReport::Unrepresentable : LossReport::InvalidInput,
                                 codePage ? encoding : EncodingAnsi, lost, text.view());
    result.bytes = ByteBuffer(std::move(out));
    return result;
}

} // namespace

EncodeResult EncodeOutput(const GbkText& text, TextEncoding encoding, bool mark) {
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
