#include "ui/logic/WindowSettings.h"

#include "FakeWindowRuntime.h"
#include "engine/codec/CodePage.h"
#include "platform/PrivateProfile.h"
#include "settings/ConfigStore.h"
#include "support/TestSupport.h"
#include "ui/logic/MainWindow.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <grp.h> // setgroups
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qinghe::ui {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
namespace fs = std::filesystem;

std::string Gbk(const std::string& utf8) {
    return codec::Utf16ToMultiByte(codec::CodePage::Gbk, codec::Utf8ToUtf16(utf8), false);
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

// The window as the program opens it: its logic loads the choices from the store and draws them;
// Save saves them as the "保存配置" link does and tells whether that worked.
class Window : public test::FakeWindowRuntime {
public:
    explicit Window(settings::ConfigStore& store) : logic_(*this, store) { SetEvents(logic_); }
    bool Save() {
        Press("超级链接框保存");
        return TakePrompt().text == "保存完毕！";
    }

private:
    MainWindow logic_;
};

// The first save after a fresh start: every key in its order, code page 936, CR LF.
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
                               "保存到“转换结果”子目录=真\r\n"
                               "写回原文件不再询问=假\r\n"
                               "字节顺序标记=按原文件\r\n"
                               "换行符=保持不变\r\n"
                               "地区用语=通用\r\n"
                               "写回前备份原文件=假\r\n";

TEST_F(WindowSettingsTest, FirstStartKeepsTheInitialStatesAndTheFirstSaveWritesEveryKey) {
    Window window(store_);
    EXPECT_EQ(store_.sectionName(), "基本配置");
    EXPECT_FALSE(fs::exists(path_));
    for (const char* name :
         {"单选框自动识别", "单选框保留原来", "单选框简体到繁体", "选择框保存到子目录"}) {
        EXPECT_TRUE(window.Checked(name)) << name;
    }
    EXPECT_FALSE(window.Checked("选择框繁简转换"));
    for (const char* name : kScriptRadios) {
        EXPECT_FALSE(window.Enabled(name)) << name;
    }
    EXPECT_EQ(window.Text("下拉框地区用语"), "通用");
    EXPECT_FALSE(window.Enabled("下拉框地区用语"));
    EXPECT_EQ(window.Text("编辑框过滤"), "*.txt");

    ASSERT_TRUE(window.Save());
    EXPECT_BYTES_EQ(Gbk(kFirstSave), ReadFileBytes(path_));
    // Saving again without a change leaves the same file.
    ASSERT_TRUE(window.Save());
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
    Window window(store_);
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
    Window window(store_);
    for (const char* name :
         {"单选框自动识别", "单选框ANSI", "单选框UTF8", "单选框Ule", "单选框Ube"}) {
        EXPECT_FALSE(window.Checked(name)) << name;
    }
}

TEST_F(WindowSettingsTest, SavedChoicesComeBackAfterARestart) {
    {
        Window window(store_);
        window.Press("单选框UTF8");
        window.Press("单选框Ule2");
        window.Press("选择框繁简转换");
        window.Type("编辑框过滤", "*.htm;*.txt");
        window.Type("下拉框字节顺序标记", "无 BOM");
        window.Type("下拉框换行符", "LF");
        window.Type("下拉框地区用语", "香港");
        window.Press("选择框备份原文件");
        window.answers = {AnswerOk};
        window.Press("选择框保存到子目录");
        window.TakePrompt();
        ASSERT_TRUE(store_.WriteText(kLastFolderFolderKey, "/home/用户"));
        ASSERT_TRUE(window.Save());
    }
    settings::ConfigStore restarted;
    restarted.Open(path_);
    Window window(restarted);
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
    EXPECT_EQ(window.Text("下拉框字节顺序标记"), "无 BOM");
    EXPECT_EQ(window.Text("下拉框换行符"), "LF");
    EXPECT_EQ(window.Text("下拉框地区用语"), "香港");
    EXPECT_TRUE(window.Enabled("下拉框地区用语"));
    EXPECT_TRUE(window.Checked("选择框备份原文件"));
}

// A drop-down list's stored text that names none of its items leaves the choice as it was.
TEST_F(WindowSettingsTest, AStoredChoiceThatNamesNoItemIsLeftAlone) {
    WriteFileBytes(path_, Gbk("[基本配置]\r\n字节顺序标记=with\r\n换行符=CRLF\r\n地区用语=1\r\n"));
    Window window(store_);
    EXPECT_EQ(window.Text("下拉框字节顺序标记"), "按原文件");
    EXPECT_EQ(window.Text("下拉框换行符"), "CRLF");
    EXPECT_EQ(window.Text("下拉框地区用语"), "通用");
}

TEST_F(WindowSettingsTest, SaveReportsWhatCouldNotBeWritten) {
    settings::ConfigStore unwritable;
    WriteFileBytes(dir_.File("plain"), "");
    unwritable.Open(dir_.File("plain") + "/程序配置.ini");
    EXPECT_FALSE(Window(unwritable).Save());
    Window window(store_);

    ASSERT_TRUE(window.Save());
    // A filter the file's code page cannot hold is not stored as question marks.
    window.Type("编辑框过滤", "*.\U0001F600");
    EXPECT_FALSE(window.Save());
    EXPECT_EQ(platform::ReadProfileValue(path_, "基本配置", "过滤"), "*.txt");
}

// A program's folder, the user's configuration folder, and the two answers ChooseSettingsPath
// has for them.
struct SettingsPlaces {
    TempDir program;
    TempDir config;
    test::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().string()};
    std::string beside = program.File("程序配置.ini");
    std::string own = config.File("qinghe/程序配置.ini");

    std::string Choose() const { return ChooseSettingsPath(program.path().string()); }
};

#ifndef _WIN32
constexpr uid_t kNobody = 65534;

// Failed expectations of the running test so far.
int FailureCount() {
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int k = 0; k < result->total_part_count(); ++k) {
        failed += result->GetTestPartResult(k).failed() ? 1 : 0;
    }
    return failed;
}

