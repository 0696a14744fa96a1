// Drag and drop: the items of a drag (dragged in from outside, or the selection grabbed for a
// move), the markers that show where they would land, recomputed on every draw of the gesture,
// and their drawing. The drag itself changes nothing; the release or the paste does.
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlCanvas.h"

#include <algorithm>
#include <cmath>

using Self = QBMediaPlayerPlayListUIControlStoryboardOpenGL;

namespace {
// Rounds half away from zero in both directions: 2.5 gives 3 and -2.5 gives -3. The cast alone
// would cut towards zero.
int Nint(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }
constexpr float kZ = -0.1f;
// A float outside the range of unsigned has no defined conversion in C++, so both ends are held
// before the cast: -3.5 gives 0, 12.9 gives 12.
unsigned Clip(float x) { return x <= 0 ? 0u : x >= 4294967295.0f ? 4294967295u : unsigned(std::trunc(x)); }
}  // namespace

// ---- The drag calls ----

unsigned Self::DragEntered(float x, float y, std::vector<DropData*> items)
{
    // Owned from here on, whatever the answer.
    std::vector<std::unique_ptr<DropData>> owned;
    // Taking ownership comes before the checks, so the early returns below free the items too. The
    // caller must pass distinct pointers made with new and must not delete them. A null one is
    // kept as a null slot, which the readers of dropData_ skip.
    for (DropData* d : items) owned.emplace_back(d);
    if (!valid_) return 1;
    if (owned.empty()) return 2;
    // The drawing reads the items under the interaction lock.
    std::lock_guard li(interactionMutex_);
    // Replaces, and thereby frees, the items of an earlier drag; neither DragExited nor
    // DragCompleted empties the vector.
    dropData_ = std::move(owned);
    // A drag from outside is run as a gesture with the primary button held.
    // GenerateDropArtworkSourceData yields no markers unless both this button and a move or
    // external-drag mode are set.
    mouseButton_ = MouseButtonPrimary;
    gestureMode_ = GestureExternalDrag;
    mouseX_ = x;
    mouseY_ = y;
    RequestRedraw(false);
    return 0;
}

// Has no drag logic of its own: the step goes through the ordinary pointer move, with the mode and
// button that DragEntered set.
unsigned Self::DragContinued(float x, float y) { return MouseMoved(x, y); }

// Ends the gesture but leaves dropData_ and the last pointer position as they were. The markers go
// because their generation depends on the gesture mode, not on the items being gone.
unsigned Self::DragExited()
{
    if (!valid_) return 1;
    std::lock_guard li(interactionMutex_);
    gestureMode_ = GestureNone;
    mouseButton_ = MouseButtonNone;
    autoscrollEvent_ = false;
    RequestRedraw(false);
    return 0;
}

// Places nothing itself. It resets the gesture as DragExited does and also zeroes the pointer
// position; dropData_ stays filled here too.
unsigned Self::DragCompleted()
{
    if (!valid_) return 1;
    std::lock_guard li(interactionMutex_);
    gestureMode_ = GestureNone;
    mouseButton_ = MouseButtonNone;
    mouseX_ = mouseY_ = 0;
    autoscrollEvent_ = false;
    RequestRedraw(false);
    return 0;
}

// Hands out copies of the plain fields, so the caller needs neither the lock nor the items
// afterwards. Null slots are left out, so the result can be shorter than the vector given to
// DragEntered.
std::vector<Self::DropItemSummary> Self::DropDataSummary()
{
    std::lock_guard li(interactionMutex_);
    std::vector<DropItemSummary> out;
    for (const auto& d : dropData_)
        if (d) out.push_back({d->kind, d->external, d->frameCount, d->originX});
    return out;
}

