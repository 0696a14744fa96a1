#pragma once
// The engine's timeline: numbered visual and audible tracks, each a run of entries laid end to
// end on the playlist's frame grid, with the playlist's own properties, play head and points,
// a per-track fast-search record (frame to entry) rebuilt by parsing, and the per-frame render
// information the render pipeline asks for.
//
// Lock order (never taken the other way round):
//   associationLock or playHeadLock, then visualTracksMapLock, then audibleTracksMapLock, then
//   attachmentsLock, then entries' transition locks (a visual entry's before its attached
//   audible entry's). pointsLock, playRateLock and decodesLock are taken alone or innermost. Play-head
//   notifications run with no playlist lock held; a copy never holds two playlists' locks.
//
// Tracks hold their entries in a vector in entry-index order: entry i sits at position i, so an
// edit renumbers by rebuilding the vector and never changes the key of a sorted container in
// place. Every edit drops the edited track's fast-search record and marks the track as needing
// a parse inside its own lock, so a query never sees a record that names destroyed entries.

#include "engine/foundation/QBMediaPlayerSerializable.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryAudible.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisual.h"
#include "engine/playlist/QBMediaPlayerPlayListNotifications.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QBMediaPlayerSerializationObject;

// The tracks of one kind whose fast-search records are out of date. Changed only under that
// kind's lock; whether any track waits is also asked under the other kind's lock alone, so the
// answer to that is kept where it can be read without this kind's lock.
class QBMediaPlayerTracksRequiringParse {
public:
    void insert(unsigned track)
    {
        tracks_.insert(track);
        Publish();
    }
    void erase(unsigned track)
    {
        tracks_.erase(track);
        Publish();
    }
    void clear()
    {
        tracks_.clear();
        Publish();
    }
    bool empty() const { return !pending_.load(std::memory_order_acquire); }

private:
    void Publish() { pending_.store(!tracks_.empty(), std::memory_order_release); }

    std::set<unsigned> tracks_;
    std::atomic<bool> pending_{false};
};

// Frame-to-entry index of one parsed track: entries in entry order with their start frames,
// searched by binary search over the (ascending) start frames.
struct QBMediaPlayerTrackFastSearch {
    struct Item {
        QBMediaPlayerPlayListEntry* entry = nullptr;
        unsigned startFrame = 0;
        unsigned playableFrames = 0;
    };
    unsigned totalPlayableFrames = 0;
    std::vector<Item> entries;
    // 2 for a null pointer or a frame at or past the total; 4 for an empty record.
    unsigned GetEntryIndex(unsigned frame, unsigned* index) const;
};

// Where each entry of a secondary track (a title, music) lies on the storyboard-track entry
// under it, taken before an edit of the storyboard track and restored after it.
struct QBMediaPlayerPlayListEntryAssociation {
    QBMediaPlayerPlayListEntry* Entry = nullptr;
    QBMediaPlayerPlayListEntryVisual* StoryboardTrackEntry = nullptr;
    double AssociativeStartPoint = 0.0;
    unsigned FrameIndexStartPoint = 0;
};

using QBMediaPlayerPlayListEntryAssociationSnapShotPrimer = std::set<QBMediaPlayerPlayListEntry*>;

struct QBMediaPlayerPlayListEntryAssociationSnapShot {
    std::vector<QBMediaPlayerPlayListEntryAssociation> associationsToAlteredEntries;
    std::vector<QBMediaPlayerPlayListEntryAssociation> associationsToUnalteredEntries;
    unsigned PlayRate = 1, PlayScale = 24;
    unsigned storyboardTrackIndex = 0;
    // Signed: −1 (no track) must not become track 4294967295.
    long long excludedAudibleTrackIndex = 0;
    void Reset() { *this = QBMediaPlayerPlayListEntryAssociationSnapShot(); }
    unsigned Dump() const;
};

class QBMediaPlayerClipboardRepresentation : public QBMediaPlayerSerializable {
public:
    // Representations are held and deleted through this base.
    virtual ~QBMediaPlayerClipboardRepresentation() = default;
};
class QBMediaPlayerClipboardRepresentationPlayList : public QBMediaPlayerClipboardRepresentation {};

