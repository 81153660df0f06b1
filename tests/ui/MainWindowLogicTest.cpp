// The window's handlers on the fake runtime: what each press does to the controls, the message
// boxes, the dialogs, the files and the settings, without any toolkit.
#include "ui/MainWindow.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "ui/WebAddresses.h"
#include "FakeWindowRuntime.h"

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
    std::vector<std::string> captions;
    window.onPump = [&] {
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

TEST_F(MainWindowLogicTest, ASecondClickStopsAfterTheFileInProgress) {
    const std::string folder = dir.File("many");
    window.files = {MakeFiles(folder, 10)};
    int clickedAt = -1;
    window.onPump = [&] {
        if (clickedAt < 0 && window.Progress("进度条") >= 3) {
            clickedAt = window.Progress("进度条");
            window.Press("按钮选择文件");
            EXPECT_EQ(window.Text("按钮选择文件"), "停止中..");
        }
    };
    window.Press("按钮选择文件");
    ASSERT_EQ(clickedAt, 3);
    EXPECT_TRUE(window.TakePrompt().text.starts_with("转换完成，总 10 个文件,已转换 4,"));
    EXPECT_EQ(window.Text("按钮选择文件"), "选择文件转换");
}

TEST_F(MainWindowLogicTest, ClosingDuringARunStopsThenSavesAndClosesWithoutASummary) {
    const std::string folder = dir.File("closing");
    MakeFiles(folder, 8);
    window.folders = {folder};
    window.onPump = [&] {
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
    for (const char* name : {"图片框更新", "超级链接框更新", "图片框软件", "超级链接框软件",
                             "图片框官网"}) {
        window.Press(name);
    }
    const std::vector<std::string> expected = {ui::kUpdatePageAddress, ui::kUpdatePageAddress,
                                               ui::kMoreSoftwareAddress,
                                               ui::kMoreSoftwareAddress, ui::kHomePageAddress};
    EXPECT_EQ(window.pages, expected);
    window.SetTag("超级链接框软件", "https://example.net/x");
    window.Press("图片框软件");
    EXPECT_EQ(window.pages.back(), "https://example.net/x");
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

} // namespace
} // namespace qinghe::test
