// The window's handlers on the fake runtime: what each press does to the controls, the message
// boxes, the dialogs, the files and the settings, without any toolkit.
#include "ui/logic/MainWindow.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FakeWindowRuntime.h"
#include "batch/BatchRun.h"
#include "platform/FileSystem.h"
#include "platform/PrivateProfile.h"
#include "support/TestSupport.h"
#include "ui/logic/ControlTable.h"
#include "ui/logic/WebAddresses.h"
#include "ui/logic/WindowControls.h"

namespace qinghe::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kGbkText = "\xD6\xD0\xCE\xC4 abc"s; // "中文 abc" in code page 936
const std::string kUtf8Output = "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87 abc"s;

class MainWindowLogicTest : public ::testing::Test {
protected:
    MainWindowLogicTest() { window.SetEvents(logic); }

    // Text files name01.txt ... in code page 936, in a folder of their own.
    std::vector<std::string> MakeFiles(const std::string& folder, int count) {
        fs::create_directories(platform::PathOf(folder));
        std::vector<std::string> paths;
        for (int i = 1; i <= count; ++i) {
            paths.push_back(folder + "/name" + (i < 10 ? "0" : "") + std::to_string(i) + ".txt");
            WriteFileBytes(paths.back(), kGbkText);
        }
        return paths;
    }
    std::string Setting(const char* key) {
        store.SetSection("基本配置");
        return store.ReadText(key);
    }

    // Open before the window logic loads the settings from it.
    struct OpenedStore : settings::ConfigStore {
        explicit OpenedStore(const std::string& path) { Open(path); }
    };

    TempDir dir;
    OpenedStore store{dir.File("程序配置.ini")};
    FakeWindowRuntime window;
    ui::MainWindow logic{window, store};
};

TEST_F(MainWindowLogicTest, FileButtonConvertsShowsProgressAndRemembersTheFolder) {
    const std::string folder = dir.File("docs");
    window.files = {MakeFiles(folder, 3)};
    window.Press("单选框UTF82");
    window.Type("下拉框字节顺序标记", "带 BOM");
    std::vector<std::string> captions;
    window.onPost = [&] {
        captions.push_back(window.Text("按钮选择文件"));
        EXPECT_FALSE(window.Enabled("按钮选择文件夹"));
    };
    window.onPrompt = [&] { EXPECT_EQ(window.Progress("进度条"), 3); };
    window.Press("按钮选择文件");

    ASSERT_EQ(window.fileCalls.size(), 1u);
    EXPECT_EQ(window.fileCalls[0].title, "选择要批量转换的多个文件：");
    EXPECT_EQ(window.fileCalls[0].initialFolder, "");
    EXPECT_NE(std::find(captions.begin(), captions.end(), " 处理中(3:2)"), captions.end());
    const Prompt summary = window.TakePrompt();
    EXPECT_EQ(summary.title, "青禾处理完成啦");
    EXPECT_TRUE(summary.text.starts_with("转换完成，总 3 个文件,已转换 3,")) << summary.text;
    EXPECT_BYTES_EQ(kUtf8Output, ReadFileBytes(folder + "/转换结果/name02.txt"));
    EXPECT_EQ(window.Text("按钮选择文件"), "选择文件转换");
    EXPECT_TRUE(window.Enabled("按钮选择文件夹"));
    EXPECT_EQ(window.Progress("进度条"), 0);
    EXPECT_EQ(window.Tag("按钮选择文件"), folder);
    EXPECT_EQ(Setting("选择文件上次目录"), folder);
}

// Files and folders dropped onto the window (or given on the command line) run as if picked with
// the file button, once confirmed: a folder gives its files that match the filter, with the
// current choices.
TEST_F(MainWindowLogicTest, DroppedFilesAndFoldersAreConvertedWithTheCurrentChoicesOnceConfirmed) {
    const std::vector<std::string> loose = MakeFiles(dir.File("loose"), 1);
    const std::string folder = dir.File("dropped");
    fs::create_directories(platform::PathOf(folder));
    for (const char* name : {"/a.txt", "/b.txt", "/notes.log"}) {
        WriteFileBytes(folder + name, kGbkText);
    }
    window.Press("单选框UTF82");
    window.Type("下拉框字节顺序标记", "带 BOM");
    // Cancelled: nothing is written.
    window.answers = {ui::AnswerCancel};
    window.Drop({loose[0], folder});
    const Prompt asked = window.TakePrompt();
    EXPECT_EQ(asked.buttons, ui::PromptButtons::OkCancel);
    EXPECT_EQ(asked.text,
              "将转换 3 个文件：\r\n输入编码：自动识别\r\n输出编码：UTF-8\r\n"
              "繁简处理：不转换\r\n转换结果：保存到“转换结果”子目录\r\n\r\n开始转换吗？");
    EXPECT_FALSE(fs::exists(platform::PathOf(dir.File("loose/转换结果"))));

    window.answers = {ui::AnswerOk};
    window.Drop({loose[0], folder});
    window.TakePrompt();
    EXPECT_TRUE(window.fileCalls.empty()); // no dialog
    EXPECT_TRUE(window.TakePrompt().text.starts_with("转换完成，总 3 个文件,已转换 3,"));
    // The results go beside the first file, as with the file button.
    EXPECT_BYTES_EQ(kUtf8Output, ReadFileBytes(dir.File("loose/转换结果/name01.txt")));
    EXPECT_BYTES_EQ(kUtf8Output, ReadFileBytes(dir.File("loose/转换结果/b.txt")));
    EXPECT_FALSE(fs::exists(platform::PathOf(dir.File("loose/转换结果/notes.log"))));
    EXPECT_EQ(window.Text("按钮选择文件"), "选择文件转换");

    // A folder without matching files says so.
    fs::create_directories(platform::PathOf(dir.File("nothing")));
    window.Drop({dir.File("nothing")});
    EXPECT_EQ(window.TakePrompt().text, "没有找到与 *.txt 匹配的文件");

    // The script conversion is named with its region where it has one.
    window.Press("选择框繁简转换");
    window.Type("下拉框地区用语", "台湾");
    auto scriptLine = [&] {
        window.answers = {ui::AnswerCancel};
        window.Drop({loose[0]});
        const std::string text = window.TakePrompt().text;
        const std::size_t start = text.find("繁简处理：");
        return text.substr(start, text.find("\r\n", start) - start);
    };
    EXPECT_EQ(scriptLine(), "繁简处理：简体到繁体（台湾）");
    window.Press("单选框繁体到Big5");
    EXPECT_EQ(scriptLine(), "繁简处理：繁体到Big5");
    window.Press("单选框Big5到简体");
    window.Type("下拉框地区用语", "通用");
    EXPECT_EQ(scriptLine(), "繁简处理：Big5到简体（通用）");
}

