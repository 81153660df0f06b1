// Keeps writers of one INI file from overlapping: WriteProfileString reads the whole file, changes
// a line and replaces the file, so two processes saving at once would each drop the other's key.
#pragma once

#include <cstdint>
#include <string>

namespace qinghe::platform {

// Holds an exclusive lock on a file beside an INI file (its path + ".lock") while it lives,
// waiting until no other process or thread holds it. The INI file cannot carry the lock itself:
// it is replaced by a rename, and a writer that opened the new file would not see a lock on the
// old one. The lock file goes when the lock is released. Where it cannot be made (no such
// folder, one that cannot be written into) nothing is held, and writing the INI file fails there
// anyway.
class ProfileLock {
public:
    explicit ProfileLock(const std::string& iniPath);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    bool Held() const { return handle_ != -1; }

private:
    std::string path_;
    std::intptr_t handle_ = -1; // the backend's descriptor or handle
};

} // namespace qinghe::platform
