#include "batch/BatchRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "batch/Background.h"
#include "batch/Elapsed.h"
#include "batch/PathText.h"
#include "engine/Convert.h"
#include "engine/codec/CodePage.h"
#include "platform/AtomicWrite.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/Memory.h"
#include "platform/User.h"

namespace qinghe::batch {

namespace {

constexpr std::size_t kNamesPerLine = 5;

// The folder a path lies in; a bare name lies in ".".
std::string FolderOf(const std::string& path) {
    std::string folder = DirectoryPart(path);
    return folder.empty() && FileNamePart(path) == path ? std::string(".") : folder;
}

// The folder to open for what a path names: for a name right under the root, the root itself
// (where FolderOf gives "", to which a caller adds the separator).
std::string OpenableFolderOf(const std::string& path) {
    const std::filesystem::path parent = platform::PathOf(path).parent_path();
    return parent.empty() ? std::string(".") : platform::Utf8Of(parent);
}

// One character as UTF-8, for messages.
std::string Utf8Of(char32_t c) {
    std::u16string units;
    if (c < 0x10000) {
        units.push_back(static_cast<char16_t>(c));
    } else {
        units.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
    return codec::Utf16ToUtf8(units);
}

// Where a file lies: the folder it was listed from (or its own folder, for a file named on its
// own) and the path below it.
struct SourcePlace {
    std::string root;     // empty for a file named on its own
    std::string relative; // below root; the whole path for a file named on its own
};

SourcePlace PlaceOf(const BatchFile& file) {
    const std::string_view root = file.root;
    if (!root.empty() && file.path.size() > root.size() && file.path.starts_with(root)) {
        const std::size_t skip =
            platform::kSeparators.find(root.back()) != std::string_view::npos ? 0 : 1;
        return {file.root, file.path.substr(root.size() + skip)};
    }
    return {{}, file.path};
}

// Staged replacements are committed in groups of as many files as the open-file limit leaves
// room for (three descriptors each until committed, two until closed, with one group staged while
// the one before is committed and the one before that closed, and what the run holds besides), at
// most 1024: one flush for many files, as a flush costs milliseconds even when little is written.
std::size_t StagedFilesAtOnce() {
    const std::size_t allowed = platform::OpenFilesAllowed();
    return std::clamp<std::size_t>(allowed > 256 ? (allowed - 256) / 8 : 0, 8, 1024);
}

struct RunState {
    explicit RunState(const ConversionOptions& chosen) : options(chosen) {}
    const ConversionOptions& options;
    const unsigned long self = platform::EffectiveUserId();
    std::string outputDir;
    bool inPlace = false;
    std::unordered_set<std::string> destinations; // every destination written by this run so far
    // Files are written and staged by `writer`; a group of staged files is committed by the
    // writer that staged it, then `committer`, on a thread of its own while the next group is
    // staged by the other one: the two trade places for each group.
    std::unique_ptr<platform::AtomicWriter> writer = std::make_unique<platform::AtomicWriter>();
    std::unique_ptr<platform::AtomicWriter> committer = std::make_unique<platform::AtomicWriter>();
    // Every folder below is opened once and used by handle from then on.
    std::map<std::string, platform::OpenFolder> roots; // folders the files were listed from
    std::string sourceKey;                             // the folder sourceFolder stands for
    platform::OpenFolder sourceFolder;
    bool outputOpened = false; // the output folder was made and opened (on the first write)
    platform::OpenFolder outputParent, output;
    std::string outputName;   // the output folder's name in outputParent
    bool outputTried = false; // looked for without making it, and not found
    // A third user who owns output, or a folder on the way to nested; else ourselves.
    unsigned long outputHolder = 0, nestedHolder = 0;
    std::string nestedKey; // the folder below output that nested stands for
    platform::OpenFolder nested;
    // Whether the folders of sameFolderKey (a source folder and a result folder) are one.
    std::string sameFolderKey;
    bool sameFolder = false;
    // Files read so far (device and inode) and the path each was read by.
    std::map<std::pair<unsigned long long, unsigned long long>, std::string> seen;
    // What each file read was left as, by path: the names renamed after the run must still be it
    // (the same device and inode).
    std::unordered_map<std::string, platform::FileIdentity> dealt;
    // Files replaced in place whose replacement is staged (AtomicWriter::Stage), in order: they
    // share one flush to disk when they are committed.
    struct Staged {
        std::size_t index;
        std::unique_ptr<platform::InputFile> source;
    };
    std::vector<Staged> staged;
    std::size_t stagedBytes = 0;
    const std::size_t stagedFiles = StagedFilesAtOnce();
    // The group being committed: its files, and what became of each, in order.
    struct Committing {
        std::vector<Staged> files;
        std::future<std::vector<platform::WriteOutcome>> outcomes;
    };
    std::optional<Committing> committing;
    // A copy being written (the last file's, taken by the caller), and where each such copy
    // goes until it is told.
    std::optional<std::future<platform::WriteOutcome>> copying;
    std::unordered_set<std::string> copyingTo;
    // Copies are written on a thread of their own while the next file is read and converted.
    // The writer and the folders it writes into are that thread's while it has work: this one
    // waits for it (writing.Wait()) before it writes or lets go of a folder itself.
    Background writing{1, Background::Linger};
    // Replaced files are closed on other threads: their last close frees their blocks, which on
    // a file system that discards them waits for the disk.
    Background closing{16};
    // Where groups of staged files are committed (last: it goes first, while what it uses stays).
    Background commits{1};
};

// A group is committed early once this much is staged, so that few bytes wait for its flush.
constexpr std::size_t kStagedBytes = std::size_t{64} << 20;
// Copies of at most this size are written on the writing thread, this many at most waiting.
constexpr std::size_t kCopiedAside = engine::kStreamPiece;
constexpr std::size_t kCopiesAhead = 64;

FileOutcome Fail(FileOutcome outcome, FileProblem problem, std::string detail = {}) {
    outcome.problem = problem;
    outcome.reason = ProblemText(problem) + detail;
    return outcome;
}

// A failure the system named: its cause in our words where we have them ("不存在", "磁盘已满"),
// after the place it happened when that is not the file itself ("结果文件夹：没有权限"); else the
// problem's text with the detail, which holds the system's own reason.
FileOutcome FailWith(FileOutcome outcome, FileProblem problem, platform::ErrorKind cause,
                     const std::string& detail, const std::string& place = {}) {
    const std::string words = CauseText(cause);
    if (words.empty()) {
        return Fail(std::move(outcome), problem, detail);
    }
    outcome.problem = problem;
    outcome.reason = place.empty() ? words : place + "：" + words;
    return outcome;
}

// Why a result has nowhere to go: the cause the system gave, where, and the detail as
// FailWith takes them.
struct NoPlace {
    platform::ErrorKind cause = platform::ErrorKind::Other;
    std::string place;
    std::string detail;
};

// The folder a root names, opened the first time.
const platform::OpenFolder& RootFolder(RunState& run, const std::string& root) {
    auto it = run.roots.find(root);
    if (it == run.roots.end()) {
        it = run.roots.emplace(root, platform::OpenFolder::Open(root)).first;
    }
    return it->second;
}

// The folder a file lies in, by handle: below its root, never through a link, or for a file
// named on its own its folder as named. The files of one folder come one after another, so the
// last one is kept.
const platform::OpenFolder& SourceFolder(RunState& run, const SourcePlace& place) {
    const std::string folder = DirectoryPart(place.relative);
    const std::string key = place.root + '\n' + folder;
    if (key != run.sourceKey) {
        run.sourceKey = key;
        run.sourceFolder = place.root.empty()
                               ? platform::OpenFolder::Open(OpenableFolderOf(place.relative))
                               : RootFolder(run, place.root).Below(folder);
    }
    return run.sourceFolder;
}

// The owner of a folder when it is neither us nor the superuser (whose shared folders are no
// third user's), else `otherwise`.
unsigned long ForeignOwner(const platform::OpenFolder& folder, unsigned long otherwise) {
    const unsigned long owner = folder.Identity().owner;
    return owner == platform::EffectiveUserId() || owner == 0 ? otherwise : owner;
}

// The folder a result goes into, opened by handle (made when make is set, on the first write).
// Folders made below it for a file listed from a folder take that folder's own
// permission bits, so that a copy is no easier to reach than its source. Null, with why, when
// there is none.
const platform::OpenFolder* OutputFolder(RunState& run, const BatchFile& file,
                                         const std::string& outputName, bool make, NoPlace& why) {
    if (!run.output.Valid() && (make || !run.outputTried)) {
        const std::string folder = run.outputDir.substr(0, run.outputDir.size() - 1);
        const std::string parent = OpenableFolderOf(folder);
        run.outputName = FileNamePart(folder);
        // The folders above the output folder are the user's to name; the output folder itself
        // is made and opened without following a link.
        run.outputParent =
            make ? platform::OpenFolder::Make(parent) : platform::OpenFolder::Open(parent);
        run.output = run.outputParent.Child(run.outputName, make);
        run.outputHolder = ForeignOwner(run.output, platform::EffectiveUserId());
        run.outputTried = !make; // a folder that is not there yet is looked for once
    }
    if (!run.output.Valid()) {
        why = {run.output.Cause(), "结果文件夹", "：结果文件夹" + run.output.Why()};
        return nullptr;
    }
    const std::string below = DirectoryPart(outputName);
    if (below.empty()) {
        return &run.output;
    }
    if (below != run.nestedKey || (make && !run.nested.Valid())) {
        run.writing.Wait(); // copies may still be going into the folder let go of here
        run.nestedKey = below;
        run.nested = run.output.Duplicate();
        run.nestedHolder = run.outputHolder;
        std::string walked;
        for (const std::string& name : NamesAlong(below)) {
            walked += (walked.empty() ? "" : std::string(1, platform::kSeparator)) + name;
            unsigned permissions = 0777;
            if (!file.root.empty()) {
                const platform::FileIdentity source =
                    RootFolder(run, file.root).Below(walked).Identity();
                // Ours to write into whatever the source folder's bits.
                permissions = (source.permissions != 0 ? source.permissions : 0700) | 0700;
            }
            run.nested = run.nested.Child(name, make, permissions);
            // A third user anywhere on the way holds what lies below.
            run.nestedHolder = ForeignOwner(run.nested, run.nestedHolder);
        }
    }
    if (!run.nested.Valid()) {
        why = {run.nested.Cause(), "结果文件夹中的文件夹",
               "：结果文件夹中的文件夹" + run.nested.Why()};
        return nullptr;
    }
    return &run.nested;
}

// Checked before each write into the output folder (a look that writes nothing needs none): it is
// still the very folder opened, not one put in its place meanwhile.
bool OutputStillThere(const RunState& run) {
    return run.output.StillAt(run.outputParent, run.outputName);
}
constexpr const char* kOutputMoved = "结果文件夹已被移走或替换";

// Whether losses take characters, not only the padding after the text.
bool LosesCharacters(const std::vector<LossReport>& losses) {
    return std::any_of(losses.begin(), losses.end(), [](const LossReport& loss) {
        return loss.kind != LossReport::DroppedPadding;
    });
}

// The path by which an earlier file of this run was this very file: the same device and inode,
// read by a path that still leads to it (another program may have freed an inode that a new file
// took).
std::optional<std::string> SeenBefore(RunState& run, const platform::FileIdentity& identity,
                                      const std::string& path) {
    const auto key = std::pair{identity.device, identity.inode};
    const auto it = run.seen.find(key);
    if (it != run.seen.end()) {
        platform::FileIdentity earlier;
        if (platform::IdentityOf(it->second, earlier) && earlier.SameFileAs(identity)) {
            return it->second;
        }
    }
    run.seen[key] = path;
    return std::nullopt;
}

// A file reached again, said as the user sees it: a link to a file already dealt with, a file
// already dealt with through a link to it, or one file by two names.
FileOutcome ReachedAgain(FileOutcome outcome, const std::string& path, const std::string& earlier) {
    outcome.problem = FileProblem::SameFile;
    outcome.reason = platform::IsLink(path) ? "链接指向的文件已在本次转换中处理"
                     : platform::IsLink(earlier) ? "已作为链接的目标在本次转换中处理"
                                                 : ProblemText(FileProblem::SameFile);
    return outcome;
}

// A file's name in reports: its path below the folder it was listed from (as the result is
// named), else its bare name.
std::string ReportedName(const BatchFile& file) {
    if (!file.outputName.empty()) {
        return file.outputName;
    }
    const std::string_view root = file.root;
    if (!root.empty() && file.path.size() > root.size() && file.path.starts_with(root)) {
        const std::size_t skip =
            platform::kSeparators.find(root.back()) != std::string_view::npos ? 0 : 1;
        return file.path.substr(root.size() + skip);
    }
    return FileNamePart(file.path);
}

// A file read by its handle, for a conversion in pieces.
// The file is followed where it moves (into the run's staged files) while it is read.
class InputSource : public engine::ByteSource {
public:
    explicit InputSource(platform::InputFile*& file) : file_(file) {}
    std::uint64_t Size() const override { return file_->Identity().size; }
    bool Read(std::uint64_t offset, std::size_t count, std::string& out) override {
        return file_->ReadAt(offset, count, out);
    }

private:
    platform::InputFile*& file_;
};

// A conversion's pieces going into the file being written, or nowhere (a dry run).
class WriterSink : public engine::ByteSink {
public:
    explicit WriterSink(platform::ContentSink* into) : into_(into) {}
    bool Append(std::string_view bytes) override {
        return into_ == nullptr || into_->Append(bytes);
    }
    bool Restart() override { return into_ == nullptr || into_->Restart(); }

private:
    platform::ContentSink* into_;
};

// One file on its way: where its result goes, and the file as it was opened.
struct FileJob {
    const BatchFile& file;
    std::size_t index;       // in the run's list
    std::string outputName;  // the result's path below the output folder
    std::string destination; // the result's full path
    bool overSource = false; // the result replaces the file itself: the rules of in place hold
    // The result, under a readable name in the source's own folder, would replace another file.
    bool overAnother = false;
    platform::FileIdentity before{}; // the file when it was opened
    long long keptTime = -1;         // the modification time the result keeps; -1: its own
};

// What becomes of a converted file before it is written: its final outcome when it is not (a
// problem, a change while it was read, in place losses or a result it already is, a dry run);
// nothing when it is to be written.
std::optional<FileOutcome> Settle(FileOutcome& outcome, engine::Conversion& converted,
                                  bool sameAsInput, const platform::InputFile& input,
                                  const FileJob& job, RunState& run, BatchObserver& observer) {
    outcome.readEncoding = converted.readEncoding;
    // A file rewritten while it was read may have been read half old, half new.
    if (!input.Unchanged()) {
        return Fail(std::move(outcome), FileProblem::ChangedMeanwhile);
    }
    if (converted.problem != FileProblem::None) {
        return Fail(std::move(outcome), converted.problem, converted.detail);
    }
    observer.FileConverted(job.index);
    outcome.destination = job.destination;
    outcome.losses = std::move(converted.losses);
    outcome.lineEndingsChanged = converted.lineEndingsChanged;
    outcome.declaration = converted.declarationRewritten
                              ? converted.declaredBefore + " → " + converted.declaredNow
                              : std::string();
    if (job.overSource) {
        // The file is the only copy of its text: never replaced by one that lost characters.
        if (outcome.lossy() && !run.options.allowLossy) {
            const bool characters = LosesCharacters(outcome.losses);
            FileOutcome kept = Fail(std::move(outcome), FileProblem::WouldLoseCharacters);
            if (!characters) {
                kept.reason = "转换会去掉文本后的零字节或 0x1A，未改写";
            }
            return kept;
        }
        // Already right: not rewritten, so that its times, inode and hard links stay.
        if (sameAsInput) {
            run.destinations.insert(job.destination);
            outcome.written = true;
            outcome.unchanged = true;
            return std::move(outcome);
        }
    }
    if (run.options.dryRun) {
        run.destinations.insert(job.destination);
        outcome.written = true;
        return std::move(outcome);
    }
    return std::nullopt;
}

// Replacing gave the file a new identity, which counts as the same file too: noted once it is
// in place (where a staged replacement takes its place at once, when it is staged). The write
// tells it where the system gives it; else the file is looked up.
void NoteReplaced(RunState& run, const std::string& path, const platform::WriteOutcome& written) {
    platform::FileIdentity after;
    after.device = written.stagedDevice;
    after.inode = written.stagedInode;
    if (after.inode != 0 || platform::IdentityOf(path, after)) {
        run.seen[{after.device, after.inode}] = path;
        run.dealt[path] = after;
    }
}

// A file's outcome once its write is done.
FileOutcome WrittenOutcome(FileOutcome outcome, const platform::WriteOutcome& written,
                           RunState& run, const std::string& path, bool overSource) {
    switch (written.status) {
    case platform::WriteOutcome::Written:
        break;
    case platform::WriteOutcome::Changed:
        return Fail(std::move(outcome), FileProblem::ChangedMeanwhile);
    case platform::WriteOutcome::MetadataNotKept:
        return Fail(std::move(outcome), FileProblem::MetadataNotKept, "：" + written.reason);
    case platform::WriteOutcome::Failed:
    case platform::WriteOutcome::Dropped:
        return FailWith(std::move(outcome), FileProblem::WriteFailed, written.cause,
                        "：" + written.reason, overSource ? "" : "结果文件夹");
    }
    if (overSource) {
        NoteReplaced(run, path, written);
    }
    outcome.written = true;
    return outcome;
}

// The folder a copy of a file goes into, made if need be; null, with why, when there is none to
// write into.
const platform::OpenFolder* CopyFolder(RunState& run, const BatchFile& file,
                                       const std::string& outputName,
                                       const platform::FileIdentity& source, NoPlace& why) {
    const platform::OpenFolder* into = OutputFolder(run, file, outputName, true, why);
    if (into == nullptr) {
        return nullptr;
    }
    // A folder of a third user is theirs to open up: no copy of someone else's file goes there.
    const unsigned long holder = into == &run.output ? run.outputHolder : run.nestedHolder;
    if (holder != run.self && holder != source.owner) {
        why = {platform::ErrorKind::Other, {}, "：结果文件夹属于其他用户"};
        return nullptr;
    }
    return into;
}

// Writes a copy on the writing thread while the next file is read and converted; its outcome is
// the caller's to take (run.copying) and tell once the copy is written.
FileOutcome CopyAside(RunState& run, const FileJob& job, FileOutcome outcome, ByteBuffer bytes) {
    NoPlace why;
    const platform::OpenFolder* into = CopyFolder(run, job.file, job.outputName, job.before, why);
    if (into == nullptr) {
        return FailWith(std::move(outcome), FileProblem::WriteFailed, why.cause, why.detail,
                        why.place);
    }
    // Nothing is queued unless all of it is: a copy whose outcome could not be told is never
    // written.
    run.copyingTo.insert(job.destination);
    try {
        auto write = std::make_shared<std::packaged_task<platform::WriteOutcome()>>(
            [&run, into, name = FileNamePart(job.outputName), bytes = std::move(bytes),
             before = job.before, keptTime = job.keptTime] {
                if (!OutputStillThere(run)) {
                    platform::WriteOutcome moved;
                    moved.reason = kOutputMoved;
                    return moved;
                }
                // A copy is no more readable than its source.
                return run.writer->Create(*into, name, platform::ContentOf(bytes.view()), before,
                                          keptTime);
            });
        std::future<platform::WriteOutcome> written = write->get_future();
        run.writing.Add([write] { (*write)(); });
        run.copying = std::move(written);
    } catch (...) {
        run.copyingTo.erase(job.destination);
        throw;
    }
    return outcome;
}

// Whether two files hold the same bytes, read a piece at a time.
bool SameBytes(platform::InputFile& a, platform::InputFile& b) {
    const std::uint64_t size = a.Identity().size;
    if (size != b.Identity().size) {
        return false;
    }
    std::string x, y;
    for (std::uint64_t at = 0; at < size; at += x.size()) {
        if (!a.ReadAt(at, engine::kStreamPiece, x) || !b.ReadAt(at, engine::kStreamPiece, y) ||
            x.empty() || x != y) {
            return false;
        }
    }
    return true;
}

// With a backup suffix, copies the file as it was read to its name and the suffix beside it,
// before it is replaced; a copy already there is kept, and a file of that name that holds
// anything else keeps the file from being replaced. The outcome when it is not to be replaced.
std::optional<FileOutcome> Backup(RunState& run, FileOutcome& outcome, platform::InputFile& input) {
    if (run.options.backupSuffix.empty()) {
        return std::nullopt;
    }
    const platform::OpenFolder& home = input.Home();
    const std::string name = input.HomeName() + run.options.backupSuffix;
    const std::string shown = PrintablePath(name);
    platform::InputFile there = platform::InputFile::Open(home, name, &home, false);
    if (there.Valid() && home.Holds(name, there.Identity())) {
        if (!SameBytes(there, input)) {
            return Fail(std::move(outcome), FileProblem::WriteFailed,
                        "：备份文件 " + shown + " 已存在且内容不同");
        }
    } else {
        bool readFailed = false;
        const std::uint64_t size = input.Identity().size;
        const platform::Content original = [&](platform::ContentSink& into) {
            std::string piece;
            for (std::uint64_t at = 0; at < size; at += piece.size()) {
                if (!input.ReadAt(at, engine::kStreamPiece, piece) || piece.empty()) {
                    readFailed = true;
                    return false;
                }
                if (!into.Append(piece)) {
                    return false;
                }
            }
            return true;
        };
        // As the file it keeps: no more readable, and as old.
        const platform::WriteOutcome written =
            run.writer->Create(home, name, original, input.Identity(), input.Identity().modifiedNs);
        if (readFailed) {
            return input.Unchanged() ? FailWith(std::move(outcome), FileProblem::CannotOpen,
                                                input.Cause(), "，" + input.Why())
                                     : Fail(std::move(outcome), FileProblem::ChangedMeanwhile);
        }
        if (!written.ok) {
            return FailWith(std::move(outcome), FileProblem::WriteFailed, written.cause,
                            "：备份文件 " + shown + "（" + written.reason + "）", "备份文件");
        }
    }
    const std::string& folder = home.Path();
    outcome.backup =
        folder +
        (!folder.empty() && platform::kSeparators.find(folder.back()) != std::string_view::npos
             ? ""
             : std::string(1, platform::kSeparator)) +
        name;
    return std::nullopt;
}

// Writes a converted file where it goes: staged over its source, or made in the output folder.
// content makes the bytes (bytes of them, when known before), and may fill in outcome as it
// does; a file whose conversion, made as it is written, was stopped by its checks is dropped with
// the outcome they gave (settled).
FileOutcome Write(RunState& run, const FileJob& job, FileOutcome& outcome,
                  platform::InputFile input, const platform::Content& content, std::size_t bytes,
                  platform::InputFile*& reading, const std::optional<FileOutcome>& settled) {
    reading = &input;   // from here on the file is this one
    run.writing.Wait(); // the writer is this thread's again
    platform::WriteOutcome written;
    if (job.overSource) {
        if (std::optional<FileOutcome> refused = Backup(run, outcome, input)) {
            return std::move(*refused);
        }
        // Held where it stays until the commit, which checks it.
        run.staged.push_back({job.index, std::make_unique<platform::InputFile>(std::move(input))});
        reading = run.staged.back().source.get();
        try {
            written =
                run.writer->Stage(*reading, content, {run.options.allowMetadataLoss, job.keptTime});
        } catch (...) {
            run.staged.pop_back(); // nothing was staged for it
            throw;
        }
        if (!written.ok) {
            run.staged.pop_back();
        } else {
            // Finished when it is committed (WrittenOutcome); noted now where that is done. A
            // replacement still to be committed is known already by the identity it will have,
            // so that the file is not taken for another one however soon it is reached again.
            if (!written.awaitsCommit) {
                NoteReplaced(run, job.file.path, written);
            } else {
                run.seen[{written.stagedDevice, written.stagedInode}] = job.file.path;
            }
            run.destinations.insert(job.destination);
            run.stagedBytes += bytes != 0 ? bytes : static_cast<std::size_t>(job.before.size);
            return std::move(outcome);
        }
    } else {
        NoPlace why;
        const platform::OpenFolder* into =
            CopyFolder(run, job.file, job.outputName, job.before, why);
        if (into == nullptr) {
            return FailWith(std::move(outcome), FileProblem::WriteFailed, why.cause, why.detail,
                            why.place);
        }
        if (!OutputStillThere(run)) {
            return Fail(std::move(outcome), FileProblem::WriteFailed,
                        std::string("：") + kOutputMoved);
        }
        // A copy is no more readable than its source.
        written = run.writer->Create(*into, FileNamePart(job.outputName), content, job.before,
                                     job.keptTime);
    }
    if (written.status == platform::WriteOutcome::Dropped) {
        return *settled;
    }
    outcome = WrittenOutcome(std::move(outcome), written, run, job.file.path, job.overSource);
    if (outcome.written) {
        run.destinations.insert(job.destination);
    }
    return outcome;
}

// Where a file's result goes below the output folder, and its full path.
std::string OutputNameOf(const BatchFile& file) {
    return file.outputName.empty() ? FileNamePart(file.path) : file.outputName;
}
std::string DestinationOf(const RunState& run, const BatchFile& file) {
    return run.inPlace ? file.path : run.outputDir + OutputNameOf(file);
}

// Whether a result folder is the source folder itself, asked once for each pair of folders: an
// open folder stays the folder it is.
bool SameFolder(RunState& run, const platform::OpenFolder& source,
                const platform::OpenFolder& there) {
    const std::string key = run.sourceKey + (&there == &run.output ? "\n" : "\n\n" + run.nestedKey);
    if (key != run.sameFolderKey) {
        run.sameFolderKey = key;
        run.sameFolder = there.Identity().SameFileAs(source.Identity());
    }
    return run.sameFolder;
}

// The file, opened by handle below the folder it was listed from: what is opened is what is read,
// checked and replaced. A result that would land on the source itself (an output folder that is
// the source's own) replaces the only copy, and job.overSource says so. That is decided by handle:
// the result folder as it is opened, and the very file in it, never a link there (which would
// turn a run that makes copies into one that rewrites the sources).
platform::InputFile OpenSource(RunState& run, FileJob& job) {
    const SourcePlace place = PlaceOf(job.file);
    const platform::OpenFolder& folder = SourceFolder(run, place);
    const platform::OpenFolder* root = place.root.empty() ? nullptr : &RootFolder(run, place.root);
    const std::string name = FileNamePart(place.relative);
    const unsigned long long listed = job.file.listedInode;
    platform::InputFile input = platform::InputFile::Open(folder, name, root, run.inPlace, listed);
    job.overSource = run.inPlace;
    if (!run.inPlace && input.Valid()) {
        NoPlace why;
        const platform::OpenFolder* there = OutputFolder(run, job.file, job.outputName, false, why);
        // Only there can the result land on the source: a link to the source under the result's
        // name elsewhere is a name the result replaces, the source staying as it is.
        job.overSource = there != nullptr && SameFolder(run, folder, *there) &&
                         there->Holds(FileNamePart(job.outputName), input.Identity());
        if (job.overSource) {
            input = platform::InputFile::Open(folder, name, root, true, listed);
        }
        // Written under its readable name beside its source, a result would replace whatever
        // has that name there: a file of the user's, not a result.
        const std::string resultName = FileNamePart(job.outputName);
        job.overAnother = !job.overSource && there != nullptr && resultName != name &&
                          SameFolder(run, folder, *there) &&
                          there->EntryIdentity(resultName).has_value();
    }
    return input;
}

// The outcome of an opened file that is not to be converted; nothing when it is. Once the file is
// open, job and outcome learn what it was then.
std::optional<FileOutcome> Refused(RunState& run, FileJob& job, const platform::InputFile& input,
                                   FileOutcome& outcome) {
    if (input.LinkOutside()) {
        return Fail(outcome, FileProblem::LinkOutside);
    }
    if (!input.Valid()) {
        return FailWith(outcome, FileProblem::CannotOpen, input.Cause(), "，" + input.Why());
    }
    job.before = input.Identity();
    run.dealt[job.file.path] = job.before;
    outcome.bytes = job.before.size;
    if (const std::optional<std::string> earlier = SeenBefore(run, job.before, job.file.path)) {
        return ReachedAgain(outcome, job.file.path, *earlier);
    }
    if (input.ReplacedSinceListed()) {
        return Fail(outcome, FileProblem::CannotOpen, "，文件在列出后被替换");
    }
    if (job.overSource && job.before.links > 1) {
        return Fail(outcome, FileProblem::HardLinked);
    }
    if (job.overAnother) {
        return Fail(outcome, FileProblem::WriteFailed, "：改名后的名称已有另一个文件");
    }
    return std::nullopt;
}

// The converted start of a file that goes in pieces: a large one that the engine converts a
// piece at a time.
std::optional<engine::StreamStart> StartInPieces(const FileJob& job, platform::InputFile& input,
                                                 const engine::ConvertRequest& request) {
    if (job.before.size <= engine::kStreamPiece) {
        return std::nullopt;
    }
    platform::InputFile* reading = &input;
    InputSource source(reading);
    return engine::StartInPieces(source, request);
}

// A large file goes in pieces, straight into the file written, in memory that does not grow with
// it; the checks come when it is converted, and a file they stop is dropped unwritten.
FileOutcome ConvertInPieces(RunState& run, const FileJob& job, FileOutcome outcome,
                            platform::InputFile input, const engine::ConvertRequest& request,
                            const engine::StreamStart& start, BatchObserver& observer) {
    platform::InputFile* reading = &input;
    InputSource source(reading);
    std::optional<FileOutcome> settled;
    auto convertInto = [&](engine::ByteSink& sink, BatchObserver& told) {
        engine::StreamedConversion streamed = engine::ConvertStream(source, request, sink, start);
        if (streamed.readFailed) {
            settled =
                FailWith(outcome, FileProblem::CannotOpen, reading->Cause(), "，" + reading->Why());
        } else if (!streamed.writeFailed) {
            settled = Settle(outcome, streamed.conversion, streamed.sameAsInput, *reading, job, run,
                             told);
        }
        return !streamed.writeFailed && !settled;
    };
    // A backup is made only of a file that is to be replaced: that is settled by a conversion
    // into nothing first (untold), which is then made again into the replacement.
    const bool backup = job.overSource && !run.options.backupSuffix.empty();
    if (run.options.dryRun || backup) {
        WriterSink nowhere(nullptr);
        BatchObserver untold;
        convertInto(nowhere, run.options.dryRun ? observer : untold);
        if (settled) {
            return std::move(*settled);
        }
    }
    const platform::Content pieces = [&](platform::ContentSink& into) {
        WriterSink sink(&into);
        return convertInto(sink, observer);
    };
    return Write(run, job, outcome, std::move(input), pieces, 0, reading, settled);
}

// A file read whole and converted in memory. A small copy is written on the writing thread while
// the next file is read.
FileOutcome ConvertWhole(RunState& run, const FileJob& job, FileOutcome outcome,
                         platform::InputFile input, const engine::ConvertRequest& request,
                         BatchObserver& observer) {
    std::string bytes;
    if (!input.ReadAll(bytes)) {
        return FailWith(std::move(outcome), FileProblem::CannotOpen, input.Cause(),
                        "，" + input.Why());
    }
    engine::Conversion converted = engine::Convert(bytes, request);
    // In place, the result may already be what the file holds.
    const bool sameAsInput = job.overSource && converted.bytes.view() == bytes;
    bytes = std::string();
    if (std::optional<FileOutcome> settled =
            Settle(outcome, converted, sameAsInput, input, job, run, observer)) {
        return std::move(*settled);
    }
    if (!job.overSource && converted.bytes.size() <= kCopiedAside) {
        return CopyAside(run, job, std::move(outcome), std::move(converted.bytes));
    }
    platform::InputFile* reading = &input;
    const std::string_view whole = converted.bytes.view();
    return Write(run, job, outcome, std::move(input), platform::ContentOf(whole), whole.size(),
                 reading, std::nullopt);
}

FileOutcome ConvertOne(const BatchFile& file, std::size_t index, RunState& run,
                       BatchObserver& observer) {
    FileOutcome outcome;
    outcome.path = file.path;
    outcome.name = ReportedName(file);
    FileJob job{file, index, OutputNameOf(file), DestinationOf(run, file)};
    // A second file for the same destination would silently replace the first one's result.
    if (run.destinations.contains(job.destination)) {
        // Its name alone would not tell it from the file that got there first.
        outcome.name = file.path;
        return Fail(std::move(outcome), FileProblem::DuplicateDestination);
    }
    platform::InputFile input = OpenSource(run, job);
    if (std::optional<FileOutcome> refused = Refused(run, job, input, outcome)) {
        return std::move(*refused);
    }
    job.keptTime = run.options.keepTime ? job.before.modifiedNs : -1;
    const engine::ConvertRequest request = RequestOf(run.options);
    if (const std::optional<engine::StreamStart> start = StartInPieces(job, input, request)) {
        return ConvertInPieces(run, job, std::move(outcome), std::move(input), request, *start,
                               observer);
    }
    return ConvertWhole(run, job, std::move(outcome), std::move(input), request, observer);
}

std::string NameOf(const FileOutcome& outcome) {
    return PrintablePath(outcome.name.empty() ? FileNamePart(outcome.path) : outcome.name);
}
std::string NameOf(const Renaming& renaming) {
    return PrintablePath(renaming.name);
}

// One line for each of up to five files that lost characters, with what it says of them and what
// was lost: "\r\na.txt：转换会丢失字符，未改写：3 个字符无法用 ANSI 表示（…）".
std::string LossLines(const std::vector<FileOutcome>& outcomes) {
    std::string lines;
    std::size_t shown = 0;
    for (const FileOutcome& outcome : outcomes) {
        if (shown++ < kNamesPerLine) {
            lines += "\r\n" + NameOf(outcome) + "：" +
                     (outcome.reason.empty() ? "" : outcome.reason + "：") +
                     LossText(outcome.losses);
        }
    }
    if (outcomes.size() > kNamesPerLine) {
        lines += "\r\n（另有 " + std::to_string(outcomes.size() - kNamesPerLine) + " 个未列出）";
    }
    return lines;
}

// Up to five names, each with what it says of them unless that is null or empty:
// "a.txt（为空）、b.txt（不存在）".
template <class Outcome>
std::string NameList(const std::vector<Outcome>& outcomes,
                     const std::string Outcome::*what = nullptr) {
    std::string names;
    for (std::size_t i = 0; i < outcomes.size() && i < kNamesPerLine; ++i) {
        names += (i == 0 ? "" : "、") + NameOf(outcomes[i]);
        if (what != nullptr && !(outcomes[i].*what).empty()) {
            names += "（" + outcomes[i].*what + "）";
        }
    }
    if (outcomes.size() > kNamesPerLine) {
        names += "等";
    }
    return names;
}

// A lost character as the reader can see it: quoted, or by its code where it would show as
// nothing or as a blank (spaces, controls, formatting marks, a combining mark alone, private use),
// as "U+00A0".
std::string ShownCharacter(char32_t c) {
    const bool invisible = codec::ShowsAsNothing(c);
    if (!invisible) {
        return "“" + Utf8Of(c) + "”";
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
}

} // namespace

bool NeedsNothing(FileProblem problem) {
    return problem == FileProblem::EmptyText || problem == FileProblem::SameFile;
}

bool IsSkip(FileProblem problem) {
    return problem != FileProblem::None && !NeedsNothing(problem) &&
           problem != FileProblem::WriteFailed && problem != FileProblem::DuplicateDestination &&
           problem != FileProblem::OutOfMemory;
}

std::string ProblemText(FileProblem problem) {
    switch (problem) {
    case FileProblem::None:
        return "";
    case FileProblem::CannotOpen:
        return "无法打开";
    case FileProblem::EmptyText:
        return "为空";
    case FileProblem::NotText:
        return "含有二进制内容或不是所选编码";
    case FileProblem::WriteFailed:
        return "无法写入";
    case FileProblem::DuplicateDestination:
        return "同名文件已在本次转换中写入";
    case FileProblem::WouldLoseCharacters:
        return "转换会丢失字符，未改写";
    case FileProblem::UnknownEncoding:
        return ""; // the detail says what detection found
    case FileProblem::SameFile:
        return "同一文件已在本次转换中遇到过";
    case FileProblem::HardLinked:
        return "文件有多个硬链接，改写会把它们拆开，未改写";
    case FileProblem::ChangedMeanwhile:
        return "文件在转换期间被改动或删除，未改写";
    case FileProblem::LinkOutside:
        return "链接指向文件夹之外，未转换";
    case FileProblem::MetadataNotKept:
        return "改写会改变文件的所有者或权限，未改写";
    case FileProblem::OutOfMemory:
        return "内存不足";
    }
    return "";
}

std::string CauseText(platform::ErrorKind cause) {
    switch (cause) {
    case platform::ErrorKind::Missing:
        return "不存在";
    case platform::ErrorKind::NotRegularFile:
        return "不是普通文件";
    case platform::ErrorKind::NoPermission:
        return "没有权限";
    case platform::ErrorKind::ReadOnlyFile:
        return "文件只读";
    case platform::ErrorKind::ReadOnlyFileSystem:
        return "只读文件系统";
    case platform::ErrorKind::DiskFull:
        return "磁盘已满";
    case platform::ErrorKind::None:
    case platform::ErrorKind::Other:
        break;
    }
    return "";
}

std::string EncodingDisplayName(TextEncoding encoding) {
    switch (encoding) {
    case EncodingUtf8:
        return "UTF-8";
    case EncodingUtf16Le:
        return "UTF-16 LE";
    case EncodingUtf16Be:
        return "UTF-16 BE";
    case EncodingGb18030:
        return "GB18030";
    case EncodingBig5:
        return "Big5";
    case EncodingShiftJis:
        return "Shift_JIS";
    case EncodingEucJp:
        return "EUC-JP";
    case EncodingEucKr:
        return "EUC-KR";
    default:
        return "ANSI";
    }
}

std::string LossText(const std::vector<LossReport>& losses) {
    std::string text;
    for (const LossReport& loss : losses) {
        text += text.empty() ? "" : "；";
        if (loss.kind == LossReport::DroppedPadding) {
            text += "文本后的 " + std::to_string(loss.count) + " 个零字节或 0x1A 不在结果中";
            continue;
        }
        const std::string name = EncodingDisplayName(loss.encoding);
        text += std::to_string(loss.count) + (loss.kind == LossReport::InvalidInput
                                                  ? " 处无效的 " + name + " 字节已被替换（"
                                                  : " 个字符无法用 " + name + " 表示（");
        for (std::size_t k = 0; k < loss.samples.size(); ++k) {
            const LossReport::Sample& sample = loss.samples[k];
            text += (k == 0 ? "第 " : "，第 ") + std::to_string(sample.line) + " 行";
            if (sample.character != 0) {
                text += ' ';
                text += ShownCharacter(sample.character);
            }
        }
        text += loss.count > loss.samples.size() ? "…）" : "）";
    }
    return text;
}

std::string ReasonOf(const engine::Conversion& conversion) {
    return conversion.problem == FileProblem::None
               ? ""
               : ProblemText(conversion.problem) + conversion.detail;
}

ListedConversion ConvertListedFile(const BatchFile& file, const ConversionOptions& options,
                                   bool keepBytes) {
    ListedConversion result;
    engine::Conversion& conversion = result.conversion;
    conversion.readEncoding = options.inputEncoding;
    const SourcePlace place = PlaceOf(file);
    const platform::OpenFolder root =
        place.root.empty() ? platform::OpenFolder() : platform::OpenFolder::Open(place.root);
    const platform::OpenFolder folder =
        place.root.empty() ? platform::OpenFolder::Open(OpenableFolderOf(place.relative))
                           : root.Below(DirectoryPart(place.relative));
    platform::InputFile input =
        platform::InputFile::Open(folder, FileNamePart(place.relative),
                                  place.root.empty() ? nullptr : &root, false, file.listedInode);
    FileOutcome outcome;
    if (input.LinkOutside()) {
        outcome = Fail(std::move(outcome), FileProblem::LinkOutside);
    } else if (!input.Valid() || !input.ReadAll(result.bytes)) {
        outcome = FailWith(std::move(outcome), FileProblem::CannotOpen, input.Cause(),
                           "，" + input.Why());
    } else {
        conversion =
            engine::Convert(keepBytes ? result.bytes : std::move(result.bytes), RequestOf(options));
        result.reason = ReasonOf(conversion);
        return result;
    }
    conversion.problem = outcome.problem;
    result.reason = outcome.reason;
    result.bytes.clear();
    return result;
}

std::int64_t BatchObserver::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

BatchSummary ConvertFiles(const std::vector<std::string>& paths, const ConversionOptions& options,
                          BatchObserver& observer, const std::string& root) {
    std::vector<BatchFile> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) {
        files.push_back({path, {}, root});
    }
    return ConvertFiles(files, options, observer);
}

BatchSummary ConvertFiles(const std::vector<BatchFile>& listed, const ConversionOptions& options,
                          BatchObserver& observer) {
    // Into a folder, results named readably where their sources' names are not UTF-8.
    const bool renaming = options.renameFrom != NameEncoding::None;
    const bool readableResults = renaming && options.destination != Destination::InPlace;
    const ResultNames readable =
        readableResults ? ReadableResultNames(listed, options.renameFrom) : ResultNames{};
    std::vector<BatchFile> named;
    if (readableResults) {
        named = listed;
        for (std::size_t k = 0; k < named.size(); ++k) {
            named[k].outputName = readable.outputNames[k];
        }
    }
    const std::vector<BatchFile>& files = readableResults ? named : listed;
    std::vector<bool> written(files.size());

    BatchSummary summary;
    summary.total = files.size();
    summary.dryRun = options.dryRun;
    observer.SetProgressMaximum(files.size());
    if (files.empty()) {
        return summary;
    }

    RunState run(options);
    switch (options.destination) {
    case Destination::Folder:
        run.outputDir = options.outputFolder;
        if (run.outputDir.empty() ||
            platform::kSeparators.find(run.outputDir.back()) == std::string_view::npos) {
            run.outputDir += platform::kSeparator;
        }
        break;
    case Destination::ResultSubfolder:
        run.outputDir = FolderOf(files.front().path) + platform::kSeparator + kResultFolderName +
                        platform::kSeparator;
        break;
    case Destination::InPlace:
        run.outputDir = FolderOf(files.front().path) + platform::kSeparator;
        run.inPlace = true;
        break;
    }
    summary.outputDir = run.outputDir;

    // Outcomes are told in order: a file staged for replacing once its group is committed, a
    // copy once it is written, and every file after them then too.
    struct Untold {
        std::size_t index;
        FileOutcome outcome;
        enum { Ready, Staged, Copying } wait = Ready;
        std::future<platform::WriteOutcome> copied;
        std::string destination; // of a copy
    };
    std::deque<Untold> untold;
    std::size_t copiesWaiting = 0;
    // Takes what became of the group being committed: its files' outcomes, and its files closed
    // on other threads once the group before has been.
    auto settle = [&] {
        if (!run.committing) {
            return;
        }
        std::vector<platform::WriteOutcome> committed = run.committing->outcomes.get();
        std::size_t next = 0;
        for (Untold& entry : untold) {
            if (entry.wait == Untold::Staged && next < run.committing->files.size()) {
                const platform::WriteOutcome written =
                    next < committed.size() ? committed[next] : platform::WriteOutcome{};
                ++next;
                entry.outcome = WrittenOutcome(std::move(entry.outcome), written, run,
                                               files[entry.index - 1].path, true);
                entry.wait = Untold::Ready;
            }
        }
        // The group before has had this group's time to be closed; waiting for it keeps the
        // descriptors held to three groups'.
        run.closing.Wait();
        for (RunState::Staged& staged : run.committing->files) {
            std::shared_ptr<platform::InputFile> spent = std::move(staged.source);
            run.closing.Add([spent = std::move(spent)] {});
        }
        run.committing.reset();
    };
    // Hands what is staged to the committing thread once the group before is committed: the next
    // files are read, converted and staged meanwhile.
    auto commit = [&] {
        if (run.staged.empty()) {
            return;
        }
        settle();
        run.writing.Wait(); // copies being written by this writer are done
        std::swap(run.writer, run.committer);
        auto task = std::make_shared<std::packaged_task<std::vector<platform::WriteOutcome>()>>(
            [committer = run.committer.get()] { return committer->CommitStaged(); });
        run.committing.emplace();
        run.committing->outcomes = task->get_future();
        run.committing->files = std::move(run.staged);
        run.staged.clear();
        run.stagedBytes = 0;
        run.commits.Add([task] { (*task)(); });
    };
    // Tells what is ready; with all, waits for every copy (commit first for the staged files).
    auto tell = [&](bool all) {
        while (!untold.empty()) {
            Untold& entry = untold.front();
            const bool waitFor = all || copiesWaiting >= kCopiesAhead;
            if (entry.wait == Untold::Staged) {
                if (!waitFor) {
                    break;
                }
                commit(); // then told with the rest
                settle();
            }
            if (entry.wait == Untold::Copying) {
                if (!waitFor &&
                    entry.copied.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                    break;
                }
                const std::string& destination = entry.destination;
                try {
                    entry.outcome = WrittenOutcome(std::move(entry.outcome), entry.copied.get(),
                                                   run, files[entry.index - 1].path, false);
                    if (entry.outcome.written) {
                        run.destinations.insert(destination);
                    }
                } catch (const std::bad_alloc&) {
                    entry.outcome = Fail(std::move(entry.outcome), FileProblem::OutOfMemory);
                }
                run.copyingTo.erase(destination);
                --copiesWaiting;
            }
            FileOutcome& outcome = entry.outcome;
            ++summary.handled;
            written[entry.index - 1] = outcome.written;
            if (outcome.written) {
                ++(outcome.unchanged ? summary.unchanged : summary.written);
                summary.backedUp += outcome.backup.empty() ? 0 : 1;
                summary.lineEndingsChanged += outcome.lineEndingsChanged > 0 ? 1 : 0;
                if (!outcome.declaration.empty()) {
                    summary.declarations.push_back(outcome);
                }
                if (outcome.lossy()) {
                    summary.lossy.push_back(outcome);
                }
            } else if (NeedsNothing(outcome.problem)) {
                summary.notNeeded.push_back(outcome);
            } else if (IsSkip(outcome.problem)) {
                summary.skipped.push_back(outcome);
            } else {
                summary.failed.push_back(outcome);
            }
            observer.FileFinished(entry.index, outcome);
            untold.pop_front();
        }
    };
    std::int64_t start = observer.NowMs();
    for (std::size_t i = 1; i <= files.size(); ++i) {
        if (observer.StopRequested()) {
            summary.stopped = true;
            break;
        }
        observer.PumpEvents();
        observer.FileStarting(i, files.size(), files[i - 1].path);
        Untold entry{i, {}, Untold::Ready, {}, {}};
        try {
            entry.destination = DestinationOf(run, files[i - 1]);
            // A destination a copy still being written goes to is taken only if that copy fails.
            if (run.copyingTo.contains(entry.destination)) {
                tell(true);
            }
            entry.outcome = ConvertOne(files[i - 1], i, run, observer);
        } catch (const std::bad_alloc&) {
            // Too large for the memory this process may have: that file fails, the run goes on.
            entry.outcome.path = files[i - 1].path;
            entry.outcome.name = ReportedName(files[i - 1]);
            entry.outcome = Fail(std::move(entry.outcome), FileProblem::OutOfMemory);
            // What the attempt took is kept for the next file otherwise, where other threads
            // cannot have it.
            platform::ReleaseFreedMemory();
        }
        if (run.copying) {
            entry.wait = Untold::Copying;
            entry.copied = std::move(*run.copying);
            run.copying.reset();
            ++copiesWaiting;
        } else if (!run.staged.empty() && run.staged.back().index == i) {
            entry.wait = Untold::Staged;
        }
        untold.push_back(std::move(entry));
        if (run.staged.size() >= run.stagedFiles || run.stagedBytes >= kStagedBytes) {
            commit();
        }
        tell(false);
    }
    commit();
    settle();
    tell(true);
    run.writing.Wait();
    std::vector<Renaming> names;
    std::string namesFailure;
    if (readableResults) {
        names = NamesWritten(readable, listed, written);
    } else if (renaming) {
        names = RenameInPlace(
            files, summary.handled, run.dealt, options.renameFrom, options.dryRun,
            [&run](const std::string& root) -> const platform::OpenFolder& {
                return RootFolder(run, root);
            },
            namesFailure);
    }
    for (Renaming& name : names) {
        (name.to.empty() ? summary.notRenamed : summary.renamed).push_back(std::move(name));
    }
    // The renames are atomic already; one flush here makes the results survive a power loss
    // without paying for a sync per file.
    summary.flushFailure = run.writer->SyncWritten();
    if (const std::string committed = run.committer->SyncWritten(); summary.flushFailure.empty()) {
        summary.flushFailure = committed;
    }
    if (summary.flushFailure.empty()) {
        summary.flushFailure = namesFailure;
    }
    run.closing.Wait();
    platform::ReleaseFreedMemory();

    summary.elapsedMs = observer.NowMs() - start;
    if (summary.handled > 0) {
        summary.averageMs = summary.elapsedMs / static_cast<std::int64_t>(summary.handled);
    }
    return summary;
}

std::string SummaryText(const BatchSummary& summary) {
    const bool dry = summary.dryRun;
    const std::string first =
        std::string(dry ? "预演完成（未写入任何文件），总 " : "转换完成，总 ") +
        std::to_string(summary.total) + " 个文件," + (dry ? "将转换 " : "已转换 ") +
        std::to_string(summary.written) + ",总耗时 " + FormatElapsed(summary.elapsedMs) +
        ",平均耗时 " + FormatElapsed(summary.averageMs);
    // The folder is named only when something went into it; the lines that follow start with a
    // line break.
    std::string text;
    if (summary.written > 0) {
        text = std::string("\r\n") + (dry ? "转换后的文件将保存到：" : "转换后的文件保存目录：") +
               PrintablePath(summary.outputDir);
    }
    if (!summary.flushFailure.empty()) {
        text += "\r\n写入的文件未能确认存入磁盘（" + summary.flushFailure + "）";
    }
    if (summary.stopped) {
        text += "\r\n已停止：" + std::to_string(summary.total - summary.handled) + " 个文件未处理";
    }
    if (summary.lineEndingsChanged > 0) {
        text += "\r\n其中 " + std::to_string(summary.lineEndingsChanged) + " 个文件" +
                (dry ? "将改写换行符" : "改写了换行符");
    }
    if (!summary.declarations.empty()) {
        text += std::string("\r\n") + (dry ? "将改写编码声明 " : "已改写编码声明 ") +
                std::to_string(summary.declarations.size()) + " 个文件：" +
                NameList(summary.declarations, &FileOutcome::declaration);
    }
    if (summary.backedUp > 0) {
        text += "\r\n改写前已备份 " + std::to_string(summary.backedUp) + " 个文件";
    }
    if (summary.unchanged > 0) {
        text += "\r\n另有 " + std::to_string(summary.unchanged) + " 个文件已是所要的结果，" +
                (dry ? "不会改动" : "未改动");
    }
    if (!summary.notNeeded.empty()) {
        text += "\r\n无需转换 " + std::to_string(summary.notNeeded.size()) + " 个文件：" +
                NameList(summary.notNeeded, &FileOutcome::reason);
    }
    if (!summary.skipped.empty()) {
        // Each file once: by name with its reason, or on a line of its own with what it would lose.
        std::vector<FileOutcome> named;
        std::vector<FileOutcome> losing;
        for (const FileOutcome& outcome : summary.skipped) {
            (outcome.lossy() ? losing : named).push_back(outcome);
        }
        text += "\r\n跳过 " + std::to_string(summary.skipped.size()) + " 个文件：" +
                NameList(named, &FileOutcome::reason) + LossLines(losing);
    }
    if (!summary.failed.empty()) {
        text += "\r\n失败 " + std::to_string(summary.failed.size()) + " 个文件：" +
                NameList(summary.failed, &FileOutcome::reason);
    }
    if (!summary.lossy.empty()) {
        // Files that only lost the padding after their text lost no character.
        const auto characters = std::count_if(
            summary.lossy.begin(), summary.lossy.end(),
            [](const FileOutcome& outcome) { return LosesCharacters(outcome.losses); });
        const bool padding = characters < static_cast<std::ptrdiff_t>(summary.lossy.size());
        const std::string lost = characters == 0 ? ""
                                 : dry           ? "部分字符无法转换，将写成“?”"
                                                 : "部分字符无法转换，已写成“?”";
        const std::string dropped = !padding ? ""
                                    : dry    ? "文本后的零字节或 0x1A 将去掉"
                                             : "文本后的零字节或 0x1A 已去掉";
        const std::string what =
            " 个文件（" + lost + (!lost.empty() && padding ? "；" : "") + dropped + "）：";
        text +=
            "\r\n有损 " + std::to_string(summary.lossy.size()) + what + LossLines(summary.lossy);
    }
    if (!summary.renamed.empty()) {
        text += std::string("\r\n") + (dry ? "将改为 UTF-8 名称 " : "已改为 UTF-8 名称 ") +
                std::to_string(summary.renamed.size()) + " 个文件或文件夹";
    }
    if (!summary.notRenamed.empty()) {
        text += "\r\n未改名 " + std::to_string(summary.notRenamed.size()) + " 个文件或文件夹：" +
                NameList(summary.notRenamed, &Renaming::reason);
    }
    return text.empty() ? first : first + "\r\n" + text;
}

} // namespace qinghe::batch
