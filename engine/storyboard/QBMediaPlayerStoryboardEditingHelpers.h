#pragma once
// Small helpers the storyboard and its editors share: normalized points, rounding, reading or
// changing an entry's transition under its lock, and pair edits tried on copies first.

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntry.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace QBMediaPlayerStoryboardEditing {

inline double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// A value within 1e-9 of a whole number becomes that number.
inline double snap(double v)
{
    if (!(std::fabs(v) < 9.2e18)) return v;
    const double whole = std::round(v);
    return std::fabs(v - whole) < 1e-9 ? whole : v;
}

inline double roundHalfAway(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// The points an entry has before its transitions are taken off (0 and 1 without an entry).
inline double rawIn(QBMediaPlayerPlayListEntry* e)
{
    double v = 0.0;
    if (e) e->GetNormalizedPointInNonStoryboardStyleTransitionAbstracted(&v);
    return v;
}

inline double rawOut(QBMediaPlayerPlayListEntry* e)
{
    double v = 1.0;
    if (e) e->GetNormalizedPointOutNonStoryboardStyleTransitionAbstracted(&v);
    return v;
}

// Reads or changes the transition an entry holds, under its transition lock; false (and
// nothing done) without an entry or a transition.
template <class E, class Op>
bool withTransition(E* e, Op op)
{
    if (!e) return false;
    e->LockTransition();
    auto* t = e->GetTransition();
    if (t) op(t);
    e->UnlockTransition();
    return t != nullptr;
}

// Whether the transitions of a visual and an audible entry disagree: both present with
// different values.
template <class V, class A, class Get>
bool transitionsDisagree(V* v, A* a, Get get)
{
    if (!v || !a) return false;
    v->LockTransition();
    a->LockTransition();
    bool differ = false;
    auto* tv = v->GetTransition();
    auto* ta = a->GetTransition();
    if (tv && ta) {
        double x = 0.0, y = 0.0;
        get(tv, &x);
        get(ta, &y);
        differ = x != y;
    }
    a->UnlockTransition();
    v->UnlockTransition();
    return differ;
}

// One value of the transition an entry holds, `fallback` when it holds none.
template <class E, class Get>
double transitionValue(E* e, double fallback, Get get)
{
    double v = fallback;
    withTransition(e, [&](auto* t) { get(t, &v); });
    return v;
}

// The transition locks of the given entries (nulls skipped), taken in the given order and given
// back in the other when the object goes or at Release.
class TransitionLocks {
public:
    // Every holder of several entries locks in one order, so that two edits of neighbours cannot
    // wait on each other: visual entries before audible ones (as the lock calls of the transition
    // editor are made), each kind by address. An entry named twice is locked once.
    explicit TransitionLocks(std::initializer_list<QBMediaPlayerPlayListEntry*> entries)
    {
        for (auto* e : entries)
            if (e) held_.push_back(e);
        auto key = [](QBMediaPlayerPlayListEntry* e) {
            return std::pair(dynamic_cast<QBMediaPlayerPlayListEntryAudible*>(e) != nullptr,
                             reinterpret_cast<std::uintptr_t>(e));
        };
        std::sort(held_.begin(), held_.end(), [&](auto* a, auto* b) { return key(a) < key(b); });
        held_.erase(std::unique(held_.begin(), held_.end()), held_.end());
        for (auto* e : held_) e->LockTransition();
    }
    TransitionLocks(const TransitionLocks&) = delete;
    TransitionLocks& operator=(const TransitionLocks&) = delete;
    ~TransitionLocks() { Release(); }
    void Release()
    {
        for (auto it = held_.rbegin(); it != held_.rend(); ++it) (*it)->UnlockTransition();
        held_.clear();
    }

private:
    std::vector<QBMediaPlayerPlayListEntry*> held_;
};

// Throwaway copies of a visual and its attached sound that an edit is tried on first.
struct TrialPair {
    std::unique_ptr<QBMediaPlayerPlayListEntryVisual> visual;
    std::unique_ptr<QBMediaPlayerPlayListEntryAudible> audible;
    QBMediaPlayerPlayListEntryVisual* edited;
    QBMediaPlayerPlayListEntryAudible* attached;
    TrialPair(QBMediaPlayerPlayListEntryVisual* v, QBMediaPlayerPlayListEntryAudible* a)
        : visual(QBMediaPlayerPlayListEntryVisual::Copy(v)),
          audible(a ? QBMediaPlayerPlayListEntryAudible::Copy(a) : nullptr),
          edited(v),
          attached(a)
    {
    }
};

// Applies `trim` to the visual and its sound only when both copies take it: a sound that refuses
// must not leave the visual changed alone. `trim` takes an entry of either kind.
template <class Trim>
unsigned trimPair(const TrialPair& pair, Trim trim)
{
    if (!pair.visual || (pair.attached && !pair.audible)) return QBMediaPlayerStatus::Failed;
    if (unsigned s = trim(pair.visual.get())) return s;
    if (pair.audible)
        if (unsigned s = trim(pair.audible.get())) return s;
    if (unsigned s = trim(pair.edited)) return s;
    return pair.attached ? trim(pair.attached) : QBMediaPlayerStatus::Success;
}

}  // namespace QBMediaPlayerStoryboardEditing
