#include "platform/Memory.h"

#include <climits>

#include <malloc.h>

namespace qinghe::platform {

void KeepFreedMemory() {
    // Large blocks come from the heap, not from mappings of their own that free() unmaps, and the
    // heap's free top is kept (up to INT_MAX bytes, mallopt's limit) rather than trimmed. glibc
    // still maps memory when the heap cannot grow. Only tuning: a refused setting changes nothing.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

void ReleaseFreedMemory() { malloc_trim(0); }

} // namespace qinghe::platform
