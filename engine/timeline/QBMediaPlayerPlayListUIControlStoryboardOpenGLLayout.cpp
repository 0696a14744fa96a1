// Laying the storyboard out, the sizes of the drawing, and screen x to frame conversions.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"

#include <cmath>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;
using Layout = PlayListTrackVisualizationLayout;

// Returns a copy made under the lock, so the caller can read it at leisure while another thread
// lays the storyboard out again.
PlayListTrackVisualizationLayout Self::LayoutSnapshot()
{
    std::lock_guard p(playListMutex_);
    return layout_;
}

// Lays out again and, on failure, clears what was built so far, so that no half-filled layout is
// left for drawing or hit testing.
unsigned Self::CalculatePlayListBoundingBox(bool lock)
{
    if (!valid_) return 1;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    const unsigned s = LayoutLocked();
    if (s) {
        layout_.Clear();
        backPlateDirty_ = true;
    }
    return s;
}

// Rebuilds layout_ from the playlist; the caller must hold playListMutex_. The video track comes
// first because it settles the frames-per-pixel scale, then the title and audio tracks are added,
// and the full width is computed last. An error return can leave the layout partly filled, so
// callers clear it.
unsigned Self::LayoutLocked()
{
    layout_.Clear();
    backPlateDirty_ = true;
    const unsigned s = M(metrics_.secondaryEntryHeight), g = M(metrics_.trackSeparation);
    // The height is one video row plus four secondary rows, each with its separation: 100 + 4 *
    // (20 + 4) = 196. It is set before the playlist check, so a control without a playlist still
    // has a height.
    layout_.fullHeight = float(Layout::Round(double(M(metrics_.entryVisualVideoHeight)) + 4.0 * (s + g)));
    if (!playList_) return 0;
    QBMediaPlayerPlayListStoryboard& p = *playList_;
    // Entry positions are read below, so a pending parse has to be finished first.
    if (p.ParseRequired()) {
        if (const unsigned e = p.ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true)) return e;
    }

    unsigned count = 0;
    // A failed count is treated like an empty video track, and the scale is then taken from the
    // other tracks.
    const bool haveVideo = p.GetNumberOfEntriesInPlayListTrackVisual(videoTrackIndex, &count) == 0 && count > 0;
    if (haveVideo) {
        const unsigned cell = M(metrics_.entryVisualVideoWidth);
        for (unsigned i = 0; i < count; ++i) {
            Element e;
            if (const unsigned r = p.GetEntryStartAndDurationVisual(videoTrackIndex, i, &e.startFrame,
                                                                    &e.durationFrames, true))
                return r;
            bool placeholder = false;
            // A failed query only means the entry is shown as an ordinary one; it does not stop
            // the layout.
            if (p.GetVisualEntryIsSystemOwnedPlaceholder(videoTrackIndex, i, &placeholder)) placeholder = false;
            // Video entries are cells of equal width whatever their duration, so with a cell of
            // 120 entry 2 starts at 240. The product is formed in 64 bits and capped, so a huge
            // index cannot wrap round to a small x.
            e.x = unsigned(std::min<unsigned long long>(0xFFFFFFFFull, (unsigned long long)i * cell));
            e.width = cell;
            e.entryIndex = i;
            e.systemOwnedPlaceholder = placeholder;
            if (!layout_.AddVideoElement(e)) return 5;
        }
        unsigned frames = 0, total = 0;
        if (const unsigned r = p.GetNumberOfPlayableFramesInPlayListTrackVisual(videoTrackIndex, &frames, true))
            return r;
        if (const unsigned r = p.GetTotalNumPlayableFrames(&total)) return r;
        // Reading the last element relies on the loop above having added at least one, which
        // haveVideo guarantees through count > 0.
        const Element& last = layout_.tracks[Layout::kVideoTrack].rbegin()->second.back();
        const double edge = double(last.x) + double(last.width);
        // The scale is an average over the whole track: 900 frames across three cells of 100
        // pixels give 3 frames per pixel. With no frames the scale is left as Clear set it.
        if (frames > 0 && edge > 0) layout_.framesPerPixel = float(double(frames) / edge);
    } else {
        // Without video the scale follows the longest untrimmed asset on the audio and title
        // tracks. A track whose query fails simply does not take part.
        unsigned longest = 0;
        for (unsigned t : {standaloneAudioTrack0Index, standaloneAudioTrack1Index}) {
            unsigned f = 0;
            if (!p.GetAudibleTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(t, &f))
                longest = std::max(longest, f);
        }
        for (unsigned t : {titleTrack0Index, titleTrack1Index}) {
            unsigned f = 0;
            if (!p.GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(t, &f))
                longest = std::max(longest, f);
        }
        int w = 0, h = 0;
        if (!window_.getSize(&w, &h)) return 5;
        const long long visible = (long long)w - (long long)M(metrics_.trackHeaderTrayWidth);
        if (visible <= 0) {
            // When the tray covers the whole window there is no width to divide by, so a scale of
            // one frame per pixel is used.
            layout_.fullWidth = 0;
            layout_.framesPerPixel = 1.0f;
        } else {
            // With 800 visible pixels, a factor of 0.5 and a longest asset of 1200 frames, the
            // result is 1200 / 400 = 3 frames per pixel.
            layout_.framesPerPixel = float(double(longest) / (double(visible) * nonVideoTimeLineFactor));
        }
    }

    // Title and music tracks.
    int w = 0, h = 0;
    // Unlike the branch above, a window that cannot tell its size is no error here; haveView
    // passes that fact on to the placement.
    const bool haveView = window_.getSize(&w, &h);
    const long long visible = (long long)w - (long long)M(metrics_.trackHeaderTrayWidth);
    struct Secondary {
        bool visual;
        unsigned track, key;
    };
    // Titles and audio share one loop: each row says which family of playlist calls to use, the
    // track index for them, and the key under which the layout stores the elements.
    for (const Secondary& t : {Secondary{true, titleTrack0Index, tracksVisualizationMapTitleTrack0Index},
                               Secondary{true, titleTrack1Index, tracksVisualizationMapTitleTrack1Index},
                               Secondary{false, standaloneAudioTrack0Index, tracksVisualizationMapStandaloneAudioTrack0Index},
                               Secondary{false, standaloneAudioTrack1Index, tracksVisualizationMapStandaloneAudioTrack1Index}}) {
        unsigned n = 0;
        // A track that is empty or cannot be counted is skipped, while a failure on a single entry
        // further down ends the whole layout.
        if ((t.visual ? p.GetNumberOfEntriesInPlayListTrackVisual(t.track, &n)
                      : p.GetNumberOfEntriesInPlayListTrackAudible(t.track, &n)) ||
            n == 0)
            continue;
        for (unsigned i = 0; i < n; ++i) {
            Element e;
            if (const unsigned r = t.visual ? p.GetEntryStartAndDurationVisual(t.track, i, &e.startFrame,
                                                                               &e.durationFrames, true)
                                            : p.GetEntryStartAndDurationAudible(t.track, i, &e.startFrame,
                                                                                &e.durationFrames, true))
                return r;
            bool placeholder = false;
            if ((t.visual ? p.GetVisualEntryIsSystemOwnedPlaceholder(t.track, i, &placeholder)
                          : p.GetAudibleEntryIsSystemOwnedPlaceholder(t.track, i, &placeholder)))
                placeholder = false;
            // Here x and width are worked out from the start and duration in frames, not from the
            // entry's index as in the video track.
            if (const unsigned r = layout_.SecondaryEntryDisplayProperties(e.startFrame, e.durationFrames, haveView,
                                                                           visible, &e.x, &e.width))
                return r;
            e.entryIndex = i;
            e.systemOwnedPlaceholder = placeholder;
            layout_.AddSecondaryElement(t.key, e);
        }
    }
    layout_.ComputeFullWidth();
    return 0;
}

