// The HKEY_CLASSES_ROOT part of the registry. On Windows it is the registry itself (the per-user
// keys under HKEY_CURRENT_USER\Software\Classes). Elsewhere a small stand-in: one INI file, kept
// in UTF-8, with one section per key path ("[HKEY_CLASSES_ROOT\Software\X\S]") and one line
// per value:
// "name=sz:text" for a string value, "name=expand_sz:text" for one whose %VARIABLE% references
// are expanded when read. A value named "" (a key's default value) is kept under the name "@".
// Key paths and value names compare case-insensitively (ASCII letters), as the registry's do.
//
// Texts are UTF-8. Nothing throws or prints.
#pragma once

#include <optional>
#include <string>

namespace qinghe::platform {

enum class RegistryValueType { String, ExpandString };

// The per-user folder of the program's own files: %APPDATA%\qinghe on Windows; elsewhere
// $XDG_CONFIG_HOME/qinghe, or ~/.config/qinghe when that variable is unset, empty or not
// absolute. Not created here.
std::string UserConfigFolder();

#ifndef _WIN32
// The file that holds the keys: UserConfigFolder() + "/HKEY_CLASSES_ROOT.ini".
std::string RegistryFilePath();
#endif

// The text of a string value under subkey ("" is the root itself), with environment references
// expanded for an expandable one (an unset variable's reference stays as written). nullopt when
// the key or value is missing or the value has another type.
std::optional<std::string> RegistryReadString(const std::string& subkey, const std::string& name);

// Sets a string value, creating the key (and the folder and file) when missing. False when the
// file cannot be written or a name cannot be kept in it ("]" in the key path, "=" or a line break
// in the name, a line break in the text).
bool RegistryWriteString(const std::string& subkey, const std::string& name,
                         const std::string& value,
                         RegistryValueType type = RegistryValueType::String);

} // namespace qinghe::platform
