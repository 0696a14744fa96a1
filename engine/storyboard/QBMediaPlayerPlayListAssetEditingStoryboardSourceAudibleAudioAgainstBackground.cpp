/*
 * Specializes the fixed-length audible editor for standalone audio and adds an edit-bin variant.
 * The plain editor works on an entry it does not own and answers questions about the audio from
 * that entry. The edit-bin item instead holds a private copy, which it deletes itself, and can be
 * written to a serialization node, rebuilt from one or turned into a clipboard representation. A
 * rebuild that fails marks the item unusable, and saving and the clipboard then refuse it.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerPlayListClassNode.h"

#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using MusicEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground;
using MusicSourceBin = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin;
using Standalone = QBMediaPlayerPlayListEntryAudibleStandaloneAudio;
using Node = QBMediaPlayerSerializationObject;

MusicEditor::QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground()
{
    audioValid_ = QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleFixedLength::IsValid();
}

// Returns a finished editor owned by the caller, or null on any failure; a half-built one is
// deleted by the unique_ptr. The music entry stays with its owner.
MusicEditor* MusicEditor::Create(Audible* previous, Standalone* music, unsigned width, unsigned height, unsigned rate,
                     unsigned scale)
{
    if (!music) return nullptr;
    std::unique_ptr<MusicEditor> editor(new (std::nothrow) MusicEditor);
    if (!editor || !editor->IsValid() || Init(editor.get(), previous, music, width, height, rate, scale))
        return nullptr;
    return editor.release();
}

// Gives null both without an entry and for an entry of another type, so the readers below return
// Failed in either case.
Standalone* MusicEditor::Music()
{
    return dynamic_cast<Standalone*>(originalEntry_);
}

// Expands to a whole method body. The mutex is held until the entry has answered, so the pointer
// from Music() is not cleared by another locked operation in between.
#define QB_MUSIC_READ(call)                    \
    if (!IsValid()) return NotValid;           \
    std::lock_guard<EditingMutex> g(linkMutex_); \
    Standalone* m = Music();                   \
    return m ? m->call : Failed;

unsigned MusicEditor::GetFileName(std::string* name)
{
    QB_MUSIC_READ(GetFileName(name))
}
unsigned MusicEditor::GetDataFormat(unsigned* format)
{
    QB_MUSIC_READ(GetDataFormat(format))
}
unsigned MusicEditor::GetTrackIndex(unsigned* index)
{
    QB_MUSIC_READ(GetTrackIndex(index))
}
unsigned MusicEditor::GetAudioSampleRate(unsigned* rate)
{
    QB_MUSIC_READ(GetAudioSampleRate(rate))
}

#undef QB_MUSIC_READ

// ---- Edit-bin item ----

MusicSourceBin::QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin() = default;

// The base editor treats its entry as borrowed, so the held copy has to be deleted here. After
// ReleaseSourceBinAsset the pointer is null and nothing is deleted.
MusicSourceBin::~QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackgroundSourceBin()
{
    DeleteHeldEntry();
}

void MusicSourceBin::DeleteHeldEntry()
{
    std::lock_guard<EditingMutex> g(linkMutex_);
    delete originalEntry_;
    originalEntry_ = nullptr;
    originalGUID_.clear();
}

// Works on a copy, so the caller keeps its music entry and later edits to the item do not reach
// it.
MusicSourceBin* MusicSourceBin::Create(Standalone* music, unsigned width, unsigned height, unsigned rate,
                                       unsigned scale)
{
    if (!music) return nullptr;
    std::unique_ptr<MusicSourceBin> item(new (std::nothrow) MusicSourceBin);
    std::unique_ptr<Audible> copy(Audible::Copy(music));
    if (!item || !item->IsValid() || !copy) return nullptr;
    // Until Init succeeds the copy belongs to the unique_ptr alone: InitAudible stores the entry
    // as its last step, so a failed item holds null and the copy is not deleted twice.
    if (Init(item.get(), nullptr, copy.get(), width, height, rate, scale)) return nullptr;
    copy.release();  // held from here on: deleted with the item
    return item.release();
}

// Writes the playlist first and the held entry beside it under its own key. The second part
// matters because the playlist's copy has lost its ramp and fades; an item without an entry still
// saves successfully.
unsigned MusicSourceBin::Serialize(Node* node)
{
    if (!usable_ || !IsValid()) return NotValid;
    if (unsigned s = QBMediaPlayerPlayListClassNode::Write(this, node, kClassName)) return s;
    std::lock_guard<EditingMutex> g(linkMutex_);
    return originalEntry_ ? QBMediaPlayerPlayListClassNode::WriteHeld(node, QBMediaPlayerPlayListClassNode::kHeldEntryKey,
                                                                     originalEntry_)
                          : Success;
}

unsigned MusicSourceBin::Deserialize(Node* node)
{
    return DeserializeAs(this, node);
}

// Rebuilds the playlist from the node and derives a new held entry from it. Wrong arguments or
// another class name return before anything is touched, usable_ included.
unsigned MusicSourceBin::DeserializeAs(MusicSourceBin* item, Node* node)
{
    if (!item || !node || node->GetSerializedClassName() != kClassName) return BadArgument;
    Node* child = nullptr;
    unsigned s = QBMediaPlayerPlayListClassNode::Child(node, &child);
    if (s == Success) s = QBMediaPlayerPlayList::SelectiveDeserialize(item, child);
    if (s == Success) {
        // The held entry is the playlist's own copy, trimmed to its points; the old one goes only
        // once the new one is whole.
        double in = 0.0, out = 1.0;
        item->QBMediaPlayerPlayList::GetNormalizedPointIn(&in);
        item->QBMediaPlayerPlayList::GetNormalizedPointOut(&out);
        Audible* local = item->LocalCopy();
        std::unique_ptr<Audible> held(local ? Audible::Copy(local) : nullptr);
        // The entry must be standalone audio, or the file getters would find nothing to read.
        if (!held || !dynamic_cast<Standalone*>(held.get())) {
            s = Failed;
        } else {
            held->SetNormalizedPointIn(in);
            held->SetNormalizedPointOut(out);
            // The copy made from the playlist has no gain shape of its own, so it is taken from
            // the held entry's part of the node.
            s = QBMediaPlayerPlayListClassNode::RestoreGainShape(node, QBMediaPlayerPlayListClassNode::kHeldEntryKey,
                                                                 held.get());
        }
        if (s == Success) {
            // Takes the mutex itself and finishes before the lock for the new entry is taken.
            item->DeleteHeldEntry();
            std::lock_guard<EditingMutex> g(item->linkMutex_);
            // The GUID is read before release(), after which held is null.
            item->originalGUID_ = held->GetGUID().Get();
            item->originalEntry_ = held.release();
        }
    }
    // Updated on failure too, so a partly rebuilt item is refused until a later call succeeds.
    item->usable_ = s == Success;
    return s;
}

// Returns null for an unusable item or one without an entry. The representation is created under
// the mutex, so the entry stays in place meanwhile.
QBMediaPlayerClipboardRepresentationPlayListEntry* MusicSourceBin::ClipboardRepresentation()
{
    if (!usable_ || !IsValid()) return nullptr;
    std::lock_guard<EditingMutex> g(linkMutex_);
    return originalEntry_ ? QBMediaPlayerClipboardRepresentationPlayListEntry::Create(originalEntry_) : nullptr;
}
