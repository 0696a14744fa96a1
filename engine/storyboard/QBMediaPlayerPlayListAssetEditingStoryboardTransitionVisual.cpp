// The editor of the transition between two storyboard entries: its duration, its visual and
// audible kinds with their control points, the reflection of the original entries into the
// preview playlist, and the link to the original playlist's play head, in sections in that order.
// The duration section is the largest: a change moves the points of both entries and their
// transitions at once, and a refused write must put every one of them back.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "engine/storyboard/QBMediaPlayerStoryboardEditingHelpers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerStoryboardEditing;
using TransitionEditor = QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual;
using Entry = QBMediaPlayerPlayListEntry;
using VisualKind = QBMediaPlayerPlayListEntryTransitionVisual;
using AudibleKind = QBMediaPlayerPlayListEntryTransitionAudible;

namespace {

// Sets an entry's abstracted points in the order the entry accepts: moving both past each
// other's old place must not be refused half-way.
unsigned setAbstracted(Entry* e, double in, double out)
{
    // The in point goes first and the out point follows if it was accepted. Otherwise the out
    // point moves first to make room and the in point is tried again. Going from 0.1..0.3 to
    // 0.5..0.8, an in of 0.5 lies past the old out of 0.3, so the out has to reach 0.8 first.
    if (e->SetNormalizedPointInStoryboardStyleTransitionAbstracted(in) == Success)
        return e->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(out);
    if (unsigned s = e->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(out)) return s;
    return e->SetNormalizedPointInStoryboardStyleTransitionAbstracted(in);
}

// The same for the raw and abstracted points together.
unsigned setPoints(Entry* e, double in, double out)
{
    // Opening the entry to its full range 0..1 first means that neither final value is compared
    // with a leftover of the old pair. A refusal on the way returns at once and leaves the entry
    // at whatever was written so far.
    if (unsigned s = e->SetNormalizedPointIn(0.0)) return s;
    if (unsigned s = e->SetNormalizedPointOut(1.0)) return s;
    if (unsigned s = e->SetNormalizedPointIn(in)) return s;
    return e->SetNormalizedPointOut(out);
}

// Brings the visual and audible transitions down to their common base, so that shares can be read
// and written without regard to the entry's kind. A null entry gives a null transition, which lets
// callers pass a missing previous entry unchecked.
template <class E>
QBMediaPlayerPlayListEntryTransition* heldTransition(E* e)
{
    return e ? static_cast<QBMediaPlayerPlayListEntryTransition*>(e->GetTransition()) : nullptr;
}

// What a duration change may touch, kept so that a refused write puts every entry back: a
// transition's shares are only sound when both pairs and their transitions agree.
class EntryStates {
public:
    // Called with the entries' transition locks held.
    template <class E>
    void Keep(E* e)
    {
        // The previous pair may be missing, so a null entry is ignored rather than stored.
        if (!e) return;
        State s;
        s.entry = e;
        e->GetNormalizedPointIn(&s.in);
        e->GetNormalizedPointOut(&s.out);
        s.transition = heldTransition(e);
        // An entry without a transition is kept with its points alone, and Restore then leaves its
        // shares out.
        if (s.transition) {
            s.transition->GetFrontEntryNormalizedTransitionStart(&s.front);
            s.transition->GetBackEntryNormalizedTransitionEnd(&s.back);
        }
        states_.push_back(s);
    }
    // Writes the kept values back in the order they were kept, points before shares. Individual
    // refusals are not reported: the caller already holds the status of the write that failed. It
    // must run under the same transition locks as Keep.
    void Restore()
    {
        for (const State& s : states_) {
            setAbstracted(s.entry, s.in, s.out);
            if (s.transition) {
                s.transition->SetFrontEntryNormalizedTransitionStart(s.front);
                s.transition->SetBackEntryNormalizedTransitionEnd(s.back);
            }
        }
    }

private:
    // The defaults describe a whole entry with no transition: the points span 0..1, a front start
    // of 1 lies at the entry's end and a back end of 0 at its beginning.
    struct State {
        Entry* entry = nullptr;
        QBMediaPlayerPlayListEntryTransition* transition = nullptr;
        double in = 0.0, out = 1.0, front = 1.0, back = 0.0;
    };
    std::vector<State> states_;
};

// One entry's geometry, as fractions of its T frames. inR and outR are the raw points; inA and
// outA are the abstracted ones, which lie in the middle of the transitions. T is a double so that
// the divisions by it further down are not integer divisions.
struct Points {
    double inR = 0.0, outR = 1.0, inA = 0.0, outA = 1.0;
    double T = 0.0;
};

// Only the frame count reports a status. On failure T stays 0 or unreliable while the points are
// still filled in, so callers check the status before they use the result.
Points pointsOf(QBMediaPlayerPlayListEntryVisual* v, unsigned rate, unsigned scale, unsigned* status)
{
    Points p;
    unsigned total = 0;
    *status = v->GetTotalNumFrames(rate, scale, &total);
    p.T = total;
    p.inR = rawIn(v);
    p.outR = rawOut(v);
    v->GetNormalizedPointIn(&p.inA);
    v->GetNormalizedPointOut(&p.outA);
    return p;
}

}  // namespace

TransitionEditor::QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual()
{
    transitionValid_ = QBMediaPlayerPlayListAssetEditingStoryboard::IsValid();
}

