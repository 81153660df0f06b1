#include "settings/ConfigStore.h"

#include "platform/PrivateProfile.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qinghe::settings {
namespace {

using platform::ReadProfileValue;
using platform::WriteProfileString;
using test::ReadFileBytes;
using test::TempDir;

constexpr DateTime k20130715 = 41470; // 15 July 2013 00:00

class ConfigStoreTest : public ::testing::Test {
protected:
    ConfigStoreTest() { store_.Open(path_, std::string("基本配置")); }

    // The text as it stands in the file (UTF-8), or nullopt when the key is absent.
    std::optional<std::string> Stored(const std::string& key) const {
        return ReadProfileValue(path_, "基本配置", key);
    }
    void Store(const std::string& key, const std::string& text) {
        ASSERT_TRUE(WriteProfileString("基本配置", key, text, path_));
    }

    TempDir dir_;
    std::string path_ = dir_.File("程序配置.ini");
    ConfigStore store_;
};

TEST_F(ConfigStoreTest, TextsKeepLineBreaksAsTheSeparatorMark) {
    ASSERT_TRUE(store_.WriteText("两行", "a\r\nb"));
    EXPECT_EQ(Stored("两行"), "a┊*┊b");
    EXPECT_EQ(store_.ReadText("两行"), "a\r\nb");
    // The mark is the five code page 936 bytes A9 AE 2A A9 AE in the file.
    EXPECT_NE(ReadFileBytes(path_).find("=a\xA9\xAE*\xA9\xAE"
                                        "b\r\n"),
              std::string::npos);

    Store("mark", "x┊*┊y");
    EXPECT_EQ(store_.ReadText("mark"), "x\r\ny");

    ASSERT_TRUE(store_.WriteText("empty", ""));
    EXPECT_EQ(Stored("empty"), "");
    EXPECT_EQ(store_.ReadText("empty", "default"), "");
    EXPECT_EQ(store_.ReadText("absent", "one\r\ntwo"), "one\r\ntwo");
}

TEST_F(ConfigStoreTest, TextsThatCannotBeStoredAsTheyAreAreRefused) {
    for (const char* value : {"lone\rcarriage return", "lone\nline feed", "a\r\n\nb",
                              "表情 \xF0\x9F\x98\x80"}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(store_.WriteText("k", value));
        EXPECT_EQ(Stored("k"), std::nullopt);
    }
}

TEST_F(ConfigStoreTest, NumbersBooleansAndDateTimesHaveTheirStoredForms) {
    struct NumberCase {
        double value;
        const char* stored;
    };
    const NumberCase numbers[] = {
        {3, "3"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {1.0 / 3, "0.3333333333333"},
        {1234567890123456.0, "1.234567890123e+15"},
        {1e-7, "1e-07"},
    };
    for (const NumberCase& c : numbers) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(store_.WriteNumber("数", c.value));
        EXPECT_EQ(Stored("数"), c.stored);
    }

    ASSERT_TRUE(store_.WriteBool("是", true));
    ASSERT_TRUE(store_.WriteBool("否", false));
    EXPECT_EQ(Stored("是"), "真");
    EXPECT_EQ(Stored("否"), "假");

    struct DateCase {
        DateTime value;
        const char* stored;
    };
    const DateCase dates[] = {
        {k20130715 + (9 * 60 + 5) / 1440.0, "2013年7月15日9时5分"},
        {k20130715, "2013年7月15日"},
        {k20130715 + 0.5, "2013年7月15日12时"},
        {k20130715 + 0.5 + 1 / 86400.0, "2013年7月15日12时0分1秒"},
        {0, "1899年12月30日"},
        {-1.25, "1899年12月29日6时"},
        {-1e9, "100年1月1日"},
        {1e9, "9999年12月31日23时59分59秒"},
        {std::nan(""), "100年1月1日"},
    };
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(store_.WriteDateTime("时刻", c.value));
        EXPECT_EQ(Stored("时刻"), c.stored);
    }
}

