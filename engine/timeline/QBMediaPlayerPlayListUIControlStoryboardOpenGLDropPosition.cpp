// Where an item that is dropped, pasted or moved lands: an entry index of the storyboard track
// or a frame of a title or music track, and whether it goes in or takes an entry's place. Nothing
// here changes the storyboard; the callers make the change.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlCanvas.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;
using Layout = PlayListTrackVisualizationLayout;

namespace {

// A view x as an unscrolled x. Signed and held at 0: a point over the header tray, or a pointer
// that travelled left of where the gesture began, must not wrap to a huge x.
float TimelineX(long long x) { return x < 0 ? 0.0f : float(x); }

// The cell under an unscrolled x of one track: the cell starting at or left of it, the first cell
// also for points left of it; null past the right edge of the last cell or without cells.
const PlayListTrackVisualizationMapElement* ElementUnder(const Layout& layout, unsigned key, float xt, bool* pastEnd)
{
    *pastEnd = false;
    // A track that is missing and one without cells both give null with pastEnd false; the callers
    // read this as an empty track.
    const auto track = layout.tracks.find(key);
    if (track == layout.tracks.end() || track->second.empty()) return nullptr;
    const Layout::TrackMap& m = track->second;
    // The value is capped before the cast because a larger one would not fit in unsigned.
    const double xi = std::trunc(double(xt));
    // Finds the first cell starting at or right of the point. With cells at 0, 100 and 200, a
    // point at 150 finds 200 and steps back to 100 below, while a point at exactly 100 stays
    // there. A gap between two cells thus counts as the cell on its left.
    auto it = m.lower_bound(unsigned(std::min(xi, 4294967295.0)));
    if (it == m.end()) {
        // No cell starts at or after the point, so it is in the last cell or beyond it. If that
        // one starts at 200 and is 90 wide, 250 is inside and 290 is past the end.
        const auto& last = m.rbegin()->second.back();
        if (double(xt) < double(last.x) + double(last.width)) return &last;
        *pastEnd = true;
        return nullptr;
    }
    // The test for the first cell makes points left of it resolve to it instead of stepping before
    // the map's beginning.
    if (it != m.begin() && double(it->first) != double(xt)) --it;
    return &it->second.back();
}

}  // namespace

unsigned Self::CalculateDropPositionVideoTrack(int scrollX, int, unsigned x, unsigned, Pickable* pick,
                                               AcceptableDropType kind, unsigned* track, unsigned* index,
                                               InsertionType* insertion, bool* overVideoTrack, bool, bool)
{
    if (!valid_) return 1;
    if (!pick || !track || !index || !insertion || !overVideoTrack) return 2;
    if (kind != Video && kind != Title && kind != SolidColor) return 2;
    // From view to unscrolled position: x 300 with a scroll of 500 and a tray of 120 gives 680.
    const float xt = TimelineX((long long)x + scrollX - (long long)M(metrics_.trackHeaderTrayWidth));
    // Reported to the caller but without influence on the index, which depends on x alone. The
    // caller decides what being off the row means for its kind of item.
    const bool over = pick->objectType == Pickable::Track && pick->subPart == Pickable::VisualTrack &&
                      pick->trackIndex == videoTrackIndex;
    // Writes all four outputs together, so a call that fails leaves them untouched.
    const auto put = [&](unsigned i, InsertionType how) {
        *track = videoTrackIndex;
        *index = i;
        *insertion = how;
        *overVideoTrack = over;
        return 0u;
    };
    if (!playList_) return put(0, VideoTrackInsert);
    const bool locked = playList_->IsTemplateLocked();
    bool pastEnd = false;
    const Element* e = ElementUnder(layout_, tracksVisualizationMapVideoTrackIndex, xt, &pastEnd);
    // No cells at all: the item becomes the first entry. A locked template takes no new entries,
    // so it answers 40 here and past the end.
    if (!e && !pastEnd) return locked ? 40 : put(0, VideoTrackInsert);
    if (!e) {
        if (locked) return 40;
        unsigned n = 0;
        if (const unsigned s = playList_->GetNumberOfEntriesInPlayListTrackVisual(videoTrackIndex, &n)) return s;
        return put(n, VideoTrackInsert);
    }
    unsigned i = 0;
    // The layout knows a cell by its start frame and the callers need an entry index, so the
    // storyboard translates.
    if (const unsigned s = playList_->GetEntryIndexVisual(videoTrackIndex, e->startFrame, &i, true)) return s;
    // In a locked template an entry can only take another's place.
    if (locked) return put(i, Replace);
    // The modifier asks for a replacement just during a drag from outside; a move with the same
    // key held still inserts.
    if (gestureMode_ == GestureExternalDrag && (modifierKeyFlags_ & 4)) return put(i, Replace);
    // Within the first few pixels of the first cell the item goes before it.
    if (i == 0 && xt < 10.0f) return put(0, VideoTrackInsert);
    // An item goes in after the cell under the pointer: over entry 2 it gets index 3. The ten
    // pixels above are therefore the way to get in front of an existing first entry: 6 gives index
    // 0, 12 gives index 1.
    return put(i + 1, VideoTrackInsert);
}

