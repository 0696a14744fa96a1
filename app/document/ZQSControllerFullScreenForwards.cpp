// The document's full-screen commands, as the menus, the shell and the tests name them: the
// full-screen page does the work.
#include "app/document/ZQSController.h"

#include "app/document/edit/EditRoomPlayer.h"
#include "app/document/edit/FullScreenController.h"
#include "app/document/edit/FullScreenKeys.h"
#include "ui_ZQSProjectDocument.h"

using qb::document::floatingPanelIndex;

// Builds the controller that runs full screen and passes each full-screen command straight on to
// it. The controller gets the document's own state in one bundle, callbacks for keys, bin rows,
// the overlay and the player in a second, and the document itself as its page host.
// makeFullScreenPage has to run before the other methods here, because they dereference
// fullScreen_ without a null test. The panel commands share one route and differ just in the name
// they look up with floatingPanelIndex.
void ZQSController::makeFullScreenPage()
{
    // bins_ must exist by now, since editBinCells() is called while the bundle is built. The
    // lambdas hold this and read player_ and monitorOutputs_ when they run, so those two are
    // needed only by the first callback.
    fullScreen_ = std::make_unique<qb::document::FullScreenController>(
        qb::document::FullScreenController::Shared{*ui_, *window_, _isFullScreen, _currentEditItem, _currentSourceItem,
                                                   _panelsAV, _lookPanel, bins_->editBinCells(), _mediaPlayer, _visualizer,
                                                   UIControl, _nleSourceTemporalControlOut, _fullscreenWindow,
                                                   _hudTimeline, _fadeOutTimer, overlayFade_, _hudPanels},
        qb::document::FullScreenController::Links{
            [this](QKeyEvent* event) { keyDown(event); },
            [this] { return bins_->selectedBinRows(ui_->_qbMovClipTable); },
            [this] { showHideChange(); },
            [this] { monitorOutputs_->endWholeScreenPicture(); },
            [this] { player_->orderEditRoomTabs(); },
            [this] { return player_->keyHolder(); },
            [this](QWidget* holder) { player_->giveKeysTo(holder); }},
        static_cast<qb::document::ProjectPageHost&>(*this));
}

void ZQSController::fullScreenMode(QObject*) { fullScreen_->fullScreenMode(); }
void ZQSController::exitFullScreen() { fullScreen_->exitFullScreen(); }
void ZQSController::changeViewSize(QObject* sender) { fullScreen_->changeViewSize(sender); }
// The result of floatingPanelIndex is dereferenced unchecked, so the string has to match a name
// that lookup knows. A renamed panel must change in both places, and the compiler won't notice a
// mismatch.
void ZQSController::showHide3D(QObject*) { fullScreen_->showHidePanel(*floatingPanelIndex("showHide3D")); }
void ZQSController::showHideImageControls(QObject*)
{
    fullScreen_->showHidePanel(*floatingPanelIndex("showHideImageControls"));
}
void ZQSController::showHideTools(QObject*) { fullScreen_->showHidePanel(*floatingPanelIndex("showHideTools")); }
void ZQSController::showHideFramingControls(QObject*)
{
    fullScreen_->showHidePanel(*floatingPanelIndex("showHideFramingControls"));
}
void ZQSController::showHideWorkspaceControls(QObject*)
{
    fullScreen_->showHidePanel(*floatingPanelIndex("showHideWorkspaceControls"));
}
void ZQSController::showHidePrimaryControls(QObject*)
{
    fullScreen_->showHidePanel(*floatingPanelIndex("showHidePrimaryControls"));
}
void ZQSController::showHideLookControls(QObject*)
{
    fullScreen_->showHidePanel(*floatingPanelIndex("showHideLookControls"));
}
void ZQSController::showHideDebayerControls(QObject*)
{
    fullScreen_->showHidePanel(*floatingPanelIndex("showHideDebayerControls"));
}
qb::panels::expandablePanel* ZQSController::floatingPanelSource(int sourcePanel) const
{
    return fullScreen_->floatingPanelSource(sourcePanel);
}
void ZQSController::mouseMoved(QMouseEvent* event) { fullScreen_->mouseMoved(event); }
void ZQSController::scrollWheel(QWheelEvent* event) { fullScreen_->scrollWheel(event); }
void ZQSController::hideOverlays() { fullScreen_->hideOverlays(); }
QAction* ZQSController::fullScreenMenuItem() const { return fullScreen_->fullScreenMenuItem(); }