// Turns the selection into drop items so that a move can show markers in the same way as a drag
// from outside. With lock false the caller must already hold playListMutex_ and selectionMutex_;
// with lock true it must hold neither, since these mutexes cannot be taken twice by one thread.
unsigned Self::LoadDropDataVectorUsingPickedObjects(bool lock)
{
    if (!valid_) return 1;
    std::unique_lock<std::mutex> lp(playListMutex_, std::defer_lock), ls(selectionMutex_, std::defer_lock);
    if (lock) {
        lp.lock();
        ls.lock();
    }
    // Checked before the clear, so an empty selection leaves the earlier items in place.
    if (pickedObjects_.empty()) return 4;
    dropData_.clear();
    for (const Pickable& o : pickedObjects_) {
        AcceptableDropType kind = NotPlaceable;
        if (o.objectType == Pickable::Transition) {
            kind = Transition;
        } else if (o.objectType == Pickable::Entry && o.subPart == Pickable::FXBadge) {
            // A badge is a sub-part of an entry and stands for its metadata. It is told apart from
            // the body here, or dragging it would count as dragging the clip.
            kind = QuorbeamMetadata;
        } else if (o.objectType == Pickable::Entry && o.subPart == Pickable::Body && o.entry) {
            switch (o.entry->GetType()) {
            case QBMediaPlayerPlayListEntry::TypeVideo:
                kind = Video;
                break;
            case QBMediaPlayerPlayListEntry::TypeTitle:
                kind = Title;
                break;
            case QBMediaPlayerPlayListEntry::TypeSolidColor:
                kind = SolidColor;
                break;
            case QBMediaPlayerPlayListEntry::TypeGraphic:
                kind = Graphic;
                break;
            case QBMediaPlayerPlayListEntry::TypeStandaloneAudio:
                kind = StandaloneAudio;
                break;
            default:
                // Other entry types, like other sub-parts below, yield no item and no error. A
                // selection made up of these ends with an empty dropData_ and status 0.
                continue;
            }
        } else {
            continue;
        }
        auto d = std::make_unique<DropData>();
        d->kind = kind;
        // Marks the item as moved rather than brought in: its position is then worked out from
        // originX plus the pointer's travel, not from the pointer itself. visualEntry is not
        // filled in here; GenerateDropArtworkSourceData tests it before use.
        d->external = false;
        d->frameCount = o.durationFrames;
        d->originX = o.x;
        dropData_.push_back(std::move(d));
    }
    return 0;
}

// ---- The markers ----

