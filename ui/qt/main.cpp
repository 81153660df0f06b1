// qinghe: opens the settings store, shows the window and runs until the window is closed.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include <string>
#include <vector>

#include "platform/Memory.h"
#include "ui/logic/MainWindow.h"
#include "ui/logic/WindowSettings.h"
#include "ui/qt/Pictures.h"
#include "ui/qt/QtWindow.h"

int main(int argc, char* argv[]) {
    using namespace qinghe;
    platform::KeepFreedMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qinghe"));
    QApplication::setDesktopFileName(QStringLiteral("qinghe"));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        icon.addPixmap(ui::ProgramIcon(size));
    }
    QApplication::setWindowIcon(icon);
    // The program speaks Chinese, and so do Qt's own dialogs and buttons, whatever the locale.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }

    // The store is open before the window exists, since the window loads its choices as it is
    // made. A portable copy keeps its settings beside the program; an installed one in the
    // user's configuration folder.
    settings::ConfigStore configStore;
    configStore.Open(ui::ChooseSettingsPath(settings::RunDirectory()));

    ui::QtWindow window;
    ui::MainWindow logic(window, configStore);
    window.SetEvents(logic);
    window.show();
    // Files and folders given as arguments (the desktop's "Open with") are converted as if
    // dropped onto the window, once it shows.
    std::vector<std::string> given;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        given.push_back(argument.toStdString());
    }
    if (!given.empty()) {
        QTimer::singleShot(0, &window, [&logic, given] { logic.OnFilesGiven(given); });
    }
    return QApplication::exec();
}
