// The desktop's message boxes, file and folder choosers and browser, as the Qt window shows them.
#pragma once

#include <QString>
#include <QStringList>

#include "ui/logic/WindowRuntime.h"

namespace qinghe::ui {

// An application-modal message box without an owner window, with the desktop's warning icon or
// none. An OK-only box always answers AnswerOk; closing an OK/Cancel box (close button, Escape)
// answers AnswerCancel. With checked, a check box captioned checkBox sits under the text,
// starting as *checked says; *checked takes the state the user left it in.
PromptAnswer ShowMessageBox(const QString& text, PromptButtons buttons, const QString& title,
                            PromptIcon icon, const QString& checkBox = {}, bool* checked = nullptr);

// A run's report as an application-modal message box with the icon given: the summary, the
// details behind the box's own details button (selectable, so they can be copied), and the
// buttons "保存详细信息…" and, with folderShown, "打开结果文件夹" beside OK.
ReportAnswer ShowReportBox(const QString& summary, const QString& details, bool folderShown,
                           const QString& title, PromptIcon icon);

// A modal dialog for the name of a text file to write, opened on suggested; empty when cancelled.
QString ChooseSaveFileName(const QString& title, const QString& suggested);

// A modal multi-select dialog for existing files, opened in initialFolder (the user's home
// folder when it is empty or gone), with filter in Qt's "Name (*.a *.b);;..." form, its first
// entry selected. The chosen full paths in the dialog's order; empty when cancelled.
QStringList ChooseFiles(const QString& title, const QString& filter, const QString& initialFolder);

// A modal folder chooser with initialFolder selected (nothing selected when empty or missing).
// The chosen folder's path, or empty when cancelled.
QString ChooseFolder(const QString& title, const QString& initialFolder);

// Opens a web address (or a local file's path) in the desktop's browser; false when none could be
// started.
bool OpenInBrowser(const QString& address);

} // namespace qinghe::ui
