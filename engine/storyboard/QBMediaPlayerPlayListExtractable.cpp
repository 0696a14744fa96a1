/*
 * Lends one entry at a time to a separate editor playlist and keeps that editor's play head in
 * step with this playlist's. An extraction chooses a table row by type, collects the entry and its
 * neighbours into a request, builds the editor from it and ties the two through a shared link
 * object. While the link names an editor, setting and removing entries is refused, but retrims,
 * defragmenting and play head moves still go through. extractionMutex_ guards extracted_ and is
 * taken before the link's own mutex. A release or this playlist's destruction clears the link.
 */
#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"

#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudibleFileBasedAudio.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualSolidColor.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditing.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "engine/storyboard/QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual.h"

using namespace QBMediaPlayerStatus;
using Entry = QBMediaPlayerPlayListEntry;

QBMediaPlayerPlayListExtractable::QBMediaPlayerPlayListExtractable()
{
    extractableValid_ = valid_;
}

QBMediaPlayerPlayListExtractable::~QBMediaPlayerPlayListExtractable()
{
    // An editor still out would keep pointers into entries that go with this playlist. It may be
    // going away itself on another thread, so it is not called: it finds the link marked and
    // forgets this playlist the next time it takes its link mutex.
    std::lock_guard<std::mutex> g(extractionMutex_);
    Unlink(true);
}

// Returns the editor that is out, or null. The link can outlast its editor, whose pointer in it is
// then null; such a link is dropped here, so a later call stops at the first test.
// extractionMutex_ must be held, because this can reset extracted_.
QBMediaPlayerPlayListAssetEditing* QBMediaPlayerPlayListExtractable::Extracted()
{
    if (!extracted_) return nullptr;
    QBMediaPlayerPlayListAssetEditing* editor = nullptr;
    {
        std::lock_guard<std::mutex> g(extracted_->mutex);
        editor = extracted_->editor;
    }
    // Reset after the inner block has ended, so the guard has unlocked the link's mutex before the
    // link that holds it can be destroyed.
    if (!editor) extracted_.reset();
    return editor;
}

// Cuts the tie from this side, with extractionMutex_ held by the caller. Both pointers are cleared
// under the link's mutex, so nobody who locks it sees one without the other. `originalGone` is
// true from the destructor and false from a release, and is recorded only if an editor is still
// there to read it.
void QBMediaPlayerPlayListExtractable::Unlink(bool originalGone)
{
    if (!extracted_) return;
    {
        std::lock_guard<std::mutex> g(extracted_->mutex);
        if (extracted_->editor) extracted_->originalGone = originalGone;
        extracted_->original = nullptr;
        extracted_->editor = nullptr;
    }
    extracted_.reset();
}

bool QBMediaPlayerPlayListExtractable::HasExtractedAssetEditingPlayList()
{
    std::lock_guard<std::mutex> g(extractionMutex_);
    return Extracted() != nullptr;
}

// Finds the entry `offset` places away on the same track, or null when `entry` is not found. One
// track-map lock covers both the search and the fetch, so the index cannot go stale between them.
Entry* QBMediaPlayerPlayListExtractable::EntryBeside(Entry* entry, int offset)
{
    if (!IsValid() || !entry) return nullptr;
    const bool visual = Entry::IsVisualEntry(entry);
    std::lock_guard<std::mutex> g(visual ? visualTracksMapLock_ : audibleTracksMapLock_);
    unsigned track = 0, index = 0;
    // The last argument is false because the track-map lock is already held here.
    if (QBMediaPlayerPlayList::GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, false))
        return nullptr;
    // Widened to a signed 64-bit value so that index 0 with offset -1 gives -1 and is turned away,
    // where unsigned arithmetic would wrap to 4294967295.
    const long long i = (long long)index + offset;
    if (i < 0 || i > 0xFFFFFFFFll) return nullptr;
    if (visual) return GetPlayListEntryVisual(track, unsigned(i));
    return GetPlayListEntryAudible(track, unsigned(i));
}

