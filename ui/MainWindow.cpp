#include "ui/MainWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <map>
#include <span>

#include "batch/FolderList.h"
#include "ui/ControlTable.h"
#include "platform/FileSystem.h"
#include "ui/WidgetStore.h"
#include "ui/WindowControls.h"
#include "ui/WindowSettings.h"
#include "ui/Dialogs.h"
#include "ui/Pictures.h"
#include "ui/Prompter.h"
#include "ui/WebAddresses.h"

namespace qinghe::ui {
namespace {

const QString kFileButtonIdleText = QString::fromUtf8(kFileButtonIdle);
const QString kFolderButtonIdleText = QString::fromUtf8(kFolderButtonIdle);
const QString kFileButtonStopping = QStringLiteral("停止中..");
const QString kFolderButtonStopping = QStringLiteral("   停止中..");
// A link's web address, as a dynamic property.
constexpr const char* kAddress = "address";

// Native paths are bytes; Qt holds them decoded with the locale's file-name encoding.
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString DisplayPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The two Windows faces the window is designed in, mapped to installed Chinese faces.
void InstallFontSubstitutes() {
    // The bitmap-hinted face comes first for "宋体": like the original at 14 pixels it needs only
    // 14 pixels a line, so the two-line captions fit their boxes.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei Sharp"),
                                QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("AR PL UMing CN"),
                                QStringLiteral("WenQuanYi Zen Hei"),
                                QStringLiteral("Droid Sans Fallback")});
    QFont::insertSubstitutions(QStringLiteral("黑体"),
                               {QStringLiteral("SimHei"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("WenQuanYi Zen Hei"),
                                QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Droid Sans Fallback")});
}

QFont Font(const char* family, int pixels, bool bold = false) {
    QFont font(QString::fromUtf8(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString LinkText(const QString& caption, const QString& address) {
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(address.isEmpty() ? QStringLiteral("#") : address.toHtmlEscaped(), caption);
}

QFont FaceOf(const ControlSpec& spec) {
    return Font(spec.face == ui::Face::Hei ? "黑体" : "宋体", spec.pixels, spec.bold);
}

QPixmap PictureOf(Picture picture) {
    switch (picture) {
    case Picture::Save: return SavePicture();
    case Picture::Help: return HelpPicture();
    case Picture::Update: return UpdatePicture();
    case Picture::MoreSoftware: return MoreSoftwarePicture();
    case Picture::Banner: return BannerPicture();
    case Picture::None: break;
    }
    return {};
}

// The address a link opens; "" for the links that do something else.
QString AddressOf(std::string_view link) {
    return link == "超级链接框更新"   ? kUpdatePageAddress
           : link == "超级链接框软件" ? kMoreSoftwareAddress
                                      : QString();
}

// One control of the table, made in its container.
QWidget* MakeControl(const ControlSpec& spec, QWidget* container) {
    const QString caption = QString::fromUtf8(spec.caption);
    QWidget* control = nullptr;
    switch (spec.kind) {
    case ControlKind::PictureBox: {
        auto* picture = new PressableLabel(container);
        picture->setPixmap(PictureOf(spec.picture));
        // The tiles' pictures sit at their top, above the link caption; the banner is centred.
        picture->setAlignment(spec.picture == Picture::Banner ? Qt::AlignCenter
                                                              : Qt::AlignHCenter | Qt::AlignTop);
        picture->setCursor(Qt::PointingHandCursor);
        control = picture;
        break;
    }
    case ControlKind::Link: {
        auto* link = new PressableLabel(container);
        const QString address = AddressOf(spec.name);
        link->setProperty(kAddress, address);
        link->setText(LinkText(caption, address));
        link->setTextInteractionFlags(Qt::NoTextInteraction);
        link->setAlignment(Qt::AlignCenter);
        control = link;
        break;
    }
    case ControlKind::Rule: {
        auto* rule = new QLabel(container);
        rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        control = rule;
        break;
    }
    case ControlKind::Group: control = new QGroupBox(caption, container); break;
    case ControlKind::Panel: control = new QWidget(container); break;
    case ControlKind::Label: control = new QLabel(caption, container); break;
    case ControlKind::Radio: {
        auto* radio = new QRadioButton(caption, container);
        radio->setChecked(spec.checked);
        control = radio;
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(caption, container);
        box->setChecked(spec.checked);
        control = box;
        break;
    }
    case ControlKind::Progress: {
        auto* progress = new QProgressBar(container);
        progress->setRange(0, 100);
        progress->setValue(0);
        progress->setTextVisible(false);
        control = progress;
        break;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(caption, container);
        button->setProperty(kTagProperty, QString());
        if (spec.captionLeft) {
            button->setStyleSheet(
                QStringLiteral("QPushButton { text-align: left; padding-left: 12px; }"));
        }
        control = button;
        break;
    }
    case ControlKind::Edit: control = new QLineEdit(caption, container); break;
    }
    control->setObjectName(QString::fromUtf8(spec.name));
    control->setGeometry(spec.left, spec.top, spec.width, spec.height);
    const bool windowFace = spec.face == ui::Face::Song && spec.pixels == 14 && !spec.bold;
    if (!windowFace) {
        control->setFont(FaceOf(spec));
    }
    return control;
}

// A group of radio buttons that the user switches like radio buttons (a click checks one and
// unchecks the rest) while the program may still set each button by itself, so that a settings
// file with two checked buttons in one group shows both.
void MakeRadioGroup(QWidget* container) {
    auto* group = new QButtonGroup(container);
    group->setExclusive(false);
    for (QRadioButton* radio : container->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
        radio->setAutoExclusive(false);
        group->addButton(radio);
    }
    QObject::connect(group, &QButtonGroup::buttonClicked, group, [group](QAbstractButton* chosen) {
        for (QAbstractButton* radio : group->buttons()) {
            radio->setChecked(radio == chosen);
        }
    });
}

// The help text shown by "操作帮助", lines joined by CR LF.
QString HelpText() {
    const char* const lines[] = {
        "【输入编码】：就是要进行处理的文件的原源码，如果知道编码，请尽量指定，实在不知道或多编码"
        "文件混合，可选“自动识别”。",
        "",
        "【输出编码】：处理后的文件保存的编码。一般选“保留原来”的编码即可。"
        "如果需要转到新编码请指定。",
        "",
        "【繁简处理】：可实现“大陆繁简体”和“台湾Big5繁简体”的互转。",
        "",
        "【保存到“转换结果”子目录】：打勾则把转换后的文件保存到文件所在目录下的“转换结果”子目录里，"
        "不打勾则写回原文件（写回原文件时请注意备份）",
        "",
        "【编码释疑】",
        "",
        "ANSI 是本国编码，如在大陆就是 GBK、GB2312 等，在台湾香港就是 Big5，"
        "在其他国家则是其他名称。",
        "UTF-8 是国际编码，通用全球所有语言",
        "Unicode 也是全球编码，跟 UTF-8 很类似，正式名称是UTF-16，但不如 UTF-8 通用。Unicode 分两个"
        "版本：Le 和 Be，默认都用 Le，因此一般省略 Le 直接称为 Unicode，如果是 Be 则称为 Unicode big "
        "endian。",
        "",
        "用软件手工查看编码的方法：",
        "1、系统记事本。打开文本文件，在“文件-另存为”对话框里的编码选项可以看到该文件的当前编码",
        "2、AkelPad 或 Notepad2 软件。打开文本文件，即可在状态栏看到编码显示。",
    };
    QStringList text;
    for (const char* line : lines) {
        text.append(QString::fromUtf8(line));
    }
    return text.join(QStringLiteral("\r\n"));
}

// Clears a flag when a start handler leaves its file collection, however it leaves.
struct CollectingScope {
    explicit CollectingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~CollectingScope() { flag_ = false; }
    bool& flag_;
};

} // namespace

void PressableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit pressed();
        return;
    }
    QLabel::mousePressEvent(event);
}

// Shows the run's progress on the window and lets the window react once per file.
class WindowRunObserver : public batch::BatchObserver {
public:
    WindowRunObserver(MainWindow& window, QPushButton& activeButton)
        : window_(window), activeButton_(activeButton),
          progress_(*window.Find<QProgressBar>(kProgressBar)) {}

    void SetProgressMaximum(std::size_t total) override {
        progress_.setMaximum(static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
    }
    bool StopRequested() override { return window_.stopRequested_; }
    void PumpEvents() override { QCoreApplication::processEvents(); }
    void FileStarting(std::size_t index, std::size_t total, const std::string&) override {
        progress_.setValue(static_cast<int>(std::min<std::size_t>(index, INT_MAX)));
        activeButton_.setText(QStringLiteral(" 处理中(%1:%2)").arg(total).arg(index));
    }

private:
    MainWindow& window_;
    QPushButton& activeButton_;
    QProgressBar& progress_;
};

MainWindow::MainWindow(WidgetStore& store, Prompter& prompter, Dialogs& dialogs,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      store_(store), prompter_(prompter), dialogs_(dialogs) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    InstallFontSubstitutes();
    setFont(Font("宋体", 14));
    BuildControls();
    ConnectHandlers();
    FitOuterSize();
    CentreOnScreen();
    // Also enables the script radio buttons to match the loaded switch.
    LoadWindowSettings(store_, *this);
}

void MainWindow::BuildControls() {
    std::map<std::string_view, QWidget*> containers;
    for (const ControlSpec& spec : MainWindowControls()) {
        QWidget* container = spec.container != nullptr ? containers.at(spec.container) : this;
        containers[spec.name] = MakeControl(spec, container);
    }
    // The radio buttons of each container switch as a group.
    for (const auto& [name, control] : containers) {
        if (!control->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly).isEmpty()) {
            MakeRadioGroup(control);
        }
    }
}

void MainWindow::ConnectHandlers() {
    connect(Find<QPushButton>(kFileButton), &QPushButton::clicked, this,
            &MainWindow::OnFileButtonClicked);
    connect(Find<QPushButton>(kFolderButton), &QPushButton::clicked, this,
            &MainWindow::OnFolderButtonClicked);
    connect(Find<QCheckBox>(kSubfolderBox), &QCheckBox::clicked, this,
            &MainWindow::OnSubfolderClicked);
    connect(Find<QCheckBox>(kScriptSwitch), &QCheckBox::clicked, this,
            &MainWindow::OnScriptSwitchClicked);

    for (const char* name : {"图片框保存", "超级链接框保存"}) {
        connect(Find<PressableLabel>(name), &PressableLabel::pressed, this,
                &MainWindow::SaveSettingsAndConfirm);
    }
    for (const char* name : {"图片框操作", "超级链接框操作"}) {
        connect(Find<PressableLabel>(name), &PressableLabel::pressed, this, &MainWindow::ShowHelp);
    }
    // A link with an address opens it itself; the picture above it opens the same address.
    for (const char* name : {"图片框更新", "超级链接框更新"}) {
        connect(Find<PressableLabel>(name), &PressableLabel::pressed, this,
                [this] { OpenLinkAddress("超级链接框更新"); });
    }
    for (const char* name : {"图片框软件", "超级链接框软件"}) {
        connect(Find<PressableLabel>(name), &PressableLabel::pressed, this,
                [this] { OpenLinkAddress("超级链接框软件"); });
    }
    connect(Find<PressableLabel>("图片框官网"), &PressableLabel::pressed, this,
            [this] { dialogs_.OpenWebPage(kHomePageAddress); });
}

void MainWindow::FitOuterSize() {
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    fittedMargins_ = frame;
    setFixedSize(kOuterWidth - frame.left() - frame.right(),
                 kOuterHeight - frame.top() - frame.bottom());
}

void MainWindow::CentreOnScreen() {
    const QScreen* where = screen();
    if (where == nullptr) {
        return;
    }
    const QRect available = where->availableGeometry();
    // move() places the frame's top-left corner, so the outer size centres the whole window.
    move(available.left() + (available.width() - kOuterWidth) / 2,
         available.top() + (available.height() - kOuterHeight) / 2);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!centred_) {
        centred_ = true;
        CentreOnScreen();
    }
}

// The desktop tells the frame's size only once the window is mapped; refit then, keeping the
// window centred.
void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (windowHandle() != nullptr && windowHandle()->frameMargins() != fittedMargins_) {
        FitOuterSize();
        CentreOnScreen();
    }
}

bool MainWindow::IsChecked(const char* name) const {
    const auto* button = Find<QAbstractButton>(name);
    return button != nullptr && button->isChecked();
}

batch::ConversionOptions MainWindow::ReadConversionOptions() const {
    // Within a group the first checked button decides, so that several checked buttons (as a
    // settings file may leave them) still give one answer; none checked means the first value.
    auto firstChecked = [this](std::span<const char* const> names, int none) {
        int value = 1;
        for (const char* name : names) {
            if (IsChecked(name)) {
                return value;
            }
            ++value;
        }
        return none;
    };
    batch::ConversionOptions options;
    // "自动识别" and "保留原来" are not looked at: no other button of their row checked means the same.
    options.inputEncoding = static_cast<TextEncoding>(
        firstChecked(std::span(kInputRadios).subspan(1), EncodingAuto));
    options.outputEncoding = static_cast<TextEncoding>(
        firstChecked(std::span(kOutputRadios).subspan(1), EncodingAuto));
    options.scriptMode = ScriptNone;
    if (IsChecked(kScriptSwitch)) {
        options.scriptMode =
            static_cast<ScriptMode>(firstChecked(kScriptRadios, SimplifiedToTraditional));
    }
    options.destination = IsChecked(kSubfolderBox) ? batch::Destination::ResultSubfolder
                                                   : batch::Destination::InPlace;
    return options;
}

void MainWindow::RunBatch(const std::vector<std::string>& paths, const std::string& root) {
    // The button whose run this is: the start handler has disabled the other one.
    QPushButton* fileButton = Find<QPushButton>(kFileButton);
    QPushButton* active = fileButton->isEnabled() ? fileButton : Find<QPushButton>(kFolderButton);
    const batch::ConversionOptions options = ReadConversionOptions();
    WindowRunObserver observer(*this, *active);
    running_ = true;
    const batch::BatchSummary summary = batch::ConvertFiles(paths, options, observer, root);
    running_ = false;
    // A run ended by closing the window goes on to close it without a summary to answer.
    if (!closeAsked_) {
        prompter_.Ask(QString::fromStdString(batch::SummaryText(summary)), PromptButtons::Ok,
                      QStringLiteral("青禾处理完成啦"));
    }
    Find<QProgressBar>(kProgressBar)->setValue(0);
}

void MainWindow::RememberFolder(QPushButton& button, const char* key, const QString& folder) {
    button.setProperty(kTagProperty, folder);
    store_.SetSection(kSettingsSection);
    store_.WriteText(key, folder.toStdString());
}

bool MainWindow::StopOrBusy(QPushButton& button, const QString& idle, const QString& stopping) {
    // During its run the button stops it, even before the first progress caption shows.
    if (running_ || button.text() != idle) {
        button.setText(stopping);
        stopRequested_ = true;
        return true;
    }
    return Busy();
}

void MainWindow::StartRun(QPushButton& button, const char* otherButton, const QString& idle,
                          const std::vector<std::string>& paths, const std::string& root) {
    stopRequested_ = false;
    QPushButton* other = Find<QPushButton>(otherButton);
    other->setEnabled(false);
    RunBatch(paths, root);
    other->setEnabled(true);
    button.setText(idle);
    CloseIfAsked();
}

void MainWindow::OnFileButtonClicked() {
    QPushButton* button = Find<QPushButton>(kFileButton);
    if (StopOrBusy(*button, kFileButtonIdleText, kFileButtonStopping)) {
        return;
    }
    QStringList chosen;
    {
        CollectingScope collecting(collecting_);
        chosen = dialogs_.OpenFiles(QStringLiteral("选择要批量转换的多个文件："), kFileDialogFilter,
                                    button->property(kTagProperty).toString());
    }
    if (chosen.isEmpty() || closeAsked_) {
        CloseIfAsked();
        return;
    }
    RememberFolder(*button, kLastFileFolderKey,
                   DisplayPath(batch::DirectoryPart(NativePath(chosen.constFirst()))));
    std::vector<std::string> paths;
    paths.reserve(chosen.size());
    for (const QString& path : chosen) {
        paths.push_back(NativePath(path));
    }
    StartRun(*button, kFolderButton, kFileButtonIdleText, paths, {});
}

void MainWindow::OnFolderButtonClicked() {
    QPushButton* button = Find<QPushButton>(kFolderButton);
    if (StopOrBusy(*button, kFolderButtonIdleText, kFolderButtonStopping)) {
        return;
    }
    QLineEdit* filter = Find<QLineEdit>(kFilterBox);
    std::vector<std::string> paths;
    std::string root; // the folder listed: links found there may not lead out of it
    {
        CollectingScope collecting(collecting_);
        const QString folder = dialogs_.BrowseFolder(
            QStringLiteral("选择要批量转换的文件(") + filter->text() +
                QStringLiteral(")所在文件夹："),
            button->property(kTagProperty).toString());
        if (!folder.isEmpty()) {
            // Remembered before the search, so that a folder without matches is remembered too.
            RememberFolder(*button, kLastFolderFolderKey, folder);
            root = NativePath(folder);
            paths = platform::ListFolderFiles(root, filter->text().toStdString());
        }
    }
    if (paths.empty() || closeAsked_) {
        CloseIfAsked();
        return;
    }
    StartRun(*button, kFileButton, kFolderButtonIdleText, paths, root);
}

void MainWindow::OnSubfolderClicked(bool checked) {
    if (checked) {
        return;
    }
    const PromptAnswer answer = prompter_.Ask(
        QStringLiteral("您确定要将转换的结果写回原文件吗？在决定这么做之前请自行备份原文件，否则一旦"
                       "转换错误，原文件将被覆盖找不回来了！"),
        PromptButtons::OkCancel);
    if (answer != AnswerOk) {
        Find<QCheckBox>(kSubfolderBox)->setChecked(true);
    }
}

void MainWindow::OnScriptSwitchClicked() { ApplyScriptSwitch(*this); }

void MainWindow::ShowHelp() { prompter_.Ask(HelpText()); }

void MainWindow::SaveSettingsAndConfirm() {
    if (SaveWindowSettings(store_, *this)) {
        prompter_.Ask(QStringLiteral("保存完毕！"));
    } else {
        prompter_.Ask(QStringLiteral("配置未能保存，无法写入文件：\r\n") +
                      DisplayPath(store_.filePath()));
    }
}

void MainWindow::OpenLinkAddress(const char* linkName) {
    dialogs_.OpenWebPage(
        Find<QLabel>(linkName)->property(kAddress).toString());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (Busy()) {
        // Let the run finish the file in progress; the start handler closes the window when
        // the run has returned.
        closeAsked_ = true;
        stopRequested_ = true;
        event->ignore();
        return;
    }
    SaveWindowSettings(store_, *this);
    event->accept();
}

void MainWindow::CloseIfAsked() {
    if (closeAsked_) {
        closeAsked_ = false;
        close();
    }
}

} // namespace qinghe::ui
