// The main window's controls as data: what each is, where it sits, what it says and how it starts.
// Every window runtime builds the window from this one table. Texts are UTF-8; places and sizes
// are pixels of the client area (or of the container), at 96 dots per inch.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe::ui {

enum class ControlKind {
    PictureBox, // a picture box that reports a press; the tiles and the banner
    Link,       // a link caption on a tile, reporting a press
    Rule,       // a sunken horizontal line
    Group,      // a group box with a title
    Panel,      // a plain container without a frame (a row of radio buttons)
    Label,      // static text
    Radio,      // radio buttons: those of one container switch as a group
    CheckBox,   // a check box; its caption may hold line breaks
    Progress,   // a progress bar without text
    Button,     // a push button
    Edit,       // a one-line edit box
    Choice,     // a drop-down list of fixed items, its caption holding them one per line; the
                // first is chosen at start, and its text is the item chosen
};

// The window's two faces: "宋体" (Song) and "黑体" (Hei).
enum class Face { Song, Hei };

// The pictures drawn by the program.
enum class Picture { None, Save, Help, Update, MoreSoftware, Banner };

struct ControlItem {
    const char* name; // the control's name, by which everything finds it
    ControlKind kind;
    const char* container; // the name of its container; nullptr for the window itself
    int left, top, width, height;
    const char* caption; // caption or initial text; "" for none
    Face face = Face::Song;
    int pixels = 14; // the face's height in pixels
    bool bold = false;
    bool checked = false; // radio buttons and check boxes
    Picture picture = Picture::None;
    bool captionLeft = false; // a button's caption drawn from its left end, not centred
};

// The window's title and outer size (frame and title bar included); it is fixed, with a minimise
// button only, centred on the screen.
inline constexpr const char* kWindowTitle =
    "青禾·文件编码转换器 v1.0 - 批量转换文件编码和繁简体的免费工具";
inline constexpr int kWindowOuterWidth = 669;
inline constexpr int kWindowOuterHeight = 490;

// Every control, containers before what they hold; later controls lie above earlier ones.
std::span<const ControlItem> MainWindowControls();

// The control of that name; nullptr when there is none.
const ControlItem* FindControl(std::string_view name);

// How much of a control's width its caption can use: up to the first control that lies above it
// (later in the table, in the same container) and covers part of it from the right, as the
// filter box covers the folder button's right end; the whole width when none does.
int CaptionWidth(const ControlItem& item);

// What a caption's fitted size depends on: its text with every digit made '0', since digits are
// equally wide in the window's faces. A caption of the same shape as the last one fitted fits the
// same, so a progress caption is measured only when its counts gain a digit.
std::string CaptionShape(std::string_view caption);

// The items of a Choice control, in order.
std::vector<std::string> ChoiceItems(const ControlItem& item);

} // namespace qinghe::ui
