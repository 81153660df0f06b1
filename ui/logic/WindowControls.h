// Object names of the main window's controls that the logic addresses, and what each choice
// control stands for: the value a radio button chooses and the key its state is kept under in the
// settings file.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/Convert.h"
#include "engine/Types.h"

namespace qinghe::ui {

constexpr const char* kFileButton = "按钮选择文件";
constexpr const char* kFolderButton = "按钮选择文件夹";
constexpr const char* kFilterBox = "编辑框过滤";
constexpr const char* kScriptSwitch = "选择框繁简转换";
constexpr const char* kSubfolderBox = "选择框保存到子目录";
constexpr const char* kMarkChoice = "下拉框字节顺序标记";
constexpr const char* kLineEndingChoice = "下拉框换行符";
constexpr const char* kRegionLabel = "标签地区";
constexpr const char* kRegionChoice = "下拉框地区用语";
constexpr const char* kBackupBox = "选择框备份原文件";

// A radio button of a row, the value it chooses, and its settings key.
template <class Value> struct RadioButton {
    const char* name;
    Value value;
    const char* key;
};

// The input encoding row: detect, then ANSI, UTF-8, UTF-16 LE and UTF-16 BE.
constexpr RadioButton<TextEncoding> kInputRadios[] = {
    {"单选框自动识别", EncodingAuto, "自动识别"},
    {"单选框ANSI", EncodingAnsi, "ANSI"},
    {"单选框UTF8", EncodingUtf8, "UTF-8"},
    {"单选框Ule", EncodingUtf16Le, "Unicode"},
    {"单选框Ube", EncodingUtf16Be, "Unicode big endian"},
};
// The output encoding row: keep the input's, then the same four encodings (whose captions repeat
// the input row's, so their keys are their own).
constexpr RadioButton<TextEncoding> kOutputRadios[] = {
    {"单选框保留原来", EncodingAuto, "保留原来"}, {"单选框ANSI2", EncodingAnsi, "ANSI2"},
    {"单选框UTF82", EncodingUtf8, "UTF82"},       {"单选框Ule2", EncodingUtf16Le, "Ule2"},
    {"单选框Ube2", EncodingUtf16Be, "Ube2"},
};
// The script conversion group, in the order of the modes.
constexpr RadioButton<ScriptMode> kScriptRadios[] = {
    {"单选框简体到繁体", SimplifiedToTraditional, "简体到繁体"},
    {"单选框繁体到简体", TraditionalToSimplified, "繁体到简体"},
    {"单选框简体到Big5", SimplifiedToBig5, "简体到Big5"},
    {"单选框繁体到Big5", TraditionalToBig5, "繁体到Big5"},
    {"单选框Big5到简体", Big5ToSimplified, "Big5到简体"},
    {"单选框Big5到繁体", Big5ToTraditional, "Big5到繁体"},
};

// An item of a drop-down list and the value it chooses; the list's caption in the control table
// holds the same texts in the same order.
template <class Value> struct ChoiceEntry {
    const char* text;
    Value value;
};
constexpr ChoiceEntry<engine::MarkChoice> kMarkEntries[] = {
    {"按原文件", engine::MarkChoice::AsFileHad},
    {"带 BOM", engine::MarkChoice::With},
    {"无 BOM", engine::MarkChoice::Without},
};
constexpr ChoiceEntry<engine::LineEnding> kLineEndingEntries[] = {
    {"保持不变", engine::LineEnding::Keep},
    {"CRLF", engine::LineEnding::Crlf},
    {"LF", engine::LineEnding::Lf},
};
// Whose usage a script conversion follows; "通用" is Traditional without regional words.
constexpr ChoiceEntry<ScriptRegion> kRegionEntries[] = {
    {"通用", ScriptRegion::Standard},
    {"台湾", ScriptRegion::Taiwan},
    {"香港", ScriptRegion::HongKong},
};

// The text of value's entry ("" for none), and the value whose entry says text (fallback for none).
template <class Value, std::size_t N>
constexpr const char* EntryText(const ChoiceEntry<Value> (&entries)[N], Value value) {
    for (const ChoiceEntry<Value>& entry : entries) {
        if (entry.value == value) {
            return entry.text;
        }
    }
    return "";
}
template <class Value, std::size_t N>
Value EntryValue(const ChoiceEntry<Value> (&entries)[N], std::string_view text, Value fallback) {
    for (const ChoiceEntry<Value>& entry : entries) {
        if (text == entry.text) {
            return entry.value;
        }
    }
    return fallback;
}

constexpr const char* kProgressBar = "进度条";
// The start buttons' captions when no run is going on.
constexpr const char* kFileButtonIdle = "选择文件转换";
constexpr const char* kFolderButtonIdle = " 选择文件夹转换";

} // namespace qinghe::ui
