/*
 * Keeps a playlist in which a visual entry and an audible entry can be attached and then edited as
 * one pair. Insertion stores both halves, attaches them and rolls back on failure; removal looks
 * up the partner and takes both out. Splitting copies the entry under the play head, re-cuts
 * original and copy, shares out transitions and fades, and inserts the copy in front. Edits of
 * several steps run under the extraction mutex, inside which the track locks are taken for short
 * stretches, the visual one before the audible one when both are needed. Changes to entry lengths
 * end with ParsePlayList, which renews the frame index.
 */
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"

#include "engine/foundation/QBMediaPlayerSerializationObject.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/storyboard/QBMediaPlayerPlayListClassNode.h"
#include "engine/storyboard/QBMediaPlayerStoryboardEditingHelpers.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

using namespace QBMediaPlayerStatus;
using namespace QBMediaPlayerStoryboardEditing;
using Node = QBMediaPlayerSerializationObject;
using Entry = QBMediaPlayerPlayListEntry;

QBMediaPlayerPlayListStoryboard::QBMediaPlayerPlayListStoryboard()
{
    // The base class is named explicitly, since this class's IsValid would only return the flag
    // being set here.
    storyboardValid_ = QBMediaPlayerPlayListExtractable::IsValid();
}

QBMediaPlayerPlayListStoryboard* QBMediaPlayerPlayListStoryboard::Create(unsigned width, unsigned height,
                                                                         unsigned rate, unsigned scale,
                                                                         unsigned audioSampleRate,
                                                                         double pixelAspectRatio)
{
    if (!width || !height || !rate || !scale) return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> p(new (std::nothrow) QBMediaPlayerPlayListStoryboard);
    if (!p || !p->IsValid() || Init(p.get(), width, height, rate, scale, audioSampleRate, pixelAspectRatio))
        return nullptr;
    return p.release();
}

QBMediaPlayerPlayListStoryboard* QBMediaPlayerPlayListStoryboard::Create(QBMediaPlayerPlayList* source,
                                                                         unsigned width, unsigned height,
                                                                         unsigned rate, unsigned scale,
                                                                         unsigned audioSampleRate,
                                                                         double pixelAspectRatio)
{
    if (!source || !source->IsValid() || !width || !height || !rate || !scale) return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> p(new (std::nothrow) QBMediaPlayerPlayListStoryboard);
    if (!p || !p->IsValid() ||
        Init(p.get(), source, width, height, rate, scale, audioSampleRate, pixelAspectRatio))
        return nullptr;
    // Set after Init has filled the copy, so that the copy reports the source's changed state and
    // not the effect of its own construction.
    p->SetPlayListPropertiesHaveChanged(source->PlayListPropertiesHaveChanged());
    return p.release();
}

// Reads the grid from the source and passes it to the longer Create, so the copy keeps its size,
// rate and sample rate. The play head is carried over separately, as a fraction of the whole
// length.
QBMediaPlayerPlayListStoryboard* QBMediaPlayerPlayListStoryboard::Create(QBMediaPlayerPlayList* source)
{
    if (!source || !source->IsValid()) return nullptr;
    unsigned width = 0, height = 0, rate = 0, scale = 0, sampleRate = 0;
    double par = 1.0, head = 0.0;
    // Each getter returns 0 on success, so the chain stops at the first one that fails and no copy
    // is begun with a partly read grid.
    if (source->GetFrameDimensions(&width, &height) || source->GetPixelAspectRatio(&par) ||
        source->GetPlayRateAndScale(&rate, &scale) || source->GetAudioSampleRate(&sampleRate) ||
        source->GetNormalizedPlayHeadLocation(&head))
        return nullptr;
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> p(
        Create(source, width, height, rate, scale, sampleRate, par));
    if (!p) return nullptr;
    // The location must lie in 0 to 1 before it is set: 1.02 becomes 1.0 and -0.1 becomes 0.0.
    head = head < 0.0 ? 0.0 : (head > 1.0 ? 1.0 : head);
    if (p->SetNormalizedPlayHeadLocation(head, true, true)) return nullptr;
    return p.release();
}

// ---- Persistence ----

unsigned QBMediaPlayerPlayListStoryboard::Serialize(Node* node)
{
    return QBMediaPlayerPlayListClassNode::Write(this, node, kClassName);
}

unsigned QBMediaPlayerPlayListStoryboard::Deserialize(Node* node)
{
    return DeserializeAs(this, node);
}

unsigned QBMediaPlayerPlayListStoryboard::DeserializeAs(QBMediaPlayerPlayListStoryboard* p, Node* node)
{
    if (!p || !node || node->GetSerializedClassName() != kClassName) return BadArgument;
    // Reading replaces every entry, the extracted item's among them.
    return p->Unextracted([&] { return DeserializeHeld(p, node); });
}

