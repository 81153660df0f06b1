#include "settings/ConfigStore.h"

#include "platform/PrivateProfile.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace qinghe::settings {
namespace {

using platform::ReadProfileValue;
using test::ReadFileBytes;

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

TEST_F(ConfigStoreTest, BooleansAreStoredAsTrueAndFalseCharacters) {
    ASSERT_TRUE(store_.WriteBool("是", true));
    ASSERT_TRUE(store_.WriteBool("否", false));
    EXPECT_EQ(Stored("是"), "真");
    EXPECT_EQ(Stored("否"), "假");
}

TEST_F(ConfigStoreTest, OnlyTheTrueCharacterReadsAsTrue) {
    struct BoolCase {
        const char* stored;
        bool readBool;
    };
    const BoolCase bools[] = {
        {"真", true}, {"假", false}, {"1", false}, {"true", false}, {"", false}, {"真真", false},
    };
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.stored);
        Store("开关", c.stored);
        EXPECT_EQ(store_.ReadBool("开关", !c.readBool), c.readBool);
    }
}

TEST_F(ConfigStoreTest, AbsentKeysGiveTheDefaultAndNoSectionGivesEmptyTexts) {
    EXPECT_EQ(store_.ReadText("absent", "d"), "d");
    EXPECT_TRUE(store_.ReadBool("absent", true));

    ASSERT_TRUE(store_.WriteText("k", "v"));
    ConfigStore noSection;
    noSection.Open(path_);
    EXPECT_EQ(noSection.sectionName(), "");
    EXPECT_EQ(noSection.ReadText("k", "d"), "");
    EXPECT_FALSE(noSection.ReadBool("k", true));
    EXPECT_FALSE(noSection.WriteText("k", "w"));
    EXPECT_EQ(Stored("k"), "v");
}

TEST_F(ConfigStoreTest, ValuesSurviveARestart) {
    ASSERT_TRUE(store_.WriteText("文本", "  第一行\r\n第二行 "));
    ASSERT_TRUE(store_.WriteBool("开关", true));

    ConfigStore restarted;
    restarted.Open(path_);
    restarted.SetSection("基本配置");
    EXPECT_EQ(restarted.ReadText("文本"), "  第一行\r\n第二行 ");
    EXPECT_TRUE(restarted.ReadBool("开关"));
}

// Opening another file without naming a section goes on with the section already chosen.
TEST_F(ConfigStoreTest, OpenWithoutASectionKeepsTheCurrentOne) {
    const std::string other = dir_.File("另一个.ini");
    store_.Open(other);
    ASSERT_TRUE(store_.WriteText("k", "v"));
    EXPECT_EQ(ReadProfileValue(other, "基本配置", "k"), "v");
    store_.Open(other, std::string());
    EXPECT_FALSE(store_.WriteText("k", "w"));
}

TEST(RunDirectoryTest, IsTheProgramsFolder) {
    const std::string folder = std::filesystem::canonical(QINGHE_TEST_BINARY_DIR).string();
    EXPECT_EQ(RunDirectory(), folder);
}

} // namespace
} // namespace qinghe::settings
