#include "ui/WindowSettings.h"

#include "platform/CodePage.h"
#include "platform/PrivateProfile.h"
#include "settings/ConfigStore.h"
#include "support/TestSupport.h"
#include "FakeWindowRuntime.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace qinghe::ui {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
namespace fs = std::filesystem;

std::string Gbk(const std::string& utf8) {
    return platform::Utf16ToMultiByte(platform::CodePage::Gbk, platform::Utf8ToUtf16(utf8), false);
}

const char* const kScriptRadios[] = {"单选框简体到繁体", "单选框繁体到简体", "单选框简体到Big5",
                                     "单选框繁体到Big5", "单选框Big5到简体", "单选框Big5到繁体"};

class WindowSettingsTest : public ::testing::Test {
protected:
    WindowSettingsTest() { store_.Open(path_); }

    TempDir dir_;
    std::string path_ = dir_.File("程序配置.ini");
    settings::ConfigStore store_;
};

using Window = test::FakeWindowRuntime;

// The first save after a fresh start: the nineteen keys in their order, code page 936, CR LF.
const char* const kFirstSave = "[基本配置]\r\n"
                               "自动识别=真\r\n"
                               "ANSI=假\r\n"
                               "UTF-8=假\r\n"
                               "Unicode=假\r\n"
                               "Unicode big endian=假\r\n"
                               "保留原来=真\r\n"
                               "ANSI2=假\r\n"
                               "UTF82=假\r\n"
                               "Ule2=假\r\n"
                               "Ube2=假\r\n"
                               "简体到繁体=真\r\n"
                               "繁体到简体=假\r\n"
                               "简体到Big5=假\r\n"
                               "繁体到Big5=假\r\n"
                               "Big5到简体=假\r\n"
                               "Big5到繁体=假\r\n"
                               "繁简转换=假\r\n"
                               "过滤=*.txt\r\n"
                               "保存到“转换结果”子目录=真\r\n";

TEST_F(WindowSettingsTest, FirstStartKeepsTheInitialStatesAndTheFirstSaveWritesNineteenKeys) {
    Window window;
    LoadWindowSettings(store_, window);
    EXPECT_EQ(store_.sectionName(), "基本配置");
    EXPECT_FALSE(fs::exists(path_));
    for (const char* name : {"单选框自动识别", "单选框保留原来", "单选框简体到繁体", "选择框保存到子目录"}) {
        EXPECT_TRUE(window.Checked(name)) << name;
    }
    EXPECT_FALSE(window.Checked("选择框繁简转换"));
    for (const char* name : kScriptRadios) {
        EXPECT_FALSE(window.Enabled(name)) << name;
    }
    EXPECT_EQ(window.Text("编辑框过滤"), "*.txt");

    ASSERT_TRUE(SaveWindowSettings(store_, window));
    EXPECT_BYTES_EQ(Gbk(kFirstSave), ReadFileBytes(path_));
    // Saving again without a change leaves the same file.
    ASSERT_TRUE(SaveWindowSettings(store_, window));
    EXPECT_BYTES_EQ(Gbk(kFirstSave), ReadFileBytes(path_));
}

TEST_F(WindowSettingsTest, StoredStatesWinEvenWhereTheyLookOdd) {
    WriteFileBytes(path_, Gbk("[基本配置]\r\n"
                              "自动识别=真\r\n"
                              "ANSI=真\r\n"
                              "保留原来=假\r\n"
                              "Ube2=真\r\n"
                              "简体到繁体=假\r\n"
                              "Big5到繁体=真\r\n"
                              "繁简转换=真\r\n"
                              "过滤=\r\n"
                              "保存到“转换结果”子目录=1\r\n"
                              "选择文件上次目录=/home/用户/文档\r\n"
                              "选择文件夹上次目录=/srv/共享\r\n"));
    Window window;
    LoadWindowSettings(store_, window);
    // Both input radio buttons stay checked: each is set by itself.
    EXPECT_TRUE(window.Checked("单选框自动识别"));
    EXPECT_TRUE(window.Checked("单选框ANSI"));
    EXPECT_FALSE(window.Checked("单选框保留原来"));
    EXPECT_TRUE(window.Checked("单选框Ube2"));
    EXPECT_FALSE(window.Checked("单选框简体到繁体"));
    EXPECT_TRUE(window.Checked("单选框Big5到繁体"));
    EXPECT_TRUE(window.Checked("选择框繁简转换"));
    for (const char* name : kScriptRadios) {
        EXPECT_TRUE(window.Enabled(name)) << name;
    }
    EXPECT_EQ(window.Text("编辑框过滤"), ""); // present but empty: not "*.txt"
    EXPECT_FALSE(window.Checked("选择框保存到子目录"));
    EXPECT_EQ(window.Tag("按钮选择文件"), "/home/用户/文档");
    EXPECT_EQ(window.Tag("按钮选择文件夹"), "/srv/共享");
}

