#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"

#include <new>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;
using Representation = QBMediaPlayerClipboardRepresentationPlayListEntry;

namespace {

constexpr unsigned long long kVisualKey = 1026;
constexpr unsigned long long kAudibleKey = 1027;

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
    std::unique_ptr<Representation> r(new (std::nothrow) Representation);
    if (!r || r->Deserialize(node) != Success) return nullptr;
    return r.release();
}

unsigned Representation::Serialize(Node* node)
{
    if (!valid_ || (!visual_ && !audible_)) return NotValid;
    if (!node) return BadArgument;
    QBMediaPlayerNodeWriter w;
    if (visual_) w.Child(kVisualKey, [this](Node* c) { return visual_->Serialize(c); });
    if (audible_) w.Child(kAudibleKey, [this](Node* c) { return audible_->Serialize(c); });
    const unsigned s = w.Commit(node, kClassName);
    if (s != Success) node->Clear();
    return s;
}

unsigned Representation::Deserialize(Node* node)
{
    if (!node || node->GetSerializedClassName() != kClassName) return BadArgument;
    visual_.reset();
    audible_.reset();
    QBMediaPlayerNodeReader r(node);
    unsigned s = Success;
    if (!r.Ok()) {
        s = Failed;
    } else {
        if (Node* v = r.Find(kVisualKey)) {
            visual_.reset(Visual::Create(v));
            if (!visual_) s = Failed;
        }
        if (Node* a = r.Find(kAudibleKey)) {
            audible_.reset(Audible::Create(a));
            if (!audible_) s = Failed;
        }
        if (!visual_ && !audible_) s = Failed;
    }
    // A representation that did not read holds nothing.
    if (s != Success) {
        visual_.reset();
        audible_.reset();
    }
    valid_ = s == Success;
    return s;
}
