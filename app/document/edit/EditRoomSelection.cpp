// The item the edit room edits: a storyboard entry the timeline chose or an edit-bin entry the
// bin's selection chose, letting it go, and the settings table and correction panels switched to
// its kind.
#include "app/document/edit/EditRoom.h"

#include "app/document/edit/EditTransport.h"
#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/corrections/dialogs/ManagePresetWindowController.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/corrections/panels/PanelContent.h"
#include "app/corrections/panels/PanelForms.h"
#include "app/document/BinTableModel.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/EditBin.h"
#include "app/document/edit/EditRoomHost.h"
#include "app/document/edit/FullScreenMode.h"
#include "app/document/edit/MonitorPictures.h"
#include "app/document/import/ImportPreview.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZVQSWindow.h"
#include "facade/QBObjCMediaPlayer.h"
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
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "platform/executor/Executor.h"
#include <QComboBox>
#include <QHeaderView>
#include <QScrollArea>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qb::document {

namespace {

using Editor = QBObjCMediaPlayerPlayListAssetEditingStoryboard;
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using VideoClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;

const char kToolsPanel[] = "toolsExpandable";

// An empty editor of the class that edits items of `type`; none for a type without an editor.
std::unique_ptr<Editor> emptyEditorFor(unsigned type, qb::platform::Executor& mainThread)
{
    switch (type) {
    case kVideoItem: return std::make_unique<VideoClip>();
    case kTitleItem: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle>();
    case kTrackTitleItem: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack>();
    case kSolidColourItem: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor>();
    case kAudioItem: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio>();
    case kSilenceItem: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilence>();
    case kTransitionItem: return std::make_unique<QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual>();
    case CodecClip::kType: return std::make_unique<CodecClip>(mainThread);
    default: return nullptr;  // 14 among them: nothing edits it
    }
}

}  // namespace

void EditRoom::letStoryboardEditorGo()
{
    if (!s_.editedItem) return;
    // Only our own record: a codec clip keeps its own play-head registration.
    if (const auto target = engineTarget())
        s_.editedItem->removeFrameIndexPlayHeadLocationNotificationRequest(target);
    if (s_.engine.trimBar) s_.engine.trimBar->clearPlayListAssetEditingWithDelayedRedraw();
    releaseEditedBinItem();
}

void EditRoom::extractAssetEditingFulfillment(void* primaryEntry, int playListType)
{
    if (!primaryEntry) return;
    // The storyboard item becomes the one thing in hand, as after a click on the storyboard: an
    // edit-bin row still selected (the clip just dragged onto it) would otherwise be what Share
    // writes, without the changes made to the item.
    editBin_.clearEditBinSelection();
    letStoryboardEditorGo();

    const unsigned type = unsigned(playListType);
    std::unique_ptr<Editor> editor = emptyEditorFor(type, *host_.mainThread());
    if (!editor || !s_.storyboard) return;
    if (s_.storyboard->extractAssetEditingPlayList(editor.get(), type,
                                                   static_cast<QBMediaPlayerPlayListEntry*>(primaryEntry)) != 0)
        return;

    // A plain video editor of a clip of our codec becomes the codec's editor, with its corrections.
    if (editor->getType() == kVideoItem) {
        auto* video = static_cast<VideoClip*>(editor.get());
        unsigned fourCC = 0;
        if (video->getCodecFourCC(&fourCC) == 0 && CodecClip::supportsCodecFourCC(fourCC))
            if (std::unique_ptr<CodecClip> codec =
                    CodecClip::CreateByStealingContentsOfAEPLVideo(video, *host_.mainThread())) {
                if (auto* state = codec->metadataStateParser(); state && lookPanel_)
                    state->setLookFileReferences(lookPanel_->lookReferences());
                // The plain editor was emptied by the stealing; the storyboard now points at the codec's.
                editor = std::move(codec);
            }
    }

    std::shared_ptr<Editor> item(std::move(editor));
    editBin_.becomeDelegateOf(item);
    s_.editedItem = item;
    item->addFrameIndexPlayHeadLocationNotificationRequest(engineTarget());
    if (s_.engine.trimBar) {
        s_.engine.trimBar->setPlayListAssetEditing(item);
        s_.engine.trimBar->update();
    }

    // Pre-set the other state so that the update re-applies this one in full for the new item:
    // the item alone stays alone, anything else shows the storyboard.
    if (s_.monitorState == MonitorState::EditedItem) {
        s_.monitorState = MonitorState::Storyboard;
        updateMonitorStateFromTrimBar(MonitorState::EditedItem);
    } else {
        s_.monitorState = MonitorState::EditedItem;
        updateMonitorStateFromTrimBar(MonitorState::Storyboard);
    }

    loadClipSettings();
    reloadClipSettingsTable();
    transport_.showVolumeOfOutput();
    w_.threeDView->update();

    if (auto* presets = presetList()) {
        if (item->getType() == CodecClip::kType)
            presets->renderTiles(static_cast<CodecClip*>(item.get())->_fileName(),
                                 int(item->_frameIndexPlayHeadLocation()));
        else
            presets->renderTiles({}, 0);
    }

    updateSourceTemporalButtonsState();
    sourcePropertiesUpdated();
}

