// The import panel: made by the window (ProjectWindow) with the widgets it owns and handed the
// conversion queue, the source bin and the edit room's player, which follows its scrub slider; the
// edit side made before it is handed its preview. The import panel does the work.
#include "app/document/ZQSController.h"

#include "app/uikit/ReelTimelineSlider.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

using qb::document::ProjectWindow;

using qb::document::ImportPanel;

void ProjectWindow::makeImportPanel()
{
    Ui::ZQSProjectDocument& ui = ui_;
    importPanel_ = std::make_unique<ImportPanel>(
        ImportPanel::Widgets{ui._movieView,      ui._playPause,       ui._previousFrame,     ui._nextFrame,
                             ui._volumeSlider,   ui._volumeDown,      ui._volumeUp,          ui._setInPoint,
                             ui._setOutPoint,    ui._inPointTC,       ui._outPointTC,        ui._currentFrameTime,
                             ui._rotateFlip,     ui._advancedButton,  ui._browseDestination, ui._destinationPath,
                             ui._fileName,       ui._timeline},
        window_, hosts_.page, hosts_.importPanel,
        *conversion_, *state_.bins, *player_,
        ImportPanel::Shared{state_.bins->sourceItems(), state_.frameTimeFont, state_.inOutFont});
    conversion_->setImportPanel(*importPanel_);
    // The edit side made before the panel asks its preview.
    player_->setImportPreview(*importPanel_);
    editRoom_->setImportPreview(*importPanel_);
}