class QBMediaPlayerPlayList : public QBMediaPlayerClipboardRepresentationPlayList {
public:
    enum TrackType : unsigned { TrackBoth = 0, TrackVisual = 1, TrackAudible = 2 };
    enum TemplateLockState : unsigned { TemplateNotLocked = 0, TemplateLocked = 1 };
    // What GetType answers, by class.
    enum PlayListType : unsigned {
        PlayListStandard = 1,
        PlayListStoryboard = 2,
        PlayListAssetEditingVideo = 10,
        PlayListAssetEditingTitleAgainstBackground = 11,
        PlayListAssetEditingTitleOnStoryboardTrack = 12,
        PlayListAssetEditingSolidColor = 13,
        PlayListAssetEditingAudioAgainstBackground = 15,
        PlayListAssetEditingSilenceAgainstBackground = 16,
        PlayListAssetEditingVisualTransition = 17,
    };
    using Visual = QBMediaPlayerPlayListEntryVisual;
    using Audible = QBMediaPlayerPlayListEntryAudible;
    using VisualTrack = std::vector<Visual*>;
    using AudibleTrack = std::vector<Audible*>;
    static constexpr const char* kClassName = "QBMediaPlayerPlayList";

    QBMediaPlayerPlayList();
    QBMediaPlayerPlayList(const QBMediaPlayerPlayList&) = delete;
    QBMediaPlayerPlayList& operator=(const QBMediaPlayerPlayList&) = delete;
    virtual ~QBMediaPlayerPlayList();

    virtual unsigned GetType() const = 0;
    virtual bool IsValid() const { return valid_; }
    unsigned Clear();
    // The frame grid; 2 for a bad argument, 8 once a grid is set.
    static unsigned Init(QBMediaPlayerPlayList* playlist, unsigned width, unsigned height, unsigned rate,
                         unsigned scale, unsigned audioSampleRate, double pixelAspectRatio);

    // A copy of `source` with its own grid, or re-timed to another frame size and grid: entries
    // are copied (fresh GUIDs), video placement scaled to the new size, titles and solid colours
    // re-counted on the new grid, attached pairs attached again. On a new grid the secondary
    // tracks' entries go back over the same moments of the storyboard entries they lay over,
    // and between two storyboards titles, solid colours and silences off the storyboard track
    // stretch with it. 2 bad argument or incomplete source, 8 target already has a grid; any
    // later failure leaves the target cleared (no grid, no entries).
    static unsigned Init(QBMediaPlayerPlayList* playlist, QBMediaPlayerPlayList* source);
    static unsigned Init(QBMediaPlayerPlayList* playlist, QBMediaPlayerPlayList* source, unsigned width,
                         unsigned height, unsigned rate, unsigned scale, unsigned audioSampleRate,
                         double pixelAspectRatio);
    using EntryMap = std::map<QBMediaPlayerPlayListEntry*, QBMediaPlayerPlayListEntry*>;
    // The copy's entry for a source entry: `entry` itself without a map, null when not in it.
    static QBMediaPlayerPlayListEntry* MapEntry(QBMediaPlayerPlayListEntry* entry, const EntryMap* map);
    // The standard grid nearest above a frame rate (the table's midpoints pick the nearer one).
    static unsigned GetStandardRateAndScale(double framesPerSecond, unsigned* rate, unsigned* scale);
    // Frame size and grid proposed from the clips on the playlist (most frames wins).
    virtual unsigned SuggestOptimalPlaybackProperties(unsigned* width, unsigned* height, unsigned* rate,
                                                      unsigned* scale, unsigned* audioSampleRate,
                                                      double* pixelAspectRatio, bool* differs);

    // ---- Properties ----
    unsigned GetFrameDimensions(unsigned* width, unsigned* height);
    unsigned GetPixelAspectRatio(double* ratio);
    unsigned GetPlayRateAndScale(unsigned* rate, unsigned* scale);
    unsigned GetPlayRate(double* framesPerSecond);
    // The one-item editors answer their item's own rate.
    virtual unsigned GetAudioSampleRate(unsigned* rate);
    unsigned GetVideoFrameDurationMilliseconds(unsigned* ms);
    unsigned GetVideoFrameDurationMilliseconds(double* ms);
    unsigned SetBackgroundColor(double r, double g, double b, double a);
    unsigned GetBackgroundColor(double* r, double* g, double* b, double* a);
    virtual bool SupportsSubframeRendering() { return false; }

    // ---- Visualization assets (what the timeline draws for one entry) ----
    unsigned GetVisualizationAssetVisual(unsigned track, unsigned index, unsigned width, unsigned height,
                                         QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                         unsigned alphaChannels, bool withThumbnail,
                                         QBMediaPlayerPlayListEntryVisualizationAsset* asset);
    unsigned GetVisualizationAssetAudible(unsigned track, unsigned index, unsigned width, unsigned height,
                                          QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                          unsigned alphaChannels, bool withThumbnail,
                                          QBMediaPlayerPlayListEntryVisualizationAsset* asset);
    unsigned ReleaseVisualizationAsset(QBMediaPlayerPlayListEntryVisualizationAsset* asset);

