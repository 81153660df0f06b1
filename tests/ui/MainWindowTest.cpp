// Drives the real main window by object name, with message boxes and dialogs answered by fakes.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "ScriptedWindow.h"
#include "engine/codec/CodePage.h"
#include "support/TestSupport.h"
#include "ui/logic/MainWindow.h"
#include "ui/logic/WebAddresses.h"
#include "ui/qt/Pictures.h"
#include "ui/qt/QtWindow.h"

namespace qinghe::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kGbkText = "\xD6\xD0\xCE\xC4 abc"s; // "中文 abc" in code page 936
const std::string kUtf8Output = "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87 abc"s;

const char* const kScriptRadios[] = {"单选框简体到繁体", "单选框繁体到简体", "单选框简体到Big5",
                                     "单选框繁体到Big5", "单选框Big5到简体", "单选框Big5到繁体"};

// The keys a save writes, in the order it writes them.
const char* const kSavedKeys[] = {"自动识别",
                                  "ANSI",
                                  "UTF-8",
                                  "Unicode",
                                  "Unicode big endian",
                                  "保留原来",
                                  "ANSI2",
                                  "UTF82",
                                  "Ule2",
                                  "Ube2",
                                  "简体到繁体",
                                  "繁体到简体",
                                  "简体到Big5",
                                  "繁体到Big5",
                                  "Big5到简体",
                                  "Big5到繁体",
                                  "繁简转换",
                                  "过滤",
                                  "保存到“转换结果”子目录",
                                  "写回原文件不再询问",
                                  "字节顺序标记",
                                  "换行符",
                                  "地区用语",
                                  "写回前备份原文件"};

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
std::vector<std::string> Std(const QStringList& paths) {
    std::vector<std::string> converted;
    for (const QString& path : paths) {
        converted.push_back(path.toStdString());
    }
    return converted;
}
QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string ToGbk(const std::string& utf8) {
    return codec::Utf16ToMultiByte(codec::CodePage::Gbk,
                                   QString::fromStdString(utf8).toStdU16String(), false);
}
std::string FromGbk(const std::string& gbk) {
    return QString::fromStdU16String(codec::MultiByteToUtf16(codec::CodePage::Gbk, gbk))
        .toStdString();
}

// The lines of a settings file, decoded from code page 936, without line ends.
std::vector<std::string> SettingsLines(const std::string& path) {
    std::vector<std::string> lines;
    for (const QString& line : Q(FromGbk(ReadFileBytes(path))).split(QLatin1Char('\n'))) {
        QString trimmed = line;
        if (trimmed.endsWith(QLatin1Char('\r'))) {
            trimmed.chop(1);
        }
        if (!trimmed.isEmpty()) {
            lines.push_back(trimmed.toStdString());
        }
    }
    return lines;
}

// The Qt window with a hold on its runs. Held, a run's thread waits at its first post, made as
// its first file starts and before that file is read, until the test releases it: the test then
// acts during a run for as long as it likes. Every post must come from the run's thread. The
// window waits for its run's work before it goes, so that the run never posts to a window half
// destroyed.
class HoldableWindow : public ScriptedWindow {
public:
    using ScriptedWindow::ScriptedWindow;
    ~HoldableWindow() override {
        Release();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !working_; });
    }

    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Whether a run's thread waits at the hold.
    bool Waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

    void RunInBackground(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            working_ = true;
        }
        ui::QtWindow::RunInBackground([this, work = std::move(work)] {
            work();
            std::lock_guard lock(mutex_);
            working_ = false;
            changed_.notify_all();
        });
    }
    void Post(std::function<void()> task) override {
        if (QThread::currentThread() == thread()) {
            ADD_FAILURE() << "posted from the window's thread";
        } else {
            std::unique_lock lock(mutex_);
            waiting_ = held_;
            changed_.wait(lock, [this] { return !held_; });
            waiting_ = false;
        }
        ui::QtWindow::Post(std::move(task));
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool waiting_ = false;
    bool working_ = false;
};

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() { store.Open(settingsPath); }

    HoldableWindow& OpenWindow() {
        window = std::make_unique<HoldableWindow>(desktop);
        logic = std::make_unique<ui::MainWindow>(*window, store);
        window->SetEvents(*logic);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }
    // Closes the window the way the user does and lets a new one be opened.
    void CloseWindow() {
        window->close();
        window.reset();
        logic.reset();
    }

    template <class Control> Control* Get(const char* name) {
        auto* control = window->findChild<Control*>(Q(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    bool Checked(const char* name) { return Get<QAbstractButton>(name)->isChecked(); }
    // A left click on the check mark (or anywhere on a push button).
    void Click(const char* name) {
        auto* button = Get<QAbstractButton>(name);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    void Press(const char* name) { QTest::mousePress(Get<QWidget>(name), Qt::LeftButton); }

    // Text files name01.txt ... in a folder of their own, in code page 936.
    QStringList MakeFiles(const std::string& folder, int count) {
        fs::create_directories(folder);
        QStringList paths;
        for (int i = 1; i <= count; ++i) {
            const std::string path =
                folder + "/name" + (i < 10 ? "0" : "") + std::to_string(i) + ".txt";
            WriteFileBytes(path, kGbkText);
            paths.append(Q(path));
        }
        return paths;
    }
    // Lets the window's thread turn until the run's summary has been shown.
    void WaitForSummary() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.PendingPrompts() > 0; }, 60000));
    }
    int ResultCount(const std::string& folder) {
        const fs::path results = fs::path(folder) / "转换结果";
        if (!fs::exists(results)) {
            return 0;
        }
        return static_cast<int>(std::distance(fs::directory_iterator(results), {}));
    }

    TempDir dir;
    const std::string settingsPath = dir.File("程序配置.ini");
    settings::ConfigStore store;
    FakeDesktop desktop;
    std::unique_ptr<HoldableWindow> window;
    std::unique_ptr<ui::MainWindow> logic;
};

