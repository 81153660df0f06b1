#include "cli/Cli.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "batch/BatchRun.h"
#include "batch/PathText.h"
#include "platform/AtomicWrite.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/Spool.h"
#include "platform/StandardFile.h"

namespace qinghe::cli {

namespace {

using batch::BatchFile;

constexpr int kExitOk = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

struct Named {
    const char* name;
    int value;
};
// Every encoding by its name here (the first of its value) and the usual other spellings, each
// compared in lower case without "-", "_" and spaces.
const Named kEncodings[] = {
    {"ansi", EncodingAnsi},
    {"gbk", EncodingAnsi},
    {"cp936", EncodingAnsi},
    {"936", EncodingAnsi},
    {"windows936", EncodingAnsi},
    {"gb2312", EncodingAnsi},
    {"utf8", EncodingUtf8},
    {"utf16le", EncodingUtf16Le},
    {"unicode", EncodingUtf16Le},
    {"utf16be", EncodingUtf16Be},
    {"unicodebigendian", EncodingUtf16Be},
    {"gb18030", EncodingGb18030},
    {"big5", EncodingBig5},
    {"cp950", EncodingBig5},
    {"950", EncodingBig5},
    {"sjis", EncodingShiftJis},
    {"shiftjis", EncodingShiftJis},
    {"cp932", EncodingShiftJis},
    {"932", EncodingShiftJis},
    {"windows31j", EncodingShiftJis},
    {"eucjp", EncodingEucJp},
    {"euckr", EncodingEucKr},
    {"cp949", EncodingEucKr},
    {"949", EncodingEucKr},
    {"uhc", EncodingEucKr},
};
const Named kInputEncodings[] = {{"auto", EncodingAuto}};
const Named kNameEncodings[] = {
    {"gbk", static_cast<int>(batch::NameEncoding::Gbk)},
    {"big5", static_cast<int>(batch::NameEncoding::Big5)},
    {"auto", static_cast<int>(batch::NameEncoding::Auto)},
};
const Named kOutputEncodings[] = {{"keep", EncodingAuto}};
const Named kLineEndings[] = {
    {"keep", static_cast<int>(engine::LineEnding::Keep)},
    {"crlf", static_cast<int>(engine::LineEnding::Crlf)},
    {"lf", static_cast<int>(engine::LineEnding::Lf)},
};
// --script's names: the mode, and the region of those that name one.
struct ScriptName {
    const char* name;
    ScriptMode mode;
    ScriptRegion region;
};
const ScriptName kScriptNames[] = {
    {"none", ScriptNone, ScriptRegion::Standard},
    {"s2t", SimplifiedToTraditional, ScriptRegion::Standard},
    {"t2s", TraditionalToSimplified, ScriptRegion::Standard},
    {"s2big5", SimplifiedToBig5, ScriptRegion::Standard},
    {"t2big5", TraditionalToBig5, ScriptRegion::Standard},
    {"big52s", Big5ToSimplified, ScriptRegion::Standard},
    {"big52t", Big5ToTraditional, ScriptRegion::Standard},
    {"s2twp", SimplifiedToTraditional, ScriptRegion::Taiwan},
    {"s2hk", SimplifiedToTraditional, ScriptRegion::HongKong},
    {"tw2sp", TraditionalToSimplified, ScriptRegion::Taiwan},
    {"hk2s", TraditionalToSimplified, ScriptRegion::HongKong},
};
const Named kRegions[] = {
    {"tw", static_cast<int>(ScriptRegion::Taiwan)},
    {"hk", static_cast<int>(ScriptRegion::HongKong)},
};

template <class Entry, std::size_t N>
const Entry* Find(const Entry (&table)[N], std::string_view name) {
    for (const Entry& entry : table) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

template <std::size_t N> int ValueOf(const Named (&table)[N], const std::string& name) {
    const Named* entry = Find(table, name);
    return entry != nullptr ? entry->value : table[0].value;
}

// "UTF-8", "utf_16LE", "Unicode big endian": lower case without "-", "_" and spaces.
std::string SpellingKey(std::string_view name) {
    std::string key;
    for (char c : name) {
        if (c != '-' && c != '_' && c != ' ') {
            key += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
    }
    return key;
}

// Turns any accepted spelling into the encoding's own name, with `special` ("auto" or "keep")
// besides; an empty message means accepted.
template <std::size_t N> CLI::Validator EncodingName(const Named (&special)[N]) {
    return CLI::Validator(
        [&special](std::string& value) -> std::string {
            const std::string key = SpellingKey(value);
            if (Find(special, key) != nullptr) {
                value = key;
                return {};
            }
            const Named* entry = Find(kEncodings, key);
            if (entry == nullptr) {
                return "不认识的编码：" + value;
            }
            for (const Named& first : kEncodings) {
                if (first.value == entry->value) {
                    value = first.name;
                    return {};
                }
            }
            return {};
        },
        ""); // no text of its own in the help, where the option's value is named already
}

// A name of table, or what says that it is none: "不认识的繁简转换方式：x2y".
template <class Entry, std::size_t N>
CLI::Validator NameIn(const Entry (&table)[N], const char* unknown) {
    return CLI::Validator(
        [&table, unknown](std::string& value) -> std::string {
            return Find(table, value) != nullptr ? std::string() : unknown + value;
        },
        "");
}

// The text after the first ": " of a message, or the whole message.
std::string AfterColon(const std::string& text) {
    const std::size_t colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

// The option a message starts with ("--to: ..."), or the whole message.
std::string BeforeColon(const std::string& text) {
    return text.substr(0, text.find(':'));
}

// Usage errors in Chinese: CLI11's own texts are English.
std::string UsageErrorText(const CLI::App* app, const CLI::Error& e) {
    const std::string what = e.what();
    // An option nobody knows is named before anything else: without it, a path that was meant to
    // follow it may be missing too.
    std::string unknown;
    for (const std::string& argument : app->remaining()) {
        if (argument.size() > 1 && argument.front() == '-') {
            unknown += (unknown.empty() ? "" : " ") + argument;
        }
    }
    std::string text;
    if (!unknown.empty()) {
        text = "未知选项：" + unknown;
    } else if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
        text = "缺少要转换的文件或文件夹";
    } else if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        text = "不认识的参数：" + AfterColon(what);
    } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        text = BeforeColon(what) + " 缺少值";
    } else if (dynamic_cast<const CLI::RequiresError*>(&e) != nullptr) {
        const std::size_t needs = what.find(" requires ");
        text = needs == std::string::npos
                   ? what
                   : what.substr(0, needs) + " 只能与 " + what.substr(needs + 10) + " 同用";
    } else if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
        const std::size_t excludes = what.find(" excludes ");
        text = excludes == std::string::npos
                   ? what
                   : what.substr(0, excludes) + " 与 " + what.substr(excludes + 10) + " 不能同用";
    } else if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr ||
               dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
        text = BeforeColon(what) + "：" + AfterColon(what); // our validators' texts are Chinese
    } else {
        text = what;
    }
    return "用法错误：" + text + "\n用 --help 查看用法。\n";
}

