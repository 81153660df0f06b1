// Where the program keeps the files of the user who runs it.
#pragma once

#include <string>

namespace qinghe::platform {

// The per-user folder of the program's own files: %APPDATA%\qinghe on Windows; elsewhere
// $XDG_CONFIG_HOME/qinghe, or ~/.config/qinghe when that variable is unset, empty or not
// absolute. Not created here.
std::string UserConfigFolder();

} // namespace qinghe::platform
