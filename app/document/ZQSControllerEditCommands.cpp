// The edit room's editing commands and the undo bookkeeping around drags.
#include "app/document/ZQSController.h"

#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "ui_ZQSProjectDocument.h"

#include <QPushButton>

// A drag on a slider is one change: automatic undo pushes wait for its end.
void ZQSController::handleZVSliderMouseDn() { _autoPushingUndoState = false; }

void ZQSController::handleZVSliderMouseUp()
{
    pushUndoState();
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

void ZQSController::unhideNleVcrViewAndWidgets(bool show)
{
    auto& ui = *ui_;
    QWidget* widgets[] = {_nleSourceTemporalControlOut.data(), UIControlView.data(), ui._nlePlayPauseButton,
                          ui._nleReverseSingleStepFrameButton, ui._nleForwardSingleStepFrameButton,
                          ui._nleFastReverseButton, ui._nleFastForwardButton, ui._nleSplitEntryButton,
                          ui._nlePreviousButton, ui._nleNextButton, ui._inButton, ui._outButton, ui._loopButton};
    for (QWidget* w : widgets) {
        if (!w) continue;
        w->setVisible(show);
        w->setEnabled(show);
    }
}

void ZQSController::importMediaClicked(QObject*) { importEditRoomFiles(); }
