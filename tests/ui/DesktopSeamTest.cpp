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
    ui::PromptIcon icon;
    int key; // pressed in the box
    ui::PromptAnswer expected;
    int buttonCount;
};

TEST(MessageBoxTest, AnswersAsTheBoxWasLeft) {
    using enum ui::PromptIcon;
    const BoxCase cases[] = {
        {"OkByEnter", ui::PromptButtons::Ok, nullptr, None, Qt::Key_Return, ui::AnswerOk, 1},
        {"OkOnlyClosedIsOk", ui::PromptButtons::Ok, nullptr, None, Qt::Key_Escape, ui::AnswerOk, 1},
        {"OkCancelByEnter", ui::PromptButtons::OkCancel, nullptr, None, Qt::Key_Return,
         ui::AnswerOk, 2},
        {"OkCancelClosedIsCancel", ui::PromptButtons::OkCancel, nullptr, None, Qt::Key_Escape,
         ui::AnswerCancel, 2},
        {"OwnTitle", ui::PromptButtons::Ok, "青禾处理完成啦", None, Qt::Key_Return, ui::AnswerOk,
         1},
        {"Warning", ui::PromptButtons::Ok, "信息：", Warning, Qt::Key_Return, ui::AnswerOk, 1},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui::QtWindow window;
        ui::WindowRuntime& runtime = window; // the runtime's default title
        QString title;
        QString text;
        int buttons = 0;
        QMessageBox::Icon icon = QMessageBox::Question;
        bool appModal = false;
        ui::PromptAnswer answer;
        {
            OnNextModal act([&](QWidget& box) {
                auto& messageBox = static_cast<QMessageBox&>(box);
                title = messageBox.windowTitle();
                text = messageBox.text();
                buttons = static_cast<int>(messageBox.buttons().size());
                icon = messageBox.icon();
                appModal = messageBox.windowModality() == Qt::ApplicationModal;
                QTest::keyClick(&box, static_cast<Qt::Key>(c.key));
            });
            answer = c.title ? runtime.Ask("文本", c.buttons, c.title, c.icon)
                             : runtime.Ask("文本", c.buttons);
        }
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(title, c.title ? QString::fromUtf8(c.title) : QStringLiteral("信息："));
        EXPECT_EQ(text, QStringLiteral("文本"));
        EXPECT_EQ(buttons, c.buttonCount);
        EXPECT_EQ(icon, c.icon == Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
        EXPECT_TRUE(appModal);
    }
}

// A run's report shows the icon asked for, its summary, its details behind the details button and
// its buttons, and answers with the button pressed.
TEST(ReportBoxTest, ShowsItsIconAndAnswersWithTheButtonPressed) {
    struct Case {
        const char* name;
        ui::PromptIcon icon;
        bool folderShown;
        const char* pressed; // the button's caption; nullptr: Escape
        ui::ReportAnswer expected;
    };
    const Case cases[] = {
        {"Clean", ui::PromptIcon::None, true, "打开结果文件夹", ui::ReportAnswer::OpenFolder},
        {"Troubled", ui::PromptIcon::Warning, false, "保存详细信息…",
         ui::ReportAnswer::SaveDetails},
        {"Closed", ui::PromptIcon::Warning, true, nullptr, ui::ReportAnswer::Close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::QtWindow window;
        QMessageBox::Icon icon = QMessageBox::Question;
        QString text;
        QString details;
        QStringList captions;
        ui::ReportAnswer answer;
        {
            OnNextModal act([&](QWidget& box) {
                auto& messageBox = static_cast<QMessageBox&>(box);
                icon = messageBox.icon();
                text = messageBox.text();
                details = messageBox.detailedText();
                QPushButton* pressed = nullptr;
                for (QAbstractButton* button : messageBox.buttons()) {
                    // The details button is the box's own, not one of the buttons it answers.
                    captions.append(button->text());
                    if (c.pressed != nullptr && button->text() == QString::fromUtf8(c.pressed)) {
                        pressed = qobject_cast<QPushButton*>(button);
                    }
                }
                if (pressed != nullptr) {
                    pressed->click();
                } else {
                    QTest::keyClick(&box, Qt::Key_Escape);
                }
            });
            answer = window.ShowReport("总结", "每个文件", c.folderShown, "青禾处理完成啦", c.icon);
        }
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(icon,
                  c.icon == ui::PromptIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
        EXPECT_EQ(text, QStringLiteral("总结"));
        EXPECT_EQ(details, QStringLiteral("每个文件"));
        EXPECT_EQ(captions.contains(QStringLiteral("打开结果文件夹")), c.folderShown)
            << captions.join(u'|').toStdString();
        EXPECT_TRUE(captions.contains(QStringLiteral("保存详细信息…")));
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
