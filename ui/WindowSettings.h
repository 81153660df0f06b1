// The main window's choices in the settings file: section "基本配置" of "程序配置.ini".
//
// Controls are found by their objectName in the window ("单选框ANSI", "选择框繁简转换",
// "编辑框过滤", ...); the start buttons "按钮选择文件" and "按钮选择文件夹" keep their last folder in
// the dynamic QString property "tag". A control that is missing is skipped.
#pragma once

#include <string>

class QAbstractButton;
class QWidget;

namespace qinghe::ui {

class WidgetStore;

inline constexpr const char* kSettingsFileName = "程序配置.ini";
inline constexpr const char* kSettingsSection = "基本配置";
// Keys of the last folders, written by the start buttons at each selection.
inline constexpr const char* kLastFileFolderKey = "选择文件上次目录";
inline constexpr const char* kLastFolderFolderKey = "选择文件夹上次目录";

// Where the settings file lives: programDir + "/程序配置.ini" when that file exists or the folder
// is writable (a portable copy), else $XDG_CONFIG_HOME (else ~/.config) + "/qinghe/程序配置.ini",
// creating that folder when needed.
std::string ChooseSettingsPath(const std::string& programDir);

// Selects "基本配置" and sets every saved control state; an absent key leaves its control as it
// is, a present one always wins (an empty "过滤" gives an empty filter box). Each radio button is
// set by itself, so the window shows exactly the stored states. Ends by enabling the six script
// radio buttons exactly when "选择框繁简转换" is checked.
void LoadWindowSettings(WidgetStore& store, QWidget& mainWindow);

// Writes the nineteen keys in their fixed order (the folder keys are not written here). True only
// when every control was found and every write succeeded.
bool SaveWindowSettings(WidgetStore& store, QWidget& mainWindow);

// Enables the six script radio buttons exactly when "选择框繁简转换" is checked.
void ApplyScriptSwitch(QWidget& mainWindow);

// Sets one button's checked state without touching its neighbours: auto-exclusivity (and an
// exclusive button group) is lifted for the call and restored afterwards.
void SetCheckedAlone(QAbstractButton& button, bool checked);

} // namespace qinghe::ui
