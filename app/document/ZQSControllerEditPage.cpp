// The edit room as a page: the correction-panel set that fits the item edited, the transport and
// loop buttons, the monitor state that decides whether the player shows the clip being edited or
// the whole storyboard, the trim buttons by clip type, the preset choice and the title-font
// focus handlers.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/corrections/dialogs/PresetItem.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/utilities/ZV_Plist_State_Parser.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <QIcon>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QTableWidget>

#include <cstdint>

namespace {

// Playlist types, as `getType` answers them.
constexpr unsigned kVideoSource = 10;
constexpr unsigned kTitleSource = 11;
constexpr unsigned kTitleOnStoryboardTrack = 12;
constexpr unsigned kSolidColourSource = 13;
constexpr unsigned kAudioSource = 15;
constexpr unsigned kSilence = 16;
constexpr unsigned kTransition = 17;
constexpr unsigned kCodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD::kType;

// A null widget is passed over, so callers can hand in form fields without testing them.
void setShown(QWidget* widget, bool shown)
{
    if (widget) widget->setVisible(shown);
}

}  // namespace

// Picks the settings table and the panel set together from the edited item's type, so the two stay
// a pair. Type 15 gives the audio table with _panelsAudio; a codec clip gives the AV or the video
// pair. With no item, or a type without a branch here such as 13, 16 or 17, the answer is false
// and the former table, panels and column stay as they were, so callers must look at the result.
bool ZQSController::chooseClipSettings()
{
    auto& ui = *ui_;
    if (!_currentEditItem) return false;
    const unsigned type = _currentEditItem->getType();
    if (type == kTitleSource || type == kTitleOnStoryboardTrack) {
        _clipSettings = ui._titleSettingsTable;
        _panels = &_panelsTitle;
    } else if (type == kAudioSource) {
        _clipSettings = ui._audioSettingsTable;
        _panels = &_panelsAudio;
    } else if (type == kCodecClip) {
        auto* video = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(_currentEditItem.get());
        // If the cast fails, the clip counts as one without sound and gets the video-only table
        // and panels.
        const bool withAudio = video && video->_audioDataFormat() != 0;
        _clipSettings = withAudio ? ui._avSettingsTable : ui._videoSettingsTable;
        _panels = withAudio ? &_panelsAV : &_panelsV;
    } else {
        return false;
    }
    _clipsColumn = 0;
    return true;
}

// Switches the transport buttons as a set. The play button goes back to unpressed even when
// enabling, but nothing here stops the player: updateMonitorState sets the speed to zero before it
// calls this.
void ZQSController::setMediaPlayerControlsEnabled(bool enabled, bool isBin)
{
    auto& ui = *ui_;
    ui._nlePlayPauseButton->setEnabled(enabled);
    ui._nlePlayPauseButton->setChecked(false);
    showPlayButton(ui._nlePlayPauseButton, false);
    ui._nlePlayPauseButton->update();
    updateLoopButtonStatus(enabled);
    for (QWidget* w : {ui._nleReverseSingleStepFrameButton, ui._nleForwardSingleStepFrameButton,
                       ui._nleFastReverseButton, ui._nleFastForwardButton, ui._inButton, ui._outButton})
        w->setEnabled(enabled);
    // Entry commands work on the storyboard, not on a clip of the edit bin.
    for (QWidget* w : {ui._nleSplitEntryButton, ui._nlePreviousButton, ui._nleNextButton})
        w->setEnabled(enabled && !isBin);
}

void ZQSController::updateLoopButtonStatus(bool enabled)
{
    QPushButton* loop = ui_->_loopButton;
    // Qt ignores setChecked(true) on a button that is not checkable, so this has to come first.
    loop->setCheckable(true);
    loop->setChecked(_loopPlayback);
    // Without an image for the present state the button keeps the icon it has.
    if (const QIcon* image = _loopPlayback ? _loopImage.get() : _loopOffImage.get()) loop->setIcon(*image);
    loop->setEnabled(enabled);
}

// Moves the player between the edited clip (1 and 2) and the whole storyboard (3). The player is
// stopped before the request is judged, so even a request that returns early ends playback. States
// 1 and 2 need an edited item. Asking again for 1 or 3 while in it does nothing more, but asking
// again for 2 hands the clip to the player once more.
void ZQSController::updateMonitorState(int state)
{
    setPlayerSpeedZeroAndPlayButtonPaused();
    switch (state) {
    case 1:
        if (monitorState == 1 || !_currentEditItem) return;
        // A request for 1 does not leave state 2: with monitorState 2, state turns from 1 into 2
        // and the clip is loaded again under 2.
        if (monitorState == 2) state = 2;
        break;
    case 2:
        if (!_currentEditItem) return;
        break;
    case 3:
        if (monitorState == 3) return;
        break;
    default:
        break;
    }

    ui_->_nlePlayPauseButton->setChecked(false);
    showPlayButton(ui_->_nlePlayPauseButton, false);
    if (_nleSourceTemporalControlOut) {
        _nleSourceTemporalControlOut->setupMonitorState(state);
        _nleSourceTemporalControlOut->update();
    }
    if (UIControl) UIControl->setMonitorState(state);

    if (state == 1 || state == 2) {
        // The switch has already turned away 1 and 2 without an edited item, so the player is not
        // given a null playlist here.
        if (_mediaPlayer) {
            _mediaPlayer->setPlayList(_currentEditItem.get());
            _mediaPlayer->refreshVideo();
        }
        if (UIControl) UIControl->visualize();
    } else if (state == 3) {
        if (_mediaPlayer) {
            _mediaPlayer->setPlayList(_playList.get());
            _mediaPlayer->refreshVideo();
        }
        if (UIControl) UIControl->visualize();
        // The storyboard is on show, so isBin is false and the split, previous and next buttons
        // follow the others; with no edited item all of them are disabled.
        setMediaPlayerControlsEnabled(_currentEditItem != nullptr, false);
    }
    // Recorded last: whatever runs during the calls above still reads the former state.
    monitorState = state;
}