// Runs an edit only while no editor is out, and returns Refused otherwise. The mutex stays held
// while `op` runs, so no extraction can start halfway through an edit. `op` must therefore not
// call a method that takes extractionMutex_, since a std::mutex cannot be locked twice by one
// thread.
template <class Op>
unsigned QBMediaPlayerPlayListExtractable::Guarded(Op op)
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(extractionMutex_);
    if (Extracted()) return Refused;
    return op();
}

// ---- Play head ----

unsigned QBMediaPlayerPlayListExtractable::SetFrameIndexPlayHeadLocation(unsigned frame, bool notify)
{
    // The two-argument form passes the move on to the editor as well; use the three-argument form
    // with false to leave the editor's play head alone.
    return SetFrameIndexPlayHeadLocation(frame, notify, true);
}

unsigned QBMediaPlayerPlayListExtractable::SetNormalizedPlayHeadLocation(double x, bool notify)
{
    return SetNormalizedPlayHeadLocation(x, notify, true);
}

unsigned QBMediaPlayerPlayListExtractable::SetFrameIndexPlayHeadLocation(unsigned frame, bool notify, bool propagate)
{
    if (!IsValid()) return NotValid;
    if (unsigned s = QBMediaPlayerPlayList::SetFrameIndexPlayHeadLocation(frame, notify)) return s;
    // The head has already moved at this point, so a failure returned from here concerns the
    // editor that should follow and does not undo the move.
    return propagate ? NotifyExtractedAssetEditingPlayListOfPlayHeadLocation() : Success;
}

unsigned QBMediaPlayerPlayListExtractable::SetNormalizedPlayHeadLocation(double x, bool notify, bool propagate)
{
    if (!IsValid()) return NotValid;
    if (unsigned s = QBMediaPlayerPlayList::SetNormalizedPlayHeadLocation(x, notify)) return s;
    return propagate ? NotifyExtractedAssetEditingPlayListOfPlayHeadLocation() : Success;
}

// ---- Guarded edits ----

unsigned QBMediaPlayerPlayListExtractable::SetPlayListEntryVisual(Visual* entry, unsigned track, unsigned entryIndex,
                                                                  bool parse, Visual** stored)
{
    // The base class name is needed: without it the call would come back to this method and lock
    // extractionMutex_ a second time. Capturing by reference works because Guarded runs the lambda
    // before it returns, while the arguments still exist.
    return Guarded(
        [&] { return QBMediaPlayerPlayList::SetPlayListEntryVisual(entry, track, entryIndex, parse, stored); });
}

unsigned QBMediaPlayerPlayListExtractable::SetPlayListEntryAudible(Audible* entry, unsigned track,
                                                                   unsigned entryIndex, bool parse, Audible** stored)
{
    return Guarded(
        [&] { return QBMediaPlayerPlayList::SetPlayListEntryAudible(entry, track, entryIndex, parse, stored); });
}

unsigned QBMediaPlayerPlayListExtractable::SetPlayListEntryVisualAtPlayListFrameIndex(Visual* entry, unsigned track,
                                                                                      unsigned frame, bool parse,
                                                                                      Visual** stored)
{
    return Guarded([&] {
        return QBMediaPlayerPlayList::SetPlayListEntryVisualAtPlayListFrameIndex(entry, track, frame, true, true, true,
                                                                                 parse, stored);
    });
}

unsigned QBMediaPlayerPlayListExtractable::SetPlayListEntryAudibleAtPlayListFrameIndex(Audible* entry, unsigned track,
                                                                                       unsigned frame, bool parse,
                                                                                       Audible** stored)
{
    return Guarded([&] {
        return QBMediaPlayerPlayList::SetPlayListEntryAudibleAtPlayListFrameIndex(entry, track, frame, true, true,
                                                                                  true, parse, stored);
    });
}

