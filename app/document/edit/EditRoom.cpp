// The edit room's page state: the correction panels it makes and the set that fits the item
// edited, the monitor state that decides whether the player shows the clip being edited or the
// whole storyboard, the trim controls by clip type, the preset choice and the title-font focus
// handlers.
#include "app/document/edit/EditRoom.h"

#include "app/document/edit/EditTransport.h"
#include "app/document/edit/PresetTiles.h"
#include "libs/corrections/ZV_QBMetadataStateParser.h"
#include "app/corrections/dialogs/PresetItem.h"
#include "app/corrections/dialogs/PresetListModel.h"
#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/corrections/panels/PanelContent.h"
#include "app/corrections/panels/StoryboardEntryPanels.h"
#include "app/corrections/panels/StudioNleFontExpandableFraming.h"
#include "app/document/BinTableModel.h"
#include "app/document/MenuState.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/edit/EditRoomHost.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

#include <cstdint>

namespace qb::document {

namespace {

// A null widget is skipped, so form fields left at their null default can be passed here.
void setShown(QWidget* widget, bool shown)
{
    if (widget) widget->setVisible(shown);
}

// Carries a panel class as an empty value, so that the generic lambda in makeCorrectionPanels can
// deduce which class to build without an instance of it.
template <class T>
struct Type {
    using type = T;
};

}  // namespace

EditRoom::EditRoom(Widgets widgets, QWidget& window, ProjectPageHost& host, EditRoomHost& roomHost,
                   EditTransport& transport, EditBin& editBin, StoryboardTemplate& templates, Shared shared,
                   QObject* parent)
    : QObject(parent), w_(widgets), window_(window), host_(host), roomHost_(roomHost), transport_(transport),
      editBin_(editBin), templates_(templates), s_(shared)
{
}

EditRoom::~EditRoom()
{
    // The panels let go of the content first, the content goes, and the item it reads goes last.
    if (panels_)
        for (const auto& panel : *panels_)
            if (panel) panel->setContent(nullptr);
    clipSettingsContent_.reset();
    clipSettingsItem_.reset();
    // The look panel sits in none of the sets, so the loop above does not reach it. It drops its
    // content before that content is destroyed, and the clip the content reads is released after
    // both.
    if (lookPanel_) lookPanel_->setContent(nullptr);
    lookContent_.reset();
    lookContentClip_.reset();
}

void EditRoom::makeCorrectionPanels(qb::panels::expandablePanelDelegate& delegate)
{
    using namespace qb::panels;
    // Qt's style says whether scroll bars float over the content, as the platform decides.
    const bool overlay =
        window_.style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, w_.audioVideoSettings) != 0;

    // Emptied first, so a second call replaces the panels instead of adding to them. The vectors
    // themselves stay in place, which keeps panels_ pointing at a valid set.
    videoPanels_.clear();
    audioVideoPanels_.clear();
    audioPanels_.clear();
    titlePanels_.clear();
    videoPanels_.reserve(11);
    audioVideoPanels_.reserve(11);
    audioPanels_.reserve(3);
    titlePanels_.reserve(3);

    auto make = [&](auto typeTag, const char* nib) -> std::shared_ptr<expandablePanel> {
        using T = typename decltype(typeTag)::type;
        std::shared_ptr<expandablePanel> panel =
            expandablePanel::expandablePanelWithNib<T>(QString::fromLatin1(nib), overlay, 0);
        // A panel that cannot be made is logged and left out of its sets by add; the others are
        // still made. A set can therefore be shorter than the lists below, and a panel's position
        // in it is not fixed.
        if (!panel) {
            qWarning("correction panel %s could not be made", nib);
            return nullptr;
        }
        panel->setDelegate(&delegate);
        panel->setContent(nullptr);
        return panel;
    };
    auto add = [](Panels& to, const std::shared_ptr<expandablePanel>& panel) {
        if (panel) to.push_back(panel);
    };
    const auto video = make(Type<expandableVideo>{}, "StudioVideoExpandable");
    const auto audio = make(Type<expandableAudio>{}, "audioExpandable");
    const auto threeD = make(Type<expandable3DCorrections>{}, "studio3DExpandable");
    const auto wb = make(Type<expandableWB>{}, "StudioWBExpandable");
    const auto primaries = make(Type<expandablePrimaries>{}, "StudioPrimariesExpandable");
    const auto framing = make(Type<expandableFraming>{}, "StudioFramingExpandable");
    const auto title = make(Type<StudioNleFontExpandableFraming>{}, "StudioNleFontExpandableFraming");
    // The video and audio-video sets hold the same panel objects, not copies, so content or state
    // set on a shared panel through one set is also seen through the other. The order here is the
    // order within each set.
    for (const auto& p : {video, threeD, wb, primaries, framing}) add(videoPanels_, p);
    for (const auto& p : {video, audio, threeD, wb, primaries, framing}) add(audioVideoPanels_, p);
    add(audioPanels_, audio);
    add(titlePanels_, title);

