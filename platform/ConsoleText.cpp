#include "platform/ConsoleText.h"

#include <cstdio>

namespace qinghe::platform {

namespace {

// The length of the UTF-8 sequence a byte begins; 0 for a byte that begins none.
std::size_t SequenceLength(unsigned char lead) {
    return lead < 0x80   ? 1
           : lead < 0xC2 ? 0
           : lead < 0xE0 ? 2
           : lead < 0xF0 ? 3
           : lead < 0xF5 ? 4
                         : 0;
}

// The character at the start of text, and its length in bytes; a length of 0 where the bytes are
// no UTF-8 character (a stray or missing continuation byte, a surrogate, an overlong form).
std::size_t Decode(std::string_view text, char32_t& c) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = SequenceLength(lead);
    if (length <= 1 || length > text.size()) {
        c = lead;
        return length == 1 ? 1 : 0;
    }
    c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        c = c << 6 | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = c >= least[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    return valid ? length : 0;
}

} // namespace

unsigned RedirectedTextCodePage(bool utf8, unsigned consoleOutput, unsigned ansi) {
    return utf8 ? kUtf8CodePage : consoleOutput != 0 ? consoleOutput : ansi;
}

std::size_t WholeCharacters(std::string_view utf8) {
    // The last lead byte within reach of the end, and whether its sequence is there in full.
    for (std::size_t back = 1; back <= 4 && back <= utf8.size(); ++back) {
        const auto byte = static_cast<unsigned char>(utf8[utf8.size() - back]);
        if ((byte & 0xC0) != 0x80) {
            return SequenceLength(byte) > back ? utf8.size() - back : utf8.size();
        }
    }
    return utf8.size();
}

std::string TextInCodePage(std::string_view utf8,
                           const std::function<std::string(char32_t)>& encode) {
    std::string bytes;
    while (!utf8.empty()) {
        char32_t c = 0;
        const std::size_t length = Decode(utf8, c);
        const std::string encoded = length == 0 ? std::string() : encode(c);
        if (!encoded.empty()) {
            bytes += encoded;
        } else {
            char code[16];
            if (length == 0) {
                std::snprintf(code, sizeof code, "<0x%02X>", static_cast<unsigned char>(utf8[0]));
            } else {
                std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
            }
            bytes += code;
        }
        utf8.remove_prefix(length == 0 ? 1 : length);
    }
    return bytes;
}

} // namespace qinghe::platform
