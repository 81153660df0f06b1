#include "platform/Registry.h"

#include "engine/codec/CodePage.h"
#include "platform/FileSystem.h"

#include "platform/PrivateProfile.h"
#include "platform/posix/PosixIo.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace qinghe::platform {

namespace {

constexpr std::string_view kRoot = "HKEY_CLASSES_ROOT";
constexpr std::string_view kStringTag = "sz:";
constexpr std::string_view kExpandTag = "expand_sz:";

std::string SectionFor(const std::string& subkey) {
    return subkey.empty() ? std::string(kRoot) : std::string(kRoot) + "\\" + subkey;
}

std::string NameFor(const std::string& name) {
    return name.empty() ? "@" : name;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return "/";
}

// %NAME% replaced by the variable's value; a reference to an unset variable, and a lone "%",
// stay as written.
std::string ExpandEnvironment(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        std::size_t open = text.find('%');
        std::size_t close =
            open == std::string_view::npos ? std::string_view::npos : text.find('%', open + 1);
        if (close == std::string_view::npos) {
            out += text;
            break;
        }
        out += text.substr(0, open);
        std::string name(text.substr(open + 1, close - open - 1));
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value != nullptr) {
            out += value;
            text.remove_prefix(close + 1);
        } else {
            // Keep the first "%" and look again from the second, which may open a reference.
            out += text.substr(open, close - open);
            text.remove_prefix(close);
        }
    }
    return out;
}

// A new registry file starts with the UTF-8 mark so that it can hold any text.
bool EnsureRegistryFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno == EEXIST;
    }
    bool ok = WriteAll(fd, codec::kUtf8Mark);
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        unlink(path.c_str());
    }
    return ok;
}

} // namespace

std::string UserConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base =
        (config != nullptr && config[0] == '/') ? std::string(config) : HomeFolder() + "/.config";
    return base + "/qinghe";
}

std::string RegistryFilePath() {
    return UserConfigFolder() + "/" + std::string(kRoot) + ".ini";
}

std::optional<std::string> RegistryReadString(const std::string& subkey, const std::string& name) {
    std::optional<std::string> stored =
        ReadProfileValue(RegistryFilePath(), SectionFor(subkey), NameFor(name));
    if (!stored) {
        return std::nullopt;
    }
    std::string_view text = *stored;
    if (text.starts_with(kStringTag)) {
        return std::string(text.substr(kStringTag.size()));
    }
    if (text.starts_with(kExpandTag)) {
        return ExpandEnvironment(text.substr(kExpandTag.size()));
    }
    return std::nullopt;
}

bool RegistryWriteString(const std::string& subkey, const std::string& name,
                         const std::string& value, RegistryValueType type) {
    std::string path = RegistryFilePath();
    if (!EnsureRegistryFile(path)) {
        return false;
    }
    std::string_view tag = type == RegistryValueType::ExpandString ? kExpandTag : kStringTag;
    return WriteProfileString(SectionFor(subkey), NameFor(name), std::string(tag) + value, path);
}

} // namespace qinghe::platform
