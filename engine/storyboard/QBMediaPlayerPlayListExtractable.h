#pragma once
// A playlist from which one item at a time can be taken out into an asset-editing playlist.
// While one is out, structural edits (placing and removing entries) are refused with 4, so the
// item being edited cannot vanish under its editor; retrims and transition edits stay allowed.
// The playlist's play head is pushed into the extracted playlist whenever it moves.
//
// Locks: the extraction mutex (plain, not recursive) guards the extracted pointer and every
// guarded edit; code running under it must not call a guarded edit of the same playlist. It is
// taken before the playlist's own locks and before the extracted playlist's link mutex.

#include "engine/playlist/QBMediaPlayerPlayList.h"

#include <memory>
#include <mutex>

class QBMediaPlayerPlayListAssetEditing;
struct QBMediaPlayerPlayListAssetEditingLink;

class QBMediaPlayerPlayListExtractable : public QBMediaPlayerPlayList {
public:
    // Playlist types of the asset-editing playlists; 3 to 9 name the same editors as 10 to 18.
    enum AssetEditingType : unsigned {
        VideoSource = 10,
        TitleAgainstBackgroundSource = 11,
        TitleOnStoryboardTrackSource = 12,
        SolidColorSource = 13,
        AudioAgainstBackgroundSource = 15,
        SilenceAgainstBackgroundSource = 16,
        VisualTransition = 17,
    };

    QBMediaPlayerPlayListExtractable();
    ~QBMediaPlayerPlayListExtractable() override;

    bool IsValid() const override { return extractableValid_; }

    // ---- Play head: pushed into the extracted playlist unless `propagate` is false ----
    unsigned SetFrameIndexPlayHeadLocation(unsigned frame, bool notify) override;
    unsigned SetNormalizedPlayHeadLocation(double x, bool notify) override;
    virtual unsigned SetFrameIndexPlayHeadLocation(unsigned frame, bool notify, bool propagate);
    virtual unsigned SetNormalizedPlayHeadLocation(double x, bool notify, bool propagate);

