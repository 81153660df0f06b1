/*
 * Moves control states between Qt widgets and the inherited key/value store. Each Save reads a
 * widget's state and passes it to WriteBool, WriteText or WriteNumber. Each Load reads with the
 * widget's present state as the default, applies the value and returns the state read back from
 * the widget. Text crosses as UTF-8, and window placement uses the section last chosen with
 * SetSection unless a non-empty one is given.
 */
#include "ui/WidgetStore.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/WindowControls.h"
#include "ui/qt/QtWindow.h"

namespace qinghe::ui {

namespace {

// A CR LF in an edit box is swapped for the marker below on save and swapped back on load, so CR
// LF pairs never reach WriteText.
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kEditLineBreak = "[||]";

std::string ToUtf8(const QString& text) {
    return text.toStdString();
}
QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Truncates toward zero and clamps before the cast, because converting an out-of-range double to
// int is undefined: 3.9 gives 3, -2.7 gives -2, 1e20 gives INT_MAX and NaN gives 0.
int ToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::trunc(value), double{INT_MIN}, double{INT_MAX}));
}

// 2 minimised, 3 maximised, 0 otherwise.
int DisplayState(const QWidget& window) {
    if (window.isMinimized()) {
        return 2;
    }
    return window.isMaximized() ? 3 : 0;
}

// Restores a minimised or maximised window first, then centres its outer frame on the screen's
// available area; without a screen only the restore happens.
void CentreOnScreen(QWidget& window) {
    if (window.isMinimized() || window.isMaximized()) {
        window.showNormal();
    }
    if (QScreen* screen = window.screen()) {
        QRect outer = window.frameGeometry();
        outer.moveCenter(screen->availableGeometry().center());
        window.move(outer.topLeft());
    }
}

QString PrimaryText(const QWidget& control) {
    if (auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        return edit->text();
    }
    if (auto* label = qobject_cast<const QLabel*>(&control)) {
        return label->text();
    }
    if (auto* group = qobject_cast<const QGroupBox*>(&control)) {
        return group->title();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        return button->text();
    }
    return control.windowTitle();
}

void SetPrimaryText(QWidget& control, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
        edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(&control)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(&control)) {
        group->setTitle(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        button->setText(text);
    } else {
        control.setWindowTitle(text);
    }
}

} // namespace

// Copies through the protected copy constructor and hands the copy back as the base store type.
std::unique_ptr<settings::ConfigStore> WidgetStore::Clone() const {
    return std::unique_ptr<settings::ConfigStore>(new WidgetStore(*this));
}

bool WidgetStore::SaveMenuItem(const QAction& item) {
    return WriteBool(ToUtf8(item.text()), item.isChecked());
}

bool WidgetStore::LoadMenuItem(QAction& item) {
    // Returns the state read back from the item after setting it, not the raw stored value.
    item.setChecked(ReadBool(ToUtf8(item.text()), item.isChecked()));
    return item.isChecked();
}

bool WidgetStore::SaveCheckBox(const QCheckBox& box) {
    return WriteBool(ToUtf8(box.text()), box.isChecked());
}

bool WidgetStore::LoadCheckBox(QCheckBox& box) {
    box.setChecked(ReadBool(ToUtf8(box.text()), box.isChecked()));
    return box.isChecked();
}

bool WidgetStore::SaveRadioButton(const QRadioButton& button) {
    return WriteBool(ToUtf8(button.text()), button.isChecked());
}

bool WidgetStore::LoadRadioButton(QRadioButton& button) {
    SetCheckedAlone(button, ReadBool(ToUtf8(button.text()), button.isChecked()));
    return button.isChecked();
}

bool WidgetStore::SaveEditText(const std::string& key, const QLineEdit& box) {
    return WriteText(key, settings::ReplaceAll(ToUtf8(box.text()), kLineBreak, kEditLineBreak));
}

std::string WidgetStore::LoadEditText(const std::string& key, QLineEdit& box) {
    std::string text = ReadText(key, ToUtf8(box.text()));
    box.setText(FromUtf8(settings::ReplaceAll(std::move(text), kEditLineBreak, kLineBreak)));
    return ToUtf8(box.text());
}

bool WidgetStore::SavePrimaryText(const std::string& key, const QWidget& control) {
    return WriteText(key, ToUtf8(PrimaryText(control)));
}

std::string WidgetStore::LoadPrimaryText(const std::string& key, QWidget& control) {
    SetPrimaryText(control, FromUtf8(ReadText(key, ToUtf8(PrimaryText(control)))));
    return ToUtf8(PrimaryText(control));
}

bool WidgetStore::SaveSecondaryText(const std::string& key, const QWidget& control) {
    return WriteText(key, ToUtf8(control.property(kTagProperty).toString()));
}

std::string WidgetStore::LoadSecondaryText(const std::string& key, QWidget& control) {
    std::string current = ToUtf8(control.property(kTagProperty).toString());
    // The text lives in the tag property; a control without that property yields an empty string
    // as the default.
    control.setProperty(kTagProperty, FromUtf8(ReadText(key, current)));
    return ToUtf8(control.property(kTagProperty).toString());
}

void WidgetStore::SaveWindowPlacement(const QWidget& window, const std::string& section) {
    if (!section.empty()) {
        SetSection(section);
    }
    WriteNumber("位置", DisplayState(window));
    // A minimised or maximised window writes only its state, so the geometry keys keep the last
    // normal position and size.
    if (DisplayState(window) >= 2) {
        return;
    }
    QRect outer = window.frameGeometry();
    WriteNumber("左边", outer.x());
    WriteNumber("顶边", outer.y());
    WriteNumber("宽度", outer.width());
    WriteNumber("高度", outer.height());
}

void WidgetStore::LoadWindowPlacement(QWidget& window, const std::string& section) {
    if (!section.empty()) {
        SetSection(section);
    }
    // DisplayState never yields 1, so centring only comes from a stored value; out-of-range values
    // are clamped, so 7 maximises and -1 shows the window normally.
    int state = std::clamp(ToInt(ReadNumber("位置", DisplayState(window))), 0, 3);
    // A hidden window keeps its current state, yet it is still moved and sized below unless it is
    // already minimised or maximised.
    if (window.isVisible()) {
        switch (state) {
        case 0:
            window.showNormal();
            break;
        case 1:
            CentreOnScreen(window);
            break;
        case 2:
            window.showMinimized();
            break;
        default:
            window.showMaximized();
            break;
        }
    }
    if (DisplayState(window) >= 2) {
        return;
    }
    QRect outer = window.frameGeometry();
    int left = ToInt(ReadNumber("左边", outer.x()));
    int top = ToInt(ReadNumber("顶边", outer.y()));
    int width = ToInt(ReadNumber("宽度", outer.width()));
    int height = ToInt(ReadNumber("高度", outer.height()));
    // move() places the outer frame; resize() takes the inner size.
    window.move(left, top);
    // With an 820x640 frame around an 800x600 client area, a stored 900x700 resizes to 880x660.
    window.resize(width - (outer.width() - window.width()),
                  height - (outer.height() - window.height()));
}

} // namespace qinghe::ui
