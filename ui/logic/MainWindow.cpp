#include "ui/logic/MainWindow.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <utility>

#include "batch/PathText.h"
#include "platform/AtomicWrite.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "ui/logic/ControlTable.h"
#include "ui/logic/WebAddresses.h"
#include "ui/logic/WindowControls.h"
#include "ui/logic/WindowSettings.h"

namespace qinghe::ui {
namespace {

constexpr const char* kUpdateLink = "超级链接框更新";
constexpr const char* kMoreSoftwareLink = "超级链接框软件";
constexpr const char* kFileButtonStopping = "停止中..";
constexpr const char* kFolderButtonStopping = "   停止中..";

// The help text shown by "操作帮助", lines joined by CR LF.
std::string HelpText() {
    const char* const lines[] = {
        "【输入编码】：就是要进行处理的文件的原源码，如果知道编码，请尽量指定，实在不知道或多编码"
        "文件混合，可选“自动识别”。",
        "日文（Shift_JIS、EUC-JP）和韩文（EUC-KR）文件没有单独的选项，选“自动识别”即可识别读入。",
        "",
        "【输出编码】：处理后的文件保存的编码。一般选“保留原来”的编码即可。"
        "如果需要转到新编码请指定。",
        "",
        "【繁简处理】：可实现“大陆繁简体”和“台湾Big5繁简体”的互转。",
        "“地区”选“台湾”时连同用语一起转换（如 软件→軟體、鼠标→滑鼠），选“香港”时用香港的字形，"
        "转回简体时亦然；“通用”只转换字形。繁体到Big5、Big5到繁体只改编码，不分地区。",
        "",
        "【保存到“转换结果”子目录】：打勾则把转换后的文件保存到文件所在目录下的“转换结果”子目录里，"
        "不打勾则写回原文件（写回原文件时请注意备份）",
        "",
        "【编码释疑】",
        "",
        "ANSI 是本国编码，如在大陆就是 GBK、GB2312 等，在台湾香港就是 Big5，"
        "在其他国家则是其他名称。",
        "UTF-8 是国际编码，通用全球所有语言",
        "Unicode 也是全球编码，跟 UTF-8 很类似，正式名称是UTF-16，但不如 UTF-8 通用。Unicode 分两个"
        "版本：Le 和 Be，默认都用 Le，因此一般省略 Le 直接称为 Unicode，"
        "如果是 Be 则称为 Unicode big endian。",
        "",
        "用软件手工查看编码的方法：",
        "1、系统记事本。打开文本文件，在“文件-另存为”对话框里的编码选项可以看到该文件的当前编码",
        "2、AkelPad 或 Notepad2 软件。打开文本文件，即可在状态栏看到编码显示。",
    };
    std::string text;
    for (const char* line : lines) {
        text += text.empty() ? "" : "\r\n";
        text += line;
    }
    return text;
}

// Adds the files of a folder that match the filter, with the folder as their root: links found
// there may not lead out of it. A folder that cannot be read is added to unreadable.
void AddFolderFiles(const std::string& folder, const std::string& filter,
                    std::vector<batch::BatchFile>& files, std::vector<std::string>& unreadable) {
    const platform::OpenFolder opened = platform::OpenFolder::Open(folder);
    const bool endsInSeparator =
        !folder.empty() && platform::kSeparators.find(folder.back()) != std::string_view::npos;
    const std::string base = endsInSeparator ? folder : folder + platform::kSeparator;
    const auto listed = platform::ListFiles(opened, filter);
    if (!listed) {
        unreadable.push_back(folder);
        return;
    }
    for (const platform::FolderEntry& entry : *listed) {
        const bool real = entry.kind == platform::FolderEntry::File;
        files.push_back({base + entry.name, {}, folder, real ? entry.inode : 0});
    }
}

// The caption of the button that chooses value in a row.
template <class Value, class Buttons> std::string CaptionOf(const Buttons& buttons, Value value) {
    for (const auto& button : buttons) {
        if (button.value == value) {
            return FindControl(button.name)->caption;
        }
    }
    return {};
}

// What a run of count files with these choices does, for a confirmation.
std::string RunDescription(const Choices& choices, std::size_t count) {
    const batch::ConversionOptions options = OptionsOf(choices);
    std::string script =
        options.scriptMode == ScriptNone ? "不转换" : CaptionOf(kScriptRadios, options.scriptMode);
    if (MapsScript(options.scriptMode)) {
        script += "（" + std::string(EntryText(kRegionEntries, options.scriptRegion)) + "）";
    }
    const std::string destination = options.destination == batch::Destination::InPlace
                                        ? "写回原文件"
                                        : "保存到“转换结果”子目录";
    return "将转换 " + std::to_string(count) + " 个文件：\r\n输入编码：" +
           CaptionOf(kInputRadios, options.inputEncoding) + "\r\n输出编码：" +
           CaptionOf(kOutputRadios, options.outputEncoding) + "\r\n繁简处理：" + script +
           "\r\n转换结果：" + destination + "\r\n\r\n开始转换吗？";
}

// A file's line in a run's details: what happened to it, its path, and why.
std::string DetailLine(const batch::FileOutcome& outcome) {
    const std::string path = batch::PrintablePath(outcome.path);
    if (outcome.problem != FileProblem::None) {
        const std::string why =
            outcome.reason.empty() ? batch::ProblemText(outcome.problem) : outcome.reason;
        const char* heading = batch::NeedsNothing(outcome.problem) ? "无需转换："
                              : batch::IsSkip(outcome.problem)     ? "跳过："
                                                                   : "失败：";
        return heading + path + "（" + why + "）";
    }
    if (outcome.unchanged) {
        return "已是所需格式，未改写：" + path;
    }
    if (outcome.lossy()) {
        return "有损：" + path + "（" + batch::LossText(outcome.losses) + "）";
    }
    return "已转换：" + path + (outcome.reason.empty() ? "" : "（" + outcome.reason + "）");
}

// Whether a run's report tells of trouble: files skipped or failed, characters lost, or what was
// written not confirmed to be on the disk. A run the user stopped is none.
bool ReportsTrouble(const batch::BatchSummary& summary) {
    return !summary.skipped.empty() || !summary.failed.empty() || !summary.lossy.empty() ||
           !summary.flushFailure.empty();
}

// A count as the progress bar takes it.
int ProgressValue(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
}

} // namespace

// Puts the start buttons into a phase for as long as the handler is in it, and back to idle.
struct MainWindow::PhaseScope {
    PhaseScope(Phase& phase, Phase entered) : phase_(phase) { phase_ = entered; }
    ~PhaseScope() { phase_ = Phase::Idle; }
    PhaseScope(const PhaseScope&) = delete;
    PhaseScope& operator=(const PhaseScope&) = delete;
    Phase& phase_;
};

// Follows a run on the run's thread. It touches nothing of the window: it leaves the number of
// the file started and posts one progress update to the window's thread when none is waiting
// there, so that a run of many small files does not flood the window's queue.
class WindowRunObserver : public batch::BatchObserver {
public:
    WindowRunObserver(std::shared_ptr<MainWindow::RunShared> run, WindowRuntime& runtime,
                      std::function<void()> showProgress)
        : run_(std::move(run)), runtime_(runtime), showProgress_(std::move(showProgress)) {}

