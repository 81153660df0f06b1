#include "settings/ConfigStore.h"

#include "platform/PrivateProfile.h"
#include "platform/Registry.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#undef WriteProfileString // Win32's own, not ours
#endif

namespace qinghe::settings {
namespace {

using platform::ReadProfileValue;
using platform::WriteProfileString;
using test::ReadFileBytes;
using test::TempDir;

constexpr DateTime k20130715 = 41470; // 15 July 2013 00:00

using ConfigStoreTest = test::StoreFixture<ConfigStore>;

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
    for (const char* value :
         {"lone\rcarriage return", "lone\nline feed", "a\r\n\nb", "表情 \xF0\x9F\x98\x80"}) {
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
        {"  12abc", 12}, {"abc", 0},    {"", 0},    {"-1.5e3x", -1500},
        {"+.5", 0.5},    {"7.", 7},     {"1e", 1},  {"１２．５", 12.5},
        {"　－３", -3},  {"2e-999", 0}, {"- 1", 0}, {"0x10", 0},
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
        {"真", true, true},    {"假", false, false}, {"1", false, true},
        {"true", false, true}, {"", false, true},    {"真真", false, true},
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

TEST_F(ConfigStoreTest, DefaultIniPathSitsBesideTheProgram) {
    const std::string folder = std::filesystem::canonical(QINGHE_TEST_BINARY_DIR).string();
    EXPECT_EQ(RunDirectory(), folder);
    EXPECT_EQ(store_.DefaultIniPath(), folder + "/settings_tests.ini");
    EXPECT_EQ(store_.DefaultIniPath("工具.exe", true), folder + "/工具.ini");
    EXPECT_EQ(store_.DefaultIniPath("a.b.exe", true), folder + "/a.b.ini");
    EXPECT_EQ(store_.DefaultIniPath("plain", true), folder + "/plain.ini");
    EXPECT_EQ(store_.DefaultIniPath("ignored.exe", false), folder + "/settings_tests.ini");
}

// Where the registry is the real one (Windows), the test's keys are its own and go afterwards.
class ConfigStoreRegistryTest : public ::testing::Test {
protected:
    ConfigStoreRegistryTest() { RemoveKeys(); }
    ~ConfigStoreRegistryTest() override { RemoveKeys(); }

    static void RemoveKeys() {
#ifdef _WIN32
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\QingheConfigStoreTest");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Classes", L"QingheConfigStoreTest-top");
#endif
    }

    TempDir config_;
    test::ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.Folder()};
};

TEST_F(ConfigStoreRegistryTest, ValuesLiveUnderThePathAndSectionKey) {
    ConfigStore store;
    store.Open("QingheConfigStoreTest", std::nullopt, true);
    // No prefix yet: under the root.
    EXPECT_TRUE(store.WriteText("QingheConfigStoreTest-top", "before any section"));
    store.SetSection("S");
    EXPECT_TRUE(store.WriteText("k", "v"));
    EXPECT_TRUE(store.WriteText("子键\\k", "deeper"));
    EXPECT_TRUE(store.WriteText("lines", "a\r\nb"));
    EXPECT_TRUE(store.WriteBool("开关", true));
    EXPECT_TRUE(store.WriteNumber("数", 0.5));
    EXPECT_TRUE(store.WriteDateTime("时刻", k20130715));

    const std::string key = "QingheConfigStoreTest\\S";
    EXPECT_EQ(platform::RegistryReadString("", "QingheConfigStoreTest-top"), "before any section");
    EXPECT_EQ(platform::RegistryReadString(key, "k"), "v");
    EXPECT_EQ(platform::RegistryReadString(key + "\\子键", "k"), "deeper");
    EXPECT_EQ(platform::RegistryReadString(key, "lines"), "a┊*┊b");
    EXPECT_EQ(store.ReadText("lines"), "a\r\nb");
    EXPECT_TRUE(store.ReadBool("开关"));
    EXPECT_EQ(store.ReadNumber("数"), 0.5);
    EXPECT_EQ(store.ReadDateTime("时刻"), k20130715);
    EXPECT_EQ(store.ReadText("absent", "d"), "d");

    ASSERT_TRUE(platform::RegistryWriteString(key, "expand", "%QINGHE_TEST_VALUE%",
                                              platform::RegistryValueType::ExpandString));
    test::ScopedEnv value("QINGHE_TEST_VALUE", "expanded");
    EXPECT_EQ(store.ReadText("expand"), "expanded");
}

} // namespace
} // namespace qinghe::settings
