#include "batch/Rename.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>
#include <utility>

#include "batch/BatchRun.h"
#include "batch/PathText.h"
#include "engine/Detect.h"
#include "engine/codec/CodePage.h"
#include "platform/Folder.h"

namespace qinghe::batch {

namespace {

// The longest name the file systems take, in bytes (a name grows by half read from GBK).
constexpr std::size_t kLongestName = 255;
constexpr const char* kUnsure = "无法确定文件名的编码";

// What detection is sure names are: Gbk or Big5; Auto when it cannot tell, None for anything else.
NameEncoding Detected(std::string_view names) {
    const engine::Detection found = engine::DetectEncoding(names, names.size(), false, false);
    if (found.verdict != engine::Detection::Sure) {
        return found.verdict == engine::Detection::Unsure ? NameEncoding::Auto : NameEncoding::None;
    }
    switch (found.encoding) {
    case EncodingAnsi:
    case EncodingGb18030:
        return NameEncoding::Gbk;
    case EncodingBig5:
        return NameEncoding::Big5;
    default:
        return NameEncoding::None;
    }
}

// A path of names again.
std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + platform::kSeparator + name;
}

// A path less its last n names.
std::string Up(std::string path, std::size_t n) {
    for (; n > 0; --n) {
        path = DirectoryPart(path);
    }
    return path;
}

// The path of a file below the folder it was listed from; empty for a file named on its own.
std::string Below(const BatchFile& file) {
    const std::string_view root = file.root;
    if (root.empty() || file.path.size() <= root.size() || !file.path.starts_with(root)) {
        return {};
    }
    const bool ended = platform::kSeparators.find(root.back()) != std::string_view::npos;
    return file.path.substr(root.size() + (ended ? 0 : 1));
}

// Entries of one folder that are to be renamed, read: those whose new name is a name the folder
// has (taken) or the new name of another are left as they are.
void SettleClashes(std::vector<Renaming*>& entries, const std::set<std::string>& taken) {
    std::map<std::string, int> wanted;
    for (const Renaming* entry : entries) {
        ++wanted[entry->to];
    }
    for (Renaming* entry : entries) {
        if (entry->to.empty()) {
            continue;
        }
        if (taken.contains(entry->to)) {
            entry->reason = "新名称已存在";
        } else if (wanted[entry->to] > 1) {
            entry->reason = "与另一名称改名后相同";
        } else {
            continue;
        }
        entry->to.clear();
    }
}

// A name, read, for the entry at path (name below its root).
Renaming Read(const std::map<std::string, NameReading>& readings, const std::string& old,
              std::string path, std::string name) {
    const NameReading& reading = readings.at(old);
    return {std::move(path), std::move(name), reading.to, reading.reason};
}

// An entry of an in-place run to look at: its name in the folder that parent names below its root
// (for a file named on its own, no root and its own folder).
struct InPlaceEntry {
    std::string root;
    std::string parent;
    std::string name;
    std::string path; // the whole path, as the run has it
    bool folder;
};

// Renames one entry of folder, as listed, to `to`: only the kind the run dealt with, never a link,
// and a file only while it is what the run left it as (known; else what the listing saw). With
// dryRun only looks. Why not, or empty.
std::string RenameOne(const platform::OpenFolder& folder, const InPlaceEntry& entry,
                      const platform::FolderEntry& listed, const platform::FileIdentity* known,
                      const std::string& to, bool dryRun) {
    if (listed.kind == platform::FolderEntry::Link) {
        return "是链接";
    }
    const std::optional<platform::FileIdentity> now = folder.EntryIdentity(entry.name);
    const auto kind = entry.folder ? platform::FolderEntry::Folder : platform::FolderEntry::File;
    if (!now || listed.kind != kind || (known != nullptr && !known->SameFileAs(*now)) ||
        (!entry.folder && listed.inode != 0 && listed.inode != now->inode)) {
        return "在转换后被替换";
    }
    if (dryRun) {
        return {};
    }
    return folder.Rename(entry.name, to, *now).why;
}

} // namespace

bool IsUtf8Name(std::string_view name) {
    return codec::CountUtf8(name).illFormed == 0;
}

std::optional<std::string> DecodeName(std::string_view name, NameEncoding from) {
    const codec::CodePage page =
        from == NameEncoding::Big5 ? codec::CodePage::Big5 : codec::CodePage::Gb18030;
    codec::Replacements bad;
    const std::u16string units = codec::MultiByteToUtf16(page, name, &bad);
    if (bad.count > 0) {
        return std::nullopt;
    }
    for (std::size_t k = 0; k < units.size(); ++k) {
        char32_t c = units[k];
        if (c >= 0xD800 && c < 0xDC00 && k + 1 < units.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++k] - 0xDC00);
        }
        // The ideographic space shows as a blank but is typed in Chinese names.
        if (c >= 0x80 && c != 0x3000 && codec::ShowsAsNothing(c)) {
            return std::nullopt;
        }
    }
    return codec::Utf16ToUtf8(units);
}

