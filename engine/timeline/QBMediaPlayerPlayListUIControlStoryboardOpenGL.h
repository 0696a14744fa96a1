#pragma once
// The storyboard timeline: an OpenGL view of one storyboard with a track of equal cells for the
// storyboard's clips, two title rows and two music rows, a header tray on the left and the play
// head. It draws on a render thread of its own in two layers (a back plate kept in a framebuffer
// object, and the play head, selection and headers drawn over a copy of it on every draw), picks
// by running the back plate's traversal against a small square in software, and reports to the
// application through callback records.
//
// Locks, always in this order when nested: interaction (drawing and the context, gestures,
// textures and text), playlist, selection, player. The registries' and the wake-up's mutexes are
// leaves. Operations with a final `lock` flag take their locks themselves when it is true.

#include "engine/media/GlobalCallerCallHolder.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/media/QBMediaPlayerTextRenderer.h"
#include "engine/playback/QBMediaPlayerPlayListUIControl.h"
#include "engine/timeline/PlayListTrackVisualizationMapElement.h"
#include "engine/timeline/QBMediaPlayerOpenGLTexture.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlOpenGLPickable.h"
#include "libs/display/OpenGLWindow.h"
#include "platform/periodic/PeriodicWorker.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class QBMediaPlayer;
class QBMediaPlayerPlayListEntry;
class QBMediaPlayerPlayListEntryAudible;
class QBMediaPlayerPlayListEntryVisual;
class QBMediaPlayerPlayListStoryboard;
class QBMediaPlayerSerializationObject;
class QBMediaPlayerClipboardRepresentationCollection;
class QBMediaPlayerClipboardRepresentationPlayListEntry;
class QBMediaPlayerClipboardRepresentationPlayListEntryTransition;
class QBMediaPlayerClipboardRepresentationQuorbeamMetadata;
struct QBMediaPlayerPlayListEntryVisualizationAsset;
namespace qbtimeline {
class Canvas;
struct GLTargets;
}

class QBMediaPlayerPlayListUIControlStoryboardOpenGL : public QBMediaPlayerPlayListUIControl {
public:
    using Pickable = QBMediaPlayerPlayListUIControlOpenGLPickable;
    using Element = PlayListTrackVisualizationMapElement;

    enum ScreenPixelDensity : unsigned { Standard = 0, HiRes = 1 };
    // What a traversal of the back plate is for.
    enum PickOperationType : unsigned { Color = 0, MousePick = 1, DropPick = 2 };
    // How a selected entry's outline meets its neighbours.
    enum SpecialStrokeType : unsigned { Middle = 0, LeftEnd = 1, RightEnd = 2, BothEnds = 3, Invalid = 4 };
    // 0 before the edit room chose one; 1 or 2 the selected clip is shown; 3 the storyboard.
    using MonitorState = int;
    // What a dragged item is, for where it may land.
    enum AcceptableDropType : unsigned {
        NotPlaceable = 0,
        Video = 1,
        Title = 2,
        SolidColor = 3,
        Graphic = 4,
        StandaloneAudio = 5,
        Transition = 6,
        QuorbeamMetadata = 7,
    };
    // What a press started: nothing, a selected entry following the pointer, an item dragged in
    // from outside, or an edge of a title or music entry following the pointer.
    enum GestureMode : int { GestureNone = 0, GestureMove = 1, GestureExternalDrag = 2, GestureRetrim = 4 };
    // One item dragged over the control. Items from outside carry copies of their entries.
    struct DropData {
        AcceptableDropType kind = NotPlaceable;
        bool external = false;
        unsigned frameCount = 0;
        unsigned originX = 0;  // own items: the unscrolled x of the selected cell
        std::unique_ptr<QBMediaPlayerPlayListEntryVisual> visualEntry;
        std::unique_ptr<QBMediaPlayerPlayListEntryAudible> audibleEntry;
        DropData();
        ~DropData();
        DropData(DropData&&) noexcept;
        DropData& operator=(DropData&&) noexcept;
    };

    // ---- Static constants ----
    static constexpr unsigned minimumAudioSampleRate = 48000;
    static constexpr double screenPixelDensityHiResToStandardRatio = 2.0;
    static constexpr double nonVideoTimeLineFactor = 0.75;
    static constexpr unsigned noName = 0;
    static constexpr unsigned videoTrackIndex = 0, titleTrack0Index = 1, titleTrack1Index = 2;
    static constexpr unsigned attachedAudioTrackIndex = 0, standaloneAudioTrack0Index = 1,
                              standaloneAudioTrack1Index = 2;
    static constexpr unsigned tracksVisualizationMapVideoTrackIndex = 0, tracksVisualizationMapTitleTrack0Index = 1,
                              tracksVisualizationMapTitleTrack1Index = 2,
                              tracksVisualizationMapStandaloneAudioTrack0Index = 3,
                              tracksVisualizationMapStandaloneAudioTrack1Index = 4;
    static constexpr std::array<float, 10> elementZPlanesColor{-0.9f, -0.8f, -0.7f, -0.6f, -0.5f,
                                                              -0.4f, -0.3f, -0.2f, -0.1f, 0.0f};
    static constexpr std::array<float, 10> elementZPlanesPick{-0.9f, -0.8f, -0.7f, -0.6f, -0.5f,
                                                             0.0f,  -0.4f, -0.3f, -0.2f, -0.1f};
    using SizePair = std::array<unsigned, 2>;
    struct IconSize {
        unsigned width, height;
    };
    using IconSizePair = std::array<IconSize, 2>;
    static const char* const trackVideoHeaderIconFilename;
    static const char* const trackTitleHeaderIconFilename;
    static const char* const trackAudioHeaderIconFilename;
    static const char* const entryVisualVideoAudioIconOnFilename;
    static const char* const entryVisualVideoAudioIconOffFilename;
    static const char* const entryVisualVideoAudioIconDisabledFilename;
    static const char* const entryAudibleStandaloneAudioIconFilename;
    static const char* const entryVisualTitleIconFilename;
    static const char* const templateRestrictionReplacementRequiredIconFileName;
    static const char* const templateRestrictionReplacementInvalidIconFileName;
    static constexpr IconSizePair trackVideoHeaderIconSize{{{25, 17}, {50, 34}}};
    static constexpr IconSizePair trackTitleHeaderIconSize{{{29, 21}, {58, 42}}};
    static constexpr IconSizePair trackAudioHeaderIconSize{{{13, 20}, {26, 40}}};
    static constexpr IconSizePair entryVisualVideoAudioIconOnIconSize{{{16, 16}, {32, 32}}};
    static constexpr IconSizePair entryVisualVideoAudioIconOffIconSize{{{16, 16}, {32, 32}}};
    static constexpr IconSizePair entryVisualVideoAudioIconDisabledIconSize{{{16, 16}, {32, 32}}};
    static constexpr IconSizePair entryAudibleStandaloneAudioIconSize{{{12, 12}, {24, 24}}};
    static constexpr IconSizePair entryVisualTitleIconSize{{{12, 12}, {24, 24}}};
    static constexpr IconSizePair templateRestrictionReplacementRequiredIconSize{{{32, 32}, {64, 64}}};
    static constexpr IconSizePair templateRestrictionReplacementInvalidIconSize{{{32, 32}, {64, 64}}};
    static const char* const FXBadgeLabel;
    static const char* const systemFontPath;
    static const char* const font;
    static const char* const fallbackFont;

