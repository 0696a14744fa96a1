#include "app/document/ZQSController.h"

#include "app/import/ZQSImportItem.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

// Document state

qb::transcode::ConversionPluginClass* ZQSController::activatePlugin(const std::string& bundle)
{
    return qb::ZQSImportItem::activatePlugin(bundle);
}

// A drag on a slider is one change: automatic undo pushes wait for its end.
void ZQSController::handleZVSliderMouseDn() { _autoPushingUndoState = false; }

void ZQSController::handleZVSliderMouseUp()
{
    _autoPushingUndoState = true;
    if (monitorState != 2 && UIControl) UIControl->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
}

// During a drag the rescan waits for the mouse-up above.
void ZQSController::handleScanPlayListAndUpdatePlayListPropertiesAsNeeded()
{
    if (_autoPushingUndoState && UIControl) UIControl->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
}

void ZQSController::handleSuspendAutoPushingUndoState() { _autoPushingUndoState = false; }

void ZQSController::handleResumeAutoPushingUndoState() { _autoPushingUndoState = true; }
