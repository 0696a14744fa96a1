// Outlines of the selection and the play head, drawn over the copied back plate on every draw;
// the play head smoothed over eight jittered passes, and its pick form.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlCanvas.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlGLTargets.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {
// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3; a plain int() would cut both
// towards zero.
int Nint(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }
// The selection outlines share this one depth, so overlapping bars of one outline do not differ in
// z.
constexpr float kStrokeZ = -0.1f;
// Offsets inside a unit pixel. In x as in y each odd sixteenth from 1/16 to 15/16 occurs exactly
// once, which spreads the eight passes evenly in both directions.
constexpr float gJ8[8][2] = {{0.5625f, 0.4375f}, {0.0625f, 0.9375f}, {0.3125f, 0.6875f}, {0.6875f, 0.8125f},
                             {0.8125f, 0.1875f}, {0.9375f, 0.5625f}, {0.4375f, 0.0625f}, {0.1875f, 0.3125f}};
}  // namespace

// Outlines each picked entry or transition at scroll position sx, sy. Returns 1 on an invalid
// control, 5 when the size check fails, the playlist's code when a lookup fails, and otherwise 0,
// also for an empty selection.
unsigned Self::DrawSelectionStrokes(int sx, int sy)
{
    if (!valid_) return 1;
    int w = 0, h = 0;
    if (CheckedSize(&w, &h)) return 5;
    // Held for the whole loop, because o refers into pickedObjects_. The visual tracks map lock is
    // taken inside it, so code needing both must take this one first.
    std::lock_guard ls(selectionMutex_);
    if (pickedObjects_.empty()) return 0;
    qbtimeline::Canvas& c = *canvas_;
    const bool templateLocked = playList_ && playList_->IsTemplateLocked();
    const float s = float(M(metrics_.secondaryEntryHeight)), g = float(M(metrics_.trackSeparation));
    // Pending deletion wins over the monitor state; the plain selection colour is left for monitor
    // states other than 1 and 2.
    const RGB& color = renderSelectedItemsAsPendingDeletion_ ? colors_.pendingDeletionStrokeColor
                       : monitorState_ == 1                  ? colors_.selectionStrokeColorMonitorState1
                       : monitorState_ == 2                  ? colors_.selectionStrokeColorMonitorState2
                                                             : colors_.selectionStrokeColor;
    unsigned status = 0;
    for (const Pickable& o : pickedObjects_) {
        if ((o.objectType != Pickable::Entry && o.objectType != Pickable::Transition) || !o.entry || !playList_)
            continue;
        // The audible cast is tried only when the visual one fails, so at most one of the two
        // pointers is set, and the later else branch can rely on visual.
        auto* visual = dynamic_cast<QBMediaPlayerPlayListEntryVisual*>(o.entry);
        auto* audible = visual ? nullptr : dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(o.entry);
        if (!visual && !audible) continue;
        unsigned track = 0, index = 0;
        // The lookup comes before the first Push, so breaking out here leaves the canvas stack
        // balanced. The objects after the failing one get no outline in this draw.
        if ((status = playList_->GetTrackAndEntryIndicesFromInternalEntryAddress(o.entry, &track, &index, true))) break;
        bool in = false, out = false;
        // A locked template is judged by the transitions it really has, not by the room for them.
        // An entry holds the transition that follows it, so the incoming one is read from index -
        // 1. The entry pointers are used only while the map lock is held.
        if (templateLocked) {
            playList_->LockVisualTracksMapLock();
            if (auto* v = playList_->GetPlayListEntryVisual(track, index)) out = v->HasTransition();
            if (track == 0 && index > 0)
                if (auto* v = playList_->GetPlayListEntryVisual(0, index - 1)) in = v->HasTransition();
            playList_->UnlockVisualTracksMapLock();
        }
        // The two pushes here are matched by the two pops at the end of the loop body. Vertical
        // scroll goes into the matrix, whereas horizontal scroll is taken off each object's own x
        // further down.
        c.Push();
        c.LoadIdentity();
        PerformWindowingEqualizationTranslation();
        c.Push();
        PerformTrackHeaderTrayTranslation();
        PerformScrollVerticalTranslation(sy);
        c.LineWidth(M(metrics_.lineWidth));
        c.Color(color[0], color[1], color[2], 1.0f);
        unsigned n = 0;
        const bool secondaryPart = o.objectType == Pickable::Entry &&
                                   (o.subPart == Pickable::Body || o.subPart == Pickable::LeftEdge ||
                                    o.subPart == Pickable::RightEdge);
        // Captures n by reference, so it may be called only after the entry count has been
        // fetched. With n = 3, indices 0, 1 and 2 give LeftEnd, Middle and RightEnd; n = 0 or 1
        // gives BothEnds.
        auto secondaryType = [&] {
            return n <= 1 ? BothEnds : index == 0 ? LeftEnd : index + 1 >= n ? RightEnd : Middle;
        };
        if (audible) {
            playList_->GetNumberOfEntriesInPlayListTrackAudible(track, &n);
            if (track == 1 || track == 2) {
                // Rows lie s + g apart, starting at y 0: audible track 2, audible track 1, visual
                // track 2, visual track 1, and then visual track 0 at four steps.
                c.Translate(0, track == 2 ? 0 : s + g);
                c.Push();
                c.Translate(float(double(o.x) - sx), 0);
                if (secondaryPart) DrawStrokeSecondaryEntry(o, secondaryType());
                c.Pop();
            }
        } else {
            playList_->GetNumberOfEntriesInPlayListTrackVisual(track, &n);
            if (track == 1 || track == 2) {
                c.Translate(0, track == 1 ? 3 * (s + g) : 2 * (s + g));
                c.Push();
                // Subtracted in double and narrowed afterwards: beyond 16777216 a float cannot
                // hold every whole number, so narrowing x first could shift the outline on a long
                // timeline.
                c.Translate(float(double(o.x) - sx), 0);
                if (secondaryPart) DrawStrokeSecondaryEntry(o, secondaryType());
                c.Pop();
            } else if (track == 0) {
                c.Translate(0, 4 * (s + g));
                c.Push();
                c.Translate(float(double(o.x) - sx), 0);
                if (o.objectType == Pickable::Transition) {
                    DrawStrokeVideoTrackTransition(o);
                } else if (o.subPart == Pickable::FXBadge) {
                    int fw = 0, fh = 0;
                    // The badge is outlined as a right triangle whose legs are twice the label's
                    // longer side: a 14 × 10 label gives legs of 28. If the text cannot be
                    // measured, no outline is drawn.
                    if (MeasureText(textRendererLight_, FXBadgeLabel, &fw, &fh, nullptr, nullptr) == 0) {
                        const float m = float(std::max(fw, fh));
                        c.LineLoop({{0, 0}, {2 * m, 0}, {0, 2 * m}}, kStrokeZ);
                    }
                } else if (secondaryPart) {
                    SpecialStrokeType type = BothEnds;
                    if (templateLocked) {
                        type = in && out ? Middle : in ? RightEnd : out ? LeftEnd : BothEnds;
                    } else if (n > 1) {
                        // Room after this entry, and room after the one before it, decide which
                        // sides get a gap. The second of three entries with room before but not
                        // after becomes RightEnd, with room on both sides Middle. The last entry
                        // never becomes Middle, even if room after it is reported.
                        const bool after = playList_->StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(index);
                        const bool before =
                            index > 0 && playList_->StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(index - 1);
                        if (index == 0 || !before)
                            type = after ? LeftEnd : BothEnds;
                        else
                            type = after ? (index + 1 >= n ? RightEnd : Middle) : RightEnd;
                    }
                    DrawStrokeVideoTrackEntry(o, type, 0.0, 1.0);
                }
                c.Pop();
            }
        }
        c.Pop();
        c.Pop();
    }
    return status;
}

