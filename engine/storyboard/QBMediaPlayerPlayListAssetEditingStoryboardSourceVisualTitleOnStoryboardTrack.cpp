/*
 * Creates the editor of a title that occupies a place on the storyboard track together with its
 * sound. The text, style and placement calls are inherited from the editor of titles over the
 * picture, while the length calls go to the storyboard-mode functions. Create refuses mismatched
 * pairs, links the playlist, stretches the preview to the maximum length, and hands the editor
 * over only if each step succeeds.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack.h"

#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"

#include <memory>
#include <new>

using OnTrackEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack;
using TitleBase = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground;

OnTrackEditor::QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack()
{
    onTrackValid_ = TitleBase::IsValid();
}

OnTrackEditor* OnTrackEditor::Create(QBMediaPlayerPlayListExtractable* original, Visual* visualPrevious,
                                     Audible* audiblePrevious, Title* title, Audible* attached, unsigned width,
                                     unsigned height)
{
    if (!title || !original || !attached) return nullptr;
    if ((visualPrevious == nullptr) != (audiblePrevious == nullptr)) return nullptr;
    if (visualPrevious && visualPrevious->HasTransition() != audiblePrevious->HasTransition()) return nullptr;
    // A length change writes one transition edge to title and sound alike, so one cannot have a
    // transition without the other.
    if (title->HasTransition() != attached->HasTransition()) return nullptr;
    std::unique_ptr<OnTrackEditor> editor(new (std::nothrow) OnTrackEditor);
    if (!editor || !editor->IsValid()) return nullptr;
    if (Init(editor.get(), visualPrevious, audiblePrevious, title, attached, width, height)) return nullptr;
    {
        std::lock_guard<EditingMutex> g(editor->linkMutex_);
        editor->original_ = original;
    }
    // The maximum is read from the storyboard, so the link is needed for the reflection.
    const unsigned s = editor->ReflectMaximumDuration();
    {
        // Not linked yet: the extraction under way links it, or it is dropped without telling
        // the original.
        std::lock_guard<EditingMutex> g(editor->linkMutex_);
        if (s) editor->original_ = nullptr;
    }
    // On failure the unique_ptr deletes the editor here, after the link has been cleared and the
    // mutex released.
    return s ? nullptr : editor.release();
}