void EditRoom::handBackEditedItem()
{
    if (s_.editedItem) releaseAssetEditingPlayListFulfillment();
}

void EditRoom::releaseAssetEditingPlayListFulfillment()
{
    letStoryboardEditorGo();
    updateSourceTemporalButtonsState();
    if (s_.engine.trimBar) {
        s_.engine.trimBar->setPlayListAssetEditing(nullptr);
        s_.engine.trimBar->update();
    }
    if (s_.monitorState == MonitorState::Storyboard) {
        // Re-applies the storyboard view now that nothing is edited.
        s_.monitorState = MonitorState::EditedItem;
        updateMonitorState(MonitorState::Storyboard);
        transport_.redrawPicture();
    }
    sourcePropertiesUpdated();
}

void EditRoom::loadClipSettings()
{
    QTableWidget* tables[] = {w_.videoSettings, w_.audioVideoSettings, w_.audioSettings,
                              w_.titleSettings};
    const auto bindPanels = [this](qb::panels::PanelContent* content) {
        if (!panels_) return;
        for (const auto& panel : *panels_)
            if (panel && panel->nibName() != QLatin1String(kToolsPanel)) panel->setContent(content);
    };
    // The panels let go of the previous item before its content goes.
    bindPanels(nullptr);
    // The previous content reads its item until it goes: the item, which may have no other owner
    // left, goes after it.
    const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> previousItem = std::move(clipSettingsItem_);
    std::unique_ptr<qb::panels::PanelContent> previous = std::move(clipSettingsContent_);

    for (QTableWidget* table : tables) table->hide();
    w_.threeDStrip->hide();
    clipSettings_ = nullptr;
    clipsColumn_ = 0;

    QBObjCMediaPlayerPlayListAssetEditingStoryboard* item = s_.editedItem.get();
    if (!item) {
        panels_ = nullptr;
        if (lookPanel_) lookPanel_->setContent(nullptr);
        lookContent_.reset();
        lookContentClip_.reset();
        reloadClipSettingsTable();
        return;
    }

    const unsigned type = item->getType();
    const auto showSplit = [this](bool show) {
        for (QWidget* split : {static_cast<QWidget*>(w_.splitSlider), static_cast<QWidget*>(w_.resetSplit)}) {
            // Hidden, they keep their room: the view mode popup beside them stays under the mouse.
            QSizePolicy policy = split->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            split->setSizePolicy(policy);
            split->setVisible(show);
        }
    };
    if (type == kTitleItem || type == kTrackTitleItem) {
        showSplit(false);
        clipSettings_ = w_.titleSettings;
        panels_ = &titlePanels_;
        if (auto* title = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle*>(item))
            clipSettingsContent_ = qb::panels::contentForTitle(title);
    } else if (type == kAudioItem) {
        showSplit(false);
        clipSettings_ = w_.audioSettings;
        panels_ = &audioPanels_;
        if (auto* audio = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudible*>(item))
            clipSettingsContent_ = qb::panels::contentForAudio(audio);
    } else if (type == kVideoItem) {
        // A plain movie keeps the panel set shown before; its panels follow it.
        showSplit(false);
        if (auto* video = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(item))
            clipSettingsContent_ = qb::panels::contentForVideo(video);
    } else if (type == kCodecClipItem) {
        showSplit(true);
        auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(item);
        const bool withAudio = codec && codec->_audioDataFormat() != 0;
        clipSettings_ = withAudio ? w_.audioVideoSettings : w_.videoSettings;
        panels_ = withAudio ? &audioVideoPanels_ : &videoPanels_;
        if (codec) {
            clipSettingsContent_ = qb::panels::contentForCodecClip(codec);
            showLookOfEditedItem();
            // A single picture has no second eye to show.
            if (codec->visualNumberOfStreams() == 2) {
                for (QComboBox* modes : {w_.mainStereoMode, w_.secondStereoMode})
                    if (auto* model = qobject_cast<QStandardItemModel*>(modes->model()))
                        for (int row = 0; row < model->rowCount(); ++row) model->item(row)->setEnabled(true);
            } else {
                if (monitors_) monitors_->fallBackToLeftEye();
            }
            if (auto* state = codecClipState(item)) state->databaseHasChanged();
        }
    } else {
        panels_ = nullptr;
    }
    if (clipSettingsContent_) clipSettingsItem_ = s_.editedItem;
    bindPanels(clipSettingsContent_.get());
    // The table shown lists the panels of this item: a table shown without its rows (entering the
    // edit room with a music item chosen) was an empty box. The rows are rebuilt every time, as
    // the audio panel also lives in the list of clips with sound.
    reloadClipSettingsTable();
    if (clipSettings_) {
        clipSettings_->show();
        clipSettings_->viewport()->update();
    }
}

void EditRoom::showLookOfEditedItem()
{
    auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(
        s_.editedItem.get());
    if (!codec || !lookPanel_) return;
    auto look = qb::panels::contentForCodecClip(codec);
    lookPanel_->setContent(look.get());
    // The previous view goes while the clip it reads is still held.
    lookContent_ = std::move(look);
    lookContentClip_ = s_.editedItem;
}