// Draws the frame of a storyboard cell as separate bars. f0 and f1 are fractions of the cell
// width, so 0 and 1 outline all of it. A side that meets a transition is split in two, leaving a
// gap of the transition's height.
unsigned Self::DrawStrokeVideoTrackEntry(const Pickable& record, SpecialStrokeType type, double f0, double f1)
{
    if (!valid_ || record.objectType != Pickable::Entry) return 1;
    qbtimeline::Canvas& c = *canvas_;
    const int t = Nint(M(metrics_.selectionStrokeWidth));
    // a is the part of the stroke outside the edge and b the part inside. For t = 3, a is 2 and b
    // is 1; taking b as the remainder keeps the sum at t for odd widths too.
    const float a = float(Nint(t / 2.0)), b = float(t) - a;
    const float wc = float(M(metrics_.entryVisualVideoWidth)), hc = float(M(metrics_.entryVisualVideoHeight));
    const float x0 = float(f0 * wc), x1 = float(f1 * wc);
    c.Quad(x0, -a, x1, b, kStrokeZ);
    c.Quad(x0, hc - b, x1, hc + a, kStrokeZ);
    // Values above 4 get only the top and bottom bars; the cast to unsigned sends negative values
    // the same way.
    if (unsigned(type) > 4) return 0;
    const float cc = float(Nint(t / 2.0)), d = float(t) - cc;
    const float tr = float(M(metrics_.transitionHeight));
    const float gy = float(Nint((hc - tr) / 2));
    // Middle and RightEnd have a neighbour joined on the left. With hc = 90, tr = 30 and a = 2 the
    // bars run from -2 to 30 and from 60 to 92, leaving 30 to 60 open.
    if (type == Middle || type == RightEnd) {
        c.Quad(x0 - cc, -a, x0 + d, gy, kStrokeZ);
        c.Quad(x0 - cc, gy + tr, x0 + d, hc + a, kStrokeZ);
    } else {
        // A closed left side lies wholly inside x0, whereas the closed right side below straddles
        // x1.
        c.Quad(x0, -a, x0 + float(t), hc + a, kStrokeZ);
    }
    if (type == Middle || type == LeftEnd) {
        c.Quad(x1 - d, -a, x1 + cc, gy, kStrokeZ);
        c.Quad(x1 - d, gy + tr, x1 + cc, hc + a, kStrokeZ);
    } else {
        c.Quad(x1 - d, -a, x1 + cc, hc + a, kStrokeZ);
    }
    // Invalid falls into both else branches above, so it has a closed frame by now and gets a
    // diagonal cross on top.
    if (type == Invalid) {
        c.LineWidth(M(metrics_.lineWidth));
        c.Line(x0, 0, x1, hc, kStrokeZ);
        c.Line(x0, hc, x1, 0, kStrokeZ);
    }
    return 0;
}

