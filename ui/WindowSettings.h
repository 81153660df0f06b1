// The main window's choices in the settings file: section "基本配置" of "程序配置.ini".
//
// Controls are addressed by their names in the window runtime ("单选框ANSI", "选择框繁简转换",
// "编辑框过滤", ...); check boxes and radio buttons are kept under their captions; the start
// buttons "按钮选择文件" and "按钮选择文件夹" keep their last folder in their tag.
#pragma once

#include <string>

#include "settings/ConfigStore.h"
#include "ui/WindowRuntime.h"

namespace qinghe::ui {

inline constexpr const char* kSettingsFileName = "程序配置.ini";
inline constexpr const char* kSettingsSection = "基本配置";
// Keys of the last folders, written by the start buttons at each selection.
inline constexpr const char* kLastFileFolderKey = "选择文件上次目录";
inline constexpr const char* kLastFolderFolderKey = "选择文件夹上次目录";

// Where the settings file lives: programDir + "/程序配置.ini" for a portable copy, that is when
// this user may write that file, or when it is absent and the folder is writable to them; else in
// the user's folder of the program (UserConfigFolder: %APPDATA%\qinghe on Windows,
// $XDG_CONFIG_HOME or ~/.config + "/qinghe" elsewhere), creating that folder when needed. Root
// (RunsAsSuperuser) always uses its own folder.
std::string ChooseSettingsPath(const std::string& programDir);

// Selects "基本配置" and sets every saved control state; an absent key leaves its control as it
// is, a present one always wins (an empty "过滤" gives an empty filter box). Each radio button is
// set by itself, so the window shows exactly the stored states. Ends by enabling the six script
// radio buttons exactly when "选择框繁简转换" is checked.
void LoadWindowSettings(settings::ConfigStore& store, WindowRuntime& window);

// Writes the nineteen keys in their fixed order (the folder keys are not written here). True only
// when every write succeeded.
bool SaveWindowSettings(settings::ConfigStore& store, const WindowRuntime& window);

// Enables the six script radio buttons exactly when "选择框繁简转换" is checked.
void ApplyScriptSwitch(WindowRuntime& window);

} // namespace qinghe::ui
