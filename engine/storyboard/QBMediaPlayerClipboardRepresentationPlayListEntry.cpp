/*
 * Copies storyboard entries into an object that owns them, and carries that object to and from a
 * serialization node. The factories that take live entries pass each one through snapshot, so an
 * entry that is null or not valid stops the creation. The factory that takes a node makes an empty
 * object and lets Deserialize fill it, while Serialize writes whichever entries are held.
 */
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPair.h"

#include <new>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;
using Representation = QBMediaPlayerClipboardRepresentationPlayListEntry;

namespace {

// A copy of a valid entry that keeps the source's identity; null otherwise.
template <class E>
std::unique_ptr<E> snapshot(E* source)
{
    if (!source || !source->IsValid()) return nullptr;
    std::unique_ptr<E> copy(E::Copy(source));
    if (copy) copy->AdoptGUID(*source);
    return copy;
}

}  // namespace

Representation::QBMediaPlayerClipboardRepresentationPlayListEntry() = default;
Representation::~QBMediaPlayerClipboardRepresentationPlayListEntry() = default;

Representation* Representation::Create(Visual* visual)
{
    auto v = snapshot(visual);
    if (!v) return nullptr;
    auto* r = new (std::nothrow) Representation;
    if (r) r->visual_ = std::move(v);
    return r;
}

Representation* Representation::Create(Audible* audible)
{
    auto a = snapshot(audible);
    if (!a) return nullptr;
    auto* r = new (std::nothrow) Representation;
    if (r) r->audible_ = std::move(a);
    return r;
}

Representation* Representation::Create(Visual* visual, Audible* audible)
{
    auto v = snapshot(visual);
    auto a = snapshot(audible);
    // Both or nothing: with a valid visual and a null audible, v is set and a is null, so the
    // answer is null and v frees its copy on return.
    if (!v || !a) return nullptr;
    auto* r = new (std::nothrow) Representation;
    if (!r) return nullptr;
    r->visual_ = std::move(v);
    r->audible_ = std::move(a);
    return r;
}

Representation* Representation::Create(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return nullptr;
    // Held by a unique_ptr so that a failed read frees the object; release then hands it to the
    // caller.
    std::unique_ptr<Representation> r(new (std::nothrow) Representation);
    if (!r || r->Deserialize(node) != Success) return nullptr;
    return r.release();
}

unsigned Representation::Serialize(Node* node)
{
    // The object's own state is tested before the argument, so an empty representation answers
    // NotValid even for a null node.
    if (!valid_ || (!visual_ && !audible_)) return NotValid;
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    clipboard_pair::Write(w, visual_, audible_);
    const unsigned s = w.Commit(node, kClassName);
    if (s != Success) node->Clear();
    return s;
}

unsigned Representation::Deserialize(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    // Dropped before reading, so that an entry whose key is absent from this node does not survive
    // from an earlier read.
    visual_.reset();
    audible_.reset();
    QBMediaPlayerNodeReader r(node);
    // A representation that did not read holds nothing.
    const unsigned s = r.Ok() ? clipboard_pair::Read(r, visual_, audible_) : Failed;
    // valid_ is not tested on entry, so a representation that failed to read becomes usable again
    // after a later read succeeds.
    valid_ = s == Success;
    return s;
}
