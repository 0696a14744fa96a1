#pragma once
// The project's edit model. Track conventions:
//   visual track 0 (the storyboard track): video, solid-colour and title items in sequence,
//     joined by storyboard-style transitions;
//   audible track 0: the audible entry attached to each storyboard-track item, at the same
//     entry index as its visual partner, with equal total and playable frame counts;
//   visual track 1: titles over the picture; audible track 1: music and silence.
// One item at a time can be taken out into an asset-editing playlist (by entry or by kind and
// ordinal); while it is out, insertions and removals are refused with 4.

#include "engine/storyboard/QBMediaPlayerPlayListAssetEditing.h"
#include "engine/storyboard/QBMediaPlayerPlayListExtractable.h"

class QBMediaPlayerPlayListStoryboard : public QBMediaPlayerPlayListExtractable {
public:
    static constexpr const char* kClassName = "QBMediaPlayerPlayListStoryboard";

    QBMediaPlayerPlayListStoryboard();
    // An empty storyboard; null when width, height, rate or scale is 0.
    static QBMediaPlayerPlayListStoryboard* Create(unsigned width, unsigned height, unsigned rate, unsigned scale,
                                                   unsigned audioSampleRate, double pixelAspectRatio);
    // A copy re-timed to another frame size and grid (export, thumbnails); no play head is set.
    static QBMediaPlayerPlayListStoryboard* Create(QBMediaPlayerPlayList* source, unsigned width, unsigned height,
                                                   unsigned rate, unsigned scale, unsigned audioSampleRate,
                                                   double pixelAspectRatio);
    // A copy on the source's own grid with its play head (undo states).
    static QBMediaPlayerPlayListStoryboard* Create(QBMediaPlayerPlayList* source);

    unsigned GetType() const override { return 2; }
    bool IsValid() const override { return storyboardValid_; }

    // ---- Persistence ----
    // The storyboard node, with the playlist's node under key 1. No validity test.
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    // 2 for a null node or another class, 4 while an item is out (nothing changed either way);
    // 5 for another version or no key 1;
    // else the status of reading the key-1 node. The storyboard is valid exactly when it read.
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    static unsigned DeserializeAs(QBMediaPlayerPlayListStoryboard* storyboard, QBMediaPlayerSerializationObject* node);
    // The same for a reader already holding the extraction mutex.
    static unsigned DeserializeHeld(QBMediaPlayerPlayListStoryboard* storyboard, QBMediaPlayerSerializationObject* node);
    // Writes a locked copy whose replaceable items are marked and whose file names are short;
    // the storyboard itself does not change. 5 when it cannot be copied.
    virtual unsigned SerializeAsTemplate(QBMediaPlayerSerializationObject* node);

    // ---- Templates ----
    // Whether `candidate` may take the place of `templateEntry` (an entry of this storyboard):
    // never a fixed item (restriction 1) of a locked template; otherwise the candidate's own
    // test, in the locked or unlocked replacement mode. `value` (optional) receives its answer.
    virtual bool TemplateReplaceValid(QBMediaPlayerPlayListEntry* templateEntry, QBMediaPlayerPlayListEntry* candidate,
                                      double* value);
    // Puts copies of the new pair, which take over the template pair's timing and look, at the
    // template pair's place; on a locked storyboard they become optional to replace. 2 null
    // entry, a template visual not attached to the template audible, or unequal frame counts;
    // 5 a refused replacement test or a failed copy; 4 while an item is out. Whatever fails, the
    // template pair stays where it was.
    virtual unsigned TemplateReplaceEntryVisualAndAudible(Visual* templateVisual, Audible* templateAudible,
                                                          Visual* newVisual, Audible* newAudible,
                                                          Visual** storedVisual, Audible** storedAudible);
    // Single entries are not replaced alone: 21.
    virtual unsigned TemplateReplaceEntryVisual(Visual* templateEntry, Visual* newEntry, Visual** stored);
    virtual unsigned TemplateReplaceEntryAudible(Audible* templateEntry, Audible* newEntry, Audible** stored);
    // Places a copy of `entry` at `frame` on secondary track 1 or 2 of a locked template while
    // every fixed item (restriction 1) of that track keeps its start frame and identity. 2 null
    // entry or out, another track; 4 unlocked, or while an item is out (nothing lifted then);
    // 5 no stored entry. When the insertion fails the fixed items are put back.
    virtual unsigned TemplateSetPlayListEntryVisualAtPlayListFrameIndex(Visual* entry, unsigned track, unsigned frame,
                                                                        bool parse, Visual** stored);
    virtual unsigned TemplateSetPlayListEntryAudibleAtPlayListFrameIndex(Audible* entry, unsigned track,
                                                                         unsigned frame, bool parse, Audible** stored);

