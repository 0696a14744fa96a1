#include "engine/playlist/QBMediaPlayerStoryboardStyleTransitions.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerStatus.h"

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace QBMediaPlayerStatus;
using Entry = QBMediaPlayerPlayListEntry;

namespace {

bool unit(double v) { return v >= 0.0 && v <= 1.0; }

struct Pts {
    double in = 0, out = 1, userIn = 0, userOut = 1;
};

Pts pointsOf(Entry* e)
{
    Pts p;
    e->GetNormalizedPointIn(&p.in);
    e->GetNormalizedPointOut(&p.out);
    e->GetNormalizedPointInNonStoryboardStyleTransitionAbstracted(&p.userIn);
    e->GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&p.userOut);
    return p;
}

// Holds an entry's transition lock for a scope (visual before audible, as callers order them).
template <class E>
struct TransitionLock {
    explicit TransitionLock(E* e) : e_(e)
    {
        if (e_) e_->LockTransition();
    }
    ~TransitionLock()
    {
        if (e_) e_->UnlockTransition();
    }
    E* e_;
};

template <class E>
bool positions(E* e, double* start, double* end)
{
    if (!e) return false;
    TransitionLock<E> g(e);
    auto* t = e->GetTransition();
    if (!t) return false;
    t->GetFrontEntryNormalizedTransitionStart(start);
    t->GetBackEntryNormalizedTransitionEnd(end);
    return true;
}

// Sets what is given (negative: leave) on the entry's transition, when it holds one.
template <class E>
void setPositions(E* e, double start, double end)
{
    if (!e) return;
    TransitionLock<E> g(e);
    auto* t = e->GetTransition();
    if (!t) return;
    if (start >= 0) t->SetFrontEntryNormalizedTransitionStart(start);
    if (end >= 0) t->SetBackEntryNormalizedTransitionEnd(end);
}

// Whether the effective point out (or in) of `e` may become p.
bool outFits(Entry* e, double p)
{
    if (!e) return true;
    const Pts q = pointsOf(e);
    return unit(p) && p >= q.in && p >= q.userIn;
}
bool inFits(Entry* e, double p)
{
    if (!e) return true;
    const Pts q = pointsOf(e);
    return unit(p) && p <= q.out && p <= q.userOut;
}
bool userOutFits(Entry* e, double p)
{
    if (!e) return true;
    const Pts q = pointsOf(e);
    return unit(p) && p >= q.in && p >= q.userIn;
}
bool userInFits(Entry* e, double p)
{
    if (!e) return true;
    const Pts q = pointsOf(e);
    return unit(p) && p <= q.out && p <= q.userOut;
}

// The figures of steps b to e of adding: the room on both sides and the region in whole frames
// of the playlist. The front clip hides `hidden` frames (shown over the back clip's first ones)
// and the back clip `hiddenBack` (shown under the front clip's last ones): each clip keeps every
// frame its cut shows, overlapped by the other for frames = hidden + hiddenBack.
struct AddPlan {
    Pts v, vb;
    double nV = 0, nVb = 0;
    double b = 0, f = 0;
    bool pHas = false, vbHas = false;
    unsigned frames = 0, hidden = 0, hiddenBack = 0;
};

// Whole frames of a span that is a hair short of them by rounding of its points.
double wholeFramesIn(double frames)
{
    return std::floor(frames + 1e-6);
}

