// The engine's and the edit room views' notices, handled on the main thread.
#include "app/document/ZQSController.h"

#include "app/timeline/TimelineHostViews.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"

void ZQSController::nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem() {}

void ZQSController::mediaPlayerPlaybackStoppedInternallyFulfillment() { setPlayerSpeedZeroAndPlayButtonPaused(); }

void ZQSController::playListChangedNofiticationFulfillment(void* storyboard)
{
    setPlayerSpeedZeroAndPlayButtonPaused();
    releaseAssetEditingPlayListFulfillment();
    // The control already shows the copy it made.
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> copy = QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(
        static_cast<QBMediaPlayerPlayListStoryboard*>(storyboard));
    if (copy) adoptPlayList(std::move(copy), TimelineTakes::AlreadyHolding);
}

void ZQSController::cursorChanged(int cursor)
{
    if (!UIControlView) return;
    const Qt::CursorShape shape = cursor == 1                 ? Qt::OpenHandCursor
                                  : cursor == 2 || cursor == 3 ? Qt::SizeHorCursor
                                                               : Qt::ArrowCursor;
    UIControlView->clipView()->setCursor(shape);
}

void ZQSController::setQuorbeamMetadataToDefault() {}

void ZQSController::refreshMediaPlayerVideo_NSScrollViewPlayListUIControlOpenGLDelegate()
{
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
}

void ZQSController::updateMonitorState_NSScrollViewPlayListUIControlOpenGLDelegate(int) {}

void ZQSController::updateMonitorState_SourceTemporalControlAppDelegate(int) {}

void ZQSController::sourcePropertiesUpdated_SourceTemporalControlAppDelegate() {}
