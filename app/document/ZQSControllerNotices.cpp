// The engine's and the edit room views' notices, handled on the main thread.
#include "app/document/ZQSController.h"

#include "app/document/ControlText.h"
#include "app/document/edit/EditRoomNotices.h"
#include "app/document/ZQSControllerEngineTarget.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerImporterUserData.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "ui_ZQSProjectDocument.h"

#include <QLabel>
#include <QPushButton>
#include <QWindow>

using qb::document::attributedStringFrom;
using qb::document::showAttributedString;

namespace {

// Brings the edit room in line with what the engine and the views report: the play head text,
// playback that stopped, a new storyboard, the cursor, the monitor state and the trim boxes.
// monitorState picks the source: 3 reads the storyboard in _playList, 1 and 2 the item in
// _currentEditItem. A changed trim takes two steps, a notice sent through engineTarget_ and a
// later fulfillment that reads the item again and fills the boxes.
QFont fontOrDefault(const std::unique_ptr<QFont>& font) { return font ? *font : QFont(); }

// Only texts that came back are shown; a box keeps its old text otherwise.
template <class Editor>
void readPoints(Editor* editor, std::optional<std::string>& in, std::optional<std::string>& out)
{
    // Callers pass the result of a dynamic_cast, so an item of another class arrives as null and
    // both texts stay unset.
    if (!editor) return;
    std::string text;
    // Zero means success. The text is copied out before the next call reuses the same string.
    if (editor->getPointIn(&text, 1) == 0) in = text;
    if (editor->getPointOut(&text, 1) == 0) out = text;
}

template <class Editor>
void readDuration(Editor* editor, std::optional<std::string>& out)
{
    std::string text;
    if (editor && editor->getDuration(&text, 1) == 0) out = text;
}

}  // namespace

void ZQSController::nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem()
{
    QBObjCMediaPlayerPlayList* shown = nullptr;
    std::string text;
    // Starts as a failure, so the box changes only after a source was asked and answered with 0.
    // In state 3 without a storyboard nothing is shown; the edit item is not used instead.
    int status = 1;
    if (monitorState == 3 && _playList) {
        status = _playList->getPlayHeadLocation(&text, 1);
        shown = _playList.get();
    } else if ((monitorState == 1 || monitorState == 2) && _currentEditItem) {
        status = _currentEditItem->getPlayHeadLocation(&text, 1);
        shown = _currentEditItem.get();
    }
    if (shown && status == 0)
        showAttributedString(ui_->_nleCurrentPlayHeadTextBox,
                             attributedStringFrom(QString::fromStdString(text), QColor::fromRgbF(1, 1, 1, 0.85f),
                                                  fontOrDefault(_frameTimeFont), Qt::AlignLeft));
    // The preset thumbnails follow once the play head has come to rest.
    restartRefreshTimer();
}

void ZQSController::mediaPlayerPlaybackStoppedInternallyFulfillment()
{
    // The loop flag and the speed decide between playing on and resting; either way next.playHead
    // says where the play head goes.
    const qb::document::PlaybackRestart next = qb::document::playbackStoppedAction(_loopPlayback, _playbackSpeed);
    if (next.restart) {
        _playbackSpeed = next.speed;
        // The play head moves before the speed is set, so playback resumes from the new place and
        // not from where it stopped.
        if (_mediaPlayer) _mediaPlayer->setNormalizedPlayHeadLocation(next.playHead);
        setMediaSpeedAndNotify(_playbackSpeed);
        // Leaves before the button is reset below, so a looping player does not show as paused.
        return;
    }
    if (_mediaPlayer) {
        _mediaPlayer->setNormalizedPlayHeadLocation(next.playHead);
        _mediaPlayer->refreshVideo();
    }
    ui_->_nlePlayPauseButton->setChecked(false);
    showPlayButton(ui_->_nlePlayPauseButton, false);
    // The button is already reset by now, so it is right even when there is no timeline control.
    if (!UIControl) return;
    if (monitorState == 3) UIControl->selectPlayListEntryUnderPlayHead();
    // The selection above may have changed the monitor state.
    if (monitorState == 1) UIControl->playHeadToThresholdScrollConditional(5);
    UIControl->visualize();
}

// `storyboard` must point to a QBMediaPlayerPlayListStoryboard: the static_cast below cannot check
// it.
void ZQSController::playListChangedNofiticationFulfillment(void* storyboard)
{
    if (!storyboard) return;
    setPlayerSpeedZeroAndPlayButtonPaused();
    // No item stays taken out of a storyboard that is about to go.
    if (_currentEditItem) {
        if (_nleSourceTemporalControlOut) _nleSourceTemporalControlOut->clearPlayListAssetEditingWithDelayedRedraw();
        // These calls need the item, so they come before the reset: the trim bar lets go, the play
        // head notices end, the storyboard takes its item back. loadClipSettings follows the reset
        // and so finds no current item.
        if (engineTarget_) _currentEditItem->removeFrameIndexPlayHeadLocationNotificationRequest(engineTarget_);
        if (_playList) _playList->releaseAssetEditingPlayList(_currentEditItem.get());
        _currentEditItem.reset();
        loadClipSettings();
    }

    // The control made the new storyboard and already shows it; the wrapper owns it from here.
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next =
        QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(static_cast<QBMediaPlayerPlayListStoryboard*>(storyboard));
    if (!next) return;
    // The control draws this storyboard: it must stay alive even if the player will not take it.
    adoptPlayListEvenIfThePlayerRefuses(next, TimelineTakes::AlreadyHolding);
    _templateLocked = next->isTemplateLocked();

    unsigned rate = 0, scale = 0;
    // The look-ahead settings change only when the storyboard gives its rate and scale (status 0)
    // and renderLookAheadFor has an answer for them; otherwise the player keeps the ones it had.
    if (_mediaPlayer && next->getPlayRateAndPlayScale(&rate, &scale) == 0) {
        if (const auto ahead = qb::document::renderLookAheadFor(rate, scale)) {
            _mediaPlayer->setAsyncRenderPipelineQueueDepth(ahead->queueDepth);
            _mediaPlayer->setImageManagerTargetImageQuantity(ahead->imageTarget);
            _mediaPlayer->setAsyncFailureCancelThreshold(ahead->cancelThreshold);
        }
    }
    // Only state 3 shows the storyboard, so in the other states the controls and the picture are
    // left alone.
    if (monitorState == 3) {
        setMediaPlayerControlsEnabled(true, false);
        if (_mediaPlayer) _mediaPlayer->refreshVideo();
    }
    showExportButtonIfAppropriate();
}