    // ---- Construction ----
    QBMediaPlayerPlayListUIControlStoryboardOpenGL(qb::display::OpenGLPlayerOSInitArgs_InSuppliedWindow* window,
                                                  qb::display::OpenGLPlayerOSInitArgsProtected* format,
                                                  const std::string& applicationResourcePath);
    ~QBMediaPlayerPlayListUIControlStoryboardOpenGL() override;
    QBMediaPlayerPlayListUIControlStoryboardOpenGL(const QBMediaPlayerPlayListUIControlStoryboardOpenGL&) = delete;
    QBMediaPlayerPlayListUIControlStoryboardOpenGL& operator=(const QBMediaPlayerPlayListUIControlStoryboardOpenGL&) =
        delete;

    // The pixel format of the control's window: double buffered, 24-bit colour, OpenGL 1.1.
    static std::unique_ptr<qb::display::OpenGLPlayerOSInitArgsProtected> getProtectedOSInitArgs();

    bool IsValid() const { return valid_.load(); }

    // ---- Player ----
    // Both only store and signal: the player calls them under its control-set lock.
    void Visualize(ScrollingThreshold threshold) override;
    void SetMediaPlayer(QBMediaPlayer* player) override;
    // Re-renders the back plate on the render thread, then draws.
    unsigned VisualizeWithBackPlateRefresh();

    // ---- Scrolling and the host (the platform subclass) ----
    virtual unsigned SetScroll(int x, int y, bool flag) = 0;
    virtual unsigned GetScroll(int* x, int* y) = 0;
    virtual unsigned ParsePlayListBoundingBox() = 0;

    // ---- Playlist and settings ----
    virtual unsigned SetPlayList(QBMediaPlayerPlayListStoryboard* playList, bool selectUnderPlayHead);
    unsigned GetPlayListRateAndScale(unsigned* rate, unsigned* scale);
    unsigned SetMousePickSensitivity(float sensitivity);
    unsigned GetMousePickSensitivity(float* sensitivity);
    unsigned SetEntryVisualVideoSize(unsigned width, unsigned height);
    unsigned SetEntryVisualVideoWidth(unsigned width);
    unsigned SetSecondaryEntryHeight(unsigned height);
    unsigned SetTransitionHeight(unsigned height);
    unsigned SetTrackSeparation(unsigned separation);
    unsigned SetTrackHeaderTrayWidth(unsigned width);
    unsigned GetTrackHeaderTrayWidth(unsigned* width);
    unsigned SetScreenPixelDensity(ScreenPixelDensity density);
    unsigned GetScreenPixelDensity(ScreenPixelDensity* density);
    unsigned SetBackgroundColors(const float* top, const float* bottom);
    unsigned SetStandaloneAudioColors(const float* fill, const float* stroke);
    unsigned SetTitleColors(const float* fill, const float* stroke);
    unsigned SetTrackColor(const float* color);
    unsigned SetPlayHeadColor(const float* color);
    unsigned SetMonitorState(MonitorState state);
    unsigned GetMonitorState(MonitorState* state);
    unsigned SetHorizontalScrollPaddingInMinutes(unsigned minutes);
    unsigned GetHorizontalScrollPaddingInMinutes(unsigned* minutes);
    unsigned SetModifierKeyFlags(int flags);
    int ModifierKeyFlags()
    {
        std::lock_guard l(interactionMutex_);
        return modifierKeyFlags_;
    }
    // While set, wake-ups are consumed without drawing.
    void SetSuspendPlaybackUpdate(bool suspend) { suspendPlaybackUpdate_ = suspend; }
    // The next drawing rebuilds the back plate (the visible part moved or an item changed).
    void SetBackPlateDirty() { backPlateDirty_ = true; }
    unsigned LockVisualization();
    unsigned UnlockVisualization();
    bool IsPlayHeadVisible() const { return false; }
    virtual bool CurrentMouseDownSelectedDeletables();
    virtual unsigned RenderSelectedItemsAsPendingDeletion(bool pending);
    unsigned ClearRestorePlayList();
    // Stops the autoscroll worker (the render thread stops with the control).
    unsigned PrepareBaseClassForTermination();

