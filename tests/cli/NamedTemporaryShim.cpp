// Loaded into qinghe-cli by CrashTest (LD_PRELOAD): the file system seems to have no unnamed
// temporary files (O_TMPFILE), as some do not, and the program stalls right after it creates a
// named temporary file, so that the test can stop it while that name exists.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

int OpenAtShim(int dir, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const auto real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
    const int fd = real(dir, path, flags, mode);
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    if (fd >= 0 && (flags & O_CREAT) != 0 && std::strncmp(name, ".~qinghe-", 9) == 0) {
        sleep(30); // a signal ends this
    }
    return fd;
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

} // namespace

extern "C" int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAtShim(dir, path, flags, mode);
}

// The same function under its large-file name, which some callers use.
extern "C" int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));
