// Commands on the selection: delete, split at the play head and copy into serialization nodes.
// Delete and split work under the restore snapshot: a failed step puts the storyboard back as it
// was. When an edit changes the playback properties that suit the storyboard best, the storyboard
// is replaced by a re-timed copy that the application adopts; entries of the old one are not
// used after that.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/foundation/QBMediaPlayerData.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntryTransition.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationQuorbeamMetadata.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlEditingSupport.h"

#include <cmath>
#include <memory>
#include <set>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;
using namespace qbtimeline::editing;

namespace {

// Frames rounded half up, 0 below 0.
unsigned RoundFrames(double v) { return v >= 0 ? unsigned(std::floor(v + 0.5)) : 0u; }

}  // namespace

// ---- Re-timing after an edit ----

unsigned Self::RetimeAfterEdit(QBMediaPlayerPlayListEntry** target, bool* replaced, bool withoutTarget)
{
    *replaced = false;
    // Passed by address, so a value that the storyboard leaves alone reaches Create as it is set
    // here.
    unsigned width = 1920, height = 1080, rate = 1001, scale = 30000, sampleRate = minimumAudioSampleRate;
    double aspect = 1.0;
    bool differs = false;
    if (const unsigned s =
            playList_->SuggestOptimalPlaybackProperties(&width, &height, &rate, &scale, &sampleRate, &aspect, &differs))
        return s;
    if (!differs) return 0;
    // Held by a unique_ptr until a listener accepts it, so the early returns and a refusal free
    // the copy.
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> copy(
        QBMediaPlayerPlayListStoryboard::Create(playList_, width, height, rate, scale, sampleRate, aspect));
    if (!copy || !copy->IsValid()) return 5;
    // The lock state is set explicitly, so that a locked template stays locked after the exchange.
    copy->SetTemplateLockState(playList_->IsTemplateLocked() ? QBMediaPlayerPlayList::TemplateLocked
                                                             : QBMediaPlayerPlayList::TemplateNotLocked);
    // After a delete, without an entry to focus the storyboard keeps its old properties.
    if (!*target && !withoutTarget) return 0;
    // The matching entry is looked up before the exchange, while playList_ still points to the
    // storyboard that owns *target.
    QBMediaPlayerPlayListEntry* counterpart = nullptr;
    if (*target)
        if (const unsigned s = Counterpart(*playList_, *copy, *target, &counterpart)) return s;
    // The records point to entries of the old storyboard and must be gone before the listener
    // hears of the new one. They stay cleared even if the copy is refused, so a caller that wants
    // a selection has to rebuild it.
    pickedObjects_.clear();
    if (PlayListChangedNotify(copy.get()) == 0) {
        // The listener owns the copy now.
        playList_ = copy.release();
        backPlateDirty_ = true;
        *target = counterpart;
        *replaced = true;
    }
    // Nobody took it: it goes, and the focus stays on the old storyboard's entry.
    return 0;
}

// ---- Delete ----

