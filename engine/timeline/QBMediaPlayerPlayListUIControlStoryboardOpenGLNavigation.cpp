// Navigation: jumping between edit points, giving an entry or a transition the focus (its editor
// extracted, the play head on it, scrolled into view, selected), selecting by place or by a click
// in the picture, and replacing the storyboard by a re-timed copy when its best playback
// properties change.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/playback/QBMediaPlayer.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/render/QBMediaPlayer3DDisplayTypeUtilities.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"

#include <algorithm>
#include <iterator>
#include <memory>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {

// A null entry answers false here and in IsAudibleEntry, since dynamic_cast on a null pointer
// gives null. An entry that is neither kind fails both tests, which
// GetPlayListFrameIndexOfLastFrameOfEntry turns into 2.
bool IsVisualEntry(QBMediaPlayerPlayListEntry* e) { return dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(e); }
bool IsAudibleEntry(QBMediaPlayerPlayListEntry* e) { return dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(e); }

// Where a track stands in the order the points of one frame are visited: visual 0, 1, 2, then
// audible 1, 2.
unsigned CyclicOrder(bool visual, unsigned track) { return visual ? track : 2 + track; }

}  // namespace

// Looks up the entry's track and index, then its start and length on that track. An entry starting
// at 100 with 30 frames gives 129. An entry of zero frames gives its start, so the unsigned
// subtraction cannot step in front of it.
unsigned Self::GetPlayListFrameIndexOfLastFrameOfEntry(QBMediaPlayerPlayListEntry* entry, unsigned* frame, bool lock)
{
    if (!valid_) return 1;
    if (!entry || !frame) return 2;
    // The lock object is made unlocked and taken only on request. playListMutex_ is a plain
    // std::mutex, so a caller that already holds it must pass false or it would block on itself.
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    if (!playList_) return 5;
    const bool visual = IsVisualEntry(entry);
    if (!visual && !IsAudibleEntry(entry)) return 2;
    unsigned track = 0, index = 0, start = 0, frames = 0;
    if (const unsigned s = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
        return s;
    if (const unsigned s = visual ? playList_->GetEntryStartAndDurationVisual(track, index, &start, &frames, true)
                                  : playList_->GetEntryStartAndDurationAudible(track, index, &start, &frames, true))
        return s;
    *frame = frames ? start + frames - 1 : start;
    return 0;
}

// Holds the play list lock over both the lookup and the move, so that the frame found still
// belongs to the same layout when the play head is set.
unsigned Self::SetPlayheadAtLastFrameOfEntry(QBMediaPlayerPlayListEntry* entry, bool lock)
{
    if (!valid_) return 1;
    if (!entry) return 2;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    unsigned frame = 0;
    // false because the lock is already held at this point. The call also answers 5 for a missing
    // storyboard, which is what makes the use of playList_ on the next line valid.
    if (const unsigned s = GetPlayListFrameIndexOfLastFrameOfEntry(entry, &frame, false)) return s;
    return playList_->SetFrameIndexPlayHeadLocation(frame, true);
}

// ---- Edit points ----

unsigned Self::MoveTo(MoveToType type, bool lock)
{
    // Works in two steps: under the locks it collects the edit points by frame and picks one,
    // then, with the locks released, it gives that point the focus. The payload is copied out of
    // the map so that it outlives the search.
    if (!valid_) return 1;
    unsigned status = 0;
    MoveToMapElementPayload chosen;
    bool found = false;
    {
        std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock),
            ls(selectionMutex_, std::defer_lock);
        if (lock) {
            // Interaction, then play list, then selection is the order used wherever these locks
            // are taken together. Another order in one place could let two threads wait for each
            // other.
            li.lock();
            lp.lock();
            ls.lock();
        }
        // The search is a lambda called on the spot, so that its many early returns leave only the
        // search. The video refresh at the end of the method still runs when nothing was found,
        // and status carries the reason.
        [&] {
            if (!playList_ || pickedObjects_.empty() || !pickedObjects_.front().entry) {
                status = 5;
                return;
            }
            QBMediaPlayerPlayListStoryboard& p = *playList_;
            QBMediaPlayerPlayListEntry* selected = pickedObjects_.front().entry;
            unsigned selectedTrack = 0, selectedIndex = 0, head = 0;
            if (p.GetTrackAndEntryIndicesFromInternalEntryAddress(selected, &selectedTrack, &selectedIndex, true) ||
                p.GetFrameIndexPlayHeadLocation(&head)) {
                status = 5;
                return;
            }
            // The selection's place among the points of one frame. It lets repeated steps visit
            // several points under an unmoved play head one by one, where the frame alone would
            // not tell them apart.
            const unsigned selectedOrder = CyclicOrder(IsVisualEntry(selected), selectedTrack);

            // The end of the storyboard: the last frame of the track end that starts latest.
            unsigned bestStart = 0, end = 0;
            const auto considerLast = [&](bool visual, unsigned track) {
                unsigned n = 0, start = 0, frames = 0;
                if ((visual ? p.GetNumVisualTrackEntries(track, &n) : p.GetNumAudibleTrackEntries(track, &n)) || !n)
                    return;
                if (visual ? p.GetEntryStartAndDurationVisual(track, n - 1, &start, &frames, true)
                           : p.GetEntryStartAndDurationAudible(track, n - 1, &start, &frames, true))
                    return;
                // Compares starts, not ends: a last entry at 300 for 500 frames loses to one at
                // 400 for 10 frames, and end becomes 409. When no last entry starts after 0, end
                // stays 0 and the later test f >= end lets each last frame through, so a lone
                // entry still offers its end as a stop.
                if (start > bestStart) {
                    bestStart = start;
                    end = frames ? start + frames - 1 : start;
                }
            };
            for (unsigned t : {0u, 1u, 2u}) considerLast(true, t);
            for (unsigned t : {1u, 2u}) considerLast(false, t);

            // Keyed by frame in ascending order, which the searches for the next and the previous
            // point below depend on.
            std::map<unsigned, MoveToMapElement> points;
            // A second point of one track on one frame (a one-frame entry's first and last frame)
            // keeps the first: it names the same place.
            const auto add = [&](bool visual, unsigned track, unsigned frame, const MoveToMapElementPayload& point) {
                // Indexing creates the frame's element, and a payload goes into it right after. No
                // frame in the map is therefore without a point, and front() and back() further
                // down always have something to return.
                auto& byTrack = visual ? points[frame].visual : points[frame].audible;
                byTrack.emplace(track, point);
            };
            const auto walk = [&](bool visual, unsigned track) {
                unsigned n = 0;
                if (visual ? p.GetNumVisualTrackEntries(track, &n) : p.GetNumAudibleTrackEntries(track, &n)) return;
                for (unsigned i = 0; i < n; ++i) {
                    QBMediaPlayerPlayListEntry* e = nullptr;
                    if (visual) {
                        p.LockVisualTracksMapLock();
                        e = p.GetPlayListEntryVisual(track, i);
                        p.UnlockVisualTracksMapLock();
                        auto* filler = dynamic_cast<QBMediaPlayerPlayListEntryVisualSolidColor*>(e);
                        // Fillers the system put in to close gaps are no edit points. The same
                        // holds for placeholder silence on the audible tracks.
                        if (filler && filler->systemOwnedPlaceholder) continue;
                    } else {
                        p.LockAudibleTracksMapLock();
                        e = p.GetPlayListEntryAudible(track, i);
                        p.UnlockAudibleTracksMapLock();
                        auto* filler = dynamic_cast<QBMediaPlayerPlayListEntryAudibleSilence*>(e);
                        if (filler && filler->systemOwnedPlaceholder) continue;
                    }
                    if (!e) continue;
                    unsigned f = 0;
                    if (GetPlayListFrameIndexOfPrimaryDescriptiveFrameOfEntry(e, Pickable::Entry, &f, false) == 0)
                        add(visual, track, f, {e, Pickable::Entry, PrimaryDescriptiveFrame});
                    // Only the storyboard's video track offers transitions as stops. A transition
                    // whose frame already has a point of this track is dropped by add, as the
                    // entry's own point went in first.
                    if (visual && track == videoTrackIndex && e->HasTransition() &&
                        GetPlayListFrameIndexOfPrimaryDescriptiveFrameOfEntry(e, Pickable::Transition, &f, false) == 0)
                        add(visual, track, f, {e, Pickable::Transition, PrimaryDescriptiveFrame});
                    // A last frame counts only from the storyboard's end onward. With end at 409,
                    // an entry ending at 250 adds no second stop, while one ending at 799 does.
                    if (GetPlayListFrameIndexOfLastFrameOfEntry(e, &f, false) == 0 && f >= end)
                        add(visual, track, f, {e, Pickable::Entry, LastFrame});
                }
            };
            for (unsigned t : {0u, 1u, 2u}) walk(true, t);
            for (unsigned t : {1u, 2u}) walk(false, t);

            if (type != NextEditPoint && type != PreviousEditPoint) {
                status = 4;
                return;
            }
            if (points.empty()) {
                status = 5;
                return;
            }
            // The points of one frame in cyclic order.
            const auto ordered = [](const MoveToMapElement& e) {
                // Visual points go in before audible ones, matching CyclicOrder. The result is in
                // rising order as long as the per-track containers iterate by ascending track, and
                // the callers take front() as the lowest and back() as the highest.
                std::vector<std::pair<unsigned, MoveToMapElementPayload>> v;
                for (const auto& [t, q] : e.visual) v.emplace_back(CyclicOrder(true, t), q);
                for (const auto& [t, q] : e.audible) v.emplace_back(CyclicOrder(false, t), q);
                return v;
            };
            const auto here = points.find(head);
            if (type == NextEditPoint) {
                // First stays on the play head's frame. With points of order 0, 1 and 3 there and
                // the selection at 1, the one at 3 is chosen and the frame does not change.
                if (here != points.end())
                    for (const auto& [order, q] : ordered(here->second))
                        if (order > selectedOrder) {
                            chosen = q;
                            found = true;
                            return;
                        }
                // Strictly after the play head, wrapping to the first frame. With points at 0, 90
                // and 240, a head at 90 goes to 240 and a head at 240 goes to 0. The new frame is
                // entered at its lowest order.
                auto next = points.upper_bound(head);
                if (next == points.end()) next = points.begin();
                chosen = ordered(next->second).front().second;
            } else {
                if (here != points.end()) {
                    const auto v = ordered(here->second);
                    // The mirror of the forward step: walked from the highest order down, so the
                    // nearest point below the selection wins.
                    for (auto it = v.rbegin(); it != v.rend(); ++it)
                        if (it->first < selectedOrder) {
                            chosen = it->second;
                            found = true;
                            return;
                        }
                }
                // lower_bound gives the first frame at or after the head, so the one before it
                // lies strictly earlier. At the beginning there is none and the last frame is
                // taken: with 0, 90 and 240, a head at 0 goes to 240. The frame is entered at its
                // highest order, which makes backward steps undo forward ones.
                auto below = points.lower_bound(head);
                const auto& e = below == points.begin() ? std::prev(points.end())->second : std::prev(below)->second;
                chosen = ordered(e).back().second;
            }
            found = true;
        }();
    }
    // The focus calls are told to lock for themselves, so they must come after the block above has
    // released its locks. A failure there returns at once and skips the refresh.
    if (found) {
        const unsigned s = chosen.objectType == Pickable::Transition
                               ? GiveTransitionFocus(chosen.entry, true, ScrollingThresholdBothEntryWidth, true)
                               : GiveEntryFocus(chosen.entry, chosen.frameType, true, ScrollingThresholdBothEntryWidth,
                                                true);
        if (s) return s;
    }
    {
        std::lock_guard lm(mediaPlayerMutex_);
        if (mediaPlayer_) {
            mediaPlayer_->RefreshVideo(true);
            mediaPlayer_->CallPlayHeadLocationCallbacks();
        }
    }
    return status;
}

