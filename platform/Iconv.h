// The C library's character set converter, iconv.
#pragma once

#include <string>
#include <string_view>

namespace qinghe::platform {

// Converts data between two encodings named as iconv names them ("GBK", "UTF-16BE"), with no
// suffix, appending to `out`: it stops at the first sequence it cannot convert. The output area
// starts as large as the input and grows by input / 2 + 128 bytes each time it is full; iconv is
// called at most 12 times. Returns false, leaving `out` as it was, on any failure and for empty
// data.
bool AppendIconv(std::string_view data, const char* from, const char* to, std::string& out);

} // namespace qinghe::platform
