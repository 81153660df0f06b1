// Who the program runs as, where that changes what it should do.
#pragma once

namespace qinghe::platform {

// True when the process runs as the superuser (effective user id 0), whom no permission bit
// stops: a folder writable to it says nothing about whose folder it is. Always false on Windows,
// where an administrator is asked no differently from other users.
bool RunsAsSuperuser();

// The user the process acts as, as FileIdentity::owner names users (0 on Windows, where
// FileIdentity has no owner).
unsigned long EffectiveUserId();

} // namespace qinghe::platform