unsigned QBMediaPlayerPlayListStoryboard::DeserializeHeld(QBMediaPlayerPlayListStoryboard* p, Node* node)
{
    // Checked again because a reader already holding the extraction mutex calls this directly. A
    // refusal here leaves storyboardValid_ as it was; from here on the flag follows the result of
    // the read, which is also returned.
    if (!p || !node || node->GetSerializedClassName() != kClassName) return BadArgument;
    Node* child = nullptr;
    unsigned s = QBMediaPlayerPlayListClassNode::Child(node, &child);
    if (s == Success) s = SelectiveDeserializeHeld(p, child);
    p->storyboardValid_ = s == Success;
    return s;
}

unsigned QBMediaPlayerPlayListStoryboard::SerializeAsTemplate(Node* node)
{
    if (!IsValid()) return NotValid;
    if (!node) return BadArgument;
    // Template preparation changes the entries, so it is run on a temporary copy and this
    // storyboard keeps its own. The copy is deleted on return, and the node is written only if the
    // preparation succeeded.
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> copy(Create(this));
    if (!copy) return Failed;
    unsigned s = copy->PrepareForStoryboardTemplateSerialization(0, 0);
    if (s == Success) {
        std::fputs("\n\n\n*****DumpTemplateEntries\n", stdout);
        copy->DumpTemplateEntries();
        s = copy->Serialize(node);
    }
    return s;
}

// ---- Attached pairs ----

unsigned QBMediaPlayerPlayListStoryboard::AttachPlayListEntryVisualAndAudible(Visual* visual, Audible* audible)
{
    if (!IsValid()) return NotValid;
    if (!visual || !audible) return BadArgument;
    // The base call makes the link first; the lengths are evened out afterwards, and a failure in
    // that later work takes the link away again at the end.
    if (unsigned s = QBMediaPlayerPlayList::AttachPlayListEntryVisualAndAudible(visual, audible)) return s;
    bool lowered = false;
    unsigned s = Success;
    {
        // The two entries sit in this playlist's tracks: they change under the tracks' locks.
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        unsigned v = 0, a = 0;
        s = visual->GetOriginalNumFrames(&v);
        if (s == Success) s = audible->GetOriginalNumPlayListFrames(&a);
        // The shorter half sets the length of both: a visual of 300 frames with an audible of 280
        // is lowered to 280, and with the lengths swapped the audible is lowered instead. Equal
        // lengths change nothing and need no new parse.
        if (s == Success && a < v) s = visual->OverrideOriginalNumFrames(a);
        if (s == Success && v < a) s = audible->OverrideOriginalNumPlayListFrames(v);
        lowered = s == Success && a != v;
    }
    // A lowered length changes the tracks' layout, which the frame index must follow.
    if (lowered) s = ParsePlayList(TrackBoth, -1, true);
    if (s != Success) DetachPlayListEntry(visual);
    return s;
}

unsigned QBMediaPlayerPlayListStoryboard::SetPlayListEntryVisualAndAudible(Visual* visual, Audible* audible,
                                                                           unsigned visualTrack, unsigned entryIndex,
                                                                           unsigned audibleTrack,
                                                                           Visual** storedVisual,
                                                                           Audible** storedAudible)
{
    if (!IsValid()) return NotValid;
    if (!visual || !audible) return BadArgument;
    unsigned rate = 0, scale = 0;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    unsigned vt = 0, vp = 0, at = 0, ap = 0;
    if (unsigned s = visual->GetTotalNumFrames(rate, scale, &vt)) return s;
    if (unsigned s = visual->GetNumPlayableFrames(rate, scale, &vp)) return s;
    if (unsigned s = audible->GetTotalNumPlayListFrames(rate, scale, &at)) return s;
    if (unsigned s = audible->GetNumPlayablePlayListFrames(rate, scale, &ap)) return s;
    // Both halves must agree on the playlist's grid, in total and in playable frames. Totals of
    // 300 and 299 are refused even if the playable counts match, because the pair has to cover the
    // same stretch on both tracks.
    if (vt != at || vp != ap) return BadArgument;
    return InsertPair(visual, audible, visualTrack, entryIndex, audibleTrack, storedVisual, storedAudible, true);
}

