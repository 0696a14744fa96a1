/*
 * Reads and changes the decoder settings and the attached sound of one video clip in a storyboard.
 * Create vets the clip and its neighbours before Init links them; from then on getters answer from
 * the storyboard's own entry or sound, while setters write that object first and then its preview
 * copy, so the two stay alike. Getters and setters test IsValid before taking linkMutex_ and hold
 * the lock while they touch the linked entries. Successful setters tell the storyboard through
 * FlagOriginalChangedUnlocked, which is handed the lock itself, so they hold a unique_lock where
 * getters use a lock_guard.
 */
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleSilence.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"

#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using VideoEditor = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo;
using VideoEntry = QBMediaPlayerPlayListEntryVisualVideo;
using ClipAudio = QBMediaPlayerPlayListEntryAudibleClipAudio;
using Silence = QBMediaPlayerPlayListEntryAudibleSilence;

VideoEditor::QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo()
{
    // The base class is named explicitly because a plain IsValid() would reach this class's
    // override, which returns videoValid_, still false at this point.
    videoValid_ = QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualFixedLength::IsValid();
}

// Returns an editor the caller owns, or null on any failure; the reason for a failure is not
// reported.
VideoEditor* VideoEditor::Create(Visual* visualPrevious2, Audible* audiblePrevious2, Visual* visualPrevious,
                                 Audible* audiblePrevious, VideoEntry* video, Audible* attached, Visual* visualNext,
                                 Audible* audibleNext)
{
    if (!video || !attached) return nullptr;
    // True when exactly one of the two pointers is null: a visual without its sound gives false !=
    // true and is refused, while two nulls give true != true and pass as "no neighbour".
    auto halfGiven = [](void* v, void* a) { return (v == nullptr) != (a == nullptr); };
    if (halfGiven(visualPrevious2, audiblePrevious2) || halfGiven(visualPrevious, audiblePrevious) ||
        halfGiven(visualNext, audibleNext))
        return nullptr;
    // The halfGiven test has already ruled out a lone visualPrevious, so audiblePrevious is not
    // null here.
    if (visualPrevious && visualPrevious->HasTransition() != audiblePrevious->HasTransition()) return nullptr;
    if (video->HasTransition() != attached->HasTransition()) return nullptr;
    std::unique_ptr<VideoEditor> editor(new (std::nothrow) VideoEditor);
    if (!editor || !editor->IsValid()) return nullptr;
    // Any status other than zero is a failure; the unique_ptr then destroys the half-initialised
    // editor.
    if (Init(editor.get(), visualPrevious2, audiblePrevious2, visualPrevious, audiblePrevious, video, attached,
             visualNext, audibleNext))
        return nullptr;
    return editor.release();
}

VideoEntry* VideoEditor::EditedVideo()
{
    // Gives null both when nothing is being edited and when the entry is of another kind, so
    // callers need a single test for Failed.
    return dynamic_cast<VideoEntry*>(edited_);
}

VideoEntry* VideoEditor::LocalVideoCopy()
{
    // The preview's counterpart of EditedVideo, with the same null result for a missing or
    // different entry. Neither helper locks, so callers must already hold linkMutex_.
    return dynamic_cast<VideoEntry*>(LocalVisualCopy());
}

// ---- Decoder settings ----

#define QB_VIDEO_READ(call)                        \
    if (!IsValid()) return NotValid;               \
    std::lock_guard<EditingMutex> g(linkMutex_);     \
    VideoEntry* v = EditedVideo();                 \
    return v ? v->call : Failed;

// QB_VIDEO_READ supplies the whole body of this getter and the five after it, including the
// return. The guard lives until the entry's answer has been computed, so the read happens entirely
// under the lock.
unsigned VideoEditor::GetFileName(std::string* name)
{
    QB_VIDEO_READ(GetFileName(name))
}
unsigned VideoEditor::GetCodecFourCC(unsigned* code)
{
    QB_VIDEO_READ(GetCodecFourCC(code))
}
unsigned VideoEditor::GetStartingUniqueFrameNumber(unsigned* number)
{
    QB_VIDEO_READ(GetStartingUniqueFrameNumber(number))
}
unsigned VideoEditor::GetVideoEncodeFormat(unsigned* format)
{
    QB_VIDEO_READ(GetVideoEncodeFormat(format))
}
unsigned VideoEditor::GetImporterUserData(QBMediaPlayerImporterUserData* data, int* subtype)
{
    QB_VIDEO_READ(GetImporterUserData(data, subtype))
}
unsigned VideoEditor::GetSwapChannels(bool* swap)
{
    QB_VIDEO_READ(GetSwapChannels(swap))
}