// Gives the place that LayoutLocked would give a secondary entry with these frames, using the
// present scale and window width, without adding it to the layout.
unsigned Self::SecondaryEntryDisplayProperties(unsigned start, unsigned duration, unsigned* x, unsigned* width,
                                               bool lock)
{
    if (!valid_) return 1;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    int w = 0, h = 0;
    const bool haveView = window_.getSize(&w, &h);
    return layout_.SecondaryEntryDisplayProperties(start, duration, haveView,
                                                   (long long)w - (long long)M(metrics_.trackHeaderTrayWidth), x,
                                                   width);
}

// Lays out afresh before measuring. It always takes playListMutex_, whatever the last argument, so
// the caller must not hold it. On failure both outputs are still written, from the cleared layout.
unsigned Self::GetFullPlayListVisualizationSize(unsigned* width, unsigned* height, bool)
{
    if (!valid_) return 1;
    if (!width || !height) return 2;
    std::lock_guard lp(playListMutex_);
    const unsigned s = LayoutLocked();
    if (s) layout_.Clear();
    *width = Layout::Round(layout_.fullWidth);
    *height = Layout::Round(layout_.fullHeight);
    return s;
}

// Differs from GetFullPlayListVisualizationSize in needing a playlist, in adding room at the end,
// and in leaving the outputs untouched when it fails. The tray is not part of the width;
// ParsePlayListBoundingBox adds it.
unsigned Self::GetFullPlayListVisualizationSizeForScroll(unsigned* width, unsigned* height, bool lock)
{
    if (!valid_) return 1;
    if (!width || !height) return 2;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    if (!playList_) return 5;
    if (const unsigned s = LayoutLocked()) {
        layout_.Clear();
        return s;
    }
    unsigned frames = 0, rate = 0, scale = 0;
    // An empty storyboard (everything deleted) still has a document: the tray and one cell.
    if (playList_->GetTotalNumPlayableFrames(&frames) || playList_->GetPlayRateAndScale(&rate, &scale) || !rate ||
        !scale)
        return 5;
    // One empty cell of room after the last entry.
    *width = Layout::Round(double(layout_.fullWidth) + M(metrics_.entryVisualVideoWidth));
    *height = Layout::Round(layout_.fullHeight);
    return 0;
}