// Runs action each time the window's event loop turns, until it goes.
class DuringRun {
public:
    explicit DuringRun(std::function<void()> action) {
        QObject::connect(&timer_, &QTimer::timeout, std::move(action));
        timer_.start(0);
    }

private:
    QTimer timer_;
};

struct ControlCase {
    const char* name;
    const char* kind;
    const char* inside;
    QRect place;
    const char* caption;
};

const ControlCase kControls[] = {
    {"图片框保存", "qinghe::ui::PictureBox", "MainWindow", {0, 0, 64, 90}, ""},
    {"超级链接框保存", "qinghe::ui::PressableLabel", "图片框保存", {0, 63, 63, 24}, "保存配置"},
    {"图片框操作", "qinghe::ui::PictureBox", "MainWindow", {64, 0, 64, 90}, ""},
    {"超级链接框操作", "qinghe::ui::PressableLabel", "图片框操作", {0, 63, 63, 24}, "操作帮助"},
    {"图片框更新", "qinghe::ui::PictureBox", "MainWindow", {128, 0, 64, 90}, ""},
    {"超级链接框更新", "qinghe::ui::PressableLabel", "图片框更新", {1, 63, 63, 24}, "查看更新"},
    {"图片框软件", "qinghe::ui::PictureBox", "MainWindow", {192, 0, 64, 90}, ""},
    {"超级链接框软件", "qinghe::ui::PressableLabel", "图片框软件", {0, 63, 63, 24}, "更多软件"},
    {"图片框官网", "qinghe::ui::PictureBox", "MainWindow", {256, 0, 272, 90}, ""},
    {"标签字节顺序标记", "QLabel", "MainWindow", {530, 8, 50, 24}, "BOM："},
    {"下拉框字节顺序标记", "QComboBox", "MainWindow", {580, 8, 80, 24}, "按原文件"},
    {"标签换行符", "QLabel", "MainWindow", {530, 36, 50, 24}, "换行符："},
    {"下拉框换行符", "QComboBox", "MainWindow", {580, 36, 80, 24}, "保持不变"},
    {"选择框备份原文件", "QCheckBox", "MainWindow", {530, 64, 130, 24}, "写回前备份原文件"},
    {"标签10", "QLabel", "MainWindow", {-3, 91, 1000, 2}, ""},
    {"分组框1", "QGroupBox", "MainWindow", {16, 112, 632, 112}, "编码设置"},
    {"图片框1", "QWidget", "分组框1", {8, 24, 616, 32}, ""},
    {"标签1", "QLabel", "图片框1", {8, 3, 79, 24}, "输入编码："},
    {"单选框自动识别", "QRadioButton", "图片框1", {96, 3, 80, 24}, "自动识别"},
    {"单选框ANSI", "QRadioButton", "图片框1", {200, 3, 64, 24}, "ANSI"},
    {"单选框UTF8", "QRadioButton", "图片框1", {272, 3, 63, 24}, "UTF-8"},
    {"单选框Ule", "QRadioButton", "图片框1", {352, 3, 80, 24}, "Unicode"},
    {"单选框Ube", "QRadioButton", "图片框1", {440, 3, 159, 24}, "Unicode big endian"},
    {"图片框2", "QWidget", "分组框1", {8, 64, 616, 32}, ""},
    {"标签2", "QLabel", "图片框2", {8, 3, 79, 24}, "输出编码："},
    {"单选框保留原来", "QRadioButton", "图片框2", {96, 3, 80, 24}, "保留原来"},
    {"单选框ANSI2", "QRadioButton", "图片框2", {200, 3, 64, 24}, "ANSI"},
    {"单选框UTF82", "QRadioButton", "图片框2", {272, 3, 63, 24}, "UTF-8"},
    {"单选框Ule2", "QRadioButton", "图片框2", {352, 3, 80, 24}, "Unicode"},
    {"单选框Ube2", "QRadioButton", "图片框2", {440, 3, 159, 24}, "Unicode big endian"},
    {"分组框2", "QGroupBox", "MainWindow", {16, 248, 632, 92}, "繁简体处理"},
    {"选择框繁简转换", "QCheckBox", "分组框2", {16, 24, 64, 56}, "繁 简\n\n转 换"},
    {"单选框简体到繁体", "QRadioButton", "分组框2", {104, 21, 96, 24}, "简体到繁体"},
    {"单选框繁体到简体", "QRadioButton", "分组框2", {104, 56, 96, 24}, "繁体到简体"},
    {"单选框简体到Big5", "QRadioButton", "分组框2", {248, 21, 96, 24}, "简体到Big5"},
    {"单选框繁体到Big5", "QRadioButton", "分组框2", {248, 56, 96, 24}, "繁体到Big5"},
    {"单选框Big5到简体", "QRadioButton", "分组框2", {392, 21, 96, 24}, "Big5到简体"},
    {"单选框Big5到繁体", "QRadioButton", "分组框2", {392, 56, 96, 24}, "Big5到繁体"},
    {"标签地区", "QLabel", "分组框2", {504, 38, 48, 24}, "地区："},
    {"下拉框地区用语", "QComboBox", "分组框2", {552, 38, 72, 24}, "通用"},
    {"进度条", "QProgressBar", "MainWindow", {16, 360, 632, 24}, ""},
    {"按钮选择文件", "QPushButton", "MainWindow", {16, 392, 168, 48}, "选择文件转换"},
    {"按钮选择文件夹", "QPushButton", "MainWindow", {192, 392, 256, 48}, " 选择文件夹转换"},
    {"编辑框过滤", "QLineEdit", "MainWindow", {392, 404, 45, 26}, "*.txt"},
    {"选择框保存到子目录",
     "QCheckBox",
     "MainWindow",
     {464, 392, 200, 48},
     "保存到“转换结果”子目录"},
};

