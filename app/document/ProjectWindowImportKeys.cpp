// The import page from the keyboard: Tab walks its controls column by column as the page reads,
// passing over the lists' rows (the arrows walk those), and the lists' chosen rows answer keys as
// they answer the pointer.
#include "app/document/ProjectWindow.h"
#include "app/document/ZQSController.h"

#include "app/document/ListRowKeys.h"
#include "app/uikit/KeyboardFocus.h"
#include "ui_ZQSProjectDocument.h"

namespace qb::document {

void ProjectWindow::setUpImportPageKeys()
{
    auto& ui = ui_;
    for (QTableWidget* list : {ui._sourceClipTable, ui._conversionTable}) list->setTabKeyNavigation(false);
    qb::chainTabOrder({ui._step1, ui._step2, ui._step3,
                       // The clips found, and the buttons under them.
                       ui._sourceClipTable, ui._importFile, ui._removeFromList, ui._clearList,
                       // The chosen clip's picture and its controls, row by row.
                       ui._movieView, ui._timeline, ui._volumeDown, ui._volumeSlider, ui._volumeUp, ui._playPause,
                       ui._setInPoint, ui._setOutPoint, ui._rotateFlip, ui._advancedButton, ui._previousFrame,
                       ui._nextFrame, ui._viewSizeButton, ui._fullScreenButton, ui._formatMP4, ui._formatJPG,
                       ui._formatMOV, ui._fileName, ui._browseDestination, ui._addToConvert,
                       // The conversion list and its buttons.
                       ui._conversionTable, ui._doConversions, ui._doStep2, ui._removeFromWorkList,
                       ui._clearWorkList, ui._clipDetails});
    // Return queues the chosen clips as Add to Convert does; Space plays the one shown.
    new qb::document::ListRowKeys(ui._sourceClipTable, ui._addToConvert, ui._playPause);
    new qb::document::ListRowKeys(ui._conversionTable, nullptr, nullptr);
}

}  // namespace qb::document