// Builds the preview playlist from the front and next pairs, stores the link and reflects the
// storyboard once. Any failure gives nullptr; on success the caller owns the returned editor. The
// previous pair is only checked here, since the neighbours are looked up again whenever they are
// needed.
TransitionEditor* TransitionEditor::Create(QBMediaPlayerPlayListExtractable* original, Visual* visualPrevious,
                                           Audible* audiblePrevious, Visual* frontVisual, Audible* frontAudible,
                                           Visual* nextVisual, Audible* nextAudible)
{
    if (!original || !frontVisual || !frontAudible || !nextVisual || !nextAudible) return nullptr;
    if (!frontVisual->HasTransition() || !frontAudible->HasTransition()) return nullptr;
    // The previous pair may be absent, as before the first storyboard entry, but never by half:
    // the duration code later moves picture and sound together.
    if ((visualPrevious == nullptr) != (audiblePrevious == nullptr)) return nullptr;
    // A pair counts only when the original itself names this very audible entry as the one
    // attached to the visual entry.
    auto attachedTo = [&](Entry* v, Entry* a) {
        Entry* found = nullptr;
        return original->GetAttachedPlayListEntry(v, &found) == Success && found == a;
    };
    if (!attachedTo(frontVisual, frontAudible) || !attachedTo(nextVisual, nextAudible)) return nullptr;
    if (visualPrevious && !attachedTo(visualPrevious, audiblePrevious)) return nullptr;
    unsigned width = 0, height = 0, rate = 0, scale = 0, sampleRate = 0;
    double aspect = 1.0;
    if (original->GetFrameDimensions(&width, &height) || original->GetPlayRateAndScale(&rate, &scale) ||
        original->GetAudioSampleRate(&sampleRate) || original->GetPixelAspectRatio(&aspect))
        return nullptr;

    // The unique_ptr drops the half-built editor on every early return below; ownership leaves it
    // only at the final release.
    std::unique_ptr<TransitionEditor> editor(new (std::nothrow) TransitionEditor);
    if (!editor || !editor->IsValid()) return nullptr;
    if (Init(editor.get(), width, height, rate, scale, sampleRate, aspect)) return nullptr;
    Visual *previewFront = nullptr, *previewNext = nullptr;
    Audible *previewFrontAudible = nullptr, *previewNextAudible = nullptr;
    QBMediaPlayerPlayList* preview = editor.get();
    // The front pair becomes entry 0 and the next pair entry 1 of track 0. PreviewVisual and
    // PreviewAudible find them again by these indices.
    if (preview->SetPlayListEntryVisual(frontVisual, 0, 0, true, &previewFront) ||
        preview->SetPlayListEntryAudible(frontAudible, 0, 0, true, &previewFrontAudible) ||
        preview->SetPlayListEntryVisual(nextVisual, 0, 1, true, &previewNext) ||
        preview->SetPlayListEntryAudible(nextAudible, 0, 1, true, &previewNextAudible))
        return nullptr;
    if (!previewFront || !previewNext || !previewFrontAudible || !previewNextAudible) return nullptr;
    // The preview shows the cut alone: no transition after it, no ramps or fades on it.
    previewNext->SetTransition(nullptr);
    previewNextAudible->SetTransition(nullptr);
    for (Visual* v : {previewFront, previewNext}) {
        v->ClearRampedOpacity();
        v->ClearFade();
    }
    for (Audible* a : {previewFrontAudible, previewNextAudible}) {
        a->ClearRampedGain();
        a->ClearFade();
    }
    {
        // The scope ends before Reflect is called, because Reflect takes the link mutex itself.
        std::lock_guard<EditingMutex> g(editor->linkMutex_);
        editor->original_ = original;
        editor->frontVisual_ = frontVisual;
        editor->frontAudible_ = frontAudible;
        // A second set of pointers to the front pair, read by the transition lock calls, which do
        // not take the link mutex.
        editor->lockableVisual_ = frontVisual;
        editor->lockableAudible_ = frontAudible;
        editor->frontVisualGUID_ = frontVisual->GetGUID().Get();
        editor->frontAudibleGUID_ = frontAudible->GetGUID().Get();
    }
    const unsigned s = editor->Reflect(true);
    if (s) {
        // Not linked yet: dropped without telling the original, whose extraction is under way.
        std::lock_guard<EditingMutex> g(editor->linkMutex_);
        editor->original_ = nullptr;
        return nullptr;
    }
    return editor.release();
}

// Called with the link mutex held. The neighbours are asked for at each call instead of being
// stored, so a change in the storyboard's order is followed. A side without an entry, or an editor
// without a link, leaves null pointers that the caller must test.
TransitionEditor::Around TransitionEditor::Neighbours()
{
    Around a;
    QBMediaPlayerPlayListExtractable* original = original_;
    if (!original || !frontVisual_) return a;
    a.previousVisual = static_cast<Visual*>(original->EntryBeside(frontVisual_, -1));
    a.nextVisual = static_cast<Visual*>(original->EntryBeside(frontVisual_, 1));
    if (frontAudible_) {
        a.previousAudible = static_cast<Audible*>(original->EntryBeside(frontAudible_, -1));
        a.nextAudible = static_cast<Audible*>(original->EntryBeside(frontAudible_, 1));
    }
    return a;
}

TransitionEditor::Visual* TransitionEditor::PreviewVisual(unsigned index)
{
    // The map lock covers the look-up alone and is gone when the caller uses the entry, so callers
    // take the transition lock separately before they touch its transition.
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    return GetPlayListEntryVisual(0, index);
}

TransitionEditor::Audible* TransitionEditor::PreviewAudible(unsigned index)
{
    std::lock_guard<std::mutex> g(audibleTracksMapLock_);
    return GetPlayListEntryAudible(0, index);
}

// ---- Duration ----

unsigned TransitionEditor::SetDuration(double seconds, bool clamp)
{
    if (!IsValid()) return NotValid;
    if (!(seconds > 0.0)) return BadArgument;  // NaN too
    if (IsEditingEntryExtractedFromTemplateLockedPlayList()) return TemplateLocked;
    unsigned rate = 0, scale = 0;
    {
        // Held only while the rate is read, because the frame version called below takes the link
        // mutex itself.
        std::lock_guard<EditingMutex> g(linkMutex_);
        if (!original_ || original_->GetPlayRateAndScale(&rate, &scale) || scale == 0 || rate == 0) return Failed;
    }
    // One frame lasts rate / scale seconds, and the count is rounded to the nearest whole. With
    // rate 1001 and scale 30000 one second is 29.97 frames and becomes 30. A time under half a
    // frame becomes 0, which the frame version refuses.
    const double frames = std::floor(seconds * scale / rate + 0.5);
    // Converting a double beyond the range of unsigned is undefined, so huge values stop at
    // UINT_MAX and are then refused or clamped like any other length that is too long.
    return SetDuration(frames >= double(UINT_MAX) ? UINT_MAX : unsigned(frames), true, clamp);
}

unsigned TransitionEditor::GetDuration(double* seconds)
{
    if (!IsValid()) return NotValid;
    if (!seconds) return Success;
    unsigned frames = 0, rate = 0, scale = 0;
    // The frame version takes and releases the link mutex, so it runs before the mutex is taken
    // here for the rate.
    if (GetDuration(&frames)) return Failed;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        if (!original_ || original_->GetPlayRateAndScale(&rate, &scale) || scale == 0) return Failed;
    }
    *seconds = double(frames) * rate / scale;
    return Success;
}

