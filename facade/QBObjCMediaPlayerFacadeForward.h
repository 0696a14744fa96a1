#pragma once
// The few steps every item-editor wrapper repeats: reaching its engine object as one class,
// and handing a piece of engine text back.

#include "engine/foundation/QBMediaPlayerStatus.h"

#include <string>
#include <utility>

namespace qbfacade {

// `op` on the object when it is of class E; `absent` otherwise.
template <class E, class P, class Op>
int forward(P* object, Op op, int absent = int(QBMediaPlayerStatus::NotValid))
{
    E* e = dynamic_cast<E*>(object);
    return e ? int(op(e)) : absent;
}

// The formatted getters: 1 empty, 2 null out, the text cleared, 5 for another class, the
// engine's text on success.
template <class E, class P, class Op>
int text(P* object, std::string* out, Op op)
{
    if (!object) return int(QBMediaPlayerStatus::NotValid);
    if (!out) return int(QBMediaPlayerStatus::BadArgument);
    out->clear();
    E* e = dynamic_cast<E*>(object);
    if (!e) return int(QBMediaPlayerStatus::Failed);
    std::string value;
    const unsigned s = op(e, &value);
    if (s == QBMediaPlayerStatus::Success) *out = std::move(value);
    return int(s);
}

}  // namespace qbfacade
