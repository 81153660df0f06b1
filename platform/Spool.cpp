#include "platform/Spool.h"

#include <algorithm>

namespace qinghe::platform {

Spool::Spool(std::size_t memoryBound) : bound_(memoryBound) {}

bool Spool::Append(std::string_view bytes) {
    if (!file_.Valid() && memory_.size() + bytes.size() <= bound_) {
        memory_.append(bytes);
        size_ += bytes.size();
        return true;
    }
    if (!file_.Valid()) {
        file_ = TemporaryFile::Create();
        if (!file_.Valid() || !file_.WriteAt(0, memory_)) {
            return false;
        }
        std::string().swap(memory_); // its memory is free for what comes next
    }
    if (!file_.WriteAt(size_, bytes)) {
        return false;
    }
    size_ += bytes.size();
    return true;
}

bool Spool::Read(std::uint64_t offset, std::size_t count, std::string& out) {
    const std::uint64_t from = std::min(offset, size_);
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - from));
    if (file_.Valid()) {
        return file_.ReadAt(from, count, out);
    }
    out.assign(memory_, static_cast<std::size_t>(from), count);
    return true;
}

bool Spool::Clear() {
    memory_.clear();
    size_ = 0;
    return !file_.Valid() || file_.Empty();
}

} // namespace qinghe::platform
