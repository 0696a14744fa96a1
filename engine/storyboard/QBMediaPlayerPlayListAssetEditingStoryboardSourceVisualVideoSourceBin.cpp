/*
 * Builds, saves and restores an editor that owns a visual entry and an optional sound, and makes
 * clipboard representations of them. Create and DeserializeAs both leave edited_ and attached_
 * pointing to heap copies, which DeleteHeldEntries frees under linkMutex_. The validity flag gates
 * Serialize and both clipboard methods, and a read that fails past its argument check clears it.
 * Serialize writes the class node first and the held entries beside it; DeserializeAs rebuilds the
 * held entries from the playlist and takes only their opacity and gain shapes from the extra
 * nodes.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerPlayListClassNode.h"

#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using SourceBin = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin;
using Node = QBMediaPlayerSerializationObject;

SourceBin::QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin()
{
    // The base's check is called by its qualified name because the override here returns
    // sourceBinValid_ itself, which is still false at this point.
    sourceBinValid_ = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo::IsValid();
}

SourceBin::~QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoSourceBin()
{
    DeleteHeldEntries();
}

// Nulling both pointers lets this run twice, since deleting null does nothing. It takes the lock
// itself, so DeserializeAs calls it before its own guard.
void SourceBin::DeleteHeldEntries()
{
    std::lock_guard<EditingMutex> g(linkMutex_);
    delete edited_;
    edited_ = nullptr;
    delete attached_;
    attached_ = nullptr;
}

SourceBin* SourceBin::Create(QBMediaPlayerPlayListEntryVisualVideo* video, Audible* audible)
{
    if (!video) return nullptr;
    if (audible && video->HasTransition() != audible->HasTransition()) return nullptr;
    std::unique_ptr<SourceBin> item(new (std::nothrow) SourceBin);
    if (!item || !item->IsValid()) return nullptr;
    std::unique_ptr<Visual> visualCopy(Visual::Copy(video));
    std::unique_ptr<Audible> audibleCopy(audible ? Audible::Copy(audible) : nullptr);
    if (!visualCopy || (audible && !audibleCopy)) return nullptr;
    if (Init(item.get(), nullptr, nullptr, nullptr, nullptr, visualCopy.get(), audibleCopy.get(), nullptr, nullptr))
        return nullptr;
    // Held from here on: deleted with the item.
    visualCopy.release();
    audibleCopy.release();
    return item.release();
}

unsigned SourceBin::Serialize(Node* node)
{
    if (!IsValid()) return NotValid;
    if (unsigned s = QBMediaPlayerPlayListClassNode::Write(this, node, kClassName)) return s;
    // The preview's copies under key 1 play without the clip's ramps and fades.
    std::lock_guard<EditingMutex> g(linkMutex_);
    if (edited_)
        if (unsigned s = QBMediaPlayerPlayListClassNode::WriteHeld(node, QBMediaPlayerPlayListClassNode::kHeldEntryKey, edited_))
            return s;
    return attached_ ? QBMediaPlayerPlayListClassNode::WriteHeld(node, QBMediaPlayerPlayListClassNode::kHeldSoundKey, attached_)
                     : Success;
}

unsigned SourceBin::Deserialize(Node* node)
{
    return DeserializeAs(this, node);
}

unsigned SourceBin::DeserializeAs(SourceBin* item, Node* node)
{
    // Bad arguments return here, before anything of the item is read or changed.
    if (!item || !node || node->GetSerializedClassName() != kClassName) return BadArgument;
    Node* child = nullptr;
    unsigned s = QBMediaPlayerPlayListClassNode::Child(node, &child);
    if (s == Success) s = QBMediaPlayerPlayList::SelectiveDeserialize(item, child);
    if (s == Success) {
        // The held entries are the playlist's own copies, trimmed to its points; the old ones go
        // only once the new ones are whole.
        double in = 0.0, out = 1.0;
        item->QBMediaPlayerPlayList::GetNormalizedPointIn(&in);
        item->QBMediaPlayerPlayList::GetNormalizedPointOut(&out);
        Visual* localVisual = item->LocalVisualCopy();
        Audible* localAudible = item->LocalAudibleCopy();
        std::unique_ptr<Visual> visual(localVisual ? Visual::Copy(localVisual) : nullptr);
        std::unique_ptr<Audible> audible(localAudible ? Audible::Copy(localAudible) : nullptr);
        // A sound is optional but a visual is not, and the visual must be a video entry: the
        // clipboard overload that takes settings casts edited_ to that type and gives null for
        // another one.
        if (!visual || (localAudible && !audible) || !dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(visual.get())) {
            s = Failed;
        } else {
            for (QBMediaPlayerPlayListEntry* e : {static_cast<QBMediaPlayerPlayListEntry*>(visual.get()),
                                                  static_cast<QBMediaPlayerPlayListEntry*>(audible.get())})
                if (e) {
                    e->SetNormalizedPointIn(in);
                    e->SetNormalizedPointOut(out);
                }
            s = QBMediaPlayerPlayListClassNode::RestoreOpacityShape(node, QBMediaPlayerPlayListClassNode::kHeldEntryKey,
                                                                    visual.get());
            if (s == Success && audible)
                s = QBMediaPlayerPlayListClassNode::RestoreGainShape(node, QBMediaPlayerPlayListClassNode::kHeldSoundKey,
                                                                     audible.get());
        }
        if (s == Success) {
            // Both copies are complete by now, so no failure can follow the deletion. The releases
            // hand ownership to the item, whose destructor deletes them.
            item->DeleteHeldEntries();
            std::lock_guard<EditingMutex> g(item->linkMutex_);
            item->edited_ = visual.release();
            item->attached_ = audible.release();
        }
    }
    // After a failure in the steps above, the earlier held entries may still be there, but the
    // cleared flag makes Serialize and the clipboard methods turn the item away.
    item->sourceBinValid_ = s == Success;
    return s;
}

QBMediaPlayerClipboardRepresentationPlayListEntry* SourceBin::ClipboardRepresentation()
{
    if (!IsValid()) return nullptr;
    std::lock_guard<EditingMutex> g(linkMutex_);
    if (!edited_) return nullptr;
    return attached_ ? QBMediaPlayerClipboardRepresentationPlayListEntry::Create(edited_, attached_)
                     : QBMediaPlayerClipboardRepresentationPlayListEntry::Create(edited_);
}

QBMediaPlayerClipboardRepresentationPlayListEntry* SourceBin::ClipboardRepresentation(
    const QBMediaPlayerImporterUserData* data, bool trivial)
{
    if (!IsValid()) return nullptr;
    std::lock_guard<EditingMutex> g(linkMutex_);
    // The cast yields null both for a missing entry and for one that is not a video, so the single
    // test below covers the two cases.
    auto* held = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(edited_);
    if (!held) return nullptr;
    // A temporary clip with the given settings; the representation keeps its own copy.
    QBMediaPlayerPlayListEntryVisualVideo clip(*held);
    if (clip.SetImporterUserData(data)) return nullptr;
    if (trivial && clip.SetImporterUserDataIsTrivial()) return nullptr;
    return attached_ ? QBMediaPlayerClipboardRepresentationPlayListEntry::Create(&clip, attached_)
                     : QBMediaPlayerClipboardRepresentationPlayListEntry::Create(&clip);
}