unsigned TransitionEditor::GetMaximumDuration(double* seconds)
{
    if (!IsValid()) return NotValid;
    if (!seconds) return BadArgument;
    unsigned frames = 0, rate = 0, scale = 0;
    if (unsigned s = GetMaximumDuration(&frames)) return s;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        if (!original_ || original_->GetPlayRateAndScale(&rate, &scale) || scale == 0) return Failed;
    }
    // The current length is a lower bound of the answer, so a caller never sees a maximum shorter
    // than the transition it already has.
    double current = 0.0;
    if (unsigned s = GetDuration(&current)) return s;
    *seconds = std::max(double(frames) * rate / scale, current);
    return Success;
}

// The public entry to the work in SetDurationIn, with the one corrective pass allowed.
unsigned TransitionEditor::SetDuration(unsigned frames, bool keepAssociations, bool clamp)
{
    return SetDurationIn(frames, keepAssociations, clamp, true);
}

// Measures the room in both entries, splits n frames into two halves, moves the abstracted points
// to the middle of the transition and rewrites the shares of the three transitions involved.
// Shares are fractions of the span between an entry's abstracted points, so moving a point changes
// the meaning of the entry's other share, which must be recomputed as well.
unsigned TransitionEditor::SetDurationIn(unsigned n, bool keepAssociations, bool clamp, bool correct)
{
    if (!IsValid()) return NotValid;
    // Zero is refused in both modes. A single frame is refused too unless the caller allows
    // clamping, in which case it is raised to two.
    if (n == 0 || (n == 1 && !clamp)) return BadArgument;
    if (IsEditingEntryExtractedFromTemplateLockedPlayList()) return TemplateLocked;
    // With two frames or more, each of the two entries gets at least one whole frame as its half.
    n = std::max(n, 2u);

    // A unique_lock, because the mutex has to be let go for the corrective pass and for the final
    // Reflect, which both take it themselves.
    std::unique_lock<EditingMutex> g(linkMutex_);
    QBMediaPlayerPlayListExtractable* original = original_;
    if (!original || !frontVisual_ || !dynamic_cast<QBMediaPlayerPlayListStoryboard*>(original)) return Failed;
    unsigned track = 0, index = 0;
    if (unsigned s = original->GetTrackAndEntryIndicesFromInternalEntryAddress(frontVisual_, &track, &index, true))
        return s;
    bool snapshot = false;
    if (keepAssociations && track == 0) {
        // The secondary tracks' items keep their places relative to the storyboard track.
        const QBMediaPlayerPlayListEntryAssociationSnapShotPrimer primer{frontVisual_};
        // Taken before any point moves, since it has to record the places as they were. A failure
        // here can return directly, as nothing has been changed yet.
        if (unsigned s = original->CreateAssociationSnapShot(primer, 0, 0)) return s;
        snapshot = true;
    }

    unsigned status = Success;
    const Around around = Neighbours();
    Visual *fv = frontVisual_, *pv = around.previousVisual, *nv = around.nextVisual;
    Audible *fa = frontAudible_, *pa = around.previousAudible, *na = around.nextAudible;
    // From here on failures are carried in status instead of returned, so that the snapshot taken
    // above is still restored at the end.
    if (!fa || !nv || !na || (pv == nullptr) != (pa == nullptr)) status = Failed;
    if (status == Success) {
        // Held to the end of this block, so that measuring, writing and a possible Restore happen
        // as one step for anyone else who locks these transitions.
        TransitionLocks locks{fv, fa, pv, pa, nv, na};
        unsigned rate = 0, scale = 0;
        status = original->GetPlayRateAndScale(&rate, &scale);
        Points front, prev, next;
        // Only the visual entries are measured. Their audible partners later receive the same
        // fractions, which keeps picture and sound cut at the same place.
        if (status == Success) front = pointsOf(fv, rate, scale, &status);
        if (status == Success && pv) prev = pointsOf(pv, rate, scale, &status);
        if (status == Success) next = pointsOf(nv, rate, scale, &status);
        QBMediaPlayerPlayListEntryTransition* tf = heldTransition(fv);
        QBMediaPlayerPlayListEntryTransition* tp = heldTransition(pv);
        QBMediaPlayerPlayListEntryTransition* tn = heldTransition(nv);
        if (status == Success && !tf) status = Failed;
        if (status == Success) {
            // These values stand for no transition on that side: the incoming one ends at the
            // front entry's start, the outgoing one begins at the next entry's end.
            double eP = 0.0, fN = 1.0;
            if (tp) tp->GetBackEntryNormalizedTransitionEnd(&eP);
            if (tn) tn->GetFrontEntryNormalizedTransitionStart(&fN);
            // Where the incoming transition ends in the front entry, and where the next
            // entry's own transition begins.
            const double F0 = tp ? front.inA + (front.outA - front.inA) * eP : front.inR;
            const double W0 = tn ? next.inA + (next.outA - next.inA) * fN : next.outR;
            // Half the incoming transition in frames, the distance of the abstracted in point from
            // the raw one. The frames are cut to a whole number before halving: 0.125 of 200
            // frames is 25, and J is 12.5. It stays the same whatever n is.
            const double J = tp ? std::trunc((F0 - front.inR) * front.T) * 0.5 : 0.0;
            // The same for the next entry's own transition, measured back from its raw out point.
            const double I = tn ? std::trunc(next.T * (next.outR - W0)) * 0.5 : 0.0;
            // The overlap uses n frames of each entry, so the shorter supply decides: the front
            // entry from the end of its incoming transition to its raw out, the next entry from
            // its raw in to the start of its own transition. Overlapping transitions give a
            // negative value, which counts as no room.
            const double roomReal = std::trunc(std::min((front.outR - F0) * front.T, (W0 - next.inR) * next.T));
            const unsigned room = roomReal > 0 ? unsigned(roomReal) : 0;
            if (n > room) {
                // A length beyond the room is cut to it only when the caller allows clamping, and
                // even then two frames must be left.
                if (!clamp || room < 2) status = BadArgument;
                else n = room;
            }
            if (status == Success) {
                // Integer division gives the odd frame to the next entry: 25 frames become 12 in
                // the front entry and 13 in the next one.
                const double hLo = n / 2, hHi = n - n / 2;
                const double fIn = front.inR + (front.T ? J / front.T : 0.0);
                // The abstracted out point is pulled back from the raw one by the front half. With
                // a raw out of 1.0, 100 frames and n = 20 it lands at 0.9. An entry without frames
                // keeps its raw point, which avoids a division by zero.
                const double fOut = front.outR - (front.T ? hLo / front.T : 0.0);
                const double nIn = next.inR + (next.T ? hHi / next.T : 0.0);
                // The front entry's new length in frames between its abstracted points, the base
                // of both of its shares.
                const double span = (fOut - fIn) * front.T;
                // The incoming transition keeps its J frames, but as a share of a span that has
                // just changed length. Leaving the old share would silently stretch or shrink that
                // transition.
                const double newEP = span ? J / span : 0.0;
                // With 90 frames between the points and a front half of 10, the transition starts
                // at 1 - 10/90, about 0.889.
                const double newF = span ? 1.0 - hLo / span : 1.0;
                // The next entry's abstracted out point does not move, so its span changes only
                // through the new in point.
                const double nspan = (next.outA - nIn) * next.T;
                const double newE = nspan ? hHi / nspan : 0.0;
                const double newFN = nspan ? 1.0 - I / nspan : 1.0;

                // Filled before the first write and after all measuring, so it holds the state
                // that a refused write has to return to.
                EntryStates before;
                for (Entry* e : {static_cast<Entry*>(fv), static_cast<Entry*>(fa), static_cast<Entry*>(pv),
                                 static_cast<Entry*>(pa), static_cast<Entry*>(nv), static_cast<Entry*>(na)})
                    if (e) {
                        if (Entry::IsVisualEntry(e)) before.Keep(static_cast<Visual*>(e));
                        else before.Keep(static_cast<Audible*>(e));
                    }
                // Stops at the first refusal and returns its status. What was written up to then
                // is undone by Restore below, not here.
                auto write = [&]() -> unsigned {
                    // The previous pair's points stay where they are; only the back end of its
                    // transition, which lies in the front entry, is rewritten.
                    for (Entry* e : {static_cast<Entry*>(pv), static_cast<Entry*>(pa)}) {
                        if (!e) continue;
                        auto* t = Entry::IsVisualEntry(e) ? heldTransition(static_cast<Visual*>(e))
                                                          : heldTransition(static_cast<Audible*>(e));
                        if (t)
                            if (unsigned s = t->SetBackEntryNormalizedTransitionEnd(clamp01(newEP))) return s;
                    }
                    for (Entry* e : {static_cast<Entry*>(fv), static_cast<Entry*>(fa)}) {
                        // The fractions are clamped because rounding in the divisions can carry
                        // them slightly outside 0..1.
                        if (unsigned s = setAbstracted(e, clamp01(fIn), clamp01(fOut))) return s;
                        auto* t = Entry::IsVisualEntry(e) ? heldTransition(static_cast<Visual*>(e))
                                                          : heldTransition(static_cast<Audible*>(e));
                        if (!t) return Failed;  // the pair must share the transition
                        if (unsigned s = t->SetFrontEntryNormalizedTransitionStart(clamp01(newF))) return s;
                        if (unsigned s = t->SetBackEntryNormalizedTransitionEnd(clamp01(newE))) return s;
                    }
                    for (Entry* e : {static_cast<Entry*>(nv), static_cast<Entry*>(na)}) {
                        // Each entry of the pair keeps its own out point. It is read back and
                        // written again only because setAbstracted sets both points together.
                        double out = 1.0;
                        e->GetNormalizedPointOut(&out);
                        if (unsigned s = setAbstracted(e, clamp01(nIn), out)) return s;
                        auto* t = Entry::IsVisualEntry(e) ? heldTransition(static_cast<Visual*>(e))
                                                          : heldTransition(static_cast<Audible*>(e));
                        // The next pair may have no transition of its own, unlike the front pair,
                        // where a missing one is an error.
                        if (t)
                            if (unsigned s = t->SetFrontEntryNormalizedTransitionStart(clamp01(newFN))) return s;
                    }
                    return Success;
                };
                status = write();
                // Runs while the transition locks are still held, so the half-written state does
                // not become visible to other holders of those locks.
                if (status != Success) before.Restore();
            }
        }
    }

    if (status == Success && keepAssociations && correct) {
        // The halves are whole frames of two different entries: one corrective call cancels
        // the rounding of the shares.
        g.unlock();
        unsigned result = 0;
        // Asks for the same distance on the other side of the target: with 24 wanted and 23
        // measured, the second call asks for 25. The test 2 * n > result keeps the unsigned
        // subtraction from wrapping. The inner call passes false for the correction, so it cannot
        // recurse further, and its status is not taken over.
        if (GetDuration(&result) == Success && result != n && 2 * n > result)
            SetDurationIn(2 * n - result, false, clamp, false);
        // The link may have been dropped while the mutex was free, so the original is read again
        // instead of using the earlier pointer.
        g.lock();
        original = original_;
    }

    // The parse and the restoring of associations also run after a failure, and the first error is
    // the one reported.
    if (original) {
        if (unsigned s = original->ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true); s && !status)
            status = s;
        if (snapshot)
            if (unsigned s = original->RestoreAssociations(); s && !status) status = s;
    }
    // Reflect locks the link mutex itself. It also runs after a failure, which brings the preview
    // back in line with the restored entries.
    g.unlock();
    if (unsigned s = Reflect(true); s && !status) status = s;
    if (status == Success && original) SetExtractablePlayListBeingEditedPropertiesHaveChanged(true);
    return status;
}