QString CaptionOf(const QWidget& control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        return button->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(&control)) {
        return group->title();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        return edit->text();
    }
    if (const auto* choice = qobject_cast<const QComboBox*>(&control)) {
        return choice->currentText();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        return label->text();
    }
    return {};
}

TEST_F(MainWindowTest, EveryControlHasItsNameKindContainerPlaceAndCaption) {
    OpenWindow();
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.name);
        auto* control = Get<QWidget>(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), c.kind);
        EXPECT_EQ(control->parentWidget()->objectName(), Q(c.inside));
        EXPECT_EQ(control->geometry(), c.place);
        // Link captions are drawn as links, so their text holds the caption inside markup.
        const QString caption = CaptionOf(*control);
        if (c.kind == "qinghe::ui::PressableLabel"s && *c.caption != '\0') {
            EXPECT_TRUE(caption.contains(Q(c.caption))) << caption.toStdString();
            EXPECT_TRUE(caption.startsWith(QStringLiteral("<a "))) << caption.toStdString();
        } else if (*c.caption != '\0') {
            EXPECT_EQ(caption, Q(c.caption));
        }
        EXPECT_TRUE(control->isVisible());
    }
    // The filter box is drawn over the right end of the folder button.
    auto* filter = Get<QLineEdit>("编辑框过滤");
    auto* folderButton = Get<QPushButton>("按钮选择文件夹");
    EXPECT_TRUE(folderButton->geometry().contains(filter->geometry()));
    const QList<QWidget*> order = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_GT(order.indexOf(filter), order.indexOf(folderButton));
}

// The pictures and what each shows, for the picture boxes.
struct PictureCase {
    const char* box;
    QPixmap (*draw)(qreal scale);
    QRect place;  // in the box
    QPoint blank; // a point of the box beside its picture
};
const PictureCase kPictures[] = {
    {"图片框保存", ui::SavePicture, {0, 0, 64, 64}, {32, 89}},
    {"图片框操作", ui::HelpPicture, {0, 0, 64, 64}, {32, 89}},
    {"图片框更新", ui::UpdatePicture, {0, 0, 64, 64}, {32, 89}},
    {"图片框软件", ui::MoreSoftwarePicture, {0, 0, 64, 64}, {32, 89}},
    {"图片框官网", ui::BannerPicture, {62, 12, 147, 65}, {230, 45}},
};

// A picture box takes a press, and shows the hand pointer, only over its picture: the banner's
// blank band right of the tiles and around the picture is the window's.
TEST_F(MainWindowTest, PicturesAnswerOnlyWhereTheyAreDrawn) {
    OpenWindow();
    auto move = [](QWidget* box, QPoint point) {
        QMouseEvent moved(QEvent::MouseMove, point, box->mapToGlobal(point), Qt::NoButton, {}, {});
        QApplication::sendEvent(box, &moved);
        return box->cursor().shape();
    };
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.box);
        auto* box = Get<ui::PictureBox>(c.box);
        EXPECT_EQ(box->PictureRect(), c.place);
        EXPECT_EQ(move(box, c.place.center()), Qt::PointingHandCursor);
        EXPECT_EQ(move(box, c.blank), Qt::ArrowCursor);
        EXPECT_EQ(move(box, c.place.topLeft()), Qt::PointingHandCursor);
    }
    auto* banner = Get<QWidget>("图片框官网");
    for (const QPoint blank : {QPoint(2, 2), QPoint(230, 45), QPoint(100, 85), QPoint(61, 40)}) {
        QTest::mousePress(banner, Qt::LeftButton, {}, blank);
        QTest::mouseRelease(banner, Qt::LeftButton, {}, blank);
    }
    EXPECT_TRUE(desktop.pages.empty());
    QTest::mousePress(banner, Qt::LeftButton, {}, QPoint(62, 12));
    EXPECT_EQ(desktop.pages, std::vector<std::string>{PageOpened(ui::kHomePageAddress)});
}

