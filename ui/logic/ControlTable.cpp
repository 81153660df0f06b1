#include "ui/logic/ControlTable.h"

#include <algorithm>
#include <iterator>

#include "ui/logic/WindowControls.h"

namespace qinghe::ui {

namespace {

using enum ControlKind;

const ControlItem kControls[] = {
    // Four tiles, each a picture with its link caption across the lower part, then the banner.
    {"图片框保存", PictureBox, nullptr, 0, 0, 64, 90, "", Face::Song, 14, false, false,
     Picture::Save},
    {"超级链接框保存", Link, "图片框保存", 0, 63, 63, 24, "保存配置", Face::Song, 12},
    {"图片框操作", PictureBox, nullptr, 64, 0, 64, 90, "", Face::Song, 14, false, false,
     Picture::Help},
    {"超级链接框操作", Link, "图片框操作", 0, 63, 63, 24, "操作帮助", Face::Song, 12},
    {"图片框更新", PictureBox, nullptr, 128, 0, 64, 90, "", Face::Song, 14, false, false,
     Picture::Update},
    {"超级链接框更新", Link, "图片框更新", 1, 63, 63, 24, "查看更新", Face::Song, 12},
    {"图片框软件", PictureBox, nullptr, 192, 0, 64, 90, "", Face::Song, 14, false, false,
     Picture::MoreSoftware},
    {"超级链接框软件", Link, "图片框软件", 0, 63, 63, 24, "更多软件", Face::Song, 12},
    {"图片框官网", PictureBox, nullptr, 256, 0, 272, 90, "", Face::Song, 14, false, false,
     Picture::Banner},
    // How the results are written, beside the banner.
    {"标签字节顺序标记", Label, nullptr, 530, 8, 50, 24, "BOM：", Face::Song, 12},
    {kMarkChoice, Choice, nullptr, 580, 8, 80, 24, "按原文件\n带 BOM\n无 BOM", Face::Song, 12},
    {"标签换行符", Label, nullptr, 530, 36, 50, 24, "换行符：", Face::Song, 12},
    {kLineEndingChoice, Choice, nullptr, 580, 36, 80, 24, "保持不变\nCRLF\nLF", Face::Song, 12},
    {kBackupBox, CheckBox, nullptr, 530, 64, 130, 24, "写回前备份原文件", Face::Song, 12},
    {"标签10", Rule, nullptr, -3, 91, 1000, 2, ""},

    {"分组框1", Group, nullptr, 16, 112, 632, 112, "编码设置"},
    {"图片框1", Panel, "分组框1", 8, 24, 616, 32, ""},
    {"标签1", Label, "图片框1", 8, 3, 79, 24, "输入编码：", Face::Song, 14, true},
    {kInputRadios[0].name, Radio, "图片框1", 96, 3, 80, 24, "自动识别", Face::Song, 14, false,
     true},
    {kInputRadios[1].name, Radio, "图片框1", 200, 3, 64, 24, "ANSI"},
    {kInputRadios[2].name, Radio, "图片框1", 272, 3, 63, 24, "UTF-8"},
    {kInputRadios[3].name, Radio, "图片框1", 352, 3, 80, 24, "Unicode"},
    {kInputRadios[4].name, Radio, "图片框1", 440, 3, 159, 24, "Unicode big endian"},
    {"图片框2", Panel, "分组框1", 8, 64, 616, 32, ""},
    {"标签2", Label, "图片框2", 8, 3, 79, 24, "输出编码：", Face::Song, 14, true},
    {kOutputRadios[0].name, Radio, "图片框2", 96, 3, 80, 24, "保留原来", Face::Song, 14, false,
     true},
    {kOutputRadios[1].name, Radio, "图片框2", 200, 3, 64, 24, "ANSI"},
    {kOutputRadios[2].name, Radio, "图片框2", 272, 3, 63, 24, "UTF-8"},
    {kOutputRadios[3].name, Radio, "图片框2", 352, 3, 80, 24, "Unicode"},
    {kOutputRadios[4].name, Radio, "图片框2", 440, 3, 159, 24, "Unicode big endian"},

    {"分组框2", Group, nullptr, 16, 248, 632, 92, "繁简体处理"},
    // Its three lines of bold Song take 51 pixels at 96 dots an inch and up to 53 at larger
    // scales, where each line's height is rounded up: the box is a little higher, so that the
    // caption shows whole at every scale, its first and last lines beside the two radio rows.
    {kScriptSwitch, CheckBox, "分组框2", 16, 24, 64, 56, "繁 简\n\n转 换", Face::Song, 14, true},
    {kScriptRadios[0].name, Radio, "分组框2", 104, 21, 96, 24, "简体到繁体", Face::Song, 14, false,
     true},
    {kScriptRadios[1].name, Radio, "分组框2", 104, 56, 96, 24, "繁体到简体"},
    {kScriptRadios[2].name, Radio, "分组框2", 248, 21, 96, 24, "简体到Big5"},
    {kScriptRadios[3].name, Radio, "分组框2", 248, 56, 96, 24, "繁体到Big5"},
    {kScriptRadios[4].name, Radio, "分组框2", 392, 21, 96, 24, "Big5到简体"},
    {kScriptRadios[5].name, Radio, "分组框2", 392, 56, 96, 24, "Big5到繁体"},
    // Whose words the mappings follow, between the two rows right of them.
    {kRegionLabel, Label, "分组框2", 504, 38, 48, 24, "地区："},
    {kRegionChoice, Choice, "分组框2", 552, 38, 72, 24, "通用\n台湾\n香港"},

    {kProgressBar, Progress, nullptr, 16, 360, 632, 24, ""},
    {kFileButton, Button, nullptr, 16, 392, 168, 48, kFileButtonIdle, Face::Hei, 21, true},
    // The caption sits left of the filter box, which lies on the button's right end.
    {kFolderButton, Button, nullptr, 192, 392, 256, 48, kFolderButtonIdle, Face::Hei, 21, true,
     false, Picture::None, true},
    {kFilterBox, Edit, nullptr, 392, 404, 45, 26, "*.txt", Face::Song, 12},
    {kSubfolderBox, CheckBox, nullptr, 464, 392, 200, 48, "保存到“转换结果”子目录", Face::Song, 14,
     false, true},
};

} // namespace

std::span<const ControlItem> MainWindowControls() {
    return kControls;
}

const ControlItem* FindControl(std::string_view name) {
    for (const ControlItem& item : kControls) {
        if (name == item.name) {
            return &item;
        }
    }
    return nullptr;
}

int CaptionWidth(const ControlItem& item) {
    const std::string_view container = item.container != nullptr ? item.container : "";
    int width = item.width;
    bool above = false;
    for (const ControlItem& other : kControls) {
        if (&other == &item) {
            above = true;
            continue;
        }
        const bool sameContainer = container == (other.container != nullptr ? other.container : "");
        const bool covers = other.left > item.left && other.left < item.left + item.width &&
                            other.top < item.top + item.height &&
                            item.top < other.top + other.height;
        if (above && sameContainer && covers) {
            width = std::min(width, other.left - item.left);
        }
    }
    return width;
}

std::vector<std::string> ChoiceItems(const ControlItem& item) {
    std::vector<std::string> items;
    std::string_view rest = item.caption;
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
        items.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    items.emplace_back(rest);
    return items;
}

std::string CaptionShape(std::string_view caption) {
    std::string shape(caption);
    std::replace_if(
        shape.begin(), shape.end(), [](char c) { return c >= '0' && c <= '9'; }, '0');
    return shape;
}

} // namespace qinghe::ui