unsigned QBMediaPlayerPlayListStoryboard::InsertPair(Visual* visual, Audible* audible, unsigned visualTrack,
                                                     unsigned entryIndex, unsigned audibleTrack,
                                                     Visual** storedVisual, Audible** storedAudible, bool guarded)
{
    // Guarded, the whole insertion runs under the extraction mutex: an extraction in between
    // could otherwise refuse the second half, or take out the first before it is rolled back.
    if (guarded)
        return Unextracted([&] {
            // The inner call passes false for guarded, so it goes straight to the work below;
            // passing true would try to take the extraction mutex a second time.
            return InsertPair(visual, audible, visualTrack, entryIndex, audibleTrack, storedVisual, storedAudible,
                              false);
        });
    // Both indices are checked before anything is stored, and what was stored goes again when
    // the rest fails: a pair is never left half inserted.
    unsigned visualCount = 0, audibleCount = 0;
    // A track that cannot be counted is treated as empty, so only index 0 is accepted for it. An
    // index equal to the count appends: with 3 visual and 2 audible entries, index 2 passes and
    // index 3 is refused, since it would leave a gap on the audible track.
    if (GetNumVisualTrackEntries(visualTrack, &visualCount) != Success) visualCount = 0;
    if (GetNumAudibleTrackEntries(audibleTrack, &audibleCount) != Success) audibleCount = 0;
    if (entryIndex > visualCount || entryIndex > audibleCount) return BadArgument;
    Visual* sv = nullptr;
    Audible* sa = nullptr;
    if (unsigned s = QBMediaPlayerPlayList::SetPlayListEntryVisual(visual, visualTrack, entryIndex, true, &sv))
        return s;
    unsigned s = QBMediaPlayerPlayList::SetPlayListEntryAudible(audible, audibleTrack, entryIndex, true, &sa);
    if (s == Success) {
        // The stored entries are attached, not the arguments, because the link must join the
        // objects that sit in the tracks. If it fails, the audible is removed here and the visual
        // just below, which undoes the insertion in reverse order.
        s = AttachPlayListEntryVisualAndAudible(sv, sa);
        if (s != Success) QBMediaPlayerPlayList::RemovePlayListEntryAudible(audibleTrack, entryIndex, true);
    }
    if (s != Success) {
        QBMediaPlayerPlayList::RemovePlayListEntryVisual(visualTrack, entryIndex, true);
        return s;
    }
    // The caller's pointers are written only after full success, so on an error they keep their
    // old values. Either may be null when the caller does not need the stored entry.
    if (storedVisual) *storedVisual = sv;
    if (storedAudible) *storedAudible = sa;
    return Success;
}

// Removes the entry at (track, index) of the given kind and then its attached partner, both
// under one extraction hold and through the playlist's own removers (the guarded ones would take
// the extraction mutex again): an extraction cannot come in between and leave half a pair.
unsigned QBMediaPlayerPlayListStoryboard::RemovePair(bool ofVisual, unsigned track, unsigned entryIndex, bool replace)
{
    if (!IsValid()) return NotValid;
    return Unextracted([&]() -> unsigned {
        // A position without an entry leaves this null. The partner lookup is then skipped and the
        // remover below supplies the status for the bad position.
        Entry* entry = ofVisual ? static_cast<Entry*>(visualAt(track, entryIndex))
                                : static_cast<Entry*>(audibleAt(track, entryIndex));
        // The partner is fetched before anything is removed, because afterwards the entry that
        // leads to it is no longer in the track.
        Entry* attached = nullptr;
        if (entry)
            if (unsigned s = GetAttachedPlayListEntry(entry, &attached)) return s;
        auto remove = [&](bool visual, unsigned t, unsigned i) {
            if (visual)
                return replace ? QBMediaPlayerPlayList::RemovePlayListEntryVisualAndReplaceWithBackground(t, i, true)
                               : QBMediaPlayerPlayList::RemovePlayListEntryVisual(t, i, true);
            return replace ? QBMediaPlayerPlayList::RemovePlayListEntryAudibleAndReplaceWithSilence(t, i, true)
                           : QBMediaPlayerPlayList::RemovePlayListEntryAudible(t, i, true);
        };
        if (unsigned s = remove(ofVisual, track, entryIndex)) return s;
        if (!attached) return Success;
        unsigned at = 0, ai = 0;
        // The partner is known only by address, so its track and index are looked up now, after
        // the first removal, and describe the tracks as they stand.
        if (unsigned s = GetTrackAndEntryIndicesFromInternalEntryAddress(attached, &at, &ai, true)) return s;
        return remove(!ofVisual, at, ai);
    });
}

// Expands to two statements, the last a return, so it has to be the whole body of a method. The
// qualified name calls the base version directly; an unqualified one could lead back into the same
// method. Commas inside the call's own parentheses do not split the macro argument.
#define QB_CHECKED(call)             \
    if (!IsValid()) return NotValid; \
    return QBMediaPlayerPlayList::call;

unsigned QBMediaPlayerPlayListStoryboard::SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(
    Visual* visual, Audible* audible, unsigned visualTrack, unsigned audibleTrack, unsigned frame,
    Visual** storedVisual, Audible** storedAudible)
{
    QB_CHECKED(SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(visual, audible, visualTrack, audibleTrack, frame,
                                                                    storedVisual, storedAudible))
}

unsigned QBMediaPlayerPlayListStoryboard::RemovePlayListEntryVisualAndAttachedAudible(unsigned track,
                                                                                      unsigned entryIndex)
{
    return RemovePair(true, track, entryIndex, false);
}

unsigned QBMediaPlayerPlayListStoryboard::RemovePlayListEntryAudibleAndAttachedVisual(unsigned track,
                                                                                      unsigned entryIndex)
{
    return RemovePair(false, track, entryIndex, false);
}

unsigned QBMediaPlayerPlayListStoryboard::RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(
    unsigned track, unsigned entryIndex)
{
    return RemovePair(true, track, entryIndex, true);
}