    // ---- Gestures (the host's mouse events) ----
    // A press picks what lies under the point: the play head, the background or a track start a
    // scrub; an entry or a transition becomes the selection. One press at a time (else 2).
    virtual unsigned MouseDown(MouseButton button, float x, float y);
    // With no button down reports the cursor; with the primary button scrubs and arms the
    // autoscroll while the pointer is in a zone at either end.
    virtual unsigned MouseMoved(float x, float y);
    // Ends the gesture; after a scrub the entry under the play head becomes the selection.
    virtual unsigned MouseUp();
    // One autoscroll step: the view moves by the pointer's overshoot of its zone.
    virtual unsigned Autoscroll();
    bool AutoscrollArmed() const { return autoscrollEvent_.load(); }
    // The clock of the autoscroll worker (a fake one in tests); it restarts the worker.
    unsigned SetAutoscrollClock(qb::platform::Clock& clock);
    // The items of a drag (owned by the control until the next drag replaces them).
    std::size_t DropDataCount() const { return dropData_.size(); }

    // ---- Layout and coordinates ----
    unsigned CalculatePlayListBoundingBox(bool lock);
    unsigned SecondaryEntryDisplayProperties(unsigned start, unsigned duration, unsigned* x, unsigned* width, bool lock);
    unsigned GetFullPlayListVisualizationSize(unsigned* width, unsigned* height, bool lock);
    unsigned GetFullPlayListVisualizationSizeForScroll(unsigned* width, unsigned* height, bool lock);
    unsigned RefreshPickedObjects(bool lock);
    unsigned ScrolledScreenXToPlayListFrameIndex(int scrollX, int scrollY, float x, unsigned* frame, bool lock);
    unsigned UnscrolledScreenXToPlayListFrameIndex(float x, unsigned* frame, bool lock);
    unsigned PlayListFrameIndexToScrolledScreenX(unsigned frame, int scrollX, int scrollY, float* x, bool lock);
    unsigned GetUnscrolledPlayHeadX(unsigned* x, bool lock);
    unsigned GetScrolledPlayHeadX(int scrollX, int scrollY, int* x, bool lock);

    // ---- Selection and the asset editor ----
    // Selects the first entry under the play head (storyboard, music, then titles), keeping a
    // selection that already lies under it; scrolls the play head into view first.
    virtual unsigned SelectPlayListEntryUnderPlayHead(bool lock);
    // The selection becomes exactly the entry's record. With `lock` the selection lock only.
    unsigned SelectObject(QBMediaPlayerPlayListEntry* entry, Pickable::ObjectType type, bool lock);
    // Releases the asset editor's playlist and asks for the entry's to be extracted.
    unsigned AssetEditingPlayListChangedNotify(QBMediaPlayerPlayListEntry* entry, Pickable::ObjectType type,
                                               bool lock);
    // The editor's playlist type for an entry whose move or retrim was committed (5 for kinds a
    // gesture cannot commit).
    unsigned GetExtractAssetEditingPlayListInfo(QBMediaPlayerPlayListEntry* entry, int* type, bool lock);
    // The snapshot that undoes a failed gesture: a copy of the storyboard and where the selected
    // item sits. Restoring hands the copy to the playlist-changed listener, shows it and selects
    // the item again. The caller holds the playlist and selection locks.
    unsigned CreateRestorePlayList();
    unsigned RestorePlayList();
    bool HasRestorePlayList() const { return restorePlayList_ != nullptr; }
    // Moves the picked edge of a title or music entry to x, snapping onto the play head. 23: a
    // neighbour stopped it, which is not a failure.
    unsigned RetrimEntry(float x, const Pickable& record, bool lock);
    // The caller holds the playlist lock.
    bool PlayheadIsWithinAsset(QBMediaPlayerPlayListEntry* entry, Pickable::ObjectType type);
    unsigned SetPlayheadAtPrimaryDescriptiveFrameOfEntry(QBMediaPlayerPlayListEntry* entry,
                                                         Pickable::ObjectType type, bool lock);
    unsigned GetPlayListFrameIndexOfPrimaryDescriptiveFrameOfEntry(QBMediaPlayerPlayListEntry* entry,
                                                                   Pickable::ObjectType type, unsigned* frame,
                                                                   bool lock);

    // ---- Scrolling after the play head ----
    virtual unsigned PlayHeadToThresholdScrollConditional(ScrollingThreshold threshold, int* scrollX, int* scrollY,
                                                          unsigned* frame, bool lock);
    unsigned GetAbsoluteAutoscrollThresholds(float* left, float* right, float extra);

    // ---- Where a dropped, pasted or moved item lands; moving the selection ----
    // How an item goes in: before the entry at an index of the storyboard track, at a frame of a
    // title or music track, or in place of a storyboard entry (5 and 6: a replacement the
    // storyboard refuses, or one that is impossible; only the drop markers use them).
    enum InsertionType : unsigned {
        VideoTrackInsert = 2,
        SecondaryTrackPlace = 3,
        Replace = 4,
        ReplaceInvalid = 5,
        ReplaceNotAllowed = 6,
    };
    static constexpr InsertionType videoTrackEntryInsertionType = VideoTrackInsert,
                                   titleEntryInsertionType = SecondaryTrackPlace,
                                   solidColorEntryInsertionType = SecondaryTrackPlace,
                                   graphicEntryInsertionType = SecondaryTrackPlace,
                                   standaloneAudioInsertionType = SecondaryTrackPlace,
                                   transitionInsertionType = Replace, quorbeamMetadataInsertionType = Replace;
    // Placement on the storyboard track at view x (kinds 1 to 3). The caller holds the playlist
    // lock. 40: a locked template has nothing to replace there.
    unsigned CalculateDropPositionVideoTrack(int scrollX, int scrollY, unsigned x, unsigned, Pickable* pick,
                                             AcceptableDropType kind, unsigned* track, unsigned* index,
                                             InsertionType* insertion, bool* overVideoTrack, bool, bool);
    // Placement of a title or music item on a secondary track. With `useScroll` x is a view
    // point; without, the moved cell's x at the press (`originX`) shifted by the pointer's travel.
    unsigned CalculateDropPositionSecondaryTrack(int scrollX, int scrollY, unsigned x, unsigned originX,
                                                 unsigned frameCount, Pickable* pick, AcceptableDropType kind,
                                                 unsigned* track, unsigned* frame, InsertionType* insertion,
                                                 bool* onPickedRow, bool useScroll, bool lock);
    // The background or the track row under a view point. The caller holds the playlist lock.
    unsigned MouseHitDetectPointForDrop(int scrollX, int scrollY, float x, float y, Pickable* out);
    // Track 1 when [start, start + frames) is free there, else 2 when free there, else 1.
    unsigned BestSecondaryTrackForDropVisual(unsigned startFrame, unsigned frameCount, unsigned* track, bool lock);
    unsigned BestSecondaryTrackForDropAudible(unsigned startFrame, unsigned frameCount, unsigned* track, bool lock);
    // Whether dropping the grabbed entry at (x, y) would change the storyboard (not written on
    // an error). With `lock` the playlist and selection locks.
    unsigned MoveSelectedEntriesFuncWillAlterPlayList(float x, float y, bool* willAlter, bool lock);
    // Moves the grabbed entry to (x, y). Any failed step is returned, so that the release puts
    // the snapshot back and no entry is lost or doubled.
    unsigned MoveSelectedEntries(float x, float y, QBMediaPlayerPlayListEntry** firstMoved, bool lock);
    // The two buttons of a video cell: its sound on or off, and a default transition after it.
    unsigned HandleVideoEntryAudioIconClick(Pickable* record, bool lock);
    unsigned HandleVideoEntryAddTransition(Pickable* record, bool lock);

