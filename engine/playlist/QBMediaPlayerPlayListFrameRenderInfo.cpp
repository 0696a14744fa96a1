// What the playlist shows and sounds at one frame: the visual and audible render information
// for a frame (entries, transitions, fades and the background), the titles to prerender, whether
// anything needs scaling, and which title lies under a point of the play-head frame.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/media/QBMediaPlayerTextRenderer.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playlist/QBMediaPlayerPlayListPrivate.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerPlayListPrivate;

// ---- Per-frame visual render info ----

namespace {

using VNode = QBMediaPlayerPlayListRenderInfoVisualNode;
using VideoNode = QBMediaPlayerPlayListRenderInfoVisualNodeVideo;
using TitleNode = QBMediaPlayerPlayListRenderInfoVisualNodeTitle;
using SolidNode = QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor;

// Frames of an entry's span between its effective points, in frames of its whole length: what
// the storyboard's transitions measure their shares in.
double spanFrames(QBMediaPlayerPlayListEntryVisual* e, unsigned rate, unsigned scale)
{
    // With 200 frames in all and points at 0.25 and 0.75 the span is 100 frames. A nonzero status
    // from any getter gives 0, which leaves the entry without a transition region: headIn then
    // returns n and tailIn returns 0.
    unsigned whole = 0;
    double in = 0.0, out = 1.0;
    if (e->GetTotalNumFrames(rate, scale, &whole) || e->GetNormalizedPointIn(&in) || e->GetNormalizedPointOut(&out))
        return 0.0;
    return std::max(0.0, (out - in) * whole);
}
// The audible counterpart measures the whole length in playlist frames, so headIn and tailIn work
// alike for pictures and sound and the two change over on comparable frames.
double spanFrames(QBMediaPlayerPlayListEntryAudible* e, unsigned rate, unsigned scale)
{
    unsigned whole = 0;
    double in = 0.0, out = 1.0;
    if (e->GetTotalNumPlayListFrames(rate, scale, &whole) || e->GetNormalizedPointIn(&in) ||
        e->GetNormalizedPointOut(&out))
        return 0.0;
    return std::max(0.0, (out - in) * whole);
}

// The frame of an entry of n playable frames where its transition's region starts, and the
// frames the region reaches into the next entry. A share is a fraction of the entry's span, so
// its frames are that fraction of the span's frames, to the nearest; counted against n − 1
// instead, a share of 15 frames of a 154.47-frame span came out as 16, and the incoming clip
// then ran out of frames before its in point and showed its first frame twice.
template <class E>
unsigned headIn(unsigned n, E* entry, unsigned rate, unsigned scale, const QBMediaPlayerPlayListEntryTransition* t)
{
    // The start stays at 1.0 when the transition does not supply one, so the result is n and the
    // region is empty.
    double s = 1.0;
    t->GetFrontEntryNormalizedTransitionStart(&s);
    // With n = 100, a start of 0.9 and a span of 100 frames, the region takes 10 frames and starts
    // at local frame 90. The min keeps the unsigned subtraction from wrapping when the rounded
    // region is longer than the entry.
    return n - std::min(n, QBMediaPlayerMath::NearestCount((1.0 - s) * spanFrames(entry, rate, scale)));
}

// Counts how many frames at the head of the incoming entry the previous entry's transition still
// covers. An end of 0.1 on a 100-frame span gives 10, so local frames 0 to 9 lie in the region;
// the count never exceeds the n playable frames.
template <class E>
unsigned tailIn(unsigned n, E* entry, unsigned rate, unsigned scale, const QBMediaPlayerPlayListEntryTransition* t)
{
    double e = 0.0;
    t->GetBackEntryNormalizedTransitionEnd(&e);
    return std::min(n, QBMediaPlayerMath::NearestCount(e * spanFrames(entry, rate, scale)));
}

// Picks the node class that matches the record's kind, so one building path serves all three kinds
// of record. Kinds outside 1 to 3 give null, which callers must check. The caller owns the node
// until PushVisual takes it.
template <class Plain, class Sync, class Hit>
Plain* makeNode(unsigned recordKind, QBMediaPlayerPlayListEntryVisual* entry)
{
    switch (recordKind) {
    case 1: return new Plain;
    case 2: return new Sync;
    case 3: {
        // Only this kind of node carries a pointer back to its entry;
        // GetClickSelectableEntryVisual reads it to turn a hit into an entry. The pointer may be
        // null, as it is for plates and the background.
        auto* n = new Hit;
        n->entry = entry;
        return n;
    }
    default: return nullptr;
    }
}

// Scales and opacities come out of floating-point arithmetic, so a value within about 1e-9 of one
// counts as one instead of being compared exactly.
bool nearOne(double v)
{
    return v > 0.999999999 && v < 1.000000001;
}

// Turns a frame count into a position from 0 (first frame) to 1 (last frame). Frame 50 of 101
// gives 50 / 100 = 0.5. Totals of 0 and 1 are answered first because total - 1 would wrap or
// divide by zero, and anything past the last frame stays at 1.
double positionOn(double frames, unsigned total)
{
    if (total == 0) return 1.0;
    if (total == 1) return 0.0;
    return std::clamp(frames / double(total - 1), 0.0, 1.0);
}

}  // namespace

QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor* QBMediaPlayerPlayList::MakeSolidNode(unsigned kind,
                                                                                         Visual* entry)
{
    return makeNode<SolidNode, QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorSync,
                    QBMediaPlayerPlayListRenderInfoVisualNodeSolidColorCollisionDetection>(kind, entry);
}

