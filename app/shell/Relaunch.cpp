#include "app/shell/Relaunch.h"

namespace qb::shell {

bool relaunch() { return false; }

}  // namespace qb::shell