std::map<std::string, NameReading> ReadNames(const std::vector<std::string>& names,
                                             NameEncoding from) {
    std::map<std::string, NameReading> readings;
    for (const std::string& name : names) {
        if (!IsUtf8Name(name)) {
            readings.emplace(name, NameReading{});
        }
    }
    NameEncoding page = from;
    if (from == NameEncoding::Auto) {
        std::string all;
        for (const auto& [name, reading] : readings) {
            all += name + '\n';
        }
        page = Detected(all);
    }
    const bool known = page == NameEncoding::Gbk || page == NameEncoding::Big5;
    for (auto& [name, reading] : readings) {
        // Each name must say so on its own too: a Japanese or Korean name among Chinese ones is
        // valid GBK more often than not (음악 in EUC-KR reads 澜厩), and unclear alone it would be
        // read as the rest are without a word.
        const NameEncoding alone = from == NameEncoding::Auto ? Detected(name) : page;
        const std::optional<std::string> readable =
            known && alone == page ? DecodeName(name, page) : std::nullopt;
        if (!readable) {
            reading.reason = from == NameEncoding::Auto  ? kUnsure
                             : from == NameEncoding::Gbk ? "不是有效的 GBK 名称"
                                                         : "不是有效的 Big5 名称";
        } else if (readable->size() > kLongestName) {
            reading.reason = "改名后名称过长";
        } else {
            reading.to = *readable;
        }
    }
    return readings;
}

ResultNames ReadableResultNames(const std::vector<BatchFile>& files, NameEncoding from) {
    // Every result and folder of results once, by its path below the output folder: its name,
    // the source it stands for, and the folder it lies in.
    struct Part {
        std::string name;
        std::string source;
        std::string folder;
    };
    std::map<std::string, Part> parts;
    std::vector<std::vector<std::string>> partsOf;
    std::vector<std::string> names;
    for (const BatchFile& file : files) {
        const std::vector<std::string> along =
            NamesAlong(file.outputName.empty() ? FileNamePart(file.path) : file.outputName);
        std::string path;
        std::vector<std::string> paths;
        for (std::size_t k = 0; k < along.size(); ++k) {
            const std::string folder = path;
            path = Joined(path, along[k]);
            if (parts.try_emplace(path, Part{along[k], Up(file.path, along.size() - 1 - k), folder})
                    .second) {
                names.push_back(along[k]);
            }
            paths.push_back(path);
        }
        partsOf.push_back(std::move(paths));
    }
    const std::map<std::string, NameReading> readings = ReadNames(names, from);

    // The parts to rename, settled folder by folder among every part there.
    ResultNames result;
    std::map<std::string, std::set<std::string>> taken;
    for (const auto& [path, part] : parts) {
        taken[part.folder].insert(part.name);
    }
    std::map<std::string, std::vector<Renaming*>> inFolder;
    for (const auto& [path, part] : parts) {
        if (readings.contains(part.name)) {
            result.parts.emplace_back(path, Read(readings, part.name, part.source, path));
        }
    }
    for (auto& [path, renaming] : result.parts) {
        inFolder[parts.at(path).folder].push_back(&renaming);
    }
    for (auto& [folder, entries] : inFolder) {
        SettleClashes(entries, taken[folder]);
    }

    // Each path anew, a part after the other (a map's order puts a folder before what it holds).
    std::map<std::string, std::string> newPath;
    for (const auto& [path, renaming] : result.parts) {
        if (!renaming.to.empty()) {
            newPath[path] = renaming.to; // the name, until the path is made below
        }
    }
    for (const auto& [path, part] : parts) {
        const auto renamed = newPath.find(path);
        const std::string name = renamed != newPath.end() ? renamed->second : part.name;
        newPath[path] = Joined(part.folder.empty() ? std::string() : newPath.at(part.folder), name);
    }
    for (const std::vector<std::string>& paths : partsOf) {
        result.outputNames.push_back(paths.empty() ? std::string() : newPath.at(paths.back()));
    }
    return result;
}

std::vector<Renaming> NamesWritten(const ResultNames& names, const std::vector<BatchFile>& files,
                                   const std::vector<bool>& written) {
    std::set<std::string> made; // every part of the paths of results written
    for (std::size_t k = 0; k < files.size() && k < written.size(); ++k) {
        if (!written[k]) {
            continue;
        }
        std::string path;
        const BatchFile& file = files[k];
        for (const std::string& part :
             NamesAlong(file.outputName.empty() ? FileNamePart(file.path) : file.outputName)) {
            path = Joined(path, part);
            made.insert(path);
        }
    }
    std::vector<Renaming> told;
    for (const auto& [path, renaming] : names.parts) {
        if (made.contains(path)) {
            told.push_back(renaming);
        }
    }
    return told;
}

