// Standard input and output when they are regular files (`qinghe-cli - < in.txt > out.txt`): read
// and written in place, by position, instead of going through a Spool, so that a large stream does
// not pass through a temporary file on its way in and again on its way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/Folder.h"

namespace qinghe::platform {

// Standard input when it is a regular file: the bytes from where its offset stood when opened
// (another program may have read some of it before us) to the end the file had then. Invalid when
// standard input is anything else: a pipe, a terminal, a device, none. Moves, never copies.
class StandardInputFile {
public:
    StandardInputFile();
    ~StandardInputFile();
    StandardInputFile(StandardInputFile&&) noexcept;
    StandardInputFile& operator=(StandardInputFile&&) noexcept;

    static StandardInputFile Open();

    bool Valid() const;
    // Why the last read failed.
    const Reason& Why() const;

    // How many bytes it holds from where it started.
    std::uint64_t Size() const;
    // count bytes from offset past the start into out, replacing what it held (fewer at Size, or
    // where the file shrank); false (with the reason) on a read error.
    bool ReadAt(std::uint64_t offset, std::size_t count, std::string& out);
    // Whether the file still is as when opened: same size, modification and change times. One
    // written while it was read may have been read half old, half new.
    bool Unchanged() const;
    // Moves standard input's offset to the end of what it held, where reading it as a stream would
    // have left it for whatever reads it next.
    void SkipToEnd();

    struct Handle;

private:
    std::unique_ptr<Handle> handle_;
};

// Standard output when it is a regular file written at its end (`> out.txt`, `>> log.txt`): bytes
// go straight into it, and everything written since it was opened can be cut off again, so that a
// conversion that fails leaves the file as it was. Invalid for anything else: a pipe, a terminal,
// a device, a file not open for writing, one whose offset stands before its end (the bytes after
// it would be overwritten for good), and the very file standard input is (it would be written
// while it is read). Moves, never copies.
class StandardOutputFile {
public:
    StandardOutputFile();
    ~StandardOutputFile();
    StandardOutputFile(StandardOutputFile&&) noexcept;
    StandardOutputFile& operator=(StandardOutputFile&&) noexcept;

    static StandardOutputFile Open();

    bool Valid() const;
    // Why the last write or cut failed.
    const Reason& Why() const;

    // Every byte after what was written before; false (with the reason) on a write error, a full
    // disk or the file-size limit included.
    bool Append(std::string_view bytes);
    // Cuts the file back to the length it had when opened, its offset with it; false (with the
    // reason) when it cannot be.
    bool Restart();

    struct Handle;

private:
    std::unique_ptr<Handle> handle_;
};

} // namespace qinghe::platform