// Each picture box shows its picture drawn for the screen's pixel ratio, the same pixels where the
// picture is opaque, not a smaller picture scaled up. Run again at 150 % and 200 %
// (QT_SCALE_FACTOR).
TEST_F(MainWindowTest, PicturesAreDrawnForTheScreensPixelRatio) {
    OpenWindow();
    for (const PictureCase& c : kPictures) {
        auto* box = Get<ui::PictureBox>(c.box);
        const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const qreal ratio = shown.devicePixelRatio();
        SCOPED_TRACE(std::string(c.box) + " at " + std::to_string(ratio));
        const QImage wanted = c.draw(ratio).toImage().convertToFormat(QImage::Format_ARGB32);
        const QPoint origin = box->PictureRect().topLeft() * ratio;
        int opaque = 0;
        int differing = 0;
        for (int y = 0; y < wanted.height(); ++y) {
            for (int x = 0; x < wanted.width(); ++x) {
                if (qAlpha(wanted.pixel(x, y)) == 255) {
                    ++opaque;
                    differing += shown.pixel(origin + QPoint(x, y)) != wanted.pixel(x, y) ? 1 : 0;
                }
            }
        }
        EXPECT_GT(opaque, wanted.width() * wanted.height() / 3);
        EXPECT_EQ(differing, 0);
    }
}

// Every caption of a label, radio button or check box shows whole in its control: the two-line
// caption of the script switch as well, in the window's bold Song.
TEST_F(MainWindowTest, CaptionsShowWholeInTheirControls) {
    OpenWindow();
    int checked = 0;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        QRect room;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(control);
            button != nullptr && !qobject_cast<QPushButton*>(control)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const bool radio = qobject_cast<QRadioButton*>(control) != nullptr;
            room = button->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents
                                                         : QStyle::SE_CheckBoxContents,
                                                   &option, button);
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(control);
                   label != nullptr && label->textFormat() != Qt::RichText &&
                   !label->text().startsWith(QLatin1Char('<'))) {
            room = label->contentsRect();
            text = label->text();
        }
        if (text.isEmpty()) {
            continue;
        }
        ++checked;
        const QRect needed = control->fontMetrics().boundingRect(
            room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text);
        EXPECT_LE(needed.width(), room.width()) << control->objectName().toStdString();
        EXPECT_LE(needed.height(), room.height()) << control->objectName().toStdString();
    }
    EXPECT_EQ(checked, 5 + 16 + 3); // labels, radio buttons, check boxes
}

TEST_F(MainWindowTest, WithoutSettingsFileTheWindowOpensCentredInItsInitialState) {
    OpenWindow();
    EXPECT_EQ(window->windowTitle(),
              Q("青禾·文件编码转换器 v1.0 - 批量转换文件编码和繁简体的免费工具"));
    // No frame under the offscreen platform: the outer size is the widget's, and it is fixed.
    EXPECT_EQ(window->frameGeometry().size(), QSize(669, 490));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), 2);

    for (const char* name :
         {"单选框自动识别", "单选框保留原来", "单选框简体到繁体", "选择框保存到子目录"}) {
        EXPECT_TRUE(Checked(name)) << name;
    }
    for (const char* name :
         {"单选框ANSI", "单选框UTF8", "单选框Ule", "单选框Ube", "单选框ANSI2", "单选框UTF82",
          "单选框Ule2", "单选框Ube2", "单选框繁体到简体", "单选框简体到Big5", "单选框繁体到Big5",
          "单选框Big5到简体", "单选框Big5到繁体", "选择框繁简转换"}) {
        EXPECT_FALSE(Checked(name)) << name;
    }
    for (const char* name : kScriptRadios) {
        EXPECT_FALSE(Get<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Get<QWidget>("下拉框地区用语")->isEnabled());
    EXPECT_EQ(Get<QLineEdit>("编辑框过滤")->text(), QStringLiteral("*.txt"));
    auto* progress = Get<QProgressBar>("进度条");
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_EQ(progress->value(), 0);
    EXPECT_TRUE(Get<QWidget>("按钮选择文件")->isEnabled());
    EXPECT_TRUE(Get<QWidget>("按钮选择文件夹")->isEnabled());
    EXPECT_TRUE(Get<QWidget>("按钮选择文件")->property("tag").toString().isEmpty());
    // Opening the window reads the settings but writes nothing.
    EXPECT_FALSE(fs::exists(settingsPath));
}

