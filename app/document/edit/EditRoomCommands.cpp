// The edit room's editing commands and the reset of a clip's corrections.
#include "app/document/edit/EditRoom.h"

#include "app/document/edit/EditTransport.h"
#include "app/corrections/dialogs/ZVFontUtils.h"
#include "app/corrections/panels/ClipCorrectionPanels.h"
#include "app/document/BinTableModel.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/EditBin.h"
#include "app/document/edit/EditRoomHost.h"
#include "app/document/export/StoryboardTemplate.h"
#include "app/document/import/EditRoomImport.h"
#include "app/document/edit/EditRoomEditing.h"
#include "app/import/ZQSImportItem.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"
#include "facade/QBObjCMediaPlayerPlayListEntryVisualTitle.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerStringAttribute.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "libs/common/Value.h"

#include <QAbstractButton>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

namespace qb::document {

namespace {

// Runs `attempt` a turn of the event loop after it is made, and again each time the window system
// shows or resizes `window` (a turn later, once the window's own handlers have laid it out), until
// an attempt says it is done. It goes with its owner, or with the window.
class UntilLaidOut final : public QObject {
public:
    // Being a child of the owner, the object is deleted with it. The first attempt is queued
    // rather than run here, so the code creating the object finishes its own turn before the
    // attempt runs.
    UntilLaidOut(QWindow* window, QObject* owner, std::function<bool()> attempt)
        : QObject(owner), window_(window), attempt_(std::move(attempt))
    {
        window->installEventFilter(this);
        // The attempt is emptied at once because deleteLater acts only on a later turn. A try
        // already queued would otherwise run with a captured window pointer that is no longer
        // valid.
        connect(window, &QObject::destroyed, this, [this] {
            attempt_ = {};
            deleteLater();
        });
        tryLater();
    }
    // The filter only watches. It hands the event on to the base class, so the window's own
    // handlers still receive it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends Expose when a window is hidden as well as when it is shown, so an attempt must
        // check for itself that the window is exposed.
        if (watched == window_ && (event->type() == QEvent::Expose || event->type() == QEvent::Resize))
            tryLater();
        return QObject::eventFilter(watched, event);
    }

private:
    void tryLater()
    {
        // Events that arrive before the queued try has run are folded into it: three resizes in
        // one turn give one attempt, not three.
        if (pending_) return;
        pending_ = true;
        // With this object as the context, Qt drops the queued call if the object is deleted
        // first. The flag is cleared before the attempt runs, so an event caused by the attempt
        // can queue another.
        QMetaObject::invokeMethod(this, [this] {
            pending_ = false;
            if (attempt_ && attempt_()) {
                // Emptied only after the call has returned, so the function is not destroyed while
                // it runs. A try queued before the deletion then finds nothing to do.
                attempt_ = {};
                deleteLater();
            }
        }, Qt::QueuedConnection);
    }

