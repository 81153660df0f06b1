#include "platform/Memory.h"

#include <climits>
#include <cstdint>

#include <malloc.h>
#include <sys/mman.h>

namespace qinghe::platform {

void KeepFreedMemory() {
    // Large blocks come from the heap, not from mappings of their own that free() unmaps, and the
    // heap's free top is kept (up to INT_MAX bytes, mallopt's limit) rather than trimmed. glibc
    // still maps memory when the heap cannot grow. Only tuning: a refused setting changes nothing.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

void ReleaseFreedMemory() {
    malloc_trim(0);
}

void AdviseHugePages(void* data, std::size_t size) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (size < 4 * kHuge) {
        return;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (address + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (address + size) & ~(kHuge - 1);
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace qinghe::platform
