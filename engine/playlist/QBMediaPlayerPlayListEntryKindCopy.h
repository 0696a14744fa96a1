#pragma once
// What the visual and audible bases share in the same form: copies and assignments through an
// entry's concrete class, chosen by its type code (the kinds are listed at each call), the
// transition an entry holds under its transition lock (copied, replaced, written and read), the
// value ramp and fades, and the time-code texts of its lengths.

#include "engine/foundation/QBMediaPlayerNormalizedRamp.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

// The fade envelope of an entry: nodes of a value ramp over its normalized positions (in to
// out), for an entry lasting `seconds`.
unsigned QBMediaPlayerBuildFadeRamp(double in, double out, double fadeIn, double fadeOut, double seconds,
                                    QBMediaPlayerNormalizedRamp* ramp);

namespace QBMediaPlayerEntryKindCopy {

// When `type` is Kind's code: `*out` becomes a new copy of `source` as a Kind (null when it is
// not one, or memory ran out) and the answer is true.
template <class Kind, class Base>
bool CopyAs(unsigned type, unsigned kindType, Base* source, Base** out)
{
    if (type != kindType) return false;
    auto* typed = dynamic_cast<Kind*>(source);
    *out = typed ? new (std::nothrow) Kind(*typed) : nullptr;
    return true;
}

// When `type` is Kind's code: assigns `source` to `target` as Kinds, with the status in `*status`
// (5 when the target is not a Kind, 2 when the source is not), and the answer is true.
template <class Kind, class Base>
bool AssignAs(unsigned type, unsigned kindType, Base* target, Base* source, unsigned* status)
{
    if (type != kindType) return false;
    auto* typedTarget = dynamic_cast<Kind*>(target);
    auto* typedSource = dynamic_cast<Kind*>(source);
    if (!typedTarget)
        *status = QBMediaPlayerStatus::Failed;
    else if (!typedSource)
        *status = QBMediaPlayerStatus::BadArgument;
    else {
        *typedTarget = *typedSource;
        *status = QBMediaPlayerStatus::Success;
    }
    return true;
}

// A concrete kind and its type code, for the lists below.
template <class Kind>
struct As {
    unsigned type;
};

// A new copy of a valid `source` as whichever listed kind its type names; null otherwise.
template <class Base, class... Kinds>
Base* CopyAsItsKind(Base* source, As<Kinds>... kinds)
{
    if (!source || !source->IsValid()) return nullptr;
    Base* out = nullptr;
    const unsigned type = source->GetType();
    (void)(CopyAs<Kinds>(type, kinds.type, source, &out) || ...);
    return out;
}

// Assigns `source` to `target` as the listed kind the target's type names; 2 for an invalid
// argument or an unlisted type. With `keepEntryIndex` the target keeps its place in its track.
template <class Base, class... Kinds>
unsigned AssignAsItsKind(Base* target, Base* source, bool keepEntryIndex, As<Kinds>... kinds)
{
    if (!target || !source || !target->IsValid() || !source->IsValid()) return QBMediaPlayerStatus::BadArgument;
    const unsigned index = target->GetEntryIndex();
    const unsigned type = target->GetType();
    unsigned s = QBMediaPlayerStatus::BadArgument;
    if (!(AssignAs<Kinds>(type, kinds.type, target, source, &s) || ...)) return QBMediaPlayerStatus::BadArgument;
    if (s == QBMediaPlayerStatus::Success && keepEntryIndex) target->SetEntryIndex(index);
    return s;
}

// A copy of the transition an entry holds (null for none), read under its transition lock.
template <class T>
T* CopyHeldTransition(std::mutex& lock, const std::atomic<T*>& held)
{
    std::lock_guard<std::mutex> g(lock);
    return T::Copy(held.load());
}

// Puts `copy` (owned from here) in place of the held transition, which is deleted.
template <class T>
void ReplaceHeldTransition(std::mutex& lock, std::atomic<T*>& held, std::type_identity_t<T*> copy)
{
    std::lock_guard<std::mutex> g(lock);
    delete held.exchange(copy);
}

// Holds a copy of `transition`, or none for null; 5 when the copy could not be made (the
// entry then holds none).
template <class T>
unsigned SetHeldTransition(std::mutex& lock, std::atomic<T*>& held, std::type_identity_t<T*> transition)
{
    T* copy = transition ? T::Copy(transition) : nullptr;
    ReplaceHeldTransition(lock, held, copy);
    return transition && !copy ? QBMediaPlayerStatus::Failed : QBMediaPlayerStatus::Success;
}

// Writes the held transition, if any, as the child `key`.
template <class T>
void WriteHeldTransition(QBMediaPlayerNodeWriter& w, unsigned long long key, std::mutex& lock,
                         const std::atomic<T*>& held)
{
    std::lock_guard<std::mutex> g(lock);
    if (T* t = held.load()) w.Child(key, [t](QBMediaPlayerSerializationObject* c) { return t->Serialize(c); });
}

// The optional transition of child `key`, read while `*ok`; one that is there but does not read
// (or reads invalid) clears `*ok`.
template <class T>
std::unique_ptr<T> ReadOptionalTransition(QBMediaPlayerNodeReader& r, unsigned long long key, bool* ok)
{
    std::unique_ptr<T> t;
    if (*ok && r.Has(key)) {
        t.reset(T::Create(r.Find(key)));
        *ok = r.Check(t && t->IsValid());
    }
    return t;
}

// The fade factor at `position` of an entry of `frames` frames on the grid rate/scale; 2 for an
// empty grid, 5 where no fade applies.
inline unsigned FadeValueAt(double in, double out, double fadeIn, double fadeOut, unsigned rate, unsigned scale,
                            unsigned frames, double position, double* factor)
{
    if (scale == 0) return QBMediaPlayerStatus::BadArgument;
    // In double: rate × frames overflows 32 bits for long clips.
    const double seconds = double(rate) * double(frames) / double(scale);
    QBMediaPlayerNormalizedRamp ramp;
    if (unsigned s = QBMediaPlayerBuildFadeRamp(in, out, fadeIn, fadeOut, seconds, &ramp)) return s;
    return ramp.GetValue(position, factor);
}

// The text forms are 1 to 4 (all give the same text).
inline bool BadTimeCodeRequest(unsigned format, const std::string* text)
{
    return format < 1 || format > 4 || !text;
}

// The time-code text of the frame count `measure` gives on the grid rate/scale.
template <class Measure>
unsigned FrameCountText(unsigned rate, unsigned scale, unsigned format, std::string* text, Measure measure)
{
    if (BadTimeCodeRequest(format, text)) return QBMediaPlayerStatus::BadArgument;
    unsigned n = 0;
    if (unsigned s = measure(&n)) return s;
    *text = QBMediaPlayerTimeCodeUtilities::GetTimeCode(rate, scale, n, false, 0, 0, 0, 0, ':');
    return QBMediaPlayerStatus::Success;
}

}  // namespace QBMediaPlayerEntryKindCopy