// The window's mark, line-ending and backup choices reach the run: by default a file converted
// from a code page gets no mark here; asked for LF and a backup, the file written back has LF line
// breaks and its old bytes are kept beside it.
TEST_F(MainWindowLogicTest, MarkLineEndingsAndBackupChoicesReachTheRun) {
    const std::string folder = dir.File("forms");
    fs::create_directories(platform::PathOf(folder));
    WriteFileBytes(folder + "/dos.txt", "\xD6\xD0\r\n\xCE\xC4\r\n");
    window.Press("单选框UTF82");
    window.files = {{folder + "/dos.txt"}};
    window.Press("按钮选择文件");
    window.TakePrompt();
    if (batch::kSystemMark == engine::MarkChoice::AsFileHad) {
        EXPECT_BYTES_EQ("\xE4\xB8\xAD\r\n\xE6\x96\x87\r\n",
                        ReadFileBytes(folder + "/转换结果/dos.txt"));
    }

    window.Type("下拉框字节顺序标记", "无 BOM");
    window.Type("下拉框换行符", "LF");
    window.Press("选择框备份原文件");
    window.answers = {ui::AnswerOk, ui::AnswerOk};
    window.Press("选择框保存到子目录");
    window.TakePrompt();
    window.files = {{folder + "/dos.txt"}};
    window.Press("按钮选择文件");
    window.TakePrompt(); // writing back: asked
    window.TakePrompt();
    EXPECT_BYTES_EQ("\xE4\xB8\xAD\n\xE6\x96\x87\n", ReadFileBytes(folder + "/dos.txt"));
    EXPECT_BYTES_EQ("\xD6\xD0\r\n\xCE\xC4\r\n", ReadFileBytes(folder + "/dos.txt.bak"));
}

// Writing back over the files asks first, once: cancelled, nothing is written; "不再询问" is kept
// in the settings and the next run goes ahead.
TEST_F(MainWindowLogicTest, InPlaceRunsAskUntilToldNotTo) {
    const std::vector<std::string> files = MakeFiles(dir.File("here"), 2);
    window.Press("单选框UTF82");
    window.Type("下拉框字节顺序标记", "带 BOM");
    window.answers = {ui::AnswerOk};
    window.Press("选择框保存到子目录"); // the warning every unchecking shows
    window.TakePrompt();

    window.files = {files};
    window.answers = {ui::AnswerCancel};
    window.Press("按钮选择文件");
    const Prompt asked = window.TakePrompt();
    EXPECT_EQ(asked.text, "转换结果将写回 2 个原文件，原来的内容将被替换。确定要写回吗？");
    EXPECT_EQ(asked.checkBox, "不再询问");
    EXPECT_EQ(asked.buttons, ui::PromptButtons::OkCancel);
    EXPECT_BYTES_EQ(kGbkText, ReadFileBytes(files[0]));

    window.files = {files};
    window.answers = {ui::AnswerOk};
    window.checks = {true};
    window.Press("按钮选择文件");
    window.TakePrompt();
    EXPECT_TRUE(window.TakePrompt().text.starts_with("转换完成，总 2 个文件,已转换 2,"));
    EXPECT_BYTES_EQ(kUtf8Output, ReadFileBytes(files[1]));

    window.files = {{files[0]}};
    window.Press("按钮选择文件"); // not asked again
    EXPECT_TRUE(window.TakePrompt().text.starts_with("转换完成，总 1 个文件,"));
    ASSERT_TRUE(window.RequestClose());
    EXPECT_EQ(Setting("写回原文件不再询问"), "真");
}