std::vector<Renaming>
RenameInPlace(const std::vector<BatchFile>& files, std::size_t handled,
              const std::unordered_map<std::string, platform::FileIdentity>& dealt,
              NameEncoding from, bool dryRun,
              const std::function<const platform::OpenFolder&(const std::string&)>& rootFolder,
              std::string& syncFailure) {
    std::vector<InPlaceEntry> entries;
    std::set<std::string> folders; // by path, each once (a tree may be named twice)
    for (std::size_t k = 0; k < handled && k < files.size(); ++k) {
        const BatchFile& file = files[k];
        const std::vector<std::string> along = NamesAlong(Below(file));
        if (along.empty()) {
            const std::filesystem::path up = platform::PathOf(file.path).parent_path();
            entries.push_back({{},
                               up.empty() ? "." : platform::Utf8Of(up),
                               FileNamePart(file.path),
                               file.path,
                               false});
        }
        std::string parent;
        for (std::size_t n = 0; n < along.size(); ++n) {
            const bool folder = n + 1 < along.size();
            const std::string path = Up(file.path, along.size() - 1 - n);
            if (!folder || folders.insert(path).second) {
                entries.push_back({file.root, parent, along[n], path, folder});
            }
            parent = Joined(parent, along[n]);
        }
    }
    std::erase_if(entries, [](const InPlaceEntry& entry) { return IsUtf8Name(entry.name); });
    std::vector<std::string> names;
    for (const InPlaceEntry& entry : entries) {
        names.push_back(entry.name);
    }
    const std::map<std::string, NameReading> readings = ReadNames(names, from);

    // Files first, then folders from the deepest up, so that every path stays what it was until
    // its folder's turn; those of one folder together.
    auto depth = [](const InPlaceEntry& entry) {
        return -std::count_if(entry.path.begin(), entry.path.end(), [](char c) {
            return platform::kSeparators.find(c) != std::string_view::npos;
        });
    };
    auto order = [&depth](const InPlaceEntry& entry) {
        return std::tuple<bool, std::ptrdiff_t, const std::string&, const std::string&>(
            entry.folder, depth(entry), entry.root, entry.parent);
    };
    std::stable_sort(
        entries.begin(), entries.end(),
        [&order](const InPlaceEntry& a, const InPlaceEntry& b) { return order(a) < order(b); });

    std::vector<Renaming> done;
    for (std::size_t first = 0, end = 0; first < entries.size(); first = end) {
        while (end < entries.size() && order(entries[end]) == order(entries[first])) {
            ++end;
        }
        const InPlaceEntry& any = entries[first];
        const platform::OpenFolder folder = any.root.empty()
                                                ? platform::OpenFolder::Open(any.parent)
                                                : rootFolder(any.root).Below(any.parent);
        const auto listed = folder.List();
        std::map<std::string, platform::FolderEntry> there;
        std::set<std::string> taken;
        for (const platform::FolderEntry& entry :
             listed.value_or(std::vector<platform::FolderEntry>{})) {
            taken.insert(entry.name);
            there.emplace(entry.name, entry);
        }
        // The entries still there, read, and settled among the names the folder has.
        std::vector<std::pair<const InPlaceEntry*, Renaming>> group;
        for (std::size_t k = first; k < end; ++k) {
            const InPlaceEntry& entry = entries[k];
            if (listed && !there.contains(entry.name)) {
                continue; // gone: nothing to rename
            }
            const std::string shown =
                entry.root.empty() ? entry.name : Joined(entry.parent, entry.name);
            group.emplace_back(&entry, Read(readings, entry.name, entry.path, shown));
            if (!listed) {
                group.back().second.to.clear();
                group.back().second.reason =
                    "无法读取所在的文件夹" +
                    (folder.Why().empty() ? "" : "（" + folder.Why() + "）");
            }
        }
        std::vector<Renaming*> settling;
        for (auto& [entry, renaming] : group) {
            settling.push_back(&renaming);
        }
        SettleClashes(settling, taken);
        bool renamed = false;
        for (auto& [entry, renaming] : group) {
            if (renaming.reason.empty()) {
                const auto known = dealt.find(entry->path);
                renaming.reason =
                    RenameOne(folder, *entry, there.at(entry->name),
                              known != dealt.end() ? &known->second : nullptr, renaming.to, dryRun);
                renamed = renamed || (renaming.reason.empty() && !dryRun);
            }
            if (!renaming.reason.empty()) {
                renaming.to.clear();
            }
            done.push_back(std::move(renaming));
        }
        if (renamed && syncFailure.empty()) {
            syncFailure = folder.SyncNames();
        }
    }
    return done;
}

} // namespace qinghe::batch