unsigned Self::CalculateDropPositionSecondaryTrack(int scrollX, int, unsigned x, unsigned originX, unsigned frameCount,
                                                   Pickable* pick, AcceptableDropType kind, unsigned* track,
                                                   unsigned* frame, InsertionType* insertion, bool* onPickedRow,
                                                   bool useScroll, bool lock)
{
    if (!valid_) return 1;
    if (!pick || !track || !frame || !insertion || !onPickedRow) return 2;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    // With lock false the caller must hold playListMutex_ already. The track search below is
    // always told not to lock, because by then it is held either way.
    if (lock) lp.lock();
    if (kind == Video || kind == SolidColor) return 4;
    if (kind != Title && kind != StandaloneAudio) return 2;
    const bool title = kind == Title;
    const auto put = [&](unsigned t, unsigned f, bool onRow) {
        *track = t;
        *frame = f;
        *insertion = SecondaryTrackPlace;
        *onPickedRow = onRow;
        return 0u;
    };
    const auto best = [&](unsigned f, unsigned* t) {
        return title ? BestSecondaryTrackForDropVisual(f, frameCount, t, false)
                     : BestSecondaryTrackForDropAudible(f, frameCount, t, false);
    };
    if (!playList_ || playList_->IsEmpty()) return put(titleTrack0Index, 0, true);
    const long long tray = M(metrics_.trackHeaderTrayWidth);
    // With useScroll the pointer itself is the position. Otherwise the item keeps its offset to
    // the pointer and moves by the pointer's travel plus the scrolling since the press: origin
    // 400, pointer from 250 to 310, scroll from 100 to 150 gives 510. The tray cancels out in that
    // difference.
    float xt = useScroll ? TimelineX((long long)x + scrollX - tray)
                         : TimelineX((long long)std::trunc(double(x) - mouseDownX_) + originX + scrollX -
                                     mouseDownScrollX_);
    unsigned f = 0;
    if (pick->objectType == Pickable::Background) {
        if (const unsigned s = layout_.UnscrolledXToFrame(xt, &f)) return s;
        return put(titleTrack0Index, f, false);
    }
    if (pick->objectType != Pickable::Track) return 2;
    // Snapping starts once the drag has really begun. With a snap distance of 8 and the play head
    // at 500, positions between 492 and 508, both excluded, become 500. If the play head cannot be
    // located the position stays as it is.
    if (snapToPlayHead_ && dragThresholdExceeded_) {
        unsigned head = 0;
        const float d = float(M(metrics_.snapDistance));
        if (GetUnscrolledPlayHeadX(&head, false) == 0 && xt - d < float(head) && float(head) < xt + d)
            xt = float(head);
    }
    const bool visualRow = pick->subPart == Pickable::VisualTrack, audibleRow = pick->subPart == Pickable::AudibleTrack;
    const unsigned row = pick->trackIndex;
    const bool secondaryRow = row == 1 || row == 2;
    if (((title && visualRow) || (!title && audibleRow)) && secondaryRow) {
        // On a row of its own kind the item stays on that row even if the place is occupied; no
        // free track is looked for.
        if (const unsigned s = layout_.UnscrolledXToFrame(xt, &f)) return s;
        return put(row, f, true);
    }
    // The pointer's own position, in contrast to xt, which for a moved item is the item's left
    // edge. What lies under the pointer has to be looked up with this one.
    const float pointerX = TimelineX((long long)std::trunc(double(mouseX_)) + scrollX - tray);
    bool pastEnd = false;
    if (((title && audibleRow) || (!title && visualRow)) && secondaryRow) {
        // Over an entry of the other kind the item starts where that entry starts.
        const unsigned key = title ? row + 2 : row;
        const Element* e = ElementUnder(layout_, key, pointerX, &pastEnd);
        // A placeholder is not an entry to align with, so there the item's own position decides.
        if (e && !e->systemOwnedPlaceholder)
            f = e->startFrame;
        else if (const unsigned s = layout_.UnscrolledXToFrame(xt, &f))
            return s;
        unsigned t = 0;
        if (const unsigned s = best(f, &t)) return s;
        return put(t, f, false);
    }
    if (!title && visualRow && row == videoTrackIndex) {
        // Music over the storyboard track starts with the cell under the pointer.
        const Element* e = ElementUnder(layout_, tracksVisualizationMapVideoTrackIndex, pointerX, &pastEnd);
        if (e) {
            f = e->startFrame;
        } else if (pastEnd) {
            // Past the last cell the music starts where the storyboard ends: a last cell at frame
            // 600 lasting 150 gives 750. The lookup cannot fail, as pastEnd is set only for a
            // track with cells. Without cells f stays 0.
            const auto& last = layout_.tracks.at(tracksVisualizationMapVideoTrackIndex).rbegin()->second.back();
            f = last.startFrame + last.durationFrames;
        }
        unsigned t = 0;
        if (const unsigned s = best(f, &t)) return s;
        return put(t, f, false);
    }
    if (title && visualRow && row > 2) return 5;
    if (!title && audibleRow) return 5;  // the attached-audio row, or above the music rows
    return 2;
}

