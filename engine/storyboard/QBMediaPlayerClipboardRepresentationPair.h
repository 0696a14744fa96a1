#pragma once
// The visual and audible halves that the entry and transition representations both carry:
// written under keys 1026 and 1027 when held, and read back from whichever of them a node has.

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListNodeIO.h"

#include <memory>

namespace clipboard_pair {

constexpr unsigned long long kVisualKey = 1026;
constexpr unsigned long long kAudibleKey = 1027;

template <class V, class A>
void Write(QBMediaPlayerNodeWriter& w, const std::unique_ptr<V>& visual, const std::unique_ptr<A>& audible)
{
    using Node = QBMediaPlayerSerializationObject;
    if (visual) w.Child(kVisualKey, [&visual](Node* c) { return visual->Serialize(c); });
    if (audible) w.Child(kAudibleKey, [&audible](Node* c) { return audible->Serialize(c); });
}

// Replaces both halves with what the node holds; 5 when a present half does not rebuild or
// neither is there (the halves are then left empty).
template <class V, class A>
unsigned Read(const QBMediaPlayerNodeReader& r, std::unique_ptr<V>& visual, std::unique_ptr<A>& audible)
{
    using QBMediaPlayerStatus::Failed;
    using QBMediaPlayerStatus::Success;
    visual.reset();
    audible.reset();
    unsigned s = Success;
    if (auto* v = r.Find(kVisualKey)) {
        visual.reset(V::Create(v));
        if (!visual) s = Failed;
    }
    if (auto* a = r.Find(kAudibleKey)) {
        audible.reset(A::Create(a));
        if (!audible) s = Failed;
    }
    if (!visual && !audible) s = Failed;
    if (s != Success) {
        visual.reset();
        audible.reset();
    }
    return s;
}

}  // namespace clipboard_pair
