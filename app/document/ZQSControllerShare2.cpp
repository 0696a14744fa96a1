// The least of the window controller's other share that the areas need, each in its block.
#include "app/document/ZQSController.h"

#include "app/document/AdvancedSettingsSheet.h"
#include "app/document/TableCells.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "libs/transcode/QBConversionPipe.h"
#include "platform/notify/NotificationCenter.h"
#include "ui_ZQSProjectDocument.h"

#include <QCheckBox>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <system_error>

// Document state

qb::transcode::ConversionPluginClass* ZQSController::activatePlugin(const std::string& bundle)
{
    return qb::ZQSImportItem::activatePlugin(bundle);
}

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

// Document state: another document's playback stops this one's.
void ZQSController::stopBGMediaPlayerProc(const qb::platform::Notification& note)
{
    if (note.object == this || !_mediaPlayer) return;
    int speed = 0;
    if (_mediaPlayer->getPlaySpeed(&speed) != 0 || speed == 0) return;
    setPlayerSpeedZeroAndPlayButtonPaused();
    _mediaPlayer->clearTitles();
}

// Player

void ZQSController::timeToUpdatePresets()
{
    if (_refreshTimer) _refreshTimer->stop();
}

void ZQSController::playListChangedNofitication(void* storyboard)
{
    setPlayerSpeedZeroAndPlayButtonPaused();
    releaseAssetEditingPlayList();
    // The control already shows the copy it made.
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> copy = QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(
        static_cast<QBMediaPlayerPlayListStoryboard*>(storyboard));
    if (copy) adoptPlayList(std::move(copy), TimelineTakes::AlreadyHolding);
}

void ZQSController::releaseAssetEditingPlayList()
{
    if (_nleSourceTemporalControlOut) _nleSourceTemporalControlOut->clearPlayListAssetEditingWithDelayedRedraw();
    if (_currentEditItem && _playList) _playList->releaseAssetEditingPlayList(_currentEditItem.get());
    _currentEditItem.reset();
}

void ZQSController::cursorChanged(int cursor)
{
    if (!UIControlView) return;
    const Qt::CursorShape shape = cursor == 1                 ? Qt::OpenHandCursor
                                  : cursor == 2 || cursor == 3 ? Qt::SizeHorCursor
                                                               : Qt::ArrowCursor;
    UIControlView->clipView()->setCursor(shape);
}

// Pages

void ZQSController::setPlayControlEnable(bool enabled)
{
    ui_->_rotateFlip->setEnabled(enabled);
    ui_->_timeline->setEnabled(enabled);
    if (enabled) setInOutPointEnable();
}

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

void ZQSController::refreshMedia(QObject*, const QString&)
{
    if (_nleSourceTemporalControlOut) {
        _nleSourceTemporalControlOut->sync();
        _nleSourceTemporalControlOut->update();
    }
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
    if (UIControl) UIControl->visualize();
    setDocumentModified(true);
}

void ZQSController::pushUndoState() { pushUndoStateForcingPush(false); }

// Import
void ZQSController::importMediaClicked(QObject*) { importEditRoomFiles(); }
