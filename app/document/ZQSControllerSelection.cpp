// The storyboard entry chosen for editing, and letting it go.
#include "app/document/ZQSController.h"

#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/document/ZQSControllerEngineTarget.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilence.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "ui_ZQSProjectDocument.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

using Editor = QBObjCMediaPlayerPlayListAssetEditingStoryboard;
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using VideoClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;

// An empty editor of the class that edits items of `type`; none for a type without an editor.
std::unique_ptr<Editor> emptyEditorFor(unsigned type, qb::platform::Executor& mainThread)
{
    switch (type) {
    case 10: return std::make_unique<VideoClip>();
    case 11: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle>();
    case 12: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack>();
    case 13: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor>();
    case 15: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio>();
    case 16: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilence>();
    case 17: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual>();
    case CodecClip::kType: return std::make_unique<CodecClip>(mainThread);
    default: return nullptr;  // 14 among them: nothing edits it
    }
}

}  // namespace

void ZQSController::showTimelineVolumeOfOutput()
{
    double volume = 1.0;
    if (!_openALPlayer || _openALPlayer->getNormalizedVolume(&volume) != 0 || !std::isfinite(volume)) volume = 1.0;
    const QSignalBlocker quiet(ui_->_timelineVolumeSlider);
    QSlider* slider = ui_->_timelineVolumeSlider;
    slider->setValue(slider->minimum() +
                     int(std::lround(std::clamp(volume, 0.0, 1.0) * (slider->maximum() - slider->minimum()))));
}

void ZQSController::letStoryboardEditorGo()
{
    if (!_currentEditItem) return;
    // Only our own record: a codec clip keeps its own play-head registration.
    if (engineTarget_) _currentEditItem->removeFrameIndexPlayHeadLocationNotificationRequest(engineTarget_);
    if (_nleSourceTemporalControlOut) _nleSourceTemporalControlOut->clearPlayListAssetEditingWithDelayedRedraw();
    releaseEditedBinItem();
}

void ZQSController::extractAssetEditingFulfillment(void* primaryEntry, int playListType)
{
    if (!primaryEntry) return;
    // The storyboard item becomes the one thing in hand, as after a click on the storyboard: an
    // edit-bin row still selected (the clip just dragged onto it) would otherwise be what Share
    // writes, without the changes made to the item.
    if (QItemSelectionModel* bin = ui_->_qbMovClipTable->selectionModel(); bin && bin->hasSelection())
        ui_->_qbMovClipTable->clearSelection();
    letStoryboardEditorGo();

    const unsigned type = unsigned(playListType);
    std::unique_ptr<Editor> editor = emptyEditorFor(type, *mainThread());
    if (!editor || !_playList) return;
    if (_playList->extractAssetEditingPlayList(editor.get(), type, static_cast<QBMediaPlayerPlayListEntry*>(primaryEntry)) != 0)
        return;

    // A plain video editor of a clip of our codec becomes the codec's editor, with its corrections.
    if (editor->getType() == 10) {
        auto* video = static_cast<VideoClip*>(editor.get());
        unsigned fourCC = 0;
        if (video->getCodecFourCC(&fourCC) == 0 && CodecClip::supportsCodecFourCC(fourCC))
            if (std::unique_ptr<CodecClip> codec = CodecClip::CreateByStealingContentsOfAEPLVideo(video, *mainThread())) {
                if (auto* state = codec->metadataStateParser(); state && _lookPanel)
                    state->setLookFileReferences(_lookPanel->lookReferences());
                // The plain editor was emptied by the stealing; the storyboard now points at the codec's.
                editor = std::move(codec);
            }
    }

    std::shared_ptr<Editor> item(std::move(editor));
    becomeDelegateOf(item);
    _currentEditItem = item;
    item->addFrameIndexPlayHeadLocationNotificationRequest(engineTarget_);
    if (_nleSourceTemporalControlOut) {
        _nleSourceTemporalControlOut->setPlayListAssetEditing(item);
        _nleSourceTemporalControlOut->update();
    }

    // Pre-set the other state so that the update re-applies this one in full for the new item:
    // the item alone stays alone, anything else shows the storyboard.
    if (monitorState == 1) {
        monitorState = 3;
        updateMonitorState_SourceTemporalControlAppDelegate(1);
    } else {
        monitorState = 1;
        updateMonitorState_SourceTemporalControlAppDelegate(3);
    }

    loadClipSettings();
    reloadClipSettingsTable();
    showTimelineVolumeOfOutput();
    ui_->_3DView->update();

    if (presetArraycontroller) {
        if (item->getType() == CodecClip::kType)
            presetArraycontroller->renderTiles(static_cast<CodecClip*>(item.get())->_fileName(),
                                               int(item->_frameIndexPlayHeadLocation()));
        else
            presetArraycontroller->renderTiles({}, 0);
    }

    updateSourceTemporalButtonsState();
    sourcePropertiesUpdated_SourceTemporalControlAppDelegate();
}

void ZQSController::handBackEditedItem()
{
    if (_currentEditItem) releaseAssetEditingPlayListFulfillment();
}

void ZQSController::releaseAssetEditingPlayListFulfillment()
{
    letStoryboardEditorGo();
    updateSourceTemporalButtonsState();
    if (_nleSourceTemporalControlOut) {
        _nleSourceTemporalControlOut->setPlayListAssetEditing(nullptr);
        _nleSourceTemporalControlOut->update();
    }
    if (monitorState == 3) {
        // Re-applies the storyboard view now that nothing is edited.
        monitorState = 1;
        updateMonitorState(3);
        if (_mediaPlayerView) frameDidChangeForRecpient(_mediaPlayerView.data());
    }
    sourcePropertiesUpdated_SourceTemporalControlAppDelegate();
}
