#include "platform/Memory.h"

#include <malloc.h>

namespace qinghe::platform {

// The Windows heap keeps freed blocks for reuse by itself; there is nothing to tune.
void KeepFreedMemory() {}

void ReleaseFreedMemory() {
    _heapmin();
}

// Large pages need a privilege ordinary users lack; plain pages it is.
void AdviseHugePages(void*, std::size_t) {}

} // namespace qinghe::platform
