// Scripted stand-ins for the message boxes and the desktop's dialogs.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/Dialogs.h"
#include "ui/Prompter.h"

namespace qinghe::test {

struct Prompt {
    QString title;
    QString text;
    ui::PromptButtons buttons;
};

// Records every message box. OK-only boxes are answered at once; an OK/Cancel box takes the
// next queued answer and fails the test when none was queued. Tests take each prompt they expect
// with Take(); prompts nobody took fail the test when the fake goes away.
class FakePrompter : public ui::Prompter {
public:
    ~FakePrompter() override {
        for (const Prompt& p : prompts_) {
            ADD_FAILURE() << "unexpected message box \"" << p.title.toStdString()
                          << "\": " << p.text.toStdString();
        }
    }

    ui::PromptAnswer Ask(const QString& text, ui::PromptButtons buttons,
                         const QString& title) override {
        prompts_.push_back({title, text, buttons});
        if (onPrompt) {
            onPrompt();
        }
        if (buttons == ui::PromptButtons::Ok) {
            return ui::AnswerOk;
        }
        if (answers.empty()) {
            ADD_FAILURE() << "no answer queued for: " << text.toStdString();
            return ui::AnswerCancel;
        }
        const ui::PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // The oldest prompt not yet taken; fails the test when there is none.
    Prompt Take() {
        if (prompts_.empty()) {
            ADD_FAILURE() << "expected a message box, none was shown";
            return {};
        }
        Prompt p = prompts_.front();
        prompts_.pop_front();
        return p;
    }
    std::size_t Pending() const { return prompts_.size(); }

    std::deque<ui::PromptAnswer> answers;
    std::function<void()> onPrompt; // runs while a box is "open"

private:
    std::deque<Prompt> prompts_;
};

struct DialogCall {
    QString title;
    QString filter;
    QString initialFolder;
};

// Answers the file and folder dialogs from queues (cancel when empty) and records every call and
// every web page asked for. whileOpen runs once, inside the next dialog, as a user acting
// meanwhile would.
class FakeDialogs : public ui::Dialogs {
public:
    QStringList OpenFiles(const QString& title, const QString& filter,
                          const QString& initialFolder) override {
        fileCalls.push_back({title, filter, initialFolder});
        RunWhileOpen();
        if (files.empty()) {
            return {};
        }
        QStringList answer = files.front();
        files.pop_front();
        return answer;
    }
    QString BrowseFolder(const QString& title, const QString& initialFolder) override {
        folderCalls.push_back({title, {}, initialFolder});
        RunWhileOpen();
        if (folders.empty()) {
            return {};
        }
        QString answer = folders.front();
        folders.pop_front();
        return answer;
    }
    bool OpenWebPage(const QString& address) override {
        pages.push_back(address);
        return true;
    }

    std::deque<QStringList> files;
    std::deque<QString> folders;
    std::vector<DialogCall> fileCalls;
    std::vector<DialogCall> folderCalls;
    std::vector<QString> pages;
    std::function<void()> whileOpen;

private:
    void RunWhileOpen() {
        if (whileOpen) {
            std::function<void()> action = std::move(whileOpen);
            whileOpen = nullptr;
            action();
        }
    }
};

} // namespace qinghe::test
