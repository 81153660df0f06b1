// Object names of the main window's controls that the settings and the window both address, and
// the dynamic property that holds a start button's last folder.
#pragma once

namespace qinghe::ui {

constexpr const char* kFileButton = "按钮选择文件";
constexpr const char* kFolderButton = "按钮选择文件夹";
constexpr const char* kFilterBox = "编辑框过滤";
constexpr const char* kScriptSwitch = "选择框繁简转换";
constexpr const char* kSubfolderBox = "选择框保存到子目录";
// The input encoding radio buttons: detect, then ANSI, UTF-8, UTF-16 LE and UTF-16 BE.
constexpr const char* kInputRadios[] = {"单选框自动识别", "单选框ANSI", "单选框UTF8", "单选框Ule",
                                        "单选框Ube"};
// The output encoding radio buttons: keep the input's, then the same four encodings.
constexpr const char* kOutputRadios[] = {"单选框保留原来", "单选框ANSI2", "单选框UTF82",
                                         "单选框Ule2", "单选框Ube2"};
// The script radio buttons in the order of their modes 1..6.
constexpr const char* kScriptRadios[] = {"单选框简体到繁体", "单选框繁体到简体",
                                         "单选框简体到Big5", "单选框繁体到Big5",
                                         "单选框Big5到简体", "单选框Big5到繁体"};
// A start button's last folder.
constexpr const char* kTagProperty = "tag";

constexpr const char* kProgressBar = "进度条";
// The start buttons' captions when no run is going on.
constexpr const char* kFileButtonIdle = "选择文件转换";
constexpr const char* kFolderButtonIdle = " 选择文件夹转换";

} // namespace qinghe::ui