// Hands the node to the record and returns the record's status. The caller must not touch the node
// afterwards, whatever the status: either the record has it or it has been deleted here.
unsigned QBMediaPlayerPlayList::PushVisual(QBMediaPlayerPlayListRenderInfoVisual* record, VNode* node)
{
    // The address is passed so that the record can clear the pointer when it takes the node; the
    // delete below then only frees a node that was refused.
    unsigned s = record->PushBackRenderInfoVisualNode(&node, true);
    delete node;  // null once taken over
    return s;
}

// Pushes one solid node in the playlist's background colour. It takes no lock, so callers hold
// `visualTracksMapLock_` already. The node has a default GUID and no entry, which keeps it from
// being taken for an item on a track.
unsigned QBMediaPlayerPlayList::PushBackground(QBMediaPlayerPlayListRenderInfoVisual* record, unsigned frame)
{
    SolidNode* n = MakeSolidNode(record->GetType(), nullptr);
    if (!n) return OutOfMemory;
    n->red = backgroundColor_[0];
    n->green = backgroundColor_[1];
    n->blue = backgroundColor_[2];
    n->alpha = backgroundColor_[3];
    n->opacity = 1.0;
    n->implicitAlpha = false;
    n->playListFrameIndex = frame;
    n->entryGUID = QBMediaPlayerCrossPlatformGUID();
    return PushVisual(record, n);
}

// Builds and pushes the node of `x` (with its plate) for playlist frame `frame`.
//   role 0: the current entry, `position` is its local frame;
//   role 1: the outgoing entry, `position` is a position on its whole length, in playlist frames;
//   role 2: the incoming entry, likewise.
// `opacityFrames` ÷ (x's total frames − 1) is the position its ramps and fades are read at;
// `factor` multiplies the opacity, `plateFactor` is the background plate's opacity for titles.
unsigned QBMediaPlayerPlayList::BuildVisualNode(unsigned recordKind, Visual* x, unsigned frame, double position,
                                                bool current, bool outgoing, double opacityFrames, double factor,
                                                double plateFactor, QBMediaPlayerPlayListRenderInfoVisual* record,
                                                bool* pushed)
{
    // Only these three types have a node to build; anything else fails before the record is
    // touched.
    const unsigned type = x->GetType();
    if (type != QBMediaPlayerPlayListEntry::TypeVideo && type != QBMediaPlayerPlayListEntry::TypeTitle &&
        type != QBMediaPlayerPlayListEntry::TypeSolidColor)
        return Failed;
    unsigned total = 0;
    if (unsigned s = x->GetTotalNumFrames(playRate_, playScale_, &total)) return s;
    // The ramps and fades are read on the entry's whole length, not on its trimmed window, which
    // is why callers add the window start to the local frame.
    const double p = positionOn(opacityFrames, total);
    double opacity = 1.0, v;
    // The entry's opacity, its ramp and its fade multiply together. A getter that fails leaves its
    // factor at 1, and `v` is read only after a success. An opacity of 0.8 under a fade of 0.5
    // gives 0.4, before `factor` is applied.
    if (x->GetOpacity(&v) == Success) opacity *= v;
    if (x->GetRampedOpacityValue(p, &v) == Success) opacity *= v;
    if (x->GetFadeValue(playRate_, playScale_, p, &v) == Success) opacity *= v;

    double sx = 1, sy = 1, ox = 0, oy = 0;
    GetPlacement(x, &sx, &sy, &ox, &oy);
    // Sets what the solid, title and plate nodes have in common. The origin is left out because
    // only the entry's own node gets it, not the plate.
    auto fill = [&](VNode* n) {
        n->entryGUID = x->GetGUID();
        n->playListFrameIndex = frame;
        n->implicitAlpha = x->UsesImplicitAlphaForCompositing();
        n->scaleX = sx;
        n->scaleY = sy;
    };

    if (type == QBMediaPlayerPlayListEntry::TypeSolidColor) {
        auto* solid = static_cast<QBMediaPlayerPlayListEntryVisualSolidColor*>(x);
        SolidNode* n = MakeSolidNode(recordKind, x);
        if (!n) return Failed;
        fill(n);
        n->originX = ox;
        n->originY = oy;
        solid->GetColor(&n->red, &n->green, &n->blue, &n->alpha);
        // `factor` is the transition's share for this entry, 1 outside a transition, so a dissolve
        // scales whatever the entry's own fades already give.
        n->opacity = opacity * factor;
        *pushed = true;
        return PushVisual(record, n);
    }
    if (type == QBMediaPlayerPlayListEntry::TypeTitle) {
        auto* title = dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(x);
        if (!title) return Failed;
        // A title with its own backplate colour gets that plate pushed before the text, so the
        // plate comes earlier in the record. It fades with the title, using the same opacity
        // product.
        if (title->renderExplicitColorBackplate) {
            SolidNode* plate = MakeSolidNode(recordKind, nullptr);
            if (!plate) return Failed;
            fill(plate);
            title->GetExplicitColorBackplateColor(&plate->red, &plate->green, &plate->blue, &plate->alpha);
            plate->opacity = opacity * factor;
            *pushed = true;
            if (unsigned s = PushVisual(record, plate)) return s;
        } else if (!outgoing && !nearOne(plateFactor)) {
            // The plate is made without an entry, so in a collision record it does not stand for
            // the title.
            SolidNode* plate = MakeSolidNode(recordKind, nullptr);
            if (!plate) return Failed;
            fill(plate);
            plate->red = backgroundColor_[0];
            plate->green = backgroundColor_[1];
            plate->blue = backgroundColor_[2];
            plate->alpha = backgroundColor_[3];
            plate->opacity = plateFactor;
            *pushed = true;
            if (unsigned s = PushVisual(record, plate)) return s;
        }
        TitleNode* n = makeNode<TitleNode, QBMediaPlayerPlayListRenderInfoVisualNodeTitleSync,
                                QBMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection>(recordKind, x);
        if (!n) return Failed;
        fill(n);
        title->GetTitleString(&n->titleText);
        title->GetStringAttribute(&n->stringAttribute);
        n->originX = ox;
        n->originY = oy;
        x->GetParallax(&n->parallax);
        n->parallaxApplied = n->originApplied = true;
        n->opacity = opacity * factor;
        *pushed = true;
        return PushVisual(record, n);
    }

    if (!dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(x)) return Failed;
    unsigned source = 0;
    // The current entry is addressed by its local playback frame, within its trimmed window. A
    // neighbour in a dissolve shows material outside its window, so it is addressed by a position
    // on its whole length instead.
    if (current) {
        if (unsigned s = x->MapPlaybackFrameIndexToSourceFrameIndex(playRate_, playScale_, unsigned(position), &source))
            return s;
    } else {
        unsigned s = x->MapPlaybackPositionToSourceFrameIndex(playRate_, playScale_, position, &source);
        if (s != Success) {
            // Only a position past the entry's end is forgiven: the clip then holds its last
            // frame. With 100 frames in all, position 103 falls back to frame 99. Other mapping
            // failures are returned as they are.
            if (total == 0 || position < double(total)) return s;
            // The points 0.0 and 1.0 replace the entry's own trim, so that total - 1 means the
            // last frame of the whole length and not of the window.
            if (unsigned s2 = x->MapPlaybackFrameIndexToSourceFrameIndex(playRate_, playScale_, 0.0, 1.0, total - 1,
                                                                         &source))
                return s2;
        }
        // An outgoing clip running on past its out point must not ask for a frame beyond the file,
        // so the source index is held at the last original frame.
        unsigned original = 0;
        if (outgoing && x->GetOriginalNumFrames(&original) == Success && original > 0)
            source = std::min(source, original - 1);
    }
    return PushVideoNode(recordKind, x, frame, source, opacity * factor, record, pushed);
}

