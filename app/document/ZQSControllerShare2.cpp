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

// Player

#include "app/import/ZQSConvertItem.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "app/document/AdvancedSettingsSheet.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "platform/notify/NotificationCenter.h"

#include "ui_ZQSProjectDocument.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

void ZQSController::setPlayerSpeedZeroAndPlayButtonPaused()
{
    if (_mediaPlayer) _mediaPlayer->setPlaySpeed(0);
    ui_->_nlePlayPauseButton->setChecked(false);
    if (_playImage) ui_->_nlePlayPauseButton->setIcon(*_playImage);
}

void ZQSController::setMediaSpeedAndNotify(int speed)
{
    // Another window that plays pauses.
    if (speed != 0)
        qb::platform::NotificationCenter::defaultCenter().post("com.zorvi.stopBackgroundPlay", this);
    if (_mediaPlayer) _mediaPlayer->setPlaySpeed(speed);
}

void ZQSController::setInOutPointEnable()
{
    const qb::ReelTimelineSlider* t = ui_->_timeline;
    ui_->_setOutPoint->setEnabled(t->value() != 0);
    ui_->_setInPoint->setEnabled(t->value() != t->maximum());
}

void ZQSController::setInButtonUsed(bool inUsed, bool outUsed)
{
    if (_inBlue && _inGray) ui_->_setInPoint->setIcon(inUsed ? *_inBlue : *_inGray);
    if (_outBlue && _outGray) ui_->_setOutPoint->setIcon(outUsed ? *_outBlue : *_outGray);
    setInOutPointEnable();
}

void ZQSController::setFlipCurrentMovie(bool flipped) { ui_->_movieView->setFlipped(flipped); }

void ZQSController::timeToUpdatePresets()
{
    if (_refreshTimer) _refreshTimer->stop();
}

void ZQSController::setAdvancedSettingsFor(qb::ZQSConvertItem& job, qb::ZQSWorkQueueThumbnail* cell)
{
    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    job.setRemoveFisheye(!sheet->removeFisheye->isHidden() && sheet->removeFisheye->isChecked());
    job.setPreserveHorizontalFov(sheet->preserveHorizontalFov->isChecked());
    job.setFilter420To422(sheet->filter420To422->isChecked());
    job.setConvert601To709(sheet->canon601Source->isChecked());
    job.setDeInterlace(sheet->deInterlace->isChecked() ? 1 : 0);
    if (cell) cell->setMaxValue(job.outPoint() - job.inPoint());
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
