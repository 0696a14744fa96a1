/*
 * Edits a title laid over the picture, and holds the edit-bin variant that owns its title. Setters
 * go through SetOnBoth, which writes the storyboard's title and the preview's copy under one lock;
 * ReadEdited serves getters from the storyboard's title, while the back plate and the thumbnail
 * are read from the preview. Create gives the bin item no original playlist: its length is kept as
 * the preview playlist's point out, which DeserializeAs turns back into frames. If loading fails
 * once begun, the item refuses to be serialized or put on the clipboard.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground.h"

#include "engine/foundation/QBMediaPlayerMath.h"
#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/storyboard/QBMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "engine/storyboard/QBMediaPlayerPlayListClassNode.h"
#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"

#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using TitleEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground;
using TitleItem = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin;
using Title = QBMediaPlayerPlayListEntryVisualTitle;
using Node = QBMediaPlayerSerializationObject;

TitleEditor::QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground()
{
    // A plain IsValid() would answer with titleValid_ itself, not yet set, so the base class is
    // named.
    titleValid_ = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::IsValid();
}

TitleEditor* TitleEditor::Create(QBMediaPlayerPlayListExtractable* original, Visual* visualPrevious, Title* title,
                                 unsigned width, unsigned height)
{
    if (!title || !original) return nullptr;
    std::unique_ptr<TitleEditor> editor(new (std::nothrow) TitleEditor);
    if (!editor || !editor->IsValid()) return nullptr;
    // No sound and no previous sound are passed, so a later length change has only the picture
    // entry to alter.
    if (Init(editor.get(), visualPrevious, nullptr, title, nullptr, width, height)) return nullptr;
    {
        std::lock_guard<EditingMutex> g(editor->linkMutex_);
        // The NLE maximum is asked of this playlist, so the link must stand before
        // ReflectMaximumDuration runs.
        editor->original_ = original;
    }
    if (editor->ReflectMaximumDuration()) {
        // Not linked yet: dropped without telling the original, whose extraction is under way.
        std::lock_guard<EditingMutex> g(editor->linkMutex_);
        editor->original_ = nullptr;
        return nullptr;
    }
    return editor.release();
}

Title* TitleEditor::EditedTitle() const
{
    return dynamic_cast<Title*>(edited_);
}

Title* TitleEditor::LocalTitle()
{
    return dynamic_cast<Title*>(LocalVisualCopy());
}

// The receptiveness test and both writes share one hold of linkMutex_, so a refused edit touches
// neither title. The body lies in this source file, so a derived editor compiled elsewhere cannot
// instantiate it with a lambda of its own.
template <class Op>
unsigned TitleEditor::SetOnBoth(Op op)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (!IsReceptiveToPropertyEditing(false)) return Refused;
    const unsigned s = OriginalThenPreview(EditedTitle(), LocalTitle(), op);
    // Nothing of the editor may be used after this call, as the application can release it while
    // being told.
    if (s == Success) FlagOriginalChangedUnlocked(g);
    return s;
}

// outGiven is the caller's own test of its output pointers, made before the lock is taken, so op
// can write through them. An edited entry that is not a title gives Failed.
template <class Op>
unsigned TitleEditor::ReadEdited(bool outGiven, Op op)
{
    if (!IsValid()) return NotValid;
    if (!outGiven) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    Title* t = EditedTitle();
    return t ? op(t) : Failed;
}

unsigned TitleEditor::SetTitleString(const std::string& text)
{
    return SetOnBoth([&](Title* t) { return t->SetTitleString(text); });
}
unsigned TitleEditor::GetTitleString(std::string* text)
{
    return ReadEdited(text != nullptr, [&](Title* t) { return t->GetTitleString(text); });
}
unsigned TitleEditor::SetStringAttribute(const QBMediaPlayerStringAttribute& attribute)
{
    return SetOnBoth([&](Title* t) { return t->SetStringAttribute(attribute); });
}
unsigned TitleEditor::GetStringAttribute(QBMediaPlayerStringAttribute* attribute)
{
    return ReadEdited(attribute != nullptr, [&](Title* t) { return t->GetStringAttribute(attribute); });
}
unsigned TitleEditor::SetTitleName(const std::string& name)
{
    return SetOnBoth([&](Title* t) { return t->SetTitleName(name); });
}
unsigned TitleEditor::GetTitleName(std::string* name)
{
    return ReadEdited(name != nullptr, [&](Title* t) { return t->GetTitleName(name); });
}
unsigned TitleEditor::SetOrigin(double x, double y)
{
    return SetOnBoth([&](Title* t) { return t->SetOrigin(x, y); });
}
unsigned TitleEditor::GetOrigin(double* x, double* y)
{
    // Both coordinates must be wanted; a null for either gives BadArgument and writes neither.
    return ReadEdited(x && y, [&](Title* t) { return t->GetOrigin(x, y); });
}
unsigned TitleEditor::SetParallax(double parallax)
{
    return SetOnBoth([&](Title* t) { return t->SetParallax(parallax); });
}
unsigned TitleEditor::GetParallax(double* parallax)
{
    return ReadEdited(parallax != nullptr, [&](Title* t) { return t->GetParallax(parallax); });
}
unsigned TitleEditor::SetOpacity(double opacity)
{
    return SetOnBoth([&](Title* t) { return t->SetOpacity(opacity); });
}
unsigned TitleEditor::GetOpacity(double* opacity)
{
    return ReadEdited(opacity != nullptr, [&](Title* t) { return t->GetOpacity(opacity); });
}
unsigned TitleEditor::SetExplicitColorBackplateColor(double r, double g, double b, double a)
{
    return SetOnBoth([&](Title* t) { return t->SetExplicitColorBackplateColor(r, g, b, a); });
}

unsigned TitleEditor::GetExplicitColorBackplateColor(double* r, double* g, double* b, double* a)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<EditingMutex> lock(linkMutex_);
    Title* local = LocalTitle();
    return local ? local->GetExplicitColorBackplateColor(r, g, b, a) : Failed;
}

unsigned TitleEditor::RenderExplicitColorBackplate(bool on)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    // A display switch, not an edit of the template's content: no receptiveness test.
    if (Title* t = EditedTitle()) t->renderExplicitColorBackplate = on;
    Title* local = LocalTitle();
    // The preview's title is required, while a missing storyboard title is merely passed over
    // above.
    if (!local) return Failed;
    local->renderExplicitColorBackplate = on;
    // The storyboard is flagged even when the switch already had this value, since no comparison
    // is made.
    FlagOriginalChangedUnlocked(g);
    return Success;
}

bool TitleEditor::RenderExplicitColorBackplateEnabled()
{
    if (!IsValid()) return false;
    std::lock_guard<EditingMutex> g(linkMutex_);
    Title* local = LocalTitle();
    return local && local->renderExplicitColorBackplate;
}

unsigned TitleEditor::GetOriginalPlayListEntryGUID(std::string* text)
{
    if (!IsValid()) return NotValid;
    if (!text) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    Title* t = EditedTitle();
    if (!t) return Failed;
    *text = t->GetGUID().Get();
    return Success;
}

// Gives the identity of the preview's copy, whereas GetOriginalPlayListEntryGUID gives that of the
// storyboard's entry.
unsigned TitleEditor::GetAssetEditingPlayListEntryGUID(std::string* text)
{
    if (!IsValid()) return NotValid;
    if (!text) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    Title* t = LocalTitle();
    if (!t) return Failed;
    *text = t->GetGUID().Get();
    return Success;
}

unsigned TitleEditor::GetThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                   QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, QBMediaPlayerImage* image)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<EditingMutex> g(linkMutex_);
    Title* local = LocalTitle();
    return local ? local->GetThumbnail(width, height, cs, bd, alphaChannels, image, true) : Failed;
}

// ---- Edit-bin item ----

TitleItem::QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin() = default;

TitleItem::~QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin()
{
    // The base destructors run after this and find edited_ null, so they cannot reach the deleted
    // title.
    DeleteHeldEntry();
}

// Takes linkMutex_ itself, so DeserializeAs calls it before locking. Deleting null does nothing,
// so it may run on an item that holds no title.
void TitleItem::DeleteHeldEntry()
{
    std::lock_guard<EditingMutex> g(linkMutex_);
    delete edited_;
    edited_ = nullptr;
}

TitleItem* TitleItem::Create(Title* title, unsigned width, unsigned height)
{
    if (!title) return nullptr;
    std::unique_ptr<TitleItem> item(new (std::nothrow) TitleItem);
    std::unique_ptr<Visual> copy(Visual::Copy(title));
    if (!item || !item->IsValid() || !copy) return nullptr;
    // Until Init succeeds the copy still belongs to the unique_ptr, which deletes it on failure.
    if (Init(item.get(), nullptr, nullptr, copy.get(), nullptr, width, height)) return nullptr;
    copy.release();  // held by the item from here on, and deleted with it
    if (item->ReflectMaximumDuration()) return nullptr;
    unsigned n = 0, f = 0;
    if (item->GetTotalNumPlayableFrames(&n) || item->GetTotalNumFrames(&f)) return nullptr;
    // The preview now runs for the maximum length, so the point out marks where the title really
    // ends: 150 frames on a 750-frame timeline give 0.2. An empty timeline gives 0 instead of
    // dividing by zero.
    if (item->QBMediaPlayerPlayList::SetNormalizedPointOut(n ? double(f) / n : 0.0)) return nullptr;
    return item.release();
}

unsigned TitleItem::Serialize(Node* node)
{
    if (!usable_ || !IsValid()) return NotValid;
    if (unsigned s = QBMediaPlayerPlayListClassNode::Write(this, node, kClassName)) return s;
    // The preview's copy under key 1 plays without the title's ramp and fades.
    std::lock_guard<EditingMutex> g(linkMutex_);
    // An item without a title still succeeds, with no entry written under the key.
    return edited_ ? QBMediaPlayerPlayListClassNode::WriteHeld(node, QBMediaPlayerPlayListClassNode::kHeldEntryKey, edited_)
                   : Success;
}

unsigned TitleItem::Deserialize(Node* node)
{
    return DeserializeAs(this, node);
}

// Restores the preview playlist first, then rebuilds the held title as a copy of the preview's
// picture entry. That copy has the preview's stretched length, so the true one is taken from the
// point out.
unsigned TitleItem::DeserializeAs(TitleItem* item, Node* node)
{
    // A wrong node is turned away before anything changes, so the item keeps its contents and its
    // usable_ flag.
    if (!item || !node || node->GetSerializedClassName() != kClassName) return BadArgument;
    Node* child = nullptr;
    unsigned s = QBMediaPlayerPlayListClassNode::Child(node, &child);
    if (s == Success) s = QBMediaPlayerPlayList::SelectiveDeserialize(item, child);
    if (s == Success) {
        unsigned n = 0;
        double out = 0.0;
        item->GetTotalNumPlayableFrames(&n);
        item->QBMediaPlayerPlayList::GetNormalizedPointOut(&out);
        Visual* local = item->LocalVisualCopy();
        std::unique_ptr<Visual> held(local ? Visual::Copy(local) : nullptr);
        auto* variable = dynamic_cast<QBMediaPlayerPlayListEntryVisualVariableLengthSource*>(held.get());
        if (!variable) {
            s = Failed;
        } else {
            // Reverses the division in Create: a point out of 0.2 over 750 playable frames gives
            // back 150.
            s = variable->SetOriginalNumFrames(QBMediaPlayerMath::PointToFrame(out, n));
            // The preview's entry lacks the title's ramp and fades, so the copy made from it takes
            // them from the entry that Serialize stored.
            if (s == Success)
                s = QBMediaPlayerPlayListClassNode::RestoreOpacityShape(
                    node, QBMediaPlayerPlayListClassNode::kHeldEntryKey, held.get());
            if (s == Success) {
                // The old held title goes only once the new one is whole.
                item->DeleteHeldEntry();
                std::lock_guard<EditingMutex> g(item->linkMutex_);
                item->edited_ = held.release();
            }
        }
    }
    // A failure above blocks Serialize and ClipboardRepresentation until a later load succeeds.
    item->usable_ = s == Success;
    return s;
}

QBMediaPlayerClipboardRepresentationPlayListEntry* TitleItem::ClipboardRepresentation()
{
    if (!usable_ || !IsValid()) return nullptr;
    unsigned width = 0, height = 0;
    if (GetFrameDimensions(&width, &height)) return nullptr;
    std::lock_guard<EditingMutex> g(linkMutex_);
    Title* t = EditedTitle();
    if (!t) return nullptr;
    // The representation carries the frame size the title was laid out for.
    t->SetFrameSizeBaselines(width, height);
    auto* representation = QBMediaPlayerClipboardRepresentationPlayListEntry::Create(t);
    // The baselines serve only the making of the representation, so the held title goes back to
    // zero, also when Create gave null. The lock spans all three calls, so no other holder of it
    // sees the temporary size.
    t->SetFrameSizeBaselines(0, 0);
    return representation;
}