unsigned planAdd(const QBMediaPlayerStoryboardStyleCut& c, bool lessOneFrame, AddPlan* p)
{
    if (!c.front || !c.frontAudible) return BadArgument;
    if (!c.back || !c.backAudible) return Failed;
    if (c.playScale == 0 || c.playRate == 0) return BadArgument;
    unsigned n = 0, nb = 0;
    if (unsigned s = c.front->GetTotalNumFrames(c.playRate, c.playScale, &n)) return s;
    if (unsigned s = c.back->GetTotalNumFrames(c.playRate, c.playScale, &nb)) return s;
    if (n == 0 || nb == 0) return Failed;
    p->nV = n;
    p->nVb = nb;
    p->v = pointsOf(c.front);
    p->vb = pointsOf(c.back);
    double unused;
    p->pHas = positions(c.previous, &unused, &p->b);
    if (!p->pHas) p->b = 0;
    p->vbHas = positions(c.back, &p->f, &unused);
    const double sV = p->v.in + p->b * (p->v.out - p->v.in);
    const double eVb = p->vbHas && p->f != 0 ? p->vb.in + p->f * (p->vb.out - p->vb.in) : p->vb.out;
    // One second in whole frames (30 at 29.97): a region of fractional frames rounds one way in
    // one clip and the other way in the next, and a clip then shows a frame twice or not at all.
    const double second = QBMediaPlayerMath::NearestCount(double(c.playScale) / c.playRate);
    double frames = second - (lessOneFrame ? 1.0 : 0.0);
    // Each side keeps at least one frame of its own beside the region.
    const double roomV = wholeFramesIn((p->v.out - sV) * p->nV) - 1.0;
    const double roomVb = wholeFramesIn((eVb - p->vb.in) * p->nVb) - 1.0;
    frames = std::min({frames, roomV, roomVb});
    if (frames < 2.0) return Failed;
    p->frames = unsigned(frames);
    p->hidden = p->frames / 2;
    p->hiddenBack = p->frames - p->hidden;
    return Success;
}

}  // namespace

unsigned QBMediaPlayerStoryboardStyleTransitions::AddDefault(const QBMediaPlayerStoryboardStyleCut& c)
{
    if (!c.front || !c.frontAudible) return BadArgument;
    if (c.front->HasTransition() || c.frontAudible->HasTransition()) return Refused;
    AddPlan p;
    if (unsigned s = planAdd(c, false, &p)) return s;

    const double newOut = p.v.out - p.hidden / p.nV;
    const double newIn = p.vb.in + p.hiddenBack / p.nVb;
    // The region covers as many of the front clip's frames as the back clip hides, and as many
    // of the back clip's as the front clip hides.
    const double frontStart = 1.0 - p.hiddenBack / ((newOut - p.v.in) * p.nV);
    const double backEnd = p.hidden / ((p.vb.out - newIn) * p.nVb);
    const double nextStart =
        p.vbHas ? ((p.vb.out - p.vb.in) * p.f + p.vb.in - newIn) / (p.vb.out - newIn) : -1.0;
    const double prevEnd = p.pHas ? (p.v.out - p.v.in) * p.b / (newOut - p.v.in) : -1.0;
    // Everything is checked before anything changes.
    if (!outFits(c.front, newOut) || !outFits(c.frontAudible, newOut) || !inFits(c.back, newIn) ||
        !inFits(c.backAudible, newIn) || !unit(frontStart) || !unit(backEnd) || (p.vbHas && !unit(nextStart)) ||
        (p.pHas && !unit(prevEnd)))
        return Failed;

    QBMediaPlayerPlayListEntryTransitionVisualDissolve visual;
    QBMediaPlayerPlayListEntryTransitionAudibleDissolve audible;
    visual.SetFrontEntryNormalizedTransitionStart(frontStart);
    visual.SetBackEntryNormalizedTransitionEnd(backEnd);
    audible.SetFrontEntryNormalizedTransitionStart(frontStart);
    audible.SetBackEntryNormalizedTransitionEnd(backEnd);
    if (unsigned s = c.front->SetTransition(&visual)) return s;
    if (unsigned s = c.frontAudible->SetTransition(&audible)) {
        c.front->SetTransition(nullptr);
        return s;
    }
    c.front->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(newOut);
    c.frontAudible->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(newOut);
    c.back->SetNormalizedPointInStoryboardStyleTransitionAbstracted(newIn);
    c.backAudible->SetNormalizedPointInStoryboardStyleTransitionAbstracted(newIn);
    if (p.vbHas) {
        setPositions(c.back, nextStart, -1);
        setPositions(c.backAudible, nextStart, -1);
    }
    if (p.pHas) {
        setPositions(c.previous, -1, prevEnd);
        setPositions(c.previousAudible, -1, prevEnd);
    }
    return Success;
}