// Runs body as an ordinary user: as this process when the tests do not run as root, else in a
// child process that has become the user "nobody", who is first given the folders named. What
// fails in the child is printed by it, and fails the test here.
void AsOrdinaryUser(std::initializer_list<std::string> givenFolders,
                    const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    for (const std::string& folder : givenFolders) {
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0) << folder;
    }
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            _exit(2);
        }
        const int before = FailureCount();
        body();
        std::fflush(stdout);
        _exit(FailureCount() == before ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "as user " << kNobody << ", wait status " << status;
}
#endif

TEST(ChooseSettingsPathTest, AnOrdinaryUserKeepsAPortableCopysSettingsBesideIt) {
    SettingsPlaces places;
    auto check = [&] {
        EXPECT_EQ(ChooseSettingsPath(places.program.File("gone")), places.own);
        EXPECT_TRUE(fs::is_directory(places.config.File("qinghe")));
        EXPECT_EQ(places.Choose(), places.beside);
#ifndef _WIN32 // a folder's read-only attribute does not stop writing into it on Windows
        const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec;
        fs::permissions(places.program.path(), readOnly);
        EXPECT_EQ(places.Choose(), places.own);
        fs::permissions(places.program.path(), fs::perms::owner_all);
        // A file of its own there is used even in a folder it cannot write into.
        WriteFileBytes(places.beside, "");
        fs::permissions(places.program.path(), readOnly);
        EXPECT_EQ(places.Choose(), places.beside);
        fs::permissions(places.program.path(), fs::perms::owner_all);
#endif
        // Never a file it cannot save, even in a folder it may write into.
        WriteFileBytes(places.beside, "");
        test::SetPermissions(places.beside, 0444);
        EXPECT_EQ(places.Choose(), places.own);
    };
#ifdef _WIN32
    check();
#else
    AsOrdinaryUser({places.program.Folder(), places.config.Folder()}, check);
#endif
}

#ifndef _WIN32
// Root may write into every folder, an installed program's too: settings it kept there would be
// read by every user's window, which could not save its own.
TEST(ChooseSettingsPathTest, RootKeepsItsSettingsInItsOwnFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    SettingsPlaces places;
    EXPECT_EQ(places.Choose(), places.own);
    WriteFileBytes(places.beside, "");
    EXPECT_EQ(places.Choose(), places.own);

    // Such a file, left by root before, in a folder another user may write: that user's window
    // keeps its settings in its own folder rather than in the file it cannot save.
    AsOrdinaryUser({places.program.Folder(), places.config.Folder()},
                   [&] { EXPECT_EQ(places.Choose(), places.own); });
    test::SetPermissions(places.beside, 0666);
    AsOrdinaryUser({}, [&] { EXPECT_EQ(places.Choose(), places.beside); });
}
#endif

} // namespace
} // namespace qinghe::ui
