/*
 * Wraps a playlist's node as the key 1 child of a node that carries the subclass's class name, and
 * keeps the nodes of single entries beside it under other keys. Write has to come before
 * WriteHeld, because it sets a fresh map and WriteHeld adds to the map already there. On reading,
 * Child and Held look their keys up in that map. The two restore functions build a temporary entry
 * from a held node, copy its ramp points and fades onto the target and drop the temporary.
 */
#include "engine/storyboard/QBMediaPlayerPlayListClassNode.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"

#include <memory>

using namespace QBMediaPlayerStatus;
using Node = QBMediaPlayerSerializationObject;

unsigned QBMediaPlayerPlayListClassNode::Write(QBMediaPlayerPlayList* playlist, Node* node, const char* className)
{
    if (!node) return BadArgument;
    std::unique_ptr<Node> child(Node::Create());
    if (!child) {
        node->Clear();
        return OutOfMemory;
    }
    // Written as a playlist whatever the subclass: the subclass's node wraps it.
    if (unsigned s = playlist->QBMediaPlayerPlayList::Serialize(child.get())) {
        node->Clear();
        return s;
    }
    Node::NumericMapType map{{1, child.get()}};
    if (node->SetMap(map) != Success) {
        node->Clear();
        return Failed;
    }
    // The map now refers to the child, so the unique_ptr must let go of it; on each earlier return
    // it still frees the child.
    child.release();
    node->SetSerializedClassName(className);
    node->SetVersion(0);
    return Success;
}

unsigned QBMediaPlayerPlayListClassNode::Child(Node* node, Node** child)
{
    Node::NumericMapType map;
    if (node->GetVersion() != 0 || node->GetMap(&map) != Success) return Failed;
    auto it = map.find(1);
    if (it == map.end() || !it->second) return Failed;
    *child = it->second;
    return Success;
}

unsigned QBMediaPlayerPlayListClassNode::WriteHeld(Node* node, unsigned long long key, QBMediaPlayerPlayListEntry* entry)
{
    if (!node || !entry) return BadArgument;
    std::unique_ptr<Node> held(Node::Create());
    Node::NumericMapType map;
    unsigned s = held ? entry->Serialize(held.get()) : OutOfMemory;
    // The present map is read first and stored back with one more key, because a map holding just
    // the new entry would lose the playlist under key 1.
    if (s == Success && node->GetMap(&map) != Success) s = Failed;
    if (s == Success) {
        map[key] = held.get();
        if (node->SetMap(map) == Success)
            held.release();
        else
            s = Failed;
    }
    if (s != Success) node->Clear();
    return s;
}

Node* QBMediaPlayerPlayListClassNode::Held(Node* node, unsigned long long key)
{
    Node::NumericMapType map;
    if (!node || node->GetMap(&map) != Success) return nullptr;
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

namespace {

// The fades, which visual and audible entries keep the same way.
template <class E>
void copyFades(E* from, E* to)
{
    double fadeIn = 0.0, fadeOut = 0.0;
    // When the source cannot report its fades, the target keeps the ones it has.
    if (from->GetFadeDuration(&fadeIn, &fadeOut) == Success) to->SetFadeDuration(fadeIn, fadeOut);
}

}  // namespace

unsigned QBMediaPlayerPlayListClassNode::RestoreOpacityShape(Node* node, unsigned long long key,
                                                             QBMediaPlayerPlayListEntryVisual* to)
{
    Node* held = Held(node, key);
    // Tested before `to`, so a node without this key gives Success even for a null target.
    if (!held) return Success;
    std::unique_ptr<QBMediaPlayerPlayListEntryVisual> from(QBMediaPlayerPlayListEntryVisual::Create(held));
    if (!from || !from->IsValid() || !to) return Failed;
    unsigned count = 0;
    if (from->GetRampedOpacityNodeCount(&count) == Success) {
        // Cleared only after the count has been read: if that read fails the target keeps its
        // ramp, while a count of 0 leaves it with no ramp points.
        to->ClearRampedOpacity();
        for (unsigned i = 0; i < count; ++i) {
            double position = 0.0, value = 0.0;
            if (from->GetRampedOpacityNodeValue(i, &position, &value) == Success)
                to->AddRampedOpacityNodeValue(position, value);
        }
    }
    copyFades(from.get(), to);
    return Success;
}

unsigned QBMediaPlayerPlayListClassNode::RestoreGainShape(Node* node, unsigned long long key,
                                                          QBMediaPlayerPlayListEntryAudible* to)
{
    Node* held = Held(node, key);
    if (!held) return Success;
    std::unique_ptr<QBMediaPlayerPlayListEntryAudible> from(QBMediaPlayerPlayListEntryAudible::Create(held));
    if (!from || !from->IsValid() || !to) return Failed;
    unsigned count = 0;
    // Works as in RestoreOpacityShape: the old ramp goes only once the new count is known, and a
    // point that cannot be read is passed over.
    if (from->GetRampedGainNodeCount(&count) == Success) {
        to->ClearRampedGain();
        for (unsigned i = 0; i < count; ++i) {
            double position = 0.0, gain = 0.0;
            if (from->GetRampedGainNodeValue(i, &position, &gain) == Success) to->AddRampedGainNodeValue(position, gain);
        }
    }
    copyFades(from.get(), to);
    return Success;
}