// The summary comes with a line for every file, which can be saved, and opens the result folder.
TEST_F(MainWindowLogicTest, TheReportListsEveryFileSavesItAndOpensTheResultFolder) {
    std::vector<std::string> files = MakeFiles(dir.File("docs"), 2);
    WriteFileBytes(dir.File("docs/binary.txt"), "\x01\x02\x00\x03"s);
    files.push_back(dir.File("docs/binary.txt"));
    window.files = {files};
    window.reportAnswers = {ui::ReportAnswer::OpenFolder, ui::ReportAnswer::SaveDetails};
    window.saveAs = {dir.File("详细.txt")};
    window.Press("按钮选择文件");
    // Shown again after each action, until closed.
    for (int shown = 0; shown < 3; ++shown) {
        const Prompt report = window.TakePrompt();
        EXPECT_EQ(report.title, "青禾处理完成啦");
        EXPECT_TRUE(report.folderShown);
        const std::string converted =
            "已转换：" + files[0] + "\r\n已转换：" + files[1] + "\r\n跳过：" + files[2] + "（";
        EXPECT_TRUE(report.details.starts_with(converted)) << report.details;
        EXPECT_TRUE(report.details.ends_with("）\r\n")) << report.details;
    }
    EXPECT_EQ(window.pages, std::vector<std::string>{dir.File("docs/转换结果/")});
    ASSERT_EQ(window.saveCalls.size(), 1u);
    EXPECT_EQ(window.saveCalls[0].initialFolder, dir.File("docs/转换结果/转换详细信息.txt"));
    const std::string saved = ReadFileBytes(dir.File("详细.txt"));
    EXPECT_TRUE(saved.starts_with("转换完成，总 3 个文件,已转换 2,")) << saved;
    EXPECT_NE(saved.find("\r\n\r\n已转换：" + files[0] + "\r\n"), std::string::npos) << saved;
}

TEST_F(MainWindowLogicTest, ASecondClickStopsAfterTheFileInProgress) {
    const std::string folder = dir.File("many");
    window.files = {MakeFiles(folder, 10)};
    // Clicked while the fourth file is converted, with the third on show.
    int clickedAt = -1;
    window.onPost = [&] {
        if (clickedAt < 0 && window.Progress("进度条") >= 3) {
            clickedAt = window.Progress("进度条");
            window.Press("按钮选择文件");
        }
    };
    // The button says it is stopping until the run has ended.
    window.onPrompt = [&] { EXPECT_EQ(window.Text("按钮选择文件"), "停止中.."); };
    window.Press("按钮选择文件");
    ASSERT_EQ(clickedAt, 3);
    EXPECT_TRUE(window.TakePrompt().text.starts_with("转换完成，总 10 个文件,已转换 4,"));
    EXPECT_EQ(window.Text("按钮选择文件"), "选择文件转换");
}

// The run touches nothing of the window itself (the fake fails any test where it does): what it
// has to show, it posts. While an update waits in the window's queue the run posts no other, so
// that many small files do not flood the window; the one waiting shows the latest file.
TEST_F(MainWindowLogicTest, ARunPostsOneProgressUpdateAtATimeAndItShowsTheLatestFile) {
    const std::string folder = dir.File("queued");
    window.files = {MakeFiles(folder, 10)};
    window.holdPosted = true;
    window.Press("按钮选择文件");
    EXPECT_EQ(window.runs, 1);
    ASSERT_EQ(window.PendingPosts(), 2u); // the progress, then the end of the run
    // Shown so far: the bar set for ten files as the run started.
    EXPECT_EQ(window.ProgressMaximum("进度条"), 10);
    EXPECT_EQ(window.Text("按钮选择文件"), "选择文件转换");
    EXPECT_FALSE(window.Enabled("按钮选择文件夹"));
    window.Press("按钮选择文件夹"); // disabled
    window.onPrompt = [&] {
        EXPECT_EQ(window.Text("按钮选择文件"), " 处理中(10:10)");
        EXPECT_EQ(window.Progress("进度条"), 10);
    };
    window.RunPosted();
    EXPECT_TRUE(window.TakePrompt().text.starts_with("转换完成，总 10 个文件,已转换 10,"));
    EXPECT_EQ(window.Text("按钮选择文件"), "选择文件转换");
    EXPECT_TRUE(window.Enabled("按钮选择文件夹"));
    EXPECT_TRUE(window.folderCalls.empty());
}

TEST_F(MainWindowLogicTest, ClosingDuringARunStopsThenSavesAndClosesWithoutASummary) {
    const std::string folder = dir.File("closing");
    MakeFiles(folder, 8);
    window.folders = {folder};
    // Asked while the third file is converted, the window stays until the run has ended.
    window.onPost = [&] {
        if (window.Progress("进度条") == 2 && !window.closed) {
            EXPECT_FALSE(window.RequestClose()); // not before the run has ended
        }
    };
    window.Press("按钮选择文件夹");
    EXPECT_TRUE(window.closed);
    EXPECT_EQ(window.PendingPrompts(), 0u);
    EXPECT_EQ(Setting("过滤"), "*.txt"); // the settings were saved on the way out
    EXPECT_TRUE(fs::exists(dir.FsPath("closing/转换结果/name03.txt")));
    EXPECT_FALSE(fs::exists(dir.FsPath("closing/转换结果/name04.txt")));
}

