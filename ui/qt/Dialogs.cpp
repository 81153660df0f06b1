#include "ui/qt/Dialogs.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>

namespace qinghe::ui {

namespace {

// Wide enough that the name, size, type and date columns show whole: the name column takes what
// the others leave, and the places beside them show their names. Only Qt's own dialog has these
// parts; a desktop's dialog lays itself out.
void MakeRoomy(QFileDialog& dialog) {
    dialog.resize(860, 520);
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"))) {
        splitter->setSizes({150, 690});
    }
}

// The remembered folder where there is one, else the user's home folder (never the folder the
// program happened to be started from, which one Enter would convert).
QString StartFolder(const QString& remembered) {
    return !remembered.isEmpty() && QFileInfo(remembered).isDir() ? remembered : QDir::homePath();
}

QMessageBox::Icon BoxIcon(PromptIcon icon) {
    return icon == PromptIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon;
}

} // namespace

PromptAnswer ShowMessageBox(const QString& text, PromptButtons buttons, const QString& title,
                            PromptIcon icon, const QString& checkBox, bool* checked) {
    QMessageBox box(BoxIcon(icon), title, text);
    if (checked != nullptr) {
        auto* check = new QCheckBox(checkBox); // the box owns it
        check->setChecked(*checked);
        box.setCheckBox(check);
    }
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
    if (checked != nullptr) {
        *checked = box.checkBox()->isChecked();
    }
    return box.clickedButton() == ok ? AnswerOk : AnswerCancel;
}

ReportAnswer ShowReportBox(const QString& summary, const QString& details, bool folderShown,
                           const QString& title, PromptIcon icon) {
    QMessageBox box(BoxIcon(icon), title, summary);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDetailedText(details);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* save = box.addButton(QStringLiteral("保存详细信息…"), QMessageBox::ActionRole);
    QPushButton* open =
        folderShown ? box.addButton(QStringLiteral("打开结果文件夹"), QMessageBox::ActionRole)
                    : nullptr;
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    if (box.clickedButton() == save) {
        return ReportAnswer::SaveDetails;
    }
    if (open != nullptr && box.clickedButton() == open) {
        return ReportAnswer::OpenFolder;
    }
    return ReportAnswer::Close;
}

QString ChooseSaveFileName(const QString& title, const QString& suggested) {
    QFileDialog dialog(nullptr, title, suggested, QStringLiteral("文本文件 (*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(suggested);
    MakeRoomy(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

QStringList ChooseFiles(const QString& title, const QString& filter, const QString& initialFolder) {
    QFileDialog dialog(nullptr, title, StartFolder(initialFolder), filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    MakeRoomy(dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    QStringList native;
    for (const QString& path : dialog.selectedFiles()) {
        native.append(QDir::toNativeSeparators(path));
    }
    return native;
}

QString ChooseFolder(const QString& title, const QString& initialFolder) {
    QFileDialog dialog(nullptr, title, QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    MakeRoomy(dialog);
    // Open the remembered folder's parent with the folder itself selected, so that it is both
    // visible and the answer when the user just confirms.
    const QFileInfo remembered(initialFolder);
    if (!initialFolder.isEmpty() && remembered.isDir()) {
        if (remembered.isRoot()) {
            dialog.setDirectory(remembered.absoluteFilePath());
        } else {
            dialog.setDirectory(remembered.absolutePath());
            dialog.selectFile(remembered.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

bool OpenInBrowser(const QString& address) {
    // An address or a local file's path.
    return QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

} // namespace qinghe::ui
