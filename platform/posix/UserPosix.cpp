#include "platform/User.h"

#include <unistd.h>

namespace qinghe::platform {

bool RunsAsSuperuser() {
    return ::geteuid() == 0;
}

} // namespace qinghe::platform