// Gives the scale and origin an entry is drawn with. An auto-fit mode decides them from the
// entry's and the playlist's frame sizes; without a mode, with a zero dimension, or when the fit
// cannot be computed, the entry's stored scaling and origin are used.
void QBMediaPlayerPlayList::GetPlacement(Visual* x, double* sx, double* sy, double* ox, double* oy)
{
    QBMediaPlayerPlayListEntryVisual::AutoFit mode = QBMediaPlayerPlayListEntryVisual::AutoFitNone;
    unsigned w = 0, h = 0;
    x->GetAutoFit(&mode);
    x->GetFrameDimensions(&w, &h);
    if (mode == QBMediaPlayerPlayListEntryVisual::AutoFitNone || w == 0 || h == 0 ||
        QBMediaPlayerPlayListEntryVisual::GetAutoFitImageProperties(mode, w, h, frameWidth_, frameHeight_, sx, sy, ox,
                                                                    oy) != Success) {
        x->GetScalingFactors(sx, sy);
        x->GetOrigin(ox, oy);
    }
}

// The video node of `x` showing `sourceFrame`, pushed onto the record.
unsigned QBMediaPlayerPlayList::PushVideoNode(unsigned recordKind, Visual* x, unsigned frame, unsigned sourceFrame,
                                              double opacity, QBMediaPlayerPlayListRenderInfoVisual* record,
                                              bool* pushed)
{
    auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(x);
    if (!video) return Failed;
    VideoNode* n = makeNode<VideoNode, QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync,
                            QBMediaPlayerPlayListRenderInfoVisualNodeVideoCollisionDetection>(recordKind, x);
    if (!n) return Failed;
    n->entryGUID = x->GetGUID();
    n->playListFrameIndex = frame;
    n->implicitAlpha = x->UsesImplicitAlphaForCompositing();
    GetPlacement(x, &n->scaleX, &n->scaleY, &n->originX, &n->originY);
    n->sourceFrameIndex = sourceFrame;
    // A clip kept without its file names nothing to open: its frames are not drawn.
    if (!video->FileMissing()) video->GetFileName(&n->fileName);
    video->GetCodecFourCC(&n->codecFourCC);
    x->GetFrameDimensions(&n->sourceFrameWidth, &n->sourceFrameHeight);
    video->GetSwapChannels(&n->swapChannels);
    // The node receives its own copy of the user data, so it does not depend on the entry's copy
    // staying unchanged. A template source set to ignore its user data passes none on.
    if (!(video->IsTemplateSource() && video->TemplateSourceIgnoresImporterUserData()))
        n->importerUserData = video->CopyImporterUserData();
    n->opacity = opacity;
    *pushed = true;
    return PushVisual(record, n);
}

