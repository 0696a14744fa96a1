// Mouse gestures: press, movement and release, the scrub of the play head, the cursor reported
// while hovering, the autoscroll at both ends of the view, and selecting what lies under the play
// head. Redraws are asked of the render thread, which alone draws.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlEditingSupport.h"

#include "engine/playback/QBMediaPlayer.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"

#include <algorithm>
#include <cmath>
#include <memory>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

Self::DropData::DropData() = default;
Self::DropData::~DropData() = default;
Self::DropData::DropData(DropData&&) noexcept = default;
Self::DropData& Self::DropData::operator=(DropData&&) noexcept = default;

namespace {

// Frames rounded to the nearest, never below 0.
unsigned Nearest(double v) { return v >= 0 ? unsigned(std::floor(v + 0.5)) : 0u; }

// The transition's share of its front entry (start) and of its back entry (end); 1 and 0 when
// unreadable. The caller holds the front entry's transition lock.
void TransitionShares(QBMediaPlayerPlayListEntryVisual* front, double* start, double* end)
{
    *start = 1.0;
    *end = 0.0;
    if (auto* t = front->GetTransition()) {
        // Both getters report failure with a nonzero return, and the share then goes back to its
        // neutral value whatever the call wrote: start 1 means no tail of the front entry is
        // blended, end 0 no head of the back entry. An entry without a transition gives the same
        // pair, so callers test GetTransition themselves to tell the two cases apart.
        if (t->GetFrontEntryNormalizedTransitionStart(start)) *start = 1.0;
        if (t->GetBackEntryNormalizedTransitionEnd(end)) *end = 0.0;
    }
}

}  // namespace

// ---- Press ----

unsigned Self::MouseDown(MouseButton button, float x, float y)
{
    if (!valid_) return 1;
    // A second button pressed during a gesture is refused before anything is written, so the
    // running gesture keeps its press point, snapshot and mode. MouseUp sets mouseButton_ back to
    // none and so allows the next press.
    if (mouseButton_ != MouseButtonNone) return 2;
    // Where these locks are nested, the order is interaction, then play list, then selection. They
    // are plain mutexes, so a helper with a lock parameter gets false when the caller already
    // holds what it would take, and true otherwise.
    std::lock_guard li(interactionMutex_);
    unsigned status = GetScroll(&mouseDownScrollX_, &mouseDownScrollY_);
    if (status) {
        // The flag is a request to MouseUp, which puts the snapshot back before it ends the
        // gesture. If the failure came before a snapshot was made, RestorePlayList finds none and
        // changes nothing.
        restorePlayListPending_ = true;
        return status;
    }
    mouseButton_ = button;
    // Press, current and previous position start equal, so a release without any movement in
    // between compares as not moved and runs neither the trim nor the move.
    mouseDownX_ = mouseX_ = previousMouseX_ = x;
    mouseDownY_ = mouseY_ = previousMouseY_ = y;
    currentMouseDownSelectedDeletables_ = false;
    dragThresholdExceeded_ = false;
    // By default the release brings the play head to the selected item. The audio icon and a
    // finished trim clear this, because there the play head has to stay where it is.
    playHeadToSelectionOnMouseUp_ = true;
    {
        std::lock_guard lp(playListMutex_);
        std::lock_guard ls(selectionMutex_);
        // CreateRestorePlayList refuses to run while a snapshot is held, so one left over from an
        // earlier press has to go before this gesture can make its own.
        restorePlayList_.reset();
        restorePlayListPending_ = false;
        restoreObjectType_ = restorePlayListType_ = restoreTrackIndex_ = restoreEntryIndex_ = 0;
    }

    // The asset editor must show the selected item before anything else happens to it.
    Pickable first;
    {
        std::lock_guard ls(selectionMutex_);
        if (!pickedObjects_.empty()) first = pickedObjects_.front();
    }
    // Makes sure that the editor belonging to the record is open. A record that is neither entry
    // nor transition needs none, and an editor already open for this entry and type is left alone.
    // Otherwise the open one is released and, if there is an entry, a new one is extracted.
    auto ensureExtracted = [&](const Pickable& record) -> unsigned {
        if (record.objectType != Pickable::Entry && record.objectType != Pickable::Transition) return 0;
        int type = 0;
        bool extracted = false;
        {
            // This lock must end with its block: AssetEditingPlayListChangedNotify is called below
            // with lock set to true and takes the same mutex itself.
            std::lock_guard lp(playListMutex_);
            if (playList_ && record.entry &&
                ConvertEntryAndPickedObjectTypeToPlayListType(record.entry, record.objectType, &type, false) == 0)
                extracted = playList_->IsExtractedAssetEditingPlayList(record.entry, unsigned(type));
        }
        if (extracted) return 0;
        if (const unsigned s = ReleaseAssetEditingPlayListNotify()) return s;
        return record.entry ? AssetEditingPlayListChangedNotify(record.entry, record.objectType, true) : 0;
    };
    if ((status = ensureExtracted(first))) {
        restorePlayListPending_ = true;
        return status;
    }

    bool propertiesChanged = false;
    // With a modifier key down, or with another button, the press is recorded but nothing is hit,
    // selected or scrubbed, and the gesture mode stays as the last release left it.
    if ((button == MouseButtonPrimary || button == MouseButtonSecondary) && modifierKeyFlags_ == 0) {
        playHeadScrubbing_ = 0;
        Pickable picked;
        if ((status = MouseHitDetectPoint(mouseDownScrollX_, mouseDownScrollY_, x, y, &picked))) {
            restorePlayListPending_ = true;
            return status;
        }
        switch (picked.objectType) {
        case Pickable::PlayHead:
            // Grabbing the play head itself does not move it yet; it jumps to the pointer with the
            // first movement. A press on empty ground, a track or the background starts the same
            // scrub but moves the play head at once.
            playHeadScrubbing_ = 1;
            break;
        case Pickable::None:
        case Pickable::Track:
        case Pickable::Background:
            playHeadScrubbing_ = 1;
            status = ScrubTo(mouseDownScrollX_, mouseDownScrollY_, mouseX_);
            break;
        case Pickable::Entry:
        case Pickable::Transition:
            // The audio icon is a button of its own: the selection and the play head stay.
            if (picked.objectType == Pickable::Entry && picked.subPart == Pickable::AudioIcon) {
                // HandleVideoEntryAudioIconClick takes the play list lock here, since the press
                // holds no more than the interaction lock at this point.
                status = HandleVideoEntryAudioIconClick(&picked, true);
                playHeadToSelectionOnMouseUp_ = false;
                propertiesChanged = true;
                break;
            }
            // The add-transition button adds one and selects it.
            if (picked.objectType == Pickable::Transition && picked.subPart == Pickable::AddTransition) {
                status = HandleVideoEntryAddTransition(&picked, true);
                propertiesChanged = true;
                // If the transition could not be added, the previous selection stays. On success
                // the code runs on and selects the picked record, into which
                // HandleVideoEntryAddTransition has written the fractions of the new transition.
                if (status) break;
            }
            {
                std::lock_guard ls(selectionMutex_);
                pickedObjects_.assign(1, picked);
                currentMouseDownSelectedDeletables_ = true;
            }
            // The editor follows the new selection before the gesture mode is set, so a failure
            // here leaves the gesture without a mode and movement can neither trim nor move. It
            // runs between the two lock blocks because it takes the play list lock itself.
            status = ensureExtracted(picked);
            if (!status) {
                std::lock_guard lp(playListMutex_);
                std::lock_guard ls(selectionMutex_);
                LoadDropDataVectorUsingPickedObjects(false);
                // An edge follows the pointer while the button is down; a grabbed body is moved
                // by the release.
                if (picked.objectType == Pickable::Entry)
                    gestureMode_ = picked.subPart == Pickable::LeftEdge || picked.subPart == Pickable::RightEdge
                                       ? GestureRetrim
                                   : picked.subPart == Pickable::Body ? GestureMove
                                                                      : GestureNone;
                // The snapshot precedes any trim or move, so MouseUp can go back to this state. A
                // transition added by this same press is already part of it and therefore survives
                // a restore.
                status = CreateRestorePlayList();
                if (!status && picked.objectType == Pickable::Entry && picked.entry && playList_ &&
                    playList_->IsTemplateLocked()) {
                    // In a locked template the storyboard's own entries, and entries whose
                    // replacement is refused, are neither trimmed nor the user's to delete.
                    unsigned track = 0, index = 0;
                    status = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(picked.entry, &track, &index,
                                                                                       true);
                    QBMediaPlayerPlayListEntry::TemplateRestriction restriction = QBMediaPlayerPlayListEntry::None;
                    // An entry on the storyboard track is barred by the next test whatever its
                    // restriction is, so the restriction is read for the other tracks alone.
                    if (!status && track != videoTrackIndex)
                        status = picked.entry->GetTemplateRestriction(&restriction);
                    if (!status &&
                        (track == videoTrackIndex || restriction == QBMediaPlayerPlayListEntry::ReplacementInvalid)) {
                        // The entry stays selected with its editor open. Without a gesture mode
                        // MouseMoved asks for a redraw and no more, and MouseUp skips its trim and
                        // move branches.
                        gestureMode_ = GestureNone;
                        currentMouseDownSelectedDeletables_ = false;
                    }
                }
            }
            break;
        default:
            break;
        }
        // Any nonzero status of the press asks for the restore, 23 included, whereas movement and
        // release let 23 pass.
        if (status) restorePlayListPending_ = true;
    }
    // The play list is marked as changed after the gesture's own locks have been given back, and
    // not at all if a later step of the press failed.
    if (propertiesChanged && !status) {
        std::lock_guard lp(playListMutex_);
        if (playList_) playList_->SetPlayListPropertiesHaveChanged(true);
    }
    return status;
}