    QWindow* window_;
    std::function<bool()> attempt_;
    bool pending_ = false;
};

using AudioClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio;
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;
using VariableLengthClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength;
using Transition = QBObjCMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;

// One replaceable question shared by every edit room. It is created on first use and stays empty
// until setEditQuestion fills it.
EditRoom::EditQuestion& editQuestion()
{
    static EditRoom::EditQuestion question;
    return question;
}

// Gives 1 for the default button and 0 otherwise. A question installed through setEditQuestion
// replaces the message box entirely and its number is passed on unchanged, so it must keep to the
// same convention. What 1 means depends on which button the caller makes the default.
int askEditQuestion(QWidget* window, const QString& message, const QString& defaultButton,
                    const QString& alternateButton, const QString& informative)
{
    if (editQuestion()) return editQuestion()(message, defaultButton, alternateButton, informative);
    QMessageBox box(window);
    box.setWindowModality(Qt::WindowModal);
    box.setText(message);
    box.setInformativeText(informative);
    QPushButton* byDefault = box.addButton(defaultButton, QMessageBox::AcceptRole);
    box.addButton(alternateButton, QMessageBox::RejectRole);
    box.setDefaultButton(byDefault);
    box.exec();
    return box.clickedButton() == byDefault ? 1 : 0;
}

// Gathers what the in and out point plans need to know, without changing the item. The type code
// and the actual C++ class are checked against each other, and matchingClass is true only when the
// two agree.
TrimFacts trimFactsOf(QBObjCMediaPlayerPlayListAssetEditingStoryboard& item)
{
    TrimFacts f;
    f.type = item.getType();
    switch (f.type) {
    case kAudioItem:
        f.matchingClass = dynamic_cast<AudioClip*>(&item) != nullptr;
        break;
    case kCodecClipItem:
        f.matchingClass = dynamic_cast<CodecClip*>(&item) != nullptr;
        break;
    case kTransitionItem:
        f.matchingClass = dynamic_cast<Transition*>(&item) != nullptr;
        break;
    default:
        // The four types 11 to 14 share one class. Type 12 on a VariableLengthClip gives true,
        // type 12 on another class gives false, and type 15 gives false before any cast is tried.
        f.matchingClass = f.type >= 11 && f.type <= 14 && dynamic_cast<VariableLengthClip*>(&item);
        break;
    }
    f.templateLocked = item.isEditingEntryExtractedFromTemplateLockedPlayList();
    item.getNormalizedPointIn(&f.in);
    item.getNormalizedPointOut(&f.out);
    item.getNormalizedPlayHeadLocation(&f.playHead);
    return f;
}

// The trim of the items with a source length of their own (music and codec clips).
template <class Clip>
void trimFixedLength(Clip& clip, const TrimPlan& plan)
{
    // When the plan carries a value for the opposite end, that end is moved first, so the play
    // head's position is then applied against the new opposite end and not the old one.
    if (plan.action == TrimAction::InToPlayHead) {
        if (plan.otherEndFirst) clip.setNormalizedPointOut(*plan.otherEndFirst);
        clip.setPointInToCurrentPlayHeadLocation();
    } else if (plan.action == TrimAction::OutToPlayHead) {
        if (plan.otherEndFirst) clip.setNormalizedPointIn(*plan.otherEndFirst);
        clip.setPointOutToCurrentPlayHeadLocation();
    }
}

QString fromLatin1(const char* text) { return QString::fromLatin1(text); }

}  // namespace

// Passing an empty function brings back the message box, since askEditQuestion tests for a
// question before using it.
void EditRoom::setEditQuestion(EditQuestion question) { editQuestion() = std::move(question); }

void EditRoom::setUpCommands()
{
    // A second round of connections would run each command twice per click, for instance adding
    // two titles.
    if (commandsConnected_) return;
    commandsConnected_ = true;
    connect(w_.addTitle, &QPushButton::clicked, this, [this] { createDefaultTitle(); });
    connect(w_.resetAll, &QPushButton::clicked, this, [this] { resetAll(); });
    connect(w_.panelsSplit, &QSplitter::splitterMoved, this,
            [this] { constrainEditSplit(); });
    // Starts disabled, with no clip yet to reset. enableResetALLButtonIfAppropriate decides its
    // state from then on.
    w_.resetAll->setEnabled(false);
}

// ---- In and out points

