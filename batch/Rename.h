// Names of files and folders in an old code page (GBK or Big5 bytes from an old archive, which a
// UTF-8 system shows as garbage) read in that code page and given in UTF-8: in place the entries
// are renamed, by handle and never over an existing name; into a folder the results are written
// under the readable names.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FileSystem.h"

namespace qinghe::platform {
class OpenFolder;
}

namespace qinghe::batch {

struct BatchFile;

// What the names that are not UTF-8 are read as.
enum class NameEncoding {
    None, // no name is changed
    Gbk,  // code page 936, with GB18030's four-byte forms
    Big5, // code page 950
    // The one of the two that detection is sure of in all the names to change read together (the
    // names of one archive share one code page), for each name only where detection is sure of
    // that one in the name alone too; every other name is left as it was and reported.
    Auto,
};

// Whether a name is well-formed UTF-8 (ASCII included): such a name is never changed.
bool IsUtf8Name(std::string_view name);

// A name read as GBK or Big5 (from Gbk or Big5), in UTF-8; nullopt when it is not valid there: a
// byte sequence that is no character, or a character no name typed in that code page holds
// (private use, a C1 control and the like, which show as nothing).
std::optional<std::string> DecodeName(std::string_view name, NameEncoding from);

// A name that is not UTF-8: changed, or left as it was and why.
struct Renaming {
    std::string path; // the entry as it was (for a result written under a new name, its source)
    std::string name; // the same below the folder it was listed from, as reports name it
    std::string to;   // the new name; empty when it was left as it was
    std::string reason;
};

// What the names a run deals with become, one by one: the readable name, or the reason the name
// stays ("无法确定文件名的编码", "不是有效的 GBK 名称", "改名后名称过长"). names may hold UTF-8
// names, which are left out.
struct NameReading {
    std::string to;
    std::string reason;
};
std::map<std::string, NameReading> ReadNames(const std::vector<std::string>& names,
                                             NameEncoding from);

// Into a folder: each file's result path below the output folder (its outputName, or its file
// name) with every part that is not UTF-8 in its readable form, unless that form clashes with
// another part of the run's results in the same folder (its name, or another read the same way).
struct ResultNames {
    std::vector<std::string> outputNames; // one for each file, in order
    // Each part that is not UTF-8 once, with the result path it stands for (its old form).
    std::vector<std::pair<std::string, Renaming>> parts;
};
ResultNames ReadableResultNames(const std::vector<BatchFile>& files, NameEncoding from);
// The parts of the results written (written[k] for files[k]) and of the folders that hold one:
// what the names a run wrote became.
std::vector<Renaming> NamesWritten(const ResultNames& names, const std::vector<BatchFile>& files,
                                   const std::vector<bool>& written);

// In place: renames each of the first `handled` files whose name is not UTF-8, and each folder
// on their way below the folder they were listed from (not that folder itself): files first,
// then folders deepest first, each by its folder's open handle (rootFolder gives the one a root
// names), never over an existing name, never a link, never one that is no longer the entry the
// run dealt with (dealt: what the run left each file as, by path; the folders as they are when
// renamed). With dryRun nothing is renamed: only what would be. Every name looked at that is not
// UTF-8, with what became of it; syncFailure says why names changed may not be on the disk.
std::vector<Renaming>
RenameInPlace(const std::vector<BatchFile>& files, std::size_t handled,
              const std::unordered_map<std::string, platform::FileIdentity>& dealt,
              NameEncoding from, bool dryRun,
              const std::function<const platform::OpenFolder&(const std::string&)>& rootFolder,
              std::string& syncFailure);

} // namespace qinghe::batch