unsigned Self::DeleteSelectedRecord(const Pickable& record, std::set<QBMediaPlayerPlayListEntry*>* gone,
                                    unsigned entryCount, bool* anchorSet, unsigned* anchor, bool* snapshotTaken,
                                    bool* changed)
{
    // The set is compared by address only. Its pointers may refer to entries that no longer exist
    // and must not be followed.
    QBMediaPlayerPlayListEntry* entry = record.entry;
    // Entries removed by earlier records are not looked at again.
    if (!entry || gone->count(entry)) return 0;
    // Remembers the storyboard index under the play head for the focus afterwards. The first
    // record to set the anchor wins, and a failed lookup leaves it unset without failing the
    // delete. An index is kept because an entry pointer might not survive the deletions.
    auto anchorUnderPlayHead = [&]() {
        unsigned frame = 0, index = 0;
        if (*anchorSet) return;
        if (!playList_->GetFrameIndexPlayHeadLocation(&frame) && !playList_->GetEntryIndexVisual(0, frame, &index, true)) {
            *anchor = index;
            *anchorSet = true;
        }
    };
    unsigned track = 0, index = 0;
    if (record.objectType == Pickable::Transition) {
        if (const unsigned s = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
            return s;
        anchorUnderPlayHead();
        auto* visual = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(entry);
        QBMediaPlayerPlayListEntry* attached = nullptr;
        // A transition can be removed here only if the visual entry has attached audio, since both
        // sides are changed by one call.
        if (!visual || playList_->GetAttachedPlayListEntry(entry, &attached) || !attached) return 5;
        auto* audible = dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(attached);
        if (!audible) return 5;
        // The entries on both sides of the transition go into the snapshot, which has to be taken
        // before the removal. DeleteSelected restores the associations once all records are done.
        QBMediaPlayerPlayListEntryAssociationSnapShotPrimer primer;
        primer.insert(entry);
        if (auto* next = VisualAt(*playList_, track, index + 1)) primer.insert(next);
        *snapshotTaken = true;
        if (const unsigned s = playList_->CreateAssociationSnapShot(primer, 0, 0)) return s;
        if (const unsigned s = playList_->RemoveStoryboardStyleTransitionsFromAttachedEntries(visual, audible)) return s;
        *changed = true;
        return 0;
    }
    if (record.objectType != Pickable::Entry) return 0;
    // A record for another part of an entry is passed over with success, so it does not roll back
    // the rest.
    if (record.subPart != Pickable::Body && record.subPart != Pickable::LeftEdge && record.subPart != Pickable::RightEdge)
        return 0;
    // Looked up afresh for each record, because earlier removals shift the indices.
    if (const unsigned s = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
        return s;
    const bool locked = playList_->IsTemplateLocked();
    if (IsVisualType(entry) && track == 0) {
        // A locked template keeps its storyboard entries: not a failure.
        if (locked) return 0;
        // After a removal the same index holds the entry that followed, so it serves as the
        // anchor. The last entry has no follower and its predecessor is used: deleting index 4 of
        // 5 gives 3. A sole entry keeps 0. entryCount dates from before the first removal.
        if (!*anchorSet) {
            *anchor = index + 1 == entryCount && entryCount != 1 ? index - 1 : index;
            *anchorSet = true;
        }
        QBMediaPlayerPlayListEntryAssociationSnapShotPrimer primer;
        primer.insert(entry);
        *snapshotTaken = true;
        if (const unsigned s = playList_->CreateAssociationSnapShot(primer, 0, 0)) return s;
        // The entry can have a transition on either side: the one before it belongs to the entry
        // at index - 1, the one after it to the entry itself. Both are taken off before the entry
        // goes.
        if (index > 0)
            if (const unsigned s = playList_->RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(0, index - 1))
                return s;
        if (const unsigned s = playList_->RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(0, index))
            return s;
        QBMediaPlayerPlayListEntry* attached = nullptr;
        // Fetched before the removal, which takes the attached audio along. Both go into the set,
        // so a record for that audio later in the selection is not processed again.
        playList_->GetAttachedPlayListEntry(entry, &attached);
        if (const unsigned s = playList_->RemovePlayListEntryVisualAndAttachedAudible(0, index)) return s;
        gone->insert(entry);
        if (attached) gone->insert(attached);
        *changed = true;
        return 0;
    }
    // Entries on other tracks, such as the audio attached to the storyboard, are not deleted on
    // their own; that is not an error.
    if (track != 1 && track != 2) return 0;
    if (locked) {
        QBMediaPlayerPlayListEntry::TemplateRestriction restriction = QBMediaPlayerPlayListEntry::None;
        if (const unsigned s = entry->GetTemplateRestriction(&restriction)) return s;
        // On the secondary tracks a locked template protects just the entries with this
        // restriction. The others can still be deleted.
        if (restriction == QBMediaPlayerPlayListEntry::ReplacementInvalid) return 0;
    }
    anchorUnderPlayHead();
    if (IsVisualType(entry)) {
        // The place is handed to background instead of being closed, and the track is defragmented
        // afterwards. Music below is treated alike, with silence.
        if (const unsigned s = playList_->RemovePlayListEntryVisualAndReplaceWithBackground(track, index, true, true))
            return s;
        gone->insert(entry);
        *changed = true;
        return playList_->DefragmentVisualTrack(track, true, true);
    }
    if (IsAudibleType(entry)) {
        if (const unsigned s = playList_->RemovePlayListEntryAudibleAndReplaceWithSilence(track, index, true, true))
            return s;
        gone->insert(entry);
        *changed = true;
        return playList_->DefragmentAudibleTrack(track, true, true);
    }
    return 0;
}

QBMediaPlayerPlayListEntry* Self::FocusTargetAfterDelete(bool anchorSet, unsigned anchor)
{
    // Counted again after the removals, so the anchor can now lie beyond the end. With anchor 4
    // and three entries left, the last one, index 2, gets the focus.
    unsigned count = 0;
    playList_->GetNumVisualTrackEntries(0, &count);
    if (anchorSet && count > 0) {
        if (auto* e = VisualAt(*playList_, 0, anchor)) return e;
        return VisualAt(*playList_, 0, count - 1);
    }
    // Entries remain but no anchor was found: null leaves the focus alone.
    if (count > 0) return nullptr;
    // Nothing left on the storyboard track: music first, then titles.
    for (unsigned track : {1u, 2u}) {
        unsigned n = 0;
        playList_->GetNumAudibleTrackEntries(track, &n);
        // The type test passes over the fillers that stand between real entries.
        for (unsigned i = 0; i < n; ++i)
            if (auto* a = AudibleAt(*playList_, track, i))
                if (a->GetType() == QBMediaPlayerPlayListEntry::TypeStandaloneAudio) return a;
    }
    for (unsigned track : {1u, 2u}) {
        unsigned n = 0;
        playList_->GetNumVisualTrackEntries(track, &n);
        for (unsigned i = 0; i < n; ++i)
            if (auto* v = VisualAt(*playList_, track, i))
                if (v->GetType() == QBMediaPlayerPlayListEntry::TypeTitle) return v;
    }
    return nullptr;
}

// Everything that changes the storyboard happens in the first block under both locks. Focus,
// gesture reset and redraw follow with those locks released, so focus carries the chosen entry
// from one part to the other.
unsigned Self::DeleteSelected()
{
    if (!valid_) return 1;
    unsigned result = 0;
    bool changed = false;
    QBMediaPlayerPlayListEntry* focus = nullptr;
    {
        std::lock_guard lp(playListMutex_);
        std::lock_guard ls(selectionMutex_);
        if (!playList_) {
            result = 5;
        } else if (pickedObjects_.empty()) {
            // Nothing selected counts as success, and the notification and gesture reset below
            // still take place.
            result = 0;
        } else if (pickedObjects_.front().objectType == Pickable::Entry &&
                   pickedObjects_.front().subPart == Pickable::FXBadge) {
            result = ResetSelectedMetadata(&changed);
        } else if (!(result = ReleaseAssetEditingPlayListNotify())) {
            ClearRestorePlayList();
            result = CreateRestorePlayList();
            if (!result) {
                unsigned failure = 0, count = 0;
                playList_->GetNumberOfEntriesInPlayListTrackVisual(0, &count);
                bool anchorSet = false, snapshotTaken = false;
                unsigned anchor = 0;
                std::set<QBMediaPlayerPlayListEntry*> gone;
                // Works on a copy, so a change to pickedObjects_ on the way cannot upset the loop.
                const std::vector<Pickable> records = pickedObjects_;
                for (const Pickable& record : records) {
                    const unsigned s =
                        DeleteSelectedRecord(record, &gone, count, &anchorSet, &anchor, &snapshotTaken, &changed);
                    // The first failure is the one reported. The remaining records are still
                    // processed, which does no harm because a failure rolls the whole edit back.
                    if (s && !failure) failure = s;
                }
                pickedObjects_.clear();
                // Done once after all removals, and only if one of the records took a snapshot.
                if (!failure && snapshotTaken) failure = playList_->RestoreAssociations();
                // Chosen before the re-timing, which may exchange the storyboard and then turns
                // focus into the matching entry of the new one.
                if (!failure) focus = FocusTargetAfterDelete(anchorSet, anchor);
                if (!failure) failure = playList_->DeleteDanglingTransitions();
                bool replaced = false;
                if (!failure) failure = RetimeAfterEdit(&focus, &replaced, false);
                if (!failure && !replaced && playList_->IsEmpty()) pickedObjects_.clear();
                // Part of the edit on purpose: if the layout cannot be rebuilt, the delete is
                // undone as well.
                if (!failure) failure = CalculatePlayListBoundingBox(false);
                if (failure) {
                    // The storyboard goes back to what it was, the failure is reported.
                    RestorePlayList();
                    // The entry belonged to the edited state and must not be used after the
                    // restore. Clearing changed keeps the storyboard from being marked as modified
                    // at the end.
                    focus = nullptr;
                    changed = false;
                    result = failure;
                }
            }
            // The snapshot is dropped after success and failure alike, so it cannot be applied to
            // a later edit.
            ClearRestorePlayList();
        }
        // With nothing selected the editing side is told so with a null entry. An earlier failure
        // takes precedence over the status of this call.
        if (!playList_ || playList_->IsEmpty() || pickedObjects_.empty()) {
            const unsigned s = ExtractAssetEditingPlayListNotify(nullptr, 0);
            if (!result) result = s;
        }
    }
    if (focus && result == 0)
        result = GiveEntryFocus(focus, PrimaryDescriptiveFrame, false, ScrollingThresholdBothEntryWidth, true);
    {
        // Ends a gesture that may have been under way, because it could refer to entries that are
        // now gone. Taken separately, after the other two locks have been released.
        std::lock_guard li(interactionMutex_);
        mouseButton_ = MouseButtonNone;
        mouseDownX_ = mouseDownY_ = mouseX_ = mouseY_ = previousMouseX_ = previousMouseY_ = 0;
        gestureMode_ = GestureNone;
        playHeadScrubbing_ = 0;
    }
    RequestRedraw(true);
    RefreshPlayer(false, 0);
    {
        std::lock_guard lp(playListMutex_);
        // A rolled-back delete has already set changed to false, so this marks just edits that
        // remained. playList_ is read again because the lock was given up in between.
        if (playList_ && changed && (result == 0 || result == 23)) playList_->SetPlayListPropertiesHaveChanged(true);
    }
    return result;
}

unsigned Self::ResetSelectedMetadata(bool* changed)
{
    // The notification does the actual reset; what follows only checks the outcome and adjusts the
    // selection.
    if (const unsigned s = SetQuorbeamMetadataToDefaultNotify()) return s;
    // From here to the unlock at the end there must be no early return, or the extracted
    // storyboard would stay locked.
    if (const unsigned s = playList_->LockExtractedAssetEditingPlayList()) return s;
    if (auto* editor =
            dynamic_cast<QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(playList_->ExtractedAssetEditingPlayList())) {
        *changed = true;
        std::unique_ptr<QBMediaPlayerImporterUserDataQBHD> data(QBMediaPlayerImporterUserDataQBHD::Create());
        int subtype = 0;
        // Data that cannot be created, cannot be read or is empty all count as no metadata left.
        if (!data || editor->GetImporterUserData(data.get(), &subtype) || data->Size() == 0) {
            // No metadata left: the badge is gone, the clip itself stays selected.
            Pickable& first = pickedObjects_.front();
            first.subPart = Pickable::Body;
            first.frontFraction = first.backFraction = 0.0;
        }
    }
    return playList_->UnlockExtractedAssetEditingPlayList();
}

// ---- Split ----

unsigned Self::SplitSelectedEntry()
{
    // The locks are taken and given up several times here. Two flags keep track of the progress:
    // attempted means that the storyboard may have been touched and a failure must restore it,
    // reached means that the cut succeeded and the storyboard counts as modified.
    if (!valid_) return 1;
    {
        std::lock_guard lp(playListMutex_);
        std::lock_guard ls(selectionMutex_);
        // An old snapshot goes first, so a later restore cannot bring back the state before some
        // other edit.
        ClearRestorePlayList();
        if (playList_) CreateRestorePlayList();
    }
    unsigned result = 0;
    bool reached = false, attempted = false;
    Pickable chosen;
    // The interaction lock too: selecting the cut entry traverses the drawing.
    std::unique_lock li(interactionMutex_);
    // Interaction, playlist, selection: AddTransitionAfterSelectedEntry takes them in the same
    // order. Keep it when the locks are retaken below, or two threads could block each other.
    std::unique_lock lp(playListMutex_);
    std::unique_lock ls(selectionMutex_);
    bool visual = false;
    unsigned track = 0, index = 0;
    bool skip = false;
    if (!playList_ || pickedObjects_.size() != 1 || pickedObjects_.front().objectType != Pickable::Entry ||
        !pickedObjects_.front().entry ||
        (pickedObjects_.front().subPart != Pickable::Body && pickedObjects_.front().subPart != Pickable::LeftEdge &&
         pickedObjects_.front().subPart != Pickable::RightEdge)) {
        result = 4;
    } else {
        // A copy, because the selection lock is given up below and pickedObjects_ may change
        // meanwhile.
        chosen = pickedObjects_.front();
        result = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(chosen.entry, &track, &index, true);
        if (!result) {
            visual = IsVisualType(chosen.entry);
            if (!visual && !IsAudibleType(chosen.entry)) result = 4;
        }
        if (!result && playList_->IsTemplateLocked()) {
            QBMediaPlayerPlayListEntry::TemplateRestriction restriction = QBMediaPlayerPlayListEntry::None;
            result = chosen.entry->GetTemplateRestriction(&restriction);
            // In a locked template an entry with a restriction of whatever kind is not split. This
            // is a quiet refusal: the result stays 0 and nothing is marked as changed.
            if (!result && restriction != QBMediaPlayerPlayListEntry::None) skip = true;
        }
    }
    if (!result && !skip) {
        // The scrolling runs without the locks, so playList_ has to be checked again once they are
        // back.
        ls.unlock();
        lp.unlock();
        li.unlock();
        result = PlayHeadToThresholdScrollConditional(ScrollingThresholdBothEntryWidth, nullptr, nullptr, nullptr, true);
        li.lock();
        lp.lock();
        ls.lock();
        if (!result && !playList_) result = 4;
        if (!result) result = ReleaseAssetEditingPlayListNotify();
        if (!result) {
            // Set before the call, since a split that fails halfway must be undone too.
            attempted = true;
            // Only the track is passed, not the index or a frame: the cut is made at the play
            // head. For a visual entry the attached audio is cut along with it.
            result = visual ? playList_->SplitEntryVisualAndAttachedEntryAudible(track) : playList_->SplitEntryAudible(track);
        }
        if (!result) {
            reached = true;
            // The entry keeps the part after the play head and its identity.
            QBMediaPlayerPlayListEntry* target = chosen.entry;
            bool replaced = false;
            // May empty the selection and replace the storyboard. That is why the selection is
            // rebuilt from target afterwards, whichever storyboard it then belongs to.
            result = RetimeAfterEdit(&target, &replaced, false);
            if (!result) {
                // Not adopted: the selection stays on the split entry of the storyboard in use.
                Pickable record;
                result = SelectObject(target, Pickable::Entry, &record, false);
                // A traversal that does not come across the entry is a failure, as there would be
                // nothing to select.
                if (!result && !record.entry) result = 5;
                if (!result) pickedObjects_.assign(1, record);
            }
        }
    }
    QBMediaPlayerPlayListEntry* first = nullptr;
    // Read while the locks are held; null makes the focus steps below drop out.
    if (!result && !skip && !pickedObjects_.empty()) first = pickedObjects_.front().entry;
    ls.unlock();
    lp.unlock();
    li.unlock();
    if (first) {
        // The layout must know the new cells before one of them can be focused, and the editing
        // side is told last. A failure in one of these steps also undoes the cut, because
        // attempted is still set.
        result = ParsePlayListBoundingBox();
        if (!result) result = GiveEntryFocus(first, PrimaryDescriptiveFrame, true, ScrollingThresholdBothEntryWidth, true);
        if (!result) result = AssetEditingPlayListChangedNotify(first, Pickable::Entry, true);
    }
    lp.lock();
    ls.lock();
    // A refusal before the cut changed nothing: the document keeps its storyboard object.
    if (result && attempted) {
        RestorePlayList();
        backPlateDirty_ = true;
    }
    ClearRestorePlayList();
    ls.unlock();
    if (result) {
        // Given up before the redraw call; in the success path below it is likewise released
        // before RequestRedraw.
        lp.unlock();
        VisualizeWithBackPlateRefresh();
        return result;
    }
    if (playList_ && reached) playList_->SetPlayListPropertiesHaveChanged(true);
    lp.unlock();
    RequestRedraw(true);
    return result;
}

// Needs exactly one selected visual entry on the storyboard track that has a follower and no
// transition yet; otherwise it answers 4 and changes nothing.
unsigned Self::AddTransitionAfterSelectedEntry()
{
    if (!valid_) return 1;
    Pickable record;
    {
        std::lock_guard li(interactionMutex_);
        std::lock_guard lp(playListMutex_);
        std::lock_guard ls(selectionMutex_);
        if (!playList_ || pickedObjects_.size() != 1) return 4;
        const Pickable& chosen = pickedObjects_.front();
        if (chosen.objectType != Pickable::Entry || !chosen.entry || !IsVisualType(chosen.entry) ||
            chosen.entry->HasTransition())
            return 4;
        unsigned track = 0, index = 0, count = 0;
        if (playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(chosen.entry, &track, &index, true) ||
            track != videoTrackIndex)
            return 4;
        // The last entry has nothing to pass over into. Comparing index + 1 with count also holds
        // for a count of 0, where count - 1 would wrap.
        if (playList_->GetNumberOfEntriesInPlayListTrackVisual(videoTrackIndex, &count) || index + 1 >= count) return 4;
        // Built by hand in the form of a pick on the add-transition part, so that
        // HandleVideoEntryAddTransition can do the work. It is filled under the locks and used
        // after they are released.
        record.objectType = Pickable::Transition;
        record.subPart = Pickable::AddTransition;
        record.entry = chosen.entry;
    }
    if (const unsigned s = ReleaseAssetEditingPlayListNotify()) return s;
    if (const unsigned s = HandleVideoEntryAddTransition(&record, true)) return s;
    // The layout is rebuilt first so that it contains the transition that is to get the focus.
    if (const unsigned s = ParsePlayListBoundingBox()) return s;
    if (const unsigned s = GiveTransitionFocus(record.entry, true, ScrollingThresholdBothEntryWidth, true)) return s;
    {
        std::lock_guard lp(playListMutex_);
        if (playList_) playList_->SetPlayListPropertiesHaveChanged(true);
    }
    RequestRedraw(true);
    return 0;
}

// ---- Copy ----

unsigned Self::SerializeRecord(const Pickable& record, QBMediaPlayerSerializationObject* node, bool* made)
{
    *made = false;
    QBMediaPlayerPlayListEntry* entry = record.entry;
    // Two answers without a node are possible: an error status, which makes the caller discard the
    // whole copy, or 0 with made false, which just leaves this record out.
    if (!entry) return 5;
    if (record.objectType == Pickable::Transition) {
        auto* visual = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(entry);
        auto* audible = dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(entry);
        if (!visual && !audible) return 5;
        QBMediaPlayerPlayListEntry* partner = nullptr;
        playList_->GetAttachedPlayListEntry(entry, &partner);
        // Starting from a visual entry, the audio side is copied along if there is one. Starting
        // from an audible entry, only its own transition is copied.
        if (visual && !audible) audible = dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(partner);
        unsigned track = 0, index = 0, start = 0, d = 0, nextStart = 0, d2 = 0;
        if (const unsigned s = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
            return s;
        auto lengths = [&](bool ofVisual) -> unsigned {
            if (ofVisual) {
                if (const unsigned s = playList_->GetEntryStartAndDurationVisual(track, index, &start, &d, true)) return s;
                // A transition reaches into the following entry, so that one's length is needed
                // too. An entry without a follower fails here if the storyboard reports the
                // missing index as an error.
                return playList_->GetEntryStartAndDurationVisual(track, index + 1, &nextStart, &d2, true);
            }
            if (const unsigned s = playList_->GetEntryStartAndDurationAudible(track, index, &start, &d, true)) return s;
            return playList_->GetEntryStartAndDurationAudible(track, index + 1, &nextStart, &d2, true);
        };
        if (const unsigned s = lengths(visual != nullptr)) return s;
        std::unique_ptr<QBMediaPlayerClipboardRepresentationPlayListEntryTransition> rep;
        double a = 1.0, b = 0.0;
        // The frames covered are the tail of the front entry from a on plus the head of the back
        // entry up to b. With d 100, a 0.8, d2 200 and b 0.1 this is 20 + 20 = 40. The variables
        // are captured by reference, so call it only after a and b have been read.
        auto duration = [&]() { return RoundFrames((1.0 - a) * d) + RoundFrames(double(d2) * b); };
        if (visual) {
            // Both transitions stay locked while they are read and copied, and are unlocked in
            // reverse order. Do not return in between.
            visual->LockTransition();
            if (audible) audible->LockTransition();
            auto* vt = visual->GetTransition();
            auto* at = audible ? audible->GetTransition() : nullptr;
            if (vt && !vt->GetFrontEntryNormalizedTransitionStart(&a) && !vt->GetBackEntryNormalizedTransitionEnd(&b)) {
                // If there is attached audio but it has no transition, no representation is made
                // and the record fails with 5 below.
                if (audible && at)
                    rep.reset(QBMediaPlayerClipboardRepresentationPlayListEntryTransition::Create(vt, at, duration()));
                else if (!audible)
                    rep.reset(QBMediaPlayerClipboardRepresentationPlayListEntryTransition::Create(vt, duration()));
            }
            if (audible) audible->UnlockTransition();
            visual->UnlockTransition();
        } else {
            audible->LockTransition();
            auto* at = audible->GetTransition();
            if (at && !at->GetFrontEntryNormalizedTransitionStart(&a) && !at->GetBackEntryNormalizedTransitionEnd(&b))
                rep.reset(QBMediaPlayerClipboardRepresentationPlayListEntryTransition::Create(at, duration()));
            audible->UnlockTransition();
        }
        if (!rep) return 5;
        *made = true;
        return rep->Serialize(node);
    }
    if (record.objectType != Pickable::Entry) return 5;
    if (record.subPart == Pickable::FXBadge) {
        auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(entry);
        if (!video) return 5;
        // The copy is owned here and codec merely points into it, so data has to outlive the use
        // of codec.
        std::unique_ptr<QBMediaPlayerImporterUserData> data(video->CopyImporterUserData());
        auto* codec = dynamic_cast<QBMediaPlayerImporterUserDataQBHD*>(data.get());
        if (!codec) return 5;
        std::unique_ptr<QBMediaPlayerClipboardRepresentationQuorbeamMetadata> rep(
            QBMediaPlayerClipboardRepresentationQuorbeamMetadata::Create(codec));
        if (!rep) return 5;
        *made = true;
        return rep->Serialize(node);
    }
    // A selected edge, for instance, is no content to copy and is left out without an error.
    if (record.subPart != Pickable::Body) return 0;
    if (playList_->IsTemplateLocked()) {
        QBMediaPlayerPlayListEntry::TemplateRestriction restriction = QBMediaPlayerPlayListEntry::None;
        if (const unsigned s = entry->GetTemplateRestriction(&restriction)) return s;
        // In a locked template, entries with one of these restrictions are left out of the copy,
        // while the rest of the selection is still copied.
        if (restriction == QBMediaPlayerPlayListEntry::ReplacementInvalid ||
            restriction == QBMediaPlayerPlayListEntry::ReplacementRequired ||
            restriction == QBMediaPlayerPlayListEntry::ReplacementOptionalTemplateSource)
            return 0;
    }
    QBMediaPlayerPlayListEntry* partner = nullptr;
    playList_->GetAttachedPlayListEntry(entry, &partner);
    // The copies are declared before rep and so are destroyed after it. They remain valid through
    // Serialize, whether or not rep keeps the pointers.
    std::unique_ptr<QBMediaPlayerPlayListEntryVisual> visual;
    std::unique_ptr<QBMediaPlayerPlayListEntryAudible> audible;
    // The entry and its partner can come in either order, so the type decides which slot is
    // filled. An entry of neither type is ignored.
    auto take = [&](QBMediaPlayerPlayListEntry* e) -> unsigned {
        if (auto* v = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(e)) {
            visual.reset(QBMediaPlayerPlayListEntryVisual::Copy(v));
            if (!visual) return 5;
        } else if (auto* a = dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(e)) {
            audible.reset(QBMediaPlayerPlayListEntryAudible::Copy(a));
            if (!audible) return 5;
        }
        return 0;
    };
    if (const unsigned s = take(entry)) return s;
    if (partner)
        if (const unsigned s = take(partner)) return s;
    // The copies carry their own points, without the storyboard transitions over them.
    auto ownPoints = [](QBMediaPlayerPlayListEntry* e, auto clear) -> unsigned {
        // Both points are read while the transition is still attached, then written back, and the
        // transition is removed last. This touches the copies only; the entries in the storyboard
        // keep theirs.
        double in = 0.0, out = 1.0;
        if (const unsigned s = e->GetNormalizedPointInNonStoryboardStyleTransitionAbstracted(&in)) return s;
        if (const unsigned s = e->GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&out)) return s;
        if (const unsigned s = e->SetNormalizedPointIn(in)) return s;
        if (const unsigned s = e->SetNormalizedPointOut(out)) return s;
        return clear();
    };
    if (visual)
        if (const unsigned s = ownPoints(visual.get(), [&] { return visual->SetTransition(nullptr); })) return s;
    if (audible)
        if (const unsigned s = ownPoints(audible.get(), [&] { return audible->SetTransition(nullptr); })) return s;
    // Which overload is used depends on what was copied: picture with sound, picture alone or
    // sound alone.
    std::unique_ptr<QBMediaPlayerClipboardRepresentationPlayListEntry> rep(
        visual && audible ? QBMediaPlayerClipboardRepresentationPlayListEntry::Create(visual.get(), audible.get())
        : visual          ? QBMediaPlayerClipboardRepresentationPlayListEntry::Create(visual.get())
                          : QBMediaPlayerClipboardRepresentationPlayListEntry::Create(audible.get()));
    if (!rep) return 5;
    *made = true;
    return rep->Serialize(node);
}

unsigned Self::SerializeSelectedObjects(std::vector<QBMediaPlayerSerializationObject*>* nodes)
{
    if (!valid_) return 1;
    if (!nodes) return 2;
    // The vector owns what it holds: earlier nodes are deleted here, and after success the caller
    // has to delete the new ones. It must not contain pointers that belong to somebody else.
    for (auto* n : *nodes) delete n;
    nodes->clear();
    std::lock_guard lp(playListMutex_);
    std::lock_guard ls(selectionMutex_);
    Pickable::ObjectType type = Pickable::None;
    unsigned subPart = 0;
    // Only the status matters here; type and subPart are not used further. The last argument is
    // false because both locks are already held.
    if (const unsigned s = HomogeneousPickedObjectsInfo(&type, &subPart, false)) return s;
    if (!playList_) return 5;
    unsigned status = 0;
    for (const Pickable& record : pickedObjects_) {
        // The unique_ptr frees the node if the record fails or yields nothing.
        std::unique_ptr<QBMediaPlayerSerializationObject> node(QBMediaPlayerSerializationObject::Create());
        if (!node) {
            status = 6;
            break;
        }
        bool made = false;
        status = SerializeRecord(record, node.get(), &made);
        if (status) break;
        // Records that made nothing are missing from the result, so it can hold fewer nodes than
        // there are selected objects, or none at all with status 0.
        if (made) nodes->push_back(node.release());
    }
    if (status) {
        // All or nothing.
        for (auto* n : *nodes) delete n;
        nodes->clear();
    }
    return status;
}