// The transition's length in frames, not rounded: the front entry's part after the start share
// plus the next entry's part before the end share. Spans of 90 frames with shares 1 - 10/90 and
// 10/90 give 10 + 10 = 20. The callers choose how to round, and receive the rate and scale used
// for the measurement.
unsigned TransitionEditor::StoredLength(double* frames, unsigned* rate, unsigned* scale)
{
    std::lock_guard<EditingMutex> g(linkMutex_);
    if (!original_ || !frontVisual_) return Failed;
    const Around around = Neighbours();
    if (!around.nextVisual) return Failed;
    unsigned status = Success;
    if (original_->GetPlayRateAndScale(rate, scale)) return Failed;
    const Points front = pointsOf(frontVisual_, *rate, *scale, &status);
    if (status) return Failed;
    const Points next = pointsOf(around.nextVisual, *rate, *scale, &status);
    if (status) return Failed;
    double f = 1.0, e = 0.0;
    // Without a transition on the front entry there is no length to report, and the defaults for f
    // and e must not be taken for one.
    if (!withTransition(frontVisual_, [&](auto* t) {
            t->GetFrontEntryNormalizedTransitionStart(&f);
            t->GetBackEntryNormalizedTransitionEnd(&e);
        }))
        return Failed;
    *frames = (1.0 - f) * (front.outA - front.inA) * front.T + e * (next.outA - next.inA) * next.T;
    return Success;
}

