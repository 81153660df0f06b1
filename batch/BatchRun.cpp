#include "batch/BatchRun.h"

#include <chrono>
#include <unordered_set>
#include <utility>

#include "batch/AtomicWrite.h"
#include "batch/Elapsed.h"
#include "batch/FolderList.h"
#include "engine/InputDecode.h"
#include "engine/OutputEncode.h"
#include "engine/ScriptConvert.h"
#include "platform/Memory.h"

namespace qinghe::batch {

namespace {

constexpr std::size_t kNamesPerLine = 5;

// The folder a path lies in; a bare name lies in ".".
std::string FolderOf(const std::string& path) {
    return path.find('/') == std::string::npos ? std::string(".") : DirectoryPart(path);
}

FileProblem FromReadProblem(engine::ReadProblem problem) {
    switch (problem) {
    case engine::ReadProblem::ReadOk:
        return FileProblem::None;
    case engine::ReadProblem::CannotOpen:
        return FileProblem::CannotOpen;
    case engine::ReadProblem::EmptyText:
        return FileProblem::EmptyText;
    case engine::ReadProblem::NotText:
        return FileProblem::NotText;
    case engine::ReadProblem::Undecodable:
        return FileProblem::Undecodable;
    }
    return FileProblem::CannotOpen;
}

bool IsScriptMode(ScriptMode mode) {
    return mode >= SimplifiedToTraditional && mode <= Big5ToTraditional;
}

struct RunState {
    const ConversionOptions& options;
    std::string outputDir;
    bool inPlace;
    std::unordered_set<std::string> destinations; // every destination written by this run so far
    AtomicWriter writer;
    std::string madeFolder; // the folder last made for a nested output name
};

FileOutcome Fail(FileOutcome outcome, FileProblem problem, std::string detail = {}) {
    outcome.problem = problem;
    outcome.reason = ProblemText(problem) + detail;
    return outcome;
}

FileOutcome ConvertOne(const BatchFile& file, RunState& run) {
    FileOutcome outcome;
    outcome.path = file.path;
    std::string destination = file.path;
    if (!run.inPlace) {
        destination =
            run.outputDir + (file.outputName.empty() ? FileNamePart(file.path) : file.outputName);
    }
    // A second file for the same destination would silently replace the first one's result.
    if (run.destinations.contains(destination)) {
        return Fail(std::move(outcome), FileProblem::DuplicateDestination);
    }

    FileConversion converted = ConvertFileContent(file.path, run.options);
    outcome.readEncoding = converted.readEncoding;
    if (converted.problem != FileProblem::None) {
        return Fail(std::move(outcome), converted.problem);
    }

    outcome.destination = destination;
    if (!run.inPlace && file.outputName.find('/') != std::string::npos) {
        // The files of one folder come one after another: its path is made once, not per file.
        std::string folder = DirectoryPart(destination);
        if (folder != run.madeFolder && CreateDirectoryPath(folder + "/")) {
            run.madeFolder = std::move(folder);
        }
    }
    WriteOutcome written = run.writer.Write(destination, converted.bytes.view());
    if (!written.ok) {
        return Fail(std::move(outcome), FileProblem::WriteFailed, "：" + written.reason);
    }
    run.destinations.insert(destination);
    outcome.written = true;
    outcome.lossy = converted.lossy;
    return outcome;
}

std::string NameList(const std::vector<FileOutcome>& outcomes) {
    std::string names;
    for (std::size_t i = 0; i < outcomes.size() && i < kNamesPerLine; ++i) {
        names += (i == 0 ? "" : "、") + FileNamePart(outcomes[i].path);
    }
    if (outcomes.size() > kNamesPerLine) {
        names += "等";
    }
    return names;
}

} // namespace

bool IsSkip(FileProblem problem) {
    return problem == FileProblem::CannotOpen || problem == FileProblem::EmptyText ||
           problem == FileProblem::NotText;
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
    case FileProblem::Undecodable:
        return "无法解码";
    case FileProblem::Unencodable:
        return "无法按输出编码写出";
    case FileProblem::WriteFailed:
        return "无法写入";
    case FileProblem::DuplicateDestination:
        return "同名文件已在本次转换中写入";
    }
    return "";
}