unsigned QBMediaPlayerPlayListExtractable::RemovePlayListEntryVisual(unsigned track, unsigned entryIndex, bool parse)
{
    return Guarded([&] { return QBMediaPlayerPlayList::RemovePlayListEntryVisual(track, entryIndex, parse); });
}

unsigned QBMediaPlayerPlayListExtractable::RemovePlayListEntryAudible(unsigned track, unsigned entryIndex, bool parse)
{
    return Guarded([&] { return QBMediaPlayerPlayList::RemovePlayListEntryAudible(track, entryIndex, parse); });
}

unsigned QBMediaPlayerPlayListExtractable::RemovePlayListEntryVisualAndReplaceWithBackground(unsigned track,
                                                                                             unsigned entryIndex,
                                                                                             bool parse)
{
    return Guarded([&] {
        return QBMediaPlayerPlayList::RemovePlayListEntryVisualAndReplaceWithBackground(track, entryIndex, parse);
    });
}

unsigned QBMediaPlayerPlayListExtractable::RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned track,
                                                                                           unsigned entryIndex,
                                                                                           bool parse)
{
    return Guarded([&] {
        return QBMediaPlayerPlayList::RemovePlayListEntryAudibleAndReplaceWithSilence(track, entryIndex, parse);
    });
}

// ---- Unguarded forwards ----

#define QB_FORWARD(call)                \
    if (!IsValid()) return NotValid;    \
    return QBMediaPlayerPlayList::call;

// This and the forwards after it check validity only, so they work while an editor is out. None of
// them takes extractionMutex_ here, which lets BuildExtractionRequest call this one with that
// mutex held.
unsigned QBMediaPlayerPlayListExtractable::GetTrackAndEntryIndicesFromInternalEntryAddress(Entry* entry,
                                                                                           unsigned* track,
                                                                                           unsigned* index, bool lock)
{
    QB_FORWARD(GetTrackAndEntryIndicesFromInternalEntryAddress(entry, track, index, lock))
}

unsigned QBMediaPlayerPlayListExtractable::RetrimPlayListEntryVisual(Visual* entry, int headDelta, int tailDelta,
                                                                     bool parse)
{
    QB_FORWARD(RetrimPlayListEntryVisual(entry, headDelta, tailDelta, parse))
}

unsigned QBMediaPlayerPlayListExtractable::RetrimPlayListEntryVisual(unsigned track, unsigned entryIndex,
                                                                     int headDelta, int tailDelta, bool parse)
{
    QB_FORWARD(RetrimPlayListEntryVisual(track, entryIndex, headDelta, tailDelta, parse))
}

unsigned QBMediaPlayerPlayListExtractable::RetrimPlayListEntryAudible(Audible* entry, int headDelta, int tailDelta,
                                                                      bool parse)
{
    QB_FORWARD(RetrimPlayListEntryAudible(entry, headDelta, tailDelta, parse))
}

unsigned QBMediaPlayerPlayListExtractable::RetrimPlayListEntryAudible(unsigned track, unsigned entryIndex,
                                                                      int headDelta, int tailDelta, bool parse)
{
    QB_FORWARD(RetrimPlayListEntryAudible(track, entryIndex, headDelta, tailDelta, parse))
}

unsigned QBMediaPlayerPlayListExtractable::ResetVariableLengthPlayListEntryDurationVisual(Visual* entry,
                                                                                          int headDelta,
                                                                                          int tailDelta, bool parse)
{
    QB_FORWARD(ResetVariableLengthPlayListEntryDurationVisual(entry, headDelta, tailDelta, parse))
}

unsigned QBMediaPlayerPlayListExtractable::ResetVariableLengthPlayListEntryDurationVisual(unsigned track,
                                                                                          unsigned entryIndex,
                                                                                          int headDelta,
                                                                                          int tailDelta, bool parse)
{
    QB_FORWARD(ResetVariableLengthPlayListEntryDurationVisual(track, entryIndex, headDelta, tailDelta, parse))
}