// ---- Focus ----

unsigned Self::GiveEntryFocus(QBMediaPlayerPlayListEntry* entry, DescriptiveFrameType frame, bool force,
                              ScrollingThreshold threshold, bool lock)
{
    // Three stages, each with its own hold on the locks: the entry is extracted for editing and
    // the play head moved, the view scrolls, then the entry is selected. The order matters because
    // the scroll follows the play head that the first stage has placed.
    if (!valid_) return 1;
    if (!entry) return 2;
    {
        std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock);
        if (lock) {
            li.lock();
            lp.lock();
        }
        unsigned track = 0, index = 0;
        // An entry the storyboard does not know skips the extraction and the play head move only.
        // The scroll and the selection are still attempted, and their status decides the result.
        if (playList_ && playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true) == 0) {
            // Titles and music are kept between both zones, not an entry's width from the right.
            if (threshold == ScrollingThresholdBothEntryWidth && (track == 1 || track == 2))
                threshold = ScrollingThresholdBoth;
            // Zero means that no editor exists for this type, so no request is sent. The other
            // numbers match the ones SelectEntry accepts as playListType, where 17 stands for a
            // transition.
            int type = 0;
            switch (entry->GetType()) {
            case QBMediaPlayerPlayListEntry::TypeVideo:
                type = 10;
                break;
            case QBMediaPlayerPlayListEntry::TypeTitle:
                // A title in the storyboard row and a title laid over it on another track are
                // requested under different numbers.
                type = track == videoTrackIndex ? 12 : 11;
                break;
            case QBMediaPlayerPlayListEntry::TypeSolidColor:
                type = 13;
                break;
            case QBMediaPlayerPlayListEntry::TypeClipAudio:
            case QBMediaPlayerPlayListEntry::TypeStandaloneAudio:
                type = 15;
                break;
            case QBMediaPlayerPlayListEntry::TypeSilence:
                type = 16;
                break;
            default:
                break;
            }
            // A failed request or play-head move still leaves the entry scrolled to and selected.
            if (type && ExtractAssetEditingPlayListNotify(entry, type) == 0) {
                playList_->ExtractedAssetEditingPlayListPlayHeadLocationNotify();
                // Without force, a play head already inside the entry stays where it is, so a
                // click on the entry under view does not make the picture jump.
                if (force || !PlayheadIsWithinAsset(entry, Pickable::Entry)) {
                    if (frame == LastFrame)
                        SetPlayheadAtLastFrameOfEntry(entry, false);
                    else
                        SetPlayheadAtPrimaryDescriptiveFrameOfEntry(entry, Pickable::Entry, false);
                }
            }
        }
    }
    // Called between the two locked blocks, because with lock set it takes the locks itself.
    if (const unsigned s = PlayHeadToThresholdScrollConditional(threshold, nullptr, nullptr, nullptr, lock)) return s;
    {
        std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock);
        if (lock) {
            li.lock();
            lp.lock();
        }
        if (const unsigned s = SelectObject(entry, Pickable::Entry, lock)) return s;
    }
    // Drawn after the locks are released. No scroll threshold is given, since the scrolling was
    // done above.
    Visualize(ScrollingThresholdNone);
    return 0;
}

