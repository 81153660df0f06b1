// Message boxes, behind an interface so that tests can answer them.
#pragma once

#include <QString>

#include "ui/WindowRuntime.h"

namespace qinghe::ui {

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows text and waits for an answer. An OK-only box always answers AnswerOk; closing an
    // OK/Cancel box (close button, Escape) answers AnswerCancel.
    virtual PromptAnswer Ask(const QString& text, PromptButtons buttons = PromptButtons::Ok,
                             const QString& title = QString::fromUtf8(kDefaultPromptTitle)) = 0;
};

// Shows application-modal message boxes without an owner window and without an icon.
class MessageBoxPrompter : public Prompter {
public:
    PromptAnswer Ask(const QString& text, PromptButtons buttons = PromptButtons::Ok,
                     const QString& title = QString::fromUtf8(kDefaultPromptTitle)) override;
};

} // namespace qinghe::ui