unsigned QBMediaPlayerPlayListExtractable::GetVariableLengthPlayListEntryMaximumDuration(Visual* entry,
                                                                                         unsigned* frames)
{
    QB_FORWARD(GetVariableLengthPlayListEntryMaximumDuration(entry, frames))
}

unsigned QBMediaPlayerPlayListExtractable::GetVariableLengthPlayListEntryMaximumDuration(unsigned track,
                                                                                         unsigned entryIndex,
                                                                                         unsigned* frames)
{
    QB_FORWARD(GetVariableLengthPlayListEntryMaximumDuration(track, entryIndex, frames))
}

unsigned QBMediaPlayerPlayListExtractable::DefragmentVisualTrack(unsigned track, bool lock)
{
    QB_FORWARD(DefragmentVisualTrack(track, lock, true))
}

unsigned QBMediaPlayerPlayListExtractable::DefragmentAudibleTrack(unsigned track, bool lock)
{
    QB_FORWARD(DefragmentAudibleTrack(track, lock, true))
}

#undef QB_FORWARD

// ---- Extraction ----

namespace {

// The rows of the extraction table: the editor's own type and the entry kinds it edits.
struct Row {
    // Copied into the request, where MakeAssetEditingPlayList switches on it. It can differ from
    // the type asked for: 3 and 10 both lead to 10.
    unsigned editorType;
    // Tested against the entry's own kind before anything else is gathered; the casts in
    // MakeAssetEditingPlayList rely on it.
    bool (*kindMatches)(unsigned kind);
    // Fills in the frame size, play rate and scale, sample rate and pixel aspect ratio. If one of
    // them cannot be read, no editor is made.
    bool needsProperties;
    // Looks up the audible entry attached to this one. Finding none is accepted unless
    // needsAttachedAudible is set too.
    bool namesAttachedAudible;
    bool needsAttachedAudible;
    bool neighbours2;  // also i - 2 and j - 2
    // Adds the entry at i + 1, and the one at j + 1 on the attached audible's track.
    bool nextNeighbours;
};

bool isVideo(unsigned k) { return k == Entry::TypeVideo; }
bool isTitle(unsigned k) { return k == Entry::TypeTitle; }
bool isSolid(unsigned k) { return k == Entry::TypeSolidColor; }
bool isStandaloneAudio(unsigned k) { return k == Entry::TypeStandaloneAudio; }
bool isSilence(unsigned k) { return k == Entry::TypeSilence; }
// A range test, so it depends on the kinds from TypeVideo to TypeGraphic being numbered in one run
// with only visual kinds among them.
bool isAnyVisual(unsigned k) { return k >= Entry::TypeVideo && k <= Entry::TypeGraphic; }

// Null for the types outside 3 to 18 and for the rows that make no editor (6, 9, 14, 18).
const Row* rowFor(unsigned type)
{
    // The values follow the order of Row's fields. This row reads: editor type 10, video entries
    // only, no playlist properties, an attached audible if there is one but not required, two
    // entries back and one ahead.
    static const Row video{10, isVideo, false, true, false, true, true};
    static const Row title{11, isTitle, true, false, false, false, false};
    static const Row titleOnTrack{12, isTitle, true, true, false, false, false};
    static const Row solid{13, isSolid, true, true, false, false, false};
    static const Row audio{15, isStandaloneAudio, true, false, false, false, false};
    static const Row silence{16, isSilence, true, false, false, false, false};
    // The one row that takes any visual kind and also insists on an attached audible, since the
    // editor works on the front pair as a whole.
    static const Row transition{17, isAnyVisual, false, true, true, false, true};
    // Types 3, 4, 5, 7 and 8 share the rows of 10, 11, 13, 15 and 16, while 12 and 17 each have a
    // single number.
    switch (type) {
    case 3:
    case 10: return &video;
    case 4:
    case 11: return &title;
    case 5:
    case 13: return &solid;
    case 7:
    case 15: return &audio;
    case 8:
    case 16: return &silence;
    case 12: return &titleOnTrack;
    case 17: return &transition;
    default: return nullptr;
    }
}

}  // namespace

