#include "settings/ConfigStore.h"

#include "platform/FileSystem.h"
#include "platform/PrivateProfile.h"

#include <filesystem>
#include <string_view>

namespace qinghe::settings {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kStoredLineBreak = "┊*┊";
constexpr std::string_view kTrue = "真";
constexpr std::string_view kFalse = "假";

// text with every occurrence of `from` replaced by `to`, left to right (in UTF-8 a match can
// only start where a character starts).
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

} // namespace

void ConfigStore::Open(const std::string& path, const std::optional<std::string>& section) {
    filePath_ = path;
    if (section) {
        SetSection(*section);
    }
}

void ConfigStore::SetSection(const std::string& section) {
    sectionName_ = section;
}

std::string ConfigStore::ReadStored(const std::string& key, const std::string& defaultValue) const {
    return platform::ReadProfileString(sectionName_, key, defaultValue, filePath_);
}

bool ConfigStore::WriteStored(const std::string& key, const std::string& stored) const {
    return platform::WriteProfileString(sectionName_, key, stored, filePath_);
}

bool ConfigStore::WriteText(const std::string& key, const std::string& value) const {
    return WriteStored(key, ReplaceAll(value, kLineBreak, kStoredLineBreak));
}

std::string ConfigStore::ReadText(const std::string& key, const std::string& defaultValue) const {
    std::string raw = ReadStored(key, ReplaceAll(defaultValue, kLineBreak, kStoredLineBreak));
    return ReplaceAll(std::move(raw), kStoredLineBreak, kLineBreak);
}

bool ConfigStore::WriteBool(const std::string& key, bool value) const {
    return WriteStored(key, std::string(value ? kTrue : kFalse));
}

bool ConfigStore::ReadBool(const std::string& key, bool defaultValue) const {
    return ReadStored(key, std::string(defaultValue ? kTrue : kFalse)) == kTrue;
}

std::string RunDirectory() {
    const std::filesystem::path folder = platform::PathOf(platform::ProgramPath()).parent_path();
    return folder.empty() ? std::string(".") : platform::Utf8Of(folder);
}

} // namespace qinghe::settings
