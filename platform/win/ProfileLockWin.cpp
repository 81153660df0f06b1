#include "platform/ProfileLock.h"

#include "platform/win/WinPath.h"

namespace qinghe::platform {

ProfileLock::ProfileLock(const std::string& iniPath) : path_(iniPath + ".lock") {
    const std::wstring wide = WidePath(path_);
    if (wide.empty()) {
        return;
    }
    // Windows removes the file when its last handle closes, after the last holder. For that
    // moment the file cannot be opened (access denied): it is tried again while it is still there.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const HANDLE file =
            CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            OVERLAPPED whole{};
            if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
                handle_ = reinterpret_cast<std::intptr_t>(file);
                return;
            }
            CloseHandle(file);
            return;
        }
        if (GetLastError() != ERROR_ACCESS_DENIED ||
            GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return;
        }
        Sleep(5);
    }
}

ProfileLock::~ProfileLock() {
    if (Held()) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_)); // lets go of the lock, and of the file
    }
}

} // namespace qinghe::platform
