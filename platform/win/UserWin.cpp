#include "platform/User.h"

namespace qinghe::platform {

bool RunsAsSuperuser() {
    return false;
}

} // namespace qinghe::platform
