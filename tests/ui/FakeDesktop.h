// Scripted stand-ins for what a window asks of the desktop: message boxes are recorded and
// answered from a queue, the file and folder dialogs answer from queues, web pages are recorded.
// Both the fake runtime and the Qt window under test answer through one of these.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "settings/ConfigStore.h"
#include "ui/logic/WindowRuntime.h"

namespace qinghe::ui {

// A box's icon by its name in a test's failure.
inline void PrintTo(PromptIcon icon, std::ostream* out) {
    *out << (icon == PromptIcon::Warning ? "Warning" : "None");
}

} // namespace qinghe::ui

namespace qinghe::test {

struct Prompt {
    std::string title;
    std::string text;
    ui::PromptButtons buttons;
    std::string checkBox = {}; // the caption of the box's check box, if it had one
    std::string details = {};  // a report's details
    bool folderShown = false;  // a report offered to open the result folder
    ui::PromptIcon icon = ui::PromptIcon::None;
};

struct DialogCall {
    std::string title;
    std::string initialFolder;
};

// What the window asks the desktop to open for a page the build names: the page itself, or, for
// the installed README that a test run does not have, the copy beside the program.
inline std::string PageOpened(const std::string& address) {
    constexpr std::string_view kFileScheme = "file://";
    const bool missing = address.starts_with(kFileScheme) &&
                         !std::filesystem::exists(address.substr(kFileScheme.size()));
    return missing ? settings::RunDirectory() + platform::kSeparator + "README.md" : address;
}

class FakeDesktop {
public:
    FakeDesktop() = default;
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;
    // Boxes nobody took fail the test.
    ~FakeDesktop() {
        for (const Prompt& p : prompts_) {
            ADD_FAILURE() << "unexpected message box \"" << p.title << "\": " << p.text;
        }
    }

    // OK-only boxes are answered at once; an OK/Cancel box takes the next queued answer and
    // fails the test when none was queued. Each box must be taken with TakePrompt.
    ui::PromptAnswer Ask(const std::string& text, ui::PromptButtons buttons,
                         const std::string& title, ui::PromptIcon icon = ui::PromptIcon::None) {
        prompts_.push_back({title, text, buttons});
        prompts_.back().icon = icon;
        if (onPrompt) {
            onPrompt();
        }
        if (buttons == ui::PromptButtons::Ok) {
            return ui::AnswerOk;
        }
        if (answers.empty()) {
            ADD_FAILURE() << "no answer queued for: " << text;
            return ui::AnswerCancel;
        }
        const ui::PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // As Ask with OK/Cancel; the check box is left as the next of checks says (untouched when
    // none is queued).
    ui::PromptAnswer AskWithCheckBox(const std::string& text, const std::string& checkBox,
                                     bool& checked, const std::string& title) {
        const ui::PromptAnswer answer = Ask(text, ui::PromptButtons::OkCancel, title);
        prompts_.back().checkBox = checkBox;
        if (!checks.empty()) {
            checked = checks.front();
            checks.pop_front();
        }
        return answer;
    }
    // A report is a box too (OK-only, its summary as text); it is left as the next of
    // reportAnswers says, closed when none is queued.
    ui::ReportAnswer ShowReport(const std::string& summary, const std::string& details,
                                bool folderShown, const std::string& title, ui::PromptIcon icon) {
        Ask(summary, ui::PromptButtons::Ok, title, icon);
        prompts_.back().details = details;
        prompts_.back().folderShown = folderShown;
        return reportAnswers.empty() ? ui::ReportAnswer::Close : Next(reportAnswers);
    }
    std::string ChooseSaveFile(const std::string& title, const std::string& suggested) {
        saveCalls.push_back({title, suggested});
        return Next(saveAs);
    }
    // The oldest box not yet taken; fails the test when there is none.
    Prompt TakePrompt() {
        if (prompts_.empty()) {
            ADD_FAILURE() << "expected a message box, none was shown";
            return {};
        }
        Prompt p = prompts_.front();
        prompts_.pop_front();
        return p;
    }
    std::size_t PendingPrompts() const { return prompts_.size(); }

    // The dialogs answer from their queues, cancelling when empty; whileOpen runs once inside
    // the next dialog, as a user acting meanwhile would.
    std::vector<std::string> OpenFiles(const std::string& title, const std::string& initialFolder) {
        fileCalls.push_back({title, initialFolder});
        RunWhileOpen();
        return Next(files);
    }
    std::string BrowseFolder(const std::string& title, const std::string& initialFolder) {
        folderCalls.push_back({title, initialFolder});
        RunWhileOpen();
        return Next(folders);
    }
    bool OpenWebPage(const std::string& address) {
        pages.push_back(address);
        return browserWorks;
    }

    std::deque<ui::PromptAnswer> answers;
    std::deque<bool> checks; // how the user leaves the next check boxes
    std::deque<ui::ReportAnswer> reportAnswers;
    std::deque<std::string> saveAs;    // the save dialog's answers
    std::vector<DialogCall> saveCalls; // its title and suggested path
    std::function<void()> onPrompt;    // runs while a box is "open"
    std::deque<std::vector<std::string>> files;
    std::deque<std::string> folders;
    std::vector<DialogCall> fileCalls;
    std::vector<DialogCall> folderCalls;
    std::vector<std::string> pages;
    bool browserWorks = true;
    std::function<void()> whileOpen;

private:
    template <class T> static T Next(std::deque<T>& queue) {
        if (queue.empty()) {
            return {};
        }
        T answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
    void RunWhileOpen() {
        if (whileOpen) {
            std::function<void()> action = std::move(whileOpen);
            whileOpen = nullptr;
            action();
        }
    }

    std::deque<Prompt> prompts_;
};

} // namespace qinghe::test
