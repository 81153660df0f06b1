// One file's conversion as a run asks for it: read (named or detected), the script converted,
// written in the encoding asked for. Bytes in, bytes out; the engine alone knows that Big5 modes
// read and write code page 950 and that a GBK file with four-byte sequences is GB18030.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Types.h"

namespace qinghe::engine {

// Whether a UTF-8 or UTF-16 output named writes its byte-order mark. "Keep" (EncodingAuto) writes
// one exactly when the file had one, whatever the choice; the code pages never have one.
enum class MarkChoice {
    With,
    Without,
    // A file read as UTF-8 or UTF-16 keeps its mark or its absence, so that a file already in the
    // encoding asked for comes out as it was; one read as ANSI, GB18030 or Big5 gets none.
    AsFileHad,
};

// The line breaks written: as the file has them, or every one (CR LF, a lone LF, a lone CR) as
// CR LF or as LF.
enum class LineEnding { Keep, Crlf, Lf };

struct ConvertRequest {
    TextEncoding input = EncodingAuto;  // EncodingAuto: detect
    TextEncoding output = EncodingAuto; // EncodingAuto: keep the encoding the file was read in
    ScriptMode script = ScriptNone;     // any value outside 1..6: none
    MarkChoice mark = MarkChoice::With;
    LineEnding lineEnding = LineEnding::Keep;
    // Unless set, the charset declaration of an HTML, XML or CSS file (<meta charset>, the
    // http-equiv Content-Type, <?xml encoding?>, a leading @charset) is made to name the encoding
    // the file is written in when it names another.
    bool keepDeclarations = false;
    // Whose usage the script mapping of modes 1, 2, 3 and 5 follows; the others map no script.
    ScriptRegion region = ScriptRegion::Standard;
};

struct Conversion {
    FileProblem problem = FileProblem::None;  // None, a reading problem, or OutOfMemory
    ByteBuffer bytes;                         // the complete output file; empty on a problem
    TextEncoding readEncoding = EncodingAuto; // the encoding the file was read in
    std::vector<LossReport> losses;           // what became U+FFFD or "?", or was left out
    double confidence = 1;                    // of a detected encoding
    std::string detail; // with UnknownEncoding: "无法确定编码，未转换" and the like
    std::size_t lineEndingsChanged = 0; // line breaks written in another form than the file had
    // A charset declaration rewritten: the name it gave ("gb2312", as written) and the one it
    // gives now ("UTF-8"). With several, the first one's.
    bool declarationRewritten = false;
    std::string declaredBefore;
    std::string declaredNow;
    bool lossy() const { return !losses.empty(); }
};

// Modes 5 and 6 read an ANSI input (named, or detected and all ASCII) as Big5; a file detection
// finds to be GBK is not taken for Big5 but reported. Modes 3 and 4 write an ANSI output as Big5,
// and a Unicode output as the same Traditional text. A file detected as GBK that turns out to
// hold four-byte sequences is read again as GB18030, and "keep" writes it so. Once encoded, the
// charset declarations are made to name the encoding written and the line endings are written as
// asked (engine/OutputForm.h); only a file detected as ASCII text and kept so keeps a declaration
// of another encoding, which reads it the same.
Conversion Convert(std::string bytes, const ConvertRequest& request);

// Bytes to convert, read from any offset (a file by its handle).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // count bytes from offset into out (fewer only at the end); false when reading failed.
    virtual bool Read(std::uint64_t offset, std::size_t count, std::string& out) = 0;
};

// Where a converted file goes, piece by piece: one piece at a time and in order, though not
// always from the thread that called ConvertStream.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Append(std::string_view bytes) = 0;
    // Drops everything appended so far, for a conversion that starts again.
    virtual bool Restart() = 0;
};

struct StreamedConversion {
    Conversion conversion; // its bytes went to the sink
    bool readFailed = false;
    bool writeFailed = false;
    bool sameAsInput = false; // what went to the sink is the input, byte for byte
};

// How much a streamed conversion reads at a time.
inline constexpr std::size_t kStreamPiece = std::size_t{1} << 20;

// Convert in pieces of about `piece` bytes cut after line breaks (line feed units in UTF-16), in
// memory that does not grow with the file: the first piece decides how the file is read
// (detection, the Big5 and GB18030 choices), the others are converted as the first said, several
// at a time on the machine's cores, and the result is the one Convert gives for the whole file,
// byte for byte, losses, line endings changed and declarations too (a piece ends after a line
// feed, so that a CR LF is never cut in two). A file whose first piece leaves anything open that
// the rest could change (little text beyond ASCII to detect by, zero bytes, an HTML head, UTF-16
// without its mark or name, a four-byte sequence after the first piece, a line longer than a
// piece, a first piece too short to hold the start where declarations are looked for) is
// converted whole instead. The source is read from the calling thread only.
StreamedConversion ConvertStream(ByteSource& in, const ConvertRequest& request, ByteSink& out,
                                 std::size_t piece = kStreamPiece);

// A file's first piece, read and converted, for ConvertStream to go on from.
struct StreamStart {
    std::string part;
    TextEncoding units = EncodingAuto; // UTF-16 named or marked: its byte order
    Conversion first;                  // its bytes are in `out`
    std::string out;
};

// The start of a file that ConvertStream would convert piece by piece: one larger than a piece
// whose first piece converts and settles how the rest is read. Nothing otherwise.
std::optional<StreamStart> StartInPieces(ByteSource& in, const ConvertRequest& request,
                                         std::size_t piece = kStreamPiece);

// ConvertStream from the start StartInPieces gave for the same source, request and piece.
StreamedConversion ConvertStream(ByteSource& in, const ConvertRequest& request, ByteSink& out,
                                 const StreamStart& start, std::size_t piece = kStreamPiece);

} // namespace qinghe::engine
