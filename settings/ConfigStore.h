// The program's settings store: typed values kept as texts under the keys of one current section,
// in an INI file (code page 936 on disk) or in our small file-backed registry. No widgets: the
// window keeps its own choices.
//
// Every text in this interface is UTF-8; the conversion to the file's encoding happens at the file.
// Stored forms: texts with each CR LF as "┊*┊", numbers as "%.13g", booleans as "真"/"假",
// date-times as "2013年7月15日9时5分". Nothing here throws, prints or shows a message: writers
// return a success flag, readers fall back to their default.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qinghe::settings {

// An OLE Automation date: whole days since 30 December 1899, the fraction is the time of day
// (for days before that date the fraction counts forward from the day's start: -1.25 is
// 29 December 1899 06:00).
using DateTime = double;
// 1 January 100 00:00:00, the earliest date-time stored and the value of an unreadable one.
inline constexpr DateTime kEarliestDateTime = -657434.0;

// The polymorphic store. Every operation is virtual and the operations call one another through
// virtual dispatch, so an override of WriteBool changes what a derived store's SaveCheckBox
// stores.
class ConfigStore {
public:
    // Empty: INI mode, no file, no section (every INI read then gives the empty text).
    ConfigStore() = default;
    virtual ~ConfigStore();

    // A new store of the same class with the same file, section, mode and registry prefix.
    virtual std::unique_ptr<ConfigStore> Clone() const;

    // path: the INI file (native path), or in registry mode the key path below HKEY_CLASSES_ROOT.
    // A section passed (an empty one included) is selected through SetSection; without one the
    // section and the registry prefix stay as they were.
    virtual void Open(const std::string& path, const std::optional<std::string>& section = {},
                      bool registry = false);
    // Selects the section every key is looked up in. In registry mode it also rebuilds the prefix
    // path + "\" + section + "\" (in INI mode the prefix is left alone).
    virtual void SetSection(const std::string& section);

    // Stores value with every CR LF as "┊*┊". False when the write failed and when the value
    // cannot be stored as it is: a lone CR or LF, or (code page 936 file) a character the file's
    // encoding lacks; nothing is stored then.
    virtual bool WriteText(const std::string& key, const std::string& value);
    // The stored text with every "┊*┊" as CR LF; defaultValue when the key is absent. A key
    // present with an empty value gives the empty text.
    virtual std::string ReadText(const std::string& key, const std::string& defaultValue = {});

    // "%.13g": 3 is stored as "3", one half as "0.5".
    virtual bool WriteNumber(const std::string& key, double value);
    // The longest leading decimal number after blanks (full-width digits and signs and the
    // ideographic space count as their ASCII forms); 0 for a text without one.
    virtual double ReadNumber(const std::string& key, double defaultValue = 0);

    // "真" or "假".
    virtual bool WriteBool(const std::string& key, bool value);
    // True exactly when the stored text is "真" (so "1", "true" and "" read as false).
    virtual bool ReadBool(const std::string& key, bool defaultValue = false);
    // False exactly when the stored text is "假" (so "1", "true" and "" read as true).
    virtual bool ReadBoolNotFalse(const std::string& key, bool defaultValue = false);

    // Clamped to 1 January 100 .. 31 December 9999, stored as "%d年%d月%d日" followed by
    // "%d时%d分%d秒", "%d时%d分" or "%d时" as far as the seconds, minutes or hours are not 0.
    virtual bool WriteDateTime(const std::string& key, DateTime value);
    // Parses year, month, day, hour, minute, second (each after its marker 年月日时分秒 or one of
    // "-./:", a space also after the day; missing trailing fields are 0). A text that names no
    // real date and time gives kEarliestDateTime.
    virtual DateTime ReadDateTime(const std::string& key, DateTime defaultValue = 0);

    // The program's folder + "/" + base + ".ini", base being name when useName is true, else the
    // executable's file name, cut before its last "." when it has one.
    virtual std::string DefaultIniPath(const std::string& name = {}, bool useName = false) const;

    const std::string& filePath() const { return filePath_; }
    const std::string& sectionName() const { return sectionName_; }
    bool useRegistry() const { return useRegistry_; }
    const std::string& registryPrefix() const { return registryPrefix_; }

protected:
    ConfigStore(const ConfigStore&) = default;
    ConfigStore& operator=(const ConfigStore&) = default;

    // The raw stored text of key (no form conversion), or defaultValue when it is absent.
    std::string ReadStored(const std::string& key, const std::string& defaultValue) const;
    bool WriteStored(const std::string& key, const std::string& stored) const;

private:
    std::string filePath_;
    std::string sectionName_;
    bool useRegistry_ = false;
    std::string registryPrefix_;
};

// text with every occurrence of `from` replaced by `to`, left to right (in UTF-8 a match can
// only start where a character starts).
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// The folder that holds the executable, without a trailing "/"; "." when it cannot be found.
std::string RunDirectory();

} // namespace qinghe::settings
