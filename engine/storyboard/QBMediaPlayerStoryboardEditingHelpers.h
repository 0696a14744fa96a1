#pragma once
// Small helpers the storyboard and its editors share: normalized points, rounding, and reading
// or changing an entry's transition under its lock.

#include "engine/playlist/QBMediaPlayerPlayListEntry.h"

#include <cmath>
#include <initializer_list>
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

// The transition locks of the given entries (nulls skipped), taken in the given order and given
// back in the other when the object goes or at Release.
class TransitionLocks {
public:
    explicit TransitionLocks(std::initializer_list<QBMediaPlayerPlayListEntry*> entries)
    {
        for (auto* e : entries)
            if (e) {
                e->LockTransition();
                held_.push_back(e);
            }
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

}  // namespace QBMediaPlayerStoryboardEditing