void EditRoom::trimEditedItem(bool in)
{
    if (!s_.editedItem) return;
    // Held for the whole command: a notice may let the edited item go meanwhile.
    const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> item = s_.editedItem;
    // Reading, deciding and acting are kept apart: the facts are taken once, the plan is chosen
    // from them alone, and the switch below is the only place that changes the item.
    const TrimFacts facts = trimFactsOf(*item);
    const TrimPlan plan = in ? inPointPlan(facts) : outPointPlan(facts);
    switch (plan.action) {
    case TrimAction::None:
        break;
    // The plan may turn the trim command into a press of the play button, in which case neither
    // point is moved.
    case TrimAction::TogglePlay: {
        transport_.clickPlayButton();
        break;
    }
    case TrimAction::InToPlayHead:
    case TrimAction::OutToPlayHead:
        // The plan names an action but not a class, so the class is found again here. An item of
        // neither class is left unchanged and only the refresh below runs.
        if (auto* audio = dynamic_cast<AudioClip*>(item.get()))
            trimFixedLength(*audio, plan);
        else if (auto* codec = dynamic_cast<CodecClip*>(item.get()))
            trimFixedLength(*codec, plan);
        break;
    case TrimAction::ShiftWindow:
        if (auto* codec = dynamic_cast<CodecClip*>(item.get())) {
            codec->transposeTemplateLockedNormalizedTerminalPoints(plan.shift);
            // The play head follows the end that was asked for. Its position is read back from the
            // clip after the shift instead of being calculated here. The starting values are the
            // two ends of the normalized range.
            double point = in ? 0.0 : 1.0;
            if (in)
                codec->getNormalizedPointIn(&point);
            else
                codec->getNormalizedPointOut(&point);
            codec->setNormalizedPlayHeadLocation(point);
            if (s_.engine.timeline) s_.engine.timeline->playHeadToThresholdScrollConditional(5);
        }
        break;
    // These items have their duration set, so the direction of the command plays no part here; it
    // counted only in choosing the plan.
    case TrimAction::DurationToPlayHead:
        if (auto* variable = dynamic_cast<VariableLengthClip*>(item.get()))
            variable->setDurationToCurrentPlayHeadLocation();
        else if (auto* transition = dynamic_cast<Transition*>(item.get()))
            transition->setDurationToCurrentPlayHeadLocation();
        break;
    }
    // No case returns early, so this refresh follows every plan, None included. The timeline scans
    // the playlist before it redraws, so that the drawing reflects the trimmed item.
    if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
    if (s_.engine.timeline) {
        s_.engine.timeline->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
        s_.engine.timeline->refreshBackPlate();
        s_.engine.timeline->visualize();
    }
    if (s_.engine.trimBar) {
        s_.engine.trimBar->sync();
        s_.engine.trimBar->update();
    }
    sourcePropertiesUpdated();
}

// ---- New title

void EditRoom::createDefaultTitle()
{
    QFont font(fromLatin1(kDefaultTitleFont));
    font.setPointSizeF(kDefaultFontSizeInPoints);
    // A missing face is replaced by the closest installed one, as the engine renders it.
    const QString path = ZVFontUtils::fontPathFromFont(font);
    // The style takes its height in pixels, so the point size is converted with the same font
    // whose file path is used.
    const float pixels = ZVFontUtils::pixelHeightFromPoints(kDefaultFontSizeInPoints, font);
    const auto style = QBObjCMediaPlayerStringAttribute::CreateWithFontName(path.toStdString(), 1, 1, 1, 1, pixels, 1,
                                                                            1, 1, 1, 0);
    // Each creation step gives up quietly on null, so the bin receives either a finished title or
    // nothing.
    if (!style) return;
    const auto entry = QBObjCMediaPlayerPlayListEntryVisualTitle::CreateWithTitleString(kDefaultTitleText, style.get());
    if (!entry) return;
    entry->setParallax(0.0);
    entry->setOpacity(1.0);
    // The text's box hangs from its origin: at the title-safe area's top-left corner no screen
    // crops it. A storyboard of another size scales the origin with the title.
    entry->setOrigin(kTitleSafeMargin * kDefaultTitleFrameWidth, kTitleSafeMargin * kDefaultTitleFrameHeight);
    std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle> title =
        QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle::CreateFromSourceBinAssetTitle(
            entry.get(), kDefaultTitleFrameWidth, kDefaultTitleFrameHeight);
    if (!title) return;
    // The font token is optional: when the default font has no installed face or no PostScript
    // name, the title is still added without it.
    if (const auto token = postscriptNameForFont(fromLatin1(kDefaultTitleFont), kDefaultFontSizeInPoints))
        title->set_OSSpecificFontToken(token->toStdString());
    editBin_.addClip(std::move(title));
}

