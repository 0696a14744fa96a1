#pragma once
// What the visual and audible bases share in the same form: copies and assignments through an
// entry's concrete class, chosen by its type code (the kinds are listed at each call), the
// transition an entry holds under its transition lock, and the time-code texts of its lengths.

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerTimeCodeUtilities.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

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