void ZQSController::cursorChanged(int cursor)
{
    if (!UIControlView) return;
    // Cursor 1 is the open hand, 2 and 3 share the sideways arrows, and any other number, 0
    // included, gives the plain arrow.
    const Qt::CursorShape shape = cursor == 1                 ? Qt::OpenHandCursor
                                  : cursor == 2 || cursor == 3 ? Qt::SizeHorCursor
                                                               : Qt::ArrowCursor;
    UIControlView->clipView()->setCursor(shape);
}

void ZQSController::setQuorbeamMetadataToDefault()
{
    // Only items of type 1024 go further; the cast below then checks the class as well.
    if (!_currentEditItem || _currentEditItem->getType() != 1024) return;
    // The panels go back to their defaults first, without asking.
    resetALLToolPanelValuesToDefaults(false);
    auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(
        _currentEditItem.get());
    if (!codec) return;
    qb::corrections::ZV_QBMetadataStateParser* state = codec->metadataStateParser();
    // The panels have been reset by this point, so an item without camera metadata still ends up
    // with default panels, but its own state is not reloaded.
    if (!state || !state->cameraMetaData()) return;
    const auto camera = state->cameraMetaData()->metaDataData();
    if (!camera) return;
    const std::unique_ptr<QBObjCMediaPlayerImporterUserData> userData =
        QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(&*camera);
    if (!userData) return;
    codec->setImporterUserData(userData.get());
    codec->metadataStateHasChanged(true);
    codec->setImporterUserDataIsTrivial();
    state->loadFromCurrent();
    // The redraws come last, once the state has loaded the new values.
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
    if (UIControl) UIControl->visualizeWithBackPlateRefresh();
}

void ZQSController::refreshMediaPlayerVideo_NSScrollViewPlayListUIControlOpenGLDelegate()
{
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
}

void ZQSController::updateMonitorState_NSScrollViewPlayListUIControlOpenGLDelegate(int state)
{
    updateMonitorState(state);
}

// Does more than the scroll view's version above: it also redraws the picture and reports the
// view's frame as changed.
void ZQSController::updateMonitorState_SourceTemporalControlAppDelegate(int state)
{
    updateMonitorState(state);
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
    // The picture is redrawn at the view's size, which the new state may have changed.
    if (_mediaPlayerView) frameDidChangeForRecpient(_mediaPlayerView);
}

void ZQSController::sourcePropertiesUpdated_SourceTemporalControlAppDelegate()
{
    // Always on a later pass of the event loop: the trim bar and the in and out commands call
    // this from inside their own updates.
    mainThread();
    // Needs no null test, because mainThread() has just made the target.
    engineTarget_->sourcePropertiesUpdated_SourceTemporalControlAppDelegate();
}

void ZQSController::sourcePropertiesUpdatedFulfillment_SourceTemporalControlAppDelegate()
{
    QBObjCMediaPlayerPlayListAssetEditingStoryboard* item = _currentEditItem.get();
    // This runs on a later pass, and the item may have been let go since the notice was sent.
    if (!item) return;
    const unsigned type = item->getType();
    std::optional<std::string> in, out;
    switch (qb::document::trimBoxesForItemType(type)) {
    case qb::document::TrimBoxes::InAndOut:
        if (type == 15) {
            // The trim bar changed the sound's trim, whatever the boxes show.
            setDocumentModified(true);
            readPoints(dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio*>(item), in, out);
        } else {
            readPoints(dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(item), in, out);
        }
        break;
    case qb::document::TrimBoxes::DurationOnly:
        // Type 17 is a transition; other items with only a duration are read as variable length
        // sources. The duration goes into the out box, and the in box keeps its text.
        if (type == 17)
            readDuration(dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual*>(item), out);
        else
            readDuration(dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength*>(item),
                         out);
        break;
    case qb::document::TrimBoxes::None:
        break;
    }
    const QColor grey = QColor::fromRgbF(0.35f, 0.35f, 0.35f, 1);
    const QFont font = fontOrDefault(_inOutFont);
    // The pairs point at the optionals, so a text that was not read leaves its box as it was.
    for (auto [text, box] : {std::pair(&in, ui_->_inTextBox), std::pair(&out, ui_->_outTextBox)})
        if (*text)
            showAttributedString(box, attributedStringFrom(QString::fromStdString(qb::document::trimBoxText(**text)),
                                                           grey, font, Qt::AlignLeft));
}
