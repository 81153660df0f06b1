#include "platform/UserFolders.h"

#include <windows.h>

#include "platform/win/WinPath.h"

namespace qinghe::platform {

std::string UserConfigFolder() {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
    const std::string base =
        n > 0 && n < MAX_PATH ? Utf8FromWide(std::wstring_view(buffer, n)) : ".";
    return base + "\\qinghe";
}

} // namespace qinghe::platform
