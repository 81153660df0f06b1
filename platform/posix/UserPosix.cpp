#include "platform/User.h"

#include <unistd.h>

namespace qinghe::platform {

bool RunsAsSuperuser() {
    return ::geteuid() == 0;
}

unsigned long EffectiveUserId() {
    return ::geteuid();
}

} // namespace qinghe::platform