TEST_F(MainWindowTest, ARadioClickChecksItAndUnchecksOnlyTheOthersOfItsGroup) {
    OpenWindow();
    Click("单选框Ule");
    EXPECT_TRUE(Checked("单选框Ule"));
    EXPECT_FALSE(Checked("单选框自动识别"));
    EXPECT_TRUE(Checked("单选框保留原来")); // the output group is another group
    Click("单选框Ule");                     // a second click leaves it checked
    EXPECT_TRUE(Checked("单选框Ule"));

    Click("单选框Ube2");
    EXPECT_TRUE(Checked("单选框Ube2"));
    EXPECT_FALSE(Checked("单选框保留原来"));
    EXPECT_TRUE(Checked("单选框Ule"));

    Click("选择框繁简转换");
    Click("单选框Big5到繁体");
    EXPECT_TRUE(Checked("单选框Big5到繁体"));
    EXPECT_FALSE(Checked("单选框简体到繁体"));
}

TEST_F(MainWindowTest, WebTilesAndLinksOpenTheirPages) {
    OpenWindow();
    Press("图片框更新");
    Press("超级链接框更新");
    Press("图片框软件");
    Press("超级链接框软件");
    Press("图片框官网");
    const std::vector<std::string> expected = {
        PageOpened(ui::kUpdatePageAddress), PageOpened(ui::kUpdatePageAddress),
        PageOpened(ui::kMoreSoftwareAddress), PageOpened(ui::kMoreSoftwareAddress),
        PageOpened(ui::kHomePageAddress)};
    EXPECT_EQ(desktop.pages, expected);
    // The pictures open whatever address their link holds.
    Get<QLabel>("超级链接框软件")->setProperty("address", QStringLiteral("https://example.net/x"));
    Press("图片框软件");
    EXPECT_EQ(desktop.pages.back(), "https://example.net/x");
}

TEST_F(MainWindowTest, FileButtonConvertsTheChosenFilesAndRemembersTheirFolder) {
    const std::string folder = dir.File("docs");
    const QStringList files = MakeFiles(folder, 3);
    OpenWindow();
    Click("单选框UTF82");
    auto* mark = Get<QComboBox>("下拉框字节顺序标记");
    mark->setCurrentIndex(mark->findText(Q("带 BOM")));
    emit mark->activated(mark->currentIndex()); // as the user's choice is reported
    desktop.files = {Std(files), {}};

    // When the summary shows, the window has shown the run's last file, and the other start
    // button has been off all along.
    desktop.onPrompt = [&] {
        EXPECT_EQ(Get<QProgressBar>("进度条")->value(), 3);
        EXPECT_EQ(Get<QPushButton>("按钮选择文件")->text(), Q(" 处理中(3:3)"));
        EXPECT_FALSE(Get<QPushButton>("按钮选择文件夹")->isEnabled());
    };
    Click("按钮选择文件");
    WaitForSummary();
    desktop.onPrompt = nullptr;
    ASSERT_EQ(desktop.fileCalls.size(), 1u);
    EXPECT_EQ(desktop.fileCalls[0].title, "选择要批量转换的多个文件：");
    EXPECT_TRUE(desktop.fileCalls[0].initialFolder.empty());

    const Prompt summary = desktop.TakePrompt();
    EXPECT_EQ(summary.title, "青禾处理完成啦");
    EXPECT_EQ(summary.buttons, ui::PromptButtons::Ok);
    EXPECT_TRUE(summary.text.starts_with("转换完成，总 3 个文件,已转换 3,总耗时 ")) << summary.text;
    EXPECT_TRUE(summary.text.ends_with("\r\n\r\n转换后的文件保存目录：" + folder + "/转换结果/"))
        << summary.text;
    EXPECT_BYTES_EQ(kUtf8Output, ReadFileBytes(folder + "/转换结果/name02.txt"));
    EXPECT_BYTES_EQ(kGbkText, ReadFileBytes(folder + "/name02.txt"));

    // Back to idle, with the folder remembered in the tag and in the settings file.
    EXPECT_EQ(Get<QPushButton>("按钮选择文件")->text(), Q("选择文件转换"));
    EXPECT_TRUE(Get<QPushButton>("按钮选择文件夹")->isEnabled());
    EXPECT_EQ(Get<QProgressBar>("进度条")->value(), 0);
    EXPECT_EQ(Get<QPushButton>("按钮选择文件")->property("tag").toString(), Q(folder));
    store.SetSection("基本配置");
    EXPECT_EQ(store.ReadText("选择文件上次目录"), folder);

    // The next dialog opens there; cancelling it changes nothing.
    Click("按钮选择文件");
    ASSERT_EQ(desktop.fileCalls.size(), 2u);
    EXPECT_EQ(desktop.fileCalls[1].initialFolder, folder);
    EXPECT_EQ(Get<QPushButton>("按钮选择文件")->property("tag").toString(), Q(folder));
}

