#include "platform/UserFolders.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace qinghe::platform {
namespace {

using test::ScopedEnv;

#ifdef _WIN32
TEST(UserFoldersTest, ConfigFolderIsUnderAppData) {
    ScopedEnv appData{"APPDATA", "C:\\Users\\用户\\AppData\\Roaming"};
    EXPECT_EQ(UserConfigFolder(), "C:\\Users\\用户\\AppData\\Roaming\\qinghe");
}
#else
TEST(UserFoldersTest, ConfigFolderFollowsXdgConfigHomeElseHome) {
    test::TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().string()};
    EXPECT_EQ(UserConfigFolder(), config.File("qinghe"));
    ScopedEnv home{"HOME", "/home/someone"};
    for (const char* unusable : {"", "relative/path"}) {
        ScopedEnv xdgUnusable{"XDG_CONFIG_HOME", unusable};
        EXPECT_EQ(UserConfigFolder(), "/home/someone/.config/qinghe");
    }
}
#endif

} // namespace
} // namespace qinghe::platform