    // ---- Properties-changed flag ----
    bool PlayListPropertiesHaveChanged() const { return propertiesHaveChanged_; }
    // Notifies the properties-changed requests when the flag rises; a clear made by a handler
    // during the notification wins over the set that raised it.
    unsigned SetPlayListPropertiesHaveChanged(bool changed);
    unsigned ClearPlayListPropertiesHaveChanged();
    void SetPlayListPropertiesChangeInhibited(bool inhibited) { propertiesChangeInhibited_ = inhibited; }

    // ---- Template queries ----
    unsigned GetNumberOfEntriesMarkedAsReplacementRequired(unsigned* count);
    QBMediaPlayerPlayListEntry* GetFirstEntryMarkedAsReplacementRequired();
    bool AllRequirementsSatisfiedForExportability();
    // Marks the replaceable entries of a template copy and shortens its file names.
    virtual unsigned PrepareForStoryboardTemplateSerialization(unsigned visualTrack, unsigned audibleTrack);
    unsigned GetNumberOfVideoStreams(unsigned* streams);
    unsigned GetVisualTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(unsigned track,
                                                                                      unsigned* frames);
    unsigned GetAudibleTrackLongestNonSystemOwnedAssetUntrimmedDurationInPlayListFrames(unsigned track,
                                                                                       unsigned* frames);

    // ---- Play head and points ----
    virtual unsigned SetFrameIndexPlayHeadLocation(unsigned frame, bool notify);
    unsigned GetFrameIndexPlayHeadLocation(unsigned* frame);
    virtual unsigned SetNormalizedPlayHeadLocation(double x, bool notify);
    unsigned GetNormalizedPlayHeadLocation(double* x);
    unsigned SetFrameIndexPointIn(unsigned frame);
    unsigned SetFrameIndexPointOut(unsigned frame);
    unsigned GetFrameIndexPointIn(unsigned* frame);
    unsigned GetFrameIndexPointOut(unsigned* frame);
    unsigned SetNormalizedPointIn(double x);
    unsigned SetNormalizedPointOut(double x);
    unsigned GetNormalizedPointIn(double* x);
    unsigned GetNormalizedPointOut(double* x);

    // ---- Lengths and time-code text ----
    unsigned GetTotalNumPlayableFrames(unsigned* frames);
    unsigned GetTotalNumPlayableNontrivialVideoFrames(unsigned* frames);
    unsigned GetPlayListDurationSeconds(double* seconds);
    unsigned GetPlayListDurationMilliseconds(unsigned* ms);
    virtual unsigned GetPointIn(unsigned format, std::string* text);
    virtual unsigned GetPointOut(unsigned format, std::string* text);
    unsigned GetTotalNumPlayableFrames(unsigned format, std::string* text);
    unsigned GetTotalNumLiveAreaFrames(unsigned format, std::string* text);
    virtual unsigned GetPlayHeadLocation(unsigned format, std::string* text);
    unsigned GetTotalNumLiveAreaFrames(unsigned* frames);

    // ---- Tracks and entries ----
    unsigned GetNumVisualTracks(unsigned* count);
    unsigned GetNumAudibleTracks(unsigned* count);
    unsigned GetHighestVisualTrackIndex(unsigned* index);
    unsigned GetHighestAudibleTrackIndex(unsigned* index);
    unsigned GetNumVisualTrackEntries(unsigned track, unsigned* count);
    unsigned GetNumAudibleTrackEntries(unsigned track, unsigned* count);
    unsigned GetVisualTrackEntriesPlayableFramesVector(unsigned track, std::vector<unsigned>* frames);
    unsigned GetAudibleTrackEntriesPlayableFramesVector(unsigned track, std::vector<unsigned>* frames);
    unsigned GetEntryIndexVisual(unsigned track, unsigned frame, unsigned* index, bool lock);
    unsigned GetEntryIndexAudible(unsigned track, unsigned frame, unsigned* index, bool lock);
    unsigned GetEntryStartAndDurationVisual(unsigned track, unsigned index, unsigned* start, unsigned* frames,
                                            bool lock);
    unsigned GetEntryStartAndDurationAudible(unsigned track, unsigned index, unsigned* start, unsigned* frames,
                                             bool lock);
    // These four take no lock: the caller holds the kind's track-map lock.
    Visual* GetPlayListEntryVisual(unsigned track, unsigned index);
    Audible* GetPlayListEntryAudible(unsigned track, unsigned index);
    Visual* FindVisualEntry(unsigned track, unsigned frame);
    Audible* FindAudibleEntry(unsigned track, unsigned frame);
    bool EntryExistsInTrack(TrackType kind, long long track, QBMediaPlayerPlayListEntry* entry, bool lock);
    bool IsEmpty();
    bool ParseRequired();
    unsigned GetVisualEntryIsSystemOwnedPlaceholder(unsigned track, unsigned index, bool* result);
    unsigned GetAudibleEntryIsSystemOwnedPlaceholder(unsigned track, unsigned index, bool* result);
    unsigned VisualRegionIsSystemOwned(unsigned track, unsigned frame, unsigned length, bool* result);
    unsigned AudibleRegionIsSystemOwned(unsigned track, unsigned frame, unsigned length, bool* result);

