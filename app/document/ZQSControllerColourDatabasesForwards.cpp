// The document's colour database commands, as the program and the tests name them: the colour
// databases do the work.
#include "app/document/ZQSController.h"

void ZQSController::setUpDatabaseControls() { databases_->setUpDatabaseControls(); }
void ZQSController::loadDatabaseMenu() { databases_->loadDatabaseMenu(); }
void ZQSController::exportSidecar() { databases_->exportSidecar(); }
void ZQSController::managePresets() { databases_->managePresets(); }
void ZQSController::updateAllPresets() { databases_->updateAllPresets(); }