unsigned QBMediaPlayerPlayListStoryboard::RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(
    unsigned track, unsigned entryIndex)
{
    return RemovePair(false, track, entryIndex, true);
}

unsigned QBMediaPlayerPlayListStoryboard::ReplacePlayListEntryVisual(Visual* target, Visual* source)
{
    QB_CHECKED(ReplacePlayListEntryVisual(target, source, std::string()))
}

unsigned QBMediaPlayerPlayListStoryboard::ReplacePlayListEntryAudible(Audible* target, Audible* source)
{
    QB_CHECKED(ReplacePlayListEntryAudible(target, source, std::string()))
}

#undef QB_CHECKED

bool QBMediaPlayerPlayListStoryboard::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(
    unsigned entryIndex)
{
    // The track is fixed at 0, so entryIndex counts the entries of visual track 0 only.
    return QBMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(0, entryIndex);
}

// ---- Extraction ----

unsigned QBMediaPlayerPlayListStoryboard::ExtractAssetEditingPlayList(
    Entry* entry, unsigned type, QBMediaPlayerPlayListAssetEditingStoryboard** result)
{
    if (!result) return BadArgument;
    // Starts from the caller's pointer so that a later comparison can tell an editor made by this
    // call from one that was already there. Only a newly made one may be released and deleted when
    // the call fails.
    QBMediaPlayerPlayListAssetEditing* made = *result;
    unsigned s = QBMediaPlayerPlayListExtractable::ExtractAssetEditingPlayList(entry, type, &made);
    if (s != Success && made && made != *result) {
        // Made but not positioned: nobody would own it, and it would block every guarded edit.
        ReleaseAssetEditingPlayList(made);
        delete made;
        made = nullptr;
    }
    if (s != Success) return s;
    // The base call yields the general editor type, while the caller expects the storyboard one.
    // An object of another type is released first, while it still exists, and then deleted; the
    // caller gets null and Failed.
    auto* editor = dynamic_cast<QBMediaPlayerPlayListAssetEditingStoryboard*>(made);
    if (made && !editor) {
        ReleaseAssetEditingPlayList(made);
        delete made;
    }
    *result = editor;
    return editor ? Success : Failed;
}

unsigned QBMediaPlayerPlayListStoryboard::ExtractAssetEditingPlayList(
    unsigned type, unsigned ordinal, QBMediaPlayerPlayListAssetEditingStoryboard** result)
{
    if (!result) return BadArgument;
    struct Pick {
        bool visual;
        unsigned track;
        bool (*matches)(Entry* e);
    };
    Pick pick;
    // The type selects the map, the track and the test an entry must pass. Type 12 with ordinal 1,
    // for example, asks for the second title on visual track 0, while type 11 looks for titles on
    // visual track 1. Values without a case, 14 among them, are refused.
    switch (type) {
    case 10: pick = {true, 0, [](Entry* e) { return e->GetType() == Entry::TypeVideo; }}; break;
    case 11: pick = {true, 1, [](Entry* e) { return e->GetType() == Entry::TypeTitle; }}; break;
    case 12: pick = {true, 0, [](Entry* e) { return e->GetType() == Entry::TypeTitle; }}; break;
    case 13: pick = {true, 0, [](Entry* e) { return e->GetType() == Entry::TypeSolidColor; }}; break;
    case 15: pick = {false, 1, [](Entry* e) { return e->GetType() == Entry::TypeStandaloneAudio; }}; break;
    case 16: pick = {false, 1, [](Entry* e) { return e->GetType() == Entry::TypeSilence; }}; break;
    // The cast holds because this choice has visual set to true, so the walk below only meets
    // entries of the visual map.
    case 17: pick = {true, 0, [](Entry* e) { return static_cast<Visual*>(e)->HasTransition(); }}; break;
    default: return BadArgument;
    }
    Entry* found = nullptr;
    {
        std::mutex& lock = pick.visual ? visualTracksMapLock_ : audibleTracksMapLock_;
        std::lock_guard<std::mutex> g(lock);
        // The counter stands last in the && chain, so it advances only for entries that passed
        // every other test. In a row of title, placeholder title, title, ordinal 1 finds the third
        // entry, because the placeholder is not counted.
        unsigned seen = 0;
        auto walk = [&](auto& tracks) {
            auto t = tracks.find(pick.track);
            if (t == tracks.end()) return;
            for (Entry* e : t->second)
                if (e && pick.matches(e) && !IsVisualPlaceholder(e) && !IsAudiblePlaceholder(e) &&
                    seen++ == ordinal) {
                    found = e;
                    return;
                }
        };
        if (pick.visual)
            walk(visualTracksMap_);
        else
            walk(audibleTracksMap_);
    }
    if (!found) return Failed;
    // Runs after the block has dropped the track lock, which is a plain std::mutex and would
    // deadlock if it were taken again further down on the same thread.
    unsigned s = ExtractAssetEditingPlayList(found, type, result);
    if (s == Success && !*result) return Failed;
    return s;
}

// ---- Splits ----

