#pragma once
// Saved storyboards damaged the ways a hand-edited or broken project file is: each case changes
// one value of a sound storyboard of one clip with its sound, and names the words the reader's
// refusal must hold. Shared by the engine's and the project document's tests.

#include "engine/foundation/QBMediaPlayerSerializationArray.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/storyboard/testing/StoryboardFixtures.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace storyboard_test {

using DamageNode = QBMediaPlayerSerializationObject;

// The first node of the class, depth first.
inline DamageNode* findClass(DamageNode* n, const std::string& name)
{
    if (!n) return nullptr;
    if (n->GetSerializedClassName() == name) return n;
    DamageNode::NumericMapType children;
    if (n->GetMap(&children) != 0) return nullptr;
    for (auto& [key, child] : children)
        if (DamageNode* found = findClass(child, name)) return found;
    return nullptr;
}

inline DamageNode* childAt(DamageNode* n, unsigned long long key)
{
    DamageNode::NumericMapType children;
    if (!n || n->GetMap(&children) != 0) return nullptr;
    auto it = children.find(key);
    return it == children.end() ? nullptr : it->second;
}

// The movie of the clip is 300 frames long (onDisk); the storyboard runs at 25 frames a second.
inline std::unique_ptr<DamageNode> soundStoryboardNode(const std::string& clipName = "/clips/Damaged.mov")
{
    std::unique_ptr<Storyboard> s(Storyboard::Create(1920, 1080, 1, 25, 48000, 1.0));
    if (!s) return nullptr;
    onDisk(clipName);
    appendPair(*s, 40, clipName);
    std::unique_ptr<DamageNode> node(DamageNode::Create());
    if (!node || s->Serialize(node.get()) != 0) return nullptr;
    return node;
}

struct StoryboardDamage {
    const char* name;
    std::function<bool(DamageNode* storyboard)> damage;  // false when the value was not found
    const char* reason;                                   // words the refusal holds
};

inline std::vector<StoryboardDamage> storyboardDamages()
{
    const auto set = [](const char* cls, unsigned long long key, auto apply) {
        return [=](DamageNode* root) {
            DamageNode* value = childAt(findClass(root, cls), key);
            return value && apply(value) == 0;
        };
    };
    const auto uint = [](unsigned v) { return [v](DamageNode* n) { return n->SetUInt32(v); }; };
    const auto real = [](double v) { return [v](DamageNode* n) { return n->SetDouble(v); }; };
    const char* playlist = "QBMediaPlayerPlayList";
    const char* visual = "QBMediaPlayerPlayListEntryVisual";
    const char* entry = "QBMediaPlayerPlayListEntry";
    return {
        {"storyboard frame rate 0", set(playlist, 1030, uint(0)), "its frame rate is 0"},
        {"storyboard rate denominator 0", set(playlist, 1029, uint(0)), "the denominator of its frame rate is 0"},
        {"clip rate and scale 0",
         [=](DamageNode* root) { return set(visual, 1025, uint(0))(root) && set(visual, 1026, uint(0))(root); },
         "item 1 on video track 1 (Damaged.mov): its frame rate is 0"},
        {"clip at 1000000000/1 frames a second",
         [=](DamageNode* root) { return set(visual, 1025, uint(1000000000))(root) && set(visual, 1026, uint(1))(root); },
         "item 1 on video track 1 (Damaged.mov): its 40 frames at 1000000000/1 frames a second"},
        {"clip out before in",
         [=](DamageNode* root) { return set(entry, 1026, real(0.8))(root) && set(entry, 1027, real(0.2))(root); },
         "its out point lies before its in point"},
        {"clip out past 1", set(entry, 1027, real(1.5)), "its in or out point is not between 0 and 1"},
        {"clip of 0 frames", set(entry, 1030, uint(0)), "its length is 0 frames"},
        {"storyboard nested as a speed ramp",
         [](DamageNode* root) {
             DamageNode* clip = findClass(root, "QBMediaPlayerPlayListEntry");
             DamageNode::NumericMapType children;
             if (!clip || clip->GetMap(&children) != 0 || !children.count(1032)) return false;
             const auto copy = SerializationObjectToNSArray(root);
             DamageNode* nested = DamageNode::Create();
             if (!copy || !nested || NSArrayToSerializationObject(&*copy, nested) != 0) return false;
             children[1032] = nested;  // the ramp it replaces goes with SetMap
             return clip->SetMap(children) == 0;
         },
         "its speed ramp is damaged"},
        {"clip claims 4294967295 frames", set(entry, 1030, uint(4294967295u)),
         "the clip \"Damaged.mov\" claims 4294967295 frames, but its movie has 300"},
    };
}

}  // namespace storyboard_test