TextEncoding EncodingOf(const std::string& name) {
    const Named* entry = Find(kEncodings, name);
    return entry != nullptr ? static_cast<TextEncoding>(entry->value) : EncodingAuto;
}

const char* NameOf(TextEncoding encoding) {
    for (const Named& entry : kEncodings) {
        if (entry.value == encoding) {
            return entry.name;
        }
    }
    return "ansi";
}

struct Arguments {
    std::vector<std::string> paths;
    std::string from = "auto";
    std::string to = "keep";
    std::string script = "none";
    std::string region; // empty: none given
    std::string filter = "*.txt";
    std::string outputDir;
    bool recursive = false;
    bool inPlace = false;
    bool detect = false;
    bool quiet = false;
    bool verbose = false;
    bool utf8 = false;
    bool mark = false;
    bool noMark = false;
    std::string eol = "keep";
    bool keepDeclarations = false;
    std::string backup; // the backup suffix; empty: no backup
    bool allowLossy = false;
    bool allowMetadataLoss = false;
    bool keepTime = false;
    bool dryRun = false;
    std::string renameFrom; // empty: names are left as they are
};

struct Collector {
    Collector(const Arguments& given, std::ostream& errors) : args(given), err(errors) {}
    const Arguments& args;
    std::ostream& err;
    std::size_t unreadable = 0; // folders that could not be looked into, each told on err
    std::vector<std::string> unreadableNames; // up to five of them, with why, for the summary
    std::string skipFolder; // the explicit output folder: its files are results, not inputs
    std::set<std::string> seen;
    std::vector<BatchFile> files;

    void Add(const std::string& path, std::string outputName, std::string root = {},
             unsigned long long inode = 0) {
        if (seen.insert(path).second) {
            files.push_back({path, std::move(outputName), std::move(root), inode});
        }
    }

    // How many matching files the folder holds (below it too, when recursive), whether or not
    // they were taken already. The tree is walked by handle, a folder at a time below the one
    // before, so that no link is followed into it and its depth has no limit; below is the path
    // from root to folder.
    std::size_t AddFolder(const std::string& root, const platform::OpenFolder& folder,
                          const std::string& below) {
        // The separator between root and the names below it (the root of a drive has its own).
        const bool rootEndsInSeparator =
            platform::kSeparators.find(root.back()) != std::string_view::npos;
        const std::string base =
            root + (rootEndsInSeparator ? "" : std::string(1, platform::kSeparator));
        auto relative = [&](const std::string& name) {
            return below.empty() ? name : below + platform::kSeparator + name;
        };
        const auto files = platform::ListFiles(folder, args.filter);
        const auto folders =
            args.recursive ? platform::ListFolders(folder) : std::vector<std::string>{};
        if (!folder.Listable() || !files || !folders) {
            const std::string why = !folder.Valid()     ? folder.Why()
                                    : folder.Listable() ? "读取失败"
                                                        : "没有权限";
            err << "跳过文件夹 " << batch::PrintablePath(below.empty() ? root : base + below)
                << "：无法打开，" << why << "\n";
            if (++unreadable <= 5) {
                unreadableNames.push_back(batch::PrintablePath(below.empty() ? root : below) +
                                          "（" + why + "）");
            }
            return 0;
        }
        std::size_t matching = 0;
        for (const platform::FolderEntry& entry : *files) {
            const std::string name = relative(entry.name);
            const bool real = entry.kind == platform::FolderEntry::File;
            Add(base + name, name, root, real ? entry.inode : 0);
            ++matching;
        }
        for (const std::string& sub : *folders) {
            const bool earlierResults =
                !args.inPlace && args.outputDir.empty() && sub == batch::kResultFolderName;
            if (earlierResults || base + relative(sub) == skipFolder) {
                continue;
            }
            matching += AddFolder(root, folder.Child(sub), relative(sub));
        }
        return matching;
    }
};

// A progress line on the terminal once a run takes longer than a second (ProgressLine).
class CliObserver : public batch::BatchObserver {
public:
    // A dry run's report goes to out, a line for every file (for problems only when quiet);
    // otherwise only problems are told, on err.
    CliObserver(std::ostream& out, std::ostream& err, Progress progress, bool dryRun, bool quiet)
        : out_(out), err_(err), progress_(progress), dryRun_(dryRun), quiet_(quiet) {}

    void SetProgressMaximum(std::size_t) override { start_ = NowMs(); }

    void FileStarting(std::size_t index, std::size_t total, const std::string& path) override {
        constexpr std::int64_t kQuietMs = 1000; // a quick run needs no progress
        const std::int64_t elapsed = progress_ != Progress::None ? NowMs() - start_ : 0;
        if (elapsed < kQuietMs) {
            return;
        }
        const std::string line = ProgressLine(
            index, total, batch::PrintablePath(batch::FileNamePart(path)), bytesDone_, elapsed);
        err_ << ProgressUpdate(shown_, line, progress_ == Progress::Escapes) << std::flush;
        shown_ = line;
    }

    void FileFinished(std::size_t, const batch::FileOutcome& outcome) override {
        bytesDone_ += outcome.bytes;
        if (dryRun_) {
            ClearLine();
            Foretell(outcome);
            return;
        }
        if (batch::NeedsNothing(outcome.problem)) {
            return; // nothing wrong: the summary names them
        }
        if (outcome.written && !outcome.lossy()) {
            if (!outcome.reason.empty()) {
                ClearLine();
                err_ << "注意 " << batch::PrintablePath(outcome.destination) << "："
                     << outcome.reason << "\n";
            }
            return;
        }
        ClearLine();
        if (outcome.written) {
            err_ << "有损 " << batch::PrintablePath(outcome.path) << "："
                 << batch::LossText(outcome.losses) << "\n";
        } else if (outcome.problem == batch::FileProblem::WouldLoseCharacters) {
            err_ << "跳过 " << batch::PrintablePath(outcome.path) << "：" << outcome.reason << "："
                 << batch::LossText(outcome.losses) << "（加 --allow-lossy 可照样改写）\n";
        } else {
            err_ << (batch::IsSkip(outcome.problem) ? "跳过 " : "失败 ")
                 << batch::PrintablePath(outcome.path) << "：" << outcome.reason << "\n";
        }
    }