    unsigned LockVisualTracksMapLock();
    unsigned UnlockVisualTracksMapLock();
    unsigned LockAudibleTracksMapLock();
    unsigned UnlockAudibleTracksMapLock();

    // ---- Parsing and render info ----
    virtual unsigned ParsePlayList(TrackType kind, int track, bool lock);
    virtual unsigned GetFrameIndexRenderInfo(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual* record);
    // A playlist that supports sub-frame rendering (one untrimmed video on track 0, else 21)
    // shows the source frame at the location itself, between playlist frames.
    virtual unsigned GetNormalizedRenderInfo(double location, QBMediaPlayerPlayListRenderInfoVisual* record);
    virtual unsigned GetPrerenderInfoVisual(QBMediaPlayerPlayListEntry::Type kind,
                                            QBMediaPlayerPlayListRenderInfoVisual* record);
    virtual bool PlayListVisualContentsRequireScaling();
    // The title under a normalized point of the play-head frame, topmost first; with `current`
    // the next one below it. 5 when none.
    virtual unsigned GetClickSelectableEntryVisual(double x, double y,
                                                   unsigned requirements,
                                                   Visual* current, Visual** result);
    virtual unsigned GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(
        unsigned frame, QBMediaPlayerPlayListRenderInfoAudible* record);
    virtual unsigned GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndexAndAudioTrackIndex(
        unsigned frame, unsigned track, QBMediaPlayerPlayListRenderInfoAudible* record);