TEST_F(MainWindowLogicTest, StartButtonsIgnoreClicksWhileFilesAreCollected) {
    auto clickBoth = [&] {
        window.Press("按钮选择文件");
        window.Press("按钮选择文件夹");
    };
    window.whileOpen = clickBoth;
    window.Press("按钮选择文件");
    window.whileOpen = clickBoth;
    window.Press("按钮选择文件夹");
    EXPECT_EQ(window.fileCalls.size(), 1u);
    EXPECT_EQ(window.folderCalls.size(), 1u);
    EXPECT_EQ(window.Text("按钮选择文件"), "选择文件转换");
    EXPECT_EQ(window.Text("按钮选择文件夹"), " 选择文件夹转换");
}

// Two ways a start button could go on taking clicks for stop clicks once its run is over: a click
// while the summary is shown (should a runtime let one through), and a caption that differs from
// the idle one outside a run, as a desktop theme's accelerator marks make it.
TEST_F(MainWindowLogicTest, StartButtonsStartAgainAfterClicksDuringTheSummaryOrCaptionChanges) {
    window.files = {MakeFiles(dir.File("first"), 2), MakeFiles(dir.File("second"), 1)};
    window.onPrompt = [&] {
        window.onPrompt = nullptr;
        window.Press("按钮选择文件");
        window.Press("按钮选择文件夹");
        EXPECT_EQ(window.Text("按钮选择文件"), " 处理中(2:2)");
    };
    window.Press("按钮选择文件");
    EXPECT_TRUE(window.TakePrompt().text.starts_with("转换完成，总 2 个文件,已转换 2,"));
    EXPECT_EQ(window.Text("按钮选择文件"), "选择文件转换");
    EXPECT_EQ(window.fileCalls.size(), 1u);
    EXPECT_TRUE(window.folderCalls.empty());

    window.SetText("按钮选择文件", "&选择文件转换");
    window.Press("按钮选择文件");
    ASSERT_EQ(window.fileCalls.size(), 2u);
    EXPECT_TRUE(window.TakePrompt().text.starts_with("转换完成，总 1 个文件,已转换 1,"));
    window.Press("按钮选择文件夹");
    EXPECT_EQ(window.folderCalls.size(), 1u);
    EXPECT_EQ(window.Text("按钮选择文件夹"), " 选择文件夹转换");
}

TEST_F(MainWindowLogicTest, UncheckingTheSubfolderBoxAsksAndCancelKeepsIt) {
    window.answers = {ui::AnswerCancel, ui::AnswerOk};
    window.Press("选择框保存到子目录");
    EXPECT_EQ(window.TakePrompt().buttons, ui::PromptButtons::OkCancel);
    EXPECT_TRUE(window.Checked("选择框保存到子目录"));
    window.Press("选择框保存到子目录");
    window.TakePrompt();
    EXPECT_FALSE(window.Checked("选择框保存到子目录"));
    window.Press("选择框保存到子目录"); // checking it again asks nothing
    EXPECT_TRUE(window.Checked("选择框保存到子目录"));
}

TEST_F(MainWindowLogicTest, TilesOpenTheAddressesTheirLinksHold) {
    for (const char* name :
         {"图片框更新", "超级链接框更新", "图片框软件", "超级链接框软件", "图片框官网"}) {
        window.Press(name);
    }
    const std::vector<std::string> expected = {
        PageOpened(ui::kUpdatePageAddress), PageOpened(ui::kUpdatePageAddress),
        PageOpened(ui::kMoreSoftwareAddress), PageOpened(ui::kMoreSoftwareAddress),
        PageOpened(ui::kHomePageAddress)};
    EXPECT_EQ(window.pages, expected);
    window.SetTag("超级链接框软件", "https://example.net/x");
    window.Press("图片框软件");
    EXPECT_EQ(window.pages.back(), "https://example.net/x");
    // A name without a scheme is a file beside the program.
    window.SetTag("超级链接框软件", "README.md");
    window.Press("超级链接框软件");
    EXPECT_EQ(window.pages.back(), settings::RunDirectory() + platform::kSeparator + "README.md");
    // An installed file that is not there (a program run from its build folder): its copy beside
    // the program; one that is there opens as it is.
    window.SetTag("超级链接框软件", "file://" + dir.File("gone/README.md"));
    window.Press("超级链接框软件");
    EXPECT_EQ(window.pages.back(), settings::RunDirectory() + platform::kSeparator + "README.md");
    WriteFileBytes(dir.File("README.md"), "#");
    window.SetTag("超级链接框软件", "file://" + dir.File("README.md"));
    window.Press("超级链接框软件");
    EXPECT_EQ(window.pages.back(), "file://" + dir.File("README.md"));
    // Without a browser, a message box says so and names the address.
    window.browserWorks = false;
    window.Press("图片框官网");
    EXPECT_EQ(window.TakePrompt().text,
              "无法打开网页浏览器，请自行访问：\r\n" + PageOpened(ui::kHomePageAddress));
}

TEST_F(MainWindowLogicTest, TheScriptSwitchEnablesTheScriptRadios) {
    EXPECT_FALSE(window.Enabled("单选框繁体到简体"));
    window.Press("选择框繁简转换");
    EXPECT_TRUE(window.Enabled("单选框繁体到简体"));
    window.Press("单选框繁体到简体");
    EXPECT_FALSE(window.Checked("单选框简体到繁体"));
    window.Press("选择框繁简转换");
    EXPECT_FALSE(window.Enabled("单选框繁体到简体"));
    EXPECT_TRUE(window.Checked("单选框繁体到简体"));
}