unsigned Self::GenerateDropArtworkSourceData(int sx, int sy, std::vector<DropArtworkSourceData>* out)
{
    // The caller must hold playListMutex_, because the calls below are told not to lock, but must
    // not hold selectionMutex_, which is taken further down. A failure can leave the markers built
    // so far in the output.
    if (!valid_) return 1;
    if (!out) return 2;
    out->clear();
    // Having nothing to show is not an error: the answer is 0 with an empty list.
    if (dropData_.empty() || (gestureMode_ != GestureMove && gestureMode_ != GestureExternalDrag) ||
        mouseButton_ != MouseButtonPrimary || !playList_)
        return 0;
    QBMediaPlayerPlayListStoryboard& p = *playList_;
    if (const unsigned s = CalculatePlayListBoundingBox(false)) return s;
    Pickable target;
    // One hit test at the pointer serves every item; the position calls below read the row from
    // target.
    if (const unsigned s = MouseHitDetectPointForDrop(sx, sy, mouseX_, mouseY_, &target)) return s;
    // The first item speaks for the whole drag, since items come either from outside or from the
    // selection. A null first slot counts as a move.
    const bool external = dropData_.front() && dropData_.front()->external;
    bool willAlter = false;
    if (!external) {
        std::lock_guard ls(selectionMutex_);
        // Asked just for a move, which may leave the order as it is. Items from outside are
        // treated as altering the storyboard in any case.
        if (const unsigned s = MoveSelectedEntriesFuncWillAlterPlayList(mouseX_, mouseY_, &willAlter, false)) return s;
    }
    const bool locked = p.IsTemplateLocked();
    bool storyboardDone = false;
    // Outside items of one kind are laid end to end: the next free frame of each secondary track.
    struct Next {
        // The slots are indexed by track number, hence three of them for tracks 1 and 2. A slot
        // that is not set means that no outside item has been laid on that track yet.
        bool set = false;
        unsigned frame = 0;
    } nextTitle[3], nextMusic[3];
    const unsigned xi = Clip(mouseX_);

    // A storyboard without cells may not even have its track yet.
    const auto countStoryboard = [&](unsigned* n) -> unsigned {
        *n = 0;
        // With no cells in the layout the track is not queried and the count stays 0, which is a
        // valid answer here.
        return layout_.videoByStartFrame.empty() ? 0 : p.GetNumberOfEntriesInPlayListTrackVisual(videoTrackIndex, n);
    };
    // Picks the marker's shape from its place in the row. For three entries, index 0 gives
    // LeftEnd, 1 Middle, 2 RightEnd and 3, the place after the last, noSideBars. A single entry
    // gives BothEnds. The test for index 0 comes first, so an empty row gives LeftEnd.
    const auto strokeByIndex = [](unsigned index, unsigned n) -> unsigned {
        if (index == 0) return n == 1 ? BothEnds : LeftEnd;
        if (index + 1 == n) return RightEnd;
        if (index >= n) return noSideBars;
        return Middle;
    };
    // The map lock covers just the lookup; the pointer is used after it has been released.
    const auto entryAt = [&](unsigned index) {
        p.LockVisualTracksMapLock();
        auto* v = p.GetPlayListEntryVisual(videoTrackIndex, index);
        p.UnlockVisualTracksMapLock();
        return v;
    };
    // x, width, entry and whether it alters, for a marker at `index` of n storyboard entries.
    const auto placeOnStoryboard = [&](DropArtworkSourceData& m, unsigned n) -> unsigned {
        // An index below n refers to an existing cell. The layout is keyed by start frame, so the
        // index is first turned into a frame. If the layout has no cell at that frame, x and width
        // keep their initial values.
        if (m.index < n) {
            unsigned start = 0, frames = 0;
            if (const unsigned s = p.GetEntryStartAndDurationVisual(videoTrackIndex, m.index, &start, &frames, true))
                return s;
            const auto found = layout_.videoByStartFrame.find(start);
            if (found != layout_.videoByStartFrame.end()) {
                m.x = found->second.x;
                m.width = found->second.width;
            }
            m.entry = entryAt(m.index);
            // Set in this branch only. It makes the insert marker draw its arrow, which has a
            // meaning only where entries follow the marker.
            m.altersPlayList = external || willAlter ? 1 : 0;
        } else if (n > 0 && !layout_.videoByStartFrame.empty()) {
            // Past the last entry the marker stands on that cell's right edge: a last cell at x
            // 400 with width 120 puts it at 520.
            const auto& last = layout_.videoByStartFrame.rbegin()->second;
            m.x = last.x + last.width;
            m.width = last.width;
        } else {
            // An empty storyboard has no cell to measure, so the marker takes the standard cell
            // width at the start of the row.
            m.x = 0;
            m.width = M(metrics_.entryVisualVideoWidth);
        }
        return 0;
    };
    const auto secondary = [&](const DropData& d, Next* next) -> unsigned {
        DropArtworkSourceData m;
        m.kind = d.kind;
        m.frameCount = d.frameCount;
        m.coverage = 1.0;
        unsigned frame = 0;
        bool onRow = false;
        // Passing external as useScroll selects how x is read: an outside item lands under the
        // pointer, while a moved one keeps its distance from where it was grabbed.
        if (const unsigned s = CalculateDropPositionSecondaryTrack(sx, 0, xi, d.originX, d.frameCount, &target, d.kind,
                                                                   &m.track, &frame, &m.insertionType, &onRow,
                                                                   external, false))
            return s;
        // The bound keeps the index inside the three slots, whatever track number comes back.
        Next& n = next[std::min(m.track, 2u)];
        // Without this, outside items would all be shown at the pointer's frame. Titles of 90 and
        // 60 frames dropped at frame 300 are shown at 300 and 390, and the next would start at
        // 450. Moved items need no such step, as each has its own originX.
        if (external && n.set) frame = n.frame;
        if (m.insertionType == SecondaryTrackPlace)
            if (const unsigned s = SecondaryEntryDisplayProperties(frame, d.frameCount, &m.x, &m.width, false)) return s;
        out->push_back(m);
        if (external) {
            n.set = true;
            n.frame = frame + d.frameCount;
        }
        return 0;
    };

    for (const auto& item : dropData_) {
        if (!item) continue;
        const DropData& d = *item;
        if (d.kind == StandaloneAudio) {
            if (const unsigned s = secondary(d, nextMusic)) return s;
        } else if (d.kind == Title) {
            DropArtworkSourceData m;
            bool over = false;
            // A title is tried on the storyboard track first and stays there only if the pointer
            // is over that row. A failed calculation also leads to the title tracks instead of
            // ending the run, unlike for Video below.
            if (CalculateDropPositionVideoTrack(sx, 0, xi, 0, &target, Title, &m.track, &m.index, &m.insertionType,
                                                &over, false, false) == 0 &&
                over) {
                // One marker stands for all items that land on the storyboard track, so later ones
                // are passed over.
                if (storyboardDone) continue;
                // A title never takes a storyboard entry's place.
                if (locked || m.insertionType == Replace) m.insertionType = ReplaceNotAllowed;
                unsigned n = 0;
                if (const unsigned s = countStoryboard(&n)) return s;
                m.kind = Title;
                m.frameCount = d.frameCount;
                m.coverage = 1.0;
                m.strokeType = strokeByIndex(m.index, n);
                if (const unsigned s = placeOnStoryboard(m, n)) return s;
                out->push_back(m);
                storyboardDone = true;
            } else if (const unsigned s = secondary(d, nextTitle)) {
                return s;
            }
        } else if (d.kind == Video) {
            if (storyboardDone) continue;
            DropArtworkSourceData m;
            bool over = false;
            // The value of over is not consulted for Video: its marker goes to the storyboard
            // track whatever row the pointer is on, placed by x alone.
            if (const unsigned s = CalculateDropPositionVideoTrack(sx, 0, xi, 0, &target, Video, &m.track, &m.index,
                                                                   &m.insertionType, &over, false, false))
                return s;
            unsigned n = 0;
            if (const unsigned s = countStoryboard(&n)) return s;
            m.kind = Video;
            m.frameCount = d.frameCount;
            m.strokeType = strokeByIndex(m.index, n);
            if (m.insertionType == Replace) {
                auto* onto = entryAt(m.index);
                // A transition belongs to the entry in front of it, so the one on the left side of
                // this cell is found on the previous entry. The test for index 0 prevents the
                // unsigned index from wrapping.
                auto* previous = m.index > 0 ? entryAt(m.index - 1) : nullptr;
                QBMediaPlayerPlayListEntry::TemplateRestriction restriction = QBMediaPlayerPlayListEntry::None;
                if (onto) onto->GetTemplateRestriction(&restriction);
                const bool bothVideo = d.visualEntry && onto &&
                                       d.visualEntry->GetType() == QBMediaPlayerPlayListEntry::TypeVideo &&
                                       onto->GetType() == QBMediaPlayerPlayListEntry::TypeVideo;
                // Two different refusals follow. ReplaceNotAllowed means that this pair can never
                // be exchanged and is crossed out whole; ReplaceInvalid means that the clips are
                // of the right type but the exchange does not hold, and is drawn with the share
                // covered.
                if ((locked && restriction == QBMediaPlayerPlayListEntry::ReplacementInvalid) || !bothVideo) {
                    m.insertionType = ReplaceNotAllowed;
                } else if (!p.TemplateReplaceValid(onto, d.visualEntry.get(), nullptr)) {
                    m.insertionType = ReplaceInvalid;
                    unsigned rate = 0, scale = 0, dropped = 0, replaced = 0;
                    if (const unsigned s = p.GetPlayRateAndScale(&rate, &scale)) return s;
                    // Both lengths are counted at the storyboard's rate and scale, so that they
                    // can be compared. A dropped clip of 60 frames over an entry of 150 gives a
                    // coverage of 0.4.
                    d.visualEntry->GetNumPlayableFrames(rate, scale, &dropped);
                    onto->GetNumPlayableFrames(rate, scale, &replaced);
                    // A onto without playable frames has nothing to fill.
                    m.coverage = replaced == 0 ? 0.0 : std::clamp(double(dropped) / double(replaced), 0.0, 1.0);
                }
                // In a locked template the stroke follows the transitions instead of the index: a
                // side that has one is left open for it. Transitions on both sides give Middle,
                // one on the left alone gives RightEnd, one on the right alone gives LeftEnd, none
                // gives BothEnds.
                if (locked) {
                    const bool in = previous && previous->HasTransition(), out = onto && onto->HasTransition();
                    m.strokeType = in && out ? Middle : in ? RightEnd : out ? LeftEnd : BothEnds;
                }
            }
            if (const unsigned s = placeOnStoryboard(m, n)) return s;
            out->push_back(m);
            storyboardDone = true;
        }
        // Solid colours, graphics, transitions and metadata show no marker.
    }
    return 0;
}

