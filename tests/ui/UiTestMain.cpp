// The GUI tests need one QApplication for the whole binary, on a screen that needs no display,
// and a configuration folder of their own, where Qt's dialogs keep their layout.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    std::string config = (std::filesystem::temp_directory_path() / "qinghe-ui-XXXXXX").string();
    if (mkdtemp(config.data()) == nullptr) {
        return 1;
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), /*overwrite=*/1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(config);
    return result;
}