// Turns the pointer position into a frame with the scroll that the caller passes, moves the play
// head there and refreshes the picture. The caller holds the interaction lock but not the play
// list lock, which is taken here.
unsigned Self::ScrubTo(int sx, int sy, float x)
{
    unsigned frame = 0;
    {
        std::lock_guard lp(playListMutex_);
        if (!playList_) return 5;
        if (const unsigned s = ScrolledScreenXToPlayListFrameIndex(sx, sy, x, &frame, false)) return s;
        if (const unsigned s = playList_->SetFrameIndexPlayHeadLocation(frame, true)) return s;
    }
    // The play list lock has ended by now, so the player's refresh and its play head callbacks run
    // without it.
    RequestRedraw(false);
    // Audio is refreshed for frames after 0; at frame 0 the player gets the video refresh and the
    // callbacks alone.
    RefreshPlayer(frame != 0, frame);
    return 0;
}

void Self::RefreshPlayer(bool audio, unsigned)
{
    std::lock_guard lm(mediaPlayerMutex_);
    // A control without a player still scrubs and trims; this step is then skipped. Trims pass
    // false for audio, so while an edge is dragged the picture follows and the sound is not
    // refreshed.
    if (!mediaPlayer_) return;
    mediaPlayer_->RefreshVideo(true);
    mediaPlayer_->CallPlayHeadLocationCallbacks();
    if (audio) mediaPlayer_->RefreshAudio(true);
}

// ---- Movement ----

unsigned Self::ReportHoverCursor(int sx, int sy, float x, float y)
{
    Pickable picked;
    // A failed hit test shows the default cursor, so a move or trim cursor from the previous
    // position does not linger.
    if (MouseHitDetectPoint(sx, sy, x, y, &picked)) return CursorChangedNotify(CursorTypeDefault);
    CursorType cursor = CursorTypeDefault;
    if (picked.objectType == Pickable::Entry) {
        switch (picked.subPart) {
        case Pickable::Body:
            cursor = CursorTypeMove;
            break;
        case Pickable::LeftEdge:
            cursor = CursorTypeRetrimLeft;
            break;
        case Pickable::RightEdge:
            cursor = CursorTypeRetrimRight;
            break;
        default:
            break;
        }
        // The template is consulted just for the cursors that promise a move or a trim. Over other
        // parts of an entry, such as the audio icon, the default cursor stands anyway and no lock
        // is needed.
        if (cursor != CursorTypeDefault && picked.entry) {
            // A locked template allows nothing on a restricted entry.
            std::lock_guard lp(playListMutex_);
            std::lock_guard ls(selectionMutex_);
            QBMediaPlayerPlayListEntry::TemplateRestriction restriction = QBMediaPlayerPlayListEntry::None;
            // A restriction that cannot be read counts as one: the nonzero return alone is enough
            // to show the default cursor.
            if (playList_ && playList_->IsTemplateLocked() &&
                (picked.entry->GetTemplateRestriction(&restriction) || restriction != QBMediaPlayerPlayListEntry::None))
                cursor = CursorTypeDefault;
        }
    }
    return CursorChangedNotify(cursor);
}

unsigned Self::MouseMoved(float x, float y)
{
    if (!valid_) return 1;
    std::lock_guard li(interactionMutex_);
    int sx = 0, sy = 0;
    unsigned status = GetScroll(&sx, &sy);
    if (status) {
        restorePlayListPending_ = true;
        return status;
    }
    previousMouseX_ = mouseX_;
    previousMouseY_ = mouseY_;
    mouseX_ = x;
    mouseY_ = y;
    // Once exceeded, the threshold stays exceeded until the button is released or pressed anew, so
    // dragging back to the start does not turn the drag into a click. Positions are compared as
    // whole numbers: with a threshold of 4 and a press at 100.9, x = 104.2 gives a distance of 4
    // and is not a drag, x = 105.0 gives 5 and is.
    if (!dragThresholdExceeded_) {
        const long long threshold = M(metrics_.dragThreshold);
        dragThresholdExceeded_ = std::llabs((long long)std::trunc(x) - (long long)std::trunc(mouseDownX_)) > threshold ||
                                 std::llabs((long long)std::trunc(y) - (long long)std::trunc(mouseDownY_)) > threshold;
    }
    if (mouseButton_ == MouseButtonNone) {
        // The status of a hover is dropped: without a button there is no gesture to fail and
        // nothing to restore.
        ReportHoverCursor(sx, sy, x, y);
        return 0;
    }
    if (mouseButton_ == MouseButtonPrimary) {
        float left = 0, right = 0;
        status = GetAbsoluteAutoscrollThresholds(&left, &right, 0.0f);
        // The right zone asks for autoscroll wherever the view stands, the left zone only while
        // something is scrolled off to the left. The flag is worked out anew with each movement of
        // the primary button, so coming back between the two limits clears it.
        if (!status) autoscrollEvent_ = x > right || (x < left && sx > 0);
        if (!status) {
            if (playHeadScrubbing_ == 1) {
                status = ScrubTo(sx, sy, mouseX_);
            } else if (gestureMode_ == GestureRetrim) {
                {
                    std::lock_guard lp(playListMutex_);
                    std::lock_guard ls(selectionMutex_);
                    // The trim is applied to the play list during the drag, not just drawn.
                    // RetrimEntry works from the entry's present start and length, so each step is
                    // measured against the result of the step before.
                    if (!pickedObjects_.empty()) status = RetrimEntry(mouseX_, pickedObjects_.front(), false);
                }
                backPlateDirty_ = true;
                RequestRedraw(true);
                RefreshPlayer(false, 0);
            } else {
                // A dragged body leaves the play list as it is until the release, so a redraw is
                // enough to show where it would go.
                RequestRedraw(false);
            }
        }
    }
    // Status 23 goes back to the caller but is not treated as a failure, here and likewise in
    // RetrimEntry, Autoscroll and MouseUp. Any other nonzero status makes the release undo the
    // gesture.
    if (status && status != 23) restorePlayListPending_ = true;
    return status;
}

// ---- Release ----

