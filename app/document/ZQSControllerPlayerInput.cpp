// Keys and mouse on the edit room's player picture and storyboard view.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"
#include "app/document/edit/EditRoomInput.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>

#include <cstdio>

namespace {

using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using Title = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle;
using TrackTitle = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack;
using qb::document::EditRoomKey;

// Values compared with getType() to decide how the edited item may be treated; the cast to the
// matching class is still checked for null.
constexpr unsigned kTitleType = 11;
constexpr unsigned kTrackTitleType = 12;
constexpr unsigned kCodecClipType = 1024;
// Values of playerWindowMouseAction, which says what a left click on the picture does.
constexpr int kMoveTitles = 2;
constexpr int kPickWhiteBalance = 1;

// A missing player or a failed speed query counts as not playing. A negative speed counts as
// playing, since only zero is stopped.
bool playing(QBObjCMediaPlayer* player)
{
    int speed = 0;
    return player && player->getPlaySpeed(&speed) == 0 && speed != 0;
}

}  // namespace

// Turns the mouse position into normalized picture coordinates for the item being edited. It fails
// when the event, visualizer, view or a visual item is missing, or when the engine reports an
// error; *point is written only on success, so callers must test the result first.
bool ZQSController::normalizedImagePoint(QMouseEvent* event, QPointF* point)
{
    auto* item = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual*>(_currentEditItem.get());
    if (!event || !_visualizer || !_mediaPlayerView || !item) return false;
    unsigned width = 0, height = 0;
    double aspect = 1.0;
    if (item->getFrameWidthAndHeight(&width, &height) != 0 || item->getPixelAspectRatio(&aspect) != 0) return false;
    // The picture is mapped in device pixels from the bottom left, as its surface draws.
    const double ratio = _mediaPlayerView->devicePixelRatio();
    const QPointF at = event->position();
    double x = 0, y = 0;
    // Qt counts y from the top in logical pixels, hence the flip and the scaling. In a view 300
    // high with a ratio of 2, a click at (100, 50) is passed on as (200, 500).
    if (_visualizer->windowPointX(at.x() * ratio, (_mediaPlayerView->height() - at.y()) * ratio, width, height, aspect,
                                  &x, &y) != 0)
        return false;
    *point = QPointF(x, y);
    return true;
}

// Playback stops and the edited item is handed back before the delete, because the entry removed
// may be the one being edited. The refresh then redraws the stopped picture without it.
void ZQSController::deleteStoryboardSelection()
{
    setPlayerSpeedZeroAndPlayButtonPaused();
    handBackEditedItem();
    if (UIControl) UIControl->deleteSelected();
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
}

// Reduces the key to its character without modifiers, maps that to an EditRoomKey and calls the
// handler for that command, so keys and buttons share one path. A key with no mapping does
// nothing.
void ZQSController::keyDownEvent(QKeyEvent* event, QObject* recipient)
{
    if (!event) return;
    switch (qb::document::editRoomKey(qb::document::charactersIgnoringModifiers(event->key(), event->text()))) {
    case EditRoomKey::StepBack:
        nleReverseSingleStepFrameButtonHit(nullptr);
        break;
    case EditRoomKey::StepForward:
        nleForwardSingleStepFrameButtonHit(nullptr);
        break;
    case EditRoomKey::PlayPause:
        playPausePressed(recipient);
        break;
    case EditRoomKey::In:
        inButtonHit(recipient);
        break;
    case EditRoomKey::Out:
        outButtonHit(recipient);
        break;
    case EditRoomKey::Split:
        SplitEntryButtonHit(recipient);
        break;
    case EditRoomKey::Slower:
        decrementMediaPlayerSpeed();
        break;
    case EditRoomKey::Faster:
        incrementMediaPlayerSpeed();
        break;
    case EditRoomKey::FullScreen:
        fullScreenMode(this);
        break;
    case EditRoomKey::Delete:
        deleteStoryboardSelection();
        break;
    case EditRoomKey::Stop:
        // Stop also clears the stored speed, which the other pauses in these handlers do not do
        // themselves.
        _playbackSpeed = 0;
        setPlayerSpeedZeroAndPlayButtonPaused();
        break;
    default:
        break;
    }
}

