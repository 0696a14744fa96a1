#include "app/shell/LaunchWindowController.h"

namespace qb::shell {

LaunchWindowController::LaunchWindowController() = default;

LaunchWindowController& LaunchWindowController::sharedInstance() {
  static LaunchWindowController* controller = new LaunchWindowController;
  return *controller;
}

int LaunchWindowController::runModal() { return -1; }

}  // namespace qb::shell
