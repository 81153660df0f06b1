// What the window asks of the desktop: the file and folder choosers and the web browser.
// Behind an interface so that tests can script the answers.
#pragma once

#include <QString>
#include <QStringList>

namespace qinghe::ui {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal multi-select dialog for existing files, opened in initialFolder (the default
    // folder when empty), with filter in Qt's "Name (*.a *.b);;..." form, its first entry
    // selected. The chosen full paths in the dialog's order; empty when cancelled.
    virtual QStringList OpenFiles(const QString& title, const QString& filter,
                                  const QString& initialFolder) = 0;
    // A modal folder chooser with initialFolder selected (nothing selected when empty or
    // missing). The chosen folder's path, or empty when cancelled.
    virtual QString BrowseFolder(const QString& title, const QString& initialFolder) = 0;
    // Opens a web address (or a local file's path) in the desktop's browser; false when none
    // could be started.
    virtual bool OpenWebPage(const QString& address) = 0;
};

// The desktop's own dialogs and default browser.
class DesktopDialogs : public Dialogs {
public:
    QStringList OpenFiles(const QString& title, const QString& filter,
                          const QString& initialFolder) override;
    QString BrowseFolder(const QString& title, const QString& initialFolder) override;
    bool OpenWebPage(const QString& address) override;
};

} // namespace qinghe::ui