// Gives nothing for an empty name, a font without a face, or an empty PostScript name. A size of
// zero or less is not applied, which leaves the font at its default size.
std::optional<QString> EditRoom::postscriptNameForFont(const QString& name, float size)
{
    QFont font(name);
    if (size > 0) font.setPointSizeF(size);
    if (name.isEmpty() || !ZVFontUtils::faceOfFont(font)) return std::nullopt;
    const QString postscript = ZVFontUtils::postScriptName(font);
    if (postscript.isEmpty()) return std::nullopt;
    return postscript;
}

// ---- Import

// The edit room's import shortcut: its own panel whatever page is shown.
void EditRoom::importMediaClicked() { import_->importEditRoomFiles(); }

// ---- Clearing the storyboard

void EditRoom::promptToClearPlaylist()
{
    if (!s_.storyboard) return;
    // OK is the default button here, so 1 means go ahead. The question in
    // resetALLToolPanelValuesToDefaults has its buttons the other way round.
    if (askEditQuestion(&window_, tr("Are you sure you want to clear your storyboard?"), tr("OK"), tr("Cancel"),
                        tr("This cannot be undone")) == 1)
        clearPlaylist();
}

// Playback is stopped first, then the player and timeline give up the storyboard, and only then is
// the edited item released and the room's own state emptied. The settings are reloaded after the
// edited item is gone, so that they are filled for no clip.
void EditRoom::clearPlaylist()
{
    if (s_.storyboard) {
        int speed = 0;
        // Either sign of playing is enough: a checked play button, or a player that reports its
        // speed successfully (0) and gives a speed other than zero, reverse included.
        if (transport_.playButtonChecked() || (s_.engine.mediaPlayer && s_.engine.mediaPlayer->getPlaySpeed(&speed) == 0 && speed))
            host_.setPlayerSpeedZeroAndPlayButtonPaused();
        // Kept alive until the player and the timeline have let it go.
        const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> cleared = s_.storyboard;
        // Copied before the playlist is let go, so the item can still be released below even if
        // s_.editedItem changes during that call.
        const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> edited = s_.editedItem;
        if (s_.engine.trimBar) s_.engine.trimBar->setPlayListAssetEditing(nullptr);
        // A player that refuses to let go keeps everything as it was.
        if (host_.adoptPlayList(nullptr, TimelineTakes::KeepingSelection) != 0) return;
        if (edited) {
            // The play head notices are withdrawn while the item is still held, before the
            // storyboard releases it.
            if (const auto target = engineTarget())
                edited->removeNormalizedPlayHeadLocationNotificationRequest(target);
            cleared->releaseAssetEditingPlayList(edited.get());
        }
        s_.editedItem.reset();
        // -1 stands for no row of the edit bin.
        selectedEditRow_ = -1;
        loadClipSettings();
        reloadClipSettingsTable();
        if (s_.engine.trimBar) s_.engine.trimBar->update();
        if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
        // Stops the next open() from treating the cleared storyboard as one waiting to be shown.
        s_.loadedPlaylist = false;
        host_.setDocumentModified(true);
    }
    // Reached without a storyboard too, so the template is forgotten and the buttons brought up to
    // date even when there was nothing to clear.
    templates_.forgetStoryboardTemplate();
    enableResetALLButtonIfAppropriate();
    host_.showExportButtonIfAppropriate();
}

// ---- Reset of a clip's corrections

void EditRoom::enableResetALLButtonIfAppropriate() { w_.resetAll->setEnabled(canResetAll()); }