    lookPanel_ = expandablePanel::expandablePanelWithNib<expandableLook>(QStringLiteral("lookExpandable"), overlay, 0);
    if (lookPanel_) {
        lookPanel_->setDelegate(&delegate);
        lookPanel_->setContent(nullptr);
        lookPanel_->setExpanded(false);
    }
}

std::shared_ptr<GlobalCallerCallTarget> EditRoom::engineTarget() { return roomHost_.engineReceivers().notices; }

// Fills in only the active page and the edited type and leaves the decision to MenuState, so this
// answer follows the same rule as the menu. With no edited item the type keeps its default.
bool EditRoom::canResetAll() const
{
    MenuFacts facts;
    facts.page = host_.activePage();
    if (s_.editedItem) facts.editedType = s_.editedItem->getType();
    return MenuState(std::move(facts)).canResetALL();
}

// A null item is fine: the cast then gives null, and so does this method.
qb::corrections::ZV_QBMetadataStateParser* EditRoom::codecClipState(Editor* item)
{
    auto* codec = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(item);
    return codec ? codec->metadataStateParser() : nullptr;
}

// On false, the table and panel set chosen for an earlier item stay as they were, so the result
// must be checked before they are used.
bool EditRoom::chooseClipSettings()
{
    if (!s_.editedItem) return false;
    const unsigned type = s_.editedItem->getType();
    if (type == kTitleItem || type == kTrackTitleItem) {
        clipSettings_ = w_.titleSettings;
        panels_ = &titlePanels_;
    } else if (type == kAudioItem) {
        clipSettings_ = w_.audioSettings;
        panels_ = &audioPanels_;
    } else if (type == kCodecClipItem) {
        auto* video =
            dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(s_.editedItem.get());
        // A codec clip counts as having sound when its audio data format is not 0; an item that
        // fails the cast is treated as silent and gets the video set.
        const bool withAudio = video && video->_audioDataFormat() != 0;
        clipSettings_ = withAudio ? w_.audioVideoSettings : w_.videoSettings;
        panels_ = withAudio ? &audioVideoPanels_ : &videoPanels_;
    } else {
        return false;
    }
    clipsColumn_ = 0;
    return true;
}

// Pauses the player, then settles which state really applies, tells the trim bar and timeline, and
// hands the player the matching play list. The pause comes before the early returns, so even a
// request that changes nothing else stops playback.
void EditRoom::updateMonitorState(MonitorState state)
{
    host_.setPlayerSpeedZeroAndPlayButtonPaused();
    switch (state) {
    case MonitorState::EditedItem:
        if (s_.monitorState == MonitorState::EditedItem || !s_.editedItem) return;
        // An item chosen in the edit bin keeps its own state: if EditBinClip is current and
        // EditedItem is asked for, the switch goes on as EditBinClip. The undo checks in this
        // class rely on that difference.
        if (s_.monitorState == MonitorState::EditBinClip) state = MonitorState::EditBinClip;
        break;
    case MonitorState::EditBinClip:
        // Unlike the other two cases, a repeat of the current state is let through, so choosing
        // another edit-bin clip still loads it into the player.
        if (!s_.editedItem) return;
        break;
    case MonitorState::Storyboard:
        if (s_.monitorState == MonitorState::Storyboard) return;
        break;
    default:
        break;
    }

    transport_.showPlayButtonStopped();
    if (s_.engine.trimBar) {
        s_.engine.trimBar->setupMonitorState(int(state));
        s_.engine.trimBar->update();
    }
    if (s_.engine.timeline) s_.engine.timeline->setMonitorState(int(state));

    if (state == MonitorState::EditedItem || state == MonitorState::EditBinClip) {
        if (s_.engine.mediaPlayer) {
            s_.engine.mediaPlayer->setPlayList(s_.editedItem.load());
            s_.engine.mediaPlayer->refreshVideo();
        }
        if (s_.engine.timeline) s_.engine.timeline->visualize();
    } else if (state == MonitorState::Storyboard) {
        if (s_.engine.mediaPlayer) {
            s_.engine.mediaPlayer->setPlayList(s_.storyboard.load());
            s_.engine.mediaPlayer->refreshVideo();
        }
        if (s_.engine.timeline) s_.engine.timeline->visualize();
        transport_.setMediaPlayerControlsEnabled(s_.editedItem != nullptr, false);
    }
    // Stored last, so anything that reads the shared state during the switch still sees the
    // previous one.
    s_.monitorState = state;
}

