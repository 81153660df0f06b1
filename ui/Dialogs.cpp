#include "ui/Dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace qinghe::ui {

QStringList DesktopDialogs::OpenFiles(const QString& title, const QString& filter,
                                      const QString& initialFolder) {
    const QStringList paths = QFileDialog::getOpenFileNames(nullptr, title, initialFolder, filter);
    QStringList native;
    for (const QString& path : paths) {
        native.append(QDir::toNativeSeparators(path));
    }
    return native;
}

QString DesktopDialogs::BrowseFolder(const QString& title, const QString& initialFolder) {
    QFileDialog dialog(nullptr, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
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

bool DesktopDialogs::OpenWebPage(const QString& address) {
    return QDesktopServices::openUrl(QUrl(address));
}

} // namespace qinghe::ui
