// The Edit commands of the project window: cut, copy, paste and paste with the filter of the
// edit bin's clips and the storyboard's objects, undo and redo of the storyboard, and the
// second-step button.
#include "app/document/ZQSController.h"
#include "app/document/DocumentLog.h"
#include "app/document/MenuState.h"

#include "ui_ZQSProjectDocument.h"
#include "app/corrections/dialogs/specialCutPasteFilter.h"
#include "app/document/TableSelection.h"
#include "app/document/bins/EditBinClipboard.h"
#include "app/document/bins/EditBinRepresentation.h"
#include "app/document/edit/EditRoom.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerImporterUserData.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include <QApplication>
#include <QClipboard>
#include <QMainWindow>
#include <QMimeData>
#include <QTableView>
#include <QTableWidget>

namespace {

using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using Representation = std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry>;
using qb::document::codecClipRepresentation;
using qb::document::plainRepresentation;

bool isTable(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        if (qobject_cast<QTableView*>(widget)) return true;
    return false;
}

}  // namespace

void ZQSController::cut(QObject* sender)
{
    if (state_.activePage != Page::EditRoom) {
        projectWindow_.delete_(sender);
        return;
    }
    if (auto* storyboard = projectWindow_.player().storyboardView(); storyboard && projectWindow_.menuState().storyboardDeletable())
        storyboard->cut();
}

void ZQSController::fillEditBinClipboardItem(qb::document::EditBinClipboardItem& item)
{
    // The copied settings are those of the clip being edited, else of the first codec clip
    // copied. Copying opens nothing for editing: the clip being edited stays as it is.
    std::optional<qb::corrections::EyeMetadataSet> settings;
    if (auto* edited = dynamic_cast<CodecClip*>(state_.editedItem.get()); edited && edited->metadataStateParser())
        settings = edited->metadataStateParser()->currentMetadataWithDefaults();

    const auto& editBin = state_.bins->editBinItems();
    QTableWidget* bin = ui_->_qbMovClipTable;
    std::vector<int> rows = qb::document::selectedRowsBottomUp(bin, editBin.size());
    std::reverse(rows.begin(), rows.end());
    // Putting a chosen clip on the storyboard shows the storyboard, which takes the bin's
    // selection: with the bin's keys the clip it stands on is still the one in hand.
    if (rows.empty() && bin->hasFocus() && bin->currentRow() >= 0 && std::size_t(bin->currentRow()) < editBin.size())
        rows.push_back(bin->currentRow());
    for (int row : rows) {
        QBObjCMediaPlayerPlayListAssetEditingStoryboard* clip = editBin[std::size_t(row)].get();
        if (!clip) {
            qWarning("No Video AEPL found in Source Bin ERROR!");
            continue;
        }
        Representation representation;
        if (auto* codec = dynamic_cast<CodecClip*>(clip)) {
            if (!settings && codec->metadataStateParser())
                settings = codec->metadataStateParser()->currentMetadataWithDefaults();
            representation = codecClipRepresentation(*codec);
        } else {
            representation = plainRepresentation(*clip);
        }
        if (!representation) continue;
        const auto tree = representation->serialize();
        std::optional<qb::Array> element = tree ? tree->array() : std::nullopt;
        if (element) item.primaryArray.push_back(qb::Value(std::move(*element)));
    }
    if (settings)
        if (std::optional<qb::Data> xml = qb::document::editBinSettingsData(settings->toValue())) item.metadata = *xml;
}