void EditRoom::updateSourceTemporalButtonsState()
{
    const unsigned type = s_.editedItem ? s_.editedItem->getType() : 0;
    const bool trimmed = type == kVideoItem || type == kAudioItem || type == kCodecClipItem;
    // A title, colour, silence or transition has a duration, not a trim: only its out end is edited.
    const bool timed = type == kTitleItem || type == kTrackTitleItem || type == kSolidColourItem ||
                       type == kSilenceItem || type == kTransitionItem;
    transport_.showTrimButtons(trimmed, trimmed || timed);
    for (QWidget* w : {static_cast<QWidget*>(w_.inBox), static_cast<QWidget*>(w_.inLabel)})
        setShown(w, trimmed);
    setShown(w_.outBox, trimmed || timed);
    // For a timed item the out label keeps whatever visibility it has; only its box is shown
    // above.
    if (!timed) setShown(w_.outLabel, trimmed);
}

qb::corrections::PresetListModel* EditRoom::presetList() const
{
    return presetTiles_ ? presetTiles_->presets() : nullptr;
}

// A selection model works over one item model, so once the preset list has been replaced the old
// selection is deleted and a new one connected. Callers should ask again after the presets are
// reloaded and not keep the earlier pointer.
QItemSelectionModel* EditRoom::presetSelection()
{
    QAbstractItemModel* model = presetList();
    if (!model) return nullptr;
    if (!presetSelection_ || presetSelection_->model() != model) {
        delete presetSelection_;
        presetSelection_ = new QItemSelectionModel(model, this);
        connect(presetSelection_, &QItemSelectionModel::selectionChanged, this, [this] { presetSelectionChanged(); });
    }
    return presetSelection_;
}

// Merges the chosen preset into the edited codec clip, switches to its look when one matches, and
// records the whole as one undo step. The clearSelection at the end calls this method again; that
// second pass finds nothing chosen and returns.
void EditRoom::presetSelectionChanged()
{
    qb::corrections::PresetListModel* presets = presetList();
    // The row found below indexes the current list, so a selection made over another list is
    // ignored.
    if (!presetSelection_ || !presets || presetSelection_->model() != presets) return;
    const QModelIndexList chosen = presetSelection_->selectedIndexes();
    if (chosen.isEmpty() || !s_.editedItem) return;
    const int row = chosen.front().row();
    if (row < 0 || row >= int(presets->items().size())) return;
    const qb::corrections::PresetItem& preset = presets->items()[std::size_t(row)];

    if (s_.editedItem->getType() == kCodecClipItem) {
        if (auto* state = codecClipState(s_.editedItem.get())) {
            // Automatic undo states are held off while the merge, the look and the refresh run,
            // because each may alter the clip; one state is pushed for all of them afterwards.
            s_.autoPushingUndoState = false;
            const auto& metadata = preset.presetMetadataDictionary();
            state->mergeMetadata(metadata);
            const qb::Value* lookCRC = nullptr;
            if (metadata.mainEye) {
                const auto at = metadata.mainEye->find("LCRC");
                if (at != metadata.mainEye->end()) lookCRC = &at->second;
            }
            if (lookCRC && lookCRC->toInt64() && lookPanel_) {
                // The stored integer is cut to its low 32 bits before comparing, so a checksum
                // saved as a negative number still matches: -1 becomes 4294967295.
                const auto crc = static_cast<std::uint32_t>(*lookCRC->toInt64());
                for (const auto& look : lookPanel_->lookReferences()) {
                    if (look.CRC() != crc) continue;
                    // The look is enabled only if the clip accepted it. The search ends at the
                    // first matching checksum, and with no match the merged metadata stands alone.
                    if (state->setLook(look.CRC())) state->setEnableLook(true);
                    break;
                }
            }
            host_.refreshMedia(this, QString());
            // No undo state is pushed for a clip being edited from the edit bin, nor when the
            // storyboard reports no change.
            if (s_.storyboard && s_.storyboard->propertiesHaveChanged() && s_.monitorState != MonitorState::EditBinClip)
                host_.pushUndoStateForcingPush(false);
            s_.autoPushingUndoState = true;
        }
    }
    // Cleared, so choosing the same preset again applies it again.
    presetSelection_->clearSelection();
}

// Holds off automatic undo states until handleNleFontExitFocus, so the two calls must come in
// pairs: without the exit, automatic pushing stays off.
void EditRoom::handleNleFontEnterFocus() { s_.autoPushingUndoState = false; }

void EditRoom::handleNleFontExitFocus()
{
    // Pushes the one state that covers everything typed since focus was gained, under the same
    // conditions as a preset, before automatic pushing resumes.
    if (s_.storyboard && s_.storyboard->propertiesHaveChanged() && s_.monitorState != MonitorState::EditBinClip)
        host_.pushUndoStateForcingPush(false);
    s_.autoPushingUndoState = true;
}

}  // namespace qb::document
