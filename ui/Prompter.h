// Message boxes, behind an interface so that tests can answer them.
#pragma once

#include <QString>

namespace qinghe::ui {

// The button sets of a message box, by the numbers callers know them by.
enum class PromptButtons { Ok = 0, OkCancel = 1 };

// Answers of a message box.
enum PromptAnswer { AnswerOk = 0, AnswerCancel = 1 };

// The title of a message box whose caller gives none.
inline const QString kDefaultPromptTitle = QStringLiteral("信息：");

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows text and waits for an answer. An OK-only box always answers AnswerOk; closing an
    // OK/Cancel box (close button, Escape) answers AnswerCancel.
    virtual PromptAnswer Ask(const QString& text, PromptButtons buttons = PromptButtons::Ok,
                             const QString& title = kDefaultPromptTitle) = 0;
};

// Shows application-modal message boxes without an owner window and without an icon.
class MessageBoxPrompter : public Prompter {
public:
    PromptAnswer Ask(const QString& text, PromptButtons buttons = PromptButtons::Ok,
                     const QString& title = kDefaultPromptTitle) override;
};

} // namespace qinghe::ui
