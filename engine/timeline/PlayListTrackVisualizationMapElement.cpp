// The layout arithmetic of the timeline: placing title and music entries against the cells of the
// storyboard track, and converting between unscrolled x and playlist frames.
#include "engine/timeline/PlayListTrackVisualizationMapElement.h"

#include <climits>
#include <cmath>

namespace {
// Compared with the magnitude of a divisor, so tiny negative values count as zero too. Per and the
// scale tests below share it.
constexpr double kTiny = 1e-9;

// a / b, or 0 where b is too small to divide by (a cell without width, no linear scale).
double Per(double a, double b) { return std::fabs(b) < kTiny ? 0.0 : a / b; }
}  // namespace

void PlayListTrackVisualizationLayout::Clear()
{
    // Both maps hold copies of the same storyboard cells, so they have to be emptied together.
    tracks.clear();
    videoByStartFrame.clear();
    framesPerPixel = 1.0f;
    fullWidth = 0.0f;
}

unsigned PlayListTrackVisualizationLayout::Round(double v)
{
    if (!(v >= 0.0)) return 0;  // negative or NaN
    const double r = v + 0.5;
    // Converting a double beyond the unsigned range is undefined in C++, so large values stop at
    // UINT_MAX. In range, 2.4 gives 2 and 2.5 gives 3.
    return r >= double(UINT_MAX) ? UINT_MAX : unsigned(r);
}

bool PlayListTrackVisualizationLayout::AddVideoElement(const Element& e)
{
    // The insertion doubles as the duplicate test. It comes first so that a refused cell leaves
    // tracks untouched and the two maps keep the same cells.
    if (!videoByStartFrame.emplace(e.startFrame, e).second) return false;
    tracks[kVideoTrack][e.x].push_back(e);
    return true;
}

void PlayListTrackVisualizationLayout::AddSecondaryElement(unsigned trackKey, const Element& e)
{
    // Creates the track and the x bucket on first use. Elements sharing an x stay in call order,
    // which matters because the readers below look at back().
    tracks[trackKey][e.x].push_back(e);
}

unsigned PlayListTrackVisualizationLayout::SecondaryEntryDisplayProperties(unsigned start, unsigned duration,
                                                                           bool haveView, long long visibleWidth,
                                                                           unsigned* x, unsigned* width) const
{
    // The outputs are written only on the paths that return 0; after any other code they keep
    // their old values.
    if (!x || !width) return 2;
    const double r = framesPerPixel;
    const auto& s = videoByStartFrame;
    // Either condition leads to the linear placement: no cells to measure against, or no usable
    // scale beyond them.
    if (s.empty() || std::fabs(r) < kTiny) {
        if (!haveView) return 5;
        if (visibleWidth <= 0) return 4;
        double g = r;
        // No scale yet: such an entry is three quarters of the visible width wide.
        if (std::fabs(g) < kTiny) g = Per(double(duration), double(visibleWidth) * 0.75);
        *x = Round(Per(double(start), g));
        *width = Round(Per(double(duration), g));
        return 0;
    }

    // Finds the first cell starting at or after the entry; unless it starts exactly there, the
    // cell wanted is the one before. An iterator left at end() afterwards means the entry begins
    // past the last cell.
    auto it = s.lower_bound(start);
    const Element& last = s.rbegin()->second;
    if (it == s.end()) {
        if (double(start) < double(last.startFrame) + double(last.durationFrames)) it = std::prev(s.end());
    } else if (it->second.startFrame > start && it != s.begin()) {
        --it;
    }

    double remaining = duration;
    unsigned w = 0;
    // With a last cell at x 200, width 100, ending at frame 150, and 2 frames per pixel, an entry
    // starting at 190 has a gap of 40 frames and lands at 300 + 20 = 320.
    if (it == s.end()) {
        // The entry begins after the storyboard track.
        const double gap = double(start) - double(last.startFrame) - double(last.durationFrames);
        *x = last.x + last.width + Round(Per(gap, r));
    } else {
        const Element& e = it->second;
        // Frames per pixel inside this cell, which differs from cell to cell. A cell at x 100,
        // width 100, covering frames 50 to 250 has 2, so an entry starting at frame 150 gets x
        // 150.
        const double p = Per(double(e.durationFrames), double(e.width));
        *x = Round(double(e.x) + Per(double(start) - double(e.startFrame), p));
        const double entryEnd = double(start) + double(duration);
        const double cellEnd = double(e.startFrame) + double(e.durationFrames);
        // Only the part up to the cell's end uses this cell's scale. In the same example a
        // duration of 250 puts 100 frames here, 50 pixels wide, and leaves 150.
        const double inside = entryEnd > cellEnd ? cellEnd - double(start) : double(duration);
        w = Round(Per(inside, p));
        remaining -= inside;
        // Each further cell takes its share at its own scale. If the next one covers frames 250 to
        // 550 in 100 pixels, the remaining 150 frames add 50 pixels. Pieces are rounded one by
        // one, so the total can differ slightly from rounding the sum.
        for (++it; it != s.end() && remaining > 0.0; ++it) {
            const Element& f = it->second;
            const double fEnd = double(f.startFrame) + double(f.durationFrames);
            const double part = fEnd < entryEnd ? double(f.durationFrames) : remaining;
            w += Round(Per(part, Per(double(f.durationFrames), double(f.width))));
            remaining -= part;
        }
    }
    // Frames left over after the last cell, or the whole duration when the entry starts beyond it,
    // are measured at the constant scale.
    if (remaining > 0.0) w += Round(Per(remaining, r));
    *width = w;
    return 0;
}

