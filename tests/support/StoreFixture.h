// A settings store open on "基本配置" of a fresh INI file, and a look at what the file holds.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/PrivateProfile.h"
#include "support/TestSupport.h"

namespace qinghe::test {

template <class StoreType> class StoreFixture : public ::testing::Test {
protected:
    StoreFixture() { store_.Open(path_, std::string("基本配置")); }

    // The text as it stands in the file (UTF-8), or nullopt when the key is absent.
    std::optional<std::string> Stored(const std::string& key) const {
        return platform::ReadProfileValue(path_, "基本配置", key);
    }
    void Store(const std::string& key, const std::string& text) {
        ASSERT_TRUE(platform::WriteProfileString("基本配置", key, text, path_));
    }

    TempDir dir_;
    std::string path_ = dir_.File("程序配置.ini");
    StoreType store_;
};

} // namespace qinghe::test
