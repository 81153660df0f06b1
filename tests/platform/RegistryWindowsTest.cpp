// The real registry: values go to HKEY_CURRENT_USER\Software\Classes with the type asked for and
// come back as written. Each test works in a key of its own and deletes it afterwards.
#include "platform/Registry.h"

#include <optional>
#include <string>
#include <windows.h>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace qinghe::platform {
namespace {

using test::ScopedEnv;

class RegistryWindowsTest : public ::testing::Test {
protected:
    RegistryWindowsTest()
        : subkey_("QingheRegistryTest-" + std::to_string(GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()),
          fullKey_(L"Software\\Classes\\" + std::wstring(subkey_.begin(), subkey_.end())) {}
    ~RegistryWindowsTest() override { RegDeleteTreeW(HKEY_CURRENT_USER, fullKey_.c_str()); }

    // The type the registry itself holds for a value under our key; REG_NONE when it is missing.
    DWORD TypeOf(const std::string& under, const wchar_t* name) const {
        std::wstring key = fullKey_;
        if (!under.empty()) {
            key += L"\\" + std::wstring(under.begin(), under.end());
        }
        DWORD type = REG_NONE;
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                         nullptr, nullptr) != ERROR_SUCCESS) {
            return REG_NONE;
        }
        return type;
    }

    std::string subkey_; // ASCII, so that the wide form is a plain widening
    std::wstring fullKey_;
};

TEST_F(RegistryWindowsTest, StringValuesRoundTripThroughTheRegistry) {
    const std::string key = subkey_ + "\\Shell\\打开";
    ASSERT_TRUE(RegistryWriteString(key, "k", "v"));
    ASSERT_TRUE(RegistryWriteString(key, "路径", "D:\\文件夹 😀"));
    ASSERT_TRUE(RegistryWriteString(key, "k", "w"));
    ASSERT_TRUE(RegistryWriteString(key, "", "default"));
    ASSERT_TRUE(RegistryWriteString(key, "empty", ""));

    EXPECT_EQ(RegistryReadString(key, "k"), "w");
    EXPECT_EQ(RegistryReadString(key, "路径"), "D:\\文件夹 😀");
    EXPECT_EQ(RegistryReadString(key, ""), "default");
    EXPECT_EQ(RegistryReadString(key, "empty"), "");
    // Key paths and names ignore case, as the registry's own do.
    EXPECT_EQ(RegistryReadString(subkey_ + "\\SHELL\\打开", "K"), "w");
    // Really in the registry, as a plain string in UTF-16.
    std::wstring wide(MAX_PATH, L'\0');
    DWORD bytes = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    DWORD type = REG_NONE;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, (fullKey_ + L"\\Shell\\\x6253\x5F00").c_str(),
                           L"\x8DEF\x5F84", RRF_RT_ANY, &type, wide.data(), &bytes),
              ERROR_SUCCESS);
    wide.resize(bytes / sizeof(wchar_t) - 1);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(wide, L"D:\\\x6587\x4EF6\x5939 \xD83D\xDE00");
}

TEST_F(RegistryWindowsTest, ExpandableValuesAreExpandedWhenRead) {
    ScopedEnv folder{"QINGHE_TEST_FOLDER", "C:\\用户"};
    test::UnsetEnv("QINGHE_TEST_UNSET");
    ASSERT_TRUE(RegistryWriteString(subkey_, "path",
                                    "%QINGHE_TEST_FOLDER%\\a;%QINGHE_TEST_UNSET%;100%",
                                    RegistryValueType::ExpandString));
    ASSERT_TRUE(RegistryWriteString(subkey_, "plain", "%QINGHE_TEST_FOLDER%"));

    EXPECT_EQ(RegistryReadString(subkey_, "path"), "C:\\用户\\a;%QINGHE_TEST_UNSET%;100%");
    EXPECT_EQ(RegistryReadString(subkey_, "plain"), "%QINGHE_TEST_FOLDER%");
    // Kept unexpanded, with its type, so that it follows the environment of whoever reads it.
    EXPECT_EQ(TypeOf("", L"path"), static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(TypeOf("", L"plain"), static_cast<DWORD>(REG_SZ));
}

TEST_F(RegistryWindowsTest, MissingValuesAndOtherTypesGiveNothing) {
    EXPECT_EQ(RegistryReadString(subkey_, "k"), std::nullopt); // no key yet
    ASSERT_TRUE(RegistryWriteString(subkey_, "k", "v"));
    EXPECT_EQ(RegistryReadString(subkey_, "other"), std::nullopt);
    EXPECT_EQ(RegistryReadString(subkey_ + "\\missing", "k"), std::nullopt);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, fullKey_.c_str(), 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    const DWORD number = 1;
    RegSetValueExW(key, L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
    RegCloseKey(key);
    EXPECT_EQ(RegistryReadString(subkey_, "number"), std::nullopt);
}

TEST(RegistryWindowsFolderTest, ConfigFolderIsUnderAppData) {
    ScopedEnv appData{"APPDATA", "C:\\Users\\用户\\AppData\\Roaming"};
    EXPECT_EQ(UserConfigFolder(), "C:\\Users\\用户\\AppData\\Roaming\\qinghe");
}

} // namespace
} // namespace qinghe::platform
