// What the window logic asks of a toolkit: a window built from the control table, each control's
// properties read and written by its name, message boxes, the file and folder dialogs, the web
// browser, and a thread for a run with a way back to the window's thread. The Qt and the Win32
// runtimes implement it, and tests a fake that records what was asked. Texts are UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe::ui {

// The button sets of a message box, by the numbers callers know them by.
enum class PromptButtons { Ok = 0, OkCancel = 1 };

// Answers of a message box.
enum PromptAnswer { AnswerOk = 0, AnswerCancel = 1 };

// How the user left a run's report.
enum class ReportAnswer { Close, SaveDetails, OpenFolder };

// A message box's icon: the system's warning sign on a box that reports a failure or a loss (a
// run that skipped, failed or lost characters, a save that did not happen), none on the others
// (help, questions, a run that went as asked, a save that worked).
enum class PromptIcon { None, Warning };

// The title of a message box whose caller gives none.
inline constexpr const char* kDefaultPromptTitle = "信息：";

// The file dialog's filter: pairs of a description and its patterns separated by ";", the text
// files first.
struct FileFilter {
    const char* description;
    const char* patterns;
};
inline constexpr FileFilter kOpenFilesFilter[] = {
    {"文本文件 (*.txt)", "*.txt"},
    {"网页文件 (*.htm *.html)", "*.htm;*.html"},
    {"全部文件 (*)", "*"},
};

// What the window tells its logic. Each call comes from the runtime's event loop, on the window's
// thread; the logic may call back into the runtime.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    // A control was pressed by the user: a button, a check box (its new state is already set), a
    // picture or a link. A radio button's group has already switched (the runtime does that).
    virtual void OnPressed(std::string_view control) = 0;
    // The user changed an edit box's text (typing, pasting) or chose an item of a drop-down list;
    // text is its content or the item now.
    virtual void OnEdited(std::string_view control, const std::string& text) = 0;
    // Files or folders were dropped onto the window (full paths).
    virtual void OnFilesGiven(const std::vector<std::string>& paths) = 0;
    // The user asks to close the window; true when it may close now. When it answers false, the
    // logic calls WindowRuntime::Close later itself.
    virtual bool OnCloseRequested() = 0;
};

// Every call is made on the window's thread, except Post, which any thread may call.
class WindowRuntime {
public:
    virtual ~WindowRuntime() = default;

    // Control properties by name; an unknown name reads as empty, false or 0 and writes nothing.
    // Text is a caption, an edit box's content or a group's title.
    virtual std::string Text(std::string_view control) const = 0;
    virtual void SetText(std::string_view control, const std::string& text) = 0;
    // Sets this control alone: the other radio buttons of its group keep their states.
    virtual bool Checked(std::string_view control) const = 0;
    virtual void SetChecked(std::string_view control, bool checked) = 0;
    virtual bool Enabled(std::string_view control) const = 0;
    virtual void SetEnabled(std::string_view control, bool enabled) = 0;
    // The control's free text slot (a start button's last folder).
    virtual std::string Tag(std::string_view control) const = 0;
    virtual void SetTag(std::string_view control, const std::string& tag) = 0;
    // A progress bar's position and its maximum (0 .. maximum).
    virtual void SetProgress(std::string_view control, int position, int maximum) = 0;

    // A message box with the icon given, modal for the whole program. An OK-only box answers
    // AnswerOk; closing an OK/Cancel box answers AnswerCancel.
    virtual PromptAnswer Ask(const std::string& text, PromptButtons buttons = PromptButtons::Ok,
                             const std::string& title = kDefaultPromptTitle,
                             PromptIcon icon = PromptIcon::None) = 0;
    // An OK/Cancel box as Ask's, without an icon, with a check box under the text: checked gives
    // its state when the box opens and takes the state the user left it in (whatever the answer).
    virtual PromptAnswer AskWithCheckBox(const std::string& text, const std::string& checkBox,
                                         bool& checked,
                                         const std::string& title = kDefaultPromptTitle) = 0;
    // A run's report, modal as Ask's boxes: the summary, the details (a line for every file) shown
    // on demand and copyable, and buttons "保存详细信息…" and, when folderShown, "打开结果文件夹"
    // beside OK, with the icon given. Which of them the user pressed; closing the box is Close.
    virtual ReportAnswer ShowReport(const std::string& summary, const std::string& details,
                                    bool folderShown, const std::string& title,
                                    PromptIcon icon) = 0;
    // A modal dialog for the name of a text file to write, opened on suggested (a full path).
    // The chosen path; empty when cancelled.
    virtual std::string ChooseSaveFile(const std::string& title, const std::string& suggested) = 0;
    // A modal multi-select dialog for existing files, opened in initialFolder (the default
    // folder when empty), its filter's first entry selected. The chosen full paths in the
    // dialog's order; empty when cancelled.
    virtual std::vector<std::string> OpenFiles(const std::string& title,
                                               const std::string& initialFolder) = 0;
    // A modal folder chooser with initialFolder selected (nothing when empty or missing). The
    // chosen folder, or empty when cancelled.
    virtual std::string BrowseFolder(const std::string& title,
                                     const std::string& initialFolder) = 0;
    // Opens an address in the desktop's browser; false when none could be started.
    virtual bool OpenWebPage(const std::string& address) = 0;

    // Closes the window for good (after OnCloseRequested said no, once the logic is done).
    virtual void Close() = 0;

    // Runs work on a thread of its own while the window's thread goes on handling events. One
    // work at a time: the caller starts the next only after the last has told it (by Post) that
    // it has ended. The runtime waits for the work before it goes away.
    virtual void RunInBackground(std::function<void()> work) = 0;
    // Runs task on the window's thread from its event loop (a modal box's loop included), tasks
    // in the order they were posted. Tasks still waiting when the window goes are dropped.
    virtual void Post(std::function<void()> task) = 0;
};

} // namespace qinghe::ui
