/*
 * Holds copied transitions together with one duration and moves them through a serialization node.
 * The factories copy the transitions they are given and store the duration as passed, without
 * comparing it to them. Serialize writes the held transitions and then the duration; Deserialize
 * reads them back in that order and keeps either the whole set or nothing.
 */
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntryTransition.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPair.h"

#include <new>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;
using Representation = QBMediaPlayerClipboardRepresentationPlayListEntryTransition;

namespace {

// This class writes and reads the key itself, while clipboard_pair handles those of the
// transitions in the same node, so it must differ from them.
constexpr unsigned long long kDurationKey = 1028;

// Unlike the snapshot of a playlist entry, this neither tests IsValid nor takes over a GUID. A
// null source gives a null pointer, which the factories turn into a null result.
template <class T>
std::unique_ptr<T> copyOf(T* source)
{
    return std::unique_ptr<T>(source ? T::Copy(source) : nullptr);
}

}  // namespace

Representation::QBMediaPlayerClipboardRepresentationPlayListEntryTransition() = default;
Representation::~QBMediaPlayerClipboardRepresentationPlayListEntryTransition() = default;

Representation* Representation::Create(Visual* visual, unsigned duration)
{
    auto v = copyOf(visual);
    if (!v) return nullptr;
    auto* r = new (std::nothrow) Representation;
    if (!r) return nullptr;
    r->visual_ = std::move(v);
    r->duration_ = duration;
    return r;
}

Representation* Representation::Create(Audible* audible, unsigned duration)
{
    auto a = copyOf(audible);
    if (!a) return nullptr;
    auto* r = new (std::nothrow) Representation;
    if (!r) return nullptr;
    r->audible_ = std::move(a);
    r->duration_ = duration;
    return r;
}

Representation* Representation::Create(Visual* visual, Audible* audible, unsigned duration)
{
    auto v = copyOf(visual);
    auto a = copyOf(audible);
    if (!v || !a) return nullptr;
    auto* r = new (std::nothrow) Representation;
    if (!r) return nullptr;
    r->visual_ = std::move(v);
    r->audible_ = std::move(a);
    r->duration_ = duration;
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
    clipboard_pair::Write(w, visual_, audible_);
    // Written even when it is 0, because Deserialize treats a missing duration as a failure.
    w.UInt32(kDurationKey, duration_);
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
    unsigned s = r.Ok() ? clipboard_pair::Read(r, visual_, audible_) : Failed;
    if (s == Success) {
        Node* d = r.Find(kDurationKey);
        // A child that is present but empty counts as missing, so both cases answer Failed before
        // a number is asked for.
        if (!d || d->GetLowLevelRepresentationType() == Node::Empty) {
            s = Failed;
        } else {
            unsigned duration = 0;
            s = d->GetUInt32(&duration);
            if (s == Success) duration_ = duration;
        }
    }
    // A representation that did not read holds nothing.
    if (s != Success) {
        // The transitions may have been read before the duration failed, so they are dropped here
        // as well. A node with a good visual transition but no key 1028 ends with no transitions,
        // duration 0 and valid_ false.
        visual_.reset();
        audible_.reset();
        duration_ = 0;
    }
    valid_ = s == Success;
    return s;
}