    // ---- Drag and drop ----
    // One marker of where the dragged items would land, computed for one draw.
    struct DropArtworkSourceData {
        QBMediaPlayerPlayListEntry* entry = nullptr;  // storyboard markers: the entry at `index` (borrowed)
        AcceptableDropType kind = NotPlaceable;
        unsigned track = 0;
        unsigned index = 0;
        InsertionType insertionType = VideoTrackInsert;
        unsigned frameCount = 0;
        unsigned x = 0;  // unscrolled
        unsigned width = 0;
        unsigned strokeType = 0;  // a SpecialStrokeType, or 5: no side bars
        unsigned altersPlayList = 0;
        double coverage = 0.0;  // refused replacements: the share of the target the item fills
    };
    static constexpr unsigned noSideBars = 5;
    // An outside drag: the control takes the items over (also when it refuses them) and shows
    // where they would land until the drag exits or completes. 2 for no items.
    virtual unsigned DragEntered(float x, float y, std::vector<DropData*> items);
    virtual unsigned DragContinued(float x, float y);
    virtual unsigned DragExited();
    virtual unsigned DragCompleted();
    // The drag items of the selection (a move of the control's own entries). 4 for no selection.
    unsigned LoadDropDataVectorUsingPickedObjects(bool lock);
    // The markers for the pointer now; the interaction and playlist locks are held.
    unsigned GenerateDropArtworkSourceData(int scrollX, int scrollY, std::vector<DropArtworkSourceData>* out);
    unsigned DrawDropArtwork(int scrollX, int scrollY, const std::vector<DropArtworkSourceData>& markers);
    unsigned DrawDropArtworkVideoTrackEntryInsert(const DropArtworkSourceData& marker);
    unsigned DrawDropArtworkVideoTrackEntryReplace(const DropArtworkSourceData& marker);
    unsigned DrawDropArtworkVideoTrackEntryReplaceInvalid(const DropArtworkSourceData& marker);
    unsigned DrawDropArtworkSecondaryEntryInsert(const DropArtworkSourceData& marker);
    // What the drag items are, without their entries (for tests).
    struct DropItemSummary {
        AcceptableDropType kind;
        bool external;
        unsigned frameCount, originX;
    };
    std::vector<DropItemSummary> DropDataSummary();

    // ---- Navigation and focus ----
    enum MoveToType : unsigned { NextEditPoint = 0, PreviousEditPoint = 1 };
    // The first frame of an entry clear of its incoming transition (or a transition's middle),
    // or its last frame.
    enum DescriptiveFrameType : unsigned { PrimaryDescriptiveFrame = 1, LastFrame = 2 };
    struct MoveToMapElementPayload {
        QBMediaPlayerPlayListEntry* entry = nullptr;  // borrowed
        Pickable::ObjectType objectType = Pickable::Entry;
        DescriptiveFrameType frameType = PrimaryDescriptiveFrame;
    };
    // The edit points of one frame by track, visual and audible.
    struct MoveToMapElement {
        std::map<unsigned, MoveToMapElementPayload> visual, audible;
    };
    // The play head to the next or previous edit point of the whole storyboard, wrapping at
    // the ends; the point's entry or transition gets the focus.
    virtual unsigned MoveTo(MoveToType type, bool lock);
    unsigned GetPlayListFrameIndexOfLastFrameOfEntry(QBMediaPlayerPlayListEntry* entry, unsigned* frame, bool lock);
    unsigned SetPlayheadAtLastFrameOfEntry(QBMediaPlayerPlayListEntry* entry, bool lock);
    // Extracts the entry's editor, moves the play head onto it (always with `force`), scrolls it
    // into view and selects it.
    virtual unsigned GiveEntryFocus(QBMediaPlayerPlayListEntry* entry, DescriptiveFrameType frame, bool force,
                                    ScrollingThreshold threshold, bool lock);
    // The same for the transition after `entry` (a storyboard entry).
    virtual unsigned GiveTransitionFocus(QBMediaPlayerPlayListEntry* entry, bool force, ScrollingThreshold threshold,
                                         bool lock);
    virtual unsigned GiveFirstReplacementRequiredEntryFocus(bool force, ScrollingThreshold threshold, bool lock);
    // By playlist type (10 to 14 visual, 15 and 16 audible, 17 a transition), track and index.
    virtual unsigned SelectEntry(int playListType, unsigned track, unsigned index, bool force);
    // The title under a point of the picture (normalized) gets the focus.
    virtual unsigned ClickSelectAssetEditingPlayListSourceVisual(double x, double y, unsigned renderRequirements);
    virtual bool StoryboardTrackIsEmpty();
    // Replaces the storyboard by a re-timed copy when its best playback properties changed; true
    // when that failed. A copy nobody takes is discarded and the selection left empty.
    virtual bool ScanPlayListAndUpdatePlayListPropertiesAsNeeded(bool lock);