unsigned Self::MouseUp()
{
    if (!valid_) return 1;
    // Cleared before waiting for the interaction lock, so that no further autoscroll is asked for
    // while the release waits its turn.
    autoscrollEvent_ = false;
    currentMouseDownSelectedDeletables_ = false;
    std::unique_lock li(interactionMutex_);
    unsigned status = 0;
    bool propertiesChanged = false;
    ScrollingThreshold threshold = ScrollingThresholdBothEntryWidth;
    // Any displacement between the last reported position and the press counts, however small; the
    // drag threshold has no say here. A plain click on an edge or a body therefore just selects.
    const bool moved = std::fabs(double(mouseX_) - mouseDownX_) > 1e-9 || std::fabs(double(mouseY_) - mouseDownY_) > 1e-9;
    if (playHeadScrubbing_ == 1) {
        // It takes the interaction lock itself.
        li.unlock();
        status = SelectPlayListEntryUnderPlayHead(true);
        li.lock();
    } else if (gestureMode_ == GestureRetrim && moved) {
        // The trimmed entry's editor is extracted again to show its new length.
        std::lock_guard lp(playListMutex_);
        std::lock_guard ls(selectionMutex_);
        if (pickedObjects_.empty()) {
            status = 5;
        } else {
            QBMediaPlayerPlayListEntry* entry = pickedObjects_.front().entry;
            int type = 0;
            // The open editor is released before the new one is extracted, and each step runs only
            // if the one before succeeded. The first failure is the status that decides below
            // whether the snapshot is put back.
            status = ReleaseAssetEditingPlayListNotify();
            if (!status) status = GetExtractAssetEditingPlayListInfo(entry, &type, false);
            if (!status) status = ExtractAssetEditingPlayListNotify(entry, type);
            // Mirrors the play head into the editor when it has one; nothing to undo otherwise.
            if (!status && playList_) playList_->ExtractedAssetEditingPlayListPlayHeadLocationNotify();
        }
        // The play head stays at the frame it showed during the trim instead of jumping to the
        // trimmed entry.
        playHeadToSelectionOnMouseUp_ = false;
        propertiesChanged = true;
    } else if (gestureMode_ == GestureMove && moved) {
        std::lock_guard lp(playListMutex_);
        std::lock_guard ls(selectionMutex_);
        Pickable::ObjectType type = Pickable::None;
        unsigned subPart = 0;
        bool alters = false;
        if (HomogeneousPickedObjectsInfo(&type, &subPart, false) == 0 && type == Pickable::Entry &&
            subPart == Pickable::Body) {
            // A dry run: it works out the drop place without changing anything. A body dropped
            // back onto its own place leaves the open editor as it is and does not mark the play
            // list as changed.
            status = MoveSelectedEntriesFuncWillAlterPlayList(mouseX_, mouseY_, &alters, false);
            if (!status && alters) {
                QBMediaPlayerPlayListEntry* first = nullptr;
                // The editor has to let go first, because the move stores a new instance of the
                // entry and takes the old one out. It is extracted again further down for the new
                // instance.
                status = ReleaseAssetEditingPlayListNotify();
                if (!status) status = MoveSelectedEntries(mouseX_, mouseY_, &first, false);
                // A move that reports success but names no entry has nothing for the steps below
                // to locate, so it is turned into a failure and undone.
                if (!status && !first) status = 5;
                unsigned track = 0, index = 0;
                if (!status)
                    status = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(first, &track, &index, true);
                // A title or music entry is kept between both zones, not an entry's width from the right.
                if (!status && (track == 1 || track == 2)) threshold = ScrollingThresholdBoth;
                int listType = 0;
                if (!status) status = GetExtractAssetEditingPlayListInfo(first, &listType, false);
                if (!status) status = ExtractAssetEditingPlayListNotify(first, listType);
                if (!status) playList_->ExtractedAssetEditingPlayListPlayHeadLocationNotify();
                propertiesChanged = true;
            }
        }
    }
    // A gesture that failed is reported as failed even when what follows the restore succeeds.
    const unsigned failed = status && status != 23 ? status : 0;
    if (failed) restorePlayListPending_ = true;
    {
        std::lock_guard lp(playListMutex_);
        std::lock_guard ls(selectionMutex_);
        // RestorePlayList takes no locks, so both are held here. It has to run before the fields
        // below are cleared, since it finds the entry to select again through them.
        if (restorePlayListPending_) RestorePlayList();
        // After a restore the pointer is already empty, as ownership has passed on. Otherwise this
        // destroys the copy, which a successful gesture no longer needs.
        restorePlayList_.reset();
        restorePlayListPending_ = false;
        restoreObjectType_ = restorePlayListType_ = restoreTrackIndex_ = restoreEntryIndex_ = 0;
        mouseButton_ = MouseButtonNone;
        mouseDownX_ = mouseDownY_ = mouseX_ = mouseY_ = previousMouseX_ = previousMouseY_ = 0;
        playHeadScrubbing_ = 0;
        dragThresholdExceeded_ = false;
        gestureMode_ = GestureNone;
    }
    {
        std::lock_guard lp(playListMutex_);
        std::lock_guard ls(selectionMutex_);
        // With nothing selected the notification goes out with a null entry and type 0. If
        // something is selected, the play head moves only when it stands outside that item, so
        // clicking an entry under the play head keeps the frame.
        if (pickedObjects_.empty()) {
            status = ExtractAssetEditingPlayListNotify(nullptr, 0);
        } else if (playHeadToSelectionOnMouseUp_ && playList_) {
            const Pickable first = pickedObjects_.front();
            if (!PlayheadIsWithinAsset(first.entry, first.objectType))
                status = SetPlayheadAtPrimaryDescriptiveFrameOfEntry(first.entry, first.objectType, false);
        }
    }
    // PlayHeadToThresholdScrollConditional is told to lock for itself, so the interaction lock is
    // released before it, just as SelectPlayListEntryUnderPlayHead calls it ahead of its own
    // locks.
    li.unlock();
    if (playHeadToSelectionOnMouseUp_)
        status = PlayHeadToThresholdScrollConditional(threshold, nullptr, nullptr, nullptr, true);
    // The steps after the restore overwrite status, so the gesture's own failure is put back last.
    // It also keeps the play list from being marked as changed after its old state has returned.
    if (failed) status = failed;
    if (propertiesChanged && (status == 0 || status == 23)) {
        std::lock_guard lp(playListMutex_);
        if (playList_) playList_->SetPlayListPropertiesHaveChanged(true);
    }
    RequestRedraw(true);
    return status;
}

// ---- Autoscroll ----

unsigned Self::Autoscroll()
{
    if (!valid_) return 1;
    int sx = 0, sy = 0, next = 0, nextY = 0;
    {
        // The new position is worked out under both locks, which end before SetScroll because that
        // call is told to lock for itself.
        std::lock_guard li(interactionMutex_);
        std::lock_guard lp(playListMutex_);
        int w = 0, h = 0;
        if (!window_.getSize(&w, &h)) return 5;
        if (const unsigned s = GetScroll(&sx, &sy)) return s;
        const bool dragging = gestureMode_ == GestureMove || gestureMode_ == GestureExternalDrag;
        const float extra = playHeadScrubbing_ == 0 && dragging ? float(M(metrics_.entryVisualVideoWidth)) : 0.0f;
        float left = 0, right = 0;
        if (const unsigned s = GetAbsoluteAutoscrollThresholds(&left, &right, extra)) return s;
        unsigned fullW = 0, fullH = 0;
        if (const unsigned s = GetFullPlayListVisualizationSizeForScroll(&fullW, &fullH, false)) return s;
        double x = sx;
        // The step grows with the distance of the pointer past the limit. With sx = 300 and right
        // = 780, a pointer at 800 leads to 320; with left = 20, a pointer at 5 leads to 285.
        // Between the limits x stays at sx.
        if (mouseX_ > right)
            x = std::trunc(sx + (mouseX_ - right));
        else if (mouseX_ < left)
            x = std::trunc(sx + (mouseX_ - left));
        // A storyboard narrower than its view has nowhere to go: it stays at 0 rather than
        // sliding its cells and the drop marker out of sight while the pointer rests at the right.
        const double maxX = std::max(0.0, double(fullW) - w);
        // A storyboard 1500 wide in a view of 1000 can scroll to 500 at most. The next line
        // catches values below 0 and keeps the conversion within the range of int.
        if (x > maxX) x = maxX;
        next = x < 0 ? 0 : x > 2147483647.0 ? 2147483647 : int(x);
        const double maxY = std::max(0.0, double(fullH) - h);
        // The vertical position does not follow the pointer. It is merely brought back into range,
        // in case the view has become taller or the content lower since it was set.
        nextY = sy;
        if (nextY > maxY) nextY = int(maxY);
        if (nextY < 0) nextY = 0;
    }
    // The scroll has to be stored before the gesture continues: RetrimEntry reads it through
    // GetScroll and would otherwise convert the pointer with the old position.
    if (const unsigned s = SetScroll(next, nextY, true)) return s;
    unsigned status = 0;
    {
        std::lock_guard li(interactionMutex_);
        // At the new position, so the play head stays under the pointer.
        if (playHeadScrubbing_ == 1) {
            status = ScrubTo(next, nextY, mouseX_);
        } else if (gestureMode_ == GestureRetrim) {
            {
                std::lock_guard lp(playListMutex_);
                std::lock_guard ls(selectionMutex_);
                const unsigned s = pickedObjects_.empty() ? 0 : RetrimEntry(mouseX_, pickedObjects_.front(), false);
                // A trim that fails ends the autoscroll, so the same failing step is not repeated
                // for as long as the pointer rests in the zone.
                if (s && s != 23) autoscrollEvent_ = false;
            }
            RefreshPlayer(false, 0);
        }
    }
    RequestRedraw(true);
    // The left end stops the scroll; at the right end it goes on while the pointer stays.
    if (next == 0) autoscrollEvent_ = false;
    return status;
}

// ---- Selection and the asset editor ----

unsigned Self::SelectObject(QBMediaPlayerPlayListEntry* entry, Pickable::ObjectType type, bool lock)
{
    if (!valid_) return 1;
    if (!entry) return 2;
    std::unique_lock<std::mutex> ls(selectionMutex_, std::defer_lock);
    if (lock) ls.lock();
    Pickable record;
    // The longer overload fills the record. The selection is replaced once that has succeeded, so
    // a failure leaves the previous selection in place.
    if (const unsigned s = SelectObject(entry, type, &record, false)) return s;
    pickedObjects_.assign(1, record);
    return 0;
}