// ---- Drawing them ----

unsigned Self::DrawDropArtwork(int sx, int sy, const std::vector<DropArtworkSourceData>& markers)
{
    if (!valid_) return 1;
    // Unlike the generation, drawing without markers or outside such a gesture answers 4.
    if ((gestureMode_ != GestureMove && gestureMode_ != GestureExternalDrag) || markers.empty()) return 4;
    int w = 0, h = 0;
    if (!window_.getSize(&w, &h)) return 5;
    qbtimeline::Canvas& c = *canvas_;
    const float s = float(M(metrics_.secondaryEntryHeight)), g = float(M(metrics_.trackSeparation));
    unsigned status = 0;
    c.BlendOff();
    for (const DropArtworkSourceData& m : markers) {
        const bool storyboard = m.track == videoTrackIndex && (m.kind == Video || m.kind == Title);
        // Rows are counted in drawing order: music tracks 2 and 1 are rows 0 and 1, title tracks 2
        // and 1 are rows 2 and 3, the storyboard is row 4. With an entry height of 40 and a
        // separation of 4 the storyboard row is offset by 176.
        const unsigned row = storyboard                 ? 4
                             : m.kind == StandaloneAudio ? (m.track == 2 ? 0 : 1)
                                                         : (m.track == 2 ? 2 : 3);
        // Each marker starts from the identity, and its four pushes are matched by the four pops
        // at the end of the loop. A path that left early would shift the following drawing.
        c.Push();
        c.LoadIdentity();
        PerformWindowingEqualizationTranslation();
        c.Push();
        PerformTrackHeaderTrayTranslation();
        PerformScrollVerticalTranslation(sy);
        c.Push();
        c.Translate(0, float(row) * (s + g));
        c.Push();
        // Marker positions are unscrolled. Subtracting in double lets a marker left of the view go
        // negative: x 100 with a scroll of 250 gives -150.
        c.Translate(float(double(m.x) - sx), 0);
        const unsigned it = m.insertionType;
        bool unsupported = false;
        if (m.kind == StandaloneAudio) {
            if (it == VideoTrackInsert || it == SecondaryTrackPlace)
                DrawDropArtworkSecondaryEntryInsert(m);
            else if (it != Replace && it != ReplaceNotAllowed)
                unsupported = true;
        } else if (m.kind == Title) {
            if (m.track == videoTrackIndex) {
                if (it == ReplaceNotAllowed)
                    DrawDropArtworkVideoTrackEntryReplaceInvalid(m);
                else if (it == Replace)
                    DrawDropArtworkVideoTrackEntryReplace(m);
                else if (it == VideoTrackInsert || it == SecondaryTrackPlace)
                    DrawDropArtworkVideoTrackEntryInsert(m);
                else
                    unsupported = true;
            } else if (it == VideoTrackInsert || it == SecondaryTrackPlace) {
                DrawDropArtworkSecondaryEntryInsert(m);
            } else {
                unsupported = true;
            }
        } else if (m.kind == Video) {
            if (it == ReplaceInvalid || it == ReplaceNotAllowed)
                DrawDropArtworkVideoTrackEntryReplaceInvalid(m);
            else if (it == Replace)
                DrawDropArtworkVideoTrackEntryReplace(m);
            else if (it == VideoTrackInsert)
                DrawDropArtworkVideoTrackEntryInsert(m);
            else
                unsupported = true;
        }
        // An unexpected combination is reported at the end but does not stop the loop, so the
        // other markers still appear.
        if (unsupported) status = 21;
        c.Pop();
        c.Pop();
        c.Pop();
        c.Pop();
    }
    return status;
}

