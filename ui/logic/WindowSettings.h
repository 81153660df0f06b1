// The window's choices in the settings file: section "基本配置" of "程序配置.ini".
//
// Each radio button and check box is kept as "真"/"假" under its key (WindowControls.h; the
// captions they show), each drop-down list as the text of its item, the filter as text under
// "过滤", the start buttons' last folders under their own keys.
#pragma once

#include <string>

#include "settings/ConfigStore.h"
#include "ui/logic/Choices.h"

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

// Selects "基本配置" and reads every saved choice into choices; an absent key leaves its choice as
// it is, a present one always wins (an empty "过滤" gives an empty filter). Each radio button is
// read by itself, so the choices keep exactly the stored states.
void LoadWindowSettings(settings::ConfigStore& store, Choices& choices);

// Writes every key in its fixed order (the folder keys are not written here: the start
// buttons write them when a folder is chosen). True only when every write succeeded.
bool SaveWindowSettings(settings::ConfigStore& store, const Choices& choices);

} // namespace qinghe::ui
