#pragma once
// The node of a playlist subclass: its own class name and version 0, with the playlist's node
// under key 1.

class QBMediaPlayerPlayList;
class QBMediaPlayerPlayListEntry;
class QBMediaPlayerPlayListEntryAudible;
class QBMediaPlayerPlayListEntryVisual;
class QBMediaPlayerSerializationObject;

namespace QBMediaPlayerPlayListClassNode {

// 2 null node; 6 no memory for the child; the playlist's own failure or 5 when the child
// cannot be stored. Any failure clears `node`.
unsigned Write(QBMediaPlayerPlayList* playlist, QBMediaPlayerSerializationObject* node, const char* className);

// The key-1 child of a node of version 0: 5 for another version, no map or no key 1.
unsigned Child(QBMediaPlayerSerializationObject* node, QBMediaPlayerSerializationObject** child);

// The edit-bin items keep their held entries' own nodes beside the playlist's: the playlist
// keeps only the preview's copies, which play without the item's ramps and fades. The held
// entry (clip, title or music) goes under 1025, a held clip's sound under 1026.
constexpr unsigned long long kHeldEntryKey = 1025;
constexpr unsigned long long kHeldSoundKey = 1026;

// Adds `entry`'s node under `key` to a written class node. Any failure clears `node`.
unsigned WriteHeld(QBMediaPlayerSerializationObject* node, unsigned long long key, QBMediaPlayerPlayListEntry* entry);
// The node under `key`, or null: nodes written before the held entries travelled have none.
QBMediaPlayerSerializationObject* Held(QBMediaPlayerSerializationObject* node, unsigned long long key);
// Puts the opacity or gain shape (ramp nodes and fades) kept in the held node under `key` onto
// `to`. 0 when there is no such node (older nodes); 5 when there is one that cannot be read as an
// entry of that kind, or for a null `to`: a damaged item must not read as one without its shape.
unsigned RestoreOpacityShape(QBMediaPlayerSerializationObject* node, unsigned long long key,
                             QBMediaPlayerPlayListEntryVisual* to);
unsigned RestoreGainShape(QBMediaPlayerSerializationObject* node, unsigned long long key,
                          QBMediaPlayerPlayListEntryAudible* to);

}  // namespace QBMediaPlayerPlayListClassNode
