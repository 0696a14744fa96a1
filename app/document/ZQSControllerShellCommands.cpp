// The commands the program and its tests name on the document, done by the page that owns them.
#include "app/document/ZQSController.h"

#include "app/document/conversion/ConversionQueue.h"
#include "app/document/edit/ColourDatabases.h"
#include "app/document/edit/FullScreenController.h"
#include "app/document/export/EditTemplates.h"
#include "app/document/import/ImportFlow.h"

// Passes document commands on to the objects that own the work and does none of it here. The first
// two go through state_.bins, which must exist before either is called, and the rest through the
// parts of projectWindow_. The sender given to findLast is dropped, and both executor setters hand
// on the bare pointer without taking ownership.
void ZQSController::importQuorbeamMov(const QString& path) { state_.bins->importQuorbeamMov(path); }
void ZQSController::findLast(QObject*) { state_.bins->findLast(); }
void ZQSController::updateAllPresets() { projectWindow_.databases().updateAllPresets(); }
void ZQSController::setPipeMainThreadExecutor(qb::platform::Executor* executor)
{
    projectWindow_.conversion().setPipeMainThreadExecutor(executor);
}
void ZQSController::setImportMainThreadExecutor(qb::platform::Executor* executor)
{
    projectWindow_.importFlow().setMainThreadExecutor(executor);
}
void ZQSController::exitFullScreen() { projectWindow_.fullScreen().exitFullScreen(); }
QAction* ZQSController::fullScreenMenuItem() const { return projectWindow_.fullScreen().fullScreenMenuItem(); }
void ZQSController::refreshTemplatesInSheets() { projectWindow_.templates().refreshTemplatesInSheets(); }