    // What a real run would do with the file, on one line.
    void Foretell(const batch::FileOutcome& outcome) {
        if (quiet_ &&
            ((outcome.written && !outcome.lossy()) || batch::NeedsNothing(outcome.problem))) {
            return;
        }
        if (outcome.unchanged) {
            out_ << "不变\t" << batch::PrintablePath(outcome.path) << "\n";
        } else if (batch::NeedsNothing(outcome.problem)) {
            out_ << "无需转换\t" << batch::PrintablePath(outcome.path) << "：" << outcome.reason
                 << "\n";
        } else if (outcome.written && outcome.lossy()) {
            out_ << "有损\t" << batch::PrintablePath(outcome.destination) << "："
                 << batch::LossText(outcome.losses) << "\n";
        } else if (outcome.written) {
            out_ << "写入\t" << batch::PrintablePath(outcome.destination) << "\n";
        } else {
            out_ << (batch::IsSkip(outcome.problem) ? "跳过\t" : "失败\t")
                 << batch::PrintablePath(outcome.path) << "：" << outcome.reason;
            if (outcome.lossy()) {
                out_ << "：" << batch::LossText(outcome.losses);
            }
            out_ << "\n";
        }
    }

    // What became of the names that are not UTF-8: each rename on out ("已改名", in a dry run
    // "改名"), unless quiet; each name left as it was on err, in a dry run on out as Foretell's.
    void TellNames(const batch::BatchSummary& summary) {
        ClearLine();
        // Also in a real run: the only record of what a name was.
        for (const batch::Renaming& name : summary.renamed) {
            if (!quiet_) {
                out_ << (dryRun_ ? "改名\t" : "已改名\t") << batch::PrintablePath(name.path)
                     << " -> " << batch::PrintablePath(name.to) << "\n";
            }
        }
        for (const batch::Renaming& name : summary.notRenamed) {
            (dryRun_ ? out_ << "未改名\t" : err_ << "未改名 ")
                << batch::PrintablePath(name.path) << "：" << name.reason << "\n";
        }
    }

    void ClearLine() {
        if (!shown_.empty()) {
            err_ << ProgressUpdate(shown_, "", progress_ == Progress::Escapes) << std::flush;
            shown_.clear();
        }
    }

private:
    std::ostream& out_;
    std::ostream& err_;
    Progress progress_;
    bool dryRun_;
    bool quiet_;
    std::string shown_; // the progress line on the terminal
    std::int64_t start_ = 0;
    std::uint64_t bytesDone_ = 0;
};

// Whether a character takes two columns on a terminal: East Asian wide and full-width ones (Hangul
// jamo, CJK punctuation, kana and ideographs, Hangul syllables, full-width forms, the ideographs
// beyond the first plane) and the emoji that terminals draw as wide.
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The summary for a terminal: line feeds only.
std::string WithLineFeeds(std::string text) {
    std::string::size_type at;
    while ((at = text.find("\r\n")) != std::string::npos) {
        text.erase(at, 1);
    }
    return text;
}

void ReportProblem(std::ostream& err, const std::string& path, FileProblem problem,
                   const std::string& reason) {
    err << (batch::IsSkip(problem) ? "跳过 " : "失败 ") << batch::PrintablePath(path) << "："
        << reason << "\n";
}

// Standard input as the engine reads it: the regular file itself, in place, or the stream as it
// was read into a spool.
class InputSource : public engine::ByteSource {
public:
    InputSource(platform::StandardInputFile& file, platform::Spool& spool)
        : file_(file), spool_(spool) {}
    std::uint64_t Size() const override { return file_.Valid() ? file_.Size() : spool_.Size(); }
    bool Read(std::uint64_t offset, std::size_t count, std::string& out) override {
        return file_.Valid() ? file_.ReadAt(offset, count, out) : spool_.Read(offset, count, out);
    }
    const platform::Reason& Why() const { return file_.Valid() ? file_.Why() : spool_.Why(); }

private:
    platform::StandardInputFile& file_;
    platform::Spool& spool_;
};

// Where the engine writes its output: straight into standard output's regular file, into a spool,
// or nowhere.
class OutputSink : public engine::ByteSink {
public:
    OutputSink(platform::StandardOutputFile& file, platform::Spool* spool)
        : file_(file), spool_(spool) {}
    bool Append(std::string_view bytes) override {
        return file_.Valid() ? file_.Append(bytes) : spool_ == nullptr || spool_->Append(bytes);
    }
    bool Restart() override {
        return file_.Valid() ? file_.Restart() : spool_ == nullptr || spool_->Clear();
    }
    const platform::Reason& Why() const { return file_.Valid() ? file_.Why() : spool_->Why(); }

private:
    platform::StandardOutputFile& file_;
    platform::Spool* spool_;
};

// How much of standard input is read, and of a result written, at a time.
constexpr std::size_t kStreamPiece = engine::kStreamPiece;

// The rest of a stream into the spool; false when a read failed (the spool tells nothing) or the
// spool could not keep it (the spool tells why).
bool ReadAll(std::istream& in, platform::Spool& spool) {
    std::string piece(kStreamPiece, '\0');
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        if (!spool.Append(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())))) {
            return false;
        }
    }
    return !in.bad();
}

// Standard input when it is the process's own and a regular file: read in place, not spooled.
platform::StandardInputFile InputFileOf(bool processStreams) {
    return processStreams ? platform::StandardInputFile::Open() : platform::StandardInputFile();
}

constexpr const char* kChangedWhileRead = "文件在读取期间被改动";

