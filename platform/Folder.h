// Folders and files reached by handle. A folder is opened once; what lies below it is listed,
// opened, created and replaced relative to that handle and never found again by resolving a path,
// so another user who renames or relinks things in the folder meanwhile cannot send a read or a
// write elsewhere. Names are UTF-8.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorKind.h"
#include "platform/FileSystem.h"

namespace qinghe::platform {

// Why something could not be done, for reports: a short Chinese text ("没有权限",
// "文件系统只读", "磁盘已满"...). Empty when nothing went wrong.
using Reason = std::string;

// One entry of a folder as the listing saw it (links not followed).
struct FolderEntry {
    enum Kind { File, Folder, Link, Other };
    std::string name;
    Kind kind = Other;
    unsigned long long inode = 0; // 0 when the system does not tell (a link: the link's own)
    bool leadsToFile = false;     // a link that leads to a regular file (wherever that lies)
};

// What became of a rename in a folder (OpenFolder::Rename). Nothing changed unless Renamed.
struct RenameOutcome {
    enum Status {
        Renamed,
        Exists, // something has the new name already
        Link,   // the entry is a link, which is never renamed
        Moved,  // the entry is no longer the one given (removed, or another in its place)
        Failed, // why says why
    };
    Status status = Failed;
    Reason why; // a short text for every status but Renamed
};

// An open folder. Moves, never copies; an invalid one says why it could not be opened.
class OpenFolder {
public:
    OpenFolder();
    ~OpenFolder();
    OpenFolder(OpenFolder&&) noexcept;
    OpenFolder& operator=(OpenFolder&&) noexcept;

    // The folder a path leads to, links in the path followed (the user named it).
    static OpenFolder Open(const std::string& path);
    // The same, the missing folders along the path made first, by handle from the nearest one
    // that exists (so that a failure says why: a read-only file system, no permission...).
    static OpenFolder Make(const std::string& path);

    bool Valid() const;
    const Reason& Why() const;
    // What kind of failure Why() tells (None while it is valid).
    ErrorKind Cause() const;
    // The path it was opened by, with the names below it joined by the system's separator.
    const std::string& Path() const;

    // A folder by name in this one, never through a link; made first, with the permission bits
    // `permissions` less the umask, when create is set and it is missing. Invalid (with the
    // reason) when it is a link, not a folder, or cannot be opened.
    OpenFolder Child(std::string_view name, bool create = false, unsigned permissions = 0777) const;
    // The same along a relative path of several names ("a/b", either separator on Windows).
    OpenFolder Below(std::string_view relative, bool create = false) const;
    // Another handle of this same folder.
    OpenFolder Duplicate() const;

    // Every entry but "." and "..", in the system's order; nullopt when it cannot be read whole.
    std::optional<std::vector<FolderEntry>> List() const;
    // Whether it may be listed (a folder we may only pass through or write into may not).
    bool Listable() const;

    // What this folder is now, and whether name in it is still this very folder (false when it
    // was renamed, removed or replaced by something else, a link included).
    FileIdentity Identity() const;
    bool StillAt(const OpenFolder& parent, std::string_view name) const;
    // Whether name in this folder is that very file itself (not a link to it).
    bool Holds(std::string_view name, const FileIdentity& file) const;
    // What name in this folder is itself (for a link, the link's own identity); nullopt when
    // nothing has that name or it cannot be looked at.
    std::optional<FileIdentity> EntryIdentity(std::string_view name) const;

    // Gives the entry `from` of this folder (a file or a folder) the name `to` in this same
    // folder, when `from` is still `entry` (its device and inode), is no link, and nothing is
    // named `to`: an existing name is never replaced, not even where the file system cannot say
    // so in one call. Nothing is flushed (see SyncNames).
    RenameOutcome Rename(std::string_view from, std::string_view to,
                         const FileIdentity& entry) const;
    // Puts the names changed in this folder on the disk; the reason when that failed, else empty.
    Reason SyncNames() const;

    struct Handle;
    const Handle& Native() const { return *handle_; }

private:
    std::unique_ptr<Handle> handle_;
};

// A file opened for reading by handle, as it was when opened; where it lies (its folder, open,
// and its name there) so that it can be replaced in place.
class InputFile {
public:
    InputFile();
    ~InputFile();
    InputFile(InputFile&&) noexcept;
    InputFile& operator=(InputFile&&) noexcept;

    // Opens name in folder; a link there is followed only when root is given and it leads to a
    // file below root (resolved by the system, beneath root's handle), or when root is null (a
    // file the user named). Only a regular file opens (a FIFO or device never blocks). With
    // forReplacing the file must also be writable by us, and a change by another program from now
    // on is noticed (a lease on Linux). A link found below root is followed only when its owner
    // owns the file too (or is us): nobody makes us rewrite what they may not. listedInode, when
    // not 0, is the inode the listing saw: see ReplacedSinceListed.
    static InputFile Open(const OpenFolder& folder, std::string_view name, const OpenFolder* root,
                          bool forReplacing, unsigned long long listedInode = 0);

    bool Valid() const;
    const Reason& Why() const;
    // What kind of failure Why() tells (None while nothing failed).
    ErrorKind Cause() const;
    // Whether it was refused for being a link that leads out of root.
    bool LinkOutside() const;
    // Whether the file opened is not the one listed (another file was put under its name).
    bool ReplacedSinceListed() const;
    // What it was when opened (links followed: the file itself).
    const FileIdentity& Identity() const;

    // The whole content; false (with the reason) on a read error.
    bool ReadAll(std::string& out);
    // count bytes from offset (fewer at the end of the file); false (with the reason) on a read
    // error.
    bool ReadAt(unsigned long long offset, std::size_t count, std::string& out);

    // Whether the file still is as when opened: same size, modification and change times, and
    // no writer noticed. Once we have moved it ourselves, its change time moved too and is not
    // compared (moved set).
    bool Unchanged(bool moved = false) const;

    // The folder the file itself lies in (for a link, the link target's) and its name there.
    const OpenFolder& Home() const;
    const std::string& HomeName() const;

    struct Handle;
    const Handle& Native() const { return *handle_; }

private:
    std::unique_ptr<Handle> handle_;
};

// The entries of a folder that are regular files or links to one, whose names match the wildcard
// pattern as MatchesPattern does, without the temporary files of an interrupted write; sorted by
// name. nullopt when the folder cannot be read.
std::optional<std::vector<FolderEntry>> ListFiles(const OpenFolder& folder,
                                                  std::string_view pattern);
// The names of the real folders in a folder (links to folders are not followed: they could loop
// or leave the tree), sorted; nullopt when the folder cannot be read.
std::optional<std::vector<std::string>> ListFolders(const OpenFolder& folder);

// Raises the limit of open files as far as allowed: a walk down a deep tree holds one handle per
// level.
void AllowManyOpenFiles();
// How many files the process may hold open at once (its current limit).
std::size_t OpenFilesAllowed();

// Chinese text for a system error code (errno, or GetLastError on Windows).
Reason ErrorText(unsigned long code);

} // namespace qinghe::platform
