// The settings store with the window's controls: their states kept under their captions or keys.
#pragma once

#include <memory>
#include <string>

#include "settings/ConfigStore.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace qinghe::ui {

class WidgetStore : public settings::ConfigStore {
public:
    WidgetStore() = default;
    std::unique_ptr<settings::ConfigStore> Clone() const override;

    // Control states. Save writes the control's state under its key through WriteBool or
    // WriteText and returns that result. Load reads with the control's current state as the
    // default (so an absent key leaves the control alone), sets the control and returns the
    // state read back from it.
    //
    // Menu items, check boxes and radio buttons use their caption (text()) as the key and keep
    // their checked state. Loading a radio button changes that button only: its neighbours are
    // not unchecked.
    virtual bool SaveMenuItem(const QAction& item);
    virtual bool LoadMenuItem(QAction& item);
    virtual bool SaveCheckBox(const QCheckBox& box);
    virtual bool LoadCheckBox(QCheckBox& box);
    virtual bool SaveRadioButton(const QRadioButton& button);
    virtual bool LoadRadioButton(QRadioButton& button);
    // The edit box's content, each CR LF stored as "[||]" (on top of WriteText's own form).
    virtual bool SaveEditText(const std::string& key, const QLineEdit& box);
    virtual std::string LoadEditText(const std::string& key, QLineEdit& box);
    // Primary text: text() of a line edit, label or button, title() of a group box, otherwise
    // the window title.
    virtual bool SavePrimaryText(const std::string& key, const QWidget& control);
    virtual std::string LoadPrimaryText(const std::string& key, QWidget& control);
    // Secondary text: the control's free text slot, the dynamic QString property "tag".
    virtual bool SaveSecondaryText(const std::string& key, const QWidget& control);
    virtual std::string LoadSecondaryText(const std::string& key, QWidget& control);

    // "位置" (2 minimised, 3 maximised, 0 otherwise) and, for a window that is neither, "左边",
    // "顶边", "宽度", "高度": outer geometry, relative to the screen for a top-level window. A
    // non-empty section is selected first.
    virtual void SaveWindowPlacement(const QWidget& window, const std::string& section = {});
    // Applies "位置" (clamped to 0..3: 0 normal, 1 centred on the screen, 2 minimised,
    // 3 maximised; only while the window is visible), then, unless minimised or maximised, moves
    // and sizes the window, each value defaulting to the current one.
    virtual void LoadWindowPlacement(QWidget& window, const std::string& section = {});

protected:
    WidgetStore(const WidgetStore&) = default;
    WidgetStore& operator=(const WidgetStore&) = default;
};

} // namespace qinghe::ui