// "-": standard input to standard output, converted in pieces, as a file is, in memory that does
// not grow with it. Nothing is written unless all of it converted: a failed read (a part of the
// input must never be converted as if it were the whole) or a conversion that fails midway leaves
// standard output as it was. Each goes through a spool, save where the process's own stream is a
// regular file: the input is then read in place (and must not change meanwhile), and the result
// goes straight into the output file and is cut off again when the conversion fails.
int ConvertStream(const batch::ConversionOptions& options, std::istream& in, std::ostream& out,
                  std::ostream& err, bool processStreams) {
    platform::StandardInputFile inputFile = InputFileOf(processStreams);
    platform::Spool inputSpool;
    if (!inputFile.Valid() && !ReadAll(in, inputSpool)) {
        err << "无法完整读取标准输入"
            << (inputSpool.Why().empty() ? "" : "（" + inputSpool.Why() + "）") << "\n";
        return kExitProblems;
    }
    platform::StandardOutputFile outputFile =
        processStreams ? platform::StandardOutputFile::Open() : platform::StandardOutputFile();
    platform::Spool outputSpool;
    InputSource input(inputFile, inputSpool);
    OutputSink output(outputFile, &outputSpool);
    const engine::StreamedConversion streamed =
        engine::ConvertStream(input, batch::RequestOf(options), output);
    const engine::Conversion& converted = streamed.conversion;
    if (inputFile.Valid()) {
        inputFile.SkipToEnd();
    }
    // A failure after part of the result went into the output file takes that part out again,
    // before it is told: standard error may go into the same file.
    auto cut = [&](const std::string& message) {
        const bool done = !outputFile.Valid() || outputFile.Restart();
        err << message;
        if (!done) {
            err << "失败 -：无法去掉已写入标准输出的部分（" << outputFile.Why() << "）\n";
        }
        return done;
    };
    auto failed = [&](const std::string& message) {
        cut(message);
        return kExitProblems;
    };
    if (streamed.readFailed) {
        return failed("无法完整读取标准输入（" + input.Why() + "）\n");
    }
    if (inputFile.Valid() && !inputFile.Unchanged()) {
        return failed("无法完整读取标准输入（" + std::string(kChangedWhileRead) + "）\n");
    }
    if (streamed.writeFailed) {
        return failed(
            (outputFile.Valid() ? "失败 -：无法写入标准输出（" : "失败 -：无法暂存转换结果（") +
            output.Why() + "）\n");
    }
    if (batch::NeedsNothing(converted.problem)) {
        // Empty input: empty output, as nothing else says the same text.
        return cut("") ? kExitOk : kExitProblems;
    }
    if (converted.problem != batch::FileProblem::None) {
        std::ostringstream problem;
        ReportProblem(problem, "-", converted.problem, batch::ReasonOf(converted));
        return failed(problem.str());
    }
    // The converted bytes as they are: the process's own out is for its text, which Windows may
    // want in another code page (platform::StandardOutput).
    std::ostream& bytes = processStreams ? platform::StandardOutputBytes() : out;
    std::string piece;
    for (std::uint64_t at = 0; !outputFile.Valid() && at < outputSpool.Size() && bytes;
         at += piece.size()) {
        if (!outputSpool.Read(at, kStreamPiece, piece)) {
            err << "失败 -：无法读回转换结果（" << outputSpool.Why() << "）\n";
            return kExitProblems;
        }
        bytes.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    bytes.flush();
    if (converted.lossy()) {
        err << "有损 -：" << batch::LossText(converted.losses) << "\n";
    }
    return bytes && !converted.lossy() ? kExitOk : kExitProblems;
}

// A text's byte-order mark and line breaks, as --detect -v tells them: "bom crlf", "no-bom lf";
// line breaks "mixed" when there are several kinds, "none" without any. Fed in order, a piece at
// a time.
class TextForm {
public:
    explicit TextForm(TextEncoding encoding)
        : encoding_(encoding),
          unit_(encoding == EncodingUtf16Le || encoding == EncodingUtf16Be ? 2 : 1) {}

    void Add(std::string_view bytes) {
        for (const char byte : bytes) {
            if (head_.size() < 3) {
                head_ += byte;
            }
            unitBytes_[filled_++] = static_cast<unsigned char>(byte);
            if (filled_ < unit_) {
                continue;
            }
            filled_ = 0;
            const unsigned code = unit_ == 1 ? unitBytes_[0]
                                  : encoding_ == EncodingUtf16Be
                                      ? unitBytes_[0] << 8 | unitBytes_[1]
                                      : unitBytes_[1] << 8 | unitBytes_[0];
            if (code == '\n') {
                ++(afterCr_ ? crlf_ : lf_);
            } else if (afterCr_) {
                ++cr_;
            }
            afterCr_ = code == '\r';
        }
    }

    std::string Words() const {
        const std::string_view head = head_;
        const bool mark = encoding_ == EncodingUtf8      ? head.starts_with("\xEF\xBB\xBF")
                          : encoding_ == EncodingUtf16Le ? head.starts_with("\xFF\xFE")
                          : encoding_ == EncodingUtf16Be ? head.starts_with("\xFE\xFF")
                                                         : false;
        const std::uint64_t cr = cr_ + (afterCr_ ? 1 : 0);
        const int kinds = (crlf_ > 0) + (lf_ > 0) + (cr > 0);
        const char* breaks = kinds == 0  ? "none"
                             : kinds > 1 ? "mixed"
                             : crlf_ > 0 ? "crlf"
                             : lf_ > 0   ? "lf"
                                         : "cr";
        return std::string(mark ? "bom " : "no-bom ") + breaks;
    }

private:
    TextEncoding encoding_;
    std::size_t unit_;
    unsigned char unitBytes_[2] = {};
    std::size_t filled_ = 0;
    std::string head_;
    std::uint64_t crlf_ = 0, lf_ = 0, cr_ = 0;
    bool afterCr_ = false;
};

// Standard input converted into nothing, for what --detect tells of it; with form, its mark and
// line breaks too.
batch::ListedConversion ConvertInput(std::istream& in, const batch::ConversionOptions& options,
                                     bool processStreams, std::string* form) {
    platform::StandardInputFile inputFile = InputFileOf(processStreams);
    platform::Spool inputSpool;
    platform::StandardOutputFile nowhere;
    InputSource input(inputFile, inputSpool);
    OutputSink output(nowhere, nullptr);
    const bool read = inputFile.Valid() || ReadAll(in, inputSpool);
    engine::StreamedConversion streamed;
    if (read) {
        streamed = engine::ConvertStream(input, batch::RequestOf(options), output);
    }
    bool readAgain = true;
    if (read && !streamed.readFailed && form != nullptr) {
        TextForm text(streamed.conversion.readEncoding);
        std::string piece;
        for (std::uint64_t at = 0; readAgain && at < input.Size(); at += piece.size()) {
            readAgain = input.Read(at, kStreamPiece, piece) && !piece.empty();
            text.Add(piece);
        }
        *form = text.Words();
    }
    if (inputFile.Valid()) {
        inputFile.SkipToEnd();
    }
    const bool changed = inputFile.Valid() && !inputFile.Unchanged();
    batch::ListedConversion result;
    if (read && readAgain && !streamed.readFailed && !changed) {
        result.conversion = std::move(streamed.conversion);
        result.reason = batch::ReasonOf(result.conversion);
        return result;
    }
    result.conversion.problem = batch::FileProblem::CannotOpen;
    const std::string why = changed ? kChangedWhileRead : input.Why();
    result.reason =
        batch::ProblemText(batch::FileProblem::CannotOpen) + (why.empty() ? "" : "，" + why);
    return result;
}

// What --detect says of one file, before the tab and its path: the encoding it would be read in
// and how sure detection is ("big5 0.97", with form after it), or why a run would not convert it:
// "empty", "binary", "unsure" and the reason, "unreadable" and the reason.
std::string Verdict(const batch::ListedConversion& listed, const std::string& form) {
    const engine::Conversion& converted = listed.conversion;
    switch (converted.problem) {
    case batch::FileProblem::None: {
        char confidence[16];
        std::snprintf(confidence, sizeof confidence, "%.2f", converted.confidence);
        return std::string(NameOf(converted.readEncoding)) + " " + confidence +
               (form.empty() ? "" : " " + form);
    }
    case batch::FileProblem::EmptyText:
        return "empty";
    case batch::FileProblem::NotText:
        return "binary";
    case batch::FileProblem::UnknownEncoding:
        return "unsure " + listed.reason;
    default:
        return "unreadable " + listed.reason;
    }
}

// One line per file: its verdict, a tab, its path. What a run would skip is also told on err as
// the run tells it, and makes the status 1.
int Detect(const std::vector<BatchFile>& files, const batch::ConversionOptions& options,
           bool verbose, std::istream& in, std::ostream& out, std::ostream& err,
           bool processStreams) {
    int status = kExitOk;
    for (const BatchFile& file : files) {
        std::string form;
        batch::ListedConversion listed;
        if (file.path == "-") {
            listed = ConvertInput(in, options, processStreams, verbose ? &form : nullptr);
        } else {
            listed = batch::ConvertListedFile(file, options, verbose);
            if (verbose && listed.conversion.problem == batch::FileProblem::None) {
                TextForm text(listed.conversion.readEncoding);
                text.Add(listed.bytes);
                form = text.Words();
            }
        }
        const FileProblem problem = listed.conversion.problem;
        out << Verdict(listed, form) << "\t" << batch::PrintablePath(file.path) << "\n";
        if (problem != batch::FileProblem::None && !batch::NeedsNothing(problem)) {
            ReportProblem(err, file.path, problem, listed.reason);
            status = kExitProblems;
        }
    }
    out.flush();
    return out ? status : kExitProblems; // the lines are the result: losing them is a failure
}

// The examples' patterns and paths as this system's shell takes them: cmd.exe passes single quotes
// on as part of the word, so on Windows patterns are in double quotes and paths have "\".
struct ShellForms {
    const char* quote;
    const char* separator;
    const char* site; // a folder of web pages
};
#ifdef _WIN32
constexpr ShellForms kShell = {"\"", "\\", "D:\\文档\\旧网页"};
#else
constexpr ShellForms kShell = {"'", "/", "~/文档/旧网页"};
#endif

// The help's last words: what the exit codes mean, and examples.
std::string Footer() {
    const std::string q = kShell.quote;
    const std::string sep = kShell.separator;
    const std::string site = kShell.site;
    const std::string lines[] = {
        "退出码：0 每个文件都已准确写入（或识别），或已是所要的结果，或无需转换（为空的文件、"
        "本次已处理过的文件的链接）；1 有文件被跳过、失败、丢失了字符，有名称未能改为 UTF-8，"
        "或没有找到文件；"
        "2 用法错误。",
        "",
        "示例：",
        "  把 docs 中的 *.txt 转为 UTF-8，写入 docs" + sep + "转换结果" + sep + "：",
        "    qinghe-cli --to utf8 docs",
        "  直接改写 " + site + " 及其子文件夹中的网页，改写前把原文件备份为 *.bak：",
        "    qinghe-cli --to utf8 --in-place --backup -r -f " + q + "*.htm*" + q + " " + site,
        "  简体转繁体并存为 UTF-8，写入 out" + sep + "：",
        "    qinghe-cli --script s2t --to utf8 -o out a.txt b.txt",
        "  直接改写 old 及其子文件夹中的 *.txt，文件名和文件夹名由 GBK 改为 UTF-8：",
        "    qinghe-cli --to utf8 --in-place --rename-from gbk -r old",
        "  列出每个文件读入时的编码：",
        "    qinghe-cli --detect -r -f " + q + "*" + q + " docs",
        "  从标准输入转换到标准输出：",
        "    qinghe-cli --to utf8 - < gbk.txt > utf8.txt",
    };
    std::string footer;
    for (const std::string& line : lines) {
        footer += (footer.empty() ? "" : "\n") + line;
    }
    return footer;
}

// The help in Chinese throughout, CLI11's own words and marks too: headings end in "：", values
// have Chinese placeholders (their type names: 编码, 文件夹), what an option needs or excludes
// reads "须与 --in-place 同用", and a flag that may be given a value is named as it is typed
// (--backup[=后缀], not --backup{.bak}). Descriptions are lined up by the columns the text takes
// on the screen, where a Chinese character takes two, not by its bytes.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App*, std::string name) const override {
        return "用法：" + name + " [选项] 路径...\n";
    }

    std::string make_group(std::string group, bool positional,
                           std::vector<const CLI::Option*> options) const override {
        std::string text = "\n" + group + "：\n";
        for (const CLI::Option* option : options) {
            text += make_option(option, positional);
        }
        return text;
    }

    std::string make_option(const CLI::Option* option, bool positional) const override {
        const std::string name = "  " + (positional ? "路径...（必需）" : Named(option));
        const std::size_t column = get_column_width();
        const std::size_t width = DisplayWidth(name);
        std::string text = name + (width < column ? std::string(column - width, ' ')
                                                  : "\n" + std::string(column, ' '));
        for (const char c : option->get_description()) {
            text += c;
            if (c == '\n') {
                text += std::string(column, ' ');
            }
        }
        return text + "\n";
    }

