// Text read in a Unicode form and written out again: the two byte orders of UTF-16 agree, and every
// Unicode scalar value comes back unchanged.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/InputDecode.h"
#include "engine/OutputEncode.h"
#include "support/TestSupport.h"

using namespace std::string_literals;
using qinghe::test::Hex;

namespace qinghe::engine {
namespace {

std::string SwapByteOrder(std::string utf16) {
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        std::swap(utf16[i], utf16[i + 1]);
    }
    return utf16;
}

// UTF-16 BE reads and writes exactly what UTF-16 LE does with the same units.
TEST(RoundTripTest, BigEndianIsLittleEndianInTheOtherByteOrder) {
    const std::string cases[] = {
        "\x4E\x2D\x00"s,            // odd byte count
        "\xD8\x3D\xDE\x00"s,        // outside the BMP
        "\xD8\x3D\x00\x41"s,        // unpaired lead surrogate
        "\x00\x41\xDC\x00"s,        // unpaired trail surrogate
        "\x00\x41\xD8\x3D"s,        // lead surrogate at the very end
        "\xFE\xFF\xFF\xFE\xFF\xFF", // marks and a noncharacter are characters too
        "",
    };
    for (const std::string& be : cases) {
        SCOPED_TRACE(Hex(be));
        // Behind their own marks, so that a mark among the units is content.
        const ReadResult fromBe = DecodeText("\xFE\xFF" + be, EncodingUtf16Be);
        const ReadResult fromLe = DecodeText("\xFF\xFE" + SwapByteOrder(be), EncodingUtf16Le);
        EXPECT_BYTES_EQ(fromLe.text.str(), fromBe.text.str());
        EXPECT_EQ(fromLe.loss.count, fromBe.loss.count);
        const CodePageText& text = fromBe.text;
        EXPECT_BYTES_EQ(EncodeOutput(text, EncodingUtf16Le, false).bytes.str(),
                        SwapByteOrder(EncodeOutput(text, EncodingUtf16Be, false).bytes.str()));
    }
    const EncodeResult stray = EncodeOutput(CodePageText("A\x81\x30"), EncodingUtf16Be, false);
    EXPECT_BYTES_EQ("\0A\0?\0"
                    "0"s,
                    stray.bytes.str());
    EXPECT_GT(stray.loss.count, 0u);
}

// Every Unicode scalar value, all planes, in one text: UTF-8 to the text form and back out as
// UTF-8, UTF-16 LE and UTF-16 BE, and back in from each, unchanged and without a replacement.
TEST(RoundTripTest, EveryScalarValueRoundTripsExhaustive) {
    std::string utf8, utf16le;
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) {
            continue;
        }
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            utf8 += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            utf8 +=
                {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                 static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
        auto unit = [&utf16le](unsigned u) {
            utf16le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        };
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD7C0 + (c >> 10));
            unit(0xDC00 | (c & 0x3FF));
        }
    }
    const std::string utf16be = SwapByteOrder(utf16le);

    const ReadResult read = DecodeText(utf8, EncodingUtf8);
    ASSERT_EQ(FileProblem::None, read.problem);
    const CodePageText& text = read.text;
    std::size_t lost = read.loss.count;
    for (const auto& [encoding, bytes] :
         {std::pair{EncodingUtf8, utf8}, std::pair{EncodingUtf16Le, utf16le},
          std::pair{EncodingUtf16Be, utf16be}}) {
        SCOPED_TRACE(encoding);
        const EncodeResult out = EncodeOutput(text, encoding, false);
        EXPECT_BYTES_EQ(bytes, out.bytes.str());
        const ReadResult back = DecodeText(bytes, encoding);
        EXPECT_BYTES_EQ(text.str(), back.text.str());
        lost += out.loss.count + back.loss.count;
    }
    EXPECT_EQ(0u, lost);
}

} // namespace
} // namespace qinghe::engine
