#include "platform/Spool.h"

#include <algorithm>
#include <atomic>

#include "platform/Memory.h"
#include "platform/win/FolderHandles.h"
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
    return platform::WriteAt(handle_->file.Get(), offset, bytes) || handle_->Fail();
}

bool TemporaryFile::ReadAt(std::uint64_t offset, std::size_t count, std::string& out) {
    return platform::ReadAt(handle_->file.Get(), offset, count, out) || handle_->Fail();
}

bool TemporaryFile::Empty() {
    FILE_END_OF_FILE_INFO end{};
    return SetFileInformationByHandle(handle_->file.Get(), FileEndOfFileInfo, &end, sizeof end) ||
           handle_->Fail();
}

} // namespace qinghe::platform