void ZQSController::copy(QObject*)
{
    auto* storyboard = projectWindow_.player().storyboardView();
    if ((storyboard && storyboard->holdsKeys()) || !isTable(window_->focusWidget())) {
        if (storyboard) storyboard->copy();
        return;
    }
    qb::document::EditBinClipboardItem item;
    fillEditBinClipboardItem(item);
    const std::optional<std::string> data = qb::document::editBinClipboardData(item);
    if (!data) {
        qWarning("The copied clips could not be written to the clipboard.");
        return;
    }
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(qb::document::kEditBinDropDataMimeType),
                  QByteArray(data->data(), qsizetype(data->size())));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void ZQSController::paste(QObject*)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    const QString type = QString::fromLatin1(qb::document::kEditBinDropDataMimeType);
    if (!mime || !mime->hasFormat(type)) {
        // Storyboard objects (or an edit-bin drop object) at the play head, one undo state. The
        // storyboard takes nothing in while an item is out of it for editing: it goes back first.
        setAutoPushingUndoState(false);
        handBackEditedItem();
        if (auto* view = projectWindow_.player().storyboardView()) view->paste();
        if (state_.playList && state_.playList->propertiesHaveChanged()) pushUndoState();
        setAutoPushingUndoState(true);
        projectWindow_.showExportButtonIfAppropriate();
        return;
    }
    const QByteArray bytes = mime->data(type);
    std::string error;
    const std::optional<qb::document::EditBinClipboardItem> item =
        qb::document::editBinClipboardItemFromData(std::string_view(bytes.constData(), std::size_t(bytes.size())), &error);
    if (!item) {
        qWarning("%s", error.c_str());
        return;
    }
    if (item->primaryArray.empty()) {
        projectWindow_.showExportButtonIfAppropriate();
        return;
    }
    auto* storyboard = projectWindow_.player().storyboardView();
    if (storyboard && storyboard->holdsKeys()) {
        // Pasted with the storyboard's keys, the clips go on the storyboard whatever is shown.
        pasteOnStoryboard(*item);
    } else if (state_.monitorState == MonitorState::EditedItem || state_.monitorState == MonitorState::EditBinClip) {
        // A clip is shown: the copied settings go to every selected codec clip.
        const std::optional<qb::Value> settings = qb::document::editBinSettings(item->metadata, &error);
        const std::optional<qb::corrections::EyeMetadataSet> set =
            settings ? qb::corrections::EyeMetadataSet::fromValue(*settings) : std::nullopt;
        if (!set) qWarning("%s", error.c_str());
        const auto& editBin = state_.bins->editBinItems();
        for (int row : qb::document::selectedRowsBottomUp(ui_->_qbMovClipTable, editBin.size())) {
            auto* codec = dynamic_cast<CodecClip*>(editBin[std::size_t(row)].get());
            if (set && codec && codec->metadataStateParser()) codec->metadataStateParser()->mergeMetadata(*set);
        }
    } else if (state_.monitorState == MonitorState::Storyboard) {
        pasteOnStoryboard(*item);
    }
    if (auto* player = projectWindow_.player().mediaPlayer()) player->refreshVideo();
    if (auto* timeline = projectWindow_.player().timeline()) {
        timeline->refreshBackPlate();
        timeline->visualize();
    }
    projectWindow_.showExportButtonIfAppropriate();
}

void ZQSController::pasteOnStoryboard(const qb::document::EditBinClipboardItem& item)
{
    // A clip of the edit bin shown alone goes back to its bin: the storyboard is shown, as after
    // a click on it, and takes the clips at the play head through the timeline.
    if (state_.monitorState == MonitorState::EditBinClip) {
        state_.bins->clearEditBinSelection();
        if (state_.editedItem) stopEditingBinEntry();
        projectWindow_.editRoom().updateMonitorState(MonitorState::Storyboard);
    }
    setAutoPushingUndoState(false);
    handBackEditedItem();
    auto* timeline = projectWindow_.player().timeline();
    if (!timeline || timeline->setPasteboardArray(&item.primaryArray) != 0) qWarning("Drop (or Paste) Failed!");
    if (state_.playList && state_.playList->propertiesHaveChanged()) pushUndoState();
    setAutoPushingUndoState(true);
}

void ZQSController::putSelectedEditBinClipsOnStoryboard()
{
    if (state_.activePage != Page::EditRoom) return;
    qb::document::EditBinClipboardItem item;
    fillEditBinClipboardItem(item);
    if (item.primaryArray.empty()) return;
    pasteOnStoryboard(item);
    if (auto* player = projectWindow_.player().mediaPlayer()) player->refreshVideo();
    if (auto* timeline = projectWindow_.player().timeline()) {
        timeline->refreshBackPlate();
        timeline->visualize();
    }
    projectWindow_.showExportButtonIfAppropriate();
}

void ZQSController::pasteSpecial(QObject*)
{
    if (_cutPasteFilter) _cutPasteFilter->deleteLater();
    auto* filter = new qb::corrections::specialCutPasteFilter(QStringLiteral("Paste"), window_.get());
    _cutPasteFilter = filter;
    connect(filter, &qb::corrections::specialCutPasteFilter::specialActionPressed, this,
            &ZQSController::specialActionPressed);
    connect(filter, &qb::corrections::specialCutPasteFilter::specialCancelPressed, this,
            &ZQSController::specialCancelPressed);
    filter->show();
    filter->activateWindow();
    projectWindow_.showExportButtonIfAppropriate();
}

void ZQSController::undo(QObject*) { retrieveUndoState(); }

void ZQSController::redo(QObject*) { retrieveRedoState(); }