namespace {

// Serves both as the smallest amount that counts as a transition and as a nudge before truncation:
// 0.29 * 100 gives 28.999999999999996 in doubles, which would be cut to 28 without it.
constexpr double kEpsilon = 1e-9;

// Total and playable frames on the playlist grid, whatever the kind.
unsigned totalFrames(QBMediaPlayerPlayListEntryVisual* e, unsigned rate, unsigned scale, unsigned* n)
{
    return e->GetTotalNumFrames(rate, scale, n);
}
unsigned totalFrames(QBMediaPlayerPlayListEntryAudible* e, unsigned rate, unsigned scale, unsigned* n)
{
    return e->GetTotalNumPlayListFrames(rate, scale, n);
}
unsigned playableFrames(QBMediaPlayerPlayListEntryVisual* e, unsigned rate, unsigned scale, unsigned* n)
{
    return e->GetNumPlayableFrames(rate, scale, n);
}
// The overloads give both kinds one name, so that a generic lambda such as rebalance can handle a
// visual and an audible entry with the same code.
unsigned playableFrames(QBMediaPlayerPlayListEntryAudible* e, unsigned rate, unsigned scale, unsigned* n)
{
    return e->GetNumPlayablePlayListFrames(rate, scale, n);
}

// The fades of the two parts: the second part (the original) keeps only its fade-out, the first
// (the copy) only its fade-in, each no longer than its part.
template <class E>
void splitFades(E* original, E* copy, double c, unsigned T, unsigned rate, unsigned scale)
{
    double fadeIn = 0.0, fadeOut = 0.0;
    original->GetFadeDuration(&fadeIn, &fadeOut);
    // The rate is divided by the scale, so it gives the length of a frame and not frames per
    // second: rate 1 and scale 25 make 0.04 seconds.
    const double secondsPerFrame = double(rate) / double(scale);
    // With a raw out point of 1.0, c at 0.4 and T of 100, the second part has 60 frames. At 0.04
    // seconds each that is 2.4 seconds, so a fade-out of 3 seconds is shortened to 2.4.
    const double secondPart = double(unsigned((rawOut(original) - c) * T + kEpsilon)) * secondsPerFrame;
    const double firstPart = double(unsigned((c - rawIn(copy)) * T + kEpsilon)) * secondsPerFrame;
    original->SetFadeDuration(0.0, std::min(fadeOut, secondPart));
    copy->SetFadeDuration(std::min(fadeIn, firstPart), 0.0);
}

}  // namespace

// Holds the extraction mutex for a whole edit, which then stores through the unguarded setters.
struct QBMediaPlayerPlayListStoryboard::ExtractionHold {
    QBMediaPlayerPlayListStoryboard* storyboard;
    // Read once, after the lock is taken, and valid for as long as the hold lives. Callers must
    // test it themselves and give up when it is true; the destructor unlocks on every way out.
    bool extracted;
    explicit ExtractionHold(QBMediaPlayerPlayListStoryboard* s) : storyboard(s)
    {
        storyboard->LockExtractedAssetEditingPlayList();
        extracted = storyboard->ExtractedAssetEditingPlayList() != nullptr;
    }
    ~ExtractionHold() { storyboard->UnlockExtractedAssetEditingPlayList(); }
};