// The editing of an entry's own value ramp (`Name` Opacity or Gain, held in `ramp`): each call
// goes to the ramp, and is refused while the entry is not valid.
#define QB_ENTRY_VALUE_RAMP_MEMBERS(Class, Name, ramp)                                                        \
    unsigned Class::AddRamped##Name##NodeValue(double position, double value)                                 \
    {                                                                                                         \
        return valid_ ? ramp.AddNodeValue(position, value) : QBMediaPlayerStatus::NotValid;                   \
    }                                                                                                         \
    unsigned Class::SetRamped##Name##NodeValue(unsigned node, double value)                                   \
    {                                                                                                         \
        return valid_ ? ramp.SetNodeValue(node, value) : QBMediaPlayerStatus::NotValid;                       \
    }                                                                                                         \
    unsigned Class::SetRamped##Name##NodeValue(unsigned node, double position, double value, bool keepOrder)  \
    {                                                                                                         \
        return valid_ ? ramp.SetNodeValue(node, position, value, keepOrder) : QBMediaPlayerStatus::NotValid;  \
    }                                                                                                         \
    unsigned Class::GetRamped##Name##NodeValue(unsigned node, double* position, double* value)                \
    {                                                                                                         \
        return valid_ ? ramp.GetNodeValue(node, position, value) : QBMediaPlayerStatus::NotValid;             \
    }                                                                                                         \
    unsigned Class::RemoveRamped##Name##Node(unsigned node)                                                   \
    {                                                                                                         \
        return valid_ ? ramp.RemoveNode(node) : QBMediaPlayerStatus::NotValid;                                \
    }                                                                                                         \
    unsigned Class::GetRamped##Name##NodeCount(unsigned* count)                                               \
    {                                                                                                         \
        return valid_ ? ramp.GetNodeCount(count) : QBMediaPlayerStatus::NotValid;                             \
    }                                                                                                         \
    unsigned Class::GetRamped##Name##Value(double position, double* value)                                    \
    {                                                                                                         \
        return valid_ ? ramp.GetValue(position, value) : QBMediaPlayerStatus::NotValid;                       \
    }                                                                                                         \
    unsigned Class::ClearRamped##Name() { return valid_ ? ramp.Clear() : QBMediaPlayerStatus::NotValid; }