// Returns true only when the reset was carried out, and false when there is no edited item or the
// user cancelled. The item is held for the whole run, as a notice may let it go meanwhile.
bool EditRoom::resetALLToolPanelValuesToDefaults(bool ask)
{
    const std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> item = s_.editedItem;
    if (!item) return false;
    // No question is put while the monitor shows the storyboard. Cancel is the default button
    // here, so 1 keeps the clip as it is and 0 lets the reset go on.
    if (ask && s_.monitorState != MonitorState::Storyboard &&
        askEditQuestion(&window_, tr("Are you sure you want to reset all values for this clip?"), tr("Cancel"),
                        tr("OK"), tr("This cannot be undone")) != 0)
        return false;

    // Automatic undo is off during the many small changes below, and one push at the end covers
    // them together. A return added between here and the line that turns it back on would leave it
    // off.
    s_.autoPushingUndoState = false;
    auto* codec = dynamic_cast<CodecClip*>(item.get());
    // For an item that is not a codec clip this does nothing, so the keyed resets below reach
    // codec clips only. The fades and the speed go through wider base classes and so reach other
    // visual items as well.
    auto set = [codec](const char* key, qb::Value value) {
        if (codec) codec->setValueForKey(value, key);
    };
    set("blockVideoReset", qb::Value(true));
    if (auto* visual = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisual*>(item.get())) {
        visual->set_opacityFadeInDurationSeconds(0);
        visual->set_opacityFadeOutDurationSeconds(0);
    }
    set("_unsignedSpeed", qb::Value(1.0));
    set("_reverseUnsignedSpeed", qb::Value(false));
    if (auto* video = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(item.get())) {
        video->set_speedMultiplier(1);
        video->set_playbackBeginsInForwardDirection(true);
    }
    for (const char* key : {"reset3DCorrection", "resetWB", "resetPrimaries", "resetBaseMatrix"})
        set(key, qb::Value(std::int64_t{0}));
    set("flipHorizontal", qb::Value(false));
    set("flipVertical", qb::Value(false));
    if (lookPanel_) {
        // The neutral look is the one whose CRC is 0. It is searched for in the panel's list, so
        // without a panel or such an entry the clip's look is not set.
        const auto& looks = lookPanel_->lookReferences();
        const auto none = std::find_if(looks.begin(), looks.end(), [](const auto& look) { return look.CRC() == 0; });
        if (none != looks.end()) set("look", qb::Value(std::int64_t{none->CRC()}));
    }
    set("enableLook", qb::Value(true));
    set("blockVideoReset", qb::Value(false));
    set("resetFraming", qb::Value(std::int64_t{0}));
    set("clearAllKeyframes", qb::Value(true));
    // An undo state is pushed only when the storyboard reports a change, and not while a clip of
    // the edit bin is in the monitor.
    if (s_.storyboard && s_.storyboard->propertiesHaveChanged() && s_.monitorState != MonitorState::EditBinClip)
        host_.pushUndoStateForcingPush(false);
    s_.autoPushingUndoState = true;
    return true;
}

void EditRoom::resetAll()
{
    // A cancelled reset skips the media refresh, but the export button is brought up to date
    // either way.
    if (resetALLToolPanelValuesToDefaults(true)) host_.refreshMedia(this, QString());
    host_.showExportButtonIfAppropriate();
}

void EditRoom::buttonPressed(QObject* sender)
{
    if (!s_.editedItem) return;
    // Panel buttons are told apart by the tag that makeTag builds from two numbers. Two tags have
    // an action of their own here; any other leads straight to the refresh at the end.
    const int tag = qb::panels::buttonTag(sender);
    if (tag == qb::panels::makeTag(3, 14)) {
        // The next click in the player picks the white-balance colour.
        transport_.pickWhiteBalanceWithNextClick();
    } else if (tag == qb::panels::makeTag(1, 0)) {
        resetALLToolPanelValuesToDefaults(true);
    }
    host_.refreshMedia(this, QString());
}

// ---- Split view