    // ---- Icons and text ----
    unsigned PrepareTextRenderers(ScreenPixelDensity density, bool lock);
    unsigned LoadIconTextures(ScreenPixelDensity density, bool lock);
    static unsigned LoadIconTexture(QBMediaPlayerOpenGLTexture* texture, const std::string& path, unsigned width,
                                    unsigned height);

    // ---- Drawing ----
    unsigned VisualizeCurrentState(bool refreshBackPlate, int scrollX, int scrollY, unsigned frame, bool lock);
    unsigned VisualizeCurrentState(bool refreshBackPlate, bool lock);
    unsigned VisualizeCurrentStateSubjectToMediaPlayerState(bool refreshBackPlate, bool lock);
    virtual unsigned BeginDrawCycle();
    virtual unsigned EndDrawCycle();
    // How many times the back plate was rendered in colour (for tests and the benchmark).
    unsigned BackPlateRenderCount() const { return backPlateRenders_.load(); }
    unsigned DrawCount() const { return draws_.load(); }

    // ---- Picking ----
    // The caller holds the interaction lock.
    unsigned MouseHitDetectPoint(int scrollX, int scrollY, float x, float y, Pickable* out);
    unsigned MouseHitDetectArea(int, int, float, float, float, float, std::vector<Pickable>* out);
    unsigned SelectObject(QBMediaPlayerPlayListEntry* entry, Pickable::ObjectType type, Pickable* out, bool lock);
    unsigned HomogeneousPickedObjectsInfo(Pickable::ObjectType* type, unsigned* subPart, bool lock);
    unsigned ConvertEntryAndPickedObjectTypeToPlayListType(QBMediaPlayerPlayListEntry* entry,
                                                           Pickable::ObjectType type, int* playListType, bool lock);
    // The selection (copies).
    std::vector<Pickable> PickedObjects();
    void SetPickedObjects(std::vector<Pickable> objects);

    // ---- Delete, split and copy of the selection; paste ----
    // Removes the selected entries and transitions (a clip's FX badge: resets its codec
    // metadata), then focuses an entry near the edit. Any failed removal puts the storyboard back
    // and is reported; what a locked template keeps is skipped silently.
    virtual unsigned DeleteSelected();
    // Cuts the one selected entry at the play head.
    virtual unsigned SplitSelectedEntry();
    // A default dissolve from the one selected storyboard cell into the next, as its add button
    // adds it, then selected with the play head on it. 4 when the selection is no storyboard cell
    // with a next cell and no dissolve of its own.
    virtual unsigned AddTransitionAfterSelectedEntry();
    // One node per copied record, owned by the caller; all or nothing.
    unsigned SerializeSelectedObjects(std::vector<QBMediaPlayerSerializationObject*>* nodes);
    // Paste of one representation at a view point (a drop) or at the play head; metadata and
    // transitions go to the selection and do not exist at a view point (21). `out` receives the
    // entry to focus. An entry paste that fails puts the storyboard back; items from other
    // programs that no storyboard could hold are refused with 2 before anything changes.
    virtual unsigned SetClipboardRepresentationPlayListEntry(QBMediaPlayerClipboardRepresentationPlayListEntry* rep,
                                                             float x, float y, QBMediaPlayerPlayListEntry** out);
    virtual unsigned SetClipboardRepresentationQuorbeamMetadata(
        QBMediaPlayerClipboardRepresentationQuorbeamMetadata* rep, float x, float y, QBMediaPlayerPlayListEntry** out);
    virtual unsigned SetClipboardRepresentationPlayListEntryTransition(
        QBMediaPlayerClipboardRepresentationPlayListEntryTransition* rep, float x, float y,
        QBMediaPlayerPlayListEntry** out);
    virtual unsigned SetClipboardRepresentationPlayListEntry(QBMediaPlayerClipboardRepresentationPlayListEntry* rep,
                                                             QBMediaPlayerPlayListEntry** out);
    virtual unsigned SetClipboardRepresentationQuorbeamMetadata(
        QBMediaPlayerClipboardRepresentationQuorbeamMetadata* rep, QBMediaPlayerPlayListEntry** out);
    virtual unsigned SetClipboardRepresentationPlayListEntryTransition(
        QBMediaPlayerClipboardRepresentationPlayListEntryTransition* rep, QBMediaPlayerPlayListEntry** out);
    // A whole drop (entries only) or paste (metadata and transitions to the selection first);
    // consecutive items land one after the other, in one transaction.
    virtual unsigned SetClipboardRepresentationCollection(QBMediaPlayerClipboardRepresentationCollection* collection,
                                                          float x, float y, QBMediaPlayerPlayListEntry** out);
    virtual unsigned SetClipboardRepresentationCollection(QBMediaPlayerClipboardRepresentationCollection* collection,
                                                          QBMediaPlayerPlayListEntry** out);