// Fills the record for playlist frame F. For each track with an entry there, it pushes the
// outgoing neighbour, the entry itself and the incoming neighbour, as far as a transition brings
// them in. If nothing is pushed, the background stands in.
unsigned QBMediaPlayerPlayList::GetFrameIndexRenderInfo(unsigned F, QBMediaPlayerPlayListRenderInfoVisual* record)
{
    if (!valid_) return NotValid;
    if (!record) return BadArgument;
    const unsigned kind = record->GetType();
    // Held to the end of the function, because the tracks, their entries and the fast-search
    // tables are read together and must agree. The helpers called below rely on it and do not take
    // it again.
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    record->SetBackgroundColor(backgroundColor_[0], backgroundColor_[1], backgroundColor_[2], backgroundColor_[3]);
    record->SetFrameDimensions(frameWidth_, frameHeight_);
    // A frame at or past the end shows only the background, which is also how
    // GetNormalizedRenderInfo asks for it: it passes the total as the frame index.
    if (F >= totalPlayableFrames_) {
        if (kind < 1 || kind > 3) return OutOfMemory;
        record->SetPlayListFrameIndex(F);
        return PushBackground(record, F);
    }
    record->SetPlayListFrameIndex(F);
    bool pushed = false;
    unsigned status = Success;
    for (auto& [trackIndex, track] : visualTracksMap_) {
        auto r = visualTracksFastSearch_.find(trackIndex);
        unsigned i;
        // A track with no entry at F adds nothing. The index found serves both `track` and
        // `items`, which run in parallel.
        if (r == visualTracksFastSearch_.end() || !currentEntryAt(r->second, track, F, &i)) continue;
        Visual* E = track[i];
        const auto& items = r->second.entries;
        const unsigned S = items[i].startFrame, nP = items[i].playableFrames;
        // Where each entry's window starts on its whole length: a neighbour under a dissolve goes
        // on from there on the same frames as the entry itself plays.
        double tin = 0;
        if ((status = E->GetWindowStart(playRate_, playScale_, &tin))) break;
        const unsigned local = F - S;
        // A and B are the opacities of the previous entry and of this one in the transition that
        // leads in; C and D are those of this entry and the next in the transition that leads out.
        // All stay 1 when no transition covers the frame.
        double A = 1, B = 1, C = 1, D = 1;
        bool flag;

        // The previous entry's transition reaching into this one.
        Visual* P = nullptr;
        double pPosition = 0;
        double pOpacityFrames = 0;
        if (i > 0) {
            Visual* prev = track[i - 1];
            prev->LockTransition();
            // A transition belongs to the entry in front of it, so the one leading into E is held
            // by `prev`. The pointer is used only between the lock and the unlock; `P` carries the
            // outcome out of that section.
            auto* t = prev->GetTransition();
            if (t) {
                const unsigned tailE = tailIn(nP, E, playRate_, playScale_, t);
                if (local < tailE) {
                    const unsigned nPP = items[i - 1].playableFrames;
                    const unsigned headP = headIn(nPP, prev, playRate_, playScale_, t);
                    const unsigned L = (nPP - std::min(headP, nPP)) + tailE;
                    // The ratio counts the frames already spent in the previous entry. With 100
                    // frames there, a region starting at 90 and 10 frames reaching into E, L is
                    // 20: E's local frame 0 gives 10 / 20 = 0.5 and frame 9 gives 0.95. An empty
                    // region gives 0 instead of dividing by zero.
                    const double ratio = L ? double((nPP - std::min(headP, nPP)) + local) / L : 0.0;
                    t->GetEntryOpacityAndAlphas(ratio, &A, &B, nullptr, nullptr, &flag);
                    P = prev;
                }
            }
            prev->UnlockTransition();
            if (P) {
                // P goes on from the frame after the last one it showed, as its sound does. Its
                // trim-out frame is rounded on the source while its length is counted down, so
                // going on from there would skip a frame when the two disagree.
                double pin = 0;
                if ((status = P->GetWindowStart(playRate_, playScale_, &pin))) break;
                // With a window starting at 20 and the previous entry placed at playlist frame 0,
                // frame 105 gives 20 + 105 = 125 on its whole length.
                pPosition = pin + (F - items[i - 1].startFrame);
                pOpacityFrames = pPosition;
            }
        }
        // This entry's own transition into the next one.
        Visual* N = nullptr;
        E->LockTransition();
        if (auto* t = E->GetTransition()) {
            const unsigned headE = headIn(nP, E, playRate_, playScale_, t);
            // A transition on the last entry of a track has nothing to lead into, so the region
            // counts only when a next entry exists.
            if (headE <= local && i + 1 < track.size()) {
                const unsigned nPN = items[i + 1].playableFrames;
                const unsigned tailN = tailIn(nPN, track[i + 1], playRate_, playScale_, t);
                const unsigned L = (nP - headE) + tailN;
                // This is the first half of the same count that the next entry continues. With nP
                // = 100, headE = 90 and tailN = 10, local frame 90 gives 0 and frame 99 gives
                // 0.45; the next playlist frame goes on at 0.5, so the dissolve does not jump at
                // the cut.
                const double ratio = L ? double(local - headE) / L : 0.0;
                t->GetEntryOpacityAndAlphas(ratio, &C, &D, nullptr, nullptr, &flag);
                N = track[i + 1];
            }
        }
        E->UnlockTransition();

        // Nodes are pushed outgoing, current, incoming. Keep this order: a title's plate has to
        // follow the outgoing entry it covers, and hit testing walks the nodes backwards.
        if (P) {
            if ((status = BuildVisualNode(kind, P, F, pPosition, false, true, pOpacityFrames, A, 1.0, record,
                                          &pushed)))
                break;
        }
        // A short entry can lie in both transitions at once, so its opacity is B times C. B alone
        // is the plate's opacity, since only the transition leading in has an outgoing entry
        // behind a title.
        if ((status = BuildVisualNode(kind, E, F, double(local), true, false, double(local) + tin, B * C, B, record,
                                      &pushed)))
            break;
        if (N) {
            double nin = 0;
            if ((status = N->GetWindowStart(playRate_, playScale_, &nin))) break;
            // The incoming clip plays the frames before its in point. With an in point of 30 and
            // nP = 100, local frame 90 shows position 20 and frame 99 shows 29, so its own turn
            // starts at 30. With fewer frames in front, it holds position 0 until enough have
            // passed.
            const double pos = std::max(0.0, nin - double(nP - local));
            if ((status = BuildVisualNode(kind, N, F, pos, false, false, pos, D, D, record, &pushed)))
                break;
        }
    }
    // The background is pushed even when a track failed, while the failing status is still
    // returned, so a caller may get an error together with a record that has something to show.
    if (!pushed || !record->IsValid()) {
        if (kind < 1 || kind > 3) return Failed;
        PushBackground(record, F);
    }
    return status;
}