// Releases the open editor, derives the list type from the object and the entry, extracts the new
// editor and mirrors the play head into it. A transition gives 17, a video entry 10, a title 12 on
// track 0 and 11 on another track. Object types other than entry and transition return 0 and leave
// the open editor alone. With lock set to false the caller must hold the play list lock.
unsigned Self::AssetEditingPlayListChangedNotify(QBMediaPlayerPlayListEntry* entry, Pickable::ObjectType type,
                                                 bool lock)
{
    if (!valid_) return 1;
    if (!entry) return 2;
    int listType = 0;
    switch (type) {
    case Pickable::Transition:
        // The release comes before the type check, here and in the entry case, so a refusal with 5
        // leaves no editor open.
        if (const unsigned s = ReleaseAssetEditingPlayListNotify()) return s;
        if (!qbtimeline::editing::IsVisualType(entry) || entry->GetType() == QBMediaPlayerPlayListEntry::TypeVisual) return 5;
        listType = 17;
        break;
    case Pickable::Entry:
        if (const unsigned s = ReleaseAssetEditingPlayListNotify()) return s;
        switch (entry->GetType()) {
        case QBMediaPlayerPlayListEntry::TypeVideo:
            listType = 10;
            break;
        case QBMediaPlayerPlayListEntry::TypeTitle: {
            listType = 12;
            // The lock ends with this case block. It is therefore free again when the extraction
            // below is announced, and can be taken once more for the play head.
            std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
            if (lock) lp.lock();
            if (playList_) {
                unsigned track = 0, index = 0;
                if (playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true)) return 5;
                listType = track == 0 ? 12 : 11;
            }
            break;
        }
        case QBMediaPlayerPlayListEntry::TypeSolidColor:
            listType = 13;
            break;
        case QBMediaPlayerPlayListEntry::TypeGraphic:
            listType = 14;
            break;
        case QBMediaPlayerPlayListEntry::TypeClipAudio:
        case QBMediaPlayerPlayListEntry::TypeStandaloneAudio:
            listType = 15;
            break;
        case QBMediaPlayerPlayListEntry::TypeSilence:
            listType = 16;
            break;
        default:
            return 5;
        }
        break;
    default:
        return 0;
    }
    if (const unsigned s = ExtractAssetEditingPlayListNotify(entry, listType)) return s;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    if (playList_) playList_->ExtractedAssetEditingPlayListPlayHeadLocationNotify();
    return 0;
}

// Tells whether the play head stands in the shown range of an entry or of the transition that
// leaves it. The caller holds the play list lock. Whatever cannot be read gives false, upon which
// MouseUp tries to place the play head itself.
bool Self::PlayheadIsWithinAsset(QBMediaPlayerPlayListEntry* entry, Pickable::ObjectType type)
{
    if (!entry || !playList_) return false;
    unsigned p = 0, track = 0, index = 0, start = 0, frames = 0;
    if (playList_->GetFrameIndexPlayHeadLocation(&p)) return false;
    if (playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true)) return false;
    const bool visual = qbtimeline::editing::IsVisualType(entry);
    if (visual) {
        if (playList_->GetEntryStartAndDurationVisual(track, index, &start, &frames, true)) return false;
    } else if (qbtimeline::editing::IsAudibleType(entry)) {
        if (playList_->GetEntryStartAndDurationAudible(track, index, &start, &frames, true)) return false;
    } else {
        return false;
    }
    // The sums below are formed in 64 bits, so a start plus a length cannot wrap around. The end
    // is exclusive: an entry at 100 with 50 frames contains 100 to 149.
    const unsigned long long s = start, pp = p;
    if (type == Pickable::Entry) return s <= pp && pp < s + frames;
    if (type != Pickable::Transition || !visual) return false;
    auto* front = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(entry);
    if (!front) return false;
    unsigned nextStart = 0, nextFrames = 0;
    // A transition belongs to its front entry and reaches into the next one, so without a
    // following entry there is no range to test.
    if (playList_->GetEntryStartAndDurationVisual(track, index + 1, &nextStart, &nextFrames, true)) return false;
    front->LockTransition();
    const bool has = front->GetTransition() != nullptr;
    double a = 1.0, b = 0.0;
    TransitionShares(front, &a, &b);
    front->UnlockTransition();
    if (!has) return false;
    // e is the part of the front entry before the transition, f the length of the transition over
    // both entries. With start 200, frames 100, a = 0.8, nextFrames 60 and b = 0.5, e is 80 and f
    // is 30 + 20 = 50, so the transition covers frames 280 to 329.
    const unsigned long long e = Nearest(frames * a), f = Nearest(nextFrames * b + (1.0 - a) * frames);
    return s + e <= pp && pp < s + e + f;
}

