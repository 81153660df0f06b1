// The batch run: converts an ordered list of files one after another, knowing nothing of widgets.
// The window and the command line drive it through a BatchObserver and show its BatchSummary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/Rename.h"
#include "engine/Convert.h"
#include "engine/Types.h"
#include "platform/ErrorKind.h"
#include "platform/FileSystem.h"
#include "platform/SystemText.h"

namespace qinghe::batch {

// The subfolder beside the first file that takes a run's results unless told otherwise.
inline constexpr const char* kResultFolderName = "转换结果";

// Where a run writes its results.
enum class Destination {
    InPlace,         // over the sources
    ResultSubfolder, // into "转换结果" beside the first file
    Folder,          // into ConversionOptions::outputFolder
};

// The byte-order mark of a UTF-8 or UTF-16 output unless the user chose: one where the system's
// text carries it (Windows), else as the file had it (none for a file converted from a code page).
inline constexpr engine::MarkChoice kSystemMark =
    platform::kTextCarriesMark ? engine::MarkChoice::With : engine::MarkChoice::AsFileHad;

// The choices a run works from, taken once before it starts.
struct ConversionOptions {
    // EncodingAuto: detect per file.
    TextEncoding inputEncoding = EncodingAuto;
    // EncodingAuto: keep the encoding each file was read in.
    TextEncoding outputEncoding = EncodingAuto;
    // ScriptNone (or any value outside 1..6): no conversion.
    ScriptMode scriptMode = ScriptNone;
    // Whose words and character forms the script conversion follows.
    ScriptRegion scriptRegion = ScriptRegion::Standard;
    // Where the results go.
    Destination destination = Destination::InPlace;
    // With Destination::Folder: that folder (made when the first file is written).
    std::string outputFolder;
    // Whether an output encoding chosen explicitly writes its byte-order mark. "Keep" writes one
    // exactly when the file had one.
    engine::MarkChoice mark = kSystemMark;
    // The line breaks written: as the file has them, or all as CR LF or as LF.
    engine::LineEnding lineEnding = engine::LineEnding::Keep;
    // Charset declarations (HTML, XML, CSS) are left naming what they named, even when the file is
    // written in another encoding.
    bool keepDeclarations = false;
    // In place, a file whose owner, group, ACL or extended attributes the replacement could not
    // keep is left as it was unless this is set.
    bool allowMetadataLoss = false;
    // In place, a file whose conversion would lose characters is left as it was unless this is
    // set. Into a folder, such a result is always written (the source stays) and reported.
    bool allowLossy = false;
    // Written files take the modification time their source had when it was read.
    bool keepTime = false;
    // Everything is read and converted and nothing is written (no folder made either): each
    // outcome says what a real run would do, "written" meaning "would be written".
    bool dryRun = false;
    // Not empty: a file about to be replaced by its result is first copied, atomically and by
    // the same writer, to its name and this suffix beside it ("a.txt" to "a.txt.bak"). A file
    // of that name that holds anything else is never replaced: the file is then left as it was.
    std::string backupSuffix;
    // Names that are not UTF-8 read in this code page and made UTF-8: in place, the files dealt
    // with and the folders on their way below the folders they were listed from are renamed after
    // the run (RenameInPlace); into a folder, the results are written under the readable names.
    NameEncoding renameFrom = NameEncoding::None;
};

// The suffix of backups when none is named.
inline constexpr const char* kBackupSuffix = ".bak";

// One input of a run. outputName is where the result goes below the output folder and may hold
// '/' (the folders are created); empty means the file name of path. Not used in place. root is
// the folder the file was found in by listing it (empty for a file named on its own): a link
// there is followed only to a file inside that folder.
struct BatchFile {
    std::string path;
    std::string outputName = {};
    std::string root = {};
    // The inode the listing saw (0: unknown): a file put in its place since is not converted.
    unsigned long long listedInode = 0;
};

using qinghe::FileProblem;

// True for what needs nothing done though nothing is written: an empty file, and a file reached
// again (through a link, or by another name) that this run has already dealt with.
bool NeedsNothing(FileProblem problem);

// True for the problems that mean "skipped": all but those that need nothing, WriteFailed,
// DuplicateDestination and OutOfMemory.
bool IsSkip(FileProblem problem);

// What happened to one file.
struct FileOutcome {
    std::string path;
    // The file as reports name it: its path below the folder converted, else (and when empty)
    // its bare name.
    std::string name;
    std::string destination; // empty when no destination was reached
    FileProblem problem = FileProblem::None;
    // A short Chinese text: why it was not written; for a written file empty, unless something
    // about it needs saying (its modification time could not be kept).
    std::string reason;
    TextEncoding readEncoding = EncodingAuto;
    bool written = false;   // the destination holds the result (also when it already did)
    bool unchanged = false; // in place, the result equalled the file, which was not touched
    std::string backup;     // the backup written before the file was replaced, if any
    std::size_t lineEndingsChanged = 0; // line breaks written in another form than the file had
    std::string declaration; // a charset declaration rewritten, "gb2312 → UTF-8"; empty if none
    std::uint64_t bytes = 0; // the file's size as it was read (0 when it was not)
    std::vector<LossReport> losses; // what the conversion lost (written or not)
    bool lossy() const { return !losses.empty(); }
};

// The short Chinese text for a problem, such as "无法打开" ("" for None).
std::string ProblemText(FileProblem problem);

// The cause of a failure the system named, in the words reports give it: "不存在", "不是普通文件",
// "没有权限", "文件只读", "只读文件系统", "磁盘已满"; "" for a kind that has none (the system's
// reason then says it).
std::string CauseText(platform::ErrorKind cause);

// What was lost, for people: "3 个字符无法用 ANSI 表示（第 12 行 “😀”，第 15 行 “한”…）", several
// reports joined by "；". Empty when nothing was lost.
std::string LossText(const std::vector<LossReport>& losses);

// The name of an encoding in messages: "ANSI", "UTF-8", "UTF-16 LE", "GB18030"...
std::string EncodingDisplayName(TextEncoding encoding);

// What the engine is asked to do with each file of a run.
inline engine::ConvertRequest RequestOf(const ConversionOptions& options) {
    return {options.inputEncoding, options.outputEncoding,   options.scriptMode,  options.mark,
            options.lineEnding,    options.keepDeclarations, options.scriptRegion};
}

// One file of a list as a run would take it, with nothing written.
struct ListedConversion {
    engine::Conversion conversion;
    // Why a run would not convert it ("不存在", "为空"...): empty when it would.
    std::string reason;
    std::string bytes; // the file as read, when asked for
};

// Reads one file of a list as the run does (by handle below the folder it was listed from, a
// link followed only to a file inside it) and converts it; writes nothing. Throws
// std::bad_alloc when it is too large for memory.
ListedConversion ConvertListedFile(const BatchFile& file, const ConversionOptions& options,
                                   bool keepBytes = false);

// Why a conversion's problem keeps a file from being written, as a run says it ("" for none).
std::string ReasonOf(const engine::Conversion& conversion);

// What a summary needs. Files are reported by full path.
struct BatchSummary {
    std::size_t total = 0;     // files in the list
    std::size_t handled = 0;   // passes that began (total unless stopped)
    std::size_t written = 0;   // files written with their result (not those already right)
    std::size_t unchanged = 0; // in place, files left untouched as their result equalled them
    std::vector<FileOutcome> notNeeded;    // empty files, files reached again (NeedsNothing)
    std::vector<FileOutcome> skipped;      // CannotOpen, NotText, WouldLoseCharacters...
    std::vector<FileOutcome> failed;       // WriteFailed, DuplicateDestination, OutOfMemory
    std::vector<FileOutcome> lossy;        // written with some characters replaced
    std::size_t backedUp = 0;              // files replaced after a backup of them was written
    std::size_t lineEndingsChanged = 0;    // files written whose line breaks changed
    std::vector<FileOutcome> declarations; // files written with a charset declaration rewritten
    std::vector<Renaming> renamed;         // names made UTF-8 (renameFrom)
    std::vector<Renaming> notRenamed;      // names not UTF-8 left as they were, with why
    bool dryRun = false;                   // nothing was written: the counts say what would be
    bool stopped = false;                  // the observer asked to stop before the list ended
                                           // (then total - handled files were never looked at)
    std::int64_t elapsedMs = 0;
    std::int64_t averageMs = 0; // elapsed / handled, truncated; 0 when nothing was handled
    std::string outputDir;      // the folder the summary names; always ends in '/'
    // Why what was written could not be confirmed to be on the disk at the end; empty when it is.
    std::string flushFailure;
};

// How the caller follows and steers a run. Every call happens on the caller's thread, in this
// order per file: StopRequested, PumpEvents, FileStarting, FileConverted (when it was read and
// converted), then FileFinished. Files replaced in place are committed in groups that share one
// flush to disk, and copies are written on another thread while the next files are converted,
// so their FileFinished (and that of every file after them) may come after later files'
// FileStarting; FileFinished calls always come in the order of the files.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    // Once, before the first file: the number of files.
    virtual void SetProgressMaximum(std::size_t /*total*/) {}
    // Tested at the top of every pass; true ends the run before that file is read.
    virtual bool StopRequested() { return false; }
    // Lets pending window events through (a click there may set the stop request; the file of
    // this pass is still converted).
    virtual void PumpEvents() {}
    // File index (1-based) of total is about to be read.
    virtual void FileStarting(std::size_t /*index*/, std::size_t /*total*/,
                              const std::string& /*path*/) {}
    // The file was read and converted; what happens to it next (written or not) is decided now.
    virtual void FileConverted(std::size_t /*index*/) {}
    // The same file is done: written, skipped or failed.
    virtual void FileFinished(std::size_t /*index*/, const FileOutcome& /*outcome*/) {}
    // A millisecond clock; a steady clock unless replaced (tests script it).
    virtual std::int64_t NowMs();
};

