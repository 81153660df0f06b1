#include "settings/ConfigStore.h"

#include "platform/FileSystem.h"
#include "platform/PrivateProfile.h"
#include "platform/Registry.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace qinghe::settings {

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kStoredLineBreak = "┊*┊";
constexpr std::string_view kTrue = "真";
constexpr std::string_view kFalse = "假";

// 31 December 9999 23:59:59.
constexpr DateTime kLatestDateTime = 2958465.0 + 86399.0 / 86400.0;
constexpr std::chrono::sys_days kDateEpoch =
    std::chrono::sys_days{std::chrono::year{1899} / std::chrono::December / std::chrono::day{30}};

// "%.13g", independent of the C locale (which the window toolkit sets from the environment).
std::string FormatNumber(double value) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return std::string(buffer, result.ptr);
}

// Full-width ASCII forms (U+FF01..U+FF5E) and the ideographic space as their ASCII characters.
std::string FoldFullWidth(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        if (i + 2 < text.size() && byte(0) == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) {
            out += ' ';
            i += 2;
        } else if (i + 2 < text.size() && byte(0) == 0xEF && byte(1) == 0xBC && byte(2) >= 0x81 &&
                   byte(2) <= 0xBF) {
            out += static_cast<char>(0x21 + byte(2) - 0x81);
            i += 2;
        } else if (i + 2 < text.size() && byte(0) == 0xEF && byte(1) == 0xBD && byte(2) >= 0x80 &&
                   byte(2) <= 0x9E) {
            out += static_cast<char>(0x60 + byte(2) - 0x80);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The longest leading decimal number: blanks, sign, digits, point and digits, exponent.
double ParseNumber(std::string_view stored) {
    std::string text = FoldFullWidth(stored);
    std::size_t pos = text.find_first_not_of(" \t\n\v\f\r");
    if (pos == std::string::npos) {
        return 0;
    }
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    std::size_t start = pos;
    std::size_t digits = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        ++digits;
    }
    if (pos < text.size() && text[pos] == '.') {
        for (++pos; pos < text.size() && IsDigit(text[pos]); ++pos) {
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    bool negativeExponent = false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t exponent = pos + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            negativeExponent = text[exponent] == '-';
            ++exponent;
        }
        if (exponent < text.size() && IsDigit(text[exponent])) {
            pos = exponent;
            while (pos < text.size() && IsDigit(text[pos])) {
                ++pos;
            }
        }
    }
    double value = 0;
    auto result = std::from_chars(text.data() + start, text.data() + pos, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as 0, as strtod gives them.
        value = negativeExponent ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

std::string FormatDateTime(DateTime value) {
    value = std::isnan(value) ? kEarliestDateTime
                              : std::clamp(value, kEarliestDateTime, kLatestDateTime);
    double dayPart = std::trunc(value);
    long long seconds = std::llround(std::fabs(value - dayPart) * 86400.0);
    long long day = static_cast<long long>(dayPart);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    std::chrono::year_month_day date{kDateEpoch + std::chrono::days{day}};
    int hour = static_cast<int>(seconds / 3600);
    int minute = static_cast<int>(seconds / 60 % 60);
    int second = static_cast<int>(seconds % 60);

    char buffer[96];
    int n = std::snprintf(buffer, sizeof buffer, "%d年%u月%u日", static_cast<int>(date.year()),
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    std::string text(buffer, static_cast<std::size_t>(n));
    if (second != 0) {
        n = std::snprintf(buffer, sizeof buffer, "%d时%d分%d秒", hour, minute, second);
    } else if (minute != 0) {
        n = std::snprintf(buffer, sizeof buffer, "%d时%d分", hour, minute);
    } else if (hour != 0) {
        n = std::snprintf(buffer, sizeof buffer, "%d时", hour);
    } else {
        n = 0;
    }
    return text + std::string(buffer, static_cast<std::size_t>(n));
}

// Year, month, day, hour, minute, second, each after its marker or a separator; fields missing
// at the end are 0. kEarliestDateTime for a text that names no real date and time.
DateTime ParseDateTime(std::string_view text) {
    static constexpr std::string_view kMarkers[] = {"年", "月", "日", "时", "分", "秒"};
    int fields[6] = {};
    std::size_t pos = 0;
    for (int f = 0; f < 6 && pos < text.size(); ++f) {
        std::size_t maxDigits = f == 0 ? 4 : 2;
        std::size_t start = pos;
        while (pos < text.size() && pos - start < maxDigits && IsDigit(text[pos])) {
            fields[f] = fields[f] * 10 + (text[pos] - '0');
            ++pos;
        }
        if (pos == start) {
            return kEarliestDateTime;
        }
        if (pos == text.size()) {
            break;
        }
        std::string_view rest = text.substr(pos);
        if (rest.starts_with(kMarkers[f])) {
            pos += kMarkers[f].size();
            if (f == 5 && pos != text.size()) {
                return kEarliestDateTime;
            }
        } else if (f < 5 &&
                   (std::string_view("-./:").find(rest.front()) != std::string_view::npos ||
                    (f == 2 && rest.front() == ' '))) {
            ++pos;
        } else {
            return kEarliestDateTime;
        }
    }
    using namespace std::chrono;
    year_month_day date{year{fields[0]}, month{static_cast<unsigned>(fields[1])},
                        day{static_cast<unsigned>(fields[2])}};
    if (fields[0] < 100 || !date.ok() || fields[3] > 23 || fields[4] > 59 || fields[5] > 59) {
        return kEarliestDateTime;
    }
    double days = static_cast<double>((sys_days{date} - kDateEpoch).count());
    double fraction = (fields[3] * 3600 + fields[4] * 60 + fields[5]) / 86400.0;
    return days >= 0 ? days + fraction : days - fraction;
}

struct RegistryValue {
    std::string subkey;
    std::string name;
};

// Registry mode: the prefix + key is split at its last "\" into key path and value name.
RegistryValue RegistryValueOf(const std::string& path) {
    std::size_t slash = path.rfind('\\');
    if (slash == std::string::npos) {
        return {std::string(), path};
    }
    return {path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

ConfigStore::~ConfigStore() = default;

std::unique_ptr<ConfigStore> ConfigStore::Clone() const {
    return std::unique_ptr<ConfigStore>(new ConfigStore(*this));
}

void ConfigStore::Open(const std::string& path, const std::optional<std::string>& section,
                       bool registry) {
    filePath_ = path;
    useRegistry_ = registry;
    if (section) {
        SetSection(*section);
    }
}

void ConfigStore::SetSection(const std::string& section) {
    sectionName_ = section;
    if (useRegistry_) {
        registryPrefix_ = filePath_ + "\\" + sectionName_ + "\\";
    }
}

std::string ConfigStore::ReadStored(const std::string& key, const std::string& defaultValue) const {
    if (!useRegistry_) {
        return platform::ReadProfileString(sectionName_, key, defaultValue, filePath_);
    }
    RegistryValue value = RegistryValueOf(registryPrefix_ + key);
    return platform::RegistryReadString(value.subkey, value.name).value_or(defaultValue);
}

bool ConfigStore::WriteStored(const std::string& key, const std::string& stored) const {
    if (!useRegistry_) {
        return platform::WriteProfileString(sectionName_, key, stored, filePath_);
    }
    RegistryValue value = RegistryValueOf(registryPrefix_ + key);
    return platform::RegistryWriteString(value.subkey, value.name, stored);
}

bool ConfigStore::WriteText(const std::string& key, const std::string& value) {
    return WriteStored(key, ReplaceAll(value, kLineBreak, kStoredLineBreak));
}

std::string ConfigStore::ReadText(const std::string& key, const std::string& defaultValue) {
    std::string raw = ReadStored(key, ReplaceAll(defaultValue, kLineBreak, kStoredLineBreak));
    return ReplaceAll(std::move(raw), kStoredLineBreak, kLineBreak);
}

bool ConfigStore::WriteNumber(const std::string& key, double value) {
    return WriteStored(key, FormatNumber(value));
}

double ConfigStore::ReadNumber(const std::string& key, double defaultValue) {
    return ParseNumber(ReadStored(key, FormatNumber(defaultValue)));
}

bool ConfigStore::WriteBool(const std::string& key, bool value) {
    return WriteStored(key, std::string(value ? kTrue : kFalse));
}

bool ConfigStore::ReadBool(const std::string& key, bool defaultValue) {
    return ReadStored(key, std::string(defaultValue ? kTrue : kFalse)) == kTrue;
}

bool ConfigStore::ReadBoolNotFalse(const std::string& key, bool defaultValue) {
    return ReadStored(key, std::string(defaultValue ? kTrue : kFalse)) != kFalse;
}

bool ConfigStore::WriteDateTime(const std::string& key, DateTime value) {
    return WriteStored(key, FormatDateTime(value));
}

DateTime ConfigStore::ReadDateTime(const std::string& key, DateTime defaultValue) {
    return ParseDateTime(ReadStored(key, FormatDateTime(defaultValue)));
}

std::string ConfigStore::DefaultIniPath(const std::string& name, bool useName) const {
    std::string base =
        useName ? name : platform::Utf8Of(platform::PathOf(platform::ProgramPath()).filename());
    if (std::size_t dot = base.rfind('.'); dot != std::string::npos) {
        base.resize(dot);
    }
    return RunDirectory() + "/" + base + ".ini";
}

std::string RunDirectory() {
    const std::filesystem::path folder = platform::PathOf(platform::ProgramPath()).parent_path();
    return folder.empty() ? std::string(".") : platform::Utf8Of(folder);
}

} // namespace qinghe::settings