void EditRoom::constrainEditSplit()
{
    QSplitter* split = w_.panelsSplit;
    // Fewer than three panes means there are not two dividers to hold in place.
    if (split->count() < 3) return;
    QList<int> sizes = split->sizes();
    const int handle = split->handleWidth();
    const int extent = split->orientation() == Qt::Horizontal ? split->width() : split->height();
    // Positions of the two dividers as QSplitter counts them (index 1 and 2).
    const int first = sizes[0];
    // The second divider lies past the first pane, the first handle and the middle pane. Sizes of
    // 200, 500 and 300 with a handle of 5 put the dividers at 200 and 705.
    const int second = sizes[0] + handle + sizes[1];
    const int wantFirst = constrainEditSplitPosition(0, first, extent);
    const int wantSecond = constrainEditSplitPosition(1, second, extent - handle);
    // Leaves the splitter alone when both dividers are already where they may be.
    if (wantFirst == first && wantSecond == second) return;
    const int total = sizes[0] + sizes[1] + sizes[2];
    sizes[0] = wantFirst;
    // The panes are rebuilt from the divider positions with their total kept. Moving the first
    // divider of that example to 250 gives a middle of 705 - 250 - 5 = 450 and a last pane of 1000
    // - 250 - 450 = 300. The lower bound of 0 covers dividers that would meet or cross.
    sizes[1] = std::max(0, wantSecond - wantFirst - handle);
    sizes[2] = std::max(0, total - sizes[0] - sizes[1]);
    // This method runs on splitterMoved, so the splitter is kept silent while its sizes are set
    // and cannot call back into it.
    const QSignalBlocker quiet(split);
    split->setSizes(sizes);
}

// ---- Edit room controls

void EditRoom::open()
{
    w_.addTitle->setVisible(true);
    // Copied because the flag is cleared further down, while the end of this method still has to
    // know whether a storyboard was opened.
    const bool opensStoryboard = s_.loadedPlaylist;
    if (opensStoryboard) {
        if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->setPlayList(s_.storyboard.load());
        // The timeline chooses the item under the play head only once it has laid the storyboard out.
        const bool chosenByTimeline = s_.engine.timeline && s_.engine.timeline->setPlayList(s_.storyboard.get()) == 0;
        if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
        updateMonitorState(MonitorState::Storyboard);
        // The storyboard opens where it was saved: its time shows before the play head next moves.
        nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem();
        if (s_.engine.timeline) s_.engine.timeline->visualizeWithBackPlateRefresh();
        if (s_.engine.storyboardView) s_.engine.storyboardView->update();
        // When the timeline could not choose an item straight away, the choice is left to a wait
        // on its window.
        if (!chosenByTimeline) chooseUnderPlayHeadOnceLaidOut();
        s_.loadedPlaylist = false;
        showStoryboardRate();
    } else if (s_.engine.mediaPlayer) {
        s_.engine.mediaPlayer->clearVideo();
    }

    // The edited item is used on the next line without a test of its own, so a true result here
    // has to mean that there is one.
    const bool chosen = chooseClipSettings();
    if (chosen && s_.editedItem->getType() == QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD::kType)
        showLookOfEditedItem();
    if (clipSettings_) {
        clipSettings_->viewport()->update();
        clipSettings_->setVisible(true);
    }
    w_.videoSettings->setVisible(chosen && clipSettings_ == w_.videoSettings);
    w_.audioVideoSettings->setVisible(chosen && clipSettings_ == w_.audioVideoSettings);
    w_.audioSettings->setVisible(false);
    w_.titleSettings->setVisible(false);
    // Turned off first; the branches below turn the controls on again once there is a clip to
    // play.
    transport_.setMediaPlayerControlsEnabled(false, true);

    const std::vector<std::size_t> rows = editBin_.selectedEditBinRows();
    // Exactly one selected row, still inside the bin, makes that clip the edited one. With no row
    // or several selected, whatever is being edited stays.
    if (rows.size() == 1 && rows.front() < s_.editBin.size()) {
        const std::size_t row = rows.front();
        const auto clip = s_.editBin[row];
        if (clip.get() != s_.editedItem.get()) {
            if (s_.engine.trimBar) s_.engine.trimBar->setPlayListAssetEditing(nullptr);
            // The previous item is released by the storyboard while s_.editedItem still holds it.
            // The settings are then loaded once for no item, and again below for the new clip. A
            // clip that is already the edited one skips this step.
            if (s_.storyboard && s_.editedItem) s_.storyboard->releaseAssetEditingPlayList(s_.editedItem.get());
            s_.editedItem.reset();
            roomHost_.loadChosenItemSettings();
        }
        s_.editedItem = clip;
        selectedEditRow_ = int(row);
        if (auto* state = codecClipState(clip.get())) state->databaseHasChanged();
        roomHost_.loadChosenItemSettings();
        if (s_.engine.trimBar) s_.engine.trimBar->setPlayListAssetEditing(clip);
        updateMonitorState(MonitorState::EditBinClip);
        updateSourceTemporalButtonsState();
        if (s_.engine.visualizer) s_.engine.visualizer->updateContext();
        if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
        w_.pictureArea->update();
        if (s_.engine.trimBar) s_.engine.trimBar->setMediaPlayer(s_.engine.mediaPlayer);
        transport_.setMediaPlayerControlsEnabled(true, true);
    } else {
        if (s_.engine.visualizer) s_.engine.visualizer->updateContext();
        if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->refreshVideo();
        w_.pictureArea->update();
        // An item chosen from the storyboard is kept here and gets the trim bar and the controls.
        if (s_.editedItem) {
            if (s_.engine.trimBar) s_.engine.trimBar->setMediaPlayer(s_.engine.mediaPlayer);
            transport_.setMediaPlayerControlsEnabled(true, false);
        } else if (!opensStoryboard) {
            // An opened storyboard keeps its play head and picture: the item under the play head
            // reaches the edit room on a later pass of the event loop.
            roomHost_.showTransportAtStart();
            if (s_.engine.mediaPlayer) s_.engine.mediaPlayer->clearVideo();
        }
    }
}