TEST_F(ConfigStoreTest, ReadersConvertTheTextTheyFind) {
    struct NumberCase {
        const char* stored;
        double expected;
    };
    const NumberCase numbers[] = {
        {"  12abc", 12},   {"abc", 0},       {"", 0},        {"-1.5e3x", -1500},
        {"+.5", 0.5},      {"7.", 7},        {"1e", 1},      {"１２．５", 12.5},
        {"　－３", -3},    {"2e-999", 0},    {"- 1", 0},     {"0x10", 0},
    };
    for (const NumberCase& c : numbers) {
        SCOPED_TRACE(c.stored);
        Store("数", c.stored);
        EXPECT_EQ(store_.ReadNumber("数", 99), c.expected);
    }
    Store("数", "1e999");
    EXPECT_EQ(store_.ReadNumber("数"), std::numeric_limits<double>::infinity());

    struct BoolCase {
        const char* stored;
        bool readBool, readBoolNotFalse;
    };
    const BoolCase bools[] = {
        {"真", true, true}, {"假", false, false}, {"1", false, true},
        {"true", false, true}, {"", false, true}, {"真真", false, true},
    };
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.stored);
        Store("开关", c.stored);
        EXPECT_EQ(store_.ReadBool("开关", !c.readBool), c.readBool);
        EXPECT_EQ(store_.ReadBoolNotFalse("开关", !c.readBoolNotFalse), c.readBoolNotFalse);
    }

    const DateTime nineOhFive = k20130715 + (9 * 3600 + 5 * 60 + 1) / 86400.0;
    struct DateCase {
        const char* stored;
        DateTime expected;
    };
    const DateCase dates[] = {
        {"2013年7月15日9时5分1秒", nineOhFive},
        {"2013-7-15 9:05:01", nineOhFive},
        {"2013/07/15.09.05.01", nineOhFive},
        {"2013年7月15日", k20130715},
        {"2013年7月15", k20130715},
        {"1899年12月29日6时", -1.25},
        {"2013年2月29日", kEarliestDateTime},
        {"2013年7月", kEarliestDateTime},
        {"2013年7月15日24时", kEarliestDateTime},
        {"99年1月1日", kEarliestDateTime},
        {"2013年7月15日9时5分1秒后", kEarliestDateTime},
        {"20130年7月15日", kEarliestDateTime},
        {"abc", kEarliestDateTime},
        {"", kEarliestDateTime},
    };
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.stored);
        Store("时刻", c.stored);
        EXPECT_DOUBLE_EQ(store_.ReadDateTime("时刻", 5), c.expected);
    }
}

TEST_F(ConfigStoreTest, AbsentKeysGiveTheDefaultAndNoSectionGivesEmptyTexts) {
    EXPECT_EQ(store_.ReadText("absent", "d"), "d");
    EXPECT_EQ(store_.ReadNumber("absent", 2.5), 2.5);
    EXPECT_TRUE(store_.ReadBool("absent", true));
    EXPECT_FALSE(store_.ReadBoolNotFalse("absent", false));
    EXPECT_DOUBLE_EQ(store_.ReadDateTime("absent", k20130715 + 0.5), k20130715 + 0.5);

    ASSERT_TRUE(store_.WriteText("k", "v"));
    ConfigStore noSection;
    noSection.Open(path_);
    EXPECT_EQ(noSection.sectionName(), "");
    EXPECT_EQ(noSection.ReadText("k", "d"), "");
    EXPECT_FALSE(noSection.ReadBool("k", true));
    EXPECT_TRUE(noSection.ReadBoolNotFalse("k", false));
    EXPECT_EQ(noSection.ReadNumber("k", 5), 0);
    EXPECT_EQ(noSection.ReadDateTime("k", 5), kEarliestDateTime);
    EXPECT_FALSE(noSection.WriteText("k", "w"));
    EXPECT_EQ(Stored("k"), "v");
}