unsigned Self::DrawDropArtworkVideoTrackEntryInsert(const DropArtworkSourceData& m)
{
    if (!valid_ || (m.kind != Video && m.kind != Title)) return 1;
    qbtimeline::Canvas& c = *canvas_;
    const auto& green = colors_.dropArtworkColor;
    const float lw = M(metrics_.lineWidth);
    const float H = float(M(metrics_.entryVisualVideoHeight)), T = float(M(metrics_.transitionHeight));
    // With a stroke width of 3 the bar is 6 thick and extends 3 beyond the cell at both ends.
    const float e = float(Nint(2 * M(metrics_.selectionStrokeWidth))), h = float(Nint(e / 2));
    // The black outline goes first and the green fill over it, so the inner half of the line is
    // covered and a thin dark rim remains.
    const auto bar = [&](float x0, float y0, float x1, float y1, float width) {
        c.LineWidth(width);
        c.Color(0, 0, 0, 1);
        c.LineLoop({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, kZ);
        c.Color(green[0], green[1], green[2], 1);
        c.Quad(x0, y0, x1, y1, kZ);
    };
    switch (m.strokeType) {
    case LeftEnd:
    case BothEnds:
    case noSideBars:
        // The bar starts on the edge itself and extends inwards instead of straddling it, as there
        // is no neighbouring cell to share it with.
        bar(0, -h, e, H + h, 2 * lw);
        break;
    case Middle:
    case RightEnd: {
        // Broken where the transition marker sits between the cells.
        const float r = float(Nint((H - T) / 2));
        // For H 90, T 30 and h 3 the gap starts at r = 30: the pieces run from -3 to 30 and from
        // 60 to 93, leaving 30 free for the transition.
        bar(-h, -h, e - h, r, 2 * lw);
        bar(-h, r + T, e - h, H + h, lw);
        break;
    }
    default:
        break;
    }
    if (m.altersPlayList == 1) {
        // An arrow to the right: the following entries make room.
        const float l = T / 2;
        c.Push();
        // The arrow is three l high and centred on the cell. With T 30 and H 90, l is 15 and the
        // arrow spans 22.5 to 67.5.
        c.Translate(T, H / 2 - 1.5f * l);
        c.LineWidth(2 * lw);
        c.Color(0, 0, 0, 1);
        c.LineLoop({{0, l}, {2 * l, l}, {2 * l, 0}, {4 * l, 1.5f * l}, {2 * l, 3 * l}, {2 * l, 2 * l}, {0, 2 * l}}, kZ);
        c.Color(green[0], green[1], green[2], 1);
        // The outline is not convex, so the fill is put together from the shaft and the head.
        c.Quad(0, l, 2 * l, 2 * l, kZ);
        c.Triangle(2 * l, 0, 4 * l, 1.5f * l, 2 * l, 3 * l, kZ);
        c.Pop();
    }
    return 0;
}

unsigned Self::DrawDropArtworkVideoTrackEntryReplace(const DropArtworkSourceData& m)
{
    if (!valid_ || m.kind != Video) return 1;
    if (!m.entry) return 0;
    const auto& green = colors_.dropArtworkColor;
    // The colour must be set before the call, since DrawStrokeVideoTrackEntry is not given one.
    canvas_->Color(green[0], green[1], green[2], 1);
    Pickable record;
    record.objectType = Pickable::Entry;
    record.entry = m.entry;
    return DrawStrokeVideoTrackEntry(record, SpecialStrokeType(m.strokeType), 0.0, 1.0);
}

unsigned Self::DrawDropArtworkVideoTrackEntryReplaceInvalid(const DropArtworkSourceData& m)
{
    if (!valid_ || (m.kind != Video && m.kind != Title)) return 1;
    qbtimeline::Canvas& c = *canvas_;
    Pickable record;
    record.objectType = Pickable::Entry;
    record.entry = m.entry;
    // The share the item would fill in green, the rest crossed out in red.
    const double f = m.insertionType == ReplaceNotAllowed ? 0.0 : std::clamp(m.coverage, 0.05, 0.95);
    if (m.insertionType != ReplaceNotAllowed) {
        const auto& green = colors_.dropArtworkColor;
        c.Color(green[0], green[1], green[2], 1);
        if (const unsigned s = DrawStrokeVideoTrackEntry(record, SpecialStrokeType(m.strokeType), 0.0, f)) return s;
    }
    c.Color(1, 0, 0, 1);
    return DrawStrokeVideoTrackEntry(record, Invalid, f, 1.0);
}

unsigned Self::DrawDropArtworkSecondaryEntryInsert(const DropArtworkSourceData& m)
{
    if (!valid_ || (m.kind != Title && m.kind != StandaloneAudio)) return 1;
    qbtimeline::Canvas& c = *canvas_;
    const auto& green = colors_.dropArtworkColor;
    const float lw = M(metrics_.lineWidth), S = float(M(metrics_.secondaryEntryHeight));
    const float e = float(Nint(2 * M(metrics_.selectionStrokeWidth))), h = float(Nint(e / 2));
    const auto loop = [&](float x0, float y0, float x1, float y1) {
        c.LineLoop({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, kZ);
    };
    // A known width is drawn as a frame of the item's real extent. Zero means that there is no
    // extent to show, and a bar at the position stands in for it.
    if (m.width != 0) {
        const float w = float(m.width);
        // The same outline is drawn twice, black at double width and then green at single width,
        // which leaves a dark rim on both sides of the green.
        c.LineWidth(2 * lw);
        c.Color(0, 0, 0, 1);
        loop(0, 0, w, S);
        c.LineWidth(lw);
        c.Color(green[0], green[1], green[2], 1);
        loop(0, 0, w, S);
        return 0;
    }
    c.LineWidth(2 * lw);
    switch (m.strokeType) {
    case LeftEnd:
    case BothEnds:
    case noSideBars:
        c.Color(0, 0, 0, 1);
        loop(0, -h, e, S + h);
        c.Color(green[0], green[1], green[2], 1);
        c.Quad(0, -h, e, S + h, kZ);
        break;
    case Middle:
    case RightEnd:
        c.Color(0, 0, 0, 1);
        loop(-h, -h, e - h, S + h);
        c.Color(green[0], green[1], green[2], 1);
        loop(-h, -h, e - h, S + h);
        break;
    default:
        break;
    }
    return 0;
}