// Adding elements does not update fullWidth, so this has to run after the tracks are filled.
void PlayListTrackVisualizationLayout::ComputeFullWidth()
{
    double widest = 0.0;
    for (const auto& [key, track] : tracks) {
        // Checked first because rbegin() and back() need something to refer to.
        if (track.empty() || track.rbegin()->second.empty()) continue;
        const Element& e = track.rbegin()->second.back();
        widest = std::max(widest, double(e.x) + double(e.width));
    }
    fullWidth = float(widest);
}

unsigned PlayListTrackVisualizationLayout::UnscrolledXToFrame(float x, unsigned* frame) const
{
    if (!frame) return 2;
    if (x < 0.0f) {
        *frame = 0;
        return 2;
    }
    const double r = framesPerPixel;
    const auto found = tracks.find(kVideoTrack);
    if (found == tracks.end() || found->second.empty()) {
        *frame = Round(double(x) * r);
        return 0;
    }
    const TrackMap& video = found->second;
    // The clamp keeps the conversion to unsigned defined for a very large x.
    auto it = video.lower_bound(unsigned(std::min(double(x), double(UINT_MAX))));
    if (it == video.end()) {
        const Element& last = video.rbegin()->second.back();
        if (double(x) >= double(last.x) + double(last.width)) {
            *frame = Round(double(x) * r);
            return 0;
        }
        it = std::prev(video.end());
    } else if (it != video.begin() && double(it->first) != double(x)) {
        --it;
    }
    // When several elements start at this x, the last one added decides.
    const Element& e = it->second.back();
    // The right edge itself still belongs to the cell. For a cell at x 100, width 100, covering
    // frames 50 to 250, x 150 gives frame 150 and x 200 gives 250.
    if (double(x) > double(e.x) + double(e.width)) {
        *frame = e.startFrame + e.durationFrames + Round((double(x) - e.x - e.width) * r);
    } else {
        *frame = e.startFrame + Round(Per((double(x) - e.x) * e.durationFrames, double(e.width)));
    }
    return 0;
}

double PlayListTrackVisualizationLayout::FrameToUnscrolledX(unsigned frame) const
{
    const double r = framesPerPixel;
    const auto& s = videoByStartFrame;
    if (s.empty()) return Per(double(frame), r);
    const Element& last = s.rbegin()->second;
    const double lastEnd = double(last.startFrame) + double(last.durationFrames);
    auto it = s.lower_bound(frame);
    if (it == s.end()) {
        if (double(frame) >= lastEnd) {
            // Past the cells the constant scale continues from the last right edge: with that edge
            // at 300 for frame 150 and 2 frames per pixel, frame 170 gives 310.
            return double(last.x) + double(last.width) + Per(double(frame) - lastEnd, r);
        }
        it = std::prev(s.end());
    } else if (it != s.begin() && it->second.startFrame != frame) {
        --it;
    }
    const Element& e = it->second;
    // A frame before the first cell gives a negative offset from that cell, and the result is not
    // clamped.
    return double(e.x) + Per(double(frame) - double(e.startFrame), Per(double(e.durationFrames), double(e.width)));
}

unsigned PlayListTrackVisualizationLayout::PlayHeadX(unsigned frame) const
{
    const double r = framesPerPixel;
    const auto& s = videoByStartFrame;
    if (s.empty()) return Round(Per(double(frame), r));
    const Element& last = s.rbegin()->second;
    const double lastEnd = double(last.startFrame) + double(last.durationFrames);
    auto it = s.lower_bound(frame);
    if (it == s.end()) {
        // The frame may lie inside the last cell or beyond it; the end test below tells the two
        // apart.
        it = std::prev(s.end());
    } else if (it != s.begin() && it->second.startFrame != frame) {
        --it;
    }
    const Element& e = it->second;
    if (double(frame) < double(e.startFrame) + double(e.durationFrames)) {
        return Round(double(e.x) +
                     Per(double(frame) - double(e.startFrame), Per(double(e.durationFrames), double(e.width))));
    }
    return Round(double(last.x) + double(last.width) + Per(double(frame) - lastEnd, r));
}

PlayListTrackVisualizationLayout::TrackMap::const_iterator PlayListTrackVisualizationLayout::FirstVisible(
    const TrackMap& track, int scrollX) const
{
    if (track.empty()) return track.end();
    const unsigned sx = scrollX < 0 ? 0u : unsigned(scrollX);
    auto it = track.lower_bound(sx);
    if (it == track.end()) {
        const Element& last = track.rbegin()->second.back();
        // The last element ends at or left of the view's edge, so there is nothing to draw.
        if (double(last.x) + double(last.width) <= double(scrollX)) return track.end();
        it = std::prev(track.end());
    }
    // The key before may still reach into the view.
    if (it != track.begin() && double(it->second.back().x) != double(scrollX)) --it;
    // The result may lie wholly left of the view. With cells of width 100 at 0, 100 and 200,
    // scrollX 150 returns key 100, which is visible, but scrollX 250 also returns 100, which is
    // not.
    return it;
}
