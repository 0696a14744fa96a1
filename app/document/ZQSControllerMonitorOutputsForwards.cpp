// The document's view mode commands and questions, as the tests name them: the monitor outputs
// do the work.
#include "app/document/ZQSController.h"

using qb::document::MonitorOutputs;

// Passes the document's view mode calls on unchanged and returns the answers. Calls made through
// monitorOutputs_ need that object to have been made first.
int ZQSController::primaryViewTag() const { return monitorOutputs_->primaryViewTag(); }
int ZQSController::secondaryViewTag() const { return monitorOutputs_->secondaryViewTag(); }
// Asked of the class and not of the object, so this and renderTypeFromTag can answer while
// monitorOutputs_ is still empty.
int ZQSController::playerTypeFromTag(int tag) { return MonitorOutputs::playerTypeFromTag(tag); }
int ZQSController::renderTypeFromTag(int tag) { return MonitorOutputs::renderTypeFromTag(tag); }
void ZQSController::setPrimaryViewModeTo(int tag) { monitorOutputs_->setPrimaryViewModeTo(tag); }
// The sender goes along untouched; telling which control it is, or whether it is null, is left to
// the monitor outputs.
void ZQSController::viewModeChanged(QObject* sender) { monitorOutputs_->viewModeChanged(sender); }
void ZQSController::displayFormatChanged() { monitorOutputs_->displayFormatChanged(); }
void ZQSController::didChangeScreenParameters() { monitorOutputs_->didChangeScreenParameters(); }
void ZQSController::windowDidChangeScreen() { monitorOutputs_->windowDidChangeScreen(); }
void ZQSController::stopViewModeNotices() { monitorOutputs_->stopViewModeNotices(); }
qb::QBOpenGLView* ZQSController::secondScreenWindow() const { return monitorOutputs_->secondScreenWindow(); }
bool ZQSController::secondScreenCoversFirstScreen() const { return monitorOutputs_->secondScreenCoversFirstScreen(); }
