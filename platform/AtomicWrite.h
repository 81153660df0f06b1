// Replacing files so that each ends either as it was or completely written.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qinghe::platform {

struct WriteOutcome {
    bool ok = false;
    std::string reason; // why it failed, a short text; empty on success
    std::string folder; // on success, the folder of the file really replaced (links followed)
};

// Writes whole files through a temporary file in the destination's folder that is renamed over
// the destination. Keeps the last folder open, so that a run writing many files into one folder
// does not look its path up again for every file. Not for use from several threads at once.
class AtomicWriter {
public:
    AtomicWriter();
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // Replaces the file at path with bytes; nothing is flushed to disk here (see SyncWritten).
    // With followLink a link is followed: the file it points to is replaced and the link stays;
    // without, a link there fails. An existing file
    // keeps its permission bits (and owner where allowed). A destination that is read-only (no
    // write bit, or not writable by us), not a regular file, or in a folder we cannot write
    // fails; on any failure the temporary file is removed and the destination keeps its bytes.
    WriteOutcome Write(const std::string& path, std::string_view bytes, bool followLink = true);

    // Flushes to disk, once each, every file system this writer has written to.
    void SyncWritten();

private:
    class Impl; // the backend's own: the open folder, names handed out, folders written
    std::unique_ptr<Impl> impl_;
};

// True for the names AtomicWriter gives its temporary files (".~qinghe-*.tmp"): left behind only
// by a process killed between naming and renaming, and never to be taken as input.
bool IsTemporaryName(std::string_view name);

// The name of the n-th temporary file of process pid, and the process a temporary name belongs to
// (0 when the name is not one of ours).
std::string TemporaryName(unsigned long pid, unsigned long n);
unsigned long TemporaryOwner(std::string_view name);

} // namespace qinghe::platform