// Splits the entry under the play head, together with its attached audible if it has one. The
// original object becomes the second part and keeps the transition into the next entry; a copy
// becomes the first part and takes the end of the transition from the previous entry. Everything
// that can be refused is checked before the first change.
unsigned QBMediaPlayerPlayListStoryboard::SplitEntryVisualAndAttachedEntryAudible(unsigned track)
{
    if (!IsValid()) return NotValid;
    // A split re-cuts the originals before it inserts the first part: the extraction mutex is
    // held throughout, so that no extraction in between can refuse the insertion and leave the
    // storyboard cut short.
    ExtractionHold hold(this);
    if (hold.extracted) return Refused;

    unsigned rate = 0, scale = 0, head = 0, index = 0;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    if (unsigned s = GetFrameIndexPlayHeadLocation(&head)) return s;
    if (unsigned s = GetEntryIndexVisual(track, head, &index, true)) return s;
    Visual* entry = visualAt(track, index);
    if (!entry) return Failed;
    Audible* audible = nullptr;
    unsigned audibleTrack = 0, audibleIndex = 0;
    {
        Entry* attached = nullptr;
        if (GetAttachedPlayListEntry(entry, &attached) == Success && attached) {
            if (!Entry::IsAudibleEntry(attached)) return Failed;
            audible = static_cast<Audible*>(attached);
            if (unsigned s = GetTrackAndEntryIndicesFromInternalEntryAddress(audible, &audibleTrack, &audibleIndex,
                                                                            true))
                return s;
        }
    }
    unsigned start = 0, duration = 0;
    if (unsigned s = GetEntryStartAndDurationVisual(track, index, &start, &duration, true)) return s;
    // Each part needs at least one frame, so an entry of one frame cannot be split. The play head
    // must lie inside the entry; the frame at start + duration already belongs to what follows.
    if (duration < 2 || head < start || head >= start + duration) return Refused;

    // Copied while the originals are still untouched, so a failed copy leaves the storyboard as it
    // was.
    std::unique_ptr<Visual> copy(Visual::Copy(entry));
    std::unique_ptr<Audible> copyAudible(audible ? Audible::Copy(audible) : nullptr);
    if (!copy || (audible && !copyAudible)) return Failed;
    // A play head on the first frame would leave an empty first part, so the entry is halved
    // instead: start 100 and duration 5 cut at 102, giving parts of 2 and 3 frames.
    const unsigned cut = head == start ? start + duration / 2 : head;
    if (cut < start || cut - start > duration) return Failed;

    {
        // The originals and their neighbours change in place: under the tracks' locks, and the
        // tracks are re-indexed before anyone asks them again.
        std::lock_guard<std::mutex> lv(visualTracksMapLock_);
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        // The index test keeps index - 1 from wrapping round to a huge unsigned value. The entries
        // are fetched directly and not through visualAt or audibleAt, which would lock the held
        // mutexes again.
        Visual* previous = index > 0 ? GetPlayListEntryVisual(track, index - 1) : nullptr;
        Visual* next = GetPlayListEntryVisual(track, index + 1);
        Audible* previousAudible =
            audible && audibleIndex > 0 ? GetPlayListEntryAudible(audibleTrack, audibleIndex - 1) : nullptr;
        Audible* nextAudible = audible ? GetPlayListEntryAudible(audibleTrack, audibleIndex + 1) : nullptr;

        double in = 0.0;
        entry->GetNormalizedPointIn(&in);
        const double inRaw = rawIn(entry), outRaw = rawOut(entry);
        unsigned T = 0;
        if (unsigned s = entry->GetTotalNumFrames(rate, scale, &T)) return s;
        // The cut itself is placed on the points' own scale, as the entries count their windows.
        double Lw = 0.0, half = 0.0;
        if (unsigned s = entry->GetWindowScale(rate, scale, &Lw, &half)) return s;

        MarkVisualTrackEdited(track);
        if (audible) MarkAudibleTrackEdited(audibleTrack);
        entry->ClearRampedOpacity();
        copy->ClearRampedOpacity();
        // The copy will be followed by the second part, with a plain cut between them. The
        // outgoing transition therefore stays on the original alone.
        copy->SetTransition(nullptr);
        if (audible) {
            audible->ClearRampedGain();
            copyAudible->ClearRampedGain();
            copyAudible->SetTransition(nullptr);
        }

        // Each transition's frames: those the entry hides behind its effective point and those
        // of its span the region covers, both in frames of its whole length. Measured so, a part
        // that keeps a transition whole keeps its frames exactly.
        double out = 1.0;
        entry->GetNormalizedPointOut(&out);
        const double span = (out - in) * T;
        // With T 100, raw in 0, in 0.1 and out 0.9, the entry hides 10 frames and its span is 80.
        // A transition end of 0.125 covers 10 of those, so incoming is 20. It stays 0 when the
        // previous entry has no transition.
        double incoming = 0.0, outgoing = 0.0, incomingHidden = 0.0, outgoingHidden = 0.0;
        withTransition(previous, [&](auto* t) {
            double end = 0.0;
            t->GetBackEntryNormalizedTransitionEnd(&end);
            incomingHidden = (in - inRaw) * T;
            incoming = incomingHidden + end * span;
        });
        withTransition(entry, [&](auto* t) {
            double front = 1.0;
            t->GetFrontEntryNormalizedTransitionStart(&front);
            outgoingHidden = (outRaw - out) * T;
            outgoing = outgoingHidden + (1.0 - front) * span;
        });

        // The second part starts at the cut's frame; the first names the frame before it as its
        // last.
        const double c = clamp01(in + (Lw > 0 ? double(cut - start) / Lw : 0.0));
        // The last point lies half a frame plus half before c, on the scale Lw. With in 0, Lw 100,
        // half 0.5 and a cut 40 frames in, c is 0.4 and last 0.39. The max keeps it from falling
        // before the in point when the first part is very short.
        const double last = std::max(in, c - (Lw > 0 ? (0.5 + half) / Lw : 0.0));
        copy->SetNormalizedPointOut(last);
        entry->SetNormalizedPointIn(c);
        if (audible) {
            copyAudible->SetNormalizedPointOut(last);
            audible->SetNormalizedPointIn(c);
        }

        // Room for a transition in a part of m frames: it keeps 2 frames of its own.
        auto fit = [](double length, unsigned m, bool* clamped) {
            *clamped = false;
            // A part of fewer than 3 frames gets no transition, and clamped stays false. Otherwise
            // 20 frames fit a part of 50 unchanged, while a part of 15 cuts them down to 13 and
            // reports the clamp.
            if (m < 3) return 0.0;
            if (length + 2.0 > m) {
                *clamped = true;
                return double(m - 2);
            }
            return length;
        };

        if (incoming > kEpsilon) {
            // The first part's frames: from its in frame up to the frame before the cut (to the
            // nearest, as the transition placed its points on its own scale).
            const unsigned m = unsigned((c - inRaw) * Lw + 0.5);
            bool clamped = false;
            const double L = fit(incoming, m, &clamped);
            double copyIn = inRaw, backEnd = 0.0;
            if (L > 0.0) {
                // A transition that fits keeps its hidden frames; a shortened one is halved
                // between hidden and visible. Continuing the example with c at 0.5: L is 20 and 10
                // are hidden, so copyIn is 0.1. The other 10 are spread over a region of 40
                // frames, which makes backEnd 0.25 where it was 0.125 for the whole entry.
                const double hidden = clamped ? L / 2.0 : incomingHidden;
                copyIn = inRaw + hidden / T;
                backEnd = (L - hidden) / ((c - copyIn) * T);
            }
            copy->SetNormalizedPointInStoryboardStyleTransitionAbstracted(copyIn);
            if (copyAudible) copyAudible->SetNormalizedPointInStoryboardStyleTransitionAbstracted(copyIn);
            withTransition(previous, [&](auto* t) { t->SetBackEntryNormalizedTransitionEnd(backEnd); });
            withTransition(previousAudible, [&](auto* t) { t->SetBackEntryNormalizedTransitionEnd(backEnd); });
            // Nothing visible is left of the transition, so it is taken off the previous entry,
            // which owns it, and that entry's out point returns to its raw position. The value is
            // read once, before the setter runs, and serves the audible as well.
            if (backEnd < kEpsilon) {
                const double previousOut = rawOut(previous);
                previous->SetNormalizedPointOut(previousOut);
                previous->SetTransition(nullptr);
                if (previousAudible) {
                    previousAudible->SetNormalizedPointOut(previousOut);
                    previousAudible->SetTransition(nullptr);
                }
            } else if (clamped) {
                auto rebalance = [&](auto* e) {
                    unsigned total = 0, playable = 0;
                    if (!e || totalFrames(e, rate, scale, &total) || !total) return;
                    // The previous entry must give up the same shortened length: with L 13 and a
                    // total of 130, its out point moves to 0.05 before the raw one. The playable
                    // count is asked only after this move, since the start set next is a fraction
                    // of the new region.
                    e->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(rawOut(e) - (L / total) * 0.5);
                    if (playableFrames(e, rate, scale, &playable) || !playable) return;
                    withTransition(e, [&](auto* t) { t->SetFrontEntryNormalizedTransitionStart(1.0 - (L * 0.5) / playable); });
                };
                rebalance(previous);
                rebalance(previousAudible);
            }
        }

        if (outgoing > kEpsilon) {
            // The second part's frames: from the cut's frame up to its out frame.
            const unsigned m = unsigned((outRaw - c) * Lw + 1 + 0.5);
            bool clamped = false;
            const double L = fit(outgoing, m, &clamped);
            // With no room left the second part goes back to its own end, as the first part
            // goes back to its own start.
            double entryOut = outRaw, frontStart = 1.0;
            if (L > 0.0) {
                const double hidden = clamped ? L / 2.0 : outgoingHidden;
                // Mirrors the incoming side from the other end: the hidden frames are taken off
                // the raw out point, and the visible rest becomes a fraction counted back from
                // 1.0.
                entryOut = outRaw - hidden / T;
                frontStart = 1.0 - (L - hidden) / ((entryOut - c) * T);
            }
            entry->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(entryOut);
            if (audible) audible->SetNormalizedPointOutStoryboardStyleTransitionAbstracted(entryOut);
            withTransition(entry, [&](auto* t) { t->SetFrontEntryNormalizedTransitionStart(frontStart); });
            withTransition(audible, [&](auto* t) { t->SetFrontEntryNormalizedTransitionStart(frontStart); });
            // The transition has no room in the second part, so the next entry starts at its raw
            // in point again and the original gives the transition up. There may be no next entry,
            // but the transition is removed either way.
            if (frontStart > 1.0 - kEpsilon) {
                if (next) {
                    const double nextIn = rawIn(next);
                    next->SetNormalizedPointIn(nextIn);
                    if (nextAudible) nextAudible->SetNormalizedPointIn(nextIn);
                }
                entry->SetTransition(nullptr);
                if (audible) audible->SetTransition(nullptr);
            } else if (clamped && next) {
                unsigned nextTotal = 0, nextPlayable = 0;
                if (next->GetTotalNumFrames(rate, scale, &nextTotal) == Success && nextTotal) {
                    next->SetNormalizedPointInStoryboardStyleTransitionAbstracted(rawIn(next) +
                                                                                 (L / nextTotal) * 0.5);
                }
                if (nextAudible) {
                    unsigned total = 0;
                    if (nextAudible->GetTotalNumPlayListFrames(rate, scale, &total) == Success && total)
                        nextAudible->SetNormalizedPointInStoryboardStyleTransitionAbstracted(rawIn(nextAudible) +
                                                                                            (L / total) * 0.5);
                }
                // Asked after the in points above have moved, because the end is a fraction of the
                // region that remains: L 12 and 60 playable frames give 0.1.
                if (next->GetNumPlayableFrames(rate, scale, &nextPlayable) == Success && nextPlayable) {
                    const double end = (L * 0.5) / nextPlayable;
                    withTransition(entry, [&](auto* t) { t->SetBackEntryNormalizedTransitionEnd(end); });
                    withTransition(audible, [&](auto* t) { t->SetBackEntryNormalizedTransitionEnd(end); });
                }
            }
        }

        splitFades(entry, copy.get(), c, T, rate, scale);
        if (audible) splitFades(audible, copyAudible.get(), c, T, rate, scale);
    }

    // Runs after the track locks are released but still under the extraction hold, hence the
    // unguarded path. The visual copy goes in at the original's index, which pushes the original
    // one place back.
    unsigned s = audible ? InsertPair(copy.get(), copyAudible.get(), track, index, audibleTrack, nullptr, nullptr, false)
                         : QBMediaPlayerPlayList::SetPlayListEntryVisual(copy.get(), track, index, true, nullptr);
    // Parsed even when the insertion failed, because the originals have already been re-cut and
    // the index must match them. The insertion's status takes precedence over that of the parse.
    const unsigned parsed = ParsePlayList(TrackBoth, -1, true);
    return s ? s : parsed;
}

