#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"

namespace qb::shell {

void Zorvi_Quorbeam_StudioAppDelegate::startVersionCheck() {}

}  // namespace qb::shell
