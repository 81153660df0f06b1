// The real Qt window whose message boxes and dialogs a FakeDesktop answers (or, with realBoxes,
// whose message boxes and reports are the real ones and only the dialogs and the browser are
// scripted).
#pragma once

#include "FakeDesktop.h"
#include "ui/qt/QtWindow.h"

namespace qinghe::test {

class ScriptedWindow : public ui::QtWindow {
public:
    explicit ScriptedWindow(FakeDesktop& desktop, bool realBoxes = false)
        : desktop_(desktop), realBoxes_(realBoxes) {}

    ui::PromptAnswer Ask(const std::string& text, ui::PromptButtons buttons,
                         const std::string& title, ui::PromptIcon icon) override {
        return realBoxes_ ? ui::QtWindow::Ask(text, buttons, title, icon)
                          : desktop_.Ask(text, buttons, title, icon);
    }
    ui::PromptAnswer AskWithCheckBox(const std::string& text, const std::string& checkBox,
                                     bool& checked, const std::string& title) override {
        return realBoxes_ ? ui::QtWindow::AskWithCheckBox(text, checkBox, checked, title)
                          : desktop_.AskWithCheckBox(text, checkBox, checked, title);
    }
    ui::ReportAnswer ShowReport(const std::string& summary, const std::string& details,
                                bool folderShown, const std::string& title,
                                ui::PromptIcon icon) override {
        return realBoxes_ ? ui::QtWindow::ShowReport(summary, details, folderShown, title, icon)
                          : desktop_.ShowReport(summary, details, folderShown, title, icon);
    }
    std::string ChooseSaveFile(const std::string& title, const std::string& suggested) override {
        return desktop_.ChooseSaveFile(title, suggested);
    }
    std::vector<std::string> OpenFiles(const std::string& title,
                                       const std::string& initialFolder) override {
        return desktop_.OpenFiles(title, initialFolder);
    }
    std::string BrowseFolder(const std::string& title, const std::string& initialFolder) override {
        return desktop_.BrowseFolder(title, initialFolder);
    }
    bool OpenWebPage(const std::string& address) override { return desktop_.OpenWebPage(address); }

private:
    FakeDesktop& desktop_;
    bool realBoxes_;
};

} // namespace qinghe::test