unsigned Self::MouseHitDetectPointForDrop(int sx, int sy, float x, float y, Pickable* out)
{
    if (!valid_) return 1;
    if (!out) return 0;
    *out = Pickable();
    int w = 0, h = 0;
    if (!window_.getSize(&w, &h)) return 5;
    // A pointer dragged out of the window is held at its border, so it still picks what lies
    // there.
    x = std::clamp(x, 0.0f, float(w));
    y = std::clamp(y, 0.0f, float(h));
    const float sensitivity = M(metrics_.mousePickSensitivity);
    qbtimeline::Canvas canvas(x, y, sensitivity, sensitivity);
    // Picking runs the normal drawing code against a temporary canvas. That canvas lives on this
    // stack frame, so canvas_ must be put back on every way out; nothing returns between here and
    // the restore.
    qbtimeline::Canvas* const previous = canvas_;
    canvas_ = &canvas;
    // Names are given out afresh for each pick and start at 1, because 0 means that nothing was
    // hit.
    nextPickName_ = 1;
    pickNameMap_.clear();
    unsigned status = RenderBackPlate(sx, sy, DropPick, false);
    if (!status) {
        canvas.Push();
        canvas.LoadIdentity();
        PerformWindowingEqualizationTranslation();
        canvas.Push();
        PerformScrollVerticalTranslation(sy);
        DrawTrackHeaderPick();
        canvas.Pop();
        canvas.Pop();
        const unsigned name = canvas.Choice();
        const auto found = name ? pickNameMap_.find(name) : pickNameMap_.end();
        if (found == pickNameMap_.end())
            status = 26;
        else
            *out = found->second;
    }
    pickNameMap_.clear();
    canvas_ = previous;
    return status;
}

namespace {
// A region owned by the system holds no entry of the user and counts as free. Track 1 is
// preferred, then track 2; if both are occupied the answer is track 1 again, so the caller always
// gets a track. A failed query gives 5 and leaves the output unwritten.
template <class Query>
unsigned BestTrack(Query query, unsigned start, unsigned frames, unsigned* track)
{
    bool free1 = false, free2 = false;
    if (query(1u, start, frames, &free1) || query(2u, start, frames, &free2)) return 5;
    *track = free1 ? 1 : free2 ? 2 : 1;
    return 0;
}
}  // namespace

unsigned Self::BestSecondaryTrackForDropVisual(unsigned startFrame, unsigned frameCount, unsigned* track, bool lock)
{
    if (!valid_) return 1;
    if (!track) return 2;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    if (!playList_) return 4;
    auto* p = playList_;
    return BestTrack([p](unsigned t, unsigned s, unsigned n, bool* r) { return p->VisualRegionIsSystemOwned(t, s, n, r); },
                     startFrame, frameCount, track);
}

unsigned Self::BestSecondaryTrackForDropAudible(unsigned startFrame, unsigned frameCount, unsigned* track, bool lock)
{
    if (!valid_) return 1;
    if (!track) return 2;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    if (!playList_) return 4;
    auto* p = playList_;
    return BestTrack(
        [p](unsigned t, unsigned s, unsigned n, bool* r) { return p->AudibleRegionIsSystemOwned(t, s, n, r); },
        startFrame, frameCount, track);
}