// Moves the picked entries and transitions to where the current layout has them. Each is found
// through its entry pointer, since its index may have changed. An object with no matching element
// keeps its old place.
unsigned Self::RefreshPickedObjects(bool lock)
{
    if (!valid_) return 1;
    // When both locks are needed, the playlist is locked before the selection; keep that order
    // elsewhere, or two threads could block each other.
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock), ls(selectionMutex_, std::defer_lock);
    if (lock) {
        lp.lock();
        ls.lock();
    }
    if (!playList_) return 0;
    for (Pickable& o : pickedObjects_) {
        if ((o.objectType != Pickable::Entry && o.objectType != Pickable::Transition) || !o.entry) continue;
        // The kind of entry decides how its track index turns into a layout key, because visual
        // and audible tracks are numbered separately.
        const bool visual = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(o.entry) != nullptr;
        const bool audible = !visual && dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(o.entry) != nullptr;
        if (!visual && !audible) continue;
        unsigned track = 0, index = 0;
        if (const unsigned s = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(o.entry, &track, &index,
                                                                                           false))
            return s;
        unsigned key = 0;
        // Visual tracks 0 to 2 are their own keys, and audible tracks 1 and 2 become keys 3 and 4.
        if (visual && track <= 2)
            key = track;
        else if (audible && (track == 1 || track == 2))
            key = track + 2;
        else
            continue;
        const auto found = layout_.tracks.find(key);
        if (found == layout_.tracks.end() || found->second.empty()) continue;
        const Layout::TrackMap& map = found->second;
        const std::vector<Element>* vec = nullptr;
        // Each vector holds a run of consecutive entries, and the last run starting at or before
        // the index is kept. With runs starting at 0, 4 and 8, index 6 picks the second run, and
        // its offset there is 2.
        for (const auto& [x, v] : map)
            if (!v.empty() && v.front().entryIndex <= index) vec = &v;
        if (!vec) continue;
        const unsigned d = index - vec->front().entryIndex;
        if (d >= vec->size()) continue;
        const Element& e = (*vec)[d];
        if (o.objectType == Pickable::Entry) {
            o.x = e.x;
            o.width = e.width;
        } else {
            // A transition belongs to the entry before it, so it is placed at that entry's right
            // edge, where the next one begins.
            o.x = e.x + e.width;
            o.width = e.width;
            // Cleared first so that an audible entry, or a visual one that has lost its
            // transition, does not keep old fractions.
            o.frontFraction = o.backFraction = 0.0;
            if (visual) {
                auto* v = static_cast<QBMediaPlayerPlayListEntryVisual*>(o.entry);
                // The transition is held locked from fetching the pointer until both values have
                // been read.
                v->LockTransition();
                if (auto* t = v->GetTransition()) {
                    double start = 0, end = 0;
                    t->GetFrontEntryNormalizedTransitionStart(&start);
                    t->GetBackEntryNormalizedTransitionEnd(&end);
                    // The start is measured from the front entry's beginning, so the part covered
                    // is what remains: a start of 0.75 gives 0.25. The end already is the part
                    // covered in the back entry.
                    o.frontFraction = 1.0 - start;
                    o.backFraction = end;
                }
                v->UnlockTransition();
            }
        }
    }
    return 0;
}