// The run goes on in the background: the window's thread turns, its controls answer, the other
// start button is off, and a second click on the active one stops the run after the file in
// progress.
TEST_F(MainWindowTest, DuringARunTheWindowAnswersAndASecondClickStopsTheRun) {
    const std::string folder = dir.File("held");
    OpenWindow();
    desktop.files = {Std(MakeFiles(folder, 5))};
    window->Hold();
    Click("按钮选择文件");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Waiting(); }));
    int turns = 0;
    {
        DuringRun probe([&] { ++turns; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return turns >= 3; }));
    }
    Press("超级链接框操作");
    EXPECT_TRUE(desktop.TakePrompt().text.find("【编码释疑】") != std::string::npos);
    EXPECT_FALSE(Get<QPushButton>("按钮选择文件夹")->isEnabled());
    Click("按钮选择文件夹");
    EXPECT_TRUE(desktop.folderCalls.empty());

    Click("按钮选择文件");
    EXPECT_EQ(Get<QPushButton>("按钮选择文件")->text(), Q("停止中.."));
    // The button goes on saying so while the run ends; the first file, started, is finished.
    desktop.onPrompt = [&] {
        EXPECT_EQ(Get<QPushButton>("按钮选择文件")->text(), Q("停止中.."));
        EXPECT_EQ(Get<QProgressBar>("进度条")->value(), 1);
    };
    window->Release();
    WaitForSummary();
    const Prompt summary = desktop.TakePrompt();
    EXPECT_TRUE(summary.text.starts_with("转换完成，总 5 个文件,已转换 1,")) << summary.text;
    EXPECT_TRUE(summary.text.find("已停止：4 个文件未处理") != std::string::npos) << summary.text;
    EXPECT_EQ(ResultCount(folder), 1);
    EXPECT_EQ(Get<QPushButton>("按钮选择文件")->text(), Q("选择文件转换"));
    EXPECT_TRUE(Get<QPushButton>("按钮选择文件夹")->isEnabled());
    EXPECT_EQ(Get<QProgressBar>("进度条")->value(), 0);
}

TEST_F(MainWindowTest, ClosingDuringARunStopsAfterTheFileInProgressThenSavesAndCloses) {
    const std::string folder = dir.File("closing");
    OpenWindow();
    desktop.folders = {folder};
    MakeFiles(folder, 8);
    window->Hold();
    Click("按钮选择文件夹");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Waiting(); }));
    window->close();
    EXPECT_TRUE(window->isVisible()); // not before the run has ended
    window->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 60000));
    EXPECT_EQ(ResultCount(folder), 1);
    EXPECT_EQ(desktop.PendingPrompts(), 0u); // no summary to answer on the way out
    EXPECT_EQ(SettingsLines(settingsPath).size(),
              1u + std::size(kSavedKeys) + 1u); // and the folder
}

// A window that goes while its run writes (the program ending without a close) waits for the
// file in progress: each result is whole, with nothing half written beside it, and the run
// starts no file after that.
TEST_F(MainWindowTest, AWindowGoingDuringARunWaitsForTheFileInProgress) {
    const std::string folder = dir.File("going");
    const QStringList files = MakeFiles(folder, 4);
    // The first file large, so that it is still being converted when the window goes.
    std::string large;
    for (int i = 0; i < (16 << 20) / static_cast<int>(kGbkText.size()); ++i) {
        large += kGbkText;
    }
    WriteFileBytes(files[0].toStdString(), large);
    auto plainWindow = std::make_unique<ScriptedWindow>(desktop);
    auto plainLogic = std::make_unique<ui::MainWindow>(*plainWindow, store);
    plainWindow->SetEvents(*plainLogic);
    plainWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plainWindow.get()));
    desktop.files = {Std(files)};
    QTest::mouseClick(plainWindow->findChild<QPushButton*>(Q("按钮选择文件")), Qt::LeftButton);
    auto* progress = plainWindow->findChild<QProgressBar*>(Q("进度条"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->value() >= 1; }));
    plainLogic.reset();
    plainWindow.reset();
    const fs::path results = fs::path(folder) / "转换结果";
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(results)) {
        ++count;
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(name.starts_with("name0") && name.ends_with(".txt")) << name;
        EXPECT_EQ(fs::file_size(entry.path()), fs::file_size(fs::path(folder) / name)) << name;
    }
    EXPECT_GE(count, 1);
    EXPECT_TRUE(fs::exists(results / ("name0" + std::to_string(count) + ".txt")));
}

TEST_F(MainWindowTest, ClosingWritesEveryKeyInOrderInCodePage936) {
    OpenWindow();
    CloseWindow();
    const std::vector<std::string> lines = SettingsLines(settingsPath);
    ASSERT_EQ(lines.size(), std::size(kSavedKeys) + 1);
    EXPECT_EQ(lines[0], "[基本配置]");
    for (std::size_t i = 0; i < std::size(kSavedKeys); ++i) {
        EXPECT_EQ(lines[i + 1].substr(0, lines[i + 1].find('=')), kSavedKeys[i]) << i;
    }
    EXPECT_EQ(lines[1], "自动识别=真");
    EXPECT_EQ(lines[2], "ANSI=假");
    EXPECT_EQ(lines[18], "过滤=*.txt");
    EXPECT_EQ(lines[19], "保存到“转换结果”子目录=真");
    EXPECT_EQ(lines[20], "写回原文件不再询问=假");
    // Code page 936 on disk: "[基本配置]" starts with its GBK bytes.
    EXPECT_EQ(ReadFileBytes(settingsPath).substr(0, 5), "[\xBB\xF9\xB1\xBE"s);
}