void EditRoom::chooseUnderPlayHeadOnceLaidOut()
{
    // A storyboard opened before its window shows (a project reopened at start-up, or read before
    // its window is made visible) reaches a timeline of no size yet, which lays nothing out and so
    // chooses nothing: the item under the play head is chosen once the timeline has a size.
    QWindow* cells = s_.engine.storyboardView ? s_.engine.storyboardView->clipView() : nullptr;
    // Without the storyboard's cell view there is no window to wait on.
    if (!cells) return;
    // Only one wait is kept at a time: opening again drops the earlier one, which was meant for
    // the storyboard shown before.
    delete choosingOnceLaidOut_;
    // Used only to compare addresses and never followed, so it does no harm if the storyboard goes
    // before an attempt runs.
    const QBObjCMediaPlayerPlayListStoryboard* opened = s_.storyboard.get();
    choosingOnceLaidOut_ = new UntilLaidOut(cells, this, [this, opened, cells] {
        // Something else was chosen meanwhile, or the storyboard went: nothing is left to choose.
        if (s_.editedItem || s_.monitorState != MonitorState::Storyboard || !s_.engine.timeline ||
            s_.storyboard.get() != opened)
            return true;
        // 0 means an item was chosen and ends the wait. Otherwise the wait goes on until the
        // window is exposed and has a size, with another try at each show or resize.
        if (s_.engine.timeline->selectPlayListEntryUnderPlayHead() == 0) return true;
        // Laid out and shown, and still nothing chosen: nothing lies under the play head.
        return cells->isExposed() && cells->width() > 0 && cells->height() > 0;
    });
}

void EditRoom::close()
{
    // Closing changes only what is visible. The edited item and the storyboard stay as they are,
    // ready for the next open().
    if (clipSettings_) clipSettings_->setVisible(false);
    // The casts give the list one common element type, which the braces need because the widgets
    // are of different classes.
    for (QWidget* w : {static_cast<QWidget*>(w_.videoSettings), static_cast<QWidget*>(w_.audioVideoSettings),
                       static_cast<QWidget*>(w_.audioSettings), static_cast<QWidget*>(w_.titleSettings),
                       static_cast<QWidget*>(w_.addTitle)})
        w->setVisible(false);
    transport_.showTransport(false);
}

}  // namespace qb::document