unsigned TransitionEditor::GetDuration(unsigned* frames)
{
    if (!IsValid()) return NotValid;
    if (!frames) return BadArgument;
    double d = 0.0;
    unsigned rate = 0, scale = 0;
    if (unsigned s = StoredLength(&d, &rate, &scale)) return s;
    // Measured on the spans SetDuration divided, a result within 1e-9 of a whole count taken as
    // that count. The playable counts are rounded down from spans that are rarely whole once
    // trimmed; a share read short had the correction lengthen a transition that was right.
    const double whole = std::floor(d + 0.5);
    *frames = QBMediaPlayerMath::TruncatedCount(std::fabs(d - whole) <= 1e-9 ? whole : d);
    return Success;
}

// The shares keep the dissolve's time, not its frames: on another grid it spans a fraction of a
// frame more or less (a second of 25 frames is 29.97 at 29.97 fps). The box shows the nearest
// whole frame, so a second reads a second at every rate instead of 29 frames at one of them.
unsigned TransitionEditor::GetDuration(unsigned format, std::string* text)
{
    if (!IsValid()) return NotValid;
    if (!text || format < 1 || format > 4) return BadArgument;
    double d = 0.0;
    unsigned rate = 0, scale = 0;
    // Takes the unrounded length, not the frame version's cut count, because rounding to the
    // nearest frame would come too late after the cut.
    if (unsigned s = StoredLength(&d, &rate, &scale)) return s;
    *text = QBMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, QBMediaPlayerMath::NearestCount(d), false, 0, 0,
                                                        0, 0, ':');
    return Success;
}

// The longest transition the two entries could hold, worked out by undoing the present one: each
// entry gets back the half that the transition took from it. The shorter of the two stretches is
// the limit.
unsigned TransitionEditor::GetMaximumDuration(unsigned* frames)
{
    if (!IsValid()) return NotValid;
    if (!frames) return BadArgument;
    // Stays 0 when the rate or the entries cannot be measured or the front entry has no
    // transition; the current length read at the end then decides the outcome.
    double result = 0.0;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        if (!original_ || !frontVisual_) return Failed;
        const Around around = Neighbours();
        Visual *fv = frontVisual_, *pv = around.previousVisual, *nv = around.nextVisual;
        if (!nv) return Failed;
        TransitionLocks locks{fv, frontAudible_, pv, around.previousAudible, nv, around.nextAudible};
        unsigned rate = 0, scale = 0, status = original_->GetPlayRateAndScale(&rate, &scale);
        QBMediaPlayerPlayListEntryTransition* tf = heldTransition(fv);
        Points front, next;
        if (status == Success) front = pointsOf(fv, rate, scale, &status);
        if (status == Success) next = pointsOf(nv, rate, scale, &status);
        if (status == Success && tf) {
            // Zero marks a missing neighbour transition for both eP and fN here, and the lines for
            // m and D test for it. SetDurationIn uses 1 for a missing fN instead, so the two
            // blocks cannot share their defaults.
            double f = 1.0, e = 0.0, eP = 0.0, fN = 0.0;
            tf->GetFrontEntryNormalizedTransitionStart(&f);
            tf->GetBackEntryNormalizedTransitionEnd(&e);
            if (auto* tp = heldTransition(pv)) tp->GetBackEntryNormalizedTransitionEnd(&eP);
            if (auto* tn = heldTransition(nv)) tn->GetFrontEntryNormalizedTransitionStart(&fN);
            const double a = front.inA, b = front.outA;
            const double t0 = a + f * (b - a);
            // The front entry is usable from the end of its incoming transition, or from its
            // abstracted in point when there is none.
            const double m = eP != 0.0 ? a + (b - a) * eP : a;
            const double D = fN != 0.0 ? next.inA + (next.outA - next.inA) * fN : next.outA;
            // The front entry's half in frames, from the transition's start to the abstracted out
            // point.
            const double H = (b - t0) * front.T;
            const double L =
                front.T ? std::max(0.0, std::trunc(e * (next.outA - next.inA) * next.T)) / front.T : 0.0;
            // The next entry's in point moved back by the front entry's half in whole frames; a
            // value below 0 is cut off where K is computed.
            const double w = next.inA - (H > 0 && next.T ? std::trunc(H) / next.T : 0.0);
            // Take 128 frames, points 0.25 and 0.75, shares f = 0.75 and e = 0.25, and no
            // neighbouring transitions. Each half is 16 frames, so L is 0.125 and w is 0.125. G is
            // 128 * (0.875 - 0.25) = 80, K is 128 * (0.75 - 0.125) = 80, and the maximum is 80.
            const double G = front.T * (std::min(1.0, L + b) - m);
            const double K = next.T * (D - std::max(0.0, w));
            result = std::max(0.0, std::trunc(std::min(G, K)));
        }
    }
    unsigned current = 0;
    // Called after the link mutex is released, since it takes it again. The greater value is
    // returned because the rounding down above may fall below the length already in use.
    if (unsigned s = GetDuration(&current)) return s;
    *frames = std::max(result >= double(UINT_MAX) ? UINT_MAX : unsigned(result), current);
    return Success;
}

unsigned TransitionEditor::SetDurationToCurrentPlayHeadLocation()
{
    if (!IsValid()) return NotValid;
    if (IsEditingEntryExtractedFromTemplateLockedPlayList()) return TemplateLocked;
    unsigned head = 0;
    if (unsigned s = GetFrameIndexPlayHeadLocation(&head)) return s;
    // The head's frame index in the preview is taken as the new length. Clamping is off, so a head
    // on frame 0 or 1, or beyond the room, is refused rather than adjusted.
    return SetDuration(head, true, false);
}

// ---- Kinds and control points ----

