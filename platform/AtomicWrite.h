// Replacing files so that each ends either as it was or completely written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorKind.h"

namespace qinghe::platform {

class OpenFolder;
class InputFile;
struct FileIdentity;

// Where content goes while it is made: on into the temporary file, or from its start again.
class ContentSink {
public:
    virtual bool Append(std::string_view bytes) = 0;
    virtual bool Restart() = 0;

protected:
    ~ContentSink() = default;
};

// Content made while it is written: called once, with the sink; false when it is not to be put
// in place after all (then the temporary file goes and the outcome is Dropped).
using Content = std::function<bool(ContentSink&)>;

// Content that is the given bytes.
Content ContentOf(std::string_view bytes);

struct WriteOutcome {
    enum Status {
        Written,
        Dropped,         // the content said not to write it: nothing changed
        Failed,          // nothing changed: the reason says why
        Changed,         // in place, the file changed meanwhile; it keeps the change
        MetadataNotKept, // in place, its owner, ACL or extended attributes could not be kept
    };
    bool ok = false;
    std::string reason; // why it failed, a short text; empty on success
    std::string folder; // on success, the folder of the file really replaced (links followed)
    Status status = Failed;
    // What kind of failure the reason tells, where the system named it.
    ErrorKind cause = ErrorKind::None;
    // Staged (AtomicWriter::Stage), the file is still the original until it is committed; false
    // where staging replaces it at once. Then the device and inode the replacement has, which the
    // commit keeps: its outcome, once written, gives them again (0 where the system does not), so
    // that nothing need look the file up to know it.
    bool awaitsCommit = false;
    unsigned long long stagedDevice = 0, stagedInode = 0;
};

// How a file replaced in place is to be written.
struct ReplaceOptions {
    // Replace it even where its owner, group, ACL or extended attributes cannot be carried over.
    bool allowMetadataLoss = false;
    // The modification time the result gets (nanoseconds since 1970); below 0 none is set.
    long long modifiedNs = -1;
};

// Writes whole files through a temporary file in the destination's folder that is renamed over
// the destination. The temporary file is made with no access for anyone else and given its
// permission bits only when it is full. Writing a file larger than the process may (a file-size
// limit) fails instead of ending the process. Not for use from several threads at once.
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
    // The file is flushed to disk before it takes the destination's place.
    WriteOutcome Write(const std::string& path, std::string_view bytes, bool followLink = true);

    // Replaces a file opened for replacing (InputFile::Open with forReplacing) by bytes, in its
    // own folder, keeping owner, group, permission bits, ACL and extended attributes (or
    // refusing, MetadataNotKept, unless allowed), flushed to disk before it takes the file's
    // place. The file is swapped for its replacement and the one swapped out checked to be the
    // file as read: a file changed meanwhile (Changed) ends as it was, change included. On Windows
    // the source's own handle is closed to let the rename through: the InputFile is spent.
    // Replace is Stage and CommitStaged in one (and commits what was staged before).
    WriteOutcome Replace(const InputFile& source, std::string_view bytes,
                         const ReplaceOptions& options);
    // The same in two steps, so that many replacements share one flush to disk: Stage writes the
    // replacement beside the file and refuses as Replace would (a failure here leaves nothing
    // behind); CommitStaged flushes everything staged, once per file system, and then puts each
    // in its file's place in the order staged, checked as Replace does: the outcomes in that
    // order. The sources must stay open until then. What is staged and never committed goes
    // with the writer. (On Windows, Stage replaces at once and CommitStaged gives the outcomes.)
    WriteOutcome Stage(const InputFile& source, std::string_view bytes,
                       const ReplaceOptions& options);
    std::vector<WriteOutcome> CommitStaged();
    // Stage and Create with content made as it is written, in memory that does not grow with it.
    WriteOutcome Stage(const InputFile& source, const Content& content,
                       const ReplaceOptions& options);
    WriteOutcome Create(const OpenFolder& folder, const std::string& name, const Content& content,
                        const FileIdentity& like, long long modifiedNs = -1);

    // Writes name in folder (made, or a file there replaced; never through a link, never a
    // read-only file), no more readable than the file `like`: its permission bits less the umask,
    // no ACL the folder would give it, and its group or no group access. The modification time
    // is modifiedNs unless that is below 0. A new file is not flushed (see SyncWritten); one that
    // replaces a file is, first.
    WriteOutcome Create(const OpenFolder& folder, const std::string& name, std::string_view bytes,
                        const FileIdentity& like, long long modifiedNs = -1);

    // Flushes to disk, once each, every file system this writer has written to. The reason of
    // the first failure; empty when all went to disk.
    std::string SyncWritten();

private:
    class Impl; // the backend's own: the open folder, names handed out, folders written
    std::unique_ptr<Impl> impl_;
};

// Makes a write beyond the process's file-size limit fail (EFBIG) instead of ending the process
// (SIGXFSZ); done by every AtomicWriter, and by a program that writes its standard output. Nothing
// to do on Windows.
void IgnoreFileSizeSignal();

// True for the names AtomicWriter gives its temporary files (".~qinghe-*.tmp"): left behind only
// by a process killed between naming and renaming, and never to be taken as input.
bool IsTemporaryName(std::string_view name);

// The name of the n-th temporary file of process pid, and the process a temporary name belongs to
// (0 when the name is not one of ours).
std::string TemporaryName(unsigned long pid, unsigned long n);
unsigned long TemporaryOwner(std::string_view name);

} // namespace qinghe::platform