// Shows the trim widgets that fit the edited item's type. Type 15 shows both ends; type 17 shows
// the out button and box and hides the in widgets. With no item the type is 0, which belongs to
// neither group, so everything is hidden.
void ZQSController::updateSourceTemporalButtonsState()
{
    auto& ui = *ui_;
    const unsigned type = _currentEditItem ? _currentEditItem->getType() : 0;
    const bool trimmed = type == kVideoSource || type == kAudioSource || type == kCodecClip;
    // A title, colour, silence or transition has a duration, not a trim: only its out end is edited.
    const bool timed = type == kTitleSource || type == kTitleOnStoryboardTrack || type == kSolidColourSource ||
                       type == kSilence || type == kTransition;
    for (QWidget* w : {static_cast<QWidget*>(ui._inButton), static_cast<QWidget*>(ui._inTextBox),
                       static_cast<QWidget*>(ui._inLabel)})
        setShown(w, trimmed);
    for (QWidget* w : {static_cast<QWidget*>(ui._outButton), static_cast<QWidget*>(ui._outTextBox)})
        setShown(w, trimmed || timed);
    // For a timed item the out label's visibility is left alone here; for other types it follows
    // the trim widgets.
    if (!timed) setShown(ui._outLabel, trimmed);
}

// Made on first request and made anew when the preset list is a different model, because a
// selection model works on one model only. Callers get null while there is no list. A pointer kept
// from an earlier call dies when the list is replaced, so views should ask again then.
QItemSelectionModel* ZQSController::presetSelection()
{
    QAbstractItemModel* model = presetArraycontroller ? &*presetArraycontroller : nullptr;
    if (!model) return nullptr;
    if (!presetSelection_ || presetSelection_->model() != model) {
        // Deleting the old selection also ends its connection, so presetSelectionChanged is not
        // called for a list no longer in use.
        delete presetSelection_;
        presetSelection_ = new QItemSelectionModel(model, this);
        connect(presetSelection_, &QItemSelectionModel::selectionChanged, this, [this] { presetSelectionChanged(); });
    }
    return presetSelection_;
}

// Applies the chosen preset to the edited codec clip: metadata first, then the look it names, then
// a refresh and at most one undo push. For other item types only the selection is cleared. With no
// edited item it returns early and the selection stays.
void ZQSController::presetSelectionChanged()
{
    auto* presets = presetArraycontroller ? &*presetArraycontroller : nullptr;
    if (!presetSelection_ || !presets || presetSelection_->model() != presets) return;
    const QModelIndexList chosen = presetSelection_->selectedIndexes();
    if (chosen.isEmpty() || !_currentEditItem) return;
    // If several rows are selected, only the first index counts.
    const int row = chosen.front().row();
    if (row < 0 || row >= int(presets->items().size())) return;
    const qb::corrections::PresetItem& preset = presets->items()[std::size_t(row)];

    if (_currentEditItem->getType() == kCodecClip) {
        if (auto* state = extractVideoStateParserFromAEPLVideoClip(_currentEditItem.get())) {
            // Automatic pushes are held off so that the merge, the look and the refresh do not
            // each become an undo step.
            setAutoPushingUndoState(false);
            const auto& metadata = preset.presetMetadataDictionary();
            state->mergeMetadata(metadata);
            const qb::Value* lookCRC = nullptr;
            if (metadata.mainEye) {
                const auto at = metadata.mainEye->find("LCRC");
                if (at != metadata.mainEye->end()) lookCRC = &at->second;
            }
            if (lookCRC && lookCRC->toInt64() && _lookPanel) {
                // The stored number is 64-bit and possibly signed, while looks are compared as
                // unsigned 32-bit: a stored -1 becomes 4294967295.
                const auto crc = static_cast<std::uint32_t>(*lookCRC->toInt64());
                for (const auto& look : _lookPanel->lookReferences()) {
                    if (look.CRC() != crc) continue;
                    // The look is switched on only if it could be set. When no look in the panel
                    // has this CRC, the loop ends without touching it.
                    if (state->setLook(look.CRC())) state->setEnableLook(true);
                    break;
                }
            }
            refreshMedia(this, QString());
            // Pushed by hand while automatic pushes are still off, and not in state 2 or when
            // nothing in the playlist changed.
            if (_playList && _playList->propertiesHaveChanged() && monitorState != 2) pushUndoState();
            setAutoPushingUndoState(true);
        }
    }
    // Cleared, so choosing the same preset again applies it again.
    presetSelection_->clearSelection();
}

// Holds automatic undo pushes until the focus leaves, so the edits made in between can become one
// step.
void ZQSController::handleNleFontEnterFocus(QObject*) { setAutoPushingUndoState(false); }

// Ends what entering the focus began. The push comes before automatic pushing resumes, and is left
// out when nothing changed or in state 2.
void ZQSController::handleNleFontExitFocus(QObject*)
{
    if (_playList && _playList->propertiesHaveChanged() && monitorState != 2) pushUndoState();
    setAutoPushingUndoState(true);
}
