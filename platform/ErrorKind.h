// What kind of failure a system error (or one of the platform's own checks) is, so that reports
// can name its cause in their own words (the reason texts of Folder.h and AtomicWrite.h then serve
// as the detail).
#pragma once

namespace qinghe::platform {

enum class ErrorKind {
    None,
    Missing,            // nothing there by that name
    NotRegularFile,     // a folder, FIFO, device or socket where a file was wanted
    NoPermission,       // the system refused us access
    ReadOnlyFile,       // the file is marked read-only: not to be rewritten, even where we could
    ReadOnlyFileSystem, // the file system (or medium) takes no writes
    DiskFull,           // no space left on it
    Other,              // the reason's own text says what
};

// The kind of a system error code: errno, or GetLastError on Windows. None for 0.
ErrorKind KindOfError(unsigned long code);

} // namespace qinghe::platform
