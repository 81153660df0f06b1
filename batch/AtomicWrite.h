// Replacing a file so that it ends either as it was or completely written.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace qinghe::batch {

struct WriteOutcome {
    bool ok = false;
    std::string reason;  // why it failed, a short text; empty on success
    std::string folder;  // on success, the folder of the file really replaced (links followed)
};

// Writes bytes to an unnamed temporary file in the destination's folder, gives it a temporary
// name and renames it over the destination; nothing is flushed to disk here (see SyncFolders).
// A link is followed: the file it points to is replaced and the link stays. An existing file
// keeps its permission bits (and owner where allowed). A destination that is read-only (no write
// bit, or not writable by us), not a regular file, or in a folder we cannot write fails, and on
// any failure the temporary file is removed and the destination keeps its old bytes.
WriteOutcome WriteFileAtomically(const std::string& path, std::string_view bytes);

// True for the names WriteFileAtomically gives its temporary files (".~qinghe-*.tmp"): left
// behind only by a process killed between naming and renaming, and never to be taken as input.
bool IsTemporaryName(std::string_view name);

// Flushes to disk every file system that holds one of the folders, once each.
void SyncFolders(const std::set<std::string>& folders);

} // namespace qinghe::batch
