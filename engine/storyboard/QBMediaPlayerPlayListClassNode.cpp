#include "engine/storyboard/QBMediaPlayerPlayListClassNode.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"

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
