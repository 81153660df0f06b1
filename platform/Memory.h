// Process-wide memory settings for a program that converts file after file.
#pragma once

#include <cstddef>
#include <string>

namespace qinghe::platform {

// Keeps memory that a converted file freed for the next one instead of giving it back to the
// system: each whole-file buffer would otherwise come from fresh pages that the kernel has to
// clear first, which costs about as much as converting the text. The price is that the process
// holds on to its largest working set until ReleaseFreedMemory. Call once, at program start,
// before any other thread exists.
void KeepFreedMemory();

// Gives the memory kept by KeepFreedMemory back to the system; the batch run calls it at its end,
// so that a window left open after converting a large file does not keep its size.
void ReleaseFreedMemory();

// Advises that a large buffer be backed by huge pages: it is then faulted in 2 MiB at a time
// instead of 4 KiB, which takes a good share of the time out of converting a large file. Only
// advice; harmless where it is ignored.
void AdviseHugePages(void* data, std::size_t size);

// Reserves capacity for a whole-file buffer (address space only until written) and, for large
// ones, asks for huge pages so that filling it takes far fewer page faults.
inline void ReserveLarge(std::string& buffer, std::size_t capacity) {
    buffer.reserve(capacity);
    AdviseHugePages(buffer.data(), buffer.capacity());
}

// Gives a buffer about to be overwritten whole the given size. A buffer used again (a piece of a
// large file after the one before) keeps its bytes instead of having them zeroed first; one too
// small is reserved afresh, with nothing of it copied.
inline void SizeForOverwrite(std::string& buffer, std::size_t size) {
    if (buffer.capacity() < size) {
        buffer.clear();
        ReserveLarge(buffer, size);
    }
    buffer.resize(size);
}

} // namespace qinghe::platform