// Finds the frame that represents an item best: for an entry its first frame after the incoming
// transition, for a transition its middle. With lock set to false the caller holds the play list
// lock. Object types other than these two are refused with 2.
unsigned Self::GetPlayListFrameIndexOfPrimaryDescriptiveFrameOfEntry(QBMediaPlayerPlayListEntry* entry,
                                                                     Pickable::ObjectType type, unsigned* frame,
                                                                     bool lock)
{
    if (!valid_) return 1;
    if (!entry || !frame) return 2;
    if (type != Pickable::Entry && type != Pickable::Transition) return 2;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    if (!playList_) return 5;
    const bool visual = qbtimeline::editing::IsVisualType(entry);
    if (!visual && !qbtimeline::editing::IsAudibleType(entry)) return 2;
    unsigned track = 0, index = 0, start = 0, frames = 0;
    if (const unsigned s = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
        return s;
    const unsigned s = visual ? playList_->GetEntryStartAndDurationVisual(track, index, &start, &frames, true)
                              : playList_->GetEntryStartAndDurationAudible(track, index, &start, &frames, true);
    if (s) return s;
    if (type == Pickable::Entry) {
        *frame = start;
        // The first frame clear of the incoming transition.
        if (visual && index > 0) {
            // The transition that covers the beginning of this entry is stored in the entry before
            // it, so that is where it is looked up and locked.
            if (auto* previous = qbtimeline::editing::VisualAt(*playList_, track, index - 1)) {
                previous->LockTransition();
                auto* t = previous->GetTransition();
                double end = 0.0;
                const unsigned r = t ? t->GetBackEntryNormalizedTransitionEnd(&end) : 0;
                previous->UnlockTransition();
                // The transition lock is already released at this point, so a failed read can
                // return without leaving it held.
                if (r) return r;
                if (t) {
                    // With 90 frames and end = 0.2 the transition takes 18 frames, and the result
                    // is start + 19. The extra frame is left out when it would no longer lie
                    // within the entry.
                    const unsigned n = Nearest(frames * end);
                    *frame = start + n + (n + 1 < frames ? 1 : 0);
                }
            }
        }
        return 0;
    }
    auto* front = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(entry);
    if (!front) return 4;
    unsigned nextStart = 0, nextFrames = 0;
    playList_->GetEntryStartAndDurationVisual(track, index + 1, &nextStart, &nextFrames, true);
    front->LockTransition();
    const bool has = front->GetTransition() != nullptr;
    // With start 200, frames 100, a = 0.8, nextFrames 60 and b = 0.5, the transition begins at 280
    // and lasts 20 + 30 frames. Half of that is 25, so the frame is 305.
    double a = 1.0, b = 0.0;
    TransitionShares(front, &a, &b);
    front->UnlockTransition();
    if (!has) return 4;
    // The middle of the transition.
    *frame = start + Nearest(frames * a) + Nearest(((1.0 - a) * frames + b * nextFrames) / 2.0);
    return 0;
}

unsigned Self::SetPlayheadAtPrimaryDescriptiveFrameOfEntry(QBMediaPlayerPlayListEntry* entry,
                                                           Pickable::ObjectType type, bool lock)
{
    if (!valid_) return 1;
    if (!entry) return 2;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    unsigned frame = 0;
    // This returns 5 when there is no play list, so playList_ can be used below without another
    // test.
    if (const unsigned s = GetPlayListFrameIndexOfPrimaryDescriptiveFrameOfEntry(entry, type, &frame, false)) return s;
    return playList_->SetFrameIndexPlayHeadLocation(frame, true);
}

unsigned Self::SelectPlayListEntryUnderPlayHead(bool lock)
{
    if (!valid_) return 1;
    // Scrolling comes first and outside the locks, because the call takes them itself if lock is
    // set. For the same reason a caller that passes true must not hold the interaction lock, which
    // is why MouseUp lets go of it beforehand.
    if (const unsigned s =
            PlayHeadToThresholdScrollConditional(ScrollingThresholdBothEntryWidth, nullptr, nullptr, nullptr, lock))
        return s;
    // Selecting runs the pick traversal, which draws on the interaction lock's canvas.
    std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock),
        ls(selectionMutex_, std::defer_lock);
    if (lock) {
        li.lock();
        lp.lock();
        ls.lock();
    }
    if (!playList_) return 5;
    unsigned p = 0;
    if (const unsigned s = playList_->GetFrameIndexPlayHeadLocation(&p)) return s;

    // Storyboard, music 0 and 1, titles 0 and 1: the order in which one of them is chosen.
    QBMediaPlayerPlayListEntry* under[5] = {};
    unsigned storyboardIndex = 0;
    auto visualAt = [&](unsigned track, unsigned* at) -> QBMediaPlayerPlayListEntry* {
        unsigned index = 0;
        // A nonzero status means here that the row offers no entry at the play head. That is no
        // error: the row is passed over, and 5 is returned only when none of the five rows has
        // one.
        if (playList_->GetEntryIndexVisual(track, p, &index, true)) return nullptr;
        if (at) *at = index;
        return qbtimeline::editing::VisualAt(*playList_, track, index);
    };
    auto audibleAt = [&](unsigned track) -> QBMediaPlayerPlayListEntry* {
        unsigned index = 0;
        if (playList_->GetEntryIndexAudible(track, p, &index, true)) return nullptr;
        return qbtimeline::editing::AudibleAt(*playList_, track, index);
    };
    under[0] = visualAt(videoTrackIndex, &storyboardIndex);
    under[1] = audibleAt(standaloneAudioTrack0Index);
    under[2] = audibleAt(standaloneAudioTrack1Index);
    under[3] = visualAt(titleTrack0Index, nullptr);
    under[4] = visualAt(titleTrack1Index, nullptr);
    QBMediaPlayerPlayListEntry* chosen = nullptr;
    for (auto* e : under)
        if (e && !chosen) chosen = e;
    if (!chosen) return 5;

    if (!pickedObjects_.empty()) {
        const Pickable& selected = pickedObjects_.front();
        // The storyboard entries a dissolve shows at the play head besides the one under it: the
        // next while the dissolve out of the entry under it has begun, the previous while the
        // dissolve into it lasts.
        QBMediaPlayerPlayListEntry *previousShown = nullptr, *nextShown = nullptr;
        unsigned start = 0, frames = 0;
        if (under[0] &&
            playList_->GetEntryStartAndDurationVisual(videoTrackIndex, storyboardIndex, &start, &frames, true) == 0) {
            auto* front = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(under[0]);
            front->LockTransition();
            double a = 1.0, b = 0.0;
            TransitionShares(front, &a, &b);
            const bool has = front->GetTransition() != nullptr;
            front->UnlockTransition();
            // With start 200, frames 100 and a = 0.8 the dissolve begins at frame 280, and from
            // there on the next entry counts as shown. If the share could not be read, a is 1 and
            // the limit lies at the end of the entry, which the play head has not reached.
            const double v = start + frames * a;
            if (has && (v <= 0 ? 0.0 : std::trunc(v)) <= p)
                nextShown = qbtimeline::editing::VisualAt(*playList_, videoTrackIndex, storyboardIndex + 1);
            if (storyboardIndex > 0) {
                auto* previous = qbtimeline::editing::VisualAt(*playList_, videoTrackIndex, storyboardIndex - 1);
                if (previous) {
                    previous->LockTransition();
                    // An unreadable end counts as 1, so the dissolve is taken to last through the
                    // whole entry. With start 300, frames 60 and end = 0.5, the previous entry
                    // counts as shown up to frame 329.
                    double end = 1.0;
                    const auto* t = previous->GetTransition();
                    if (t && t->GetBackEntryNormalizedTransitionEnd(&end)) end = 1.0;
                    previous->UnlockTransition();
                    const double w = start + frames * end;
                    if (t && p < (w <= 0 ? 0.0 : std::trunc(w))) previousShown = previous;
                }
            }
        }
        // An entry stays chosen while the picture shows it, so that a step into a dissolve leaves
        // the keys and trims with the clip the person chose; a dissolve while it is under the
        // play head.
        if (selected.objectType == Pickable::Entry) {
            for (auto* e : under)
                if (e && e == selected.entry) return 0;
            if (selected.entry && (selected.entry == previousShown || selected.entry == nextShown)) return 0;
        } else if (selected.objectType == Pickable::Transition && selected.entry) {
            // A transition is recorded under its front entry. It stays selected if that entry is
            // under the play head and the dissolve out of it has begun, or if that entry is the
            // previous one and its dissolve still lasts.
            if (selected.entry == under[0] && nextShown) return 0;
            if (selected.entry == previousShown) return 0;
        }
    }
    // SelectObject takes the selection lock itself when lock is set, so it has to be free here.
    // The interaction and play list locks stay held.
    if (lock) ls.unlock();
    if (const unsigned s = SelectObject(chosen, Pickable::Entry, lock)) return s;
    Pickable first;
    {
        std::unique_lock<std::mutex> again(selectionMutex_, std::defer_lock);
        if (lock) again.lock();
        first = pickedObjects_.front();
    }
    // The play list lock is still held, by this method or by its caller, so the notification must
    // not take it again. The first record is copied out beforehand, so the selection lock taken
    // for that copy is not held during the call.
    return AssetEditingPlayListChangedNotify(first.entry, Pickable::Entry, false);
}

// ---- Retrim ----