void EditRoom::reloadClipSettingsTable()
{
    // The panels are owned by their arrays; a table only lends them a row, so they are taken out
    // before any row goes.
    for (QTableWidget* table : {w_.videoSettings, w_.audioVideoSettings, w_.audioSettings, w_.titleSettings}) {
        for (int row = 0; row < table->rowCount(); ++row)
            if (QWidget* holder = table->cellWidget(row, 0))
                for (QWidget* view : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    view->hide();
                    view->setParent(nullptr);
                }
        table->setRowCount(0);
    }
    QTableWidget* table = clipSettings_;
    if (!table || !panels_) return;
    // One row per panel, for an item whose kind lists them; the rule is the bins' tables' own.
    BinTableCounts counts;
    counts.panels = panels_->size();
    counts.editedType = s_.editedItem ? std::optional<unsigned>(s_.editedItem->getType()) : std::nullopt;
    const auto panelHeight = [this](std::size_t r) -> std::optional<double> {
        if (r >= panels_->size() || !(*panels_)[r]) return std::nullopt;
        return (*panels_)[r]->panelHeight();
    };
    const std::size_t rows = rowCount(BinTable::ClipSettings, counts);
    if (table->columnCount() < 1) table->setColumnCount(1);
    table->horizontalHeader()->setStretchLastSection(true);
    // A column narrower than the forms scrolls rather than squeezing them: a squeezed slider row
    // stays squeezed (a slider a few pixels wide jumps across its range), its text cut.
    table->horizontalHeader()->setMinimumSectionSize(qb::panels::kFormWidth);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // A hidden panel's row is a hairline: at the header's default least height it was an empty
    // band in the list.
    table->verticalHeader()->setMinimumSectionSize(1);
    table->setRowCount(int(rows));
    for (std::size_t row = 0; row < rows; ++row) {
        table->setRowHeight(int(row), int(std::lround(rowHeight(BinTable::ClipSettings, row, counts, panelHeight, std::nullopt))));
        const auto& panel = (*panels_)[row];
        QWidget* view = panel ? panel->view() : nullptr;
        if (!view) continue;
        view->setMinimumWidth(qb::panels::kFormWidth);
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        view->setVisible(panel->showsInList());
        table->setCellWidget(int(row), 0, holder);
    }
    transport_.orderEditRoomTabs();
}

void EditRoom::releaseEditedBinItem()
{
    if (!s_.editedItem) return;
    if (const auto target = engineTarget())
        s_.editedItem->removeNormalizedPlayHeadLocationNotificationRequest(target);
    if (s_.engine.trimBar) s_.engine.trimBar->setPlayListAssetEditing(nullptr);
    if (s_.storyboard) s_.storyboard->releaseAssetEditingPlayList(s_.editedItem.get());
    s_.editedItem.reset();
    selectedEditRow_ = -1;
    loadClipSettings();
    reloadClipSettingsTable();
}

void EditRoom::editBinEntry(std::size_t row)
{
    const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> entry = s_.editBin[row];
    releaseEditedBinItem();
    w_.pictureArea->show();
    qb::corrections::ZV_QBMetadataStateParser* state = nullptr;
    if (entry) {
        if (const auto target = engineTarget()) entry->addNormalizedPlayHeadLocationNotificationRequest(target);
        s_.editedItem = entry;
        selectedEditRow_ = int(row);
        state = codecClipState(entry.get());
        if (state) state->databaseHasChanged();
        transport_.showVolumeOfOutput();
        loadClipSettings();
        reloadClipSettingsTable();
        if (s_.engine.trimBar) s_.engine.trimBar->setPlayListAssetEditing(entry);
        updateMonitorState(MonitorState::EditBinClip);
        updateSourceTemporalButtonsState();
        if (state) state->refreshKeyframeValues();
        importPanel_->setPlayControlEnable(true);
        transport_.revealPlayButton();
        transport_.setMediaPlayerControlsEnabled(true, true);
        if (s_.engine.visualizer) s_.engine.visualizer->updateContext();
        if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
        if (row < s_.editBinCells.size() && s_.editBinCells[row]) s_.editBinCells[row]->setSelected(true);
        fullScreen_->raiseFloatingPanels();
    }
    qb::corrections::ManagePresetWindowController::sharedInstance().setCurrentEditClip(state);
}

void EditRoom::stopEditingBinEntry()
{
    if (s_.editedItem) {
        if (s_.engine.trimBar) s_.engine.trimBar->setPlayListAssetEditing(nullptr);
        if (s_.engine.mediaPlayer) {
            s_.engine.mediaPlayer->setPlayList(nullptr);
            s_.engine.mediaPlayer->refreshVideo();
        }
        releaseEditedBinItem();
        transport_.setMediaPlayerControlsEnabled(false, true);
    }
    if (s_.engine.mediaPlayer) {
        s_.engine.mediaPlayer->closeAllFiles();
        s_.engine.mediaPlayer->clearVideo();
    }
}

}  // namespace qb::document