    // ---- Placing and removing ----
    virtual unsigned SetPlayListEntryVisual(Visual* entry, unsigned track, unsigned entryIndex, bool parse,
                                            Visual** stored);
    virtual unsigned SetPlayListEntryAudible(Audible* entry, unsigned track, unsigned entryIndex, bool parse,
                                             Audible** stored);
    virtual unsigned SetPlayListEntryVisualAtPlayListFrameIndex(Visual* entry, unsigned track, unsigned frame,
                                                                bool copy, bool lock, bool split, bool parse,
                                                                Visual** stored);
    virtual unsigned SetPlayListEntryAudibleAtPlayListFrameIndex(Audible* entry, unsigned track, unsigned frame,
                                                                 bool copy, bool lock, bool split, bool parse,
                                                                 Audible** stored);
    virtual unsigned RemovePlayListEntryVisual(unsigned track, unsigned entryIndex, bool parse);
    virtual unsigned RemovePlayListEntryAudible(unsigned track, unsigned entryIndex, bool parse);
    virtual unsigned RemovePlayListEntryVisualAndReplaceWithBackground(unsigned track, unsigned entryIndex, bool parse);
    virtual unsigned RemovePlayListEntryVisualAndReplaceWithBackground(unsigned track, unsigned entryIndex, bool parse,
                                                                       bool lock);
    virtual unsigned RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned track, unsigned entryIndex, bool parse);
    virtual unsigned RemovePlayListEntryAudibleAndReplaceWithSilence(unsigned track, unsigned entryIndex, bool parse,
                                                                     bool lock);
    // Copies the source's content onto the entry in the track, which keeps its place and identity.
    virtual unsigned ReplacePlayListEntryVisual(Visual* target, Visual* source, const std::string& expectedGUID);
    virtual unsigned ReplacePlayListEntryAudible(Audible* target, Audible* source, const std::string& expectedGUID);
    virtual unsigned RemovePlayListEntryVisualAndAttachedAudibleAndReplaceWithBackground(unsigned track,
                                                                                        unsigned entryIndex);
    virtual unsigned RemovePlayListEntryAudibleAndAttacheVisualAndReplaceWithSilence(unsigned track,
                                                                                    unsigned entryIndex);
    virtual unsigned SetPlayListEntryTransitionVisual(Visual* entry, QBMediaPlayerPlayListEntryTransitionVisual* t,
                                                      const std::string& expectedGUID);
    virtual unsigned SetPlayListEntryTransitionAudible(Audible* entry, QBMediaPlayerPlayListEntryTransitionAudible* t,
                                                       const std::string& expectedGUID);
    virtual unsigned GetTrackAndEntryIndicesFromInternalEntryAddress(QBMediaPlayerPlayListEntry* entry,
                                                                     unsigned* track, unsigned* index, bool lock);
    // Whether `entry` is one of this playlist's entries now, found by address alone: a pointer
    // kept from an earlier moment may name an entry since freed, which must not be read.
    bool HoldsEntryAddress(const QBMediaPlayerPlayListEntry* entry);
    unsigned GetNumberOfEntriesInPlayListTrackVisual(unsigned track, unsigned* count);
    unsigned GetNumberOfEntriesInPlayListTrackAudible(unsigned track, unsigned* count);
    unsigned GetNumberOfPlayableFramesInPlayListTrackVisual(unsigned track, unsigned* frames, bool lock);
    unsigned GetNumberOfPlayableFramesInPlayListTrackAudible(unsigned track, unsigned* frames, bool lock);

    // ---- Retrim, duration reset and defragmentation ----
    // Deltas in playlist frames: a negative head delta starts the entry earlier, a positive
    // tail delta ends it later. Time comes from, and goes to, system-owned placeholders beside
    // the entry, so every other entry keeps its start frame. 23: limited, or refused because
    // the neighbour is not a placeholder.
    virtual unsigned RetrimPlayListEntryVisual(Visual* entry, int headDelta, int tailDelta, bool parse);
    virtual unsigned RetrimPlayListEntryVisual(unsigned track, unsigned entryIndex, int headDelta, int tailDelta,
                                               bool parse);
    virtual unsigned RetrimPlayListEntryAudible(Audible* entry, int headDelta, int tailDelta, bool parse);
    virtual unsigned RetrimPlayListEntryAudible(unsigned track, unsigned entryIndex, int headDelta, int tailDelta,
                                                bool parse);
    virtual unsigned ResetVariableLengthPlayListEntryDurationVisual(Visual* entry, int headDelta, int tailDelta,
                                                                    bool parse);
    virtual unsigned ResetVariableLengthPlayListEntryDurationVisual(unsigned track, unsigned entryIndex, int headDelta,
                                                                    int tailDelta, bool parse);
    virtual unsigned GetVariableLengthPlayListEntryMaximumDuration(Visual* entry, unsigned* frames);
    virtual unsigned GetVariableLengthPlayListEntryMaximumDuration(unsigned track, unsigned entryIndex,
                                                                   unsigned* frames);
    // Merges runs of adjacent placeholders into one and drops placeholders at the track's end.
    virtual unsigned DefragmentVisualTrack(unsigned track, bool lock, bool parse);
    virtual unsigned DefragmentAudibleTrack(unsigned track, bool lock, bool parse);
    virtual unsigned DeleteDanglingTransitions();

    // ---- Association snapshots ----
    virtual unsigned CreateAssociationSnapShot(const QBMediaPlayerPlayListEntryAssociationSnapShotPrimer& primer,
                                               unsigned storyboardTrack, long long excludedAudibleTrack);
    // Secondary entries go back over the same source moment of their storyboard entry. An
    // entry that cannot go back there is put back at its old frame, or at its track's end:
    // user titles and music are never destroyed by a restore.
    virtual unsigned RestoreAssociations();
    unsigned GetAssociationSnapShot(QBMediaPlayerPlayListEntryAssociationSnapShot* out);

    // ---- Storyboard-style transitions on attached pairs ----
    virtual unsigned AddDefaultStoryboardStyleTransitionsToAttachedEntries(Visual* visual, Audible* audible);
    virtual unsigned AddDefaultStoryboardStyleTransitionToEntryVisualAndAttachedEntry(unsigned track, unsigned index);
    virtual unsigned AddDefaultStoryboardStyleTransitionToEntryAudibleAndAttachedEntry(unsigned track, unsigned index);
    virtual unsigned RemoveStoryboardStyleTransitionsFromAttachedEntries(Visual* visual, Audible* audible);
    virtual unsigned RemoveStoryboardStyleTransitionsFromEntryVisualAndAttachedAudible(unsigned track,
                                                                                       unsigned index);
    virtual bool StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(Visual* visual, Audible* audible);
    virtual bool StoryboardStyleTransitionSpaceAvailableOnStoryboardTrackEntry(unsigned track, unsigned index);
    virtual unsigned StoryboardStyleTransitionSpaceAvailableOnAttachedEntries(Visual* visual, Audible* audible,
                                                                              unsigned* frames);
    virtual unsigned SetStoryboardStyleTransitionDurationOnEntryVisualAndAttachedEntry(unsigned track, unsigned index,
                                                                                      unsigned frames, bool clamp);
    // By index; nothing is re-parsed. 5 without an entry or when the entry refuses.
    virtual unsigned SetPlayListEntryTransitionVisual(unsigned track, unsigned index,
                                                      QBMediaPlayerPlayListEntryTransitionVisual* t);
    virtual unsigned SetPlayListEntryTransitionAudible(unsigned track, unsigned index,
                                                       QBMediaPlayerPlayListEntryTransitionAudible* t);
    // The transition parameters of the entry at (track, index); 5 without entry or transition,
    // or when the transition refuses.