// Converts the files in order: read, convert the script, encode, and replace the destination
// atomically (it ends either as it was or completely written). A file that cannot be read,
// decoded or encoded safely is not written and is reported; so is, in place, a file whose
// conversion would lose characters (unless allowLossy), and an in-place file whose result equals
// its bytes is not rewritten at all. A file reached twice (through a link, or by two names) is
// converted once; in place, a file with several hard links is left alone, and so is one that
// changed or went away between reading and replacing. The output folder is made when the first
// file is written into it, so that a run that writes nothing makes nothing; it must be a folder
// of its own, not a link, and nothing is written through a link inside it. A link found by
// listing a folder is followed only to a file inside that folder. Never stops on a failure, never
// throws. The output folder is computed from the first file: its folder + "/转换结果/" with
// ResultSubfolder, else its folder + "/" (a path without '/' counts as being in "."). A file
// replaced in place is on the disk before it takes its original's place (one flush for a group
// of them); what was written into a folder is flushed once at the end (flushFailure says when
// that failed). With a backup suffix, a file is replaced only after its backup is written
// beside it. An empty list does nothing (total 0, outputDir "").
BatchSummary ConvertFiles(const std::vector<std::string>& paths, const ConversionOptions& options,
                          BatchObserver& observer, const std::string& root = {});
BatchSummary ConvertFiles(const std::vector<BatchFile>& files, const ConversionOptions& options,
                          BatchObserver& observer);

// The summary message: "转换完成，总 " N " 个文件,已转换 " written ",总耗时 " ... ",平均耗时 " ...
// "\r\n\r\n转换后的文件保存目录：" outputDir (only when something was written there); then lines
// for line breaks and charset declarations changed and for backups, a line with the number of
// in-place files left untouched as already right, one line for the files that needed nothing and
// one per kind of problem ("\r\n" + kind + count + up to five file names,
// each with its reason), and a line for each of up to five files that lost or would lose
// characters, saying what; then a line with the number of names made UTF-8 and one with up to
// five names left as they were, each with its reason.
std::string SummaryText(const BatchSummary& summary);

} // namespace qinghe::batch