// The region choice counts only for a mode that maps script: off with the switch, and off while
// 繁体到Big5 or Big5到繁体, which only change the code page, is chosen. Its label goes with it.
TEST_F(MainWindowLogicTest, TheRegionChoiceIsOnExactlyForModesThatMapScript) {
    auto regionOn = [&] {
        EXPECT_EQ(window.Enabled("标签地区"), window.Enabled("下拉框地区用语"));
        return window.Enabled("下拉框地区用语");
    };
    EXPECT_FALSE(regionOn());
    window.Press("选择框繁简转换");
    EXPECT_TRUE(regionOn()); // 简体到繁体
    const std::pair<const char*, bool> modes[] = {
        {"单选框繁体到Big5", false}, {"单选框繁体到简体", true},  {"单选框Big5到繁体", false},
        {"单选框简体到Big5", true},  {"单选框Big5到繁体", false}, {"单选框Big5到简体", true},
    };
    for (const auto& [radio, on] : modes) {
        window.Press(radio);
        EXPECT_EQ(regionOn(), on) << radio;
    }
    window.Press("选择框繁简转换");
    EXPECT_FALSE(regionOn());
    EXPECT_TRUE(window.Checked("单选框Big5到简体"));
}

// The region chosen reaches the run: Taiwan's words, then the standard forms once 通用 is chosen
// again.
TEST_F(MainWindowLogicTest, TheRegionChosenReachesTheRun) {
    const std::string folder = dir.File("words");
    fs::create_directories(platform::PathOf(folder));
    WriteFileBytes(folder + "/a.txt", "软件和鼠标，的士");
    window.Press("单选框UTF8");
    window.Press("选择框繁简转换");
    for (const auto& [region, expected] :
         {std::pair{"台湾", "軟體和滑鼠，計程車"}, {"通用", "軟件和鼠標，的士"}}) {
        SCOPED_TRACE(region);
        window.Type("下拉框地区用语", region);
        window.files = {{folder + "/a.txt"}};
        window.Press("按钮选择文件");
        window.TakePrompt();
        EXPECT_BYTES_EQ(expected, ReadFileBytes(folder + "/转换结果/a.txt"));
    }
}

// The run gets the region with a mode that maps script, and Standard with any other: the switch
// off, or a mode that only changes the code page. With several modes checked the first decides.
TEST(WindowChoicesTest, TheRegionGoesToTheRunOnlyWithAModeThatMapsScript) {
    struct Case {
        bool scriptSwitch;
        std::vector<ScriptMode> checked;
        ScriptMode mode;
        ScriptRegion region;
    };
    const Case cases[] = {
        {false, {SimplifiedToTraditional}, ScriptNone, ScriptRegion::Standard},
        {true, {SimplifiedToTraditional}, SimplifiedToTraditional, ScriptRegion::HongKong},
        {true, {TraditionalToSimplified}, TraditionalToSimplified, ScriptRegion::HongKong},
        {true, {SimplifiedToBig5}, SimplifiedToBig5, ScriptRegion::HongKong},
        {true, {TraditionalToBig5}, TraditionalToBig5, ScriptRegion::Standard},
        {true, {Big5ToSimplified}, Big5ToSimplified, ScriptRegion::HongKong},
        {true, {Big5ToTraditional}, Big5ToTraditional, ScriptRegion::Standard},
        {true, {Big5ToTraditional, TraditionalToBig5}, TraditionalToBig5, ScriptRegion::Standard},
        {true, {Big5ToTraditional, Big5ToSimplified}, Big5ToSimplified, ScriptRegion::HongKong},
    };
    for (const Case& c : cases) {
        ui::Choices choices;
        choices.scriptSwitch = c.scriptSwitch;
        choices.script.Set(SimplifiedToTraditional, false);
        for (const ScriptMode mode : c.checked) {
            choices.script.Set(mode, true);
        }
        choices.region = ScriptRegion::HongKong;
        const batch::ConversionOptions options = ui::OptionsOf(choices);
        EXPECT_EQ(options.scriptMode, c.mode) << c.checked.front();
        EXPECT_EQ(options.scriptRegion, c.region) << c.checked.front();
    }
}

TEST_F(MainWindowLogicTest, FolderButtonConvertsTheFilesMatchingTheFilter) {
    const std::string folder = dir.File("web");
    MakeFiles(folder, 2);
    WriteFileBytes(folder + "/page.htm", kGbkText);
    window.Type("编辑框过滤", "*.htm");
    window.folders = {folder};
    window.Press("按钮选择文件夹");
    ASSERT_EQ(window.folderCalls.size(), 1u);
    EXPECT_EQ(window.folderCalls[0].title, "选择要批量转换的文件(*.htm)所在文件夹：");
    EXPECT_EQ(window.folderCalls[0].initialFolder, "");
    EXPECT_TRUE(window.TakePrompt().text.starts_with("转换完成，总 1 个文件,已转换 1,"));
    EXPECT_TRUE(fs::exists(platform::PathOf(folder + "/转换结果/page.htm")));
    EXPECT_EQ(window.Text("按钮选择文件夹"), " 选择文件夹转换");
    EXPECT_TRUE(window.Enabled("按钮选择文件"));
    EXPECT_EQ(window.Tag("按钮选择文件夹"), folder);
    EXPECT_EQ(Setting("选择文件夹上次目录"), folder);

    // An empty filter takes every file, and the browser opens on the remembered folder.
    window.Type("编辑框过滤", "");
    window.folders = {folder};
    window.Press("按钮选择文件夹");
    EXPECT_EQ(window.folderCalls[1].title, "选择要批量转换的文件()所在文件夹：");
    EXPECT_EQ(window.folderCalls[1].initialFolder, folder);
    EXPECT_TRUE(window.TakePrompt().text.starts_with("转换完成，总 3 个文件,已转换 3,"));
}

