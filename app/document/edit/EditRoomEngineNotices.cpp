// The engine's and the edit room views' notices, handled on the main thread.
#include "app/document/edit/EditRoom.h"

#include "app/document/edit/EditTransport.h"
#include "app/document/ControlText.h"
#include "app/document/ItemKind.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/edit/EditRoomHost.h"
#include "app/document/export/StoryboardTemplate.h"
#include "app/document/edit/EditRoomNotices.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerImporterUserData.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include <QLabel>
#include <QPushButton>
#include <QWindow>

namespace qb::document {

namespace {

QFont fontOrDefault(const std::unique_ptr<QFont>& font) { return font ? *font : QFont(); }

// Only texts that came back are shown; a box keeps its old text otherwise.
template <class Editor>
void readPoints(Editor* editor, std::optional<std::string>& in, std::optional<std::string>& out)
{
    if (!editor) return;
    std::string text;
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

void EditRoom::nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem()
{
    QBObjCMediaPlayerPlayList* shown = nullptr;
    std::string text;
    int status = 1;
    if (s_.monitorState == MonitorState::Storyboard && s_.storyboard) {
        status = s_.storyboard->getPlayHeadLocation(&text, 1);
        shown = s_.storyboard.get();
    } else if ((s_.monitorState == MonitorState::EditedItem || s_.monitorState == MonitorState::EditBinClip) && s_.editedItem) {
        status = s_.editedItem->getPlayHeadLocation(&text, 1);
        shown = s_.editedItem.get();
    }
    if (shown && status == 0)
        transport_.showPlayHeadTime(text);
    // The preset thumbnails follow once the play head has come to rest.
    transport_.restartRefreshTimer();
}

void EditRoom::mediaPlayerPlaybackStoppedInternallyFulfillment()
{
    const PlaybackRestart next = playbackStoppedAction(s_.engine.loopPlayback, s_.engine.playbackSpeed);
    if (next.restart) {
        if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->setNormalizedPlayHeadLocation(next.playHead);
        transport_.setMediaSpeedAndNotify(next.speed);
        return;
    }
    // The player stopped on the frame it reached, which the picture shows: the transport shows
    // that frame too, stopped. Play from there starts again from the top.
    if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
    transport_.showPlayButtonStopped();
    nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem();
    if (s_.engine.trimBar) {
        s_.engine.trimBar->sync();
        s_.engine.trimBar->update();
    }
    if (!s_.engine.timeline) return;
    if (s_.monitorState == MonitorState::Storyboard) s_.engine.timeline->selectPlayListEntryUnderPlayHead();
    // The selection above may have changed the monitor state.
    if (s_.monitorState == MonitorState::EditedItem) s_.engine.timeline->playHeadToThresholdScrollConditional(5);
    s_.engine.timeline->visualize();
}

void EditRoom::playListChangedNofiticationFulfillment(void* storyboard)
{
    if (!storyboard) return;
    host_.setPlayerSpeedZeroAndPlayButtonPaused();
    // No item stays taken out of a storyboard that is about to go.
    if (s_.editedItem) {
        if (s_.engine.trimBar) s_.engine.trimBar->clearPlayListAssetEditingWithDelayedRedraw();
        if (const auto target = engineTarget())
            s_.editedItem->removeFrameIndexPlayHeadLocationNotificationRequest(target);
        if (s_.storyboard) s_.storyboard->releaseAssetEditingPlayList(s_.editedItem.get());
        s_.editedItem.reset();
        loadClipSettings();
    }

    // The control made the new storyboard and already shows it; the wrapper owns it from here.
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next =
        QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(static_cast<QBMediaPlayerPlayListStoryboard*>(storyboard));
    if (!next) return;
    unsigned oldRate = 0, oldScale = 0;
    if (const auto old = s_.storyboard.load(); old && old->getPlayRateAndPlayScale(&oldRate, &oldScale) != 0)
        oldRate = oldScale = 0;
    // The control draws this storyboard: it must stay alive even if the player will not take it.
    roomHost_.holdTimelineStoryboard(next);
    showStoryboardRate(oldRate, oldScale);
    templates_.setTemplateLocked(next->isTemplateLocked());

    unsigned rate = 0, scale = 0;
    if (s_.engine.mediaPlayer && next->getPlayRateAndPlayScale(&rate, &scale) == 0) {
        if (const auto ahead = renderLookAheadFor(rate, scale)) {
            s_.engine.mediaPlayer->setAsyncRenderPipelineQueueDepth(ahead->queueDepth);
            s_.engine.mediaPlayer->setImageManagerTargetImageQuantity(ahead->imageTarget);
            s_.engine.mediaPlayer->setAsyncFailureCancelThreshold(ahead->cancelThreshold);
        }
    }
    if (s_.monitorState == MonitorState::Storyboard) {
        transport_.setMediaPlayerControlsEnabled(true, false);
        if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
    }
    host_.showExportButtonIfAppropriate();
}

void EditRoom::showStoryboardRate(unsigned oldRate, unsigned oldScale)
{
    if (!w_.storyboardRate) return;
    unsigned rate = 0, scale = 0;
    const auto storyboard = s_.storyboard.load();
    if (!storyboard || storyboard->getPlayRateAndPlayScale(&rate, &scale) != 0) rate = scale = 0;
    const QString text = QString::fromStdString(storyboardRateText(rate, scale, oldRate, oldScale));
    const bool changed = text.startsWith(QLatin1String("Now "));
    // A new storyboard at the same rate leaves the label as it is: a change told stays told while
    // the person trims on.
    if (!changed && oldRate && !w_.storyboardRate->text().isEmpty()) return;
    w_.storyboardRate->setText(text);
    w_.storyboardRate->setStyleSheet(changed ? QStringLiteral("color: #ffb000; font-weight: bold;") : QString());
    w_.storyboardRate->setToolTip(QString::fromStdString(storyboardRateTip(rate, scale, oldRate, oldScale)));
}

void EditRoom::cursorChanged(int cursor)
{
    if (!s_.engine.storyboardView) return;
    const Qt::CursorShape shape = cursor == 1                 ? Qt::OpenHandCursor
                                  : cursor == 2 || cursor == 3 ? Qt::SizeHorCursor
                                                               : Qt::ArrowCursor;
    s_.engine.storyboardView->clipView()->setCursor(shape);
}

void EditRoom::setQuorbeamMetadataToDefault()
{
    if (!s_.editedItem || s_.editedItem->getType() != kCodecClipItem) return;
    // The panels go back to their defaults first, without asking.
    resetALLToolPanelValuesToDefaults(false);
    auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(
        s_.editedItem.get());
    if (!codec) return;
    qb::corrections::ZV_QBMetadataStateParser* state = codec->metadataStateParser();
    if (!state || !state->cameraMetaData()) return;
    const auto camera = state->cameraMetaData()->metaDataData();
    if (!camera) return;
    const std::unique_ptr<QBObjCMediaPlayerImporterUserData> userData =
        QBObjCMediaPlayerImporterUserData::CreateWithQuorbeamActiveMetadata(&*camera);
    if (!userData) return;
    codec->setImporterUserData(userData.get());
    codec->metadataStateHasChanged(true);
    // The clip's corrections went back to the camera's: the project stores that.
    host_.setDocumentModified(true);
    codec->setImporterUserDataIsTrivial();
    state->loadFromCurrent();
    if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
    if (s_.engine.timeline) s_.engine.timeline->visualizeWithBackPlateRefresh();
}

void EditRoom::refreshMediaPlayerVideo()
{
    if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
}

void EditRoom::updateMonitorStateFromTrimBar(MonitorState state)
{
    updateMonitorState(state);
    if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
    // The picture is redrawn at the view's size, which the new state may have changed.
    transport_.redrawPicture();
}

// Always on a later pass of the event loop: the trim bar and the in and out commands call this
// from inside their own updates.
void EditRoom::sourcePropertiesUpdated()
{
    // The document's receiver queues it, as it does the trim bar's own.
    host_.mainThread();
    if (SourceTemporalControlAppDelegate* receiver = roomHost_.engineReceivers().trimBar)
        receiver->sourcePropertiesUpdated_SourceTemporalControlAppDelegate();
}

void EditRoom::sourcePropertiesUpdatedFulfillment()
{
    QBObjCMediaPlayerPlayListAssetEditingStoryboard* item = s_.editedItem.get();
    if (!item) return;
    const unsigned type = item->getType();
    std::optional<std::string> in, out;
    switch (trimBoxesForItemType(type)) {
    case TrimBoxes::InAndOut:
        if (type == kAudioItem) {
            // The trim bar changed the sound's trim, whatever the boxes show.
            host_.setDocumentModified(true);
            readPoints(dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio*>(item), in, out);
        } else {
            readPoints(dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(item), in, out);
        }
        break;
    case TrimBoxes::DurationOnly:
        if (type == kTransitionItem)
            readDuration(dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual*>(item), out);
        else
            readDuration(dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength*>(item),
                         out);
        break;
    case TrimBoxes::None:
        break;
    }
    const QFont font = fontOrDefault(s_.inOutFont);
    for (auto [text, box] : {std::pair(&in, w_.inBox), std::pair(&out, w_.outBox)})
        if (*text)
            showAttributedString(box, attributedStringFrom(QString::fromStdString(trimBoxText(**text)),
                                                           timeCodeColour(), font, Qt::AlignLeft));
}

}  // namespace qb::document
