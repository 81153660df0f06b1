// The shared value types of the conversion engine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace qinghe {

// A counted run of bytes that may hold zero bytes: file contents, byte-order marks, encoded output.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::string bytes) : bytes_(std::move(bytes)) {}
    explicit ByteBuffer(std::string_view bytes) : bytes_(bytes) {}

    const char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    std::string_view view() const { return bytes_; }
    const std::string& str() const { return bytes_; }
    // Hands the bytes over without copying.
    std::string release() && { return std::move(bytes_); }

    void append(std::string_view more) { bytes_.append(more); }

    friend bool operator==(const ByteBuffer&, const ByteBuffer&) = default;

private:
    std::string bytes_;
};

// The internal text form: code page 936 bytes (950 after the Big5 script modes) that never hold a
// zero byte. Every way in ends the text at the first zero byte of its source. Positions in it are
// 1-based byte positions; a search that finds nothing yields -1.
class GbkText {
public:
    GbkText() = default;
    // The bytes up to the first zero byte, or all of them when there is none.
    explicit GbkText(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find('\0'))) {}
    explicit GbkText(std::string&& bytes) : bytes_(std::move(bytes)) {
        if (auto nul = bytes_.find('\0'); nul != std::string::npos) {
            bytes_.resize(nul);
        }
    }
    explicit GbkText(const char* bytes) : GbkText(std::string_view(bytes)) {}

    const char* c_str() const { return bytes_.c_str(); }
    const char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    std::string_view view() const { return bytes_; }
    const std::string& str() const { return bytes_; }
    std::string release() && { return std::move(bytes_); }

    friend bool operator==(const GbkText&, const GbkText&) = default;

private:
    std::string bytes_;
};

// A file encoding. 0 means "detect" as an input choice and "keep what was read" as an output choice.
enum TextEncoding : int {
    EncodingAuto = 0,
    EncodingAnsi = 1,    // code page 936 bytes as they are
    EncodingUtf8 = 2,    // UTF-8; written with the mark EF BB BF
    EncodingUtf16Le = 3, // after the mark FF FE; shown as "Unicode"
    EncodingUtf16Be = 4, // after the mark FE FF; shown as "Unicode big endian"
};

// The Chinese script conversion of a run; -1 and any value outside 1..6 mean none.
enum ScriptMode : int {
    ScriptNone = -1,
    SimplifiedToTraditional = 1,
    TraditionalToSimplified = 2,
    SimplifiedToBig5 = 3,
    TraditionalToBig5 = 4,
    Big5ToSimplified = 5,
    Big5ToTraditional = 6,
};

} // namespace qinghe