TEST_F(MainWindowLogicTest, AFolderWithoutMatchesIsRememberedAndNothingRuns) {
    const std::string folder = dir.File("empty");
    fs::create_directories(platform::PathOf(folder + "/sub.txt"));
    window.folders = {folder};
    window.Press("按钮选择文件夹");
    // Said, not silent.
    const Prompt said = window.TakePrompt();
    EXPECT_EQ(said.text, "没有找到与 *.txt 匹配的文件");
    EXPECT_EQ(said.buttons, ui::PromptButtons::Ok);
    EXPECT_EQ(window.Tag("按钮选择文件夹"), folder);
    EXPECT_EQ(Setting("选择文件夹上次目录"), folder);

    window.Press("按钮选择文件夹"); // cancelled: the remembered folder stays
    EXPECT_EQ(window.folderCalls.size(), 2u);
    EXPECT_EQ(window.Tag("按钮选择文件夹"), folder);
    EXPECT_TRUE(window.Enabled("按钮选择文件"));
}

// More files than a 16-bit progress bar counts. The files do not exist, so each is skipped at
// once.
TEST_F(MainWindowLogicTest, RunsHaveNoLimitOnFileCount) {
    constexpr int kCount = 33000;
    std::vector<std::string> names;
    for (int i = 0; i < kCount; ++i) {
        names.push_back(dir.File("missing-file-with-a-long-name-" + std::to_string(i) + ".txt"));
    }
    window.files = {names};
    window.onPrompt = [&] {
        EXPECT_EQ(window.ProgressMaximum("进度条"), kCount);
        EXPECT_EQ(window.Progress("进度条"), kCount);
    };
    window.Press("按钮选择文件");
    EXPECT_TRUE(window.TakePrompt().text.starts_with("转换完成，总 33000 个文件,"));
}

// With two output buttons checked (as a settings file can leave them) the higher one decides:
// ANSI before UTF-8, so the file is written without a mark.
TEST_F(MainWindowLogicTest, SeveralCheckedRadiosInAGroupRunWithTheFirstOfThem) {
    const std::string folder = dir.File("priority");
    store.SetSection("基本配置");
    store.WriteBool("保留原来", false);
    store.WriteBool("ANSI2", true);
    store.WriteBool("UTF82", true);
    FakeWindowRuntime window;
    ui::MainWindow logic{window, store};
    window.SetEvents(logic);
    window.files = {MakeFiles(folder, 1)};
    window.Press("按钮选择文件");
    window.TakePrompt();
    EXPECT_BYTES_EQ(kGbkText, ReadFileBytes(folder + "/转换结果/name01.txt"));
}