// Stricter than the focus of an entry: a missing storyboard, an unknown entry, a refused request
// or a failed play head move ends it with that status, before anything is scrolled or selected. An
// entry without a transition gives 2.
unsigned Self::GiveTransitionFocus(QBMediaPlayerPlayListEntry* entry, bool force, ScrollingThreshold threshold,
                                   bool lock)
{
    if (!valid_) return 1;
    if (!entry) return 2;
    {
        std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock);
        if (lock) {
            li.lock();
            lp.lock();
        }
        if (!playList_) return 5;
        unsigned track = 0, index = 0;
        if (const unsigned s = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true))
            return s;
        if (!entry->HasTransition()) return 2;
        if (const unsigned s = ExtractAssetEditingPlayListNotify(entry, 17)) return s;
        playList_->ExtractedAssetEditingPlayListPlayHeadLocationNotify();
        // As with entries, the play head is left alone if it is already within the transition and
        // force is not set.
        if (force || !PlayheadIsWithinAsset(entry, Pickable::Transition))
            if (const unsigned s = SetPlayheadAtPrimaryDescriptiveFrameOfEntry(entry, Pickable::Transition, false))
                return s;
    }
    if (const unsigned s = PlayHeadToThresholdScrollConditional(threshold, nullptr, nullptr, nullptr, lock)) return s;
    {
        std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock);
        if (lock) {
            li.lock();
            lp.lock();
        }
        if (const unsigned s = SelectObject(entry, Pickable::Transition, true)) return s;
    }
    Visualize(ScrollingThresholdNone);
    return 0;
}