// Outlines the transition box, which is centred with the same gy as the gap in the entry outline,
// so the two line up. All four bars stay inside the box, unlike the entry's bars, which reach past
// the cell.
unsigned Self::DrawStrokeVideoTrackTransition(const Pickable& record)
{
    if (!valid_ || record.objectType != Pickable::Transition) return 1;
    qbtimeline::Canvas& c = *canvas_;
    const float t = float(Nint(M(metrics_.selectionStrokeWidth)));
    const float hc = float(M(metrics_.entryVisualVideoHeight));
    const float tr = float(M(metrics_.transitionHeight));
    float l = 0, r = 0;
    // l is measured leftwards from the origin and r rightwards, so the box runs from -l to r and
    // the left bar from -l to t - l.
    TransitionSpan(record.frontFraction, record.backFraction, &l, &r);
    const float gy = float(Nint((hc - tr) / 2));
    c.Quad(-l, gy, r, gy + t, kStrokeZ);
    c.Quad(-l, gy + tr - t, r, gy + tr, kStrokeZ);
    c.Quad(-l, gy, t - l, gy + tr, kStrokeZ);
    c.Quad(r - t, gy, r, gy + tr, kStrokeZ);
    return 0;
}

// Outline for the secondary tracks, whose sides are never split for a transition. The width comes
// from the record, not from a fixed cell size, and Invalid gets no left bar.
unsigned Self::DrawStrokeSecondaryEntry(const Pickable& record, SpecialStrokeType type)
{
    if (!valid_ || record.objectType != Pickable::Entry) return 1;
    qbtimeline::Canvas& c = *canvas_;
    const int t = Nint(M(metrics_.selectionStrokeWidth));
    const float a = float(Nint(t / 2.0)), b = float(t) - a;
    const float cc = a, d = b;
    const float s = float(M(metrics_.secondaryEntryHeight)), w = float(record.width);
    c.Quad(0, -a, w, b, kStrokeZ);
    c.Quad(0, s - b, w, s + a, kStrokeZ);
    // With a neighbour on the left the bar straddles the shared edge; at a free left end it starts
    // at 0, so nothing is drawn to the left of the entry.
    if (type == Middle || type == RightEnd)
        c.Quad(-cc, -a, d, s + a, kStrokeZ);
    else if (type == LeftEnd || type == BothEnds)
        c.Quad(0, -a, float(t), s + a, kStrokeZ);
    c.Quad(w - d, -a, w + cc, s + a, kStrokeZ);
    return 0;
}

