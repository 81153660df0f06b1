// The program's one window, as logic: what each control does when pressed, written once over the
// window runtime (Qt or Win32). The choices live here (Choices), loaded from and saved to the
// settings; the runtime draws them and reports presses and edits.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/BatchRun.h"
#include "settings/ConfigStore.h"
#include "ui/logic/Choices.h"
#include "ui/logic/WindowRuntime.h"

namespace qinghe::ui {

class MainWindow : public WindowEvents {
public:
    // Loads the saved choices from store into the window, whose controls the runtime has made.
    // runtime and store must outlive this, and the runtime's event loop must have ended when
    // this goes.
    MainWindow(WindowRuntime& runtime, settings::ConfigStore& store);
    // A run still going on stops after its file in progress (the runtime waits for it).
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void OnPressed(std::string_view control) override;
    void OnEdited(std::string_view control, const std::string& text) override;
    // Files and folders given to the program (on its command line, or dropped onto the window)
    // are converted with the window's current choices, as if picked with the file button, once
    // the user has confirmed what will happen; a folder gives its files that match the filter.
    // Nothing happens while a run is going on.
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
    // What the window's thread and a run's thread share. The run reads the stop request and
    // leaves the number of the file it is at; the window shows that number when it gets to it.
    struct RunShared {
        std::atomic<bool> stopRequested{false};
        std::atomic<std::size_t> fileStarted{0};
        std::atomic<bool> progressPosted{false}; // a progress update waits for the window
    };

    bool Busy() const { return phase_ != Phase::Idle; }

    // Shows every choice in the controls; the script row is enabled exactly when its switch is on,
    // the region choice when the mode a run would use maps script.
    void DrawChoices();
    void DrawScriptSwitch();
    void DrawRegionEnabled();
    // A radio button's press chooses its value in its row; false when control is none.
    bool ChooseRadio(std::string_view control);
    void OnFileButtonClicked();
    void OnFolderButtonClicked();
    void OnSubfolderClicked();
    void ShowHelp();
    void SayNothingMatches(const std::string& filter, const std::vector<std::string>& unreadable);
    void SaveSettingsAndConfirm();
    void OpenAddress(const std::string& address);

    // Remembers a start button's folder in the choices, its tag and the settings file.
    void RememberFolder(const char* button, const char* key, std::string& remembered,
                        const std::string& folder);
    // Before a run of count files from a start button that writes back over them: asks once,
    // unless the user said not to ask again. True when the run may start.
    bool ConfirmInPlace(std::size_t count);
    // What a start button does first: while a run is converted it asks for a stop (true); while
    // files are collected or a summary is shown it does nothing (true as well).
    bool StopOrBusy(const char* button, const char* stopping);
    // Starts converting files with the window's current choices on the runtime's other thread,
    // from a start button: the other one is disabled meanwhile; the active one shows progress.
    void StartRun(const char* button, const char* otherButton, const char* idle,
                  std::vector<batch::BatchFile> files);
    // On the window's thread: the run's latest file on the progress bar and the active button.
    void ShowProgress(const char* button, RunShared& run, std::size_t total);
    // On the window's thread once the run has returned: the summary, then both start buttons
    // back in their idle state.
    void EndRun(const char* button, const char* otherButton, const char* idle,
                const batch::BatchSummary& summary, const std::string& details);
    // The summary with its details, until the user closes it: the result folder opened and the
    // details saved as often as asked.
    void Report(const batch::BatchSummary& summary, const std::string& details);
    void SaveDetails(const batch::BatchSummary& summary, const std::string& details);
    // A box that reports a failure: OK only, with the warning icon.
    void Warn(const std::string& text);
    // Closes the window when a close was asked for while a handler was busy.
    void CloseIfAsked();

    friend class WindowRunObserver;

    WindowRuntime& runtime_;
    settings::ConfigStore& store_;
    Choices choices_;
    // The current or last run's; a run's thread keeps its own reference.
    std::shared_ptr<RunShared> run_ = std::make_shared<RunShared>();
    Phase phase_ = Phase::Idle;
    bool closeAsked_ = false;
};

} // namespace qinghe::ui