bool QBMediaPlayerStoryboardStyleTransitions::SpaceAvailable(const QBMediaPlayerStoryboardStyleCut& c)
{
    if (!c.front || !c.frontAudible) return false;
    if (c.front->HasTransition() || c.frontAudible->HasTransition()) return true;
    AddPlan p;
    return planAdd(c, true, &p) == Success;
}

unsigned QBMediaPlayerStoryboardStyleTransitions::SpaceAvailableFrames(const QBMediaPlayerStoryboardStyleCut& c,
                                                                       unsigned* frames)
{
    if (!c.front || !frames) return BadArgument;
    if (!c.back) return Failed;
    double fs, be;
    if (!positions(c.front, &fs, &be)) return Failed;
    unsigned n = 0, nb = 0;
    if (unsigned s = c.front->GetTotalNumFrames(c.playRate, c.playScale, &n)) return s;
    if (unsigned s = c.back->GetTotalNumFrames(c.playRate, c.playScale, &nb)) return s;
    const Pts v = pointsOf(c.front), vb = pointsOf(c.back);
    double b = 0, f = 0, unused;
    if (!positions(c.previous, &unused, &b)) b = 0;
    const bool vbHas = positions(c.back, &f, &unused);
    const double sV = v.in + b * (v.out - v.in);
    const double eVb = vbHas && f != 0 ? vb.in + f * (vb.out - vb.in) : vb.out;
    const double room = (v.userOut - std::min(v.userOut, sV)) * n + (eVb - std::min(vb.userIn, eVb)) * nb;
    *frames = room > 0 ? unsigned(std::min(room, 4294967295.0)) : 0;
    return Success;
}

unsigned QBMediaPlayerStoryboardStyleTransitions::SetDuration(const QBMediaPlayerStoryboardStyleCut& c, unsigned D,
                                                              bool clamp)
{
    if (D == 0) return BadArgument;
    if (D == 1) {
        if (!clamp) return BadArgument;
        D = 2;
    }
    if (!c.front || !c.back) return BadArgument;
    double fsV, beV;
    // Nothing to resize: answered as a failure, not as success.
    if (!positions(c.front, &fsV, &beV)) return Failed;
    unsigned nI = 0, nbI = 0;
    if (unsigned s = c.front->GetTotalNumFrames(c.playRate, c.playScale, &nI)) return s;
    if (unsigned s = c.back->GetTotalNumFrames(c.playRate, c.playScale, &nbI)) return s;
    const double n = nI, nb = nbI;
    const Pts v = pointsOf(c.front), vb = pointsOf(c.back);
    double bP = 0, fVb = 0, unused;
    const bool pHas = positions(c.previous, &unused, &bP);
    const bool vbHas = positions(c.back, &fVb, &unused);
    // The neighbouring transitions keep their places: where the previous one's region ends in
    // this clip and where the next one's starts in the back clip.
    double sP = v.userIn;
    if (pHas) sP = v.in + (v.out - v.in) * bP;
    double eN = vb.userOut;
    if (vbHas) eN = vb.in + (vb.out - vb.in) * fVb;
    const double roomReal = std::min((eN - vb.userIn) * nb, (v.userOut - sP) * n);
    const unsigned room = roomReal > 0 ? unsigned(std::min(std::trunc(roomReal + 1e-6), 4294967295.0)) : 0;
    if (D > room) {
        if (!clamp) return BadArgument;
        D = room;
    }
    // The front clip hides h frames and the back clip r; the region covers r frames of the front
    // clip and h of the back one, so each shows every frame of its cut once.
    const unsigned h = D / 2, r = D - h;
    auto per = [](double frames, double count) { return count == 0 ? 0.0 : frames / count; };
    const double inV = v.in;
    const double outV = v.userOut - per(h, n);
    const double inVb = vb.userIn + per(r, nb);
    const double spanV = (outV - inV) * n, spanVb = (vb.out - inVb) * nb;
    const double frontStartV = 1.0 - per(r, spanV);
    const double backEndP = per((sP - inV) * n, spanV);
    const double backEndV = per(h, spanVb);
    const double frontStartVb = 1.0 - per((vb.out - eN) * nb, spanVb);
    for (double x : {frontStartV, backEndP, backEndV, frontStartVb})
        if (!unit(x)) return Failed;
    if (inV > outV || !unit(inV) || !unit(outV) || !inFits(c.back, inVb) || !inFits(c.backAudible, inVb))
        return Failed;

    if (pHas) {
        setPositions(c.previous, -1, backEndP);
        setPositions(c.previousAudible, -1, backEndP);
    }
    for (Entry* e : {static_cast<Entry*>(c.front), static_cast<Entry*>(c.frontAudible)}) {
        if (!e) continue;
        // Out first when it grows, in first otherwise, so the two points never cross on the way.
        double oldIn;
        e->GetNormalizedPointIn(&oldIn);
        if (outV >= oldIn) {
            e->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(outV);
            e->SetNormalizedPointInStoryboardStyleTransitionAbstracted(inV);
        } else {
            e->SetNormalizedPointInStoryboardStyleTransitionAbstracted(inV);
            e->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(outV);
        }
    }
    setPositions(c.front, frontStartV, backEndV);
    setPositions(c.frontAudible, frontStartV, backEndV);
    c.back->SetNormalizedPointInStoryboardStyleTransitionAbstracted(inVb);
    if (c.backAudible) c.backAudible->SetNormalizedPointInStoryboardStyleTransitionAbstracted(inVb);
    setPositions(c.back, frontStartVb, -1);
    setPositions(c.backAudible, frontStartVb, -1);
    return Success;
}

