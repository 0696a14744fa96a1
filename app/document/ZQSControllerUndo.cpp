// Undo states of the storyboard, a changed clip setting, paste special, and the bookkeeping that
// makes a drag one undo state.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/corrections/dialogs/specialCutPasteFilter.h"
#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/document/bins/ClipPictures.h"
#include "app/document/bins/EditBinClipboard.h"
#include "app/document/PastedClipSettings.h"
#include "app/document/UndoStepNames.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>

namespace {

using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using Title = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle;

}  // namespace

bool ZQSController::getAutoPushingUndoState() const { return state_.autoPushingUndoState; }

void ZQSController::pushUndoState() { pushUndoStateForcingPush(false); }

void ZQSController::pushUndoStateForcingPush(bool force)
{
    const MonitorState state = state_.monitorState;
    if (!state_.undoStack || !state_.playList || state == MonitorState::EditBinClip) return;
    if (!force && !state_.playList->propertiesHaveChanged()) return;
    pushUndoStateOf(*state_.playList, state_.editedItem.get(), true);
}

void ZQSController::pushUndoStateOf(QBObjCMediaPlayerPlayListStoryboard& board,
                                    QBObjCMediaPlayerPlayListAssetEditingStoryboard* edited, bool internalSync)
{
    int type = 0;
    unsigned track = 0, entry = 0;
    if (edited && edited->getSelectionIdentifyingType(&type, &track, &entry, internalSync) != 0)
        type = 0, track = 0, entry = 0;
    board.clearPropertiesHaveChanged();
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> copy = QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(&board);
    if (!copy) return;
    // Named by what changed since the state before it, for the Edit menu's Undo and Redo.
    const auto previous = state_.undoStack->currentState();
    const auto before = previous ? previous->state<QBObjCMediaPlayerPlayListStoryboard>() : nullptr;
    const std::string name = qb::document::undoStepName(qb::document::outlineOf(before.get()),
                                                        qb::document::outlineOf(copy.get()));
    auto state = QBMediaPlayerUndoState::CreateWithState(
        std::move(copy), QBMediaPlayerUndoStatePlayListStateIdentifier::CreateWithPlayListType(type, track, entry));
    state->setName(name);
    state_.undoStack->pushState(std::move(state));
    // Whichever path pushed it (the storyboard's own notice, or a paste or a drop that holds that
    // notice back and pushes its one step itself), a step Undo can take back is a change.
    markChangedFromAnyThread();
}

// Runs on the thread that changed the storyboard, while the main thread may replace the
// storyboard or let the edited item go: both are taken shared first, so neither goes while read.
void ZQSController::playListPropertiesChangedNotification()
{
    if (!state_.autoPushingUndoState) return;
    const MonitorState state = state_.monitorState;
    if (state != MonitorState::EditedItem && state != MonitorState::Storyboard) return;
    const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> board = state_.playList.load();
    if (!board || !board->propertiesHaveChanged()) return;
    const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> edited = state_.editedItem.load();
    pushUndoStateOf(*board, edited.get(), false);
}

void ZQSController::refreshMedia(QObject*, const QString& key)
{
    redrawEditedItem(key);
    // A changed setting is a change of the project wherever it was made, so that closing asks.
    // The refreshes of the panels filling with a newly chosen item's settings are no change.
    if (choosingEditedItem_ == 0) setDocumentModified(true);
    projectWindow_.showExportButtonIfAppropriate();
}

void ZQSController::redrawEditedItem(const QString& key)
{
    if (auto* player = projectWindow_.player().mediaPlayer(); state_.activePage == Page::EditRoom && state_.editedItem && player) {
        if (auto* trim = projectWindow_.player().trimBar()) {
            trim->sync();
            trim->update();
        }
        player->refreshVideo();
        if (auto* timeline = projectWindow_.player().timeline()) timeline->visualizeWithBackPlateRefresh();
        const unsigned type = state_.editedItem->getType();
        if (key == QLatin1String("Title") && (type == qb::document::kTitleItem || type == qb::document::kTrackTitleItem)) {
            const std::vector<std::size_t> rows = state_.bins->selectedBinRows(ui_->_qbMovClipTable);
            auto* title = dynamic_cast<Title*>(state_.editedItem.get());
            const auto& cells = state_.bins->editBinCells();
            if (title && !rows.empty() && rows.front() < cells.size())
                cells[rows.front()]->setThumbnail(qb::document::eighthSizePicture(*title));
        }
    }
}