    // ---- Callback registries ----
    unsigned AddPlayListChangedNotificationRequest(const GlobalCallerCallType_voidptr_Procedure& record);
    unsigned RemovePlayListChangedNotificationRequest(const GlobalCallerCallType_voidptr_Procedure& record);
    unsigned RemoveAllPlayListChangedNotificationRequests();
    unsigned AddCursorChangedNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record);
    unsigned RemoveCursorChangedNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record);
    unsigned RemoveAllCursorChangedNotificationRequests();
    unsigned SetExtractAssetEditingPlayListNotificationRequest(
        const GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure& record);
    unsigned ClearExtractAssetEditingPlayListNotificationRequest();
    unsigned SetReleaseAssetEditingPlayListNotificationRequest(const GlobalCallerCallTypeProcedure& record);
    unsigned ClearReleaseAssetEditingPlayListNotificationRequest();
    unsigned SetQuorbeamMetadataToDefaultNotificationRequest(const GlobalCallerCallTypeProcedure& record);
    unsigned ClearQuorbeamMetadataToDefaultNotificationRequest();
    unsigned AddPlayListUIControlInteractionStoppedMediaPlayerPlaybackNotificationRequest(
        const GlobalCallerCallTypeProcedure& record);
    unsigned RemovePlayListUIControlInteractionStoppedMediaPlayerPlaybackNotificationRequest(
        const GlobalCallerCallTypeProcedure& record);
    unsigned RemoveAllPlayListUIControlInteractionStoppedMediaPlayerPlaybackNotificationRequests();
    // The storyboard goes to the first record only, which takes it over; the others are told of
    // the change with a null payload. 2 for a null storyboard, 5 when nobody took it.
    unsigned PlayListChangedNotify(QBMediaPlayerPlayListStoryboard* storyboard);
    unsigned CursorChangedNotify(CursorType cursor);
    unsigned ExtractAssetEditingPlayListNotify(QBMediaPlayerPlayListEntry* entry, int playListType);
    unsigned ReleaseAssetEditingPlayListNotify();
    unsigned SetQuorbeamMetadataToDefaultNotify();
    unsigned PlayListUIControlInteractionStoppedMediaPlayerPlaybackNotificationRequestNotify();
    bool PlayListBeingEditedHasChanged();
    unsigned ClearPlayListBeingEditedHasChanged();
    unsigned SetPlayListBeingEditedHasChanged(bool changed);

    // ---- Translations of the drawing frame (applied to the canvas of the current traversal) ----
    unsigned PerformScrollHorizontalTranslation(int x);
    unsigned PerformScrollVerticalTranslation(int y);
    unsigned PerformWindowingEqualizationTranslation();
    unsigned PerformTrackHeaderTrayTranslation();

    // For tests: the layout as last computed (copy, under the playlist lock).
    PlayListTrackVisualizationLayout LayoutSnapshot();

protected:
    // Per-density pairs; read and written under the interaction lock.
    struct Metrics {
        SizePair entryVisualVideoWidth{160, 320};
        SizePair entryVisualVideoHeight{90, 180};
        SizePair secondaryEntryHeight{14, 28};
        SizePair entryVisualVideoBorderWidth{1, 2};
        SizePair entryVisualVideoBorderHeight{1, 2};
        SizePair transitionHeight{14, 28};
        SizePair trackSeparation{4, 8};
        SizePair trackHeaderTrayWidth{40, 80};
        std::array<float, 2> lineWidth{1.0f, 2.0f};
        std::array<float, 2> selectionStrokeWidth{2.0f, 4.0f};
        std::array<float, 2> mousePickSensitivity{3.0f, 6.0f};
        std::array<float, 2> autoscrollZoneLeft{50.0f, 100.0f};
        std::array<float, 2> autoscrollZoneRight{50.0f, 100.0f};
        SizePair snapDistance{10, 20};
        SizePair dragThreshold{1, 2};
    };
    using RGB = std::array<float, 3>;
    static constexpr RGB Rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }
    struct Colors {
        RGB backgroundColorTop = Rgb(50, 50, 50), backgroundColorBottom = Rgb(30, 30, 30);
        RGB standaloneAudioColorFill = Rgb(5, 60, 170), standaloneAudioColorStroke = Rgb(0, 220, 220);
        RGB standaloneAudioTemplateRestrictedColorFill = Rgb(75, 75, 75),
            standaloneAudioTemplateRestrictedColorStroke = Rgb(127, 127, 127);
        RGB titleColorFill = Rgb(5, 60, 170), titleColorStroke = Rgb(0, 220, 220);
        RGB titleTemplateRestrictedColorFill = Rgb(75, 75, 75), titleTemplateRestrictedColorStroke = Rgb(127, 127, 127);
        RGB trackColor = Rgb(20, 20, 20);
        RGB playHeadColor = Rgb(255, 240, 0), playHeadMonitoringColor = Rgb(80, 80, 80);
        RGB textColorLight = Rgb(200, 200, 200), textColorDark = Rgb(75, 75, 75);
        RGB selectionStrokeColor = Rgb(255, 240, 0), selectionStrokeColorMonitorState1 = Rgb(100, 100, 0),
            selectionStrokeColorMonitorState2 = Rgb(127, 127, 127);
        RGB dropArtworkColor = Rgb(0, 255, 0), pendingDeletionStrokeColor = Rgb(255, 0, 0);
        std::array<float, 4> dimOverlayColor{0.0f, 0.0f, 0.0f, 0.35f};
        std::array<float, 2> trackGradientStops{0.25f, 0.5f};
        std::array<float, 2> trackHeaderGradientAlphas{0.5f, 1.0f};
        std::array<float, 4> trackGradientAlphas{1.0f, 1.0f, 1.0f, 0.1f};
        float playHeadKnobWidth = 5.0f, playHeadLineWidth = 1.0f;
    };

    unsigned Density() const { return unsigned(screenPixelDensity_); }
    unsigned M(const SizePair& p) const { return p[Density()]; }
    float M(const std::array<float, 2>& p) const { return p[Density()]; }

    // The host's view; the platform subclass scrolls and sizes it.
    qb::display::OpenGLWindow window_;
    std::string applicationResourcePath_;

    std::mutex interactionMutex_;
    std::mutex playListMutex_;
    std::mutex selectionMutex_;
    std::mutex mediaPlayerMutex_;

    QBMediaPlayerPlayListStoryboard* playList_ = nullptr;  // borrowed
    QBMediaPlayer* mediaPlayer_ = nullptr;                 // borrowed
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> restorePlayList_;
    bool restorePlayListPending_ = false;
    unsigned restoreObjectType_ = 0, restorePlayListType_ = 0, restoreTrackIndex_ = 0, restoreEntryIndex_ = 0;

    std::atomic<ScreenPixelDensity> screenPixelDensity_{Standard};
    Metrics metrics_;
    Colors colors_;
    unsigned horizontalScrollPaddingInMinutes_ = 10;
    MonitorState monitorState_ = 0;
    int modifierKeyFlags_ = 0;
    bool renderSelectedItemsAsPendingDeletion_ = false;
    bool currentMouseDownSelectedDeletables_ = false;
    // Gesture state, under the interaction lock.
    MouseButton mouseButton_ = MouseButtonNone;
    float mouseDownX_ = 0, mouseDownY_ = 0;
    int mouseDownScrollX_ = 0, mouseDownScrollY_ = 0;
    int gestureMode_ = GestureNone;
    int playHeadScrubbing_ = 0;
    float mouseX_ = 0, mouseY_ = 0;
    float previousMouseX_ = 0, previousMouseY_ = 0;
    bool dragThresholdExceeded_ = false;
    bool playHeadToSelectionOnMouseUp_ = true;
    bool snapToPlayHead_ = true;
    // Set while the pointer of a gesture is in an autoscroll zone; the worker steps meanwhile.
    std::atomic<bool> autoscrollEvent_{false};
    std::vector<std::unique_ptr<DropData>> dropData_;

    // A redraw at the current scroll position and play head on the render thread.
    void RequestRedraw(bool backPlate);

    std::vector<Pickable> pickedObjects_;  // under the selection lock
    std::map<unsigned, Pickable> pickNameMap_;
    unsigned nextPickName_ = 1;

    PlayListTrackVisualizationLayout layout_;  // under the playlist lock
    std::atomic<bool> backPlateDirty_{true};
    int lastDrawWidth_ = -1, lastDrawHeight_ = -1;

    QBMediaPlayerTextRenderer textRendererLight_, textRendererDark_;
    QBMediaPlayerImage scratchImage_;
    std::unique_ptr<QBMediaPlayerOpenGLTexture> thumbnailTexture_, badgeTexture_;
    std::unique_ptr<QBMediaPlayerOpenGLTexture> trackVideoHeaderIconTexture_, trackTitleHeaderIconTexture_,
        trackAudioHeaderIconTexture_, entryVisualVideoAudioIconOnTexture_, entryVisualVideoAudioIconOffTexture_,
        entryVisualVideoAudioIconDisabledTexture_, entryAudibleStandaloneAudioIconTexture_,
        entryVisualTitleIconTexture_, templateRestrictionReplacementRequiredIconTexture_,
        templateRestrictionReplacementInvalidIconTexture_;
    std::unique_ptr<qbtimeline::GLTargets> targets_;  // back plate and accumulation framebuffers

    // The canvas of the traversal under way (colour or pick), under the interaction lock.
    qbtimeline::Canvas* canvas_ = nullptr;