unsigned QBMediaPlayerStoryboardStyleTransitions::Remove(const QBMediaPlayerStoryboardStyleCut& c)
{
    if (!c.front || !c.frontAudible) return BadArgument;
    const bool vHas = c.front->HasTransition(), aHas = c.frontAudible->HasTransition();
    if (!vHas && !aHas) return Success;
    if (!c.back) return Failed;
    if (!vHas) return c.frontAudible->SetTransition(nullptr);  // nothing visual to give back
    const Pts v = pointsOf(c.front), vb = pointsOf(c.back);
    // Each clip gets back the frames it hid, which lie between its effective and its user point;
    // the region's share of it need not be the same number of frames.
    const double restoredOut = std::min(1.0, v.userOut);
    const double restoredIn = std::max(0.0, vb.userIn);
    double f = 0, b = 0, unused;
    const bool vbHas = positions(c.back, &f, &unused);
    const bool pHas = positions(c.previous, &unused, &b);
    const double nextStart = vbHas ? ((vb.out - vb.in) * f + vb.in - restoredIn) / (vb.out - restoredIn) : -1;
    const double prevEnd = pHas ? (v.out - v.in) * b / (restoredOut - v.in) : -1;
    if (!userOutFits(c.front, restoredOut) || !userOutFits(c.frontAudible, restoredOut) ||
        !userInFits(c.back, restoredIn) || !userInFits(c.backAudible, restoredIn) || (vbHas && !unit(nextStart)) ||
        (pHas && !unit(prevEnd)))
        return Failed;

    c.front->SetTransition(nullptr);
    c.frontAudible->SetTransition(nullptr);
    c.front->SetNormalizedPointOut(restoredOut);
    c.frontAudible->SetNormalizedPointOut(restoredOut);
    c.back->SetNormalizedPointIn(restoredIn);
    if (c.backAudible) c.backAudible->SetNormalizedPointIn(restoredIn);
    if (vbHas) {
        setPositions(c.back, nextStart, -1);
        setPositions(c.backAudible, nextStart, -1);
    }
    if (pHas) {
        setPositions(c.previous, -1, prevEnd);
        setPositions(c.previousAudible, -1, prevEnd);
    }
    return Success;
}