// Splits an audible entry that stands alone. One with an attached partner or a transition of its
// own is refused, so neither a second track nor a shared transition has to be adjusted. As in the
// paired split, the original becomes the second part.
unsigned QBMediaPlayerPlayListStoryboard::SplitEntryAudible(unsigned track)
{
    if (!IsValid()) return NotValid;
    ExtractionHold hold(this);
    if (hold.extracted) return Refused;

    unsigned rate = 0, scale = 0, head = 0, index = 0;
    if (unsigned s = GetPlayRateAndScale(&rate, &scale)) return s;
    if (unsigned s = GetFrameIndexPlayHeadLocation(&head)) return s;
    if (unsigned s = GetEntryIndexAudible(track, head, &index, true)) return s;
    Audible* entry = audibleAt(track, index);
    if (!entry) return Failed;
    Entry* attached = nullptr;
    if (GetAttachedPlayListEntry(entry, &attached) == Success && attached) return Refused;
    entry->LockTransition();
    const bool hasTransition = entry->HasTransition();
    entry->UnlockTransition();
    if (hasTransition) return Refused;
    unsigned start = 0, duration = 0;
    if (unsigned s = GetEntryStartAndDurationAudible(track, index, &start, &duration, true)) return s;
    if (duration <= 1 || head < start || head >= start + duration) return Refused;

    std::unique_ptr<Audible> copy(Audible::Copy(entry));
    if (!copy) return Failed;
    const unsigned cut = head == start ? start + duration / 2 : head;
    {
        std::lock_guard<std::mutex> la(audibleTracksMapLock_);
        unsigned T = 0;
        // Both measurements are taken before the track is marked or an entry changed, so a failure
        // here returns with nothing altered.
        if (unsigned s = entry->GetTotalNumPlayListFrames(rate, scale, &T)) return s;
        double Lw = 0.0, half = 0.0;
        if (unsigned s = entry->GetWindowScale(rate, scale, &Lw, &half)) return s;
        MarkAudibleTrackEdited(track);
        entry->ClearRampedGain();
        copy->ClearRampedGain();
        copy->SetTransition(nullptr);
        double in = 0.0;
        entry->GetNormalizedPointIn(&in);
        const double c = clamp01(in + (Lw > 0 ? double(cut - start) / Lw : 0.0));
        copy->SetNormalizedPointOut(std::max(in, c - (Lw > 0 ? (0.5 + half) / Lw : 0.0)));
        // The original's in point moves only after the copy's out point was derived from the old
        // one. With in 0, Lw 200 and a cut 50 frames in, the second part starts at 0.25.
        entry->SetNormalizedPointIn(c);
        splitFades(entry, copy.get(), c, T, rate, scale);
    }
    // The audible track lock was dropped with the block above. The unguarded setter is used
    // because this method already holds the extraction mutex.
    unsigned s = QBMediaPlayerPlayList::SetPlayListEntryAudible(copy.get(), track, index, true, nullptr);
    const unsigned parsed = ParsePlayList(TrackBoth, -1, true);
    return s ? s : parsed;
}

QBMediaPlayerPlayListEntryVisual* QBMediaPlayerPlayListStoryboard::visualAt(unsigned track, unsigned index)
{
    // Takes the lock for the lookup alone, so it must not be called by code that already holds it.
    // The callers here keep the extraction mutex while they use the returned pointer.
    std::lock_guard<std::mutex> g(visualTracksMapLock_);
    return GetPlayListEntryVisual(track, index);
}

QBMediaPlayerPlayListEntryAudible* QBMediaPlayerPlayListStoryboard::audibleAt(unsigned track, unsigned index)
{
    std::lock_guard<std::mutex> g(audibleTracksMapLock_);
    return GetPlayListEntryAudible(track, index);
}