void ZQSController::retrieveUndoState()
{
    projectWindow_.player().stopMediaPlayerProc();
    if (auto state = state_.undoStack ? state_.undoStack->retrieveUndoState() : nullptr)
        restoreState(state, HistoryStep::Undo);
    else
        qCDebug(lcDocument, "%s no undo state!", Q_FUNC_INFO);
}

void ZQSController::retrieveRedoState()
{
    projectWindow_.player().stopMediaPlayerProc();
    if (auto state = state_.undoStack ? state_.undoStack->retrieveRedoState() : nullptr)
        restoreState(state, HistoryStep::Redo);
    else
        qCDebug(lcDocument, "%s no redo state!", Q_FUNC_INFO);
}

void ZQSController::restoreState(const std::shared_ptr<QBMediaPlayerUndoState>& state, HistoryStep step)
{
    if (!state || !state->stateIdentifier()) return;
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> restored;
    if (state->hasState()) {
        // A copy: the state on the stack must stay as it was for later undos and redos.
        restored = QBObjCMediaPlayerPlayListStoryboard::CreateWithUndoState(state.get());
        if (!restored) return;
    } else {
        // The history's start, before the first edit: an empty storyboard on the current grid.
        unsigned width = 0, height = 0, rate = 0, scale = 0, audioRate = 0;
        double aspect = 1.0;
        if (!state_.playList || state_.playList->getFrameWidthAndHeight(&width, &height) != 0 ||
            state_.playList->getPlayRateAndPlayScale(&rate, &scale) != 0 || state_.playList->getAudioSampleRate(&audioRate) != 0 ||
            state_.playList->getPixelAspectRatio(&aspect) != 0)
            return;
        restored = QBObjCMediaPlayerPlayListStoryboard::CreateWithWidth(width, height, rate, scale, audioRate, aspect);
        if (!restored) return;
    }

    // A clip of the edit bin shown alone is no item of the storyboard: it is let go as a click on
    // the storyboard lets it go, and the restored storyboard is shown. Kept, the room showed the
    // bin's state without its clip (the transport greyed, the time at zero, the picture black).
    const bool binClipShown = state_.monitorState == MonitorState::EditBinClip;
    if (binClipShown) {
        state_.bins->clearEditBinSelection();
        if (state_.editedItem) stopEditingBinEntry();
    }

    int selectType = 0;
    unsigned selectTrack = 0, selectEntry = 0;
    if (state_.editedItem) {
        if (state_.editedItem->getSelectionIdentifyingType(&selectType, &selectTrack, &selectEntry, true) != 0)
            selectType = 0, selectTrack = 0, selectEntry = 0;
        if (auto* trim = projectWindow_.player().trimBar()) trim->setPlayListAssetEditing(nullptr);
        if (state_.playList) state_.playList->releaseAssetEditingPlayList(state_.editedItem.get());
        state_.editedItem.reset();
    }

    // The play head stays at the same time on the restored storyboard's grid.
    unsigned playHead = 0, r0 = 0, s0 = 0, r1 = 0, s1 = 0, frames = 0;
    restored->getPlayRateAndPlayScale(&r1, &s1);
    restored->getTotalNumPlayableFrames(&frames);
    if (state_.playList) {
        state_.playList->getFrameIndexPlayHeadLocation(&playHead);
        state_.playList->getPlayRateAndPlayScale(&r0, &s0);
    } else {
        r0 = r1, s0 = s1;
    }
    restored->setFrameIndexPlayHeadLocation(qb::document::playHeadAtSameTime(playHead, r0, s0, r1, s1, frames), true);

    if (adoptPlayList(restored, TimelineTakes::KeepingSelection) != 0) return;
    // The step may have taken the storyboard back to another rate.
    projectWindow_.editRoom().showStoryboardRate(r0, s0);
    if (binClipShown) projectWindow_.editRoom().updateMonitorState(MonitorState::Storyboard);
    if (auto* timeline = projectWindow_.player().timeline()) {
        const auto id = state->stateIdentifier();
        int selected = 1;
        if (step == HistoryStep::Undo) selected = timeline->selectEntryOfType(selectType, selectTrack, selectEntry, false);
        if (selected != 0) selected = timeline->selectEntryOfType(id->playListType(), id->trackIndex(), id->entryIndex(), false);
        // A state that names no entry (pushed with nothing taken out, as after a drop) would leave
        // nothing in hand while the storyboard is drawn as it was: Next, Previous and Split would
        // have nothing to start from. The entry under the play head is taken, as when playback stops.
        if (selected != 0) timeline->selectPlayListEntryUnderPlayHead();
    }
    if (auto* player = projectWindow_.player().mediaPlayer()) player->refreshVideo();
    loadClipSettings();
    projectWindow_.showExportButtonIfAppropriate();
}
