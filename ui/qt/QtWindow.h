// The window runtime on Qt Widgets: the window built from the control table, each control a
// widget whose objectName is its name, presses and the close request passed to the window logic.
// Message boxes and dialogs are the desktop's (ui/qt/Dialogs.h); tests answer them by overriding
// the runtime's Ask, OpenFiles, BrowseFolder and OpenWebPage.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QMargins>
#include <QWidget>

#include <thread>

#include "ui/logic/ControlTable.h"
#include "ui/logic/WindowRuntime.h"

namespace qinghe::ui {

// A label that reports a left-button press (on the way down, not on release). The picture tiles
// and the link captions are made of it.
class PressableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A picture box of the table: its picture (Pictures.h) drawn anew for the device pixel ratio it
// is painted at, so that it is sharp at any scale, in the middle of the box for the banner and at
// its top for a tile. It takes a press, and shows the hand pointer, only over the picture: the
// blank around it is the window's.
class PictureBox : public PressableLabel {
    Q_OBJECT
public:
    PictureBox(Picture picture, QWidget* parent);
    // Where the picture is drawn, in the box's coordinates.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Picture picture_;
    QSize size_;    // in the window's units
    QPixmap drawn_; // at the ratio last painted at
};

// Sets one button's checked state without touching its neighbours: auto-exclusivity (and an
// exclusive button group) is lifted for the call and restored afterwards.
void SetCheckedAlone(QAbstractButton& button, bool checked);

// The file dialog's filter in Qt's form ("Name (*.a *.b);;..."), from kOpenFilesFilter.
QString OpenFilesFilter();

class QtWindow : public QWidget, public WindowRuntime {
    Q_OBJECT
public:
    // Builds every control in its initial state.
    explicit QtWindow(QWidget* parent = nullptr);
    // Waits for the work running in the background.
    ~QtWindow() override;

    // Where presses and the close request go; set once, before the window is shown.
    void SetEvents(WindowEvents& events) { events_ = &events; }

    // The window's outer size, frame and title bar included.
    static constexpr int kOuterWidth = kWindowOuterWidth;
    static constexpr int kOuterHeight = kWindowOuterHeight;

    std::string Text(std::string_view control) const override;
    void SetText(std::string_view control, const std::string& text) override;
    bool Checked(std::string_view control) const override;
    void SetChecked(std::string_view control, bool checked) override;
    bool Enabled(std::string_view control) const override;
    void SetEnabled(std::string_view control, bool enabled) override;
    std::string Tag(std::string_view control) const override;
    void SetTag(std::string_view control, const std::string& tag) override;
    void SetProgress(std::string_view control, int position, int maximum) override;
    PromptAnswer Ask(const std::string& text, PromptButtons buttons, const std::string& title,
                     PromptIcon icon) override;
    PromptAnswer AskWithCheckBox(const std::string& text, const std::string& checkBox,
                                 bool& checked, const std::string& title) override;
    ReportAnswer ShowReport(const std::string& summary, const std::string& details,
                            bool folderShown, const std::string& title, PromptIcon icon) override;
    std::string ChooseSaveFile(const std::string& title, const std::string& suggested) override;
    std::vector<std::string> OpenFiles(const std::string& title,
                                       const std::string& initialFolder) override;
    std::string BrowseFolder(const std::string& title, const std::string& initialFolder) override;
    bool OpenWebPage(const std::string& address) override;
    void Close() override;
    void RunInBackground(std::function<void()> work) override;
    void Post(std::function<void()> task) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Files and folders dropped onto the window go to the logic.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void BuildControls();
    void ConnectPresses();
    // Sizes the client area so that the outer size, with the frame the desktop draws, is fixed.
    void FitOuterSize();
    void CentreOnScreen();
    QWidget* Find(std::string_view control) const;
    void Pressed(const char* control);

    WindowEvents* events_ = nullptr;
    bool closing_ = false; // Close() was called: the window goes without asking again
    bool centred_ = false;
    QMargins fittedMargins_;
    std::thread worker_;
};

} // namespace qinghe::ui
