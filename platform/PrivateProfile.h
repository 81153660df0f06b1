// Reading and writing keys of INI files ("private profiles"), the way Windows reads hand-edited
// settings files.
//
// Texts passed in and returned are UTF-8. The file holds code page 936 bytes, or UTF-8 / UTF-16
// when it starts with that byte-order mark; it is read and written back in its own encoding, and
// a new file is written in code page 936.
//
// Reading: section and key names compare case-insensitively (ASCII letters) after trimming blanks;
// the first of duplicate sections or keys wins (later duplicates are not merged); lines starting
// with ";" are comments ("#" is not); blanks around a value are dropped and one pair of matching
// double or single quotes around it is removed; a value is cut to its first 10239 bytes in the
// file's encoding, never inside a character.
//
// Writing: an existing key is rewritten in place, every other line kept in its order; a new key
// goes after the last line of its section, a new section at the end of the file; lines end in
// CR LF. The new content is written to a file beside the old one and renamed over it, so a failed
// write leaves the old file as it was. The file's permission bits are kept. Writers of one file
// take turns (ProfileLock, a lock file beside it while a write lasts), so that processes saving
// at once keep each other's keys.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qinghe::platform {

// Longest value a read gives back, in bytes of the file's encoding.
inline constexpr std::size_t kProfileValueLimit = 10239;

// The value of key in section, or nullopt when the file, the section or the key is absent.
// Names are trimmed of blanks (bytes up to 0x20) first; an empty name finds nothing.
std::optional<std::string> ReadProfileValue(const std::string& filePath, const std::string& section,
                                            const std::string& key);

// The value of key in section, defaultValue when it is absent. When the file path, section or key
// is empty after skipping leading blanks the result is the empty text, whatever the default.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& filePath);

// Writes key=value into section, creating the file and the section when needed; an empty value
// gives "key=". Returns false and changes nothing when the file cannot be written (missing or
// read-only folder, read-only file, full disk), when a name is empty, when the text would break
// the file's structure (a CR, LF or zero byte anywhere, "=" in the key or a key starting with ";"
// or "[", "]" in the section), or when the file's encoding cannot hold a character of it.
bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::string& value, const std::string& filePath);

} // namespace qinghe::platform