FileConversion ConvertFileContent(const std::string& path, const ConversionOptions& options) {
    FileConversion result;
    engine::ReadResult read = engine::ReadTextFile(path, options.inputEncoding);
    result.readEncoding = read.encoding;
    result.problem = FromReadProblem(read.problem);
    if (result.problem != FileProblem::None) {
        return result;
    }
    GbkText text = std::move(read.text);
    bool lossy = read.replaced;
    if (IsScriptMode(options.scriptMode)) {
        engine::ScriptResult script = engine::ConvertScript(text, options.scriptMode);
        text = std::move(script.text);
        lossy = lossy || script.replaced;
    }
    TextEncoding encoding =
        options.outputEncoding != EncodingAuto ? options.outputEncoding : read.encoding;
    engine::EncodeResult encoded = engine::EncodeOutput(text, encoding);
    if (!encoded.ok) {
        result.problem = FileProblem::Unencodable;
        return result;
    }
    result.bytes = std::move(encoded.bytes);
    result.lossy = lossy || encoded.replaced;
    return result;
}

std::int64_t BatchObserver::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

BatchSummary ConvertFiles(const std::vector<std::string>& paths, const ConversionOptions& options,
                          BatchObserver& observer) {
    std::vector<BatchFile> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) {
        files.push_back({path, {}});
    }
    return ConvertFiles(files, options, observer);
}

BatchSummary ConvertFiles(const std::vector<BatchFile>& files, const ConversionOptions& options,
                          BatchObserver& observer) {
    BatchSummary summary;
    summary.total = files.size();
    observer.SetProgressMaximum(files.size());
    if (files.empty()) {
        return summary;
    }

    RunState run{options, {}, false, {}, {}, {}};
    if (!options.outputFolder.empty()) {
        run.outputDir = options.outputFolder;
        if (run.outputDir.back() != '/') {
            run.outputDir += '/';
        }
    } else if (options.saveToSubfolder) {
        run.outputDir = FolderOf(files.front().path) + "/转换结果/";
    } else {
        run.outputDir = FolderOf(files.front().path) + "/";
        run.inPlace = true;
    }
    if (!run.inPlace) {
        // A failure here shows up as failed writes, each reported with its reason.
        CreateDirectoryPath(run.outputDir);
    }
    summary.outputDir = run.outputDir;

    std::int64_t start = observer.NowMs();
    for (std::size_t i = 1; i <= files.size(); ++i) {
        if (observer.StopRequested()) {
            summary.stopped = true;
            break;
        }
        observer.PumpEvents();
        observer.FileStarting(i, files.size(), files[i - 1].path);
        FileOutcome outcome = ConvertOne(files[i - 1], run);
        ++summary.handled;
        if (outcome.written) {
            ++summary.written;
            if (outcome.lossy) {
                summary.lossy.push_back(outcome);
            }
        } else if (IsSkip(outcome.problem)) {
            summary.skipped.push_back(outcome);
        } else {
            summary.failed.push_back(outcome);
        }
        observer.FileFinished(i, outcome);
    }
    // The renames are atomic already; one flush here makes the results survive a power loss
    // without paying for a sync per file.
    run.writer.SyncWritten();
    platform::ReleaseFreedMemory();

    summary.elapsedMs = observer.NowMs() - start;
    if (summary.handled > 0) {
        summary.averageMs = summary.elapsedMs / static_cast<std::int64_t>(summary.handled);
    }
    return summary;
}

std::string SummaryText(const BatchSummary& summary) {
    std::string text = "转换完成，总 " + std::to_string(summary.total) + " 个文件,已转换 " +
                       std::to_string(summary.written) + ",总耗时 " +
                       FormatElapsed(summary.elapsedMs) + ",平均耗时 " +
                       FormatElapsed(summary.averageMs) + "\r\n\r\n转换后的文件保存目录：" +
                       summary.outputDir;
    if (!summary.skipped.empty()) {
        text += "\r\n跳过 " + std::to_string(summary.skipped.size()) +
                " 个文件（无法打开、为空或含有二进制内容）：" + NameList(summary.skipped);
    }
    if (!summary.failed.empty()) {
        text += "\r\n失败 " + std::to_string(summary.failed.size()) +
                " 个文件（无法解码、无法编码或无法写入）：" + NameList(summary.failed);
    }
    if (!summary.lossy.empty()) {
        text += "\r\n有损 " + std::to_string(summary.lossy.size()) +
                " 个文件（部分字符无法转换，已写成“?”）：" + NameList(summary.lossy);
    }
    return text;
}

} // namespace qinghe::batch
