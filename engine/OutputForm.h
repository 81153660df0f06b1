// What a converted file's bytes say besides their characters: the form of its line breaks and the
// encoding its charset declaration names. Both work on a conversion's output, in the encoding it
// is written in, so that the direct conversions and the pieces of a stream take the same steps.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "engine/Convert.h"
#include "engine/Types.h"

namespace qinghe::engine {

// Writes every line break of `bytes` (text in `encoding`, its mark included) as `to` asks: CR LF,
// a lone LF and a lone CR each become CR LF (Crlf) or LF (Lf); Keep changes nothing. In the code
// pages and UTF-8 the bytes 0D and 0A only ever are CR and LF; UTF-16 is read unit by unit in its
// byte order. Returns how many line breaks changed.
std::size_t ChangeLineEndings(std::string& bytes, TextEncoding encoding, LineEnding to);

// How far into a file declarations are looked for, as browsers look for them: the first 1024
// units (bytes, or UTF-16 units) after the mark. In bytes.
std::size_t DeclarationReach(TextEncoding encoding);

struct DeclarationChange {
    std::string before; // the name as the file gave it ("gb2312"; "?" for a character beyond ASCII)
    std::string now;    // "UTF-8", "GBK", "GB18030", "Big5", "Shift_JIS", "EUC-JP", "EUC-KR" or
                        // "UTF-16"
};

// Rewrites the charset declarations within DeclarationReach of `bytes` (text in `encoding`, whose
// mark, if any, takes its first `start` bytes) that name another encoding than `encoding`: the
// leading XML declaration's encoding="...", a leading CSS @charset "...";, and in HTML (text that
// has a doctype, <html or <head) each <meta charset=...> and <meta http-equiv="Content-Type"
// content="...; charset=...">, comments left out. Only the name changes. A name counts as the
// encoding's by the labels browsers know; GB18030 also names ANSI output, which it reads the same.
// Returns the first declaration changed.
std::optional<DeclarationChange> RewriteDeclarations(std::string& bytes, std::size_t start,
                                                     TextEncoding encoding);

} // namespace qinghe::engine