// The fade durations of an entry (seconds, in `fadeInDuration_` and `fadeOutDuration_`) and
// the fade factor at a position, its length measured by `TotalFrames(rate, scale, &frames)`.
#define QB_ENTRY_FADE_MEMBERS(Class, TotalFrames)                                                              \
    unsigned Class::SetFadeDuration(double fadeIn, double fadeOut)                                           \
    {                                                                                                         \
        if (!valid_) return QBMediaPlayerStatus::NotValid;                                                    \
        if (!(fadeIn >= 0.0) || !(fadeOut >= 0.0) || !std::isfinite(fadeIn) || !std::isfinite(fadeOut))      \
            return QBMediaPlayerStatus::BadArgument;                                                          \
        fadeInDuration_ = fadeIn;                                                                             \
        fadeOutDuration_ = fadeOut;                                                                           \
        return QBMediaPlayerStatus::Success;                                                                  \
    }                                                                                                         \
    unsigned Class::GetFadeDuration(double* fadeIn, double* fadeOut)                                         \
    {                                                                                                         \
        if (!valid_) return QBMediaPlayerStatus::NotValid;                                                    \
        if (fadeIn) *fadeIn = fadeInDuration_;                                                                \
        if (fadeOut) *fadeOut = fadeOutDuration_;                                                             \
        return QBMediaPlayerStatus::Success;                                                                  \
    }                                                                                                         \
    unsigned Class::ClearFade()                                                                               \
    {                                                                                                         \
        if (!valid_) return QBMediaPlayerStatus::NotValid;                                                    \
        fadeInDuration_ = fadeOutDuration_ = 0.0;                                                             \
        return QBMediaPlayerStatus::Success;                                                                  \
    }                                                                                                         \
    unsigned Class::GetFadeValue(unsigned rate, unsigned scale, double position, double* factor)             \
    {                                                                                                         \
        if (!valid_) return QBMediaPlayerStatus::NotValid;                                                    \
        if (!factor) return QBMediaPlayerStatus::BadArgument;                                                 \
        unsigned frames = 0;                                                                                  \
        if (unsigned s = TotalFrames(rate, scale, &frames)) return s;                                         \
        return QBMediaPlayerEntryKindCopy::FadeValueAt(pointInNonAbstracted_, pointOutNonAbstracted_,         \
                                                       fadeInDuration_, fadeOutDuration_, rate, scale, frames, \
                                                       position, factor);                                     \
    }