#define QB_PER_INDEX_TRANSITION(Kind)                                                                                \
    unsigned SetPlayListEntryTransition##Kind##FrontEntryNormalizedTransitionStart(unsigned track, unsigned index, \
                                                                                  double v);                        \
    unsigned GetPlayListEntryTransition##Kind##FrontEntryNormalizedTransitionStart(unsigned track, unsigned index, \
                                                                                  double* v);                       \
    unsigned SetPlayListEntryTransition##Kind##BackEntryNormalizedTransitionEnd(unsigned track, unsigned index,   \
                                                                                double v);                          \
    unsigned GetPlayListEntryTransition##Kind##BackEntryNormalizedTransitionEnd(unsigned track, unsigned index,   \
                                                                                double* v);                         \
    unsigned PlayListEntryTransition##Kind##CreateNormalizedControlPoint(unsigned track, unsigned index, double v);  \
    unsigned PlayListEntryTransition##Kind##DeleteNormalizedControlPoint(unsigned track, unsigned index,            \
                                                                         unsigned point);                           \
    unsigned PlayListEntryTransition##Kind##SetControlPointNormalizedPosition(unsigned track, unsigned index,       \
                                                                              unsigned point, double v);            \
    unsigned PlayListEntryTransition##Kind##GetControlPointNormalizedPosition(unsigned track, unsigned index,       \
                                                                              unsigned point, double* v);           \
    unsigned PlayListEntryTransition##Kind##ResetControlPointsToDefault(unsigned track, unsigned index);
    QB_PER_INDEX_TRANSITION(Visual)
    QB_PER_INDEX_TRANSITION(Audible)
#undef QB_PER_INDEX_TRANSITION

    // ---- Diagnostic dumps (standard output) ----
    virtual unsigned DebugOutput();
    virtual unsigned DumpTemplateEntries();
    virtual unsigned DumpEntryAddresses();
    virtual unsigned DumpAttachmentMaps();
    virtual unsigned DumpAssociationSnapShot();

    // ---- Attachments ----
    virtual unsigned AttachPlayListEntryVisualAndAudible(Visual* visual, Audible* audible);
    virtual unsigned DetachPlayListEntry(QBMediaPlayerPlayListEntry* entry);
    virtual unsigned GetAttachedPlayListEntry(QBMediaPlayerPlayListEntry* entry, QBMediaPlayerPlayListEntry** attached);
    virtual unsigned SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(Visual* visual, Audible* audible,
                                                                         unsigned visualTrack, unsigned audibleTrack,
                                                                         unsigned frame, Visual** storedVisual,
                                                                         Audible** storedAudible);
    virtual unsigned RemovePlayListEntryVisualAndAttachedAudible(unsigned track, unsigned entryIndex);
    virtual unsigned RemovePlayListEntryAudibleAndAttachedVisual(unsigned track, unsigned entryIndex);

    // ---- Notifications ----
    QBMediaPlayerPlayListNotifications& Notifications() { return notifications_; }

    // ---- Persistence ----
    unsigned Serialize(QBMediaPlayerSerializationObject* node) override;
    // Reads the whole node first and changes the playlist only when all of it is sound: a
    // node of another class (2), another version (5), a missing or mistyped key (5 or 4), a
    // gap in entry indices (2), a duplicate GUID or an attachment naming an entry that is not
    // there (5), or a grid of zeros (2) leaves the playlist exactly as it was.
    unsigned Deserialize(QBMediaPlayerSerializationObject* node) override;
    unsigned SetTemplateLockState(TemplateLockState state);
    // A new playlist of the class named in the node, read from it; the caller owns it. Null for
    // any failure and for a class that is not kept on its own (the standard playlist). The
    // queries are optional and stored on the new playlist before it reads. Defined with the
    // storyboard classes, which it constructs.
    static QBMediaPlayerPlayList* Create(QBMediaPlayerSerializationObject* node,
                                         GlobalCallerCallType_FileNameQuery_Procedure* fileNameQuery,
                                         GlobalCallerCallType_FontPropertiesQuery_Procedure* fontQuery);
    // Reads a node into an existing playlist with the reader of the class the node names (not
    // through the virtual slot, so a subclass can read its base's node). 2 for a null argument
    // or an unknown class, 5 when the playlist is not of the named class.
    static unsigned SelectiveDeserialize(QBMediaPlayerPlayList* playlist, QBMediaPlayerSerializationObject* node);
    bool IsTemplateLocked() const { return templateLockState_ == TemplateLocked; }