private:
    // Delete, split and copy: the caller holds the playlist and selection locks.
    // Replaces the storyboard by a copy re-timed to the properties that now suit it best, when
    // they changed and a listener takes it; *target becomes its entry in the copy.
    unsigned RetimeAfterEdit(QBMediaPlayerPlayListEntry** target, bool* replaced, bool withoutTarget);
    unsigned DeleteSelectedRecord(const Pickable& record, std::set<QBMediaPlayerPlayListEntry*>* gone,
                                  unsigned entryCount, bool* anchorSet, unsigned* anchor, bool* snapshotTaken,
                                  bool* changed);
    QBMediaPlayerPlayListEntry* FocusTargetAfterDelete(bool anchorSet, unsigned anchor);
    unsigned ResetSelectedMetadata(bool* changed);
    unsigned SerializeRecord(const Pickable& record, QBMediaPlayerSerializationObject* node, bool* made);
    // Paste: where the items of one call land, one after the other.
    struct PasteChain {
        bool single = false, atPlayHead = false;
        int scrollX = 0, scrollY = 0, playHeadX = 0;
        unsigned playHeadFrame = 0;
        bool boardStarted = false, boardReplaced = false, boardInserted = false;
        unsigned boardIndex = 0;
        unsigned boardInsertion = 0;
        bool titleStarted = false, musicStarted = false;
        unsigned titleTrack = 0, titleFrame = 0, musicTrack = 0, musicFrame = 0;
    };
    unsigned PasteTitleCopy(QBMediaPlayerPlayListEntryVisual* title, std::unique_ptr<QBMediaPlayerPlayListEntryVisual>* out,
                            unsigned* length);
    unsigned PasteSilenceFor(QBMediaPlayerPlayListEntryVisual* visual,
                             std::unique_ptr<QBMediaPlayerPlayListEntryAudible>* out);
    unsigned PasteMusicLength(QBMediaPlayerPlayListEntryAudible* music, unsigned* length);
    unsigned PasteOnStoryboardTrack(PasteChain* chain, QBMediaPlayerPlayListEntryVisual* visual,
                                    QBMediaPlayerPlayListEntryAudible* audible, AcceptableDropType kind, unsigned x,
                                    Pickable* pick, QBMediaPlayerPlayListEntry** placed, bool* stop);
    unsigned PasteOnSecondaryTrack(PasteChain* chain, QBMediaPlayerPlayListEntry* item, unsigned length, float x,
                                   Pickable* pick, QBMediaPlayerPlayListEntry** placed);
    unsigned PasteEntryItem(PasteChain* chain, QBMediaPlayerClipboardRepresentationPlayListEntry* rep, float x, float y,
                            QBMediaPlayerPlayListEntry** placed, bool* stop);
    unsigned BeginPaste(PasteChain* chain);
    unsigned MakePlayListForPaste(QBMediaPlayerClipboardRepresentationPlayListEntry* first);
    unsigned FinishPaste(PasteChain* chain, bool associations, QBMediaPlayerPlayListEntry** candidate);
    unsigned EndPaste(unsigned result, bool changed, std::unique_lock<std::mutex>& li, std::unique_lock<std::mutex>& lp,
                      std::unique_lock<std::mutex>& ls, QBMediaPlayerPlayListEntry** out);
    unsigned PasteEntries(QBMediaPlayerClipboardRepresentationCollection* collection,
                          QBMediaPlayerClipboardRepresentationPlayListEntry* single, bool atPlayHead, float x, float y,
                          QBMediaPlayerPlayListEntry** out);
    unsigned PasteMetadataToSelection(QBMediaPlayerClipboardRepresentationQuorbeamMetadata* metadata,
                                      bool skipTemplateSources, QBMediaPlayerPlayListEntry** first, bool* changed);
    unsigned PasteTransitionToSelection(QBMediaPlayerClipboardRepresentationPlayListEntryTransition* transition,
                                        QBMediaPlayerPlayListEntry** first, bool* changed);
    unsigned PasteEntriesKeepingSnapshot(QBMediaPlayerClipboardRepresentationCollection* collection,
                                         std::unique_ptr<QBMediaPlayerPlayListStoryboard> snapshot, unsigned objectType,
                                         unsigned playListType, unsigned track, unsigned index,
                                         QBMediaPlayerPlayListEntry* first, QBMediaPlayerPlayListEntry** out);
    // The snapshot a collection paste took before its metadata and transitions.
    std::unique_ptr<QBMediaPlayerPlayListStoryboard> pasteSnapshotOverride_;
    std::array<unsigned, 4> pasteSnapshotFields_{};

    friend class QBMediaPlayerPlayListUIControlStoryboardOpenGLDrawing;
    void RenderThread();
    void StopThreads();
    void StopAutoscroll();
    // Play head to the frame under x (scrolled by sx), a redraw, and the player told.
    unsigned ScrubTo(int sx, int sy, float x);
    unsigned ReportHoverCursor(int sx, int sy, float x, float y);
    void RefreshPlayer(bool audio, unsigned frame);
    unsigned LayoutLocked();
    unsigned CheckedSize(int* w, int* h);

    // Drawing (the interaction and playlist locks held).
    unsigned RenderBackPlate(int scrollX, int scrollY, PickOperationType op, bool lock);
    unsigned DrawBackground(PickOperationType op);
    unsigned DrawTrackStructure(PickOperationType op);
    unsigned DrawTrackHeaderColor();
    unsigned DrawTrackHeaderPick();
    unsigned DrawTrackPickBands(float width);
    // Where a transition marker reaches into the cells before (left) and after (right) it.
    void TransitionSpan(double frontFraction, double backFraction, float* left, float* right) const;
    unsigned GetMaximumTrackHeaderIconSize(unsigned* width, unsigned* height);
    unsigned DrawTrack(unsigned key, int scrollX, int viewWidth, PickOperationType op, bool templateLocked);
    unsigned DrawEntryVisualVideoColor(QBMediaPlayerPlayListEntryVisualizationAsset* asset);
    void DrawEntryVisualVideoKeyframeMarks(const QBMediaPlayerPlayListEntryVisualizationAsset& asset, float width,
                                           float height, float inset);
    unsigned DrawEntryVisualVideoPick(QBMediaPlayerPlayListEntryVisualizationAsset* asset, const Element& e);
    unsigned DrawEntryVisualVideoTransitionColor(QBMediaPlayerPlayListEntryVisualizationAsset* asset);
    unsigned DrawEntryVisualVideoTransitionPick(QBMediaPlayerPlayListEntryVisualizationAsset* asset,
                                                const Element& e);
    unsigned DrawSecondaryEntryColor(unsigned width, unsigned visibleWidth,
                                     QBMediaPlayerPlayListEntryVisualizationAsset* asset, const RGB& fill,
                                     const RGB& stroke);
    unsigned DrawSecondaryEntryPick(QBMediaPlayerPlayListEntryVisualizationAsset* asset, const Element& e);
    unsigned DrawEntryVisualVideoLowerMiddleTextBadgeColor(const std::string& text);
    unsigned DrawSelectionStrokes(int scrollX, int scrollY);
    unsigned DrawStrokeVideoTrackEntry(const Pickable& record, SpecialStrokeType type, double f0, double f1);
    unsigned DrawStrokeVideoTrackTransition(const Pickable& record);
    unsigned DrawStrokeSecondaryEntry(const Pickable& record, SpecialStrokeType type);
    unsigned DrawPlayHeadInPositionColor(int scrollX, unsigned frame);
    unsigned DrawPlayHeadInPositionPick(int scrollX, unsigned frame);
    // Text into the scratch image and the badge texture; out: the measured box.
    unsigned MakeTextImage(QBMediaPlayerTextRenderer& renderer, const std::string& text, bool upload, int* w, int* h,
                           int* ox, int* oy, bool* uploaded);
    unsigned MeasureText(QBMediaPlayerTextRenderer& renderer, const std::string& text, int* w, int* h, int* ox,
                         int* oy);
    void PlaceTextImage(float x, float y, float z);
    unsigned Register(const Pickable& record);

    std::atomic<bool> valid_{false};

    // The render thread's wake-ups: a draw after a play-head change, or a back-plate refresh.
    std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    bool drawRequested_ = false, backPlateRequested_ = false, redrawRequested_ = false, stopRendering_ = false;
    std::thread renderThread_;
    std::atomic<ScrollingThreshold> visualizeScrollingThreshold_{ScrollingThresholdNone};
    std::atomic<bool> suspendPlaybackUpdate_{false};
    std::atomic<unsigned> backPlateRenders_{0}, draws_{0};
    // Steps the autoscroll about once a millisecond while armed.
    std::mutex autoscrollWorkerMutex_;
    std::unique_ptr<qb::platform::PeriodicWorker> autoscrollWorker_;

    GlobalCallerCallSet<GlobalCallerCallType_voidptr_Procedure> playListChangedNotificationRequests_;
    GlobalCallerCallSet<GlobalCallerCallType_uint32_t_Procedure> cursorChangedNotificationRequests_;
    GlobalCallerCallSlot<GlobalCallerCallType_ExtractAssetEditingPlayListNotification_Procedure>
        extractAssetEditingPlayListNotificationRequest_;
    GlobalCallerCallSlot<GlobalCallerCallTypeProcedure> releaseAssetEditingPlayListNotificationRequest_;
    GlobalCallerCallSlot<GlobalCallerCallTypeProcedure> quorbeamMetadataToDefaultNotificationRequest_;
    GlobalCallerCallSet<GlobalCallerCallTypeProcedure> interactionStoppedPlaybackNotificationRequests_;
};
