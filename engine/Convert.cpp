#include "engine/Convert.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/InputDecode.h"
#include "engine/OutputEncode.h"
#include "engine/ScriptConvert.h"

namespace qinghe::engine {
namespace {

bool IsAscii(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

} // namespace

Conversion Convert(std::string bytes, const ConvertRequest& request) {
    Conversion result;
    const ScriptMode mode = request.script;
    // Modes 5 and 6 take an ANSI file for Big5: read as such, every character of it is kept.
    const bool big5In =
        ReadsBig5(mode) && (request.input == EncodingAnsi || request.input == EncodingAuto);
    ReadResult read = DecodeText(std::move(bytes), request.input);
    // Bytes left out after the text are a change of the file like a lost character; the
    // readings again below see the text alone.
    const LossReport dropped = read.dropped;
    if (big5In && read.problem == FileProblem::None) {
        // A file that detection finds to be GBK (or GB18030) would turn to nonsense read as Big5;
        // only the user's word that it is ANSI (or text all ASCII, the same in both) takes it as
        // Big5.
        const bool detectedGbk = request.input == EncodingAuto &&
                                 (read.encoding == EncodingGb18030 ||
                                  (read.encoding == EncodingAnsi && !IsAscii(read.text.view())));
        if (detectedGbk) {
            result.readEncoding = read.encoding;
            result.problem = FileProblem::UnknownEncoding;
            result.detail =
                "看起来是 GBK 编码而不是 Big5，未转换；确是 Big5 时请把输入编码指定为 ANSI";
            return result;
        }
        if (read.encoding == EncodingAnsi) {
            read = DecodeText(std::move(read.text).release(), EncodingBig5);
        }
    }
    if (big5In && read.encoding == EncodingBig5) {
        read.encoding = EncodingAnsi; // "keep" writes the result as ANSI, as the mode intends
    }
    result.readEncoding = read.encoding;
    result.problem = read.problem;
    result.confidence = read.confidence;
    if (read.problem == FileProblem::UnknownEncoding) {
        result.detail = read.detail + "，未转换";
    }
    if (result.problem != FileProblem::None) {
        return result;
    }
    if (read.loss.count > 0) {
        result.losses.push_back(read.loss);
    }
    if (dropped.count > 0) {
        result.losses.push_back(dropped);
    }
    const bool keep = request.output == EncodingAuto;
    TextEncoding encoding = keep ? read.encoding : request.output;
    // Modes 3 and 4 make the code page of an ANSI output Big5; a Unicode output gets the same
    // Traditional text as Unicode.
    if (WritesBig5(mode) && encoding == EncodingAnsi) {
        encoding = EncodingBig5;
    }
    const bool mark = keep ? read.hadMark : request.writeMark;
    auto encode = [&](const GbkText& text) {
        return mode == ScriptNone ? EncodeOutput(text, encoding, mark)
                                  : EncodeOutput(MapScriptOnly(text, mode), encoding, mark);
    };
    EncodeResult encoded = encode(read.text);
    // Detection tells GB18030 from GBK by the start of a file; a four-byte sequence further on
    // shows when the text is encoded: the file is GB18030, read again as such (a few codes mean
    // other characters there), and "keep" writes it so.
    if (request.input == EncodingAuto && read.encoding == EncodingAnsi && encoded.fourByte) {
        read = DecodeText(std::move(read.text).release(), EncodingGb18030);
        result.readEncoding = EncodingGb18030;
        encoding = keep ? EncodingGb18030 : encoding;
        result.losses.clear();
        if (read.loss.count > 0) {
            result.losses.push_back(read.loss);
        }
        if (dropped.count > 0) {
            result.losses.push_back(dropped);
        }
        encoded = encode(read.text);
    }
    if (!encoded.ok) {
        result.problem = FileProblem::OutOfMemory; // the only way encoding fails
        return result;
    }
    if (encoded.loss.count > 0) {
        result.losses.push_back(encoded.loss);
    }
    result.bytes = std::move(encoded.bytes);
    return result;
}

} // namespace qinghe::engine
