// The document's side of full screen: the page made with its widgets, the player's keys, the edit
// bin, the import preview and the edit room's panels, and handed to the pages made before it that
// ask whether it is on; what it asks of the window (FullScreenHost); the two commands the shell
// names.
#include "app/document/ZQSController.h"

#include "app/document/edit/EditRoomPlayer.h"
#include "app/document/edit/FullScreenController.h"
#include "ui_ZQSProjectDocument.h"

void ZQSController::makeFullScreenPage()
{
    Ui::ZQSProjectDocument& ui = *ui_;
    fullScreen_ = std::make_unique<qb::document::FullScreenController>(
        qb::document::FullScreenController::Widgets{ui._mediaPlayerView, ui._qbMovScrollView, ui._nleGradientWindow,
                                                    ui._qtScrollView, ui._fullScreenButton,
                                                    ui._timelineFullScreenButton, ui._viewSizeButton,
                                                    ui._nleViewSizeButton},
        qb::document::FullScreenController::Shared{*window_, _currentEditItem, importPanel_->currentSourceItem(),
                                                   bins_->editBinCells(), player_->engine()},
        static_cast<qb::document::ProjectPageHost&>(*this), static_cast<qb::document::FullScreenHost&>(*this),
        *player_, *bins_, *importPanel_, *editRoom_);
    // The pages made before full screen ask it whether it is on.
    player_->setFullScreen(*fullScreen_);
    editRoom_->setFullScreen(*fullScreen_);
    bins_->setFullScreen(*fullScreen_);
}

void ZQSController::exitFullScreen() { fullScreen_->exitFullScreen(); }
QAction* ZQSController::fullScreenMenuItem() const { return fullScreen_->fullScreenMenuItem(); }

// ---- What full screen asks of the window

