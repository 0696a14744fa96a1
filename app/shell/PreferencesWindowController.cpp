#include "app/shell/PreferencesWindowController.h"

#include "app/shell/ZVQSApplication.h"

namespace qb::shell {

ZVQSPreferencesController::ZVQSPreferencesController() = default;

ZVQSPreferencesController& ZVQSPreferencesController::sharedInstance() {
  static ZVQSPreferencesController* controller = new ZVQSPreferencesController;
  return *controller;
}

int ZVQSPreferencesController::runModal() { return 0; }

void ZVQSApplication::orderFrontPreferencePanel(QObject*) {
  ZVQSPreferencesController::sharedInstance().runModal();
}

}  // namespace qb::shell
