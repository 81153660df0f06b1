#include "platform/StandardFile.h"

#include <algorithm>
#include <cstring>

#include "platform/Memory.h"
#include "platform/win/FolderHandles.h"

namespace qinghe::platform {

namespace {

// A standard handle that is a file on disk, or nullptr.
HANDLE DiskFile(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
                   GetFileType(handle) == FILE_TYPE_DISK
               ? handle
               : nullptr;
}

// Where a handle's file pointer stands.
bool PositionOf(HANDLE file, std::uint64_t& position) {
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, &at, FILE_CURRENT)) {
        return false;
    }
    position = static_cast<std::uint64_t>(at.QuadPart);
    return true;
}

// Whether two handles reach the same file; true too when it cannot be told. (Asked by file id,
// which a handle open for writing alone may ask too, unlike the attributes IdentityOfHandle
// reads.)
bool MaybeSameFile(HANDLE a, HANDLE b) {
    FILE_ID_INFO x{};
    FILE_ID_INFO y{};
    return !GetFileInformationByHandleEx(a, FileIdInfo, &x, sizeof x) ||
           !GetFileInformationByHandleEx(b, FileIdInfo, &y, sizeof y) ||
           (x.VolumeSerialNumber == y.VolumeSerialNumber &&
            std::memcmp(&x.FileId, &y.FileId, sizeof x.FileId) == 0);
}

// Moves a handle's file pointer to offset from the start.
bool MoveTo(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

} // namespace

struct StandardInputFile::Handle {
    HANDLE file = nullptr;   // the process's own: never closed here
    std::uint64_t start = 0; // where its pointer stood
    std::uint64_t size = 0;  // from there to the end
    FileIdentity identity;
    Reason why;
};

StandardInputFile::StandardInputFile() : handle_(std::make_unique<Handle>()) {}
StandardInputFile::~StandardInputFile() = default;
StandardInputFile::StandardInputFile(StandardInputFile&&) noexcept = default;
StandardInputFile& StandardInputFile::operator=(StandardInputFile&&) noexcept = default;

StandardInputFile StandardInputFile::Open() {
    StandardInputFile file;
    Handle& h = *file.handle_;
    const HANDLE input = DiskFile(STD_INPUT_HANDLE);
    if (input != nullptr && IdentityOfHandle(input, h.identity) && h.identity.regular &&
        PositionOf(input, h.start)) {
        h.file = input;
        h.size = h.identity.size - std::min<std::uint64_t>(h.start, h.identity.size);
    }
    return file;
}

bool StandardInputFile::Valid() const {
    return handle_ && handle_->file != nullptr;
}

const Reason& StandardInputFile::Why() const {
    return handle_->why;
}

std::uint64_t StandardInputFile::Size() const {
    return handle_->size;
}

bool StandardInputFile::ReadAt(std::uint64_t offset, std::size_t count, std::string& out) {
    Handle& h = *handle_;
    offset = std::min(offset, h.size);
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, h.size - offset));
    if (!platform::ReadAt(h.file, h.start + offset, count, out)) {
        h.why = ErrorText(GetLastError());
        return false;
    }
    return true;
}

bool StandardInputFile::Unchanged() const {
    FileIdentity now;
    return IdentityOfHandle(handle_->file, now) && now.SameContentAs(handle_->identity);
}

void StandardInputFile::SkipToEnd() {
    MoveTo(handle_->file, handle_->start + handle_->size);
}

struct StandardOutputFile::Handle {
    HANDLE file = nullptr;   // the process's own: never closed here
    std::uint64_t start = 0; // the file's length when opened, where its pointer stood
    std::uint64_t written = 0;
    Reason why;
};

StandardOutputFile::StandardOutputFile() : handle_(std::make_unique<Handle>()) {}
StandardOutputFile::~StandardOutputFile() = default;
StandardOutputFile::StandardOutputFile(StandardOutputFile&&) noexcept = default;
StandardOutputFile& StandardOutputFile::operator=(StandardOutputFile&&) noexcept = default;

// Its end is set where it is (which cuts nothing) to see that it can be cut back at all: Wine's
// handles for the Unix files a shell redirects to cannot, and go through a spool.
StandardOutputFile StandardOutputFile::Open() {
    StandardOutputFile file;
    Handle& h = *file.handle_;
    const HANDLE output = DiskFile(STD_OUTPUT_HANDLE);
    const HANDLE input = DiskFile(STD_INPUT_HANDLE);
    FILE_STANDARD_INFO standard{};
    if (output != nullptr &&
        GetFileInformationByHandleEx(output, FileStandardInfo, &standard, sizeof standard) &&
        !standard.Directory && PositionOf(output, h.start) &&
        h.start == static_cast<std::uint64_t>(standard.EndOfFile.QuadPart) &&
        (input == nullptr || !MaybeSameFile(input, output)) && SetEndOfFile(output)) {
        h.file = output;
    }
    return file;
}

bool StandardOutputFile::Valid() const {
    return handle_ && handle_->file != nullptr;
}

const Reason& StandardOutputFile::Why() const {
    return handle_->why;
}

// Each write leaves the file pointer after it, as a stream's writes would.
bool StandardOutputFile::Append(std::string_view bytes) {
    Handle& h = *handle_;
    if (!platform::WriteAt(h.file, h.start + h.written, bytes)) {
        h.why = ErrorText(GetLastError());
        return false;
    }
    h.written += bytes.size();
    return true;
}

bool StandardOutputFile::Restart() {
    Handle& h = *handle_;
    if (!MoveTo(h.file, h.start) || !SetEndOfFile(h.file)) {
        h.why = ErrorText(GetLastError());
        return false;
    }
    h.written = 0;
    return true;
}

} // namespace qinghe::platform
