#pragma once
// The few steps every item-editor wrapper repeats: reaching its engine object as one class,
// handing a piece of engine text back, the binding accessors over its own getters, and the
// wrapping and clipboard form of a new edit-bin item.

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "facade/QBObjCMediaPlayerClipboardRepresentation.h"

#include <cstddef>
#include <memory>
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

// A new wrapper of class W that owns `made`, an edit-bin item just made; null when the item is
// missing or not valid or the wrapper does not take it (the item is deleted then).
template <class W, class Item>
std::unique_ptr<W> wrapNewItem(Item* made)
{
    std::unique_ptr<Item> item(made);
    if (!item || !item->IsValid()) return nullptr;
    auto wrapper = std::make_unique<W>();
    QBMediaPlayerPlayList* handed = item.release();
    if (wrapper->setCPPObject(&handed) != 0) {
        delete handed;
        return nullptr;
    }
    return wrapper;
}

// The clipboard form of the object when it is an edit-bin item of class Bin; null otherwise or
// when none can be made.
template <class Bin, class P>
std::unique_ptr<QBObjCMediaPlayerClipboardRepresentationPlayListEntry> binClipboardRepresentation(P* object)
{
    auto* bin = dynamic_cast<Bin*>(object);
    if (!bin) return nullptr;
    QBMediaPlayerClipboardRepresentationPlayListEntry* r = bin->ClipboardRepresentation();
    if (!r) return nullptr;
    return std::make_unique<QBObjCMediaPlayerClipboardRepresentationPlayListEntry>(&r);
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