    // ---- Guarded edits: 4 while an asset-editing playlist is extracted ----
    unsigned SetPlayListEntryVisual(Visual* entry, unsigned track, unsigned entryIndex, bool parse,
                                    Visual** stored) override;
    unsigned SetPlayListEntryAudible(Audible* entry, unsigned track, unsigned entryIndex, bool parse,
                                     Audible** stored) override;
    using QBMediaPlayerPlayList::SetPlayListEntryAudibleAtPlayListFrameIndex;
    using QBMediaPlayerPlayList::SetPlayListEntryVisualAtPlayListFrameIndex;
    // Placed by frame with copy, lock and split set.
    virtual unsigned SetPlayListEntryVisualAtPlayListFrameIndex(Visual* entry, unsigned track, unsigned frame,
                                                                bool parse, Visual** stored);
    virtual unsigned SetPlayListEntryAudibleAtPlayListFrameIndex(Audible* entry, unsigned track, unsigned frame,
                                                                 bool parse, Audible** stored);
    unsigned RemovePlayListEntryVisual(unsigned track, unsigned entryIndex, bool parse) override;
    unsigned RemovePlayListEntryAudible(unsigned track, unsigned entryIndex, bool parse) override;
    using QBMediaPlayerPlayList::RemovePlayListEntryAudibleAndReplaceWithSilence;
    using QBMediaPlayerPlayList::RemovePlayListEntryVisualAndReplaceWithBackground;
    unsigned RemovePlayListEntryVisualAndReplaceWithBackground(unsigned track, unsigned entryIndex,
                                                               bool parse) override;
    unsigned RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned track, unsigned entryIndex,
                                                             bool parse) override;

    // ---- Unguarded forwards: 1 when not valid ----
    unsigned GetTrackAndEntryIndicesFromInternalEntryAddress(QBMediaPlayerPlayListEntry* entry, unsigned* track,
                                                             unsigned* index, bool lock) override;
    unsigned RetrimPlayListEntryVisual(Visual* entry, int headDelta, int tailDelta, bool parse) override;
    unsigned RetrimPlayListEntryVisual(unsigned track, unsigned entryIndex, int headDelta, int tailDelta,
                                       bool parse) override;
    unsigned RetrimPlayListEntryAudible(Audible* entry, int headDelta, int tailDelta, bool parse) override;
    unsigned RetrimPlayListEntryAudible(unsigned track, unsigned entryIndex, int headDelta, int tailDelta,
                                        bool parse) override;
    unsigned ResetVariableLengthPlayListEntryDurationVisual(Visual* entry, int headDelta, int tailDelta,
                                                            bool parse) override;
    unsigned ResetVariableLengthPlayListEntryDurationVisual(unsigned track, unsigned entryIndex, int headDelta,
                                                            int tailDelta, bool parse) override;
    unsigned GetVariableLengthPlayListEntryMaximumDuration(Visual* entry, unsigned* frames) override;
    unsigned GetVariableLengthPlayListEntryMaximumDuration(unsigned track, unsigned entryIndex,
                                                           unsigned* frames) override;
    using QBMediaPlayerPlayList::DefragmentAudibleTrack;
    using QBMediaPlayerPlayList::DefragmentVisualTrack;
    // Defragments and parses.
    virtual unsigned DefragmentVisualTrack(unsigned track, bool lock);
    virtual unsigned DefragmentAudibleTrack(unsigned track, bool lock);

    // ---- Extraction ----
    // Makes the asset-editing playlist of `type` for `entry` and links it to this playlist.
    // 1 not valid; 2 null entry or result, or a result that already holds a playlist. Every
    // other refusal (one already extracted, a type outside 3 to 18, an entry of the wrong kind
    // or not in this playlist) leaves `*result` null with status 0. The caller owns the result
    // and frees it only after releasing it.
    virtual unsigned ExtractAssetEditingPlayList(QBMediaPlayerPlayListEntry* entry, unsigned type,
                                                 QBMediaPlayerPlayListAssetEditing** result);
    // Unlinks the extracted playlist (2 for another one or null); does not free it.
    virtual unsigned ReleaseAssetEditingPlayList(QBMediaPlayerPlayListAssetEditing* playlist);
    // Whether the extracted playlist is of `type` and edits `entry`.
    virtual bool IsExtractedAssetEditingPlayList(QBMediaPlayerPlayListEntry* entry, unsigned type);
    // The extracted pointer is read between these two.
    virtual unsigned LockExtractedAssetEditingPlayList();
    virtual QBMediaPlayerPlayListAssetEditing* ExtractedAssetEditingPlayList();
    virtual unsigned UnlockExtractedAssetEditingPlayList();
    // Calls the extracted playlist's play-head notifications; 4 when none is extracted.
    virtual unsigned ExtractedAssetEditingPlayListPlayHeadLocationNotify();
    // Moves the extracted playlist's play head to the moment under this playlist's play head.
    unsigned NotifyExtractedAssetEditingPlayListOfPlayHeadLocation();
    // The entry `offset` places from `entry` on the entry's own track, read under the track's
    // lock; null when there is none or `entry` is not in this playlist. Editors look their
    // neighbours up here each time: the playlist merges and drops its gap fillers at will.
    QBMediaPlayerPlayListEntry* EntryBeside(QBMediaPlayerPlayListEntry* entry, int offset);

    // What an editor is built from: the entry, its attached audible and their neighbours on
    // their tracks (null where there is none), and this playlist's properties.
    struct ExtractionRequest {
        unsigned type = 0;  // 10 to 17, the editor's own type
        QBMediaPlayerPlayListExtractable* extractable = nullptr;
        QBMediaPlayerPlayListEntry* entry = nullptr;
        Audible* attached = nullptr;
        QBMediaPlayerPlayListEntry* previous2 = nullptr;  // i - 2 on the entry's track
        QBMediaPlayerPlayListEntry* previous = nullptr;   // i - 1
        QBMediaPlayerPlayListEntry* next = nullptr;       // i + 1
        Audible* attachedPrevious2 = nullptr;             // j - 2 on the attached audible's track
        Audible* attachedPrevious = nullptr;              // j - 1
        Audible* attachedNext = nullptr;                  // j + 1
        unsigned width = 0, height = 0, rate = 0, scale = 0, audioSampleRate = 0;
        double pixelAspectRatio = 1.0;
    };

    // Reads `node` into `playlist` as SelectiveDeserialize does, for a reader that already holds
    // the extraction mutex of `playlist` (when it is extractable).
    static unsigned SelectiveDeserializeHeld(QBMediaPlayerPlayList* playlist, QBMediaPlayerSerializationObject* node);

protected:
    friend class QBMediaPlayerPlayListAssetEditing;
    friend class QBMediaPlayerPlayList;
    // Runs `op` under the extraction mutex, or answers 4 while an item is out. No validity test:
    // reading a node is what makes a playlist valid again.
    template <class Op>
    unsigned Unextracted(Op op)
    {
        std::lock_guard<std::mutex> g(extractionMutex_);
        if (Extracted()) return 4;
        return op();
    }
    // Whether an asset-editing playlist is out now.
    bool HasExtractedAssetEditingPlayList();
    // The editor for a request, or null; runs under the extraction mutex.
    virtual QBMediaPlayerPlayListAssetEditing* MakeAssetEditingPlayList(const ExtractionRequest& request);

private:
    // Gathers the request of `type` for `entry`; false when the row's conditions are not met.
    bool BuildExtractionRequest(QBMediaPlayerPlayListEntry* entry, unsigned type, ExtractionRequest* request);
    template <class Op>
    unsigned Guarded(Op op);
    // The editor out now, or null; one deleted meanwhile is forgotten here. Called under the
    // extraction mutex.
    QBMediaPlayerPlayListAssetEditing* Extracted();
    // Clears both sides of the link; `originalGone` when this playlist is going away.
    void Unlink(bool originalGone);

    // Shared with the editor that is out; see QBMediaPlayerPlayListAssetEditingLink.
    std::shared_ptr<QBMediaPlayerPlayListAssetEditingLink> extracted_;
    std::mutex extractionMutex_;
    bool extractableValid_ = false;
};
