#pragma once
// Copies and assignments through an entry's concrete class, chosen by its type code: shared by
// the visual and audible bases, whose kinds are listed at each call.

#include "engine/foundation/QBMediaPlayerStatus.h"

#include <new>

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

}  // namespace QBMediaPlayerEntryKindCopy
