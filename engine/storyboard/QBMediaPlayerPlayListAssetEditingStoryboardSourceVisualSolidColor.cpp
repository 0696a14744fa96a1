/*
 * Builds and serves the editor of a solid colour that stands on the storyboard with its sound.
 * Create checks the pairs, ties the editor to the playlist and stretches its preview copy to the
 * longest length allowed, handing out the editor only if all of that succeeds. Colour edits go to
 * the storyboard's entry and then to the preview's copy, while colour and thumbnail reads come
 * from the storyboard's entry. These calls hold linkMutex_, which also covers the original_ link.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"

#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using SolidEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor;
using Solid = QBMediaPlayerPlayListEntryVisualSolidColor;

SolidEditor::QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor()
{
    // The base is asked by its qualified name because a plain IsValid() here would read
    // solidValid_, which is still false.
    solidValid_ = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength::IsValid();
}

SolidEditor* SolidEditor::Create(QBMediaPlayerPlayListExtractable* original, Visual* visualPrevious,
                                 Audible* audiblePrevious, Solid* solid, Audible* attached, unsigned width,
                                 unsigned height)
{
    if (!solid || !original || !attached) return nullptr;
    if ((visualPrevious == nullptr) != (audiblePrevious == nullptr)) return nullptr;
    if (visualPrevious && visualPrevious->HasTransition() != audiblePrevious->HasTransition()) return nullptr;
    // A length change writes the same transition edge to the picture and its sound, so both must
    // have a transition or neither.
    if (solid->HasTransition() != attached->HasTransition()) return nullptr;
    std::unique_ptr<SolidEditor> editor(new (std::nothrow) SolidEditor);
    if (!editor || !editor->IsValid()) return nullptr;
    if (Init(editor.get(), visualPrevious, audiblePrevious, solid, attached, width, height)) return nullptr;
    {
        std::lock_guard<EditingMutex> g(editor->linkMutex_);
        // Set before ReflectMaximumDuration, since the maximum depends on the item's place in this
        // playlist.
        editor->original_ = original;
    }
    if (editor->ReflectMaximumDuration()) {
        // Not linked yet: dropped without telling the original, whose extraction is under way.
        std::lock_guard<EditingMutex> g(editor->linkMutex_);
        editor->original_ = nullptr;
        // The guard is destroyed before the editor, so the mutex is unlocked by the time the
        // editor is deleted.
        return nullptr;
    }
    return editor.release();
}

unsigned SolidEditor::SetColor(double r, double g, double b, double a)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> lock(linkMutex_);
    if (!IsReceptiveToPropertyEditing(false)) return Refused;
    const unsigned s = OriginalThenPreview(dynamic_cast<Solid*>(edited_), dynamic_cast<Solid*>(LocalVisualCopy()),
                                           [&](Solid* e) { return e->SetColor(r, g, b, a); });
    // Comes last because the mutex is let go during the notification and the editor may be
    // released then; only the local s is used afterwards.
    if (s == Success) FlagOriginalChangedUnlocked(lock);
    return s;
}

unsigned SolidEditor::GetColor(double* r, double* g, double* b, double* a)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<EditingMutex> lock(linkMutex_);
    auto* s = dynamic_cast<Solid*>(edited_);
    return s ? s->GetColor(r, g, b, a) : Failed;
}

unsigned SolidEditor::GetThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                   QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, QBMediaPlayerImage* image)
{
    if (!IsValid()) return NotValid;
    if (!image) return BadArgument;
    std::lock_guard<EditingMutex> lock(linkMutex_);
    auto* s = dynamic_cast<Solid*>(edited_);
    return s ? s->GetThumbnail(width, height, cs, bd, alphaChannels, image, true) : Failed;
}
