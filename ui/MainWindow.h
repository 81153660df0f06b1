// The program's one window, as logic: what each control does when pressed, written once over the
// window runtime (Qt or Win32). Every choice lives in the controls, which are read by name
// ("单选框ANSI", "按钮选择文件", ...) whenever a choice is needed; nothing keeps a copy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/BatchRun.h"
#include "settings/ConfigStore.h"
#include "ui/WindowRuntime.h"

namespace qinghe::ui {

class MainWindow : public WindowEvents {
public:
    // Loads the saved choices from store into the window, whose controls the runtime has made.
    // runtime and store must outlive this.
    MainWindow(WindowRuntime& runtime, settings::ConfigStore& store);

    void OnPressed(std::string_view control) override;
    // Files and folders given to the program (on its command line, or dropped onto the window)
    // are converted with the window's current choices, as if picked with the file button; a
    // folder gives its files that match the filter. Nothing happens while a run is going on.
    void OnFilesGiven(const std::vector<std::string>& paths) override;
    // Saves the settings and lets the window close; during a run it first stops the run after
    // the file in progress, and closes the window when the run has ended.
    bool OnCloseRequested() override;

private:
    // What the start buttons are doing. Only a run being converted can be stopped; clicks while
    // files are collected or a summary is shown are ignored. The state is kept here, never read
    // back from a caption, which a desktop theme or a translation may change.
    enum class Phase { Idle, Collecting, Converting, Reporting };
    struct PhaseScope;

    bool Busy() const { return phase_ != Phase::Idle; }

    void OnFileButtonClicked();
    void OnFolderButtonClicked();
    void OnSubfolderClicked();
    void ShowHelp();
    void SayNothingMatches(const std::string& filter, const std::vector<std::string>& unreadable);
    void SaveSettingsAndConfirm();
    void OpenAddress(const std::string& address);

    // Remembers a start button's folder in its tag and in the settings file.
    void RememberFolder(const char* button, const char* key, const std::string& folder);
    // What a start button does first: while a run is converted it asks for a stop (true); while
    // files are collected or a summary is shown it does nothing (true as well).
    bool StopOrBusy(const char* button, const char* stopping);
    // Runs the batch from a start button: the other one is disabled meanwhile, and both show
    // their idle state again afterwards.
    void StartRun(const char* button, const char* otherButton, const char* idle,
                  const std::vector<batch::BatchFile>& files);
    // Converts files with the window's current choices, showing progress on the active button.
    void RunBatch(const char* button, const std::vector<batch::BatchFile>& files);
    batch::ConversionOptions ReadConversionOptions() const;
    // Closes the window when a close was asked for while a handler was busy.
    void CloseIfAsked();

    friend class WindowRunObserver;

    WindowRuntime& runtime_;
    settings::ConfigStore& store_;
    bool stopRequested_ = false;
    Phase phase_ = Phase::Idle;
    bool closeAsked_ = false;
};

} // namespace qinghe::ui
