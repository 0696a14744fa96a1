#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"

namespace qb::shell {

void Zorvi_Quorbeam_StudioAppDelegate::startDevices() {}

bool Zorvi_Quorbeam_StudioAppDelegate::handles(qb::devices::ArbitrationDelegate::Message) const {
  return false;
}

bool Zorvi_Quorbeam_StudioAppDelegate::handles(qb::devices::ZorviDeviceControllerDelegate::Message) const {
  return false;
}

}  // namespace qb::shell