private:
    // "--from 编码=auto", "--backup[=后缀] 须与 --in-place 同用".
    static std::string Named(const CLI::Option* option) {
        const std::string names = option->get_name(false, true);
        std::string text = names.substr(0, names.find('{'));
        const std::string& type = option->get_type_name();
        if (option->get_type_size() != 0 && !type.empty()) {
            text += (type.front() == '[' ? "" : " ") + type;
        }
        if (option->get_type_size() != 0 && !option->get_default_str().empty()) {
            text += "=" + option->get_default_str();
        }
        text += Others(" 须与 ", option->get_needs());
        text += Others(" 不能与 ", option->get_excludes());
        return text;
    }

    static std::string Others(const char* relation, const std::set<CLI::Option*>& others) {
        std::string text;
        for (const CLI::Option* other : others) {
            text += (text.empty() ? relation : "、") + other->get_name();
        }
        return text.empty() ? text : text + " 同用";
    }
};

// The program's description, the help's own words, and its flags and footer.
void DescribeProgram(CLI::App& app) {
    app.description("青禾·文件编码转换器（命令行）：批量转换文本文件的编码（ANSI 即 GBK、UTF-8、"
                    "UTF-16），可同时做简体、繁体与 Big5 之间的转换。\n"
                    "每个文件要么完整转换，要么保持原样；无法安全转换的文件不写入，并逐一报告。");
    // The help's own words in Chinese too.
    const auto formatter = std::make_shared<HelpFormatter>();
    app.formatter(formatter);
    formatter->label("Positionals", "参数");
    app.option_defaults()->group("选项");
    app.set_help_flag("-h,--help", "显示本帮助并退出");
    app.set_version_flag("-V,--version", "qinghe-cli " QINGHE_VERSION "（青禾·文件编码转换器）",
                         "显示版本并退出");
    app.failure_message(UsageErrorText);
    app.footer(Footer());
}