TEST_F(MainWindowTest, TheNextStartShowsExactlyTheStoredStates) {
    WriteFileBytes(settingsPath,
                   ToGbk("[基本配置]\r\n"
                         "自动识别=真\r\nANSI=真\r\n保留原来=假\r\nUTF82=真\r\n"
                         "简体到繁体=假\r\nBig5到简体=真\r\n繁简转换=真\r\n过滤=\r\n"
                         "保存到“转换结果”子目录=1\r\n"
                         "选择文件上次目录=/data/a\r\n选择文件夹上次目录=/data/b\r\n"));
    OpenWindow();
    EXPECT_TRUE(Checked("单选框自动识别"));
    EXPECT_TRUE(Checked("单选框ANSI"));
    EXPECT_FALSE(Checked("单选框保留原来"));
    EXPECT_TRUE(Checked("单选框UTF82"));
    EXPECT_FALSE(Checked("单选框简体到繁体"));
    EXPECT_TRUE(Checked("单选框Big5到简体"));
    EXPECT_TRUE(Checked("选择框繁简转换"));
    for (const char* name : kScriptRadios) {
        EXPECT_TRUE(Get<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(Get<QLineEdit>("编辑框过滤")->text().isEmpty());
    EXPECT_FALSE(Checked("选择框保存到子目录"));
    EXPECT_EQ(Get<QPushButton>("按钮选择文件")->property("tag").toString(), Q("/data/a"));
    EXPECT_EQ(Get<QPushButton>("按钮选择文件夹")->property("tag").toString(), Q("/data/b"));
}

TEST_F(MainWindowTest, ChoicesMadeInTheWindowSurviveARestart) {
    OpenWindow();
    Click("单选框Ube");
    Click("单选框Ule2");
    Click("选择框繁简转换");
    // The region counts for a mode that maps script, not for one that only changes the code page.
    auto* region = Get<QComboBox>("下拉框地区用语");
    Click("单选框繁体到Big5");
    EXPECT_FALSE(region->isEnabled());
    Click("单选框繁体到简体");
    ASSERT_TRUE(region->isEnabled());
    region->setFocus();
    QTest::keyClick(region, Qt::Key_Down); // the next item, as a user picks it
    EXPECT_EQ(region->currentText(), Q("台湾"));
    auto* filter = Get<QLineEdit>("编辑框过滤");
    filter->selectAll();
    QTest::keyClicks(filter, QStringLiteral("*.htm")); // typed, as a user does
    desktop.answers = {ui::AnswerOk};
    Click("选择框保存到子目录");
    desktop.TakePrompt();
    CloseWindow();

    OpenWindow();
    EXPECT_TRUE(Checked("单选框Ube"));
    EXPECT_FALSE(Checked("单选框自动识别"));
    EXPECT_TRUE(Checked("单选框Ule2"));
    EXPECT_FALSE(Checked("单选框保留原来"));
    EXPECT_TRUE(Checked("单选框繁体到简体"));
    EXPECT_FALSE(Checked("单选框简体到繁体"));
    EXPECT_TRUE(Get<QWidget>("单选框繁体到简体")->isEnabled());
    EXPECT_EQ(Get<QComboBox>("下拉框地区用语")->currentText(), Q("台湾"));
    EXPECT_TRUE(Get<QWidget>("下拉框地区用语")->isEnabled());
    EXPECT_EQ(Get<QLineEdit>("编辑框过滤")->text(), QStringLiteral("*.htm"));
    EXPECT_FALSE(Checked("选择框保存到子目录"));
}

// The progress caption stays readable at any count: it shrinks to the part of the button the
// filter box leaves, and the idle caption comes back at its own size.
TEST_F(MainWindowTest, LongProgressCaptionsFitTheVisiblePartOfTheButton) {
    OpenWindow();
    auto* button = Get<QPushButton>("按钮选择文件夹");
    const int room = ui::CaptionWidth(*ui::FindControl("按钮选择文件夹")) - 12;
    window->SetText("按钮选择文件夹", " 处理中(30000:12345)");
    EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), room);
    EXPECT_LT(button->font().pixelSize(), 21);
    window->SetText("按钮选择文件夹", " 选择文件夹转换");
    EXPECT_EQ(button->font().pixelSize(), 21);
    // A caption as long as the last one but narrower is fitted anew.
    window->SetText("按钮选择文件夹", std::string(16, 'W'));
    EXPECT_LT(button->font().pixelSize(), 21);
    window->SetText("按钮选择文件夹", std::string(16, 'i'));
    EXPECT_EQ(button->font().pixelSize(), 21);
}