#undef QB_VIDEO_READ

// With only a bool to return, an invalid editor and an entry that is not a video both read as
// false.
bool VideoEditor::TemplateSourceIgnoresImporterUserData()
{
    if (!IsValid()) return false;
    std::lock_guard<EditingMutex> g(linkMutex_);
    VideoEntry* v = EditedVideo();
    return v && v->TemplateSourceIgnoresImporterUserData();
}

unsigned VideoEditor::SetImporterUserData(const QBMediaPlayerImporterUserData* data)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    // Tested under the lock and before any write, so a refused call leaves the clip and its
    // preview copy untouched.
    if (!IsReceptiveToPropertyEditing(false)) return Refused;
    VideoEntry* v = EditedVideo();
    if (!v) return Failed;
    bool changed = false;
    if (data) {
        // Only codec settings are compared: they are what the corrections edit.
        QBMediaPlayerImporterUserDataQBHD current;
        int subtype = 0;
        // The comparison has to come before the write below; afterwards the entry would already
        // hold the new data and no difference could be seen.
        changed = v->GetImporterUserData(&current, &subtype) == Success &&
                  subtype == QBMediaPlayerImporterUserDataQBHD::kSubtype && !(current == *data);
    }
    if (unsigned s = v->SetImporterUserData(data)) return s;
    if (changed) FlagOriginalChangedUnlocked(g);
    VideoEntry* copy = LocalVideoCopy();
    return copy ? copy->SetImporterUserData(data) : Failed;
}

// Applies `op` to the storyboard's video entry, then to the preview's, and flags the storyboard.
template <class Op>
static unsigned onBothVideos(VideoEntry* original, VideoEntry* copy, Op op)
{
    // Both entries are checked before op runs on either, so a missing preview copy cannot leave
    // only the storyboard's entry changed.
    if (!original || !copy) return Failed;
    if (unsigned s = op(original)) return s;
    return op(copy);
}

unsigned VideoEditor::SetImporterUserDataIsTrivial()
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (unsigned s = onBothVideos(EditedVideo(), LocalVideoCopy(), [](VideoEntry* v) { return v->SetImporterUserDataIsTrivial(); }))
        return s;
    // No comparison with the current value is made here, so a successful call flags the storyboard
    // even if the setting was already in place.
    FlagOriginalChangedUnlocked(g);
    return Success;
}

unsigned VideoEditor::SetSwapChannels(bool swap)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (unsigned s = onBothVideos(EditedVideo(), LocalVideoCopy(), [swap](VideoEntry* v) { return v->SetSwapChannels(swap); }))
        return s;
    FlagOriginalChangedUnlocked(g);
    return Success;
}

unsigned VideoEditor::SetTemplateSourceIgnoresImporterUserData(bool ignores)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (unsigned s = onBothVideos(EditedVideo(), LocalVideoCopy(),
                                  [ignores](VideoEntry* v) { return v->SetTemplateSourceIgnoresImporterUserData(ignores); }))
        return s;
    // Unlike the other decoder setters, this one also parses the playlist again once both entries
    // carry the new value; a failure returns before the storyboard is flagged.
    if (unsigned s = ParsePlayList(TrackBoth, -1, true)) return s;
    FlagOriginalChangedUnlocked(g);
    return Success;
}

unsigned VideoEditor::GetThumbnail(unsigned width, unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                   QBMediaPlayerEnums::BitDepth bd, unsigned alphaChannels, QBMediaPlayerImage* image)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<EditingMutex> g(linkMutex_);
    // Works on edited_ directly, without the cast to a video entry, since GetThumbnail is called
    // on the general visual type.
    return edited_ ? edited_->GetThumbnail(width, height, cs, bd, alphaChannels, image, true) : Failed;
}

// ---- Attached sound ----