// Fills `r` for MakeAssetEditingPlayList. On false it may be partly filled and must be thrown
// away. The caller holds extractionMutex_ and has already made sure that the playlist holds
// `entry`, because its kind is read at once. The caller must not hold the track-map locks, which
// are taken further down.
bool QBMediaPlayerPlayListExtractable::BuildExtractionRequest(Entry* entry, unsigned type, ExtractionRequest* r)
{
    const Row* row = rowFor(type);
    const unsigned kind = entry->GetType();
    if (!row || !row->kindMatches(kind)) return false;
    // Gap fillers belong to the playlist, which merges and drops them while an item is out.
    if (IsVisualPlaceholder(entry) || IsAudiblePlaceholder(entry)) return false;
    r->type = row->editorType;
    r->extractable = this;
    r->entry = entry;
    if (row->needsProperties) {
        if (GetFrameDimensions(&r->width, &r->height) || GetPlayRateAndScale(&r->rate, &r->scale) ||
            GetAudioSampleRate(&r->audioSampleRate) || GetPixelAspectRatio(&r->pixelAspectRatio))
            return false;
    }
    unsigned track = 0, index = 0;
    // This lookup and the one for the attached entry ask for locking, so both have to come before
    // the guards below take the track-map locks for the rest of the function.
    if (GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true)) return false;
    const bool visual = Entry::IsVisualEntry(entry);
    unsigned attachedTrack = 0, attachedIndex = 0;
    if (row->namesAttachedAudible) {
        Entry* attached = nullptr;
        // A failed lookup counts as having no attached entry. One that is attached but not audible
        // ends the build, which is what makes the static_cast below valid.
        if (GetAttachedPlayListEntry(entry, &attached) == Success && attached) {
            if (!Entry::IsAudibleEntry(attached)) return false;
            if (GetTrackAndEntryIndicesFromInternalEntryAddress(attached, &attachedTrack, &attachedIndex, true))
                return false;
            r->attached = static_cast<Audible*>(attached);
        }
        if (row->needsAttachedAudible && !r->attached) return false;
    }
    // Neighbours by index on the same tracks, read under the track-map locks in their order.
    std::lock_guard<std::mutex> lv(visualTracksMapLock_);
    std::lock_guard<std::mutex> la(audibleTracksMapLock_);
    // Takes a signed 64-bit index so that places before the start give null. For an entry at index
    // 1, the previous one is index 0 and the one before that is -1, hence null.
    auto at = [&](bool ofVisual, unsigned t, long long i) -> Entry* {
        if (i < 0 || i > 0xFFFFFFFFll) return nullptr;
        if (ofVisual) return GetPlayListEntryVisual(t, unsigned(i));
        return GetPlayListEntryAudible(t, unsigned(i));
    };
    r->previous = at(visual, track, (long long)index - 1);
    if (row->neighbours2) r->previous2 = at(visual, track, (long long)index - 2);
    if (row->nextNeighbours) r->next = at(visual, track, (long long)index + 1);
    // The attached entry has its own track and index, which need not match the visual's, so its
    // neighbours are counted from attachedIndex.
    if (r->attached) {
        r->attachedPrevious = static_cast<Audible*>(at(false, attachedTrack, (long long)attachedIndex - 1));
        if (row->neighbours2)
            r->attachedPrevious2 = static_cast<Audible*>(at(false, attachedTrack, (long long)attachedIndex - 2));
        if (row->nextNeighbours)
            r->attachedNext = static_cast<Audible*>(at(false, attachedTrack, (long long)attachedIndex + 1));
    }
    return true;
}

