#include "platform/Spool.h"

#include <algorithm>
#include <atomic>

#include "platform/Memory.h"
#include "platform/win/WinPath.h"

namespace qinghe::platform {

struct TemporaryFile::Handle {
    platform::Handle file;
    std::string folder;
    Reason why;
    bool Fail(DWORD error = GetLastError()) {
        why = "临时文件夹 " + folder + "：" + ErrorText(error);
        return false;
    }
};

namespace {

// An offset for ReadFile and WriteFile, which then move no file pointer of ours.
OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

} // namespace

TemporaryFile::TemporaryFile() : handle_(std::make_unique<Handle>()) {}
TemporaryFile::~TemporaryFile() = default;
TemporaryFile::TemporaryFile(TemporaryFile&&) noexcept = default;
TemporaryFile& TemporaryFile::operator=(TemporaryFile&&) noexcept = default;

TemporaryFile TemporaryFile::Create() {
    TemporaryFile file;
    Handle& h = *file.handle_;
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        h.Fail();
        return file;
    }
    h.folder = Utf8FromWide(std::wstring_view(folder, length));
    if (h.folder.size() > 3 && IsSeparator(h.folder.back())) {
        h.folder.pop_back(); // as the folder is told, and JoinPath puts it back
    }
    // No other process may open it, and it goes with its handle, even when the process is
    // killed: as near to a file without a name as Windows comes.
    static std::atomic<unsigned long> counter = 0;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 10 && error == ERROR_FILE_EXISTS; ++attempt) {
        const std::string name = "qinghe-spool-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(counter++) + ".tmp";
        h.file.Reset(CreateFileW(WidePath(JoinPath(h.folder, name)).c_str(),
                                 GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        error = h.file.Valid() ? ERROR_SUCCESS : GetLastError();
        error = error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : error;
    }
    if (!h.file.Valid()) {
        h.Fail(error);
    }
    return file;
}

bool TemporaryFile::Valid() const {
    return handle_ && handle_->file.Valid();
}

const Reason& TemporaryFile::Why() const {
    return handle_->why;
}

bool TemporaryFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        OVERLAPPED at = At(offset);
        DWORD n = 0;
        if (!WriteFile(handle_->file.Get(), bytes.data(), chunk, &n, &at)) {
            return handle_->Fail();
        }
        if (n == 0) {
            return handle_->Fail(ERROR_DISK_FULL); // nothing written is no progress either
        }
        bytes.remove_prefix(n);
        offset += n;
    }
    return true;
}

bool TemporaryFile::ReadAt(std::uint64_t offset, std::size_t count, std::string& out) {
    out.clear();
    ReserveLarge(out, count);
    out.resize(count);
    std::size_t got = 0;
    while (got < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 30));
        OVERLAPPED at = At(offset + got);
        DWORD n = 0;
        if (!ReadFile(handle_->file.Get(), out.data() + got, chunk, &n, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return handle_->Fail();
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    out.resize(got);
    return true;
}

bool TemporaryFile::Empty() {
    FILE_END_OF_FILE_INFO end{};
    return SetFileInformationByHandle(handle_->file.Get(), FileEndOfFileInfo, &end, sizeof end) ||
           handle_->Fail();
}

} // namespace qinghe::platform
