/*
 * Tests WidgetStore, which saves Qt controls under their captions or under a given key and loads
 * them back, and saves and restores a window's state and outer bounds. The fixture provides store_
 * opened on path_, plus Stored and Store, which read and write raw values in that file directly.
 * The first test uses a subclass to show that the control operations reach the virtual WriteBool,
 * ReadBool, WriteNumber and SetSection. The later tests check the stored text formats and the edge
 * cases of loading.
 */
#include "ui/WidgetStore.h"

#include "platform/PrivateProfile.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"
#include "ui/WindowControls.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qinghe::ui {
namespace {

using platform::ReadProfileValue;
using platform::WriteProfileString;
using test::TempDir;

using WidgetStoreTest = test::StoreFixture<WidgetStore>;

// Stores booleans as "yes"/"no" and logs the calls that reach the overrides.
class YesNoStore : public WidgetStore {
public:
    // Writing through WriteText makes the file hold "yes"/"no" instead of the base store's
    // "真"/"假".
    bool WriteBool(const std::string& key, bool value) override {
        calls.push_back("WriteBool " + key);
        return WriteText(key, value ? "yes" : "no");
    }
    bool ReadBool(const std::string& key, bool defaultValue) override {
        calls.push_back("ReadBool " + key);
        // Only the exact text "yes" reads as true. The default is spelled the same way, so an
        // absent key gives defaultValue back.
        return ReadText(key, defaultValue ? "yes" : "no") == "yes";
    }
    bool WriteNumber(const std::string& key, double value) override {
        calls.push_back("WriteNumber " + key);
        return WidgetStore::WriteNumber(key, value);
    }
    void SetSection(const std::string& section) override {
        calls.push_back("SetSection " + section);
        WidgetStore::SetSection(section);
    }
    // Returning a YesNoStore keeps the overrides in copies, and the call log is copied with them.
    std::unique_ptr<settings::ConfigStore> Clone() const override {
        return std::make_unique<YesNoStore>(*this);
    }
    std::vector<std::string> calls;
};

TEST_F(WidgetStoreTest, OperationsCallOneAnotherThroughOverrides) {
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
    // Open's section comes first in the log. SaveWindowPlacement switches to its section before
    // writing the state and then the four bounds, in this order.
    EXPECT_EQ(store.calls,
              (std::vector<std::string>{"SetSection 基本配置", "WriteBool 保存", "WriteBool 单选",
                                        "WriteBool 菜单", "ReadBool 单选", "ReadBool 菜单",
                                        "SetSection 窗口", "WriteNumber 位置", "WriteNumber 左边",
                                        "WriteNumber 顶边", "WriteNumber 宽度",
                                        "WriteNumber 高度"}));
    // The dynamic type shows that Clone was overridden and not sliced to a plain WidgetStore.
    EXPECT_NE(dynamic_cast<YesNoStore*>(store.Clone().get()), nullptr);
}

TEST_F(WidgetStoreTest, ControlsAreSavedUnderTheirCaptionsAndLoadedBack) {
    QWidget parent;
    QCheckBox box(QStringLiteral("保存到“转换结果”子目录"), &parent);
    QRadioButton first(QStringLiteral("自动识别"), &parent);
    QRadioButton second(QStringLiteral("ANSI"), &parent);
    box.setChecked(true);
    first.setChecked(true);

    // Absent keys leave every control as it is.
    EXPECT_TRUE(store_.LoadCheckBox(box));
    EXPECT_TRUE(store_.LoadRadioButton(first));
    // The load result is the control's state afterwards, so the unchecked second button gives
    // false even though nothing was read.
    EXPECT_FALSE(store_.LoadRadioButton(second));
    EXPECT_TRUE(box.isChecked());

    ASSERT_TRUE(store_.SaveCheckBox(box));
    // The base store writes true as "真".
    EXPECT_EQ(Stored("保存到“转换结果”子目录"), "真");
    Store("保存到“转换结果”子目录", "1");
    // "1" is not "真", so it reads as false and unchecks the box.
    EXPECT_FALSE(store_.LoadCheckBox(box));

    // Loading one radio button leaves its auto-exclusive neighbour checked.
    Store("ANSI", "真");
    EXPECT_TRUE(store_.LoadRadioButton(second));
    EXPECT_TRUE(first.isChecked());
    EXPECT_TRUE(second.autoExclusive());
    Store("自动识别", "假");
    // "假" unchecks first, leaving second as the only checked button.
    EXPECT_FALSE(store_.LoadRadioButton(first));
    EXPECT_TRUE(second.isChecked());
}

TEST_F(WidgetStoreTest, EditTextsAndPrimaryAndSecondaryTexts) {
    QLineEdit edit;
    edit.setText(QStringLiteral("a\r\nb"));
    ASSERT_TRUE(store_.SaveEditText("编辑", edit));
    // The CR LF pair is stored as "[||]", which keeps the value on one line. LoadEditText turns it
    // back into CR LF.
    EXPECT_EQ(Stored("编辑"), "a[||]b");
    edit.setText(QString());
    EXPECT_EQ(store_.LoadEditText("编辑", edit), "a\r\nb");
    // An absent key returns the edit's current text, which is still the text the previous load put
    // there.
    EXPECT_EQ(store_.LoadEditText("absent", edit), "a\r\nb");

    QWidget window;
    window.setWindowTitle(QStringLiteral("标题"));
    QLabel label(QStringLiteral("标签"));
    QGroupBox group(QStringLiteral("分组"));
    // For a plain window the primary text is its title. For a label or group box it is the
    // caption.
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

    // The secondary text is the control's "tag" property.
    label.setProperty("tag", QStringLiteral("/home/用户"));
    ASSERT_TRUE(store_.SaveSecondaryText("附注", label));
    EXPECT_EQ(Stored("附注"), "/home/用户");
    label.setProperty("tag", QString());
    EXPECT_EQ(store_.LoadSecondaryText("附注", label), "/home/用户");
}

TEST_F(WidgetStoreTest, WindowPlacementKeepsStateAndOuterBounds) {
    QWidget window;
    window.setGeometry(120, 80, 300, 200);
    window.show();
    store_.SaveWindowPlacement(window);
    // "0" is the state of a normal, shown window. The bounds stored are frameGeometry, so they
    // include the frame and differ from the setGeometry values.
    EXPECT_EQ(Stored("位置"), "0");
    QRect outer = window.frameGeometry();
    EXPECT_EQ(Stored("左边"), std::to_string(outer.x()));
    EXPECT_EQ(Stored("宽度"), std::to_string(outer.width()));

    // A fractional left edge of 150.9 loads as 150, as the expected rectangle shows.
    Store("左边", "150.9");
    Store("顶边", "90");
    Store("宽度", std::to_string(outer.width() + 40));
    Store("高度", std::to_string(outer.height() + 20));
    store_.LoadWindowPlacement(window);
    // Loaded bounds are applied to the outer frame, not to the client area.
    EXPECT_EQ(window.frameGeometry(), QRect(150, 90, outer.width() + 40, outer.height() + 20));

    // A maximised window keeps only its state; loading it maximises and leaves bounds alone.
    TempDir other;
    WidgetStore maximised;
    maximised.Open(other.File("w.ini"), std::string("窗口"));
    window.showMaximized();
    maximised.SaveWindowPlacement(window);
    // "3" marks a maximised window, and none of the bound keys is written.
    EXPECT_EQ(ReadProfileValue(other.File("w.ini"), "窗口", "位置"), "3");
    EXPECT_EQ(ReadProfileValue(other.File("w.ini"), "窗口", "左边"), std::nullopt);
    window.showNormal();
    maximised.LoadWindowPlacement(window);
    EXPECT_TRUE(window.isMaximized());
}

} // namespace
} // namespace qinghe::ui