// Picks the editor class for the row's type; a null result means no editor. A case may use only
// request fields that its row has filled: the audio case, for instance, reads rate and scale,
// which are there because its row sets needsProperties. A new case needs its row's flags checked
// in the same way.
QBMediaPlayerPlayListAssetEditing* QBMediaPlayerPlayListExtractable::MakeAssetEditingPlayList(
    const ExtractionRequest& r)
{
    switch (r.type) {
    case VideoSource:
        return QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo::Create(
            static_cast<Visual*>(r.previous2), r.attachedPrevious2, static_cast<Visual*>(r.previous),
            r.attachedPrevious, dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(r.entry), r.attached,
            static_cast<Visual*>(r.next), r.attachedNext);
    case TitleAgainstBackgroundSource:
        return QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground::Create(
            r.extractable, static_cast<Visual*>(r.previous), dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(r.entry),
            r.width, r.height);
    case TitleOnStoryboardTrackSource:
        return QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack::Create(
            r.extractable, static_cast<Visual*>(r.previous), r.attachedPrevious,
            dynamic_cast<QBMediaPlayerPlayListEntryVisualTitle*>(r.entry), r.attached, r.width, r.height);
    case VisualTransition:
        // Cast statically because several visual classes can carry a transition; isAnyVisual has
        // already shown that the entry is one of the visual kinds.
        return QBMediaPlayerPlayListAssetEditingStoryboardTransitionVisual::Create(
            r.extractable, static_cast<Visual*>(r.previous), r.attachedPrevious, static_cast<Visual*>(r.entry),
            r.attached, static_cast<Visual*>(r.next), r.attachedNext);
    case SolidColorSource:
        return QBMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor::Create(
            r.extractable, static_cast<Visual*>(r.previous), r.attachedPrevious,
            dynamic_cast<QBMediaPlayerPlayListEntryVisualSolidColor*>(r.entry), r.attached, r.width, r.height);
    case AudioAgainstBackgroundSource:
        return QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudioAgainstBackground::Create(
            static_cast<Audible*>(r.previous), dynamic_cast<QBMediaPlayerPlayListEntryAudibleStandaloneAudio*>(r.entry),
            r.width, r.height, r.rate, r.scale);
    case SilenceAgainstBackgroundSource:
        return QBMediaPlayerPlayListAssetEditingStoryboardSourceAudibleSilenceAgainstBackground::Create(
            static_cast<Audible*>(r.previous), static_cast<Audible*>(r.entry), r.width, r.height, r.rate, r.scale);
    default: return nullptr;
    }
}

// `*result` must be null on entry and is set only when an editor was made. Not making one is no
// error in itself: the status comes from the play head notification at the end, which is Success
// when nothing is out. Callers therefore have to look at `*result` as well as the status. If
// another editor is already out, `*result` stays null and that editor is the one notified.
unsigned QBMediaPlayerPlayListExtractable::ExtractAssetEditingPlayList(Entry* entry, unsigned type,
                                                                       QBMediaPlayerPlayListAssetEditing** result)
{
    if (!IsValid()) return NotValid;
    if (!entry || !result || *result) return BadArgument;
    {
        std::lock_guard<std::mutex> g(extractionMutex_);
        ExtractionRequest request;
        // A request raised for an entry that an edit, undo or redo has since taken away names
        // nothing: it is found by address before it is read.
        if (!Extracted() && HoldsEntryAddress(entry) && BuildExtractionRequest(entry, type, &request)) {
            if (QBMediaPlayerPlayListAssetEditing* made = MakeAssetEditingPlayList(request)) {
                {
                    // The editor's own mutex and the link's mutex are taken in separate blocks, so
                    // neither is held while waiting for the other.
                    std::lock_guard<QBMediaPlayerPlayListAssetEditing::EditingMutex> link(made->linkMutex_);
                    made->original_ = this;
                }
                {
                    std::lock_guard<std::mutex> link(made->link_->mutex);
                    made->link_->original = this;
                    made->link_->editor = made;
                    made->link_->originalGone = false;
                }
                // From here on Extracted() finds the editor, and the guarded edits are refused
                // until it is released or goes away.
                extracted_ = made->link_;
                *result = made;
            }
        }
    }
    // Stands outside the block because the notification takes extractionMutex_ itself. It moves a
    // new editor's play head to the place that matches this playlist's.
    return NotifyExtractedAssetEditingPlayListOfPlayHeadLocation();
}

