// The shared value types of the conversion engine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The internal text form, bytes of a Chinese code page: code page 936 bytes for every character
// 936 has, and GB18030's four-byte sequence for every other Unicode character
// (codec::CodePage::Gb18030), so it holds any text without loss; code page 950 (Big5) bytes only
// inside ConvertScript's Big5 modes. It never holds a zero byte: every way in ends the text at the
// first zero byte of its source.
class CodePageText {
public:
    CodePageText() = default;
    // The bytes up to the first zero byte, or all of them when there is none.
    explicit CodePageText(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find('\0'))) {}
    explicit CodePageText(std::string&& bytes) : bytes_(std::move(bytes)) {
        if (auto nul = bytes_.find('\0'); nul != std::string::npos) {
            bytes_.resize(nul);
        }
    }
    explicit CodePageText(const char* bytes) : CodePageText(std::string_view(bytes)) {}

    const char* c_str() const { return bytes_.c_str(); }
    const char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    std::string_view view() const { return bytes_; }
    const std::string& str() const { return bytes_; }
    std::string release() && { return std::move(bytes_); }

    friend bool operator==(const CodePageText&, const CodePageText&) = default;

private:
    std::string bytes_;
};

// A file encoding. 0 means "detect" as an input choice and "keep what was read" as an output
// choice. The window offers 0 to 4; 5 and 6 are named on the command line or follow from the Big5
// script modes; 5 to 9 are also what detection finds. The values are stored in settings: never
// renumbered.
enum TextEncoding : int {
    EncodingAuto = 0,
    EncodingAnsi = 1,     // code page 936 bytes as they are (GB18030 four-byte sequences read too)
    EncodingUtf8 = 2,     // UTF-8; written with the mark EF BB BF unless asked not to
    EncodingUtf16Le = 3,  // mark FF FE; shown as "Unicode"
    EncodingUtf16Be = 4,  // mark FE FF; shown as "Unicode big endian"
    EncodingGb18030 = 5,  // GB18030: every Unicode character
    EncodingBig5 = 6,     // code page 950
    EncodingShiftJis = 7, // code page 932
    EncodingEucJp = 8,    // EUC-JP: JIS X 0208, half-width katakana and JIS X 0212
    EncodingEucKr = 9,    // code page 949: EUC-KR and the rest of the Unified Hangul Code
};

// Why a file is not converted or not written: one type from reading to writing. The engine gives
// the reading ones; the batch run adds its own.
enum class FileProblem {
    None,
    // Reading.
    CannotOpen,      // missing, no access, not a regular file, read error
    EmptyText,       // empty, only a byte-order mark, or a text that ends at once
    NotText,         // binary content, or not in the encoding asked for
    UnknownEncoding, // detection could not tell the encoding
    // Writing.
    WriteFailed,          // the destination could not be replaced; it keeps its old bytes
    DuplicateDestination, // an earlier file of this run was already written there
    WouldLoseCharacters,  // in place, the conversion would lose characters: the file is kept
    SameFile,             // reached again (a link, another name): converted once already
    HardLinked,           // in place, a file with several hard links, which replacing would split
    ChangedMeanwhile,     // in place, the file changed or went away while it was converted
    LinkOutside,          // a link found in a folder that leads out of it
    MetadataNotKept,      // in place, its owner, ACL or extended attributes could not be kept
    OutOfMemory,          // too large for the memory the process may have (read or written)
};

// Characters a conversion could not keep: how many, and the first few with their line numbers.
struct LossReport {
    enum Kind {
        InvalidInput,    // ill-formed bytes of `encoding` became U+FFFD or "?"
        Unrepresentable, // characters `encoding` lacks became "?"
        DroppedPadding,  // `count` bytes after the end of the text (zero bytes, 0x1A, and a lead
                         // byte cut off by a zero) were left out; no samples
    };
    struct Sample {
        std::size_t line;   // 1-based
        char32_t character; // the character lost; 0 for ill-formed input
    };
    Kind kind = Unrepresentable;
    TextEncoding encoding = EncodingAnsi;
    std::size_t count = 0; // 0: nothing was lost
    std::vector<Sample> samples;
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

// The regional usage a Simplified/Traditional mapping follows, in either direction. Stored in
// settings: never renumbered.
enum class ScriptRegion : int {
    // Traditional in the Taiwan-standard character forms (which Big5 has), no regional words;
    // back to Simplified from standard or Taiwan-standard Traditional.
    Standard = 0,
    // Taiwan's character forms and words (软件 -> 軟體, 鼠标 -> 滑鼠), and back.
    Taiwan = 1,
    // Hong Kong's character forms, and back.
    HongKong = 2,
};

} // namespace qinghe
