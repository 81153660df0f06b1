// The program's one window: every choice lives in its controls, which are found by objectName
// ("单选框ANSI", "按钮选择文件", ...) whenever a choice is needed; nothing keeps a copy.
#pragma once

#include <QLabel>
#include <QMargins>
#include <QWidget>

#include <string>
#include <vector>

#include "batch/BatchRun.h"
#include "ui/ControlTable.h"

class QPushButton;

namespace qinghe::ui {

class Dialogs;
class WidgetStore;
class Prompter;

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

// The file dialog's filter in Qt's form; the text files come first.
inline const QString kFileDialogFilter =
    QStringLiteral("文本文件 (*.txt);;网页文件 (*.htm *.html);;全部文件 (*)");

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Builds every control in its initial state, then loads the saved choices from store.
    // store, prompter and dialogs must outlive the window.
    MainWindow(WidgetStore& store, Prompter& prompter, Dialogs& dialogs,
               QWidget* parent = nullptr);

    // The window's outer size, frame and title bar included.
    static constexpr int kOuterWidth = kWindowOuterWidth;
    static constexpr int kOuterHeight = kWindowOuterHeight;

protected:
    // Saves the settings and closes; during a run it first stops the run after the file in
    // progress, and closes when the run has ended.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // True while a start button's handler collects files or converts them.
    bool Busy() const { return collecting_ || running_; }
    void BuildControls();
    void ConnectHandlers();
    // Sizes the client area so that the outer size, with the frame the desktop draws, is fixed.
    void FitOuterSize();
    void CentreOnScreen();

    void OnFileButtonClicked();
    void OnFolderButtonClicked();
    void OnSubfolderClicked(bool checked);
    void OnScriptSwitchClicked();
    void ShowHelp();
    void SaveSettingsAndConfirm();
    void OpenLinkAddress(const char* linkName);

    // Remembers a start button's folder in its tag and in the settings file.
    void RememberFolder(QPushButton& button, const char* key, const QString& folder);
    // What a start button does first: during a run it asks for a stop (true); while another
    // handler is busy it does nothing (true as well).
    bool StopOrBusy(QPushButton& button, const QString& idle, const QString& stopping);
    // Runs the batch from a start button: the other one is disabled meanwhile, and both show
    // their idle state again afterwards.
    void StartRun(QPushButton& button, const char* otherButton, const QString& idle,
                  const std::vector<std::string>& paths, const std::string& root);
    // Converts paths with the window's current choices, showing progress on the active button;
    // root is the folder they were listed from (empty for files picked one by one).
    void RunBatch(const std::vector<std::string>& paths, const std::string& root);
    batch::ConversionOptions ReadConversionOptions() const;
    // Closes the window when a close was asked for while a handler was busy.
    void CloseIfAsked();

    template <class Control> Control* Find(const char* name) const {
        return findChild<Control*>(QString::fromUtf8(name));
    }
    bool IsChecked(const char* name) const;

    friend class WindowRunObserver;

    WidgetStore& store_;
    Prompter& prompter_;
    Dialogs& dialogs_;
    bool stopRequested_ = false;
    bool collecting_ = false;
    bool running_ = false;
    bool closeAsked_ = false;
    bool centred_ = false;
    QMargins fittedMargins_;
};

} // namespace qinghe::ui
