// Bytes put aside to be read back by position: a stream of any length held in memory that does
// not grow with it (standard input before it is converted, a result before any of it goes out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Folder.h"

namespace qinghe::platform {

// A file of our own without a name, for bytes that do not fit in memory: nobody else can open
// it, and it goes when it is closed or the process ends, however it ends. It is made in $TMPDIR
// (else /tmp), readable and writable by us alone (on a file system without unnamed files, named
// and its name removed at once); on Windows in the user's temporary folder, under a name that goes
// with its handle. A write beyond the process's file-size limit fails like one to
// a full disk instead of ending the process. Moves, never copies.
class TemporaryFile {
public:
    TemporaryFile();
    ~TemporaryFile();
    TemporaryFile(TemporaryFile&&) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) noexcept;

    static TemporaryFile Create();

    bool Valid() const;
    // "临时文件夹 /tmp：磁盘已满": the folder and what went wrong there, for reports.
    const Reason& Why() const;

    // Every byte at offset; false (with the reason) on a write error, a full disk included.
    bool WriteAt(std::uint64_t offset, std::string_view bytes);
    // count bytes from offset (fewer at the end) into out, replacing what it held; false (with
    // the reason) on a read error.
    bool ReadAt(std::uint64_t offset, std::size_t count, std::string& out);
    // Cuts it to nothing; false (with the reason) when it cannot be.
    bool Empty();

    struct Handle;

private:
    std::unique_ptr<Handle> handle_;
};

// Bytes appended and read back by position: in memory up to a bound, all of them in a
// TemporaryFile beyond it, so that a small stream never touches the disk and a large one takes no
// more memory than the bound. Moves, never copies.
class Spool {
public:
    static constexpr std::size_t kMemoryBound = std::size_t{4} << 20;

    explicit Spool(std::size_t memoryBound = kMemoryBound);

    // false (with the reason) when the temporary file cannot be made or written; what the spool
    // holds is then unspecified.
    bool Append(std::string_view bytes);
    // count bytes from offset (fewer at the end) into out, replacing what it held; false (with
    // the reason) on a read error.
    bool Read(std::uint64_t offset, std::size_t count, std::string& out);
    // Drops everything appended so far; false (with the reason) when its file cannot be emptied.
    bool Clear();

    std::uint64_t Size() const { return size_; }
    // Whether its bytes went into a temporary file.
    bool Spilled() const { return file_.Valid(); }
    const Reason& Why() const { return file_.Why(); }

private:
    std::size_t bound_;
    std::uint64_t size_ = 0;
    std::string memory_; // the bytes, until they go into the file
    TemporaryFile file_;
};

} // namespace qinghe::platform