namespace {

// The unnamed pointer serves only to select the overload by kind. Null means an unknown type or a
// failed allocation; replaceKind rules out the first with knownKind, so it can read null as lack
// of memory.
std::unique_ptr<VisualKind> newKind(VisualKind*, unsigned type)
{
    if (type == VisualKind::TypeDissolve)
        return std::unique_ptr<VisualKind>(new (std::nothrow) QBMediaPlayerPlayListEntryTransitionVisualDissolve);
    return nullptr;
}

std::unique_ptr<AudibleKind> newKind(AudibleKind*, unsigned type)
{
    switch (type) {
    case AudibleKind::TypeDissolve:
        return std::unique_ptr<AudibleKind>(new (std::nothrow) QBMediaPlayerPlayListEntryTransitionAudibleDissolve);
    case AudibleKind::TypeJLSplit:
        return std::unique_ptr<AudibleKind>(new (std::nothrow) QBMediaPlayerPlayListEntryTransitionAudibleJLSplit);
    case AudibleKind::TypeOverlap:
        return std::unique_ptr<AudibleKind>(new (std::nothrow) QBMediaPlayerPlayListEntryTransitionAudibleOverlap);
    default: return nullptr;
    }
}

bool knownKind(VisualKind*, unsigned type) { return type == VisualKind::TypeDissolve; }
// The range test assumes that the audible types are numbered without gaps. A type added here also
// needs its case in newKind, or it would be reported as lack of memory.
bool knownKind(AudibleKind*, unsigned type) { return type >= AudibleKind::TypeDissolve && type <= AudibleKind::TypeOverlap; }

// Puts a new kind taking over the current one's positions on the entry (which stores a copy):
// 1 without a transition, 0 for the kind it has, 2 for an unknown kind.
template <class E>
unsigned replaceKind(E* e, unsigned type, bool* changed)
{
    using Kind = std::remove_pointer_t<decltype(e->GetTransition())>;
    // Declared outside the locked block, because the new kind has to outlive the lock until
    // SetTransition has copied it.
    std::unique_ptr<Kind> made;
    {
        TransitionLocks lock{e};
        Kind* current = e->GetTransition();
        if (!current) return NotValid;
        // Leaves the changed flag alone, which lets the callers skip the reflection and the change
        // mark when nothing happened.
        if (unsigned(current->GetType()) == type) return Success;
        if (!knownKind(current, type)) return BadArgument;
        made = newKind(current, type);
        if (!made) return OutOfMemory;
        // Read under the transition lock, so the positions taken over belong together and current
        // cannot be replaced meanwhile.
        if (unsigned s = made->CopyParameters(current)) return s;
    }
    // The entry takes its transition lock itself.
    if (unsigned s = e->SetTransition(made.get())) return s;
    *changed = true;
    return Success;
}

}  // namespace

unsigned TransitionEditor::SetTransitionVisualType(unsigned type)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (!frontVisual_) return NotValid;
    bool changed = false;
    // The storyboard's entry is changed first and alone decides the result. The preview follows,
    // and a failure there is not reported.
    const unsigned s = replaceKind(frontVisual_, type, &changed);
    if (s || !changed) return s;
    bool ignored = false;
    if (Visual* preview = PreviewVisual(0)) replaceKind(preview, type, &ignored);
    // Reflect takes the link mutex itself, so it has to be free by now.
    g.unlock();
    Reflect(true);  // the preview's positions come back from the storyboard
    SetExtractablePlayListBeingEditedPropertiesHaveChanged(true);
    return Success;
}

unsigned TransitionEditor::SetTransitionAudibleType(unsigned type)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (!frontAudible_) return NotValid;
    bool changed = false;
    // Works like the visual setter, on the front audible entry and its preview copy.
    const unsigned s = replaceKind(frontAudible_, type, &changed);
    if (s || !changed) return s;
    bool ignored = false;
    if (Audible* preview = PreviewAudible(0)) replaceKind(preview, type, &ignored);
    g.unlock();
    Reflect(true);
    SetExtractablePlayListBeingEditedPropertiesHaveChanged(true);
    return Success;
}

namespace {

// Runs op on the entry's transition under the link mutex and then the transition lock, the order
// used throughout. The entry comes in as a reference to the member, so that it is read after the
// mutex is taken; a copied pointer could already be stale by then.
template <class Mutex, class E, class Op>
unsigned readKind(Mutex& link, E* const& entry, Op op)
{
    std::lock_guard<Mutex> g(link);
    if (!entry) return NotValid;
    TransitionLocks lock{entry};
    auto* t = entry->GetTransition();
    if (!t) return NotValid;
    return op(t);
}

}  // namespace

unsigned TransitionEditor::GetTransitionVisualType(unsigned* type)
{
    if (!IsValid()) return NotValid;
    if (!type) return BadArgument;
    return readKind(linkMutex_, frontVisual_, [&](VisualKind* t) {
        *type = t->GetType();
        return Success;
    });
}

unsigned TransitionEditor::GetTransitionAudibleType(unsigned* type)
{
    if (!IsValid()) return NotValid;
    if (!type) return BadArgument;
    return readKind(linkMutex_, frontAudible_, [&](AudibleKind* t) {
        *type = t->GetType();
        return Success;
    });
}

unsigned TransitionEditor::GetTransitionVisualNumControlPoints(unsigned* count)
{
    if (!IsValid()) return NotValid;
    if (!count) return BadArgument;
    return readKind(linkMutex_, frontVisual_, [&](VisualKind* t) {
        // The dissolve is the one visual kind handled, and it has no control points.
        if (t->GetType() != VisualKind::TypeDissolve) return BadArgument;
        *count = 0;
        return Success;
    });
}

unsigned TransitionEditor::GetTransitionAudibleNumControlPoints(unsigned* count)
{
    if (!IsValid()) return NotValid;
    if (!count) return BadArgument;
    return readKind(linkMutex_, frontAudible_, [&](AudibleKind* t) {
        switch (t->GetType()) {
        case AudibleKind::TypeDissolve:
        case AudibleKind::TypeOverlap: *count = 0; return Success;
        // The split has a single point, the switch between the two sounds.
        case AudibleKind::TypeJLSplit: *count = 1; return Success;
        default: return BadArgument;
        }
    });
}

unsigned TransitionEditor::SetTransitionVisualControlPointNormalizedPosition(unsigned, double)
{
    if (!IsValid()) return NotValid;
    return readKind(linkMutex_, frontVisual_, [&](VisualKind* t) {
        // Refused says that the kind is known but has no point to move; BadArgument says that the
        // kind itself is not handled. The index and position play no part in either answer.
        return t->GetType() == VisualKind::TypeDissolve ? Refused : BadArgument;
    });
}

unsigned TransitionEditor::GetTransitionVisualControlPointNormalizedPosition(unsigned, double* position)
{
    if (!IsValid()) return NotValid;
    if (!position) return BadArgument;
    return readKind(linkMutex_, frontVisual_, [&](VisualKind* t) {
        return t->GetType() == VisualKind::TypeDissolve ? Refused : BadArgument;
    });
}

