#pragma once
// The node of a playlist subclass: its own class name and version 0, with the playlist's node
// under key 1.

class QBMediaPlayerPlayList;
class QBMediaPlayerSerializationObject;

namespace QBMediaPlayerPlayListClassNode {

// 2 null node; 6 no memory for the child; the playlist's own failure or 5 when the child
// cannot be stored. Any failure clears `node`.
unsigned Write(QBMediaPlayerPlayList* playlist, QBMediaPlayerSerializationObject* node, const char* className);

// The key-1 child of a node of version 0: 5 for another version, no map or no key 1.
unsigned Child(QBMediaPlayerSerializationObject* node, QBMediaPlayerSerializationObject** child);

}  // namespace QBMediaPlayerPlayListClassNode
