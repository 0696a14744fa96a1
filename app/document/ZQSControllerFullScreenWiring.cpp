// Full screen: the page the window (ProjectWindow) makes with its widgets, the player's keys, the
// edit bin, the import preview and the edit room's panels, and handed to the pages made before it
// that ask whether it is on; what it asks of the window (FullScreenHost); the two commands the
// shell names.
#include "app/document/ZQSController.h"

#include "app/document/edit/EditRoomPlayer.h"
#include "app/document/edit/FullScreenController.h"
#include "ui_ZQSProjectDocument.h"

using qb::document::ProjectWindow;

void ProjectWindow::makeFullScreenPage()
{
    Ui::ZQSProjectDocument& ui = ui_;
    fullScreen_ = std::make_unique<qb::document::FullScreenController>(
        qb::document::FullScreenController::Widgets{ui._mediaPlayerView, ui._qbMovScrollView, ui._nleGradientWindow,
                                                    ui._qtScrollView, ui._fullScreenButton,
                                                    ui._timelineFullScreenButton, ui._viewSizeButton,
                                                    ui._nleViewSizeButton},
        qb::document::FullScreenController::Shared{window_, state_.editedItem,
                                                   importPanel_->currentSourceItem(),
                                                   state_.bins->editBinCells(), player_->engine()},
        hosts_.page, hosts_.fullScreen,
        *player_, *state_.bins, *importPanel_, *editRoom_);
    // The pages made before full screen ask it whether it is on.
    player_->setFullScreen(*fullScreen_);
    editRoom_->setFullScreen(*fullScreen_);
    state_.bins->setFullScreen(*fullScreen_);
}

void ZQSController::exitFullScreen() { projectWindow_.fullScreen().exitFullScreen(); }
QAction* ZQSController::fullScreenMenuItem() const { return projectWindow_.fullScreen().fullScreenMenuItem(); }

// ---- What full screen asks of the window