unsigned VideoEditor::GetAudioDataFormat(unsigned* format)
{
    if (!IsValid()) return NotValid;
    if (!format) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    if (auto* clip = dynamic_cast<ClipAudio*>(attached_)) return clip->GetDataFormat(format);
    // A dynamic_cast of null yields null, so a missing sound ends in Failed here just like a sound
    // of an unsupported kind.
    if (!dynamic_cast<Silence*>(attached_)) return Failed;
    *format = 0;
    return Success;
}

unsigned VideoEditor::GetAudioTrackIndex(unsigned* index)
{
    if (!IsValid()) return NotValid;
    if (!index) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    if (auto* clip = dynamic_cast<ClipAudio*>(attached_)) return clip->GetTrackIndex(index);
    if (!dynamic_cast<Silence*>(attached_)) return Failed;
    *index = 0;
    return Success;
}

unsigned VideoEditor::GetAudioSampleRate(unsigned* rate)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<EditingMutex> g(linkMutex_);
    // The qualified call reaches the playlist's own implementation; an unqualified one would come
    // straight back to this override.
    if (!attached_) return QBMediaPlayerPlayList::GetAudioSampleRate(rate);
    // Clip audio and silence both answer for themselves below, so silence reports its own rate
    // here rather than a fixed 0.
    if (!dynamic_cast<ClipAudio*>(attached_) && !dynamic_cast<Silence*>(attached_)) return Failed;
    return attached_->GetAudioSampleRate(rate);
}

unsigned VideoEditor::GetAudioNormalizedMasterGain(double* gain)
{
    if (!IsValid()) return NotValid;
    if (!gain) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    if (auto* clip = dynamic_cast<ClipAudio*>(attached_)) return clip->GetNormalizedMasterGain(gain);
    if (!dynamic_cast<Silence*>(attached_)) return Failed;
    *gain = 0.0;
    return Success;
}

unsigned VideoEditor::GetAudioMuted(bool* muted)
{
    if (!IsValid()) return NotValid;
    if (!muted) return BadArgument;
    std::lock_guard<EditingMutex> g(linkMutex_);
    if (auto* clip = dynamic_cast<ClipAudio*>(attached_)) {
        *muted = clip->IsMuted();
        return Success;
    }
    // Silence reports true without being asked, which matches SetAudioMuted accepting any value
    // for it without effect.
    if (!dynamic_cast<Silence*>(attached_)) return Failed;
    *muted = true;
    return Success;
}

unsigned VideoEditor::SetAudioNormalizedMasterGain(double gain)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (!IsReceptiveToPropertyEditing(false)) return Refused;
    if (!attached_) return Failed;
    // Shared by the original and the preview sound. Silence accepts any gain without storing it:
    // after setting 0.5, GetAudioNormalizedMasterGain still answers 0.0.
    auto apply = [gain](Audible* a) -> unsigned {
        if (auto* clip = dynamic_cast<ClipAudio*>(a)) return clip->SetNormalizedMasterGain(gain);
        return dynamic_cast<Silence*>(a) ? Success : Failed;
    };
    if (unsigned s = apply(attached_)) return s;
    // A missing preview sound is tolerated, whereas the decoder setters return Failed when the
    // preview's video is missing.
    if (Audible* copy = LocalAudibleCopy())
        if (unsigned s = apply(copy)) return s;
    FlagOriginalChangedUnlocked(g);
    return Success;
}

unsigned VideoEditor::SetAudioMuted(bool muted)
{
    if (!IsValid()) return NotValid;
    std::unique_lock<EditingMutex> g(linkMutex_);
    if (!IsReceptiveToPropertyEditing(false)) return Refused;
    // Returns before the flagging at the end, so muting or unmuting silence does not mark the
    // storyboard as changed.
    if (dynamic_cast<Silence*>(attached_)) return Success;  // silence is always mute
    auto* clip = dynamic_cast<ClipAudio*>(attached_);
    if (!clip) return Failed;
    if (unsigned s = clip->SetMuted(muted)) return s;
    // The preview copy is written only when it is clip audio too; otherwise the storyboard's sound
    // alone takes the new state.
    if (auto* copy = dynamic_cast<ClipAudio*>(LocalAudibleCopy()))
        if (unsigned s = copy->SetMuted(muted)) return s;
    FlagOriginalChangedUnlocked(g);
    return Success;
}