TEST_F(ConfigStoreTest, ValuesSurviveARestart) {
    ASSERT_TRUE(store_.WriteText("文本", "  第一行\r\n第二行 "));
    ASSERT_TRUE(store_.WriteNumber("数", -0.125));
    ASSERT_TRUE(store_.WriteBool("开关", true));
    ASSERT_TRUE(store_.WriteDateTime("时刻", k20130715 + 0.75));

    ConfigStore restarted;
    restarted.Open(path_);
    restarted.SetSection("基本配置");
    EXPECT_EQ(restarted.ReadText("文本"), "  第一行\r\n第二行 ");
    EXPECT_EQ(restarted.ReadNumber("数"), -0.125);
    EXPECT_TRUE(restarted.ReadBool("开关"));
    EXPECT_DOUBLE_EQ(restarted.ReadDateTime("时刻"), k20130715 + 0.75);
}

TEST_F(ConfigStoreTest, OpenAndSetSectionKeepTheirFieldsAndCloneCopiesThem) {
    ConfigStore store;
    store.Open("/a/b.ini", std::string("S"));
    EXPECT_EQ(store.sectionName(), "S");
    EXPECT_EQ(store.registryPrefix(), ""); // built in registry mode only
    store.Open("/a/c.ini");
    EXPECT_EQ(store.filePath(), "/a/c.ini");
    EXPECT_EQ(store.sectionName(), "S");
    store.Open("Software\\X", std::string("T"), true);
    EXPECT_EQ(store.registryPrefix(), "Software\\X\\T\\");

    std::unique_ptr<ConfigStore> copy = store.Clone();
    EXPECT_EQ(copy->filePath(), "Software\\X");
    EXPECT_EQ(copy->sectionName(), "T");
    EXPECT_TRUE(copy->useRegistry());
    EXPECT_EQ(copy->registryPrefix(), "Software\\X\\T\\");
}

// Stores booleans as "yes"/"no" and logs the calls that reach the overrides.
class YesNoStore : public ConfigStore {
public:
    bool WriteBool(const std::string& key, bool value) override {
        calls.push_back("WriteBool " + key);
        return WriteText(key, value ? "yes" : "no");
    }
    bool ReadBool(const std::string& key, bool defaultValue) override {
        calls.push_back("ReadBool " + key);
        return ReadText(key, defaultValue ? "yes" : "no") == "yes";
    }
    bool WriteNumber(const std::string& key, double value) override {
        calls.push_back("WriteNumber " + key);
        return ConfigStore::WriteNumber(key, value);
    }
    void SetSection(const std::string& section) override {
        calls.push_back("SetSection " + section);
        ConfigStore::SetSection(section);
    }
    std::unique_ptr<ConfigStore> Clone() const override {
        return std::make_unique<YesNoStore>(*this);
    }
    std::vector<std::string> calls;
};

TEST_F(ConfigStoreTest, OperationsCallOneAnotherThroughOverrides) {
    YesNoStore store;
    store.Open(path_, std::string("基本配置"));
    QCheckBox box(QStringLiteral("保存"));
    box.setChecked(true);
    QRadioButton radio(QStringLiteral("单选"));
    QAction item(QStringLiteral("菜单"), nullptr);
    item.setCheckable(true);

    ASSERT_TRUE(store.SaveCheckBox(box));
    ASSERT_TRUE(store.SaveRadioButton(radio));
    ASSERT_TRUE(store.SaveMenuItem(item));
    EXPECT_EQ(Stored("保存"), "yes");
    EXPECT_EQ(Stored("单选"), "no");
    EXPECT_EQ(Stored("菜单"), "no");

    Store("单选", "yes");
    EXPECT_TRUE(store.LoadRadioButton(radio));
    Store("菜单", "yes");
    EXPECT_TRUE(store.LoadMenuItem(item));

    QWidget window;
    store.SaveWindowPlacement(window, "窗口");
    EXPECT_EQ(store.calls,
              (std::vector<std::string>{"SetSection 基本配置", "WriteBool 保存", "WriteBool 单选",
                                        "WriteBool 菜单", "ReadBool 单选", "ReadBool 菜单",
                                        "SetSection 窗口", "WriteNumber 位置", "WriteNumber 左边",
                                        "WriteNumber 顶边", "WriteNumber 宽度",
                                        "WriteNumber 高度"}));
    EXPECT_NE(dynamic_cast<YesNoStore*>(store.Clone().get()), nullptr);
}