TEST_F(MainWindowLogicTest, HelpPictureAndLinkShowTheSameParagraphs) {
    window.Press("图片框操作");
    window.Press("超级链接框操作");
    const Prompt fromPicture = window.TakePrompt();
    const Prompt fromLink = window.TakePrompt();
    EXPECT_EQ(fromPicture.text, fromLink.text);
    EXPECT_EQ(fromPicture.title, "信息：");
    EXPECT_EQ(fromPicture.buttons, ui::PromptButtons::Ok);
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = fromPicture.text.find("\r\n", start);
        lines.push_back(fromPicture.text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_TRUE(lines[0].starts_with("【输入编码】："));
    // Japanese and Korean files have no button of their own: detection reads them.
    EXPECT_TRUE(lines[1].starts_with("日文（Shift_JIS、EUC-JP）和韩文（EUC-KR）文件"));
    EXPECT_NE(lines[1].find("“自动识别”"), std::string::npos);
    EXPECT_TRUE(lines[5].starts_with("【繁简处理】："));
    EXPECT_TRUE(lines[6].starts_with("“地区”选“台湾”时"));
    EXPECT_TRUE(lines[8].starts_with("【保存到“转换结果”子目录】"));
    EXPECT_TRUE(lines[8].ends_with("不打勾则写回原文件（写回原文件时请注意备份）"));
    for (int blank : {2, 4, 7, 9, 11, 15}) {
        EXPECT_TRUE(lines[blank].empty()) << blank;
    }
    EXPECT_EQ(lines[18], "2、AkelPad 或 Notepad2 软件。打开文本文件，即可在状态栏看到编码显示。");
}

TEST_F(MainWindowLogicTest, SaveSettingsLinkAndPictureSaveAndConfirm) {
    window.Press("单选框ANSI");
    window.Press("超级链接框保存");
    const Prompt said = window.TakePrompt();
    EXPECT_EQ(said.text, "保存完毕！");
    EXPECT_EQ(said.title, "信息：");
    EXPECT_EQ(platform::ReadProfileValue(dir.File("程序配置.ini"), "基本配置", "ANSI"), "真");
    const std::string first = ReadFileBytes(dir.File("程序配置.ini"));
    window.Press("图片框保存");
    EXPECT_EQ(window.TakePrompt().text, "保存完毕！");
    EXPECT_BYTES_EQ(first, ReadFileBytes(dir.File("程序配置.ini"))); // nothing changed
}

TEST_F(MainWindowLogicTest, SaveSettingsIntoAFolderThatCannotBeWrittenSaysSoAndNamesTheFile) {
    // A regular file where the folder should be stops root too.
    WriteFileBytes(dir.File("blocked"), "");
    const std::string unwritable = dir.File("blocked") + "/程序配置.ini";
    store.Open(unwritable);
    window.Press("超级链接框保存");
    const Prompt said = window.TakePrompt();
    EXPECT_NE(said.text, "保存完毕！");
    EXPECT_NE(said.text.find(unwritable), std::string::npos) << said.text;
    EXPECT_TRUE(window.RequestClose()); // closing still closes
}

// The run's report carries the warning icon exactly when a file was skipped or failed or lost
// characters: a run that went as asked, one that found only an empty file and one the user stopped
// carry none.
TEST_F(MainWindowLogicTest, TheReportWarnsExactlyWhenAFileWasSkippedFailedOrLostCharacters) {
    struct Case {
        const char* what;
        // Makes the files of the run (in folder) and sets the window up for it.
        std::function<std::vector<std::string>(const std::string& folder, FakeWindowRuntime&)>
            prepare;
        ui::PromptIcon icon;
        const char* says; // in the report's summary or details: the case is what it claims
    };
    const Case cases[] = {
        {"converted",
         [&](const std::string& folder, FakeWindowRuntime&) { return MakeFiles(folder, 2); },
         ui::PromptIcon::None, "已转换："},
        {"empty",
         [&](const std::string& folder, FakeWindowRuntime&) {
             WriteFileBytes(folder + "/empty.txt", "");
             return std::vector<std::string>{folder + "/empty.txt"};
         },
         ui::PromptIcon::None, "无需转换："},
        {"stopped",
         [&](const std::string& folder, FakeWindowRuntime& window) {
             // Pressed again as the first file starts: the other files are never looked at.
             window.onPost = [&window] {
                 if (window.Text("按钮选择文件") != "停止中..") {
                     window.Press("按钮选择文件");
                 }
             };
             return MakeFiles(folder, 3);
         },
         ui::PromptIcon::None, "已停止"},
        {"binary",
         [&](const std::string& folder, FakeWindowRuntime&) {
             std::vector<std::string> files = MakeFiles(folder, 1);
             WriteFileBytes(folder + "/binary.txt", "\x01\x02\x00\x03"s);
             files.push_back(folder + "/binary.txt");
             return files;
         },
         ui::PromptIcon::Warning, "跳过："},
        {"missing",
         [&](const std::string& folder, FakeWindowRuntime&) {
             return std::vector<std::string>{folder + "/missing.txt"};
         },
         ui::PromptIcon::Warning, "跳过："},
        {"lossy",
         [&](const std::string& folder, FakeWindowRuntime& window) {
             // "中文😀" in UTF-8 to ANSI, which has no emoji: written with a replacement.
             window.Press("单选框ANSI2");
             WriteFileBytes(folder + "/emoji.txt",
                            "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80");
             return std::vector<std::string>{folder + "/emoji.txt"};
         },
         ui::PromptIcon::Warning, "有损："},
        {"unwritable",
         [&](const std::string& folder, FakeWindowRuntime&) {
             // A file where the result folder should be: no result can be written.
             std::vector<std::string> files = MakeFiles(folder, 1);
             WriteFileBytes(folder + "/转换结果", "");
             return files;
         },
         ui::PromptIcon::Warning, "失败："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.File(c.what);
        fs::create_directories(platform::PathOf(folder));
        FakeWindowRuntime window;
        ui::MainWindow logic{window, store};
        window.SetEvents(logic);
        window.files = {c.prepare(folder, window)};
        window.Press("按钮选择文件");
        const Prompt report = window.TakePrompt();
        EXPECT_EQ(report.title, "青禾处理完成啦");
        EXPECT_EQ(report.icon, c.icon) << report.text;
        EXPECT_NE((report.text + report.details).find(c.says), std::string::npos)
            << report.text << "\n"
            << report.details;
    }
}

// A file that lost characters is named once in the report's summary, under its heading, with the
// characters it lost; one that would show as nothing is named by its code.
TEST_F(MainWindowLogicTest, TheReportNamesALossyFileOnceWithItsCharacters) {
    // "中文", a no-break space and "😀" in UTF-8, to ANSI, which has neither of the last two.
    fs::create_directories(dir.FsPath("lossy"));
    WriteFileBytes(dir.File("lossy/空格.txt"),
                   "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87\xC2\xA0\xF0\x9F\x98\x80");
    window.Press("单选框ANSI2");
    window.files = {{dir.File("lossy/空格.txt")}};
    window.Press("按钮选择文件");
    const Prompt report = window.TakePrompt();
    const std::string lost = "空格.txt：2 个字符无法用 ANSI 表示（第 1 行 U+00A0，第 1 行 “😀”）";
    EXPECT_NE(report.text.find("有损 1 个文件（部分字符无法转换，已写成“?”）：\r\n" + lost),
              std::string::npos)
        << report.text;
    EXPECT_EQ(report.text.find("空格.txt"), report.text.rfind("空格.txt")) << report.text;
    EXPECT_EQ(report.details, "有损：" + dir.File("lossy/空格.txt") + "（" +
                                  lost.substr(lost.find("：") + std::string("：").size()) +
                                  "）\r\n");
}

// Of the other boxes, those that say something could not be done carry the warning icon: the
// settings or the details not saved, a folder not read or not opened, no browser. Help,
// questions, a save that worked and a search that found nothing carry none.
TEST_F(MainWindowLogicTest, BoxesThatSaySomethingCouldNotBeDoneWarn) {
    using enum ui::PromptIcon;
    // A regular file where a folder should be: nothing can be written below it.
    WriteFileBytes(dir.File("blocked"), "");
    const std::string blocked = dir.File("blocked");
    struct Case {
        const char* what;
        std::function<void(FakeWindowRuntime&, settings::ConfigStore&)> act;
        std::vector<ui::PromptIcon> icons; // of the boxes shown, in order
    };
    const Case cases[] = {
        {"help", [](FakeWindowRuntime& w, auto&) { w.Press("超级链接框操作"); }, {None}},
        {"settings saved", [](FakeWindowRuntime& w, auto&) { w.Press("超级链接框保存"); }, {None}},
        {"settings not saved",
         [&](FakeWindowRuntime& w, settings::ConfigStore& store) {
             store.Open(blocked + "/程序配置.ini");
             w.Press("超级链接框保存");
         },
         {Warning}},
        {"questions before writing back",
         [&](FakeWindowRuntime& w, auto&) {
             w.answers = {ui::AnswerOk, ui::AnswerCancel};
             w.Press("选择框保存到子目录");
             w.files = {MakeFiles(dir.File("back"), 1)};
             w.Press("按钮选择文件");
         },
         {None, None}},
        {"question before a drop",
         [&](FakeWindowRuntime& w, auto&) {
             w.answers = {ui::AnswerCancel};
             w.Drop(MakeFiles(dir.File("drop"), 1));
         },
         {None}},
        {"nothing matches",
         [&](FakeWindowRuntime& w, auto&) {
             fs::create_directories(platform::PathOf(dir.File("nothing")));
             w.folders = {dir.File("nothing")};
             w.Press("按钮选择文件夹");
         },
         {None}},
        {"folder not read",
         [&](FakeWindowRuntime& w, auto&) {
             w.folders = {dir.File("gone")};
             w.Press("按钮选择文件夹");
         },
         {Warning}},
        {"details not saved",
         [&](FakeWindowRuntime& w, auto&) {
             w.files = {MakeFiles(dir.File("details"), 1)};
             w.reportAnswers = {ui::ReportAnswer::SaveDetails};
             w.saveAs = {blocked + "/详细.txt"};
             w.Press("按钮选择文件");
         },
         {None, Warning, None}},
        {"result folder not opened",
         [&](FakeWindowRuntime& w, auto&) {
             w.files = {MakeFiles(dir.File("opened"), 1)};
             w.reportAnswers = {ui::ReportAnswer::OpenFolder};
             w.browserWorks = false;
             w.Press("按钮选择文件");
         },
         {None, Warning, None}},
        {"no browser",
         [](FakeWindowRuntime& w, auto&) {
             w.browserWorks = false;
             w.Press("图片框官网");
         },
         {Warning}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedStore caseStore{dir.File("程序配置.ini")};
        FakeWindowRuntime window;
        ui::MainWindow logic{window, caseStore};
        window.SetEvents(logic);
        c.act(window, caseStore);
        std::vector<ui::PromptIcon> icons;
        std::string texts;
        while (window.PendingPrompts() > 0) {
            const Prompt shown = window.TakePrompt();
            icons.push_back(shown.icon);
            texts += shown.text + "\n";
        }
        EXPECT_EQ(icons, c.icons) << texts;
    }
}

// The filter box lies over the folder button's right end: the button's caption has the rest.
TEST(ControlTableTest, CaptionsHaveThePartOfTheirControlThatShows) {
    EXPECT_EQ(ui::CaptionWidth(*ui::FindControl("按钮选择文件夹")), 392 - 192);
    EXPECT_EQ(ui::CaptionWidth(*ui::FindControl("按钮选择文件")), 168);
    EXPECT_EQ(ui::CaptionWidth(*ui::FindControl("编辑框过滤")), 45);
    EXPECT_EQ(ui::FindControl("no such control"), nullptr);
}

// The drop-down lists show the items the choices know, in their order.
TEST(ControlTableTest, DropDownListsHoldTheirChoicesItems) {
    auto texts = [](const auto& entries) {
        std::vector<std::string> all;
        for (const auto& entry : entries) {
            all.push_back(entry.text);
        }
        return all;
    };
    EXPECT_EQ(ui::ChoiceItems(*ui::FindControl(ui::kMarkChoice)), texts(ui::kMarkEntries));
    EXPECT_EQ(ui::ChoiceItems(*ui::FindControl(ui::kLineEndingChoice)),
              texts(ui::kLineEndingEntries));
    EXPECT_EQ(ui::ChoiceItems(*ui::FindControl(ui::kRegionChoice)), texts(ui::kRegionEntries));
}

} // namespace
} // namespace qinghe::test
