// The real message box and dialogs behind the seams, answered by acting on the open dialog.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/logic/MainWindow.h"
#include "ui/qt/Dialogs.h"
#include "ui/qt/QtWindow.h"

namespace qinghe::test {
namespace {

// Runs act on the next modal window as soon as it is open, from inside its event loop.
class OnNextModal {
public:
    explicit OnNextModal(std::function<void(QWidget&)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
                timer_.stop();
                act_(*modal);
                // An act cut short by a failed assertion leaves its window open: closed here, or
                // the test would wait on it for ever.
                if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible()) {
                    dialog->reject();
                }
            }
        });
        timer_.start(0);
    }
    ~OnNextModal() { EXPECT_FALSE(timer_.isActive()) << "no modal window was opened"; }

private:
    std::function<void(QWidget&)> act_;
    QTimer timer_;
};

// Qt's own file dialog shows the size, type and date of what it lists whole; the name column
// takes the rest of the width.
void ExpectColumnsShowWhole(QFileDialog& dialog, int rows) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    // The model lists the folder on a thread of its own, which a loaded machine may keep waiting.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= rows; }, 30000));
    QHeaderView* header = view->header();
    const QAbstractItemView& items = *view; // where the size hint is public
    for (int column = 1; column < header->count(); ++column) {
        EXPECT_GE(header->sectionSize(column), items.sizeHintForColumn(column)) << column;
    }
    EXPECT_EQ(header->length(), view->viewport()->width());
}

struct BoxCase {
    const char* name;
    ui::PromptButtons buttons;
    const char* title;
    int key; // pressed in the box
    ui::PromptAnswer expected;
    int buttonCount;
};

TEST(MessageBoxTest, AnswersAsTheBoxWasLeft) {
    const BoxCase cases[] = {
        {"OkByEnter", ui::PromptButtons::Ok, nullptr, Qt::Key_Return, ui::AnswerOk, 1},
        {"OkOnlyClosedIsOk", ui::PromptButtons::Ok, nullptr, Qt::Key_Escape, ui::AnswerOk, 1},
        {"OkCancelByEnter", ui::PromptButtons::OkCancel, nullptr, Qt::Key_Return, ui::AnswerOk, 2},
        {"OkCancelClosedIsCancel", ui::PromptButtons::OkCancel, nullptr, Qt::Key_Escape,
         ui::AnswerCancel, 2},
        {"OwnTitle", ui::PromptButtons::Ok, "青禾处理完成啦", Qt::Key_Return, ui::AnswerOk, 1},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui::QtWindow window;
        ui::WindowRuntime& runtime = window; // the runtime's default title
        QString title;
        QString text;
        int buttons = 0;
        bool iconless = false;
        bool appModal = false;
        ui::PromptAnswer answer;
        {
            OnNextModal act([&](QWidget& box) {
                auto& messageBox = static_cast<QMessageBox&>(box);
                title = messageBox.windowTitle();
                text = messageBox.text();
                buttons = static_cast<int>(messageBox.buttons().size());
                iconless = messageBox.icon() == QMessageBox::NoIcon;
                appModal = messageBox.windowModality() == Qt::ApplicationModal;
                QTest::keyClick(&box, static_cast<Qt::Key>(c.key));
            });
            answer =
                c.title ? runtime.Ask("文本", c.buttons, c.title) : runtime.Ask("文本", c.buttons);
        }
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(title, c.title ? QString::fromUtf8(c.title) : QStringLiteral("信息："));
        EXPECT_EQ(text, QStringLiteral("文本"));
        EXPECT_EQ(buttons, c.buttonCount);
        EXPECT_TRUE(iconless);
        EXPECT_TRUE(appModal);
    }
}

TEST(DesktopDialogTest, FileDialogPicksSeveralExistingFilesFromTheInitialFolder) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), "a");
    WriteFileBytes(dir.File("b.txt"), "b");
    const QString folder = QString::fromStdString(dir.path().string());
    EXPECT_EQ(ui::OpenFilesFilter(),
              QStringLiteral("文本文件 (*.txt);;网页文件 (*.htm *.html);;全部文件 (*)"));
    // Qt remembers a dialog's column widths for the next one; a column left narrow there must
    // not cut the next dialog's dates short.
    {
        OnNextModal narrow([](QWidget& widget) {
            widget.findChild<QTreeView*>(QStringLiteral("treeView"))
                ->header()
                ->resizeSection(3, 20);
            static_cast<QDialog&>(widget).reject();
        });
        ui::ChooseFiles(QStringLiteral("t"), ui::OpenFilesFilter(), folder);
    }
    QStringList chosen;
    {
        OnNextModal act([&](QWidget& widget) {
            auto* dialog = qobject_cast<QFileDialog*>(&widget);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择要批量转换的多个文件："));
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
            EXPECT_EQ(QDir(dialog->directory()), QDir(folder));
            EXPECT_EQ(dialog->nameFilters().size(), 3);
            EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("文本文件 (*.txt)"));
            ExpectColumnsShowWhole(*dialog, 2);
            // Typed, as a user would: selectFile leaves the name box alone while it has the
            // focus, which it may or may not have yet when the dialog has just been shown.
            auto* names = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(names, nullptr);
            names->setText(QStringLiteral("\"a.txt\" \"b.txt\""));
            static_cast<QDialog*>(dialog)->accept();
        });
        chosen = ui::ChooseFiles(QStringLiteral("选择要批量转换的多个文件："),
                                 ui::OpenFilesFilter(), folder);
    }
    EXPECT_EQ(chosen, QStringList({folder + "/a.txt", folder + "/b.txt"}));

    OnNextModal cancel([](QWidget& widget) { static_cast<QDialog&>(widget).reject(); });
    EXPECT_TRUE(ui::ChooseFiles(QStringLiteral("t"), ui::OpenFilesFilter(), folder).isEmpty());
}

TEST(DesktopDialogTest, FolderBrowserOpensWithTheRememberedFolderSelected) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "alpha");
    std::filesystem::create_directories(dir.path() / "beta");
    const QString parent = QString::fromStdString(dir.path().string());
    QString chosen;
    {
        OnNextModal act([&](QWidget& widget) {
            auto* dialog = qobject_cast<QFileDialog*>(&widget);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择文件夹："));
            EXPECT_EQ(QDir(dialog->directory()), QDir(parent));
            EXPECT_EQ(dialog->selectedFiles(), QStringList(parent + "/alpha"));
            static_cast<QDialog*>(dialog)->accept(); // the user confirms what is selected
        });
        chosen = ui::ChooseFolder(QStringLiteral("选择文件夹："), parent + "/alpha");
    }
    EXPECT_EQ(chosen, parent + "/alpha");

    OnNextModal cancel([](QWidget& widget) { static_cast<QDialog&>(widget).reject(); });
    EXPECT_TRUE(ui::ChooseFolder(QStringLiteral("t"), parent + "/alpha").isEmpty());
}

} // namespace
} // namespace qinghe::test