// Adds the scroll and takes off the tray to reach layout coordinates: scroll 300, x 150 and a tray
// of 100 give 350. Points over the tray at scroll 0 come out negative and count as 0.
unsigned Self::ScrolledScreenXToPlayListFrameIndex(int scrollX, int, float x, unsigned* frame, bool lock)
{
    if (!valid_) return 1;
    if (!frame) return 2;
    std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock);
    if (lock) li.lock();
    float u = std::trunc(float(scrollX) + x - float(M(metrics_.trackHeaderTrayWidth)));
    if (u < 0) u = 0;
    return layout_.UnscrolledXToFrame(u, frame);
}

// Takes x as a layout coordinate already, with neither tray nor scroll in it, and passes it on
// unchanged.
unsigned Self::UnscrolledScreenXToPlayListFrameIndex(float x, unsigned* frame, bool lock)
{
    if (!valid_) return 1;
    if (!frame) return 2;
    std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock);
    if (lock) li.lock();
    return layout_.UnscrolledXToFrame(x, frame);
}

// The reverse of ScrolledScreenXToPlayListFrameIndex: a frame at 350 in the layout, with a tray of
// 100 and scroll 300, lands at 150. The result is negative for frames scrolled far enough off to
// the left.
unsigned Self::PlayListFrameIndexToScrolledScreenX(unsigned frame, int scrollX, int, float* x, bool lock)
{
    if (!valid_) return 1;
    if (!x) return 2;
    std::unique_lock<std::mutex> li(interactionMutex_, std::defer_lock);
    if (lock) li.lock();
    *x = float(double(M(metrics_.trackHeaderTrayWidth)) + layout_.FrameToUnscrolledX(frame) - scrollX);
    return 0;
}

// The result leaves out the tray and the scroll. Without a playlist the play head counts as being
// at frame 0.
unsigned Self::GetUnscrolledPlayHeadX(unsigned* x, bool lock)
{
    if (!valid_) return 1;
    if (!x) return 2;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock);
    if (lock) lp.lock();
    unsigned frame = 0;
    if (playList_) {
        if (const unsigned s = playList_->GetFrameIndexPlayHeadLocation(&frame)) return s;
    }
    *x = layout_.PlayHeadX(frame);
    return 0;
}

// Locks only through GetUnscrolledPlayHeadX, so the lock argument has the same meaning there. The
// sum is signed 64-bit, so a play head scrolled off to the left comes out negative and does not
// wrap.
unsigned Self::GetScrolledPlayHeadX(int scrollX, int, int* x, bool lock)
{
    if (!valid_) return 1;
    if (!x) return 2;
    unsigned u = 0;
    if (const unsigned s = GetUnscrolledPlayHeadX(&u, lock)) return s;
    *x = int((long long)u + M(metrics_.trackHeaderTrayWidth) - scrollX);
    return 0;
}
