// The program's settings store: typed values kept as texts under the keys of one current section
// of an INI file (code page 936 on disk). No widgets: the window keeps its own choices.
//
// Every text in this interface is UTF-8; the conversion to the file's encoding happens at the file.
// Stored forms: texts with each CR LF as "┊*┊", booleans as "真"/"假". Nothing here throws, prints
// or shows a message: writers return a success flag, readers fall back to their default.
#pragma once

#include <optional>
#include <string>

namespace qinghe::settings {

class ConfigStore {
public:
    // path: the INI file (native path). A section passed (an empty one included) is selected;
    // without one the section stays as it was. With no file or no section every read gives the
    // empty text and every write fails.
    void Open(const std::string& path, const std::optional<std::string>& section = {});
    // Selects the section every key is looked up in.
    void SetSection(const std::string& section);

    // Stores value with every CR LF as "┊*┊". False when the write failed and when the value
    // cannot be stored as it is: a lone CR or LF, or (code page 936 file) a character the file's
    // encoding lacks; nothing is stored then.
    bool WriteText(const std::string& key, const std::string& value) const;
    // The stored text with every "┊*┊" as CR LF; defaultValue when the key is absent. A key
    // present with an empty value gives the empty text.
    std::string ReadText(const std::string& key, const std::string& defaultValue = {}) const;

    // "真" or "假".
    bool WriteBool(const std::string& key, bool value) const;
    // True exactly when the stored text is "真" (so "1", "true" and "" read as false).
    bool ReadBool(const std::string& key, bool defaultValue = false) const;

    const std::string& filePath() const { return filePath_; }
    const std::string& sectionName() const { return sectionName_; }

private:
    // The raw stored text of key (no form conversion), or defaultValue when it is absent.
    std::string ReadStored(const std::string& key, const std::string& defaultValue) const;
    bool WriteStored(const std::string& key, const std::string& stored) const;

    std::string filePath_;
    std::string sectionName_;
};

// The folder that holds the executable, without a trailing "/"; "." when it cannot be found.
std::string RunDirectory();

} // namespace qinghe::settings