unsigned QBMediaPlayerPlayList::GetNormalizedRenderInfo(double location, QBMediaPlayerPlayListRenderInfoVisual* record)
{
    if (!valid_) return NotValid;
    if (!record) return BadArgument;
    // The total is read under the lock and the lock released at once, because
    // GetFrameIndexRenderInfo takes the same non-recursive mutex. That function compares the frame
    // with the total again, so an edit in between is caught there.
    if (SupportsSubframeRendering()) return GetSubframeRenderInfo(location, record);
    // Outside [0, 1] there is no frame of the playlist: the background, as past the end.
    const unsigned total = readLocked(visualTracksMapLock_, totalPlayableFrames_);
    // Written as a negated range so that NaN, which fails every comparison, also ends up at the
    // background.
    if (!(location >= 0.0 && location <= 1.0)) return GetFrameIndexRenderInfo(total, record);
    const unsigned frame = QBMediaPlayerMath::PointToFrame(location, total);
    return GetFrameIndexRenderInfo(frame, record);
}

// A one-clip editing playlist scrubs through its source: the location picks the source frame
// directly, so a source with more frames than the playlist shows every one of them.
unsigned QBMediaPlayerPlayList::GetSubframeRenderInfo(double location, QBMediaPlayerPlayListRenderInfoVisual* record)
{
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    // The direct mapping from location to source holds only for a single untrimmed video on track
    // 0. Any other content, or points more than 1e-9 away from 0 and 1, is refused before the
    // record is changed.
    if (visualTracksMap_.size() != 1 || visualTracksMap_.begin()->first != 0 ||
        visualTracksMap_.begin()->second.size() != 1)
        return Unsupported;
    Visual* e = visualTracksMap_.begin()->second[0];
    if (!e || e->GetType() != QBMediaPlayerPlayListEntry::TypeVideo) return Unsupported;
    double in = 0, out = 1;
    if (e->GetNormalizedPointIn(&in) != Success || e->GetNormalizedPointOut(&out) != Success ||
        std::fabs(in) > 1e-9 || std::fabs(out - 1.0) > 1e-9)
        return Unsupported;
    record->SetBackgroundColor(backgroundColor_[0], backgroundColor_[1], backgroundColor_[2], backgroundColor_[3]);
    record->SetFrameDimensions(frameWidth_, frameHeight_);
    // An empty playlist is handled apart because 0 - 1 would wrap on an unsigned count. For 101
    // frames, location 0.25 gives 25.
    const double at = totalPlayableFrames_ == 0 ? 0.0 : double(totalPlayableFrames_ - 1) * location;
    // Rounds to the nearest frame, and caps the value so that the conversion to unsigned stays in
    // range. This index only labels the record and its nodes; the picture comes from `source`.
    const unsigned frame = at > 0 ? unsigned(std::min(at + 0.5, 4294967295.0)) : 0;  // NaN gives 0
    record->SetPlayListFrameIndex(frame);
    if (!(location >= 0.0 && location <= 1.0)) return PushBackground(record, frame);

    bool pushed = false;
    unsigned source = 0;
    unsigned status = e->MapPlaybackLocationToSourceFrameIndexAllowingSubframes(playRate_, playScale_, location,
                                                                                &source);
    if (status == Success) {
        double opacity = 1.0, v;
        if (e->GetOpacity(&v) == Success) opacity *= v;
        // The location can serve directly as the position for ramps and fades, since the clip is
        // known to be untrimmed here.
        if (e->GetRampedOpacityValue(location, &v) == Success) opacity *= v;
        if (e->GetFadeValue(playRate_, playScale_, location, &v) == Success) opacity *= v;
        status = PushVideoNode(record->GetType(), e, frame, source, opacity, record, &pushed);
    }
    if (!pushed || !record->IsValid()) {
        const unsigned kind = record->GetType();
        if (kind < 1 || kind > 3) return Failed;
        PushBackground(record, frame);
    }
    return status;
}