    // ---- Attached pairs ----
    // Attaches and lowers the longer of the two original lengths to the shorter; when that
    // fails the pair is detached again.
    unsigned AttachPlayListEntryVisualAndAudible(Visual* visual, Audible* audible) override;
    // Inserts a pair with equal total and playable frames (2 otherwise) at one entry index.
    virtual unsigned SetPlayListEntryVisualAndAudible(Visual* visual, Audible* audible, unsigned visualTrack,
                                                      unsigned entryIndex, unsigned audibleTrack,
                                                      Visual** storedVisual, Audible** storedAudible);
    unsigned SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(Visual* visual, Audible* audible,
                                                                 unsigned visualTrack, unsigned audibleTrack,
                                                                 unsigned frame, Visual** storedVisual,
                                                                 Audible** storedAudible) override;
    unsigned RemovePlayListEntryVisualAndAttachedAudible(unsigned track, unsigned entryIndex) override;
    unsigned RemovePlayListEntryAudibleAndAttachedVisual(unsigned track, unsigned entryIndex) override;
    unsigned RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(unsigned track,
                                                                                unsigned entryIndex) override;
    unsigned RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(unsigned track,
                                                                            unsigned entryIndex) override;

    using QBMediaPlayerPlayList::ReplacePlayListEntryAudible;
    using QBMediaPlayerPlayList::ReplacePlayListEntryVisual;
    // The playlist's replace with no expected GUID.
    virtual unsigned ReplacePlayListEntryVisual(Visual* target, Visual* source);
    virtual unsigned ReplacePlayListEntryAudible(Audible* target, Audible* source);

    // ---- Splits at the play head ----
    // Cuts the item under the play head on `visualTrack` (with its attached sound) in two: the
    // part before the play head becomes a new pair in front, the original keeps the rest. A cut
    // on the item's first frame falls in its middle. Transitions at either end are shortened to
    // fit their part, or removed when no room is left. 4 while an item is extracted (before any
    // change), for an item shorter than 2 frames or a play head outside it; 5 no item.
    virtual unsigned SplitEntryVisualAndAttachedEntryAudible(unsigned visualTrack);
    // Cuts unattached sound without a transition (music, silence) at the play head the same way;
    // 4 for attached sound, sound with a transition or 1 frame or less.
    virtual unsigned SplitEntryAudible(unsigned audibleTrack);

    using QBMediaPlayerPlayList::StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry;
    // Whether the storyboard-track entry at `entryIndex` has room for a transition.
    virtual bool StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(unsigned entryIndex);

    // ---- Extraction ----
    using QBMediaPlayerPlayListExtractable::ExtractAssetEditingPlayList;
    // 2 for a null result; 5 when nothing was extracted.
    virtual unsigned ExtractAssetEditingPlayList(QBMediaPlayerPlayListEntry* entry, unsigned type,
                                                 QBMediaPlayerPlayListAssetEditingStoryboard** result);
    // The `ordinal`-th item (from 0) of the kind that `type` edits: video (10), title on the
    // storyboard track (12) and solid colour (13) on visual track 0, titles over the picture
    // (11) on visual track 1, music (15) and silence (16) on audible track 1, and the
    // storyboard-track items that carry a transition (17). 2 another type; 5 no such item.
    virtual unsigned ExtractAssetEditingPlayList(unsigned type, unsigned ordinal,
                                                 QBMediaPlayerPlayListAssetEditingStoryboard** result);

private:
    struct ExtractionHold;
    // Inserts an attached pair at one entry index through the playlist's own setters, under the
    // extraction hold when `guarded` (4 while an item is out) or with it already held.
    unsigned InsertPair(Visual* visual, Audible* audible, unsigned visualTrack, unsigned entryIndex,
                        unsigned audibleTrack, Visual** storedVisual, Audible** storedAudible, bool guarded);
    // Removes an entry and its attached partner under one extraction hold; 4 while an item is out.
    unsigned RemovePair(bool ofVisual, unsigned track, unsigned entryIndex, bool replace);
    template <class E>
    unsigned TemplateSetAtFrame(E* entry, unsigned track, unsigned frame, bool parse, E** stored);
    Visual* visualAt(unsigned track, unsigned index);
    Audible* audibleAt(unsigned track, unsigned index);

    bool storyboardValid_ = false;
};