protected:
    template <class E>
    struct Kind;  // visual or audible: the maps, locks and measures of one kind of track

    // Placeholders of n playlist frames filling time no user entry covers.
    Visual* MakeVisualPlaceholder(unsigned frames);
    Audible* MakeAudiblePlaceholder(unsigned frames);
    static bool IsVisualPlaceholder(QBMediaPlayerPlayListEntry* entry);
    static bool IsAudiblePlaceholder(QBMediaPlayerPlayListEntry* entry);
    // Playable and untrimmed frames on the playlist grid.
    unsigned Playable(QBMediaPlayerPlayListEntry* entry, unsigned* frames);
    unsigned Untrimmed(QBMediaPlayerPlayListEntry* entry, unsigned* frames);
    // How far a point of `entry` moves for whole frames of the playlist: `frames` is the move of
    // one window edge by that many frames, `Span` the point out of a window of that many frames
    // after the point in (its out frame is its last).
    unsigned PointStep(QBMediaPlayerPlayListEntry* entry, double frames, double* step);
    unsigned PointSpan(QBMediaPlayerPlayListEntry* entry, double frames, double* span);
    // Called with the kind's lock held: the track's record no longer matches its entries.
    void MarkVisualTrackEdited(unsigned track);
    void MarkAudibleTrackEdited(unsigned track);
    unsigned ParseUnsynced(TrackType kind, int track);
    // Either kind's tracks wait for a parse; the caller holds the lock of at least one kind.
    bool ParseRequiredUnsynced() const;
    void RecomputeTotalUnsynced();

    bool valid_ = false;
    std::atomic<bool> propertiesHaveChanged_{false};
    std::atomic<bool> propertiesChangeInProgress_{false};
    std::atomic<bool> propertiesChangeClearPending_{false};
    std::atomic<bool> propertiesChangeInhibited_{false};
    unsigned totalPlayableFrames_ = 0;  // guarded by the track-map locks (both for writing)
    double backgroundColor_[4] = {0, 0, 0, 1};
    unsigned frameWidth_ = 0, frameHeight_ = 0;
    unsigned audioSampleRate_ = 0;
    double pixelAspectRatio_ = 1.0;
    unsigned playScale_ = 0, playRate_ = 0;
    std::mutex playRateLock_;
    unsigned playHeadFrameIndex_ = 0;
    double normalizedPlayHeadLocation_ = 0.0;
    std::mutex playHeadLock_;
    double normalizedPointIn_ = 0.0, normalizedPointOut_ = 1.0;
    std::mutex pointsLock_;
    std::map<unsigned, AudibleTrack> audibleTracksMap_;
    std::map<unsigned, VisualTrack> visualTracksMap_;
    std::map<unsigned, QBMediaPlayerTrackFastSearch> visualTracksFastSearch_;
    std::map<unsigned, QBMediaPlayerTrackFastSearch> audibleTracksFastSearch_;
    QBMediaPlayerTracksRequiringParse visualTracksRequiringParse_;
    QBMediaPlayerTracksRequiringParse audibleTracksRequiringParse_;
    std::mutex audibleTracksMapLock_;
    std::mutex visualTracksMapLock_;
    struct BiDirectionalGUIDMapObject {
        std::string partnerGUID;
        QBMediaPlayerPlayListEntry* partnerEntry = nullptr;
    };
    std::map<std::string, BiDirectionalGUIDMapObject> attachmentsByVisualGUID_;
    std::map<std::string, BiDirectionalGUIDMapObject> attachmentsByAudibleGUID_;
    std::mutex attachmentsLock_;
    QBMediaPlayerPlayListEntryAssociationSnapShot associationSnapShot_;
    std::mutex associationLock_;
    // Clip thumbnails being decoded by visualization assets with the track lock let go. Clear
    // and the destructor wait for them (holding no lock) before entries and locks go away.
    std::mutex decodesLock_;
    std::condition_variable decodesDone_;
    unsigned decodesInFlight_ = 0;
    unsigned decodeWaiters_ = 0;  // Clear or the destructor waiting; lets a test see the wait
    void WaitForThumbnailDecodes();
    // Read without a lock by the timeline's render thread while a template is made or opened.
    std::atomic<unsigned> templateLockState_{TemplateNotLocked};
    QBMediaPlayerPlayListNotifications notifications_;