// Collects every title on every track, whatever the frame, so that its text can be drawn ahead of
// time. The nodes carry only the text, its attributes and the entry's GUID, with no placement,
// opacity or frame index. On a failure the titles pushed so far stay in the record.
unsigned QBMediaPlayerPlayList::GetPrerenderInfoVisual(QBMediaPlayerPlayListEntry::Type kind,
                                                       QBMediaPlayerPlayListRenderInfoVisual* record)
{
    if (!valid_) return NotValid;
    if (kind != QBMediaPlayerPlayListEntry::TypeTitle || !record) return BadArgument;
    record->Clear(true);
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    for (auto& [i, track] : visualTracksMap_)
        for (Visual* e : track) {
            if (!e) return Failed;
            if (e->GetType() != QBMediaPlayerPlayListEntry::TypeTitle) continue;
            auto* title = dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(e);
            if (!title) return Failed;
            TitleNode* n = makeNode<TitleNode, QBMediaPlayerPlayListRenderInfoVisualNodeTitleSync,
                                    QBMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection>(
                record->GetType(), e);
            if (!n) return OutOfMemory;
            title->GetTitleString(&n->titleText);
            title->GetStringAttribute(&n->stringAttribute);
            n->entryGUID = e->GetGUID();
            if (unsigned s = PushVisual(record, n)) return s;
        }
    return Success;
}

// Answers true at the first video whose own scale, auto-fit scale or pixel aspect ratio differs
// from one. Titles and solid colours are not considered, and an origin shift alone does not count
// as scaling.
bool QBMediaPlayerPlayList::PlayListVisualContentsRequireScaling()
{
    if (!valid_) return false;
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    for (auto& [i, track] : visualTracksMap_)
        for (Visual* e : track) {
            if (!e || e->GetType() != QBMediaPlayerPlayListEntry::TypeVideo) continue;
            double sx, sy, ox, oy, par;
            if (e->GetScalingFactors(&sx, &sy) == Success && (!nearOne(sx) || !nearOne(sy))) return true;
            QBMediaPlayerPlayListEntryVisual::AutoFit mode;
            unsigned w, h;
            // The order of the conditions matters: `mode`, `w` and `h` start unset, and each is
            // read only after its getter has succeeded.
            if (e->GetAutoFit(&mode) == Success && mode != QBMediaPlayerPlayListEntryVisual::AutoFitNone &&
                e->GetFrameDimensions(&w, &h) == Success &&
                QBMediaPlayerPlayListEntryVisual::GetAutoFitImageProperties(mode, w, h, frameWidth_, frameHeight_,
                                                                            &sx, &sy, &ox, &oy) == Success &&
                (!nearOne(sx) || !nearOne(sy)))
                return true;
            if (e->GetPixelAspectRatio(&par) == Success && !nearOne(par)) return true;
        }
    return false;
}

// ---- Per-frame audio render info ----

namespace {

using ANode = QBMediaPlayerPlayListRenderInfoAudibleNode;

// tin × spf, taken as the whole number it lies within 1e-9 of.
long long snappedSamples(unsigned frames, double spf)
{
    // At 1601.6 samples a frame, 5 frames are 8008 samples, but the product may come out a hair
    // below and truncate to 8007. Snapping prevents that loss of a sample; 3 frames, 4804.8
    // samples, still truncate to 4804.
    const double v = double(frames) * spf;
    const double w = std::floor(v + 0.5);
    if (std::fabs(v - w) <= 1e-9) return (long long)w;
    return (long long)v;
}

}  // namespace

