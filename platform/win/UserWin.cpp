#include "platform/User.h"

namespace qinghe::platform {

bool RunsAsSuperuser() {
    return false;
}

unsigned long EffectiveUserId() {
    return 0;
}

} // namespace qinghe::platform
