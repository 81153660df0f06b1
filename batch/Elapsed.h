// Durations as short Chinese texts with one unit.
#pragma once

#include <cstdint>
#include <string>

namespace qinghe::batch {

// The number of milliseconds in the largest unit that keeps it small (" 毫秒", " 秒", " 分",
// " 时", " 天", " 月" of 30 days, " 年" of 12 months), rounded to two decimals with halves away
// from zero: 1005 -> "1.01 秒", 59995 -> "60 秒", 0 -> "0 毫秒". A negative count stays in
// milliseconds with its sign. UTF-8.
std::string FormatElapsed(std::int64_t milliseconds);

} // namespace qinghe::batch