// Finds the entry under the locks and hands it to GiveEntryFocus after releasing them, since that
// method locks for itself.
unsigned Self::GiveFirstReplacementRequiredEntryFocus(bool force, ScrollingThreshold threshold, bool lock)
{
    if (!valid_) return 1;
    QBMediaPlayerPlayListEntry* entry = nullptr;
    {
        std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock);
        if (lock) {
            li.lock();
            lp.lock();
        }
        if (playList_ && playList_->IsTemplateLocked()) entry = playList_->GetFirstEntryMarkedAsReplacementRequired();
    }
    // Null covers three cases with one answer: no storyboard, a storyboard that is not a locked
    // template, and a locked one with no entry left to replace.
    if (!entry) return 2;
    return GiveEntryFocus(entry, PrimaryDescriptiveFrame, force, threshold, lock);
}

// Turns a type, track and index into an entry and gives it the focus. Types 10 to 14 and 17 are
// looked up on the visual tracks, 15 and 16 on the audible ones; for other numbers the entry stays
// null and the answer is 5.
unsigned Self::SelectEntry(int playListType, unsigned track, unsigned index, bool force)
{
    if (!valid_) return 1;
    QBMediaPlayerPlayListEntry* entry = nullptr;
    {
        // Held for the lookup only. It has to be free again before the focus calls below, which
        // take it themselves.
        std::lock_guard lp(playListMutex_);
        if (!playList_) return 4;
        if ((playListType >= 10 && playListType <= 14) || playListType == 17) {
            playList_->LockVisualTracksMapLock();
            entry = playList_->GetPlayListEntryVisual(track, index);
            playList_->UnlockVisualTracksMapLock();
        } else if (playListType == 15 || playListType == 16) {
            playList_->LockAudibleTracksMapLock();
            entry = playList_->GetPlayListEntryAudible(track, index);
            playList_->UnlockAudibleTracksMapLock();
        }
        if (!entry) return 5;
    }
    return playListType == 17 ? GiveTransitionFocus(entry, force, ScrollingThresholdBothEntryWidth, true)
                              : GiveEntryFocus(entry, PrimaryDescriptiveFrame, force, ScrollingThresholdBothEntryWidth,
                                               true);
}

