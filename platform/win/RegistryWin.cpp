// The registry itself. The keys live under HKEY_CURRENT_USER\Software\Classes, the per-user half
// of HKEY_CLASSES_ROOT that Windows merges into it, which a user may write without being an
// administrator.
#include "platform/Registry.h"

#include <windows.h>

#include "platform/win/WinPath.h"

namespace qinghe::platform {

namespace {

std::wstring KeyPath(const std::string& subkey) {
    std::wstring path = L"Software\\Classes";
    if (!subkey.empty()) {
        path += L"\\" + WideText(subkey);
    }
    return path;
}

} // namespace

std::string UserConfigFolder() {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    const std::string base =
        n > 0 && n < MAX_PATH ? Utf8FromWide(std::wstring_view(buffer, n)) : ".";
    return base + "\\qinghe";
}

std::optional<std::string> RegistryReadString(const std::string& subkey, const std::string& name) {
    const std::wstring key = KeyPath(subkey), value = WideText(name);
    // Expandable values come back expanded (and typed REG_SZ); a reference to an unset variable
    // stays as written. (Asking for RRF_RT_REG_EXPAND_SZ too would make every call fail with
    // ERROR_INVALID_PARAMETER: that type may only be asked for together with RRF_NOEXPAND.)
    const DWORD types = RRF_RT_REG_SZ;
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), types, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), types, nullptr, text.data(),
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(wcsnlen(text.c_str(), text.size()));
    return Utf8FromWide(text);
}

bool RegistryWriteString(const std::string& subkey, const std::string& name,
                         const std::string& value, RegistryValueType type) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(subkey).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring text = WideText(value);
    const DWORD kind = type == RegistryValueType::ExpandString ? REG_EXPAND_SZ : REG_SZ;
    const LONG result = RegSetValueExW(key, WideText(name).c_str(), 0, kind,
                                       reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

} // namespace qinghe::platform