unsigned Self::RetrimEntry(float x, const Pickable& record, bool lock)
{
    if (!valid_) return 1;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    if (!playList_) return 4;
    int sx = 0, sy = 0;
    if (const unsigned s = GetScroll(&sx, &sy)) return s;
    // A transition is refused with 21, while object types other than an entry are passed over as
    // success. An entry grabbed anywhere but at an edge gets 2.
    if (record.objectType == Pickable::Transition) return 21;
    if (record.objectType != Pickable::Entry) return 0;
    QBMediaPlayerPlayListEntry* entry = record.entry;
    if ((record.subPart != Pickable::LeftEdge && record.subPart != Pickable::RightEdge) || !entry) return 2;
    const bool visual = qbtimeline::editing::IsVisualType(entry);
    if (!visual && !qbtimeline::editing::IsAudibleType(entry)) return 2;
    unsigned track = 0, index = 0, start = 0, frames = 0;
    if (const unsigned s = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
        return s;
    if (const unsigned s = visual ? playList_->GetEntryStartAndDurationVisual(track, index, &start, &frames, true)
                                  : playList_->GetEntryStartAndDurationAudible(track, index, &start, &frames, true))
        return s;
    unsigned head = 0;
    // The play head's place is brought into view coordinates by taking off the scroll and adding
    // the header tray. With head = 500, sx = 200 and a tray of 80 it stands at 380. With a snap
    // distance of 8, a pointer at 373 is moved to 380, while one at 372 lies on the limit and
    // stays.
    if (snapToPlayHead_ && GetUnscrolledPlayHeadX(&head, false) == 0) {
        const float p = float(double(head) - sx + M(metrics_.trackHeaderTrayWidth));
        const float d = float(M(metrics_.snapDistance));
        if (p - d < x && x < p + d) x = p;
    }
    unsigned f = 0;
    if (const unsigned s = ScrolledScreenXToPlayListFrameIndex(sx, sy, x, &f, false)) return s;
    // One of the two changes is 0, depending on the grabbed edge. For an entry at 100 with 50
    // frames, the left edge pulled to frame 110 gives in = 10, and the right edge pulled to 140
    // gives out = -10. The cast makes the subtraction signed, without which a pull to the left
    // would wrap around.
    const long long in = record.subPart == Pickable::LeftEdge ? (long long)f - start : 0;
    const long long out = record.subPart == Pickable::RightEdge ? (long long)f - start - frames : 0;
    unsigned status = 0;
    if (visual) {
        const auto type = entry->GetType();
        auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(entry);
        if (!v) return 2;
        // A video entry is retrimmed; the other visual types have their length reset through a
        // call of its own, with the same two changes.
        status = type == QBMediaPlayerPlayListEntry::TypeVideo
                     ? playList_->RetrimPlayListEntryVisual(v, int(in), int(out), true)
                     : playList_->ResetVariableLengthPlayListEntryDurationVisual(v, int(in), int(out), true);
    } else {
        auto* a = dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(entry);
        if (!a) return 2;
        status = playList_->RetrimPlayListEntryAudible(a, int(in), int(out), true);
    }
    // With 23 the work goes on: the track is still defragmented and the bounding box recalculated,
    // and 23 is returned at the end so that callers can tell it from 0.
    if (status && status != 23) return status;
    const unsigned defragmented =
        visual ? playList_->DefragmentVisualTrack(track, true, true) : playList_->DefragmentAudibleTrack(track, true, true);
    if (defragmented) return defragmented;
    // The next step converts the pointer against the new layout.
    if (const unsigned s = CalculatePlayListBoundingBox(false)) return s;
    return status;
}

// ---- The restore snapshot ----

unsigned Self::GetExtractAssetEditingPlayListInfo(QBMediaPlayerPlayListEntry* entry, int* type, bool lock)
{
    if (!valid_) return 1;
    if (!entry || !type) return 2;
    // The same table as a picked entry's.
    return ConvertEntryAndPickedObjectTypeToPlayListType(entry, Pickable::Entry, type, lock);
}

unsigned Self::CreateRestorePlayList()
{
    if (!valid_) return 1;
    // The caller holds the play list and selection locks. A snapshot already held is not
    // overwritten, since it stands for the state before the gesture.
    if (!playList_ || restorePlayList_) return 4;
    if (!pickedObjects_.empty() && pickedObjects_.front().entry) {
        const Pickable& first = pickedObjects_.front();
        // The selected entry is remembered by track and index, not by address, because the copy
        // has entries of its own. RestorePlayList finds the counterpart in the copy through these
        // two numbers.
        if (const unsigned s = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(
                first.entry, &restoreTrackIndex_, &restoreEntryIndex_, true))
            return s;
        restoreObjectType_ = first.objectType;
        restorePlayListType_ = first.entry->GetType();
    }
    restorePlayList_.reset(QBMediaPlayerPlayListStoryboard::Create(playList_));
    return restorePlayList_ ? 0 : 6;
}

unsigned Self::RestorePlayList()
{
    if (!valid_) return 1;
    if (!restorePlayList_ || !restorePlayList_->IsValid()) return 2;
    // The editor works on an entry of the play list that is about to be replaced, so it is
    // released before the exchange. The caller holds the play list and selection locks throughout.
    if (const unsigned s = ReleaseAssetEditingPlayListNotify()) return s;
    Pickable remembered;
    if (!pickedObjects_.empty()) remembered = pickedObjects_.front();
    // The records point to entries of the outgoing play list. Just the layout values in remembered
    // are reused below, for a record that points into the restored one.
    pickedObjects_.clear();
    // If the listener refuses, the method returns before the ownership changes: playList_ stays as
    // it was and the copy remains with restorePlayList_.
    if (const unsigned s = PlayListChangedNotify(restorePlayList_.get())) return s;
    // The listener took the copy over.
    playList_ = restorePlayList_.release();
    backPlateDirty_ = true;

    QBMediaPlayerPlayListEntry* entry = nullptr;
    int type = 0;
    // Derives the editor's list type from the remembered entry type, with the same numbers as
    // AssetEditingPlayListChangedNotify. Types that are not listed leave entry null, and the
    // restored play list then starts without a selection.
    switch (restorePlayListType_) {
    case QBMediaPlayerPlayListEntry::TypeVideo:
    case QBMediaPlayerPlayListEntry::TypeTitle:
    case QBMediaPlayerPlayListEntry::TypeSolidColor:
    case QBMediaPlayerPlayListEntry::TypeGraphic:
        entry = qbtimeline::editing::VisualAt(*playList_, restoreTrackIndex_, restoreEntryIndex_);
        type = restorePlayListType_ == QBMediaPlayerPlayListEntry::TypeVideo       ? 10
               : restorePlayListType_ == QBMediaPlayerPlayListEntry::TypeTitle     ? (restoreTrackIndex_ == 0 ? 12 : 11)
               : restorePlayListType_ == QBMediaPlayerPlayListEntry::TypeSolidColor ? 13
                                                                                    : 14;
        break;
    case QBMediaPlayerPlayListEntry::TypeClipAudio:
    case QBMediaPlayerPlayListEntry::TypeStandaloneAudio:
        entry = qbtimeline::editing::AudibleAt(*playList_, restoreTrackIndex_, restoreEntryIndex_);
        type = 15;
        break;
    default:
        break;
    }
    Pickable record;
    record.entry = entry;
    record.subPart = remembered.subPart;
    record.x = remembered.x;
    record.width = remembered.width;
    // A selected transition was remembered through its front entry, so the entry found above is
    // the right one; the list type becomes 17 and the record carries the fractions instead of a
    // duration.
    if (restoreObjectType_ == Pickable::Transition) {
        record.objectType = Pickable::Transition;
        record.frontFraction = remembered.frontFraction;
        record.backFraction = remembered.backFraction;
        type = 17;
    } else {
        record.objectType = Pickable::Entry;
        record.durationFrames = remembered.durationFrames;
    }
    if (entry) {
        // The entry is selected again only if its editor could be opened, so that the selection
        // and the editor agree.
        if (ExtractAssetEditingPlayListNotify(entry, type) == 0) pickedObjects_.push_back(record);
        playList_->ExtractedAssetEditingPlayListPlayHeadLocationNotify();
    }
    restorePlayListPending_ = false;
    restoreObjectType_ = restorePlayListType_ = restoreTrackIndex_ = restoreEntryIndex_ = 0;
    return 0;
}

// ---- Moving the grabbed entry ----

namespace {
// Converts to unsigned without leaving its range: -3.5 becomes 0 and 812.9 becomes 812. As a float
// the upper constant is 2 to the power of 32, so anything that passes both tests fits after
// truncation.
unsigned Clip(float x) { return x <= 0 ? 0u : x >= 4294967295.0f ? 4294967295u : unsigned(std::trunc(x)); }
}  // namespace

unsigned Self::MoveSelectedEntriesFuncWillAlterPlayList(float x, float y, bool* willAlter, bool lock)
{
    if (!valid_) return 1;
    if (!willAlter) return 2;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock), ls(selectionMutex_, std::defer_lock);
    if (lock) {
        lp.lock();
        ls.lock();
    }
    // With an empty selection the result is 0 and willAlter is not written, so the caller has to
    // initialise it, as MouseUp does with false.
    if (pickedObjects_.empty()) return 0;
    if (pickedObjects_.size() != 1 || pickedObjects_.front().objectType != Pickable::Entry ||
        pickedObjects_.front().subPart != Pickable::Body || !pickedObjects_.front().entry)
        return 4;
    if (!playList_) return 5;
    const Pickable record = pickedObjects_.front();
    const auto fail = [&](unsigned s) {
        *willAlter = false;
        return s;
    };
    int sx = 0, sy = 0;
    if (const unsigned s = GetScroll(&sx, &sy)) return s;
    Pickable target;
    if (const unsigned s = MouseHitDetectPointForDrop(sx, sy, x, y, &target)) return s;
    unsigned track = 0, index = 0;
    if (const unsigned s =
            playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(record.entry, &track, &index, true))
        return fail(s);
    // Dropping an entry onto its own place or just right of it leaves it where it is.
    const auto movesOnStoryboard = [&](unsigned toTrack, unsigned toIndex) {
        // Indices name the gap in front of an entry. For an entry at index 3, gap 3 lies directly
        // before it and gap 4 directly after it, and neither changes the order; gap 2 or 5 does.
        return toTrack != track || (toIndex != index && toIndex != index + 1);
    };
    unsigned toTrack = 0, toIndex = 0;
    InsertionType how = VideoTrackInsert;
    bool over = false;
    switch (record.entry->GetType()) {
    case QBMediaPlayerPlayListEntry::TypeVideo:
    case QBMediaPlayerPlayListEntry::TypeSolidColor:
        if (const unsigned s = CalculateDropPositionVideoTrack(sx, sy, Clip(x), 0, &target, Video, &toTrack, &toIndex,
                                                               &how, &over, false, false))
            return fail(s);
        *willAlter = movesOnStoryboard(toTrack, toIndex);
        return 0;
    case QBMediaPlayerPlayListEntry::TypeTitle:
        // A title can go to the storyboard or to a title row. The storyboard is tried first and
        // counts only if the pointer is really over it; otherwise the drop is worked out for the
        // title rows, where any valid place counts as a change.
        if (CalculateDropPositionVideoTrack(sx, sy, Clip(x), 0, &target, Title, &toTrack, &toIndex, &how, &over, false,
                                            false) == 0 &&
            over) {
            if (toTrack != videoTrackIndex) return fail(5);
            *willAlter = track != videoTrackIndex || movesOnStoryboard(toTrack, toIndex);
            return 0;
        } else {
            unsigned frame = 0;
            bool onRow = false;
            if (const unsigned s = CalculateDropPositionSecondaryTrack(sx, sy, Clip(x), record.x, record.durationFrames,
                                                                       &target, Title, &toTrack, &frame, &how, &onRow,
                                                                       false, false))
                return fail(s);
            if (toTrack != titleTrack0Index && toTrack != titleTrack1Index) return fail(5);
            *willAlter = true;
            return 0;
        }
    case QBMediaPlayerPlayListEntry::TypeGraphic:
        // Graphics are not moved by dragging: the refusal becomes the status of the release, which
        // then puts the snapshot back.
        return fail(21);
    case QBMediaPlayerPlayListEntry::TypeStandaloneAudio:
        *willAlter = true;
        // Counts as a change without looking at the drop place, which MoveSelectedEntries works
        // out and checks itself.
        return 0;
    default:
        *willAlter = false;
        return 0;
    }
}

