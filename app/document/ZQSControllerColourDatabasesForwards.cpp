// The document's colour database commands, as the program names them: the colour databases do
// the work. The preset tiles share the edit room's selection over the preset list.
#include "app/document/ZQSController.h"

void ZQSController::updateAllPresets() { databases_->updateAllPresets(); }
QItemSelectionModel* ZQSController::presetTileSelection() { return editRoom_->presetSelection(); }