unsigned QBMediaPlayerPlayListExtractable::ReleaseAssetEditingPlayList(QBMediaPlayerPlayListAssetEditing* playlist)
{
    if (!IsValid()) return NotValid;
    if (!playlist) return BadArgument;
    std::lock_guard<std::mutex> g(extractionMutex_);
    // The pointer is only compared until it is known to be the editor that is out, so an outdated
    // one is turned down without being read.
    if (playlist != Extracted()) return BadArgument;
    // The link is cleared before the editor is told to detach, so by then neither side can be
    // reached through it.
    Unlink(false);
    playlist->DetachFromOriginalPlayList();
    return Success;
}

// `type` is compared with the editor's own type and not run through the table, so asking with 3
// does not match an editor of type 10.
bool QBMediaPlayerPlayListExtractable::IsExtractedAssetEditingPlayList(Entry* entry, unsigned type)
{
    if (!IsValid() || !entry) return false;
    std::lock_guard<std::mutex> g(extractionMutex_);
    QBMediaPlayerPlayListAssetEditing* extracted = Extracted();
    return extracted && extracted->GetType() == type && extracted->IsEditingPrimaryEntry(entry);
}

// On Success the mutex stays locked, and the same thread must call
// UnlockExtractedAssetEditingPlayList; on NotValid nothing was locked and there is nothing to
// unlock. In between, the thread must keep away from methods that take the mutex themselves, such
// as the guarded edits or HasExtractedAssetEditingPlayList.
unsigned QBMediaPlayerPlayListExtractable::LockExtractedAssetEditingPlayList()
{
    if (!IsValid()) return NotValid;
    extractionMutex_.lock();
    return Success;
}

// Takes no lock, so it belongs between the lock and unlock calls. The pointer should not be used
// after the unlock, since another thread may then release the editor.
QBMediaPlayerPlayListAssetEditing* QBMediaPlayerPlayListExtractable::ExtractedAssetEditingPlayList()
{
    return IsValid() ? Extracted() : nullptr;
}

unsigned QBMediaPlayerPlayListExtractable::UnlockExtractedAssetEditingPlayList()
{
    if (!IsValid()) return NotValid;
    extractionMutex_.unlock();
    return Success;
}

// Reports the editor's play head, as a normalized position and as a frame, through the editor's
// own notifications. With no editor out it returns Refused, where the method below returns
// Success. extractionMutex_ stays held meanwhile, so a handler run inside the call must not come
// back to a method that takes it.
unsigned QBMediaPlayerPlayListExtractable::ExtractedAssetEditingPlayListPlayHeadLocationNotify()
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(extractionMutex_);
    QBMediaPlayerPlayListAssetEditing* extracted = Extracted();
    if (!extracted) return Refused;
    double x = 0.0;
    unsigned frame = 0;
    if (unsigned s = extracted->GetNormalizedPlayHeadLocation(&x)) return s;
    if (unsigned s = extracted->GetFrameIndexPlayHeadLocation(&frame)) return s;
    return extracted->Notifications().PlayHeadLocationNotify(x, frame);
}

