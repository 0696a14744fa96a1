// Keys and mouse on the edit room's player picture and storyboard view.
#include "app/document/edit/EditRoomPlayer.h"

#include "app/document/BinTableModel.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/EditBin.h"
#include "app/document/edit/EditRoomPlayerHost.h"
#include "app/document/edit/EditedItemPoints.h"
#include "app/document/edit/FullScreenMode.h"
#include "app/document/SharedAcrossThreads.h"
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
using qb::document::kCodecClipItem;
using qb::document::kTitleItem;
using qb::document::kTrackTitleItem;

// A null player or a failed speed read counts as not playing. Reverse play counts as playing,
// since only a speed of zero is treated as stopped.
bool playing(QBObjCMediaPlayer* player)
{
    int speed = 0;
    return player && player->getPlaySpeed(&speed) == 0 && speed != 0;
}

}  // namespace

namespace qb::document {

// Turns a mouse position in the picture view into a point on the edited item's frame. It fails
// without an event, a visualizer, a picture view or a visual item being edited, and then leaves
// *point untouched, so callers must check the result first.
bool EditRoomPlayer::normalizedImagePoint(QMouseEvent* event, QPointF* point)
{
    auto* item = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual*>(s_.currentEditItem.get());
    if (!event || !engine_.visualizer || !engine_.pictureView || !item) return false;
    unsigned width = 0, height = 0;
    double aspect = 1.0;
    // The engine's calls return 0 for success, so either one failing means there is no frame to
    // map onto.
    if (item->getFrameWidthAndHeight(&width, &height) != 0 || item->getPixelAspectRatio(&aspect) != 0) return false;
    // The picture is mapped in device pixels from the bottom left, as its surface draws.
    const double ratio = engine_.pictureView->devicePixelRatio();
    const QPointF at = event->position();
    double x = 0, y = 0;
    // Qt counts y from the top in logical pixels, so y is flipped before scaling. With a view 300
    // high and a ratio of 2, a press at (100, 50) is passed on as (200, 500).
    if (engine_.visualizer->windowPointX(at.x() * ratio, (engine_.pictureView->height() - at.y()) * ratio, width, height, aspect,
                                  &x, &y) != 0)
        return false;
    *point = QPointF(x, y);
    return true;
}

// Playback stops and the entry taken out for editing goes back before the timeline deletes, so the
// deletion works on a storyboard that has its entry again. The refresh then redraws the picture
// without what was removed.
void EditRoomPlayer::deleteStoryboardSelection()
{
    host_.setPlayerSpeedZeroAndPlayButtonPaused();
    playerHost_.handBackEditedItem();
    if (engine_.timeline) engine_.timeline->deleteSelected();
    if (engine_.mediaPlayer) engine_.mediaPlayer->refreshVideo();
}

// Turns the key's characters into a command through editRoomKey and runs it. The recipient matters
// only to play/pause, which passes it on, and to the previous and next cell keys; a key with no
// command does nothing.
void EditRoomPlayer::keyDownEvent(QKeyEvent* event, QObject* recipient)
{
    if (!event) return;
    switch (editRoomKey(charactersIgnoringModifiers(event->key(), event->text()))) {
    case EditRoomKey::StepBack:
        host_.singleStepFrame(false);
        break;
    case EditRoomKey::StepForward:
        host_.singleStepFrame(true);
        break;
    case EditRoomKey::PlayPause:
        host_.playPausePressed(recipient);
        break;
    case EditRoomKey::In:
        editRoom_->inButtonHit();
        break;
    case EditRoomKey::Out:
        editRoom_->outButtonHit();
        break;
    case EditRoomKey::Split:
        splitEntry();
        break;
    case EditRoomKey::AddDissolve:
        addDissolve();
        break;
    case EditRoomKey::PreviousCell:
    case EditRoomKey::NextCell:
        // The storyboard's own keys: on the picture the arrows go through the edit bin.
        if (recipient && recipient == engine_.storyboardView.data())
            moveToEditPoint(editRoomKey(charactersIgnoringModifiers(event->key(), event->text())) == EditRoomKey::NextCell);
        break;
    case EditRoomKey::Slower:
        decrementMediaPlayerSpeed();
        break;
    case EditRoomKey::Faster:
        incrementMediaPlayerSpeed();
        break;
    case EditRoomKey::LeaveFullScreen:
        // Escape only ever leaves: outside full screen it has nothing to do.
        fullScreen_->leaveFullScreenWithEscape();
        break;
    case EditRoomKey::Delete:
        deleteStoryboardSelection();
        break;
    case EditRoomKey::Stop:
        stopPlayer();
        break;
    default:
        break;
    }
}

// Starts a gesture that mouseMovedEvent continues and mouseUpEvent ends. Batch updating, and on
// the picture the automatic undo states, are switched here and switched back only on release, so
// the early returns below rely on that release arriving.
void EditRoomPlayer::mouseDownEvent(QMouseEvent* event, QObject* recipient)
{
    if (s_.currentEditItem) s_.currentEditItem->setIsBatchUpdating(true);
    if (playing(engine_.mediaPlayer.get())) host_.setPlayerSpeedZeroAndPlayButtonPaused();
    if (recipient && recipient == engine_.storyboardView.data()) editBin_.clearEditBinSelection();
    if (recipient && recipient == engine_.pictureView.data() && s_.currentEditItem && event) {
        // Only a plain left press goes on: a double click arrives as another event type and stops
        // here.
        if (event->type() != QEvent::MouseButtonPress || event->button() != Qt::LeftButton) return;
        QPointF point;
        if (normalizedImagePoint(event, &point) && onPicture(point.x(), point.y())) {
            playerHost_.setAutoPushingUndoState(false);
            if (engine_.mouseAction == PlayerEngine::kMoveTitles) {
                auto* title = dynamic_cast<Title*>(s_.currentEditItem.get());
                const bool binTitle = title && title->representsSourceBinAsset();
                QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL* timeline = engine_.timeline.get();
                // A title that stands for a source bin asset can be dragged straight away.
                // Anything else must first be hit in the timeline at this point; when the call
                // reports a miss, titleMoveUnderway_ stays unset and later moves drag nothing.
                if (!binTitle &&
                    (!timeline || timeline->clickSelectAssetEditingPlayListSourceVisualAtNormalizedFrameLocationX(
                                      point.x(), point.y(), int(engine_.visualizer->renderType())) != 0))
                    return;
                titleMoveUnderway_ = true;
                // The drag is measured from here: the first move is taken relative to the press,
                // not to the title's origin.
                titleMoveLastPoint_ = point;
                if (engine_.mediaPlayer) engine_.mediaPlayer->refreshVideo();
            } else if (engine_.mouseAction == PlayerEngine::kPickWhiteBalance) {
                if (QGuiApplication::instance()) QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
                double r = 0, g = 0, b = 0, wr = 0, wg = 0, wb = 0;
                QBObjCMediaPlayer* player = engine_.mediaPlayer.get();
                // When the colour can't be read or turned into balance values, the pick mode stays
                // on and the next press tries again.
                if (!player || player->getNormalizedR(&r, &g, &b, point.x(), point.y(), 3, 1, true) != 0 ||
                    QBObjCMediaPlayer::normalizedR(r, g, b, &wr, &wg, &wb) != 0)
                    return;
                // Only a codec clip takes the three balance values. With another kind of item the
                // press changes no values but still ends the pick mode below.
                if (auto* codec = dynamic_cast<CodecClip*>(s_.currentEditItem.get());
                    codec && codec->getType() == kCodecClipItem) {
                    codec->setValueForKey(qb::Value(wr), "red");
                    codec->setValueForKey(qb::Value(wg), "green");
                    codec->setValueForKey(qb::Value(wb), "blue");
                }
                engine_.mediaPlayer->refreshVideo();
                // A pick lasts for one successful press; after it, presses select and move titles
                // again.
                engine_.mouseAction = PlayerEngine::kMoveTitles;
                std::printf("Click:(%0.6f, %0.6f)  RGB:(%0.6f, %0.6f, %0.6f)  WB:(%0.6f, %0.6f, %0.6f)\n", point.x(),
                            point.y(), r, g, b, wr, wg, wb);
            }
        }
    }
    host_.showExportButtonIfAppropriate();
}

// Drags the title grabbed by mouseDownEvent. Unlike the press, a move isn't tested with onPicture,
// so a drag may go on past the picture's edge as long as the point can still be mapped.
void EditRoomPlayer::mouseMovedEvent(QMouseEvent* event, QObject* recipient)
{
    if (playing(engine_.mediaPlayer.get())) return;
    host_.showExportButtonIfAppropriate();
    if (!recipient || recipient != engine_.pictureView.data() || !s_.currentEditItem) return;
    QPointF point;
    if (!normalizedImagePoint(event, &point) || engine_.mouseAction != PlayerEngine::kMoveTitles ||
        !titleMoveUnderway_)
        return;
    const unsigned type = s_.currentEditItem->getType();
    if (type == kTitleItem || type == kTrackTitleItem) {
        // Both casts end in a Title pointer; one that doesn't match the reported type gives null
        // and is caught by the check below.
        Title* title = type == kTrackTitleItem ? dynamic_cast<TrackTitle*>(s_.currentEditItem.get())
                                               : dynamic_cast<Title*>(s_.currentEditItem.get());
        unsigned width = 0, height = 0;
        double x = 0, y = 0;
        if (!title || title->getFrameWidthAndHeight(&width, &height) != 0 || title->getOrigin(&x, &y) != 0) return;
        const QPointF old = titleMoveLastPoint_;
        // Each move shifts the current origin by the step since the last handled point, with the
        // frame size given for the conversion.
        const auto moved = movedTitleOrigin({x, y}, old.x(), old.y(), point.x(), point.y(), width, height);
        title->setOrigin(moved.x, moved.y);
    }
    if (engine_.mediaPlayer) engine_.mediaPlayer->refreshVideo();
    // Updated only after a handled move: if the title's size or origin couldn't be read, the next
    // move covers the skipped distance too.
    titleMoveLastPoint_ = point;
}

// Ends what mouseDownEvent began. The drag and undo state are reset only for a release on the
// picture, while batch updating ends for any recipient.
void EditRoomPlayer::mouseUpEvent(QMouseEvent*, QObject* recipient)
{
    if (recipient && recipient == engine_.pictureView.data()) {
        titleMoveUnderway_ = false;
        titleMoveLastPoint_ = QPointF(0, 0);
        // One gesture is one undo step.
        if (s_.playList && s_.playList->propertiesHaveChanged() && s_.monitorState != MonitorState::EditBinClip)
            host_.pushUndoStateForcingPush(false);
        // Comes after the push above, so the gesture's own undo state is stored before automatic
        // ones start again.
        playerHost_.setAutoPushingUndoState(true);
    }
    host_.showExportButtonIfAppropriate();
    editRoom_->enableResetALLButtonIfAppropriate();
    if (s_.currentEditItem) s_.currentEditItem->setIsBatchUpdating(false);
}

// The visualizer's context is updated before the refresh, so the frame is drawn for the new size.
// Other recipients are ignored.
void EditRoomPlayer::frameDidChangeForRecipient(QObject* recipient)
{
    if (recipient != engine_.pictureView.data()) return;
    // The picture follows the view's new size.
    if (engine_.visualizer) engine_.visualizer->updateContext();
    if (engine_.mediaPlayer) engine_.mediaPlayer->refreshVideo();
}

// Takes the same path as a resize by naming the picture view as the recipient; without a view
// nothing happens.
void EditRoomPlayer::redrawPicture()
{
    if (auto* picture = pictureView()) frameDidChangeForRecipient(picture);
}

}  // namespace qb::document