// What is converted and how: the paths, the encodings, what may be lost, the script conversion.
void AddConversionOptions(CLI::App& app, Arguments& args) {
    app.add_option("PATH", args.paths,
                   "要转换的文件或文件夹；文件夹取其中与 --filter 匹配的文件。\n"
                   "单独一个 \"-\" 表示从标准输入读、向标准输出写。")
        ->required();
    app.add_option(
           "--from", args.from,
           "输入编码：auto 自动识别（字节顺序标记、网页的 UTF-8 声明，再从内容识别 "
           "UTF-8、UTF-16、GBK、Big5、Shift_JIS、EUC-JP、EUC-KR；无法确定或是其他编码的"
           "文件不转换并报告）、ansi（即 gbk、cp936）、utf8、utf16le（即 unicode）、utf16be、"
           "gb18030、big5、sjis（即 shift-jis、cp932）、euc-jp、euc-kr（即 cp949）；"
           "大小写和“-”“_”随意")
        ->type_name("编码")
        ->transform(EncodingName(kInputEncodings))
        ->capture_default_str();
    app.add_option("--to", args.to,
                   "输出编码：keep 保留读入时的编码（连同有无字节顺序标记）、ansi、utf8、utf16le、"
                   "utf16be、gb18030、big5、sjis、euc-jp、euc-kr（写不下的字符同 ansi 一样处理）")
        ->type_name("编码")
        ->transform(EncodingName(kOutputEncodings))
        ->capture_default_str();
    const std::string asFileHad = "原是 UTF-8 或 UTF-16 的文件照原样，有就有，无就无；从 ANSI、"
                                  "GB18030、Big5、Shift_JIS、EUC-JP、EUC-KR 转来的不带";
    auto* mark = app.add_flag("--bom", args.mark,
                              "所选的 UTF-8、UTF-16 输出带字节顺序标记（EF BB BF、FF FE、FE FF）。"
                              "--bom 和 --no-bom 都不给时：" +
                                  std::string(batch::kSystemMark == engine::MarkChoice::With
                                                  ? "带标记（Windows 的习惯）"
                                                  : asFileHad));
    app.add_flag("--no-bom", args.noMark, "所选的 UTF-8、UTF-16 输出不带字节顺序标记")
        ->excludes(mark);
    app.add_option("--eol", args.eol,
                   "换行符：keep 保持原样、crlf 都写成 CR LF（Windows 的习惯）、lf 都写成 LF"
                   "（Linux 的习惯）；单独的 CR 和混用的换行一并改写。只改了换行的文件也算作转换")
        ->type_name("换行")
        ->check(NameIn(kLineEndings, "不认识的换行符："))
        ->capture_default_str();
    app.add_flag("--keep-declarations", args.keepDeclarations,
                 "网页、XML、CSS 文件写成另一编码时，其中的编码声明（<meta charset>、"
                 "<?xml encoding?>、@charset）照旧不改；默认改为新的编码并报告");
    app.add_flag("--allow-lossy", args.allowLossy,
                 "直接改写时，即使有字符无法用输出编码表示（写成“?”）也照样改写；"
                 "默认保留这样的文件不动并报告");
    app.add_flag("--allow-metadata-loss", args.allowMetadataLoss,
                 "直接改写时，即使无法保留文件的所有者、ACL 或扩展属性（如不是文件的所有者）"
                 "也照样改写；默认保留这样的文件不动并报告");
    app.add_option("--script", args.script,
                   "繁简转换：none 不转换、s2t 简体到繁体、t2s 繁体到简体、s2big5 简体到 Big5、"
                   "t2big5 繁体到 Big5、big52s Big5 到简体、big52t Big5 到繁体（后两种把 ANSI 文件"
                   "当作 Big5 读入；自动识别为 GBK 的文件不转换）；带地区的：s2twp 简体到繁体并用"
                   "台湾的字形和用语（如 软件→軟體）、s2hk 简体到香港的繁体字形、tw2sp 台湾繁体及"
                   "用语到大陆简体、hk2s 香港繁体到简体")
        ->type_name("方式")
        ->check(NameIn(kScriptNames, "不认识的繁简转换方式："))
        ->capture_default_str();
    app.add_option("--region", args.region,
                   "--script 为 s2t、t2s、s2big5、big52s 时所依的地区：tw 台湾的字形和用语"
                   "（s2t 同 s2twp）、hk 香港的字形（s2t 同 s2hk）；不给时为通用的繁体字形，"
                   "不改用语")
        ->type_name("地区")
        ->check(NameIn(kRegions, "不认识的地区："));
}

