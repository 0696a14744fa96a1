#pragma once
// The few steps every item-editor wrapper repeats: reaching its engine object as one class,
// handing a piece of engine text back, and the binding accessors over its own getters.

#include "engine/foundation/QBMediaPlayerStatus.h"

#include <cstddef>
#include <string>
#include <type_traits>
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

// Binding getters over a wrapper's getter of one value, or of a pair (fade in and out, rate and
// scale): the value, 0 when the getter answers anything but 0.
template <class W, class C, class T>
T value(W* wrapper, int (C::*get)(T*))
{
    T v{};
    return (wrapper->*get)(&v) == 0 ? v : T{};
}

template <std::size_t I, class W, class C, class T>
T pairValue(W* wrapper, int (C::*get)(T*, T*))
{
    T v[2]{};
    return (wrapper->*get)(&v[0], &v[1]) == 0 ? v[I] : T{};
}

// A binding setter of one of a pair: the other keeps the value read; nothing is written when
// the pair cannot be read, so that the other is never zeroed by a guess.
template <std::size_t I, class W, class C, class D, class T>
void setPairValue(W* wrapper, int (C::*get)(T*, T*), int (D::*set)(T, T), std::type_identity_t<T> value)
{
    T v[2]{};
    if ((wrapper->*get)(&v[0], &v[1]) != 0) return;
    v[I] = value;
    (wrapper->*set)(v[0], v[1]);
}

}  // namespace qbfacade