unsigned Self::MoveSelectedEntries(float x, float y, QBMediaPlayerPlayListEntry** firstMoved, bool lock)
{
    if (!valid_) return 1;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock), ls(selectionMutex_, std::defer_lock);
    if (lock) {
        lp.lock();
        ls.lock();
    }
    if (pickedObjects_.size() != 1 || pickedObjects_.front().objectType != Pickable::Entry ||
        pickedObjects_.front().subPart != Pickable::Body || !pickedObjects_.front().entry)
        return 4;
    if (!playList_) return 5;
    QBMediaPlayerPlayListStoryboard& p = *playList_;
    int sx = 0, sy = 0;
    if (const unsigned s = GetScroll(&sx, &sy)) return s;
    Pickable target;
    if (const unsigned s = MouseHitDetectPointForDrop(sx, sy, x, y, &target)) return s;
    // A copy, because the selection is cleared or replaced during the move while the old position
    // and length in the record are still needed.
    const Pickable record = pickedObjects_.front();
    QBMediaPlayerPlayListEntry* moved = nullptr;
    unsigned track = 0, index = 0;
    if (const unsigned s = p.GetTrackAndEntryIndicesFromInternalEntryAddress(record.entry, &track, &index, true))
        return s;
    const bool locked = p.IsTemplateLocked();

    // The selection names the entry at its new place.
    const auto select = [&](QBMediaPlayerPlayListEntry* entry) -> unsigned {
        Pickable r;
        // The record is built anew from the stored entry, since the old one holds the address and
        // layout of an instance that may be gone.
        if (const unsigned s = SelectObject(entry, Pickable::Entry, &r, false)) return s;
        pickedObjects_.assign(1, r);
        moved = entry;
        return 0;
    };
    // Transitions at the pair, and at the ends of the entries before its old and new places.
    const auto removeTransitionsAround = [&](QBMediaPlayerPlayListEntryVisual* v, QBMediaPlayerPlayListEntryAudible* a,
                                             bool atPair, long long before1, long long before2) -> unsigned {
        if (atPair)
            if (const unsigned s = p.RemoveStoryboardStyleTransitionsFromAttachedEntries(v, a)) return s;
        // Each value is a position on the storyboard, and the entry just before it loses its
        // transition, because its neighbour changes. Moving from 3 to 6 clears the transitions of
        // entries 2 and 5. Position 0 has nothing before it, so 0 also serves to leave a place
        // out.
        for (long long before : {before1, before2})
            if (before > 0)
                if (const unsigned s = p.RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(
                        videoTrackIndex, unsigned(before - 1)))
                    return s;
        return 0;
    };
    // Inserts the pair at the target index and takes the old instance out, keeping what was
    // attached to the moved entries attached.
    const auto moveOnStoryboard = [&](QBMediaPlayerPlayListEntryVisual* v, unsigned toIndex, bool defragment) -> unsigned {
        QBMediaPlayerPlayListEntry* attached = nullptr;
        // A storyboard entry moves together with its attached audible entry. Without one the pair
        // cannot be inserted, and the move fails before anything has been changed.
        if (p.GetAttachedPlayListEntry(v, &attached) || !attached) return 5;
        auto* a = dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(attached);
        if (!a) return 5;
        // The associations are recorded before the order changes and put back by
        // RestoreAssociations after the old pair is removed. Both calls have to enclose the
        // insertion and the removal.
        if (const unsigned s = p.CreateAssociationSnapShot({v}, 0, 0)) return s;
        if (const unsigned s = removeTransitionsAround(v, a, true, index, toIndex)) return s;
        QBMediaPlayerPlayListEntryVisual* newVisual = nullptr;
        QBMediaPlayerPlayListEntryAudible* newAudible = nullptr;
        if (const unsigned s = p.SetPlayListEntryVisualAndAudible(v, a, videoTrackIndex, toIndex, attachedAudioTrackIndex,
                                                                  &newVisual, &newAudible))
            return s;
        unsigned oldTrack = 0, oldIndex = 0;
        // The old entry is looked up again because the insertion may have shifted it: moving from
        // index 5 to 2 leaves the old instance at 6. Removing at the remembered index would hit
        // another entry.
        if (const unsigned s = p.GetTrackAndEntryIndicesFromInternalEntryAddress(v, &oldTrack, &oldIndex, true))
            return s;
        if (const unsigned s = p.RemovePlayListEntryVisualAndAttachedAudible(oldTrack, oldIndex)) return s;
        if (const unsigned s = p.RestoreAssociations()) return s;
        if (const unsigned s = select(newVisual)) return s;
        if (defragment) p.DefragmentVisualTrack(videoTrackIndex, true);
        return 0;
    };

    unsigned toTrack = 0, toIndex = 0, frame = 0;
    InsertionType how = VideoTrackInsert;
    bool over = false, onRow = false;
    unsigned status = 0;
    auto* visual = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(record.entry);
    switch (record.entry->GetType()) {
    case QBMediaPlayerPlayListEntry::TypeVideo:
    case QBMediaPlayerPlayListEntry::TypeSolidColor:
        if (!visual) return 2;
        status = CalculateDropPositionVideoTrack(sx, sy, Clip(x), 0, &target, Video, &toTrack, &toIndex, &how, &over,
                                                 false, false);
        if (!status && toTrack != videoTrackIndex) status = 5;
        if (!status) status = moveOnStoryboard(visual, toIndex, true);
        break;
    case QBMediaPlayerPlayListEntry::TypeTitle:
        if (!visual) return 2;
        if (CalculateDropPositionVideoTrack(sx, sy, Clip(x), 0, &target, Title, &toTrack, &toIndex, &how, &over, false,
                                            false) == 0 &&
            over) {
            if (locked) {
                // In a locked template a title dropped on the storyboard stays where it is. It is
                // still reported as moved, since MouseUp treats a missing entry as a failure.
                moved = record.entry;
            } else if (track == videoTrackIndex) {
                status = moveOnStoryboard(visual, toIndex, false);
            } else {
                // Onto the storyboard with a silent partner of its length.
                unsigned rate = 0, scale = 0, sampleRate = 0;
                // The silence is created with the play list's rate, scale and audio sample rate,
                // and InitAnalogousSilence then fits it to the title. It becomes the audible half
                // that a storyboard entry needs.
                status = p.GetPlayRateAndScale(&rate, &scale);
                if (!status) status = p.GetAudioSampleRate(&sampleRate);
                std::unique_ptr<QBMediaPlayerPlayListEntryAudibleSilence> silence;
                if (!status) {
                    silence = std::make_unique<QBMediaPlayerPlayListEntryAudibleSilence>(rate, scale, 1, sampleRate);
                    if (!silence->IsValid()) status = 5;
                }
                if (!status) status = visual->InitAnalogousSilence(silence.get());
                // The title leaves its track before the association snapshot, which would
                // otherwise keep the address of the destroyed title to put back.
                std::unique_ptr<QBMediaPlayerPlayListEntryVisual> copy;
                if (!status) {
                    silence->systemOwnedPlaceholder = true;
                    // The removal below destroys the title, so the copy is what gets inserted. A
                    // failure to copy ends the move while the title is still in place.
                    copy.reset(QBMediaPlayerPlayListEntryVisual::Copy(visual));
                    if (!copy) status = 5;
                }
                // Background takes the title's place, so the titles behind it on the same track
                // keep their times.
                if (!status) status = p.RemovePlayListEntryVisualAndReplaceWithBackground(track, index, true);
                if (!status) status = p.DefragmentVisualTrack(track, true);
                if (!status) {
                    // The selected record points to the title just removed, so it is cleared at
                    // once and filled again by select when the new entry is stored.
                    pickedObjects_.clear();
                    status = p.CreateAssociationSnapShot({}, 0, 0);
                }
                // The title comes from another track, so there is no old storyboard place to
                // clear; just the entry in front of the insertion point loses its transition.
                if (!status) status = removeTransitionsAround(nullptr, nullptr, false, toIndex, 0);
                QBMediaPlayerPlayListEntryVisual* newVisual = nullptr;
                QBMediaPlayerPlayListEntryAudible* newAudible = nullptr;
                if (!status)
                    status = p.SetPlayListEntryVisualAndAudible(copy.get(), silence.get(), videoTrackIndex, toIndex,
                                                               attachedAudioTrackIndex, &newVisual, &newAudible);
                if (!status) status = p.RestoreAssociations();
                if (!status) status = select(newVisual);
            }
        } else {
            status = CalculateDropPositionSecondaryTrack(sx, sy, Clip(x), record.x, record.durationFrames, &target,
                                                         Title, &toTrack, &frame, &how, &onRow, false, false);
            if (!status && toTrack != titleTrack0Index && toTrack != titleTrack1Index) status = 5;
            // A locked template does not give up an entry of its storyboard, so this is refused
            // before anything is copied or removed.
            if (!status && track == videoTrackIndex && locked) status = 4;
            std::unique_ptr<QBMediaPlayerPlayListEntryVisual> copy;
            if (!status && track == videoTrackIndex) {
                QBMediaPlayerPlayListEntry* attached = nullptr;
                auto* a = p.GetAttachedPlayListEntry(visual, &attached) == 0
                              ? dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(attached)
                              : nullptr;
                if (!a) status = 5;
                if (!status && onRow) {
                    // The frame was read with the title still on the storyboard.
                    unsigned at = 0, start = 0, frames = 0;
                    // Taking the title off the storyboard moves what follows to the left by its
                    // length. For a title at 100 with 50 frames, a drop at 180 becomes 130, a drop
                    // at 120 within the title becomes its start 100, and a drop at 60 in an
                    // earlier entry stays as it is.
                    if (p.GetEntryIndexVisual(videoTrackIndex, frame, &at, true) != 0 || at >= index) {
                        status = p.GetEntryStartAndDurationVisual(videoTrackIndex, index, &start, &frames, true);
                        if (!status && at == index) frame = start;
                        else if (!status) frame = frame > frames ? frame - frames : 0;
                    }
                }
                if (!status) {
                    copy.reset(QBMediaPlayerPlayListEntryVisual::Copy(visual));
                    if (!copy) status = 5;
                }
                // The snapshot of the associations is taken while the pair is still on the
                // storyboard; the transitions around it are cleared next, and only then is the
                // pair removed.
                if (!status) status = p.CreateAssociationSnapShot({visual}, 0, 0);
                if (!status) status = removeTransitionsAround(visual, a, true, index, 0);
                if (!status) status = p.RemovePlayListEntryVisualAndAttachedAudible(videoTrackIndex, index);
                if (!status) {
                    // The record still names the removed title, so the selection is emptied before
                    // the associations are put back.
                    pickedObjects_.clear();
                    status = p.RestoreAssociations();
                }
            } else if (!status) {
                copy.reset(QBMediaPlayerPlayListEntryVisual::Copy(visual));
                if (!copy) status = 5;
                if (!status) status = copy->SetTransition(nullptr);
                // Background fills the old place on the title row, so later titles do not move.
                // The copy made above is what is stored on the target row.
                if (!status) status = p.RemovePlayListEntryVisualAndReplaceWithBackground(track, index, true);
                if (!status) status = p.DefragmentVisualTrack(track, true);
                if (!status) pickedObjects_.clear();
            }
            // Covers a title coming from the storyboard as well: its copy may carry a transition
            // to a neighbour that it no longer has.
            if (!status) copy->SetTransition(nullptr);
            QBMediaPlayerPlayListEntryVisual* stored = nullptr;
            if (!status)
                status = locked && track != videoTrackIndex
                             ? p.TemplateSetPlayListEntryVisualAtPlayListFrameIndex(copy.get(), toTrack, frame, true,
                                                                                    &stored)
                             : p.SetPlayListEntryVisualAtPlayListFrameIndex(copy.get(), toTrack, frame, true, &stored);
            // Success without a stored entry would leave nothing to select, so it is treated as a
            // failure.
            if (!status && !stored) status = 5;
            if (!status) status = p.DefragmentVisualTrack(toTrack, true);
            if (!status) status = select(stored);
        }
        break;
    case QBMediaPlayerPlayListEntry::TypeStandaloneAudio: {
        auto* audible = dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(record.entry);
        if (!audible) return 2;
        status = CalculateDropPositionSecondaryTrack(sx, sy, Clip(x), record.x, record.durationFrames, &target,
                                                     StandaloneAudio, &toTrack, &frame, &how, &onRow, false, false);
        if (!status && toTrack != standaloneAudioTrack0Index && toTrack != standaloneAudioTrack1Index) status = 5;
        std::unique_ptr<QBMediaPlayerPlayListEntryAudible> copy;
        if (!status) {
            // The same order as for a title: copy first, then replace the old entry with silence
            // so that later entries keep their times, and clear the selection before storing the
            // copy on the target track.
            copy.reset(QBMediaPlayerPlayListEntryAudible::Copy(audible));
            if (!copy) status = 5;
        }
        if (!status) status = copy->SetTransition(nullptr);
        if (!status) status = p.RemovePlayListEntryAudibleAndReplaceWithSilence(track, index, true);
        if (!status) status = p.DefragmentAudibleTrack(track, true);
        if (!status) pickedObjects_.clear();
        QBMediaPlayerPlayListEntryAudible* stored = nullptr;
        if (!status)
            status = locked ? p.TemplateSetPlayListEntryAudibleAtPlayListFrameIndex(copy.get(), toTrack, frame, true,
                                                                                    &stored)
                            : p.SetPlayListEntryAudibleAtPlayListFrameIndex(copy.get(), toTrack, frame, true, &stored);
        if (!status && !stored) status = 5;
        if (!status) status = p.DefragmentAudibleTrack(toTrack, true);
        if (!status) status = select(stored);
        break;
    }
    // Other entry types are not moved. firstMoved then receives null, which MouseUp turns into a
    // failure.
    default:
        break;
    }
    // A failure may come when part of the move is already done. Nothing is rolled back here;
    // MouseUp puts the whole play list back from its snapshot.
    if (status) return status;
    // Runs once for every kind of move, after the entries have reached their places, since both
    // the removal and the insertion change which entries are neighbours.
    if (const unsigned s = p.DeleteDanglingTransitions()) return s;
    if (firstMoved) *firstMoved = moved;
    return 0;
}