// Which files of a folder, where results go, and what the run does and tells.
void AddRunOptions(CLI::App& app, Arguments& args) {
    app.add_option("-f,--filter", args.filter,
                   "文件夹中要转换的文件的通配符（不区分大小写；多个用“;”分隔，如 "
                   "\"*.txt;*.htm*\"；\"*\" 或 \"*.*\" 表示全部）")
        ->type_name("通配符")
        ->capture_default_str();
    app.add_flag("--keep-time", args.keepTime, "写入的文件保留源文件的修改时间");
    app.add_flag("-n,--dry-run", args.dryRun,
                 "预演：读入并转换每个文件，但不写入任何文件；逐个文件说明会怎样（写入、不变、"
                 "有损及其字符、跳过及其原因）");
    app.add_flag("-r,--recursive", args.recursive, "也转换子文件夹中的文件（不进入文件夹链接）");
    auto* outputDir = app.add_option("-o,--output-dir", args.outputDir,
                                     "把结果写入这个文件夹（保留文件夹内的相对路径）；"
                                     "默认写入第一个文件旁的“转换结果”文件夹")
                          ->type_name("文件夹");
    auto* inPlace =
        app.add_flag("-i,--in-place", args.inPlace, "直接改写源文件")->excludes(outputDir);
    app.add_flag(std::string("--backup{") + batch::kBackupSuffix + "}", args.backup,
                 "直接改写时，先把每个要改写的文件原样备份在旁边，文件名加上后缀"
                 "（--backup=后缀；只写 --backup 时为 .bak）；同名文件已存在且内容不同时，"
                 "该文件不改写并报告")
        ->type_name("[=后缀]")
        ->needs(inPlace);
    auto* detect = app.add_flag(
        "--detect", args.detect,
        "不写任何文件，每个文件输出一行：读入时所用的编码和识别的把握（0 到 1）、制表符、"
        "路径；不转换的文件输出 empty（为空）、binary（含有二进制内容）、unsure 及原因"
        "（无法确定编码）或 unreadable 及原因（无法读取）。也可用于标准输入 "
        "\"-\"");
    app.add_option("--rename-from", args.renameFrom,
                   "把不是 UTF-8 的文件名和文件夹名（旧压缩包中常见，显示为乱码）按此编码读出并"
                   "改为 UTF-8：gbk、big5，或 auto（这些名称合起来、且每个名称单独识别都确定是 GBK "
                   "或 Big5 时才改）。"
                   "直接改写时改名文件及其所在的子文件夹；写入文件夹时结果直接取新名称。新名称"
                   "已存在、是链接或无法读出的名称不改并报告")
        ->type_name("编码")
        ->check(NameIn(kNameEncodings, "不认识的文件名编码："))
        ->excludes(detect);
    app.add_flag("-v,--verbose", args.verbose,
                 "与 --detect 同用：编码之后再输出有无字节顺序标记（bom、no-bom）和换行符"
                 "（crlf、lf、cr，几种都有为 mixed，没有换行为 none）");
    app.add_flag("-q,--quiet", args.quiet, "只输出问题（跳过、失败、有损的文件）");
    // Read as soon as it is met, so that the help and usage errors follow it (RunCliUnguarded).
    app.add_flag("--utf8", args.utf8,
                 "输出到文件或管道的文字用 UTF-8。Windows 上默认用控制台的代码页（没有控制台时"
                 "用 ANSI 代码页），如 936 即 GBK，代码页中没有的字符写成它的 Unicode 码位，如 "
                 "<U+00E9>；其他系统上总是 UTF-8。\"-\" 转换所得的内容照原样输出，不受影响")
        ->trigger_on_parse();
}

// The command line, as the help tells it.
void Describe(CLI::App& app, Arguments& args) {
    DescribeProgram(app);
    AddConversionOptions(app, args);
    AddRunOptions(app, args);
}

// How files are converted, as the arguments say; where results go comes with the files.
batch::ConversionOptions OptionsOf(const Arguments& args) {
    batch::ConversionOptions options;
    options.inputEncoding = EncodingOf(args.from);
    options.outputEncoding = EncodingOf(args.to);
    const ScriptChoice script = ScriptChoiceOf(args.script, args.region).value_or(ScriptChoice{});
    options.scriptMode = script.mode;
    options.scriptRegion = script.region;
    options.mark = args.mark     ? engine::MarkChoice::With
                   : args.noMark ? engine::MarkChoice::Without
                                 : batch::kSystemMark;
    options.lineEnding = static_cast<engine::LineEnding>(ValueOf(kLineEndings, args.eol));
    options.keepDeclarations = args.keepDeclarations;
    options.allowLossy = args.allowLossy;
    options.allowMetadataLoss = args.allowMetadataLoss;
    options.keepTime = args.keepTime;
    options.dryRun = args.dryRun;
    options.backupSuffix = args.backup;
    if (!args.renameFrom.empty()) {
        options.renameFrom =
            static_cast<batch::NameEncoding>(ValueOf(kNameEncodings, args.renameFrom));
    }
    return options;
}

// "-": standard input, converted to standard output or detected; nothing else goes with it.
int RunOnStreams(const Arguments& args, const batch::ConversionOptions& options, std::istream& in,
                 std::ostream& out, std::ostream& err, bool processStreams) {
    if (args.paths.size() > 1 || args.inPlace || !args.outputDir.empty() || args.dryRun ||
        !args.renameFrom.empty()) {
        err << "用法错误：\"-\" 只能单独使用，且不能与 --in-place、--output-dir、--dry-run、"
               "--rename-from 同用\n";
        return kExitUsage;
    }
    return args.detect ? Detect({{"-", {}}}, options, args.verbose, in, out, err, processStreams)
                       : ConvertStream(options, in, out, err, processStreams);
}

// The files the paths name: a folder's matching files, anything else as it is. Returns the
// folder given first that has files (the default result folder goes into it), or "".
std::string CollectFiles(const Arguments& args, Collector& collector, std::ostream& err) {
    if (!args.outputDir.empty()) {
        collector.skipFolder = platform::CleanPath(args.outputDir);
    }
    std::string firstFolder;
    for (const std::string& given : args.paths) {
        std::string path = platform::CleanPath(given);
        if (platform::IsFolder(path)) {
            const bool noneYet = collector.files.empty();
            const std::size_t unreadable = collector.unreadable;
            if (collector.AddFolder(path, platform::OpenFolder::Open(path), {}) == 0 &&
                collector.unreadable == unreadable) {
                err << "注意 " << batch::PrintablePath(path) << "：没有找到与 " << args.filter
                    << " 匹配的文件\n";
            }
            if (noneYet && !collector.files.empty()) {
                firstFolder = path;
            }
        } else {
            // Anything else goes to the run, which reports what it cannot read.
            collector.Add(path, batch::FileNamePart(path));
        }
    }
    return firstFolder;
}

