#include "platform/ErrorKind.h"

#include <cerrno>

namespace qinghe::platform {

ErrorKind KindOfError(unsigned long code) {
    switch (static_cast<int>(code)) {
    case 0:
        return ErrorKind::None;
    case ENOENT:
        return ErrorKind::Missing;
    case EISDIR:
    case ENXIO: // a FIFO or device with nothing behind it
    case ENODEV:
        return ErrorKind::NotRegularFile;
    case EACCES:
    case EPERM:
        return ErrorKind::NoPermission;
    case EROFS:
        return ErrorKind::ReadOnlyFileSystem;
    case ENOSPC:
        return ErrorKind::DiskFull;
    default:
        return ErrorKind::Other;
    }
}

} // namespace qinghe::platform