// Adds up eight slightly shifted passes in a strip target. Returns 0 when there is nothing to
// show, and 5 when the strip cannot be started.
unsigned Self::DrawPlayHeadInPositionColor(int sx, unsigned frame)
{
    if (!valid_) return 1;
    qbtimeline::Canvas& c = *canvas_;
    const float k = colors_.playHeadKnobWidth;
    int w = 0, h = 0;
    if (CheckedSize(&w, &h)) return 0;
    const double px = layout_.PlayHeadX(frame);
    // px and sx are both unscrolled positions. On the left the play head counts as visible while
    // its right half still reaches sx: with sx = 100 and k = 12, px = 94 passes and 93 does not.
    if (!(sx <= px + k / 2 && px - sx <= w)) return 0;
    const RGB& color = monitorState_ == 1 || monitorState_ == 2 ? colors_.playHeadMonitoringColor : colors_.playHeadColor;
    // e is the handle's left side relative to px. Once the centre has scrolled off, it moves right
    // so that the handle is cut at the view's edge instead of covering the track headers: sx =
    // 100, px = 96 and k = 12 leave only 4 to 6.
    const float e = sx <= px ? float(int(-k / 2)) : float(sx - px);
    const float half = colors_.playHeadLineWidth / 2;
    // The strip of the window the play head can touch, jitter included.
    const double tray = M(metrics_.trackHeaderTrayWidth);
    // Window x is tray - sx + px, widened by a pixel on either side. Tray 40, sx 100, px 300, e -6
    // and k 12 give 233 to 248, then clipped to the window.
    const int x0 = std::max(0, int(std::floor(tray - sx + px + e)) - 1);
    const int x1 = std::min(w, int(std::ceil(tray - sx + px + k / 2 + 0.15)) + 1);
    if (x1 <= x0) return 0;
    // Started before the Push, so returning on failure leaves the matrix stack untouched.
    if (!targets_->BeginStrip(x0, x1 - x0, h)) return 5;
    c.Push();
    c.LoadIdentity();
    PerformTrackHeaderTrayTranslation();
    PerformScrollHorizontalTranslation(sx);
    // One pass: the line above the handle and the handle, which holds the line's foot, so that
    // no pixel is covered twice; colour and coverage at 1/8.
    c.Color(color[0] * 0.125f, color[1] * 0.125f, color[2] * 0.125f, 0.125f);
    // A pixel covered in all eight passes reaches the full colour; one on an edge that is covered
    // in three of them gets 3/8 of it. Changing the number of passes means changing the 0.125
    // factors as well.
    for (const auto& j : gJ8) {
        c.Push();
        c.Translate(0.15f * j[0], 0.15f * j[1]);
        c.Translate(float(px), 0);
        // Starts at k, where the handle ends. It is left out once the centre is off the left edge,
        // as the line would then lie over the headers.
        if (sx <= px) c.Quad(-half, k, half, float(h), elementZPlanesColor[7]);
        c.Quad(e, 0, k / 2, k, elementZPlanesColor[7]);
        c.Pop();
    }
    targets_->EndStrip();
    c.Pop();
    return 0;
}

// Draws the play head for picking, as two separately registered parts. The handle is twice as wide
// and high as the visible one, which makes it easier to hit and also widens the range in which it
// counts as in view.
unsigned Self::DrawPlayHeadInPositionPick(int sx, unsigned frame)
{
    if (!valid_) return 1;
    qbtimeline::Canvas& c = *canvas_;
    const float k = 2 * colors_.playHeadKnobWidth;
    int w = 0, h = 0;
    if (CheckedSize(&w, &h)) {
        c.LoadName(noName);
        return 0;
    }
    const double px = layout_.PlayHeadX(frame);
    if (!(sx <= px + k / 2 && px - sx <= w)) return 0;
    c.Push();
    c.LoadIdentity();
    PerformTrackHeaderTrayTranslation();
    PerformScrollHorizontalTranslation(sx);
    c.Translate(float(px), 0);
    float left = float(int(-k / 2));
    Pickable p;
    p.objectType = Pickable::PlayHead;
    // Register comes before the quad it belongs to, so the order of these pairs matters. With the
    // centre scrolled off the left edge there is no line to hit, and the handle is clipped as in
    // the visible form.
    if (sx <= px) {
        p.subPart = Pickable::Line;
        Register(p);
        const float half = colors_.playHeadLineWidth / 2;
        c.Quad(-half, 0, half, float(h), elementZPlanesPick[7]);
    } else {
        left = float(int(sx - px));
    }
    p.subPart = Pickable::Knob;
    Register(p);
    c.Quad(left, 0, k / 2, k, elementZPlanesPick[7]);
    c.Pop();
    // Resets the pick name, so that whatever is drawn next is not taken for the handle.
    c.LoadName(noName);
    return 0;
}
