#include "platform/Registry.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace qinghe::platform {
namespace {

using test::ReadFileBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFileBytes;

class RegistryTest : public ::testing::Test {
protected:
    TempDir config_;
    ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.path().string()};
};

TEST_F(RegistryTest, StringValuesRoundTripThroughOneFileWithASectionPerKey) {
    ASSERT_TRUE(RegistryWriteString("Software\\X\\S", "k", "v"));
    ASSERT_TRUE(RegistryWriteString("Software\\X\\S", "路径", "D:\\文件夹 😀"));
    ASSERT_TRUE(RegistryWriteString("Software\\X\\S", "k", "w"));

    EXPECT_EQ(RegistryFilePath(), config_.File("qinghe/HKEY_CLASSES_ROOT.ini"));
    EXPECT_BYTES_EQ("\xEF\xBB\xBF[HKEY_CLASSES_ROOT\\Software\\X\\S]\r\n"
                    "k=sz:w\r\n"
                    "\xE8\xB7\xAF\xE5\xBE\x84=sz:D:\\\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9 "
                    "\xF0\x9F\x98\x80\r\n",
                    ReadFileBytes(RegistryFilePath()));
    // Key paths and names compare as the registry's do, ignoring case.
    EXPECT_EQ(RegistryReadString("SOFTWARE\\x\\s", "K"), "w");
    EXPECT_EQ(RegistryReadString("Software\\X\\S", "路径"), "D:\\文件夹 😀");
}

TEST_F(RegistryTest, MissingKeysValuesAndOtherTypesGiveNothing) {
    EXPECT_EQ(RegistryReadString("Software\\X", "k"), std::nullopt); // no file yet
    ASSERT_TRUE(RegistryWriteString("Software\\X", "k", ""));
    EXPECT_EQ(RegistryReadString("Software\\X", "k"), "");
    EXPECT_EQ(RegistryReadString("Software\\X", "other"), std::nullopt);
    EXPECT_EQ(RegistryReadString("Software\\Y", "k"), std::nullopt);

    WriteFileBytes(RegistryFilePath(), "[HKEY_CLASSES_ROOT\\T]\r\nnumber=dword:1\r\nbare=x\r\n");
    EXPECT_EQ(RegistryReadString("T", "number"), std::nullopt);
    EXPECT_EQ(RegistryReadString("T", "bare"), std::nullopt);
}

TEST_F(RegistryTest, ExpandableValuesAreExpandedWithTheEnvironment) {
    ScopedEnv home{"QINGHE_TEST_FOLDER", "/home/用户"};
    test::UnsetEnv("QINGHE_TEST_UNSET");
    ASSERT_TRUE(RegistryWriteString("K", "path", "%QINGHE_TEST_FOLDER%/a;%QINGHE_TEST_UNSET%;100%",
                                    RegistryValueType::ExpandString));
    ASSERT_TRUE(RegistryWriteString("K", "plain", "%QINGHE_TEST_FOLDER%"));
    EXPECT_EQ(RegistryReadString("K", "path"), "/home/用户/a;%QINGHE_TEST_UNSET%;100%");
    EXPECT_EQ(RegistryReadString("K", "plain"), "%QINGHE_TEST_FOLDER%");
}

TEST_F(RegistryTest, TheRootAndDefaultValuesHaveTheirOwnPlaces) {
    ASSERT_TRUE(RegistryWriteString("", "top", "1"));
    ASSERT_TRUE(RegistryWriteString("K", "", "default"));
    EXPECT_EQ(RegistryReadString("", "top"), "1");
    EXPECT_EQ(RegistryReadString("K", ""), "default");
    EXPECT_BYTES_EQ("\xEF\xBB\xBF[HKEY_CLASSES_ROOT]\r\ntop=sz:1\r\n"
                    "[HKEY_CLASSES_ROOT\\K]\r\n@=sz:default\r\n",
                    ReadFileBytes(RegistryFilePath()));
}

TEST_F(RegistryTest, WritesThatCannotBeKeptFail) {
    EXPECT_FALSE(RegistryWriteString("a]b", "k", "v"));
    EXPECT_FALSE(RegistryWriteString("K", "a=b", "v"));
    EXPECT_FALSE(RegistryWriteString("K", "k", "two\nlines"));
    EXPECT_EQ(RegistryReadString("K", "k"), std::nullopt);

    WriteFileBytes(config_.File("file"), "");
    ScopedEnv unusable{"XDG_CONFIG_HOME", config_.File("file")};
    EXPECT_FALSE(RegistryWriteString("K", "k", "v"));
}

TEST_F(RegistryTest, ConfigFolderFollowsXdgConfigHomeElseHome) {
    EXPECT_EQ(UserConfigFolder(), config_.File("qinghe"));
    ScopedEnv home{"HOME", "/home/someone"};
    for (const char* unusable : {"", "relative/path"}) {
        ScopedEnv xdg{"XDG_CONFIG_HOME", unusable};
        EXPECT_EQ(UserConfigFolder(), "/home/someone/.config/qinghe");
    }
}

} // namespace
} // namespace qinghe::platform