// Fills the record with the sound of one video frame: one node for each entry heard, with its
// source start, gain and transition gains at both ends of the frame. Neighbours in a transition
// are added as in the visual version, but here the order is previous, next, current.
unsigned QBMediaPlayerPlayList::GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(
    unsigned F, QBMediaPlayerPlayListRenderInfoAudible* record)
{
    if (!valid_) return NotValid;
    if (!record) return BadArgument;
    record->Clear(true);
    std::lock_guard<std::mutex> g(audibleTracksMapLock_);
    unsigned nF = 0;
    double spf = 0;
    // The sample count is asked for frame F itself, because at some rates frames hold differing
    // numbers of samples. `spf` is the fractional average, used only to place trim points.
    if (unsigned s = Audible::GetNumAudioSamplesAtVideoFrame(playRate_, playScale_, audioSampleRate_, F, &nF)) return s;
    if (unsigned s = Audible::GetNumAudioSamplesPerVideoFrameReal(playRate_, playScale_, audioSampleRate_, &spf))
        return s;
    // Samples before playlist frame x: consecutive frames then tile the source exactly.
    auto before = [&](unsigned x) {
        unsigned n = 0;
        Audible::GetNumAudioSamplesInVideoSegment(playRate_, playScale_, audioSampleRate_, x, &n);
        return (long long)n;
    };
    // Silence is a subsection of the frame's full sample count that names no file. It is also the
    // starting state of every subsection `build` fills.
    auto silent = [&]() {
        ANode::Subsection sub;
        sub.frameCount = nF;
        sub.sampleRate = audioSampleRate_;
        return sub;
    };
    // Each subsection gets a node of its own. The record clears `n` when it takes the node, so the
    // delete frees only a refused one.
    auto pushNode = [&](const ANode::Subsection& sub) {
        auto* n = new ANode;
        n->subsections.push_back(sub);
        unsigned s = record->PushBackRenderInfoAudibleNode(&n, true);
        delete n;
        return s;
    };
    if (F >= totalPlayableFrames_) {
        record->SetPlayListFrameIndex(F);
        record->SetAudioFrameCount(nF);
        pushNode(silent());
        // Past the end the record still holds a full frame of silence, though the status is not
        // Success.
        return BadArgument;
    }
    record->SetPlayListFrameIndex(F);
    record->SetAudioFrameCount(nF);
    const long long atF = before(F);

    // One subsection of X; `first` is the source sample the frame starts at, `opacityFrames`
    // the frames from X's source start its gain ramp and fade are read at.
    auto build = [&](Audible* x, long long first, double opacityFrames, double g0, double g1,
                     ANode::Subsection* sub) -> bool {
        *sub = silent();
        sub->transitionGainStart = g0;
        sub->transitionGainEnd = g1;
        const unsigned type = x->GetType();
        if (type != QBMediaPlayerPlayListEntry::TypeClipAudio && type != QBMediaPlayerPlayListEntry::TypeStandaloneAudio)
            return true;
        auto* file = dynamic_cast<QBMediaPlayerPlayListEntryAudibleFileBasedAudio*>(x);
        if (!file) return false;
        // An entry whose speed is not a constant one stays silent but still counts as built, so
        // the caller pushes it and goes on. A false return is kept for data that could not be
        // read.
        if (!file->RampedSpeedIsConstantUnitySpeed()) return true;
        unsigned total = 0;
        x->GetTotalNumPlayListFrames(playRate_, playScale_, &total);
        const double p = positionOn(opacityFrames, total);
        double gain = 1.0, v;
        if (file->GetFileName(&sub->fileName) || file->GetDataFormat(&sub->dataFormat) ||
            file->GetTrackIndex(&sub->trackIndex) || file->GetNormalizedMasterGain(&v))
            return false;
        // A clip whose file is missing keeps its place, gain and GUID in the record, but names no
        // file to open.
        if (file->FileMissing()) sub->fileName.clear();
        gain *= v;
        if (x->GetRampedGainValue(p, &v) == Success) gain *= v;
        if (x->GetFadeValue(playRate_, playScale_, p, &v) == Success) gain *= v;
        // Muting sets the gain to 0 and leaves the subsection in place, so the number of nodes
        // does not change with it.
        sub->gain = file->IsMuted() ? 0.0 : gain;
        sub->entryGUID = x->GetGUID();
        // The start can be negative when an incoming clip has less material before its in point
        // than the transition needs; it is then read from sample 0.
        sub->sourceStartFrame = unsigned(std::clamp(first, 0LL, (long long)0xFFFFFFFF));
        return true;
    };

    for (auto& [trackIndex, track] : audibleTracksMap_) {
        auto r = audibleTracksFastSearch_.find(trackIndex);
        unsigned i;
        if (r == audibleTracksFastSearch_.end() || !currentEntryAt(r->second, track, F, &i)) continue;
        Audible* E = track[i];
        const auto& items = r->second.entries;
        const unsigned S = items[i].startFrame, nP = items[i].playableFrames;
        unsigned tin = 0, nT = 0;
        // A track whose entry cannot report its length or trim is left out, and the remaining
        // tracks are still heard.
        if (E->GetTotalNumPlayListFrames(playRate_, playScale_, &nT) ||
            E->GetPlayListTrimPoints(playRate_, playScale_, &tin, nullptr))
            continue;
        const unsigned local = F - S;
        double eBack0 = 1, eBack1 = 1, eFront0 = 1, eFront1 = 1;
        bool ok = true;

        if (i > 0) {
            Audible* P = track[i - 1];
            ANode::Subsection sub;
            bool drawP = false;
            double f0 = 1, f1 = 1;
            P->LockTransition();
            if (auto* t = P->GetTransition()) {
                const unsigned tailE = tailIn(nP, E, playRate_, playScale_, t);
                if (local < tailE) {
                    const unsigned nPP = items[i - 1].playableFrames;
                    const unsigned headP = headIn(nPP, P, playRate_, playScale_, t);
                    const unsigned L = tailE + (nPP - headP);
                    const double q = double(nPP - headP) + local;
                    // Gains are taken at the start and at the end of the frame, so the level can
                    // ramp inside it. With L = 20 and q = 10 the ratios are 0.5 and 0.55, and the
                    // next frame starts at 0.55, which leaves no step between frames.
                    t->GetGains(L ? q / L : 0.0, &f0, &eBack0);
                    t->GetGains(L ? (q + 1) / L : 0.0, &f1, &eBack1);
                    drawP = true;
                }
            }
            P->UnlockTransition();
            if (drawP) {
                unsigned pin = 0;
                P->GetPlayListTrimPoints(playRate_, playScale_, &pin, nullptr);
                // The distance from the previous entry's start is a difference of two cumulative
                // sample counts, not frames times `spf`. Each frame therefore starts at the sample
                // where the one before it ended.
                const long long first = snappedSamples(pin, spf) + atF - before(items[i - 1].startFrame);
                // A nonzero status from the push counts as a failure, just like a false from
                // `build`.
                ok = build(P, first, double(F - items[i - 1].startFrame) + pin, f0, f1, &sub) && !pushNode(sub);
            }
        }
        // A failure ends the loop over the tracks. The nodes pushed before it stay in the record
        // and the function still returns Success.
        if (!ok) break;

        E->LockTransition();
        Audible* N = nullptr;
        double b0 = 1, b1 = 1;
        if (auto* t = E->GetTransition()) {
            const unsigned headE = headIn(nP, E, playRate_, playScale_, t);
            if (local >= headE && i + 1 < track.size()) {
                const unsigned tailN = tailIn(items[i + 1].playableFrames, track[i + 1], playRate_, playScale_, t);
                const unsigned L = (nP - headE) + tailN;
                t->GetGains(L ? double(local - headE) / L : 0.0, &eFront0, &b0);
                t->GetGains(L ? double(local + 1 - headE) / L : 0.0, &eFront1, &b1);
                N = track[i + 1];
            }
        }
        E->UnlockTransition();
        if (N) {
            unsigned nin = 0;
            N->GetPlayListTrimPoints(playRate_, playScale_, &nin, nullptr);
            // N plays the material before its in point while E ends.
            const long long first = snappedSamples(nin, spf) - (before(S + nP) - atF);
            // Only the ramps and fades are read at this position, held at 0 or above. With an in
            // point of 30, nP = 100 and local frame 90 it is 20.
            const long long pos = std::max(0LL, (long long)nin - (long long)(nP - local));
            ANode::Subsection sub;
            if (!build(N, first, double(pos), b0, b1, &sub) || pushNode(sub)) break;
        }
        ANode::Subsection sub;
        const long long first = snappedSamples(tin, spf) + atF - before(S);
        // The current entry comes last, its gain the product of both transitions' shares, since a
        // short entry may be fading in and out within the same frame. Outside a transition both
        // factors are 1.
        if (!build(E, first, double(local) + tin, eFront0 * eBack0, eFront1 * eBack1, &sub) || pushNode(sub)) break;
    }
    // A frame with nothing on any track still gets one silent node, so a successful call leaves no
    // record empty.
    if (record->NodesUnsynced().empty()) pushNode(silent());
    return Success;
}