private:
    template <class E>
    unsigned PlaceAtIndex(E* entry, unsigned track, unsigned entryIndex, bool parse, E** stored);
    template <class E>
    unsigned PlaceAtFrame(E* entry, unsigned track, unsigned frame, bool copy, bool lock, bool split, bool parse,
                          E** stored);
    template <class E>
    unsigned Remove(unsigned track, unsigned entryIndex, bool parse);
    template <class E>
    unsigned ReplaceWithPlaceholder(unsigned track, unsigned entryIndex, bool parse, bool lock);
    // One body for both kinds of each track query and edit; the public Visual/Audible pairs
    // forward here.
    template <class E>
    unsigned TrackCount(unsigned* count);
    template <class E>
    unsigned HighestTrackIndex(unsigned* index);
    template <class E>
    unsigned TrackEntryCount(unsigned track, unsigned* count);
    template <class E>
    unsigned TrackPlayableFrames(unsigned track, unsigned* frames, bool lock);
    template <class E>
    unsigned TrackPlayableFramesVector(unsigned track, std::vector<unsigned>* out);
    template <class E>
    unsigned EntryIndex(unsigned track, unsigned frame, unsigned* index, bool lock);
    template <class E>
    unsigned EntryStartAndDuration(unsigned track, unsigned index, unsigned* start, unsigned* frames, bool lock);
    template <class E>
    E* EntryAt(unsigned track, unsigned index);
    template <class E>
    E* FindEntry(unsigned track, unsigned frame);
    template <class E>
    unsigned EntryIsPlaceholder(unsigned track, unsigned index, bool* result);
    template <class E>
    unsigned SetTracksMapLocked(bool locked);
    template <class E>
    unsigned RegionIsSystemOwned(unsigned track, unsigned frame, unsigned length, bool* result);
    template <class E>
    unsigned LongestUntrimmed(unsigned track, unsigned* frames);
    template <class E, class More>
    unsigned VisualizationAsset(unsigned track, unsigned index, unsigned width, unsigned height,
                                QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                unsigned alphaChannels, bool withThumbnail,
                                QBMediaPlayerPlayListEntryVisualizationAsset* asset, More more);
    template <class E>
    unsigned ReplaceContent(E* target, E* source, const std::string& expectedGUID);
    template <class E>
    unsigned RemoveWithAttached(unsigned track, unsigned entryIndex, bool replace);
    template <class E, class T>
    unsigned SetTransitionOn(E* entry, T* t, const std::string& expectedGUID);
    template <class E, class T>
    unsigned SetTransitionAt(unsigned track, unsigned index, T* t);
    template <class E>
    unsigned CutKeepFirst(E* e, unsigned k);
    template <class E>
    unsigned CutKeepLast(E* e, unsigned k);
    template <class E>
    unsigned CutDropFirst(E* e, unsigned d, bool splitTail);
    template <class E>
    unsigned Retrim(unsigned track, unsigned entryIndex, int headDelta, int tailDelta, bool parse, bool resize);
    template <class E>
    unsigned Defragment(unsigned track, bool lock, bool parse);
    // `op` on the entry at (track, index) of the visual (or audible) tracks and the entry of
    // the other kind attached to it.
    using PairOperation = unsigned (QBMediaPlayerPlayList::*)(Visual*, Audible*);
    unsigned OnAttachedPairAt(bool fromVisual, unsigned track, unsigned index, PairOperation op);
    // The cut around an attached pair; both track-map locks held. 5 when the two are not
    // attached to each other or not on tracks.
    unsigned StoryboardCutUnsynced(Visual* visual, Audible* audible, struct QBMediaPlayerStoryboardStyleCut* cut,
                                   unsigned* visualTrack, unsigned* audibleTrack);
    template <class E, class Op>
    unsigned PerIndexTransition(unsigned track, unsigned index, Op op);
    template <class Measure>
    unsigned TimeCodeText(unsigned format, std::string* text, Measure measure);
    unsigned BuildVisualNode(unsigned recordKind, Visual* x, unsigned frame, double position, bool current,
                             bool outgoing, double opacityFrames, double factor, double plateFactor,
                             QBMediaPlayerPlayListRenderInfoVisual* record, bool* pushed);
    unsigned PushVisual(QBMediaPlayerPlayListRenderInfoVisual* record, QBMediaPlayerPlayListRenderInfoVisualNode* n);
    void GetPlacement(Visual* x, double* sx, double* sy, double* ox, double* oy);
    unsigned PushVideoNode(unsigned recordKind, Visual* x, unsigned frame, unsigned sourceFrame, double opacity,
                           QBMediaPlayerPlayListRenderInfoVisual* record, bool* pushed);
    unsigned GetSubframeRenderInfo(double location, QBMediaPlayerPlayListRenderInfoVisual* record);
    QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor* MakeSolidNode(unsigned recordKind, Visual* entry);
    unsigned PushBackground(QBMediaPlayerPlayListRenderInfoVisual* record, unsigned frame);
};
