#include "platform/Iconv.h"

#include <cerrno>
#include <iconv.h>

#include "platform/CodePage.h"

namespace qinghe::platform {

bool AppendIconv(std::string_view data, const char* from, const char* to, std::string& out) {
    if (data.empty()) {
        return false;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // The output area starts as large as the input and grows by input / 2 + 128 bytes whenever
    // iconv fills it; when it is still full after the 12th call, the conversion fails. iconv
    // writes through a small block here, so that memory is touched only as output is produced;
    // the area's size is kept as a count and the limit applies to it unchanged.
    const std::size_t start = out.size();
    const std::size_t step = data.size() / 2 + 128;
    std::size_t capacity = data.size();
    int calls = 1;
    ReserveLarge(out, start + capacity);

    char* in = const_cast<char*>(data.data()); // iconv's interface is not const-correct
    std::size_t inLeft = data.size();
    char block[1 << 16];
    bool ok = false;
    for (;;) {
        char* blockOut = block;
        std::size_t blockLeft = sizeof block;
        const std::size_t rc = iconv(cd, &in, &inLeft, &blockOut, &blockLeft);
        const int err = errno;
        out.append(block, static_cast<std::size_t>(blockOut - block));
        while (out.size() - start > capacity && calls < 12) {
            capacity += step;
            ++calls;
        }
        if (out.size() - start > capacity) {
            break; // more than the 12th call's area would hold
        }
        if (rc != static_cast<std::size_t>(-1)) {
            ok = true;
            break;
        }
        if (err != E2BIG) {
            break; // invalid or incomplete input, or a character the target lacks
        }
    }
    iconv_close(cd);
    if (!ok) {
        out.resize(start);
    }
    return ok;
}

} // namespace qinghe::platform