TEST_F(ConfigStoreTest, ControlsAreSavedUnderTheirCaptionsAndLoadedBack) {
    QWidget parent;
    QCheckBox box(QStringLiteral("保存到“转换结果”子目录"), &parent);
    QRadioButton first(QStringLiteral("自动识别"), &parent);
    QRadioButton second(QStringLiteral("ANSI"), &parent);
    box.setChecked(true);
    first.setChecked(true);

    // Absent keys leave every control as it is.
    EXPECT_TRUE(store_.LoadCheckBox(box));
    EXPECT_TRUE(store_.LoadRadioButton(first));
    EXPECT_FALSE(store_.LoadRadioButton(second));
    EXPECT_TRUE(box.isChecked());

    ASSERT_TRUE(store_.SaveCheckBox(box));
    EXPECT_EQ(Stored("保存到“转换结果”子目录"), "真");
    Store("保存到“转换结果”子目录", "1");
    EXPECT_FALSE(store_.LoadCheckBox(box));

    // Loading one radio button leaves its auto-exclusive neighbour checked.
    Store("ANSI", "真");
    EXPECT_TRUE(store_.LoadRadioButton(second));
    EXPECT_TRUE(first.isChecked());
    EXPECT_TRUE(second.autoExclusive());
    Store("自动识别", "假");
    EXPECT_FALSE(store_.LoadRadioButton(first));
    EXPECT_TRUE(second.isChecked());
}

TEST_F(ConfigStoreTest, EditTextsAndPrimaryAndSecondaryTexts) {
    QLineEdit edit;
    edit.setText(QStringLiteral("a\r\nb"));
    ASSERT_TRUE(store_.SaveEditText("编辑", edit));
    EXPECT_EQ(Stored("编辑"), "a[||]b");
    edit.setText(QString());
    EXPECT_EQ(store_.LoadEditText("编辑", edit), "a\r\nb");
    EXPECT_EQ(store_.LoadEditText("absent", edit), "a\r\nb");

    QWidget window;
    window.setWindowTitle(QStringLiteral("标题"));
    QLabel label(QStringLiteral("标签"));
    QGroupBox group(QStringLiteral("分组"));
    ASSERT_TRUE(store_.SavePrimaryText("窗口", window));
    ASSERT_TRUE(store_.SavePrimaryText("标签", label));
    ASSERT_TRUE(store_.SavePrimaryText("分组", group));
    EXPECT_EQ(Stored("窗口"), "标题");
    EXPECT_EQ(Stored("标签"), "标签");
    EXPECT_EQ(Stored("分组"), "分组");
    Store("窗口", "新标题");
    Store("分组", "新分组");
    EXPECT_EQ(store_.LoadPrimaryText("窗口", window), "新标题");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("新标题"));
    EXPECT_EQ(store_.LoadPrimaryText("分组", group), "新分组");
    EXPECT_EQ(store_.LoadPrimaryText("absent", label), "标签");

    label.setProperty("tag", QStringLiteral("/home/用户"));
    ASSERT_TRUE(store_.SaveSecondaryText("附注", label));
    EXPECT_EQ(Stored("附注"), "/home/用户");
    label.setProperty("tag", QString());
    EXPECT_EQ(store_.LoadSecondaryText("附注", label), "/home/用户");
}