void ZQSController::refreshMedia(qb::panels::expandablePanel* sender, const std::optional<std::string>& key)
{
    refreshMedia(static_cast<QObject*>(sender), key ? QString::fromStdString(*key) : QString());
}

void ZQSController::specialActionPressed(qb::corrections::specialCutPasteFilter* filter)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const QString type = QString::fromLatin1(qb::document::kEditBinDropDataMimeType);
    if (mime && mime->hasFormat(type)) {
        const QByteArray bytes = mime->data(type);
        std::string error;
        const auto item = qb::document::editBinClipboardItemFromData(
            std::string_view(bytes.constData(), std::size_t(bytes.size())), &error);
        // Every part of the item is checked before the filter takes anything from it.
        std::optional<qb::corrections::EyeMetadataSet> settings;
        if (item && !item->primaryArray.empty()) settings = qb::document::pastedClipSettings(item->metadata, &error);
        const MonitorState state = state_.monitorState;
        auto* codec = dynamic_cast<CodecClip*>(state_.editedItem.get());
        if (settings) {
            if (state != MonitorState::Nothing && codec && codec->getType() == qb::document::kCodecClipItem && codec->metadataStateParser() &&
                filter)
                codec->metadataStateParser()->mergeMetadata(filter->filterMetadata(*settings));
            if (auto* player = projectWindow_.player().mediaPlayer()) player->refreshVideo();
            if (auto* timeline = projectWindow_.player().timeline()) {
                timeline->refreshBackPlate();
                timeline->visualize();
            }
        } else if (!error.empty()) {
            qWarning("%s", error.c_str());
        }
    }
    specialCancelPressed(filter);
    refreshMedia(this, QString());
}

void ZQSController::specialCancelPressed(qb::corrections::specialCutPasteFilter* filter)
{
    if (!filter) return;
    filter->close();
    filter->deleteLater();
    if (_cutPasteFilter == filter) _cutPasteFilter = nullptr;
}

void ZQSController::globalToolsChanged()
{
    if (auto* player = projectWindow_.player().mediaPlayer(); state_.activePage == Page::EditRoom && state_.editedItem && player)
        player->refreshVideo();
}

void ZQSController::databaseAdded() { projectWindow_.databases().loadDatabaseMenu(); }

// ---- Undo bookkeeping: a slider drag or a suspended series of panel changes is one state

void ZQSController::handleZVSliderMouseDn() { setAutoPushingUndoState(false); }

void ZQSController::handleZVSliderMouseUp()
{
    // Edit-bin clips (state 2) are never pushed.
    if (state_.monitorState != MonitorState::EditBinClip && state_.playList && state_.playList->propertiesHaveChanged()) pushUndoState();
    setAutoPushingUndoState(true);
    if (auto* timeline = projectWindow_.player().timeline(); state_.monitorState != MonitorState::EditBinClip && timeline)
        timeline->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
}

// During a drag the rescan waits for the mouse-up above.
void ZQSController::handleScanPlayListAndUpdatePlayListPropertiesAsNeeded()
{
    if (auto* timeline = projectWindow_.player().timeline(); state_.autoPushingUndoState && timeline)
        timeline->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
}

void ZQSController::handleSuspendAutoPushingUndoState() { setAutoPushingUndoState(false); }

// A rescan asked for during a suspended series of panel changes (a speed button's) was passed
// over: it happens now, before the state is pushed, so that Redo brings the storyboard back at the
// rate it takes. The rescan's storyboard is new, so whether the series changed anything is read
// before it.
void ZQSController::handleResumeAutoPushingUndoState()
{
    const bool changed = state_.playList && state_.playList->propertiesHaveChanged();
    if (auto* timeline = projectWindow_.player().timeline(); state_.monitorState != MonitorState::EditBinClip && timeline)
        timeline->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
    pushUndoStateForcingPush(changed);
    setAutoPushingUndoState(true);
}