// A drop is taken as a copy and answered at once: the run starts after the program the files were
// dragged from has its answer, so that it does not wait for the whole run.
TEST_F(MainWindowTest, DroppedFilesAreCopiedAndConvertedOnceTheDropIsAnswered) {
    const std::string folder = dir.File("dropped");
    const QStringList files = MakeFiles(folder, 2);
    OpenWindow();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])});
    // With Shift held a file manager proposes a move.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(10, 10), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(drop.proposedAction(), Qt::MoveAction);
    desktop.answers = {ui::AnswerOk}; // the confirmation
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.PendingPrompts() > 0; }));
    EXPECT_EQ(desktop.TakePrompt().buttons, ui::PromptButtons::OkCancel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.PendingPrompts() > 0; }));
    EXPECT_TRUE(desktop.TakePrompt().text.starts_with("转换完成，总 2 个文件,已转换 2,"));
    EXPECT_EQ(ResultCount(folder), 2);
}

// Real message boxes, opened by presses as the help link opens its box, and clicks that go through
// the window system as a user's do (modal blocking and all): after each box, the next click on the
// link and on a start button still reaches it.
TEST_F(MainWindowTest, ClicksAfterABoxOpenedByAPressStillReachTheirControls) {
    ScriptedWindow realWindow(desktop, true);
    ui::MainWindow realLogic(realWindow, store);
    realWindow.SetEvents(realLogic);
    realWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&realWindow));

    auto click = [](QWidget* control) {
        QWidget* top = control->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                          control->mapTo(top, control->rect().center()));
    };
    auto* link = realWindow.findChild<QWidget*>(Q("超级链接框操作"));
    auto* picture = realWindow.findChild<QWidget*>(Q("图片框操作"));
    auto* folderButton = realWindow.findChild<QPushButton*>(Q("按钮选择文件夹"));
    // Each box is answered by a click on its OK button once it shows; a click on the window
    // before that is blocked by the box.
    QStringList answered;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible() && QTest::qWaitForWindowExposed(box)) {
            const std::size_t browsed = desktop.folderCalls.size();
            click(folderButton);
            EXPECT_EQ(desktop.folderCalls.size(), browsed);
            answered.append(box->text());
            click(box->button(QMessageBox::Ok));
        }
    });
    answerer.start(10);

    for (int round = 0; round < 3; ++round) {
        click(link);
        click(link);
        click(picture);
        click(folderButton); // the folder browser is cancelled
    }
    EXPECT_EQ(answered.size(), 9);
    EXPECT_EQ(answered.filter(QStringLiteral("【编码释疑】")).size(), 9);
    EXPECT_EQ(desktop.folderCalls.size(), 3u);
    EXPECT_EQ(folderButton->text(), Q(" 选择文件夹转换"));
}

// The window program takes the files and folders named on its command line (the desktop's "Open
// with") as if they had been dropped onto it: it asks before converting them, so until the user
// answers nothing is written. (What happens once confirmed is the drop's test.) A copy of the
// program runs in a folder of its own, so that it keeps its settings there and starts from the
// defaults.
TEST(WindowProgramTest, FilesGivenAsArgumentsWaitForConfirmation) {
    TempDir dir;
    const std::string program = dir.File("qinghe");
    fs::copy_file(QINGHE_WINDOW_PATH, program);
    fs::create_directories(dir.File("docs/more"));
    WriteFileBytes(dir.File("docs/a.txt"), kGbkText);
    WriteFileBytes(dir.File("docs/more/b.txt"), kGbkText);

    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Q(dir.File("config")));
    window.setProcessEnvironment(environment);
    window.start(Q(program), {Q(dir.File("docs/a.txt")), Q(dir.File("docs/more"))});
    ASSERT_TRUE(window.waitForStarted());
    const bool written =
        QTest::qWaitFor([&] { return fs::exists(dir.File("docs/转换结果")); }, 3000);
    const bool running = window.state() == QProcess::Running;
    window.kill();
    window.waitForFinished();
    EXPECT_TRUE(running) << window.readAllStandardError().toStdString();
    EXPECT_FALSE(written);
    EXPECT_BYTES_EQ(kGbkText, ReadFileBytes(dir.File("docs/a.txt")));
}

TEST(SetCheckedAloneTest, LeavesNeighboursAndExclusivityAsTheyWere) {
    QWidget parent;
    QRadioButton first(&parent);
    QRadioButton second(&parent);
    QRadioButton grouped1(&parent);
    QRadioButton grouped2(&parent);
    QButtonGroup group;
    group.addButton(&grouped1);
    group.addButton(&grouped2);
    first.setChecked(true);
    grouped1.setChecked(true);

    ui::SetCheckedAlone(second, true);
    ui::SetCheckedAlone(grouped2, true);
    EXPECT_TRUE(first.isChecked() && second.isChecked());
    EXPECT_TRUE(grouped1.isChecked() && grouped2.isChecked());
    EXPECT_TRUE(second.autoExclusive());
    EXPECT_TRUE(group.exclusive());

    // Unchecking the last checked button of an exclusive set is allowed too.
    ui::SetCheckedAlone(first, false);
    ui::SetCheckedAlone(second, false);
    EXPECT_FALSE(first.isChecked() || second.isChecked());
}

} // namespace
} // namespace qinghe::test