unsigned Self::ClickSelectAssetEditingPlayListSourceVisual(double x, double y, unsigned renderRequirements)
{
    if (!valid_) return 1;
    QBMediaPlayerPlayListEntryVisual* entry = nullptr;
    {
        std::lock_guard lp(playListMutex_);
        if (!playList_) return 5;
        if (renderRequirements == 1) {
            // The codec's own 3D display type, when it names one.
            const unsigned t = QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::Get3DDisplayType();
            // t & (t - 1) is zero only for a single set bit. 16 & 15 is 0, so 16 is used; 24 & 23
            // is 16, so 24 falls back to 8, as does a value outside 8 to 262144.
            renderRequirements = t >= 8 && t <= 262144 && (t & (t - 1)) == 0 ? t : 8;
        }
        if (const unsigned s = playList_->GetClickSelectableEntryVisual(x, y, renderRequirements, nullptr, &entry))
            return s;
    }
    // A click on a place with no selectable entry is no error, and the selection stays as it was.
    if (!entry) return 0;
    return GiveEntryFocus(entry, PrimaryDescriptiveFrame, false, ScrollingThresholdBothEntryWidth, true);
}

// Looks at the video track alone, so titles or music on other tracks do not make it non-empty. An
// invalid control, a missing storyboard and a failed count all answer true.
bool Self::StoryboardTrackIsEmpty()
{
    if (!valid_) return true;
    std::lock_guard lp(playListMutex_);
    unsigned n = 0;
    return !playList_ || playList_->GetNumVisualTrackEntries(videoTrackIndex, &n) != 0 || n == 0;
}

// ---- Re-timing ----

