// The colour databases: the page made by the window (ProjectWindow) with its widgets, the edit
// room's selection over the preset list, which the preset tiles share, and the edit bin; handed to
// the edit room and its player, which ask it for the tiles; and the refresh the program names.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

using qb::document::ProjectWindow;

void ProjectWindow::makeColourDatabases()
{
    databases_ = std::make_unique<qb::document::ColourDatabases>(
        qb::document::ColourDatabases::Widgets{ui_._databaseChoice, ui_.presetCollectionView, ui_._presetSize,
                                               ui_._resetSplit},
        qb::document::ColourDatabases::Shared{state_.editedItem}, hosts_.page,
        *editRoom_, *state_.bins);
    player_->setPresetTiles(*databases_);
    editRoom_->setPresetTiles(*databases_);
}

void ZQSController::updateAllPresets() { projectWindow_.databases().updateAllPresets(); }
