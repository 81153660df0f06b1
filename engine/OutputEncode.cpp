#include "engine/OutputEncode.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/TranscodeDetail.h"
#include "platform/CodePage.h"

namespace qinghe::engine {

namespace {

EncodeResult Encode(const GbkText& text, TextEncoding encoding) {
    // The mark goes first and the content is converted straight behind it, with no copy.
    EncodeResult result;
    std::string out;
    platform::Replacements lost;
    switch (encoding) {
    case EncodingUtf8:
        out = "\xEF\xBB\xBF";
        platform::AppendMultiByteAsUtf8(platform::CodePage::Gbk, text.view(), out, &lost);
        break;
    case EncodingUtf16Le:
        out = "\xFF\xFE";
        platform::AppendMultiByteAsUtf16Le(platform::CodePage::Gbk, text.view(), out, &lost);
        break;
    case EncodingUtf16Be:
        out = "\xFE\xFF";
        // A refused conversion must not come out as a bare mark written over the source.
        if (!text.empty() && !detail::AppendConverted(text.view(), "GBK", "UTF-16BE", out)) {
            result.ok = false;
            return result;
        }
        break;
    default:
        out = text.str();
        break;
    }
    result.bytes = ByteBuffer(std::move(out));
    result.replaced = lost.count > 0;
    return result;
}

} // namespace

EncodeResult EncodeOutput(const GbkText& text, TextEncoding encoding) {
    try {
        return Encode(text, encoding);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    EncodeResult tooLarge; // for memory: nothing to write
    tooLarge.ok = false;
    return tooLarge;
}

} // namespace qinghe::engine
