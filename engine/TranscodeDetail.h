// Pieces of the transcoding that input decoding and output encoding share; not for other callers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/Types.h"
#include "platform/CodePage.h"

namespace qinghe::engine::detail {

// Index of the first zero unit of a UTF-16 buffer (either byte order), or npos.
std::size_t FindZeroUnit(std::string_view utf16);

// Utf8ToText and Utf16ToText (either byte order) on bytes held elsewhere, which the caller has
// already cut before their first zero byte (unit), without copying the input first. `lost` (when
// given) gains what was replaced, with byte offsets into the input.
GbkText Utf8ToText(std::string_view utf8, platform::Replacements* lost);
GbkText Utf16ToText(std::string_view utf16, bool bigEndian, platform::Replacements* lost);

} // namespace qinghe::engine::detail