// Converts this playlist's play head into a normalized position in the editor's preview. The frame
// is measured from the start of the edited entry and then scaled in one of three ways, depending
// on the editor's type. The result is not limited to 0 to 1 here: a head outside the entry gives a
// value outside the expected span, and the editor receives it as it is.
unsigned QBMediaPlayerPlayListExtractable::NotifyExtractedAssetEditingPlayListOfPlayHeadLocation()
{
    if (!IsValid()) return NotValid;
    std::lock_guard<std::mutex> g(extractionMutex_);
    QBMediaPlayerPlayListAssetEditing* extracted = Extracted();
    if (!extracted) return Success;
    const unsigned type = extracted->GetType();
    // Lets through exactly the types that the switch below handles.
    if (type < 10 || type > 17 || type == 14) return Failed;
    QBMediaPlayerPlayListAssetEditing::PrimaryEntry primary;
    // The entry has to be the one in this playlist and not the preview's copy, because its track,
    // index and start are looked up here.
    if (extracted->GetOriginalPrimaryEntry(&primary) || !primary.entry) return Failed;
    Entry* entry = primary.entry;

    unsigned head = 0, rate = 0, scale = 0, track = 0, index = 0;
    if (unsigned s = GetFrameIndexPlayHeadLocation(&head)) return s;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    if (unsigned s = GetTrackAndEntryIndicesFromInternalEntryAddress(entry, &track, &index, true)) return s;
    unsigned start = 0, duration = 0, total = 0;
    const bool visual = Entry::IsVisualEntry(entry);
    if (visual) {
        if (unsigned s = GetEntryStartAndDurationVisual(track, index, &start, &duration, true)) return s;
        if (unsigned s = static_cast<Visual*>(entry)->GetTotalNumFrames(rate, scale, &total)) return s;
    } else {
        if (unsigned s = GetEntryStartAndDurationAudible(track, index, &start, &duration, true)) return s;
        if (unsigned s = static_cast<Audible*>(entry)->GetTotalNumPlayListFrames(rate, scale, &total)) return s;
    }
    double in = 0.0;
    entry->GetNormalizedPointIn(&in);
    // Subtracted as doubles because the head may lie before the entry: head 10 and start 25 give
    // -15, where unsigned values would wrap.
    const double offset = double(head) - double(start);

    double p = 0.0;
    switch (type) {
    case 10:
    case 15:
    // The in point is already a fraction of the total, so the offset is scaled by the same total.
    // With in 0.25, offset 30 and total 200, p is 0.25 + 0.15 = 0.4. A total of 0 leaves p at the
    // in point.
    case 16: p = in + (total ? offset / double(total) : 0.0); break;
    case 11:
    case 12:
    case 13:
        // Here the scale is the editor's maximum length, so the in point, a fraction of
        // totalFrames, is converted first. With offset 30, maximum 300, total 150 and in 0.2, p is
        // 0.1 + 0.5 × 0.2 = 0.2. A maximum of 0 leaves p at 0.
        if (primary.maximumFrames)
            p = offset / double(primary.maximumFrames) +
                double(primary.totalFrames) / double(primary.maximumFrames) * in;
        break;
    case 17:
        if (visual) {
            auto* v = static_cast<Visual*>(entry);
            // Held while the transition is checked and read, so it cannot be swapped in between,
            // and released before the editor is called at the end.
            v->LockTransition();
            // With no transition or no maximum duration p stays 0, which sends the preview to its
            // beginning.
            if (v->HasTransition() && v->GetTransition() && primary.maximumDuration) {
                double f = 0.0;
                v->GetTransition()->GetFrontEntryNormalizedTransitionStart(&f);
                // First frame of the transition within the front entry, cut to a whole frame. With
                // duration 100 and f 0.755, k is 75; for start 200, head 285 and maximum duration
                // 40, p is (285 - 275) / 40 = 0.25.
                const unsigned k = unsigned(double(duration) * f);
                p = (double(head) - (double(start) + double(k))) / double(primary.maximumDuration);
            }
            v->UnlockTransition();
        }
        break;
    default: break;
    }
    // extractionMutex_ is still held here, so the editor must not answer by calling a method of
    // this playlist that takes it, such as a play head move that propagates.
    return extracted->SetNormalizedPlayHeadLocationPerOriginalPlayHeadLocation(p);
}