    bool StopRequested() override { return run_->stopRequested; }
    void FileStarting(std::size_t index, std::size_t, const std::string&) override {
        run_->fileStarted = index;
        if (!run_->progressPosted.exchange(true)) {
            runtime_.Post(showProgress_);
        }
    }
    void FileFinished(std::size_t, const batch::FileOutcome& outcome) override {
        details_ += DetailLine(outcome) + "\r\n";
    }
    // A line for every file finished, in the order of the files.
    std::string TakeDetails() { return std::move(details_); }

private:
    std::shared_ptr<MainWindow::RunShared> run_;
    WindowRuntime& runtime_;
    std::function<void()> showProgress_;
    std::string details_;
};

MainWindow::MainWindow(WindowRuntime& runtime, settings::ConfigStore& store)
    : runtime_(runtime), store_(store) {
    runtime_.SetTag(kUpdateLink, kUpdatePageAddress);
    runtime_.SetTag(kMoreSoftwareLink, kMoreSoftwareAddress);
    LoadWindowSettings(store_, choices_);
    DrawChoices();
}

MainWindow::~MainWindow() {
    run_->stopRequested = true;
}

void MainWindow::DrawChoices() {
    auto drawRow = [this](const auto& buttons, const auto& row) {
        for (const auto& button : buttons) {
            runtime_.SetChecked(button.name, row.Has(button.value));
        }
    };
    drawRow(kInputRadios, choices_.input);
    drawRow(kOutputRadios, choices_.output);
    drawRow(kScriptRadios, choices_.script);
    DrawScriptSwitch();
    runtime_.SetText(kFilterBox, choices_.filter);
    runtime_.SetChecked(kSubfolderBox, choices_.resultSubfolder);
    runtime_.SetTag(kFileButton, choices_.lastFileFolder);
    runtime_.SetTag(kFolderButton, choices_.lastFolderFolder);
    runtime_.SetText(kMarkChoice, EntryText(kMarkEntries, choices_.mark));
    runtime_.SetText(kLineEndingChoice, EntryText(kLineEndingEntries, choices_.lineEnding));
    runtime_.SetText(kRegionChoice, EntryText(kRegionEntries, choices_.region));
    runtime_.SetChecked(kBackupBox, choices_.backup);
}

void MainWindow::DrawScriptSwitch() {
    runtime_.SetChecked(kScriptSwitch, choices_.scriptSwitch);
    for (const auto& button : kScriptRadios) {
        runtime_.SetEnabled(button.name, choices_.scriptSwitch);
    }
    DrawRegionEnabled();
}

void MainWindow::DrawRegionEnabled() {
    const bool counts = MapsScript(ScriptModeOf(choices_));
    runtime_.SetEnabled(kRegionLabel, counts);
    runtime_.SetEnabled(kRegionChoice, counts);
}

bool MainWindow::ChooseRadio(std::string_view control) {
    // The runtime has switched the row on the screen already.
    auto choose = [control](const auto& buttons, auto& row) {
        for (const auto& button : buttons) {
            if (control == button.name) {
                row.Choose(button.value);
                return true;
            }
        }
        return false;
    };
    if (choose(kScriptRadios, choices_.script)) {
        DrawRegionEnabled();
        return true;
    }
    return choose(kInputRadios, choices_.input) || choose(kOutputRadios, choices_.output);
}

void MainWindow::OnEdited(std::string_view control, const std::string& text) {
    if (control == kFilterBox) {
        choices_.filter = text;
    } else if (control == kMarkChoice) {
        choices_.mark = EntryValue(kMarkEntries, text, choices_.mark);
    } else if (control == kLineEndingChoice) {
        choices_.lineEnding = EntryValue(kLineEndingEntries, text, choices_.lineEnding);
    } else if (control == kRegionChoice) {
        choices_.region = EntryValue(kRegionEntries, text, choices_.region);
    }
}

void MainWindow::OnPressed(std::string_view control) {
    if (ChooseRadio(control)) {
        return;
    }
    if (control == kFileButton) {
        OnFileButtonClicked();
    } else if (control == kFolderButton) {
        OnFolderButtonClicked();
    } else if (control == kSubfolderBox) {
        OnSubfolderClicked();
    } else if (control == kBackupBox) {
        choices_.backup = !choices_.backup;
    } else if (control == kScriptSwitch) {
        choices_.scriptSwitch = !choices_.scriptSwitch;
        DrawScriptSwitch();
    } else if (control == "图片框保存" || control == "超级链接框保存") {
        SaveSettingsAndConfirm();
    } else if (control == "图片框操作" || control == "超级链接框操作") {
        ShowHelp();
    } else if (control == "图片框更新" || control == kUpdateLink) {
        // The picture opens whatever address the link below it holds.
        OpenAddress(runtime_.Tag(kUpdateLink));
    } else if (control == "图片框软件" || control == kMoreSoftwareLink) {
        OpenAddress(runtime_.Tag(kMoreSoftwareLink));
    } else if (control == "图片框官网") {
        OpenAddress(kHomePageAddress);
    }
}

void MainWindow::RememberFolder(const char* button, const char* key, std::string& remembered,
                                const std::string& folder) {
    remembered = folder;
    runtime_.SetTag(button, folder);
    store_.SetSection(kSettingsSection);
    store_.WriteText(key, folder);
}

bool MainWindow::ConfirmInPlace(std::size_t count) {
    if (choices_.resultSubfolder || choices_.inPlaceUnasked) {
        return true;
    }
    bool unasked = false;
    PromptAnswer answer;
    {
        PhaseScope asking(phase_, Phase::Collecting);
        answer = runtime_.AskWithCheckBox("转换结果将写回 " + std::to_string(count) +
                                              " 个原文件，原来的内容将被替换。确定要写回吗？",
                                          "不再询问", unasked);
    }
    if (answer == AnswerOk && unasked) {
        choices_.inPlaceUnasked = true;
    }
    return answer == AnswerOk;
}

bool MainWindow::StopOrBusy(const char* button, const char* stopping) {
    // The other start button is disabled during a run, so a click while converting comes from
    // the button that started it.
    if (phase_ == Phase::Converting) {
        runtime_.SetText(button, stopping);
        run_->stopRequested = true;
    }
    return Busy();
}

void MainWindow::StartRun(const char* button, const char* otherButton, const char* idle,
                          std::vector<batch::BatchFile> files) {
    phase_ = Phase::Converting;
    runtime_.SetEnabled(otherButton, false);
    const std::size_t total = files.size();
    runtime_.SetProgress(kProgressBar, 0, ProgressValue(total));
    // Everything the run needs from the window is read here, on the window's thread.
    const batch::ConversionOptions options = OptionsOf(choices_);
    auto run = std::make_shared<RunShared>();
    run_ = run;
    auto showProgress = [this, button, run, total] { ShowProgress(button, *run, total); };
    // The run's thread touches the runtime only to post to the window's thread, and this
    // object only from there.
    runtime_.RunInBackground([this, &runtime = runtime_, button, otherButton, idle, run, options,
                              files = std::move(files), showProgress = std::move(showProgress)] {
        WindowRunObserver observer(run, runtime, showProgress);
        auto summary =
            std::make_shared<batch::BatchSummary>(batch::ConvertFiles(files, options, observer));
        auto details = std::make_shared<std::string>(observer.TakeDetails());
        runtime.Post([this, button, otherButton, idle, summary, details] {
            EndRun(button, otherButton, idle, *summary, *details);
        });
    });
}

void MainWindow::ShowProgress(const char* button, RunShared& run, std::size_t total) {
    // Cleared before the number is read: a file started from now on posts an update again.
    run.progressPosted = false;
    const std::size_t index = run.fileStarted;
    runtime_.SetProgress(kProgressBar, ProgressValue(index), ProgressValue(total));
    // After a stop click the button goes on saying so while its last file is converted, which
    // can take a while for a large file.
    if (!run.stopRequested) {
        runtime_.SetText(button,
                         " 处理中(" + std::to_string(total) + ":" + std::to_string(index) + ")");
    }
}

void MainWindow::EndRun(const char* button, const char* otherButton, const char* idle,
                        const batch::BatchSummary& summary, const std::string& details) {
    phase_ = Phase::Reporting;
    // A run ended by closing the window goes on to close it without a summary to answer.
    if (!closeAsked_) {
        Report(summary, details);
    }
    runtime_.SetProgress(kProgressBar, 0, 100);
    runtime_.SetEnabled(otherButton, true);
    runtime_.SetText(button, idle);
    phase_ = Phase::Idle;
    CloseIfAsked();
}

void MainWindow::Report(const batch::BatchSummary& summary, const std::string& details) {
    const std::string text = batch::SummaryText(summary);
    const bool folderShown = summary.written > 0 && !summary.outputDir.empty();
    const PromptIcon icon = ReportsTrouble(summary) ? PromptIcon::Warning : PromptIcon::None;
    for (;;) {
        switch (runtime_.ShowReport(text, details, folderShown, "青禾处理完成啦", icon)) {
        case ReportAnswer::Close:
            return;
        case ReportAnswer::OpenFolder:
            if (!runtime_.OpenWebPage(summary.outputDir)) {
                Warn("无法打开文件夹：\r\n" + batch::PrintablePath(summary.outputDir));
            }
            break;
        case ReportAnswer::SaveDetails:
            SaveDetails(summary, details);
            break;
        }
    }
}

void MainWindow::SaveDetails(const batch::BatchSummary& summary, const std::string& details) {
    // The result folder's name ends in a separator.
    const std::string folder = summary.outputDir.empty()
                                   ? choices_.lastFileFolder + platform::kSeparator
                                   : summary.outputDir;
    const std::string path = runtime_.ChooseSaveFile("保存详细信息", folder + "转换详细信息.txt");
    if (path.empty()) {
        return;
    }
    platform::AtomicWriter writer;
    const platform::WriteOutcome written =
        writer.Write(path, batch::SummaryText(summary) + "\r\n\r\n" + details);
    const std::string flushed = written.ok ? writer.SyncWritten() : std::string();
    if (!written.ok || !flushed.empty()) {
        Warn("详细信息未能保存：" + batch::PrintablePath(path) + "\r\n" +
             (written.ok ? flushed : written.reason));
    }
}

void MainWindow::Warn(const std::string& text) {
    runtime_.Ask(text, PromptButtons::Ok, kDefaultPromptTitle, PromptIcon::Warning);
}

void MainWindow::OnFileButtonClicked() {
    if (StopOrBusy(kFileButton, kFileButtonStopping)) {
        return;
    }
    std::vector<std::string> chosen;
    {
        PhaseScope collecting(phase_, Phase::Collecting);
        chosen = runtime_.OpenFiles("选择要批量转换的多个文件：", choices_.lastFileFolder);
    }
    if (chosen.empty() || closeAsked_) {
        CloseIfAsked();
        return;
    }
    RememberFolder(kFileButton, kLastFileFolderKey, choices_.lastFileFolder,
                   batch::DirectoryPart(chosen.front()));
    std::vector<batch::BatchFile> files;
    for (std::string& path : chosen) {
        files.push_back({std::move(path)});
    }
    if (!ConfirmInPlace(files.size()) || closeAsked_) {
        CloseIfAsked();
        return;
    }
    StartRun(kFileButton, kFolderButton, kFileButtonIdle, std::move(files));
}

void MainWindow::OnFolderButtonClicked() {
    if (StopOrBusy(kFolderButton, kFolderButtonStopping)) {
        return;
    }
    const std::string filter = choices_.filter;
    std::string folder;
    std::vector<batch::BatchFile> files;
    std::vector<std::string> unreadable;
    {
        PhaseScope collecting(phase_, Phase::Collecting);
        folder = runtime_.BrowseFolder("选择要批量转换的文件(" + filter + ")所在文件夹：",
                                       choices_.lastFolderFolder);
        if (!folder.empty()) {
            // Remembered before the search, so that a folder without matches is remembered too.
            RememberFolder(kFolderButton, kLastFolderFolderKey, choices_.lastFolderFolder, folder);
            AddFolderFiles(folder, filter, files, unreadable);
        }
    }
    if (closeAsked_) {
        CloseIfAsked();
        return;
    }
    if (folder.empty()) {
        return;
    }
    if (files.empty()) {
        SayNothingMatches(filter, unreadable);
        return;
    }
    if (!ConfirmInPlace(files.size()) || closeAsked_) {
        CloseIfAsked();
        return;
    }
    StartRun(kFolderButton, kFileButton, kFolderButtonIdle, std::move(files));
}

void MainWindow::OnFilesGiven(const std::vector<std::string>& paths) {
    if (Busy() || paths.empty()) {
        return;
    }
    const std::string filter = choices_.filter;
    std::vector<batch::BatchFile> files;
    std::vector<std::string> unreadable;
    for (const std::string& path : paths) {
        if (platform::IsFolder(path)) {
            AddFolderFiles(path, filter, files, unreadable);
        } else {
            files.push_back({path});
        }
    }
    if (files.empty()) {
        SayNothingMatches(filter, unreadable);
        return;
    }
    // Nothing was chosen in the window: say what will happen and start only when confirmed.
    PromptAnswer answer;
    {
        PhaseScope asking(phase_, Phase::Collecting);
        answer = runtime_.Ask(RunDescription(choices_, files.size()), PromptButtons::OkCancel);
    }
    if (answer != AnswerOk || closeAsked_) {
        CloseIfAsked();
        return;
    }
    StartRun(kFileButton, kFolderButton, kFileButtonIdle, std::move(files));
}

void MainWindow::SayNothingMatches(const std::string& filter,
                                   const std::vector<std::string>& unreadable) {
    if (!unreadable.empty()) {
        Warn("无法读取文件夹 " + batch::PrintablePath(unreadable.front()));
        return;
    }
    runtime_.Ask("没有找到与 " + filter + " 匹配的文件");
}

void MainWindow::OnSubfolderClicked() {
    choices_.resultSubfolder = !choices_.resultSubfolder;
    if (choices_.resultSubfolder) {
        return;
    }
    const PromptAnswer answer =
        runtime_.Ask("您确定要将转换的结果写回原文件吗？在决定这么做之前请自行备份原文件，否则一旦"
                     "转换错误，原文件将被覆盖找不回来了！",
                     PromptButtons::OkCancel);
    if (answer != AnswerOk) {
        choices_.resultSubfolder = true;
        runtime_.SetChecked(kSubfolderBox, true);
    }
}

void MainWindow::ShowHelp() {
    runtime_.Ask(HelpText());
}

void MainWindow::SaveSettingsAndConfirm() {
    if (SaveWindowSettings(store_, choices_)) {
        runtime_.Ask("保存完毕！");
    } else {
        Warn("配置未能保存，无法写入文件：\r\n" + store_.filePath());
    }
}

void MainWindow::OpenAddress(const std::string& address) {
    constexpr std::string_view kFileScheme = "file://";
    // A name without a scheme is a file beside the program; so is the installed README for a
    // program run from its build folder, which has its own copy beside it.
    const bool beside =
        address.find("://") == std::string::npos && !platform::PathOf(address).is_absolute();
    platform::FileIdentity file;
    const bool missingFile = address.starts_with(kFileScheme) &&
                             !platform::IdentityOf(address.substr(kFileScheme.size()), file);
    const std::string besideName = beside ? address : batch::FileNamePart(address);
    const std::string opened = beside || missingFile
                                   ? settings::RunDirectory() + platform::kSeparator + besideName
                                   : address;
    if (!runtime_.OpenWebPage(opened)) {
        Warn("无法打开网页浏览器，请自行访问：\r\n" + opened);
    }
}

bool MainWindow::OnCloseRequested() {
    if (Busy()) {
        // Let the run finish the file in progress; the window closes when the run has returned
        // (or when the handler busy with a dialog or the summary has).
        closeAsked_ = true;
        run_->stopRequested = true;
        return false;
    }
    SaveWindowSettings(store_, choices_);
    return true;
}

void MainWindow::CloseIfAsked() {
    if (closeAsked_) {
        closeAsked_ = false;
        SaveWindowSettings(store_, choices_);
        runtime_.Close();
    }
}

} // namespace qinghe::ui