// Where results go: the output folder asked for, else the result folder in the folder given
// first, else one beside each file; in place, the files themselves.
void ChooseDestination(const Arguments& args, const std::string& firstFolder,
                       batch::ConversionOptions& options) {
    if (!args.outputDir.empty()) {
        options.destination = batch::Destination::Folder;
        options.outputFolder = platform::CleanPath(args.outputDir);
    } else if (!args.inPlace && !firstFolder.empty()) {
        options.destination = batch::Destination::Folder;
        options.outputFolder = firstFolder + platform::kSeparator + batch::kResultFolderName;
    } else if (!args.inPlace) {
        options.destination = batch::Destination::ResultSubfolder;
    }
}

// The run's summary, and the folders that could not be looked into.
void PrintSummary(std::ostream& out, const batch::BatchSummary& summary,
                  const Collector& collector) {
    out << WithLineFeeds(batch::SummaryText(summary)) << "\n";
    if (collector.unreadable > 0) {
        out << "跳过 " << collector.unreadable << " 个无法读取的文件夹：";
        for (std::size_t i = 0; i < collector.unreadableNames.size(); ++i) {
            out << (i == 0 ? "" : "、") << collector.unreadableNames[i];
        }
        out << (collector.unreadable > collector.unreadableNames.size() ? "等\n" : "\n");
    }
    out << std::flush;
}

// The run, with nothing caught.
int RunCliUnguarded(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                    std::ostream& err, Progress progress, bool processStreams) {
    CLI::App app;
    app.name(argc > 0 ? batch::FileNamePart(argv[0]) : "qinghe-cli");
    app.allow_windows_style_options(false); // "/data/x" is a path, never an option
    Arguments args;
    Describe(app, args);
    // The process's text in UTF-8 as soon as --utf8 is read: its help and usage errors too.
    auto chooseText = [&] {
        if (args.utf8 && processStreams) {
            platform::WriteTextInUtf8();
        }
    };
    try {
        app.parse(argc, argv);
        if (!ScriptChoiceOf(args.script, args.region)) {
            throw CLI::ValidationError("--region",
                                       "只能与 --script 的 s2t、t2s、s2big5、big52s 同用");
        }
    } catch (const CLI::ParseError& e) {
        chooseText();
        int code = app.exit(e, out, err);
        return code == 0 ? kExitOk : kExitUsage;
    }
    chooseText();

    batch::ConversionOptions options = OptionsOf(args);
    if (std::find(args.paths.begin(), args.paths.end(), "-") != args.paths.end()) {
        return RunOnStreams(args, options, in, out, err, processStreams);
    }

    platform::AllowManyOpenFiles(); // a deep tree is walked with a handle per level
    Collector collector(args, err);
    const std::string firstFolder = CollectFiles(args, collector, err);
    if (collector.files.empty()) {
        err << "没有找到要转换的文件\n";
        return kExitProblems;
    }
    if (args.detect) {
        const int status =
            Detect(collector.files, options, args.verbose, in, out, err, processStreams);
        return collector.unreadable == 0 ? status : kExitProblems;
    }

    ChooseDestination(args, firstFolder, options);
    CliObserver observer(out, err, args.quiet ? Progress::None : progress, args.dryRun, args.quiet);
    batch::BatchSummary summary = batch::ConvertFiles(collector.files, options, observer);
    observer.TellNames(summary);
    if (!args.quiet) {
        PrintSummary(out, summary, collector);
    }
    const bool exact = summary.skipped.empty() && summary.failed.empty() && summary.lossy.empty() &&
                       summary.notRenamed.empty() && summary.flushFailure.empty() &&
                       collector.unreadable == 0;
    return exact ? kExitOk : kExitProblems;
}

} // namespace

std::optional<ScriptChoice> ScriptChoiceOf(std::string_view script, std::string_view region) {
    const ScriptName* named = Find(kScriptNames, script);
    if (named == nullptr) {
        return std::nullopt;
    }
    if (region.empty()) {
        return ScriptChoice{named->mode, named->region};
    }
    const Named* given = Find(kRegions, region);
    const bool takesRegion =
        named->region == ScriptRegion::Standard &&
        (named->mode == SimplifiedToTraditional || named->mode == TraditionalToSimplified ||
         named->mode == SimplifiedToBig5 || named->mode == Big5ToSimplified);
    if (given == nullptr || !takesRegion) {
        return std::nullopt;
    }
    return ScriptChoice{named->mode, static_cast<ScriptRegion>(given->value)};
}

std::string ProgressLine(std::size_t index, std::size_t total, std::string_view name,
                         std::uint64_t bytesDone, std::int64_t elapsedMs) {
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = total == 0 ? 0 : (index - 1) * kWidth / total;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f MB/s",
                  elapsedMs > 0
                      ? static_cast<double>(bytesDone) / 1000.0 / static_cast<double>(elapsedMs)
                      : 0.0);
    return "[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
           std::to_string(index) + "/" + std::to_string(total) + " " + std::string(name) + "  " +
           rate;
}

std::string ProgressUpdate(std::string_view before, std::string_view line, bool escapes) {
    if (escapes) {
        return "\r\x1b[K" + std::string(line);
    }
    const std::size_t shown = DisplayWidth(before);
    const std::size_t width = DisplayWidth(line);
    const std::string update =
        "\r" + std::string(line) + std::string(shown > width ? shown - width : 0, ' ');
    return line.empty() ? update + "\r" : update;
}

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        width += IsWide(c) ? 2 : 1;
        i += length;
    }
    return width;
}

int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err, Progress progress, bool processStreams) {
    // Output beyond a file-size limit fails and is told instead of ending the process.
    platform::IgnoreFileSizeSignal();
    try {
        return RunCliUnguarded(argc, argv, in, out, err, progress, processStreams);
    } catch (const std::bad_alloc&) {
        // A run reports its own files; this is what is left: a tree or a stream too large.
        err << "内存不足\n";
        return kExitProblems;
    }
}

} // namespace qinghe::cli