void ZQSController::mouseDownEvent(QMouseEvent* event, QObject* recipient)
{
    // Opens a batch of property changes that mouseUpEvent() closes, so a whole drag falls inside
    // it.
    if (_currentEditItem) _currentEditItem->setIsBatchUpdating(true);
    // A press anywhere stops playback. Dragging depends on this, as mouseMovedEvent() does nothing
    // while the player runs.
    if (playing(_mediaPlayer.get())) setPlayerSpeedZeroAndPlayButtonPaused();
    if (recipient && recipient == UIControlView.data()) ui_->_qbMovClipTable->clearSelection();
    if (recipient && recipient == _mediaPlayerView.data() && _currentEditItem && event) {
        // Qt reports the second press of a double click as MouseButtonDblClick, so it starts
        // neither a drag nor a colour pick.
        if (event->type() != QEvent::MouseButtonPress || event->button() != Qt::LeftButton) return;
        QPointF point;
        if (normalizedImagePoint(event, &point) && qb::document::onPicture(point.x(), point.y())) {
            // Automatic undo states stay off for the gesture; mouseUpEvent() pushes one itself and
            // turns them on again.
            setAutoPushingUndoState(false);
            if (playerWindowMouseAction == kMoveTitles) {
                auto* title = dynamic_cast<Title*>(_currentEditItem.get());
                // A title from the source bin can be dragged as it is. Otherwise the timeline has
                // to find and select an asset under the point, and a nonzero answer means there is
                // nothing to drag.
                const bool binTitle = title && title->representsSourceBinAsset();
                if (!binTitle && (!UIControl || UIControl->clickSelectAssetEditingPlayListSourceVisualAtNormalizedFrameLocationX(
                                                    point.x(), point.y(), int(_visualizer->renderType())) != 0))
                    return;
                playerWindowMouseActionEntryManipulationUnderway = true;
                // The press point is the reference for the first move.
                playerWindowMouseActionEntryManipulationNormalizedImagePointOld = point;
                if (_mediaPlayer) _mediaPlayer->refreshVideo();
            } else if (playerWindowMouseAction == kPickWhiteBalance) {
                if (QGuiApplication::instance()) QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
                double r = 0, g = 0, b = 0, wr = 0, wg = 0, wb = 0;
                // If the colour cannot be read or no balance computed from it, the function leaves
                // with the pick mode still set, so the next click tries again.
                if (!_mediaPlayer || _mediaPlayer->getNormalizedR(&r, &g, &b, point.x(), point.y(), 3, 1, true) != 0 ||
                    QBObjCMediaPlayer::normalizedR(r, g, b, &wr, &wg, &wb) != 0)
                    return;
                // Only a codec clip takes the balance. With another kind of item the pick still
                // ends below.
                if (auto* codec = dynamic_cast<CodecClip*>(_currentEditItem.get());
                    codec && codec->getType() == kCodecClipType) {
                    codec->setValueForKey(qb::Value(wr), "red");
                    codec->setValueForKey(qb::Value(wg), "green");
                    codec->setValueForKey(qb::Value(wb), "blue");
                }
                _mediaPlayer->refreshVideo();
                // A pick is good for one click; after it the mouse moves titles again.
                playerWindowMouseAction = kMoveTitles;
                std::printf("Click:(%0.6f, %0.6f)  RGB:(%0.6f, %0.6f, %0.6f)  WB:(%0.6f, %0.6f, %0.6f)\n", point.x(),
                            point.y(), r, g, b, wr, wg, wb);
            }
        }
    }
    showExportButtonIfAppropriate();
}

void ZQSController::mouseMovedEvent(QMouseEvent* event, QObject* recipient)
{
    if (playing(_mediaPlayer.get())) return;
    showExportButtonIfAppropriate();
    if (!recipient || recipient != _mediaPlayerView.data() || !_currentEditItem) return;
    QPointF point;
    // Only a drag begun by a press on the picture goes on. onPicture() is not asked here, so the
    // drag may pass the picture's edge as long as the position can be mapped.
    if (!normalizedImagePoint(event, &point) || playerWindowMouseAction != kMoveTitles ||
        !playerWindowMouseActionEntryManipulationUnderway)
        return;
    const unsigned type = _currentEditItem->getType();
    if (type == kTitleType || type == kTrackTitleType) {
        Title* title = type == kTrackTitleType ? dynamic_cast<TrackTitle*>(_currentEditItem.get())
                                               : dynamic_cast<Title*>(_currentEditItem.get());
        unsigned width = 0, height = 0;
        double x = 0, y = 0;
        // Leaving here keeps the old reference point, so the next successful move covers the
        // missed distance as well.
        if (!title || title->getFrameWidthAndHeight(&width, &height) != 0 || title->getOrigin(&x, &y) != 0) return;
        const QPointF old = playerWindowMouseActionEntryManipulationNormalizedImagePointOld;
        // The points are normalized, so the frame size goes along with them to work out the new
        // origin.
        const auto moved = qb::document::movedTitleOrigin({x, y}, old.x(), old.y(), point.x(), point.y(), width, height);
        title->setOrigin(moved.x, moved.y);
    }
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
    // Each move applies only the distance since the last one: x positions of 0.2, 0.3 and 0.35
    // give steps of 0.1 and 0.05. Without this update the earlier distance would be added again
    // each time.
    playerWindowMouseActionEntryManipulationNormalizedImagePointOld = point;
}

// Ends the drag, records it for undo and then closes the batch opened by mouseDownEvent(). The
// drag and undo part is for releases on the picture; the batch is closed for any recipient, just
// as any press opens it.
void ZQSController::mouseUpEvent(QMouseEvent*, QObject* recipient)
{
    if (recipient && recipient == _mediaPlayerView.data()) {
        playerWindowMouseActionEntryManipulationUnderway = false;
        playerWindowMouseActionEntryManipulationNormalizedImagePointOld = QPointF(0, 0);
        // One gesture is one undo step.
        if (_playList && _playList->propertiesHaveChanged() && monitorState != 2) pushUndoState();
        // Comes after the push above, so the gesture is recorded before automatic undo states
        // resume.
        setAutoPushingUndoState(true);
    }
    showExportButtonIfAppropriate();
    enableResetALLButtonIfAppropriate();
    if (_currentEditItem) _currentEditItem->setIsBatchUpdating(false);
}

void ZQSController::frameDidChangeForRecpient(QObject* recipient)
{
    if (recipient != _mediaPlayerView.data()) return;
    // The picture follows the view's new size.
    if (_visualizer) _visualizer->updateContext();
    // Follows the context update, so the frame is redrawn for the new size even when playback is
    // stopped.
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
}