TEST_F(ConfigStoreTest, WindowPlacementKeepsStateAndOuterBounds) {
    QWidget window;
    window.setGeometry(120, 80, 300, 200);
    window.show();
    store_.SaveWindowPlacement(window);
    EXPECT_EQ(Stored("位置"), "0");
    QRect outer = window.frameGeometry();
    EXPECT_EQ(Stored("左边"), std::to_string(outer.x()));
    EXPECT_EQ(Stored("宽度"), std::to_string(outer.width()));

    Store("左边", "150.9");
    Store("顶边", "90");
    Store("宽度", std::to_string(outer.width() + 40));
    Store("高度", std::to_string(outer.height() + 20));
    store_.LoadWindowPlacement(window);
    EXPECT_EQ(window.frameGeometry(), QRect(150, 90, outer.width() + 40, outer.height() + 20));

    // A maximised window keeps only its state; loading it maximises and leaves bounds alone.
    TempDir other;
    ConfigStore maximised;
    maximised.Open(other.File("w.ini"), std::string("窗口"));
    window.showMaximized();
    maximised.SaveWindowPlacement(window);
    EXPECT_EQ(ReadProfileValue(other.File("w.ini"), "窗口", "位置"), "3");
    EXPECT_EQ(ReadProfileValue(other.File("w.ini"), "窗口", "左边"), std::nullopt);
    window.showNormal();
    maximised.LoadWindowPlacement(window);
    EXPECT_TRUE(window.isMaximized());
}

TEST_F(ConfigStoreTest, DefaultIniPathSitsBesideTheProgram) {
    std::string folder = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(RunDirectory(), folder);
    EXPECT_EQ(store_.DefaultIniPath(), folder + "/settings_tests.ini");
    EXPECT_EQ(store_.DefaultIniPath("工具.exe", true), folder + "/工具.ini");
    EXPECT_EQ(store_.DefaultIniPath("a.b.exe", true), folder + "/a.b.ini");
    EXPECT_EQ(store_.DefaultIniPath("plain", true), folder + "/plain.ini");
    EXPECT_EQ(store_.DefaultIniPath("ignored.exe", false), folder + "/settings_tests.ini");
}

TEST(ConfigStoreRegistryTest, ValuesLiveUnderThePathAndSectionKey) {
    TempDir config;
    test::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());

    ConfigStore store;
    store.Open("Software\\X", std::nullopt, true);
    EXPECT_TRUE(store.WriteText("top", "before any section")); // no prefix yet: under the root
    store.SetSection("S");
    EXPECT_TRUE(store.WriteText("k", "v"));
    EXPECT_TRUE(store.WriteText("子键\\k", "deeper"));
    EXPECT_TRUE(store.WriteText("lines", "a\r\nb"));
    EXPECT_TRUE(store.WriteBool("开关", true));
    EXPECT_TRUE(store.WriteNumber("数", 0.5));
    EXPECT_TRUE(store.WriteDateTime("时刻", k20130715));

    EXPECT_EQ(platform::RegistryReadString("", "top"), "before any section");
    EXPECT_EQ(platform::RegistryReadString("Software\\X\\S", "k"), "v");
    EXPECT_EQ(platform::RegistryReadString("Software\\X\\S\\子键", "k"), "deeper");
    EXPECT_EQ(platform::RegistryReadString("Software\\X\\S", "lines"), "a┊*┊b");
    EXPECT_EQ(store.ReadText("lines"), "a\r\nb");
    EXPECT_TRUE(store.ReadBool("开关"));
    EXPECT_EQ(store.ReadNumber("数"), 0.5);
    EXPECT_EQ(store.ReadDateTime("时刻"), k20130715);
    EXPECT_EQ(store.ReadText("absent", "d"), "d");

    ASSERT_TRUE(platform::RegistryWriteString("Software\\X\\S", "expand", "%QINGHE_TEST_VALUE%",
                                              platform::RegistryValueType::ExpandString));
    test::ScopedEnv value("QINGHE_TEST_VALUE", "expanded");
    EXPECT_EQ(store.ReadText("expand"), "expanded");
}

} // namespace
} // namespace qinghe::settings