TEST_F(WindowSettingsTest, AllInputKeysFalseLeavesNoInputRadioChecked) {
    WriteFileBytes(path_, Gbk("[基本配置]\r\n自动识别=假\r\nANSI=假\r\nUTF-8=假\r\n"
                              "Unicode=假\r\nUnicode big endian=假\r\n"));
    Window window;
    LoadWindowSettings(store_, window);
    for (const char* name : {"单选框自动识别", "单选框ANSI", "单选框UTF8", "单选框Ule", "单选框Ube"}) {
        EXPECT_FALSE(window.Checked(name)) << name;
    }
}

TEST_F(WindowSettingsTest, SavedChoicesComeBackAfterARestart) {
    {
        Window window;
        LoadWindowSettings(store_, window);
        window.Press("单选框UTF8");
        window.Press("单选框Ule2");
        window.SetChecked("选择框繁简转换", true);
        window.SetText("编辑框过滤", "*.htm;*.txt");
        window.SetChecked("选择框保存到子目录", false);
        ASSERT_TRUE(store_.WriteText(kLastFolderFolderKey, "/home/用户"));
        ASSERT_TRUE(SaveWindowSettings(store_, window));
    }
    settings::ConfigStore restarted;
    restarted.Open(path_);
    Window window;
    LoadWindowSettings(restarted, window);
    EXPECT_TRUE(window.Checked("单选框UTF8"));
    EXPECT_FALSE(window.Checked("单选框自动识别"));
    EXPECT_TRUE(window.Checked("单选框Ule2"));
    EXPECT_FALSE(window.Checked("单选框保留原来"));
    EXPECT_TRUE(window.Checked("选择框繁简转换"));
    EXPECT_TRUE(window.Enabled("单选框繁体到简体"));
    EXPECT_EQ(window.Text("编辑框过滤"), "*.htm;*.txt");
    EXPECT_FALSE(window.Checked("选择框保存到子目录"));
    EXPECT_EQ(window.Tag("按钮选择文件夹"), "/home/用户");
    EXPECT_EQ(window.Tag("按钮选择文件"), "");
}

TEST_F(WindowSettingsTest, SaveReportsWhatCouldNotBeWritten) {
    Window window;
    settings::ConfigStore unwritable;
    WriteFileBytes(dir_.File("plain"), "");
    unwritable.Open(dir_.File("plain") + "/程序配置.ini");
    EXPECT_FALSE(SaveWindowSettings(unwritable, window));

    ASSERT_TRUE(SaveWindowSettings(store_, window));
    // A filter the file's code page cannot hold is not stored as question marks.
    window.SetText("编辑框过滤", "*.\U0001F600");
    EXPECT_FALSE(SaveWindowSettings(store_, window));
    EXPECT_EQ(platform::ReadProfileValue(path_, "基本配置", "过滤"), "*.txt");
}

TEST(ChooseSettingsPathTest, PrefersTheProgramFolderElseTheUserConfigFolder) {
    TempDir program;
    TempDir config;
    test::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());

    EXPECT_EQ(ChooseSettingsPath(program.path().string()), program.File("程序配置.ini"));
    std::string missing = program.File("gone");
    EXPECT_EQ(ChooseSettingsPath(missing), config.File("qinghe/程序配置.ini"));
    EXPECT_TRUE(fs::is_directory(config.File("qinghe")));

    if (!test::RunningAsRoot()) {
        const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec;
        fs::permissions(program.path(), readOnly);
        EXPECT_EQ(ChooseSettingsPath(program.path().string()), config.File("qinghe/程序配置.ini"));
        fs::permissions(program.path(), fs::perms::owner_all);
        // An existing file in a read-only folder is still the one used (a portable copy).
        WriteFileBytes(program.File("程序配置.ini"), "");
        fs::permissions(program.path(), readOnly);
        EXPECT_EQ(ChooseSettingsPath(program.path().string()), program.File("程序配置.ini"));
        fs::permissions(program.path(), fs::perms::owner_all);
    }
}

} // namespace
} // namespace qinghe::ui