bool Self::ScanPlayListAndUpdatePlayListPropertiesAsNeeded(bool lock)
{
    // The result reads as "not done": false means that nothing needed to change or that the
    // changed storyboard was announced with success. True covers failures, an empty storyboard,
    // and a swap made with no selection to announce.
    if (!valid_) return true;
    Pickable carried;
    {
        // The selection is found again by a pick traversal, which draws on the interaction
        // lock's canvas.
        std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock), lp(playListMutex_, std::defer_lock),
            ls(selectionMutex_, std::defer_lock);
        if (lock) {
            li.lock();
            lp.lock();
            ls.lock();
        }
        if (!playList_ || playList_->IsEmpty()) return true;
        QBMediaPlayerPlayListStoryboard& old = *playList_;
        // Starting values for a storyboard whose entries suggest nothing else; the call overwrites
        // what it can and reports in changed whether the result differs.
        unsigned width = 1920, height = 1080, rate = 1001, scale = 30000, audioRate = 48000;
        double aspect = 1.0;
        bool changed = false;
        if (old.SuggestOptimalPlaybackProperties(&width, &height, &rate, &scale, &audioRate, &aspect, &changed))
            return true;
        if (!changed) return false;
        // The position is carried over as a fraction because the copy may have another number of
        // frames. A head at 0.5 stays halfway, where a frame index would point somewhere else.
        double head = 0;
        old.GetNormalizedPlayHeadLocation(&head);
        std::unique_ptr<QBMediaPlayerPlayListStoryboard> copy(
            QBMediaPlayerPlayListStoryboard::Create(&old, width, height, rate, scale, audioRate, aspect));
        if (!copy) return true;
        copy->SetNormalizedPlayHeadLocation(std::clamp(head, 0.0, 1.0), true);
        copy->SetTemplateLockState(old.IsTemplateLocked() ? QBMediaPlayerPlayList::TemplateLocked
                                                          : QBMediaPlayerPlayList::TemplateNotLocked);
        // The copy holds its own entries, so the selected one is found again by the same track and
        // index. This relies on the copy keeping the layout of the original.
        QBMediaPlayerPlayListEntry* counterpart = nullptr;
        if (!pickedObjects_.empty() && pickedObjects_.front().entry) {
            QBMediaPlayerPlayListEntry* selected = pickedObjects_.front().entry;
            unsigned track = 0, index = 0;
            // Leaving before the swap costs nothing: the unique_ptr deletes the copy, and the
            // control keeps its storyboard and its selection.
            if (old.GetTrackAndEntryIndicesFromInternalEntryAddress(selected, &track, &index, true)) return true;
            if (IsVisualEntry(selected)) {
                copy->LockVisualTracksMapLock();
                counterpart = copy->GetPlayListEntryVisual(track, index);
                copy->UnlockVisualTracksMapLock();
            } else {
                copy->LockAudibleTracksMapLock();
                counterpart = copy->GetPlayListEntryAudible(track, index);
                copy->UnlockAudibleTracksMapLock();
            }
            if (!counterpart) return true;
            carried = pickedObjects_.front();
        }
        // The records point at entries of the old storyboard, so they go before the new one is
        // announced. The part still needed is kept in carried.
        pickedObjects_.clear();
        // Nobody took the copy: the control keeps the storyboard it has, with nothing selected
        // rather than an entry of the discarded copy.
        if (PlayListChangedNotify(copy.get())) return true;
        // From here the control holds the copy. The release comes only after the notification was
        // accepted, so a refused copy is still deleted by its unique_ptr.
        playList_ = copy.release();
        backPlateDirty_ = true;
        if (!counterpart) return true;
        Pickable record;
        // This form of the call fills a record without storing it, so the record is added to the
        // selection by hand. It is told not to lock, as the locks are already held.
        if (SelectObject(counterpart, carried.objectType == Pickable::Transition ? Pickable::Transition : Pickable::Entry,
                         &record, false))
            return true;
        pickedObjects_.push_back(record);
        carried = record;
    }
    // Sent after the locks are released, with the new record, so the receiver gets an entry of the
    // new storyboard and not the old one. Status 0 turns into false.
    return AssetEditingPlayListChangedNotify(carried.entry, carried.objectType, true) != 0;
}