// ---- The buttons of a video cell ----

unsigned Self::HandleVideoEntryAudioIconClick(Pickable* record, bool lock)
{
    if (!valid_) return 1;
    if (!record || !record->entry || !qbtimeline::editing::IsVisualType(record->entry)) return 2;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    if (!playList_) return 5;
    QBMediaPlayerPlayListStoryboard& p = *playList_;
    // When the clip's editor is open its mute goes through the editor, which keeps both in step.
    bool done = false;
    unsigned status = 0;
    // The lock is held from finding the editor until the mute is set, so the editor cannot be
    // exchanged in between. An editor open for a different entry does not count, and the clip is
    // then muted directly.
    p.LockExtractedAssetEditingPlayList();
    if (auto* editor = dynamic_cast<QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(
            p.ExtractedAssetEditingPlayList());
        editor && editor->EditingVisualEntry(record->entry)) {
        bool muted = false;
        status = editor->GetAudioMuted(&muted);
        if (!status) {
            // The editor is kept from marking the play list as changed on its own; MouseDown does
            // that once the click has succeeded. The inhibition is lifted again whether or not the
            // mute could be set.
            editor->InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(true);
            status = editor->SetAudioMuted(!muted);
            editor->InhibitSetExtractablePlayListBeingEditedPropertiesHaveChanged(false);
        }
        // Also set when the editor reported an error, so the attached audio is not switched behind
        // the editor's back; the error is returned instead.
        done = true;
    }
    p.UnlockExtractedAssetEditingPlayList();
    if (!done) {
        QBMediaPlayerPlayListEntry* attached = nullptr;
        auto* a = p.GetAttachedPlayListEntry(record->entry, &attached) == 0
                      ? dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(attached)
                      : nullptr;
        if (!a) return 5;
        status = a->SetMuted(!a->IsMuted());
    }
    if (status) return status;
    backPlateDirty_ = true;
    RequestRedraw(true);
    return 0;
}

unsigned Self::HandleVideoEntryAddTransition(Pickable* record, bool lock)
{
    if (!valid_) return 1;
    if (!record || !record->entry || !qbtimeline::editing::IsVisualType(record->entry)) return 2;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    if (!playList_) return 5;
    QBMediaPlayerPlayListStoryboard& p = *playList_;
    // The check for a visual type above is what allows this cast without a test of its result.
    auto* v = static_cast<QBMediaPlayerPlayListEntryVisual*>(record->entry);
    unsigned track = 0, index = 0;
    if (const unsigned s = p.GetTrackAndEntryIndicesFromInternalEntryAddress(v, &track, &index, true)) return s;
    // From here on each path leads through RestoreAssociations, even if adding the transition
    // fails, so the snapshot is matched by a restore. The status of the addition takes precedence
    // over that of the restore.
    if (const unsigned s = p.CreateAssociationSnapShot({v}, 0, 0)) return s;
    unsigned status = p.AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(track, index);
    if (!status) {
        v->LockTransition();
        if (auto* t = v->GetTransition()) {
            double start = 1.0, end = 0.0;
            t->GetFrontEntryNormalizedTransitionStart(&start);
            t->GetBackEntryNormalizedTransitionEnd(&end);
            // The record stores the share that the transition covers on each side. A start of 0.8
            // in the front entry gives 0.2, while the end in the back entry is already such a
            // share and is taken as it is. MouseDown selects this same record afterwards.
            record->frontFraction = 1.0 - start;
            record->backFraction = end;
        }
        v->UnlockTransition();
    }
    const unsigned restored = p.RestoreAssociations();
    if (!status) status = restored;
    if (status) return status;
    // The cell looks different with its new transition, so the back plate is marked as outdated
    // before the redraw is requested.
    backPlateDirty_ = true;
    RequestRedraw(true);
    return 0;
}