unsigned TransitionEditor::SetTransitionAudibleControlPointNormalizedPosition(unsigned index, double position)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (!frontAudible_) return NotValid;
    unsigned status = Success;
    {
        // The lock ends with this block, before the preview entry is touched, so the storyboard's
        // and the preview's transition locks are not held together.
        TransitionLocks lock{frontAudible_};
        AudibleKind* t = frontAudible_->GetTransition();
        if (!t) return NotValid;
        switch (t->GetType()) {
        case AudibleKind::TypeDissolve:
        case AudibleKind::TypeOverlap: return Refused;
        case AudibleKind::TypeJLSplit: status = t->SetControlPointNormalizedPosition(index, position); break;
        default: return BadArgument;
        }
    }
    // A position the storyboard's transition does not accept never reaches the preview, so the two
    // stay equal.
    if (status) return status;
    // The preview sounds the same switch.
    if (Audible* preview = PreviewAudible(0))
        withTransition(preview, [&](AudibleKind* t) { t->SetControlPointNormalizedPosition(index, position); });
    // The position was written straight to the preview above, so no Reflect is needed, unlike
    // after a change of kind.
    FlagOriginalChangedUnlocked(g);
    return Success;
}

unsigned TransitionEditor::GetTransitionAudibleControlPointNormalizedPosition(unsigned index, double* position)
{
    if (!IsValid()) return NotValid;
    if (!position) return BadArgument;
    return readKind(linkMutex_, frontAudible_, [&](AudibleKind* t) {
        switch (t->GetType()) {
        case AudibleKind::TypeDissolve:
        case AudibleKind::TypeOverlap: return Refused;
        case AudibleKind::TypeJLSplit: return t->GetControlPointNormalizedPosition(index, position);
        default: return BadArgument;
        }
    });
}

// Read from the entry the caller locked, without the link mutex: the caller holds the entry's
// transition lock here, and every other path takes the link mutex before that lock.
VisualKind* TransitionEditor::TransitionVisual()
{
    if (!IsValid()) return nullptr;
    // Gives null unless LockTransitionVisual was called before. The pointer is meant for use up to
    // the matching unlock, since the transition may be replaced after it.
    return lockedVisual_ ? lockedVisual_->GetTransition() : nullptr;
}

AudibleKind* TransitionEditor::TransitionAudible()
{
    if (!IsValid()) return nullptr;
    return lockedAudible_ ? lockedAudible_->GetTransition() : nullptr;
}

// The entry locked is remembered, so that the unlock reaches it even when the editor was
// released in between.
unsigned TransitionEditor::LockTransitionVisual()
{
    if (!IsValid()) return NotValid;
    Visual* e = lockableVisual_;
    if (!e) return NotValid;
    // The entry is remembered only once its lock is held, so lockedVisual_ is written by the
    // holder of that lock alone.
    e->LockTransition();
    lockedVisual_ = e;
    return Success;
}

unsigned TransitionEditor::UnlockTransitionVisual()
{
    if (!IsValid()) return NotValid;
    Visual* e = lockedVisual_;
    if (!e) return NotValid;
    // Cleared before the unlock: once the lock is free another thread may take it and store its
    // own entry here, which a later clear would erase.
    lockedVisual_ = nullptr;
    e->UnlockTransition();
    return Success;
}

unsigned TransitionEditor::LockTransitionAudible()
{
    if (!IsValid()) return NotValid;
    // The audible counterpart of LockTransitionVisual, with the same order of locking before
    // remembering.
    Audible* e = lockableAudible_;
    if (!e) return NotValid;
    e->LockTransition();
    lockedAudible_ = e;
    return Success;
}

unsigned TransitionEditor::UnlockTransitionAudible()
{
    if (!IsValid()) return NotValid;
    Audible* e = lockedAudible_;
    if (!e) return NotValid;
    // Cleared while the lock is still held, for the same reason as in the visual unlock.
    lockedAudible_ = nullptr;
    e->UnlockTransition();
    return Success;
}

// ---- Reflection into the preview ----

unsigned TransitionEditor::ReflectOrgEntriesTransitionOnly()
{
    // The preview's second entry then ends about where the transition does, without the spare
    // frames.
    return Reflect(false);
}

unsigned TransitionEditor::ReflectOrgEntriesTransitionAndAvailableFramesOfTrailingEntry()
{
    // The preview's second entry also shows the frames by which the transition could still grow.
    return Reflect(true);
}

