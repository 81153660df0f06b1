// What the system's own text files are like, for the choices that follow the system.
#pragma once

namespace qinghe::platform {

// Whether the system's own programs mark UTF-8 and UTF-16 text with a byte-order mark. Windows'
// do (Notepad tells UTF-8 from ANSI by it); elsewhere a mark is a stranger that keeps scripts from
// running and data files from parsing.
#ifdef _WIN32
inline constexpr bool kTextCarriesMark = true;
#else
inline constexpr bool kTextCarriesMark = false;
#endif

} // namespace qinghe::platform
