/*
 * Builds the Qt main window from the control table (MainWindowControls), giving each widget the
 * table's name as its object name, and reads and writes controls by that name through Find,
 * choosing per widget type what text, check state, tag or progress means. User actions go out
 * through events_, which may be null and is checked on each use: presses and clicks go to
 * OnPressed, user edits and choices to OnEdited, dropped files to OnFilesGiven and close requests
 * to OnCloseRequested. Dialogs and the browser are passed on to Dialogs.cpp. RunInBackground keeps
 * one worker thread at a time, which is joined before the next one starts and when the window is
 * destroyed; Post queues tasks back to the window's thread.
 */
#include "ui/qt/QtWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <map>

#include "ui/logic/WindowControls.h"
#include "ui/qt/Dialogs.h"
#include "ui/qt/Pictures.h"

namespace qinghe::ui {
namespace {

// A control's free text slot (a start button's last folder), a link's web address (its tag) and
// its caption, as dynamic properties.
constexpr const char* kTagProperty = "tag";
// The link's web address, read by Tag and written by SetTag.
constexpr const char* kAddress = "address";
// Set only on links in MakeControl, so IsLink tests for this property.
constexpr const char* kCaption = "caption";
// The shape of the caption a push button's font was last fitted to.
constexpr const char* kFittedShape = "fittedShape";

// The control table's two faces, 宋体 and 黑体, mapped to installed Chinese faces.
void InstallFontSubstitutes() {
    // The bitmap-hinted face comes first for "宋体": like 宋体 on Windows at 14 pixels it needs
    // only 14 pixels a line, so the two-line captions fit their boxes.
    QFont::insertSubstitutions(
        QStringLiteral("宋体"),
        {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei Sharp"),
         QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
         QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback")});
    QFont::insertSubstitutions(QStringLiteral("黑体"),
                               {QStringLiteral("SimHei"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("WenQuanYi Zen Hei"),
                                QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Droid Sans Fallback")});
}

// Sized in pixels, as the control table gives its sizes, not in points.
QFont Font(const char* family, int pixels, bool bold = false) {
    QFont font(QString::fromUtf8(family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// An empty address gives "#", so the caption still shows as a link; the address is HTML-escaped
// and the caption is inserted as it is. For example caption 帮助 with no address gives <a
// href="#">帮助</a>.
QString LinkText(const QString& caption, const QString& address) {
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(address.isEmpty() ? QStringLiteral("#") : address.toHtmlEscaped(), caption);
}

// Face::Hei gives 黑体, and every other face gives 宋体.
QFont FaceOf(const ControlItem& item) {
    return Font(item.face == ui::Face::Hei ? "黑体" : "宋体", item.pixels, item.bold);
}

QPixmap PictureOf(Picture picture, qreal scale) {
    switch (picture) {
    case Picture::Save:
        return SavePicture(scale);
    case Picture::Help:
        return HelpPicture(scale);
    case Picture::Update:
        return UpdatePicture(scale);
    case Picture::MoreSoftware:
        return MoreSoftwarePicture(scale);
    case Picture::Banner:
        return BannerPicture(scale);
    // Picture::None gives a null pixmap.
    case Picture::None:
        break;
    }
    return {};
}

// One control of the table, made in its container.
QWidget* MakeControl(const ControlItem& item, QWidget* container) {
    const QString caption = QString::fromUtf8(item.caption);
    QWidget* control = nullptr;
    switch (item.kind) {
    case ControlKind::PictureBox:
        control = new PictureBox(item.picture, container);
        break;
    case ControlKind::Link: {
        // The address comes later, as the link's tag; until then it points nowhere.
        auto* link = new PressableLabel(container);
        link->setProperty(kCaption, caption);
        link->setText(LinkText(caption, {}));
        // The label never follows the href itself; a left press reaches the program only through
        // PressableLabel::pressed.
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
    case ControlKind::Group:
        control = new QGroupBox(caption, container);
        break;
    case ControlKind::Panel:
        control = new QWidget(container);
        break;
    case ControlKind::Label:
        control = new QLabel(caption, container);
        break;
    case ControlKind::Radio: {
        auto* radio = new QRadioButton(caption, container);
        radio->setChecked(item.checked);
        control = radio;
        break;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(caption, container);
        box->setChecked(item.checked);
        control = box;
        break;
    }
    case ControlKind::Progress: {
        auto* progress = new QProgressBar(container);
        // 0 to 100 until SetProgress sets the real maximum.
        progress->setRange(0, 100);
        progress->setValue(0);
        progress->setTextVisible(false);
        control = progress;
        break;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(caption, container);
        // Every push button starts with an empty free text slot, which Tag reads back.
        button->setProperty(kTagProperty, QString());
        if (item.captionLeft) {
            // The 12 pixels of padding here are the same 12 that FitCaption subtracts for
            // left-aligned captions.
            button->setStyleSheet(
                QStringLiteral("QPushButton { text-align: left; padding-left: 12px; }"));
        }
        control = button;
        break;
    }
    case ControlKind::Edit:
        control = new QLineEdit(caption, container);
        break;
    case ControlKind::Choice: {
        auto* choice = new QComboBox(container);
        for (const std::string& entry : ChoiceItems(item)) {
            choice->addItem(QString::fromStdString(entry));
        }
        control = choice;
        break;
    }
    }
    // The object name is what Find and every by-name accessor look up later.
    control->setObjectName(QString::fromUtf8(item.name));
    control->setGeometry(item.left, item.top, item.width, item.height);
    // Song at 14 pixels, not bold, is the window's own font from the constructor, so such controls
    // inherit it; any other face, size or weight gets its own font.
    const bool windowFace = item.face == ui::Face::Song && item.pixels == 14 && !item.bold;
    if (!windowFace) {
        control->setFont(FaceOf(item));
    }
    return control;
}

// A group of radio buttons that the user switches like radio buttons (a click checks one and
// unchecks the rest) while the program may still set each button by itself, so that a settings
// file with two checked buttons in one group shows both.
void MakeRadioGroup(QWidget* container) {
    auto* group = new QButtonGroup(container);
    // Both the group's exclusivity and each button's auto-exclusivity are turned off, so that
    // SetChecked can leave two buttons checked.
    group->setExclusive(false);
    for (QRadioButton* radio : container->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
        radio->setAutoExclusive(false);
        group->addButton(radio);
    }
    // Without auto-exclusivity a click on an already checked button unchecks it; the lambda then
    // checks that button again and unchecks the others.
    QObject::connect(group, &QButtonGroup::buttonClicked, group, [group](QAbstractButton* chosen) {
        for (QAbstractButton* radio : group->buttons()) {
            radio->setChecked(radio == chosen);
        }
    });
}

// Takes the length explicitly, so a string_view that is not null-terminated converts correctly.
QString Q(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

// Only the left button counts as a press; other buttons go on to QLabel's handling.
void PressableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit pressed();
        return;
    }
    QLabel::mousePressEvent(event);
}

// size_ is the picture's size in its own units (64 x 64 for a tile, 147 x 65 for the banner),
// measured once from a scale-1 drawing.
PictureBox::PictureBox(Picture picture, QWidget* parent)
    : PressableLabel(parent), picture_(picture),
      size_(PictureOf(picture, 1).deviceIndependentSize().toSize()) {
    // Mouse tracking makes moves arrive with no button held, so mouseMoveEvent can switch the
    // pointer on hover.
    setMouseTracking(true); // for the pointer
}

QRect PictureBox::PictureRect() const {
    // Tiles sit at the top of their box and the banner is centred vertically. Horizontally both
    // are centred: a 64-wide tile in a 100-wide box starts at x 18.
    const int top = picture_ == Picture::Banner ? (height() - size_.height()) / 2 : 0;
    return {QPoint((width() - size_.width()) / 2, top), size_};
}

void PictureBox::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The drawing is cached and painted again only when the screen's ratio changes, for example at
    // 1.5 after a move to a 150% screen.
    if (drawn_.isNull() || drawn_.devicePixelRatio() != ratio) {
        drawn_ = PictureOf(picture_, ratio);
    }
    QPainter(this).drawPixmap(PictureRect().topLeft(), drawn_);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (PictureRect().contains(event->position().toPoint())) {
        PressableLabel::mousePressEvent(event);
    } else {
        // Presses outside the picture are ignored and pass to the parent, so only the picture
        // itself acts as a link.
        event->ignore();
    }
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    if (PictureRect().contains(event->position().toPoint())) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    PressableLabel::mouseMoveEvent(event);
}

// An exclusive group refuses to uncheck its checked button and unchecks the others when one is
// checked, so both kinds of exclusivity are lifted for this one change and then put back as they
// were.
void SetCheckedAlone(QAbstractButton& button, bool checked) {
    QButtonGroup* group = button.group();
    const bool groupExclusive = group != nullptr && group->exclusive();
    const bool autoExclusive = button.autoExclusive();
    if (groupExclusive) {
        group->setExclusive(false);
    }
    button.setAutoExclusive(false);
    button.setChecked(checked);
    button.setAutoExclusive(autoExclusive);
    if (groupExclusive) {
        group->setExclusive(true);
    }
}

// Qt's filter form: the entries' descriptions joined with ";;", the first one selected in the
// dialog.
QString OpenFilesFilter() {
    QStringList entries;
    for (const FileFilter& filter : kOpenFilesFilter) {
        entries.append(QString::fromUtf8(filter.description));
    }
    return entries.join(QStringLiteral(";;"));
}

// No maximize button is among the flags. The font substitutions must be installed before the
// window font is set and the controls are built, so that 宋体 and 黑体 resolve to installed faces.
QtWindow::QtWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    InstallFontSubstitutes();
    setFont(Font("宋体", 14));
    BuildControls();
    ConnectPresses();
    setAcceptDrops(true);
    FitOuterSize();
    CentreOnScreen();
}

QtWindow::~QtWindow() {
    // Destroying a std::thread that is still joinable calls std::terminate, so the last worker is
    // joined first.
    if (worker_.joinable()) {
        worker_.join();
    }
}

void QtWindow::BuildControls() {
    // Maps every control's name to its widget, not only the containers'. A control's container
    // must come before it in the table, or at() throws std::out_of_range.
    std::map<std::string_view, QWidget*> containers;
    for (const ControlItem& item : MainWindowControls()) {
        QWidget* container = item.container != nullptr ? containers.at(item.container) : this;
        containers[item.name] = MakeControl(item, container);
    }
    // The radio buttons of each container switch as a group.
    for (const auto& [name, control] : containers) {
        // Only widgets with radio buttons as direct children get a group, so each container's
        // radios switch among themselves.
        if (!control->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly).isEmpty()) {
            MakeRadioGroup(control);
        }
    }
}

void QtWindow::ConnectPresses() {
    for (const ControlItem& item : MainWindowControls()) {
        QWidget* control = Find(item.name);
        const char* name = item.name;
        // PictureBox is a PressableLabel, so it is caught by this first test; plain labels, rules
        // and group boxes match no test and get no connection.
        if (auto* label = qobject_cast<PressableLabel*>(control)) {
            connect(label, &PressableLabel::pressed, this, [this, name] { Pressed(name); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            // textEdited fires only for the user's edits, not for setText, so SetText does not
            // echo back to OnEdited.
            connect(edit, &QLineEdit::textEdited, this, [this, name](const QString& text) {
                if (events_ != nullptr) {
                    events_->OnEdited(name, text.toStdString());
                }
            });
        } else if (auto* choice = qobject_cast<QComboBox*>(control)) {
            // activated fires only on the user's choice, not on SetText's setCurrentIndex.
            connect(choice, &QComboBox::activated, this, [this, name, choice] {
                if (events_ != nullptr) {
                    events_->OnEdited(name, choice->currentText().toStdString());
                }
            });
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            connect(button, &QAbstractButton::clicked, this, [this, name] { Pressed(name); });
        }
    }
}

void QtWindow::Pressed(const char* control) {
    if (events_ != nullptr) {
        events_->OnPressed(control);
    }
}

void QtWindow::FitOuterSize() {
    // Before the window is mapped there is no handle, or its margins are zero, so the whole outer
    // size goes to the client area; moveEvent fits again once the desktop reports the frame.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    fittedMargins_ = frame;
    // The client area is the outer size less the frame: with 8-pixel sides, the width is
    // kOuterWidth - 16.
    setFixedSize(kOuterWidth - frame.left() - frame.right(),
                 kOuterHeight - frame.top() - frame.bottom());
}

void QtWindow::CentreOnScreen() {
    const QScreen* where = screen();
    if (where == nullptr) {
        return;
    }
    // The available geometry leaves out taskbars and panels.
    const QRect available = where->availableGeometry();
    // move() places the frame's top-left corner, so the outer size centres the whole window.
    move(available.left() + (available.width() - kOuterWidth) / 2,
         available.top() + (available.height() - kOuterHeight) / 2);
}

void QtWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centred only on the first show, so a window the user has moved stays where it is when shown
    // again.
    if (!centred_) {
        centred_ = true;
        CentreOnScreen();
    }
}

// The desktop tells the frame's size only once the window is mapped; refit then, keeping the
// window centred.
void QtWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (windowHandle() != nullptr && windowHandle()->frameMargins() != fittedMargins_) {
        FitOuterSize();
        CentreOnScreen();
    }
}

void QtWindow::closeEvent(QCloseEvent* event) {
    // Close() sets closing_, so the program's own close skips OnCloseRequested; with no events_ a
    // close is always accepted.
    if (closing_ || events_ == nullptr || events_->OnCloseRequested()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void QtWindow::dragEnterEvent(QDragEnterEvent* event) {
    // A drag without URLs is not accepted, so the drop is refused.
    if (event->mimeData()->hasUrls()) {
        // Files dropped here are read and written elsewhere, never moved.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void QtWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Non-local URLs are skipped; when none is local the drop is still accepted but nothing
        // runs.
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The run starts once the drop has been answered, so that the program the files were
    // dragged from does not wait for the whole run.
    if (!paths.empty()) {
        QTimer::singleShot(0, this, [this, paths] {
            // The lambda holds its own copy of the paths, and events_ and closing_ are checked
            // when it runs, since the window may have begun closing in between.
            if (events_ != nullptr && !closing_) {
                events_->OnFilesGiven(paths);
            }
        });
    }
}

QWidget* QtWindow::Find(std::string_view control) const {
    // Searches all descendants by object name and gives the first match, or nullptr when there is
    // none.
    return findChild<QWidget*>(Q(control));
}

std::string QtWindow::Text(std::string_view control) const {
    const QWidget* widget = Find(control);
    QString text;
    // Buttons are tested before labels, and a combo box gives its current item's text; any other
    // widget, or a missing one, gives an empty string.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        text = group->title();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        text = edit->text();
    } else if (const auto* choice = qobject_cast<const QComboBox*>(widget)) {
        text = choice->currentText();
    } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text = label->text();
    }
    return text.toStdString();
}

// A push button's caption in its face at the largest size, down to 10 pixels, that fits the part
// of the button left visible (the progress caption grows with the counts).
void FitCaption(QPushButton& button, const ControlItem& item, const std::string& caption) {
    // A progress caption changes once per file, its shape seldom.
    const QString shape = Q(CaptionShape(caption));
    // Fitting is skipped while the caption keeps its shape, so the fonts are measured only when
    // the shape changes.
    if (button.property(kFittedShape).toString() == shape) {
        return;
    }
    button.setProperty(kFittedShape, shape);
    const QString text = Q(caption);
    // 16 pixels for a left caption (the style's 12 plus a 4-pixel margin), 8 for a centred one.
    const int padding = item.captionLeft ? 12 + 4 : 8; // the style's left padding, a margin
    const int room = CaptionWidth(item) - padding;
    for (int pixels = item.pixels; pixels >= 10; --pixels) {
        QFont font = Font(item.face == ui::Face::Hei ? "黑体" : "宋体", pixels, item.bold);
        // Tries each size from the table's size down. At 10 pixels the font is taken even when it
        // is too wide; a table size under 10 runs no loop and leaves the font as it is.
        if (QFontMetrics(font).horizontalAdvance(text) <= room || pixels == 10) {
            button.setFont(font);
            return;
        }
    }
}

void QtWindow::SetText(std::string_view control, const std::string& text) {
    QWidget* widget = Find(control);
    // QPushButton is tested before QAbstractButton so that push buttons get their captions fitted;
    // without a table entry the text is set unfitted.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        if (const ControlItem* item = FindControl(control)) {
            FitCaption(*button, *item, text);
        }
        button->setText(Q(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(Q(text));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(Q(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(Q(text));
    } else if (auto* choice = qobject_cast<QComboBox*>(widget)) {
        // Text that is not among the items leaves the selection unchanged.
        if (const int index = choice->findText(Q(text), Qt::MatchExactly); index >= 0) {
            choice->setCurrentIndex(index);
        }
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(Q(text));
    }
}

bool QtWindow::Checked(std::string_view control) const {
    const auto* button = qobject_cast<const QAbstractButton*>(Find(control));
    // False for a missing control or one that is not a button.
    return button != nullptr && button->isChecked();
}

void QtWindow::SetChecked(std::string_view control, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(Find(control))) {
        // Sets just this button, so stored states, two checked radios included, come back exactly.
        SetCheckedAlone(*button, checked);
    }
}

bool QtWindow::Enabled(std::string_view control) const {
    const QWidget* widget = Find(control);
    return widget != nullptr && widget->isEnabled();
}

void QtWindow::SetEnabled(std::string_view control, bool enabled) {
    if (QWidget* widget = Find(control)) {
        widget->setEnabled(enabled);
    }
}

namespace {

// A link's tag is its address, which its caption points to.
bool IsLink(const QWidget* widget) {
    return widget != nullptr && widget->property(kCaption).isValid();
}

} // namespace

std::string QtWindow::Tag(std::string_view control) const {
    const QWidget* widget = Find(control);
    if (widget == nullptr) {
        return {};
    }
    // A link gives its address; any other control gives its free text slot; a missing control
    // gives an empty string.
    return widget->property(IsLink(widget) ? kAddress : kTagProperty).toString().toStdString();
}

void QtWindow::SetTag(std::string_view control, const std::string& tag) {
    QWidget* widget = Find(control);
    if (IsLink(widget)) {
        widget->setProperty(kAddress, Q(tag));
        // Links are made as PressableLabel, a QLabel, in MakeControl; the link's text is rebuilt
        // with the kept caption so it points at the new address.
        static_cast<QLabel*>(widget)->setText(
            LinkText(widget->property(kCaption).toString(), Q(tag)));
    } else if (widget != nullptr) {
        widget->setProperty(kTagProperty, Q(tag));
    }
}

void QtWindow::SetProgress(std::string_view control, int position, int maximum) {
    if (auto* progress = qobject_cast<QProgressBar*>(Find(control))) {
        // The maximum is set first because QProgressBar ignores a value outside its current range:
        // position 150 with a new maximum of 200 would otherwise be lost against the old 100.
        progress->setMaximum(maximum);
        progress->setValue(position);
    }
}

PromptAnswer QtWindow::Ask(const std::string& text, PromptButtons buttons, const std::string& title,
                           PromptIcon icon) {
    return ShowMessageBox(Q(text), buttons, Q(title), icon);
}

PromptAnswer QtWindow::AskWithCheckBox(const std::string& text, const std::string& checkBox,
                                       bool& checked, const std::string& title) {
    // Always OK/Cancel with no icon; checked takes the state the user left the check box in.
    return ShowMessageBox(Q(text), PromptButtons::OkCancel, Q(title), PromptIcon::None, Q(checkBox),
                          &checked);
}

ReportAnswer QtWindow::ShowReport(const std::string& summary, const std::string& details,
                                  bool folderShown, const std::string& title, PromptIcon icon) {
    return ShowReportBox(Q(summary), Q(details), folderShown, Q(title), icon);
}

std::string QtWindow::ChooseSaveFile(const std::string& title, const std::string& suggested) {
    return ChooseSaveFileName(Q(title), Q(suggested)).toStdString();
}

std::vector<std::string> QtWindow::OpenFiles(const std::string& title,
                                             const std::string& initialFolder) {
    std::vector<std::string> paths;
    // Paths come back with the platform's separators, as UTF-8 strings.
    for (const QString& path : ChooseFiles(Q(title), OpenFilesFilter(), Q(initialFolder))) {
        paths.push_back(path.toStdString());
    }
    return paths;
}

std::string QtWindow::BrowseFolder(const std::string& title, const std::string& initialFolder) {
    // Empty when the user cancels.
    return ChooseFolder(Q(title), Q(initialFolder)).toStdString();
}

bool QtWindow::OpenWebPage(const std::string& address) {
    return OpenInBrowser(Q(address));
}

void QtWindow::Close() {
    // Set before close() so that closeEvent accepts without asking OnCloseRequested.
    closing_ = true;
    close();
}

void QtWindow::RunInBackground(std::function<void()> work) {
    // The last work has told its end already; at most its thread is still returning.
    if (worker_.joinable()) {
        // Only one worker exists at a time: the previous thread is joined before the next one
        // starts.
        worker_.join();
    }
    worker_ = std::thread(std::move(work));
}

void QtWindow::Post(std::function<void()> task) {
    // Queued to this window's thread; Qt drops what is still queued when the window goes.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

} // namespace qinghe::ui