// Sets the points of the four preview entries and the shares of their transitions from the
// storyboard's present state, then parses the preview. The storyboard itself is only read.
unsigned TransitionEditor::Reflect(bool withSpare)
{
    if (!IsValid()) return NotValid;
    unsigned d = 0, M = 0;
    // Both calls take the link mutex, so they come before it is locked here. When a length cannot
    // be read, the preview stays as it is and the call still counts as a success.
    if (GetDuration(&d) || GetMaximumDuration(&M)) return Success;
    std::lock_guard<EditingMutex> g(linkMutex_);
    if (!original_ || !frontVisual_ || !frontAudible_) return Failed;
    Visual* nv = Neighbours().nextVisual;
    Visual *pfv = PreviewVisual(0), *pnv = PreviewVisual(1);
    Audible *pfa = PreviewAudible(0), *pna = PreviewAudible(1);
    if (!nv || !pfv || !pnv || !pfa || !pna) return Failed;
    unsigned status = Success;
    {
        TransitionLocks locks{frontVisual_, frontAudible_};
        unsigned rate = 0, scale = 0;
        if (original_->GetPlayRateAndScale(&rate, &scale)) return Failed;
        unsigned s1 = Success, s2 = Success;
        const Points front = pointsOf(frontVisual_, rate, scale, &s1);
        const Points next = pointsOf(nv, rate, scale, &s2);
        QBMediaPlayerPlayListEntryTransition* tf = heldTransition(frontVisual_);
        if (s1 || s2 || !tf || !frontAudible_->GetTransition()) return Failed;
        double f = 1.0, e = 0.0;
        tf->GetFrontEntryNormalizedTransitionStart(&f);
        tf->GetBackEntryNormalizedTransitionEnd(&e);
        // The storyboard's values are copied by now, and its locks are let go before the preview's
        // are taken.
        locks.Release();

        const double a = front.inA, b = front.outA;
        const double v = next.inA, w = next.outA, Tn = next.T;
        // Where the transition ends in the next entry, as a fraction of all its frames.
        const double q = v + (w - v) * e;
        // With the spare, the entry goes on by the frames between the current and the maximum
        // length. For q = 0.375, 128 frames, M = 80 and d = 32, x is 0.375 + 48/128 = 0.75. The
        // min keeps the unsigned difference from wrapping when d exceeds M.
        double x = withSpare ? q + (Tn ? double(M - std::min(M, d)) / Tn : 0.0)
                             : q - (q <= 0.5 && Tn ? 1.0 / Tn : 0.0);
        // Where the transition begins in the front entry; the preview's first entry starts there.
        double y = a + (b - a) * f;
        if (y >= 0.5 && front.T) y += 1.0 / front.T;
        // The transition's end as a share of the preview's second entry. Without the spare the
        // entry ends with the transition, so the share is 1.
        double z = 1.0;
        if (withSpare) {
            const double qq = q <= 0.5 && Tn ? q - 1.0 / Tn : q;
            // With v = 0.25, x = 0.75 and 128 frames, q = 0.375 moves back one frame to 0.3671875,
            // and z is 0.1171875 / 0.5 = 0.234375. An entry of no length gets 0 instead of a
            // division by zero.
            z = x != v ? (qq - v) / (x - v) : 0.0;
        }
        y = clamp01(y);
        x = clamp01(x);
        z = clamp01(z);
        const double bb = clamp01(b), vv = clamp01(v);

        TransitionLocks previewLocks{pfv, pfa};
        auto write = [&]() -> unsigned {
            // The min here and the max for the second pair keep each in point at or before its out
            // point, whatever the one-frame shifts did.
            for (Entry* p : {static_cast<Entry*>(pfv), static_cast<Entry*>(pfa)})
                if (setPoints(p, std::min(y, bb), bb)) return Failed;
            for (Entry* p : {static_cast<Entry*>(pnv), static_cast<Entry*>(pna)})
                if (setPoints(p, vv, std::max(vv, x))) return Failed;
            // A front start of 0 makes the transition cover the whole first preview entry, which
            // was cut to begin exactly there.
            for (QBMediaPlayerPlayListEntryTransition* t : {heldTransition(pfv), heldTransition(pfa)}) {
                if (!t || t->SetFrontEntryNormalizedTransitionStart(0.0) || t->SetBackEntryNormalizedTransitionEnd(z))
                    return Failed;
            }
            return Success;
        };
        status = write();
    }
    // Parsed only after a complete write, and after the preview's transition locks have been
    // released at the end of the block.
    if (status == Success) status = ParsePlayList(QBMediaPlayerPlayList::TrackBoth, -1, true);
    return status;
}

// ---- Link and play head ----

void TransitionEditor::ForgetOriginal()
{
    // The storyboard may delete any of these once the editor is released.
    frontVisual_ = nullptr;
    frontAudible_ = nullptr;
    // Later lock calls then answer NotValid. The locked entries are left alone, because an unlock
    // may still be due for them.
    lockableVisual_ = nullptr;
    lockableAudible_ = nullptr;
    frontVisualGUID_.clear();
    frontAudibleGUID_.clear();
    // The base class drops the original last, after the pointers to its entries are gone.
    QBMediaPlayerPlayListAssetEditingStoryboard::ForgetOriginal();
}

// Called with the link mutex held (by the play-head setters of the base).
unsigned TransitionEditor::NotifyOrgPlayListOfPlayHeadLocation()
{
    // Translates the preview's play head into a frame of the original: the front entry's start,
    // plus the offset of the transition within it, plus the head itself.
    if (!IsValid()) return NotValid;
    QBMediaPlayerPlayListExtractable* original = original_;
    if (!original || !frontVisual_ || !original->EntryBeside(frontVisual_, 1)) return NotValid;
    unsigned head = 0, track = 0, index = 0, start = 0, duration = 0;
    if (unsigned s = GetFrameIndexPlayHeadLocation(&head)) return s;
    if (unsigned s = original->GetTrackAndEntryIndicesFromInternalEntryAddress(frontVisual_, &track, &index, true))
        return s;
    if (unsigned s = original->GetEntryStartAndDurationVisual(track, index, &start, &duration, true)) return s;
    // With no transition to read, f stays 1 and the offset points to the entry's last frame.
    double f = 1.0;
    withTransition(frontVisual_, [&](auto* t) { t->GetFrontEntryNormalizedTransitionStart(&f); });
    // The share is applied to the last frame's index, not to the count, so f = 1 stays inside the
    // entry. For 101 frames and f = 0.75 the offset is 75; with a start of 200 and a head of 10
    // the original goes to frame 285.
    const double k = duration ? std::floor((double(duration) - 1.0) * f + 0.5) : 0.0;
    const double frame = double(start) + std::max(0.0, k) + double(head);
    original->SetFrameIndexPlayHeadLocation(frame >= double(UINT_MAX) ? UINT_MAX : unsigned(frame), true, false);
    return Success;
}

unsigned TransitionEditor::SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(double p)
{
    if (!IsValid()) return NotValid;
    double duration = 0.0, maximum = 0.0;
    if (unsigned s = GetDuration(&duration)) return s;
    if (unsigned s = GetMaximumDuration(&maximum)) return s;
    // The part of the maximum that the transition itself fills: 2 seconds out of 8 give 0.25.
    // Without a maximum it is 0.
    const double c = maximum > 0.0 ? std::min(1.0, duration / maximum) : 0.0;
    const bool inside = p >= 0.0 && p <= c;
    // A location outside the transition is held at the nearer edge, so with c = 0.25 a p of 0.5
    // goes to 0.25. The report that follows tells that it was outside.
    if (unsigned s = SetNormalizedPlayHeadLocation(inside ? p : (p < 0.0 ? 0.0 : c), true, false)) return s;
    ReportPlayHeadState(!inside);
    return Success;
}

unsigned TransitionEditor::GetOriginalPrimaryEntry(PrimaryEntry* primary)
{
    if (!primary) return BadArgument;
    {
        std::lock_guard<EditingMutex> g(linkMutex_);
        if (!frontVisual_) return Failed;
        // The pointer still belongs to the storyboard; the editor hands it out without giving up
        // or sharing ownership.
        primary->entry = frontVisual_;
    }
    unsigned maximum = 0;
    // A maximum that cannot be measured leaves the caller's field as it was, and the entry alone
    // is enough for success.
    if (GetMaximumDuration(&maximum) == Success) primary->maximumDuration = maximum;
    return Success;
}