unsigned QBMediaPlayerPlayList::GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndexAndAudioTrackIndex(
    unsigned, unsigned, QBMediaPlayerPlayListRenderInfoAudible*)
{
    return Unsupported;
}

// ---- Hit testing titles ----

unsigned QBMediaPlayerPlayList::GetClickSelectableEntryVisual(double x, double y,
                                                              unsigned requirements,
                                                              Visual* current, Visual** result)
{
    if (!valid_) return NotValid;
    const unsigned r = requirements;  // a render-requirements value
    // Accepted values are 2, 8, 16 and the single powers of two from 32 to 16384. For 64, 64 & 63
    // is 0 and it passes; 48 & 47 is 32, so a mix of bits is refused.
    const bool single = r == 2 || r == 8 || r == 16;
    const bool display = r >= 32 && r <= 16384 && (r & (r - 1)) == 0;
    if (!result || !(single || display)) return BadArgument;
    unsigned head = 0;
    GetFrameIndexPlayHeadLocation(&head);
    QBMediaPlayerPlayListRenderInfoVisualCollisionDetection record;
    // The play-head frame is built as a collision record, so hit testing uses the same placement,
    // parallax and transitions as the picture. The call takes the track lock itself, so it must
    // not be held here.
    if (unsigned s = GetFrameIndexRenderInfo(head, &record)) return s;
    // `x` and `y` are fractions of the frame size, cut to whole pixels: 0.3337 of 1920 is 640.7
    // and becomes 640.
    const double px = double(unsigned(frameWidth_ * x)), py = double(unsigned(frameHeight_ * y));
    std::vector<Visual*> hits;
    const auto& nodes = record.NodesUnsynced();
    // Walking the nodes backwards puts the titles pushed last at the front of `hits`.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        auto* title = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeTitleCollisionDetection*>(*it);
        if (!title || !title->entry) continue;
        QBMediaPlayerTextRenderer renderer(title->stringAttribute.AtRes(QBMediaPlayerEnums::ResolutionFull));
        unsigned w = 0, h = 0, widest = 0, baseline = 0;
        int ox = 0, oy = 0, bearing = 0, reserved = 0;
        if (renderer.ComputeBoundingBox(title->titleText, &w, &h, &widest, &baseline, &ox, &oy, &bearing, &reserved))
            continue;
        const double width = double(widest) * title->scaleX, height = double(baseline) * title->scaleY;
        const double left = double(ox + bearing) + title->originX;
        const double top = title->originY;
        auto inside = [&](double l) { return px >= l && px <= l + width && py >= top && py <= top + height; };
        bool hit;
        // With the left edge at 100, a parallax of 10 and a width of 200, value 8 tests 90 to 290
        // and value 16 tests 110 to 310. The other values accept a point in either box.
        if (r == 8) hit = inside(left - title->parallax);
        else if (r == 16) hit = inside(left + title->parallax);
        else hit = inside(left - title->parallax) || inside(left + title->parallax);
        if (hit) hits.push_back(title->entry);
    }
    *result = nullptr;
    // Repeated clicks step through overlapping titles: passing the last result as `current` gives
    // the next one in `hits`. After the last title, or when `current` is not under the point, the
    // search does not wrap round; it returns Failed with a null result.
    size_t from = 0;
    if (current) {
        auto it = std::find(hits.begin(), hits.end(), current);
        from = it == hits.end() ? hits.size() : size_t(it - hits.begin()) + 1;
    }
    if (from >= hits.size()) return Failed;
    *result = hits[from];
    return Success;
}
