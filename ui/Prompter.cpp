/*
 * Answers a prompt with a blocking, application-modal QMessageBox, where Escape presses Cancel or,
 * in an OK-only box, OK.
 */
#include "ui/Prompter.h"

#include <QMessageBox>
#include <QPushButton>

namespace qinghe::ui {

PromptAnswer MessageBoxPrompter::Ask(const QString& text, PromptButtons buttons,
                                     const QString& title) {
    QMessageBox box(QMessageBox::NoIcon, title, text);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* cancel = nullptr;
    if (buttons == PromptButtons::OkCancel) {
        cancel = box.addButton(QMessageBox::Cancel);
        box.setEscapeButton(cancel);
    } else {
        box.setEscapeButton(ok);
    }
    box.setDefaultButton(ok);
    box.exec();
    // Only a press of OK answers AnswerOk; any other outcome answers AnswerCancel.
    return box.clickedButton() == ok ? AnswerOk : AnswerCancel;
}

} // namespace qinghe::ui
