#pragma once
// The application's handle on the storyboard timeline control. It owns the control from Create
// until prepareForTermination, which hands the deletion to the main thread's executor so that
// the event that asked for it finishes first. Every method forwards to the control and answers
// its status: 1 when there is no control (never made, or terminated), 2 for a null argument.
// The player takes the control through getCPPObject (the lender interface).

#include "facade/QBObjCMediaPlayerLender.h"
#include "libs/common/Value.h"

#include <atomic>
#include <memory>
#include <optional>

class QBMediaPlayerPlayListUIControl;
class QBMediaPlayerPlayListUIControlHost;
class QBMediaPlayerPlayListUIControlStoryboardOpenGLMac;
class QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow;
class QBObjCMediaPlayerPlayListStoryboard;
class GlobalCallerCallTarget;

namespace qb::platform {
class Executor;
}

class QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL final
    : public QBObjCMediaPlayerLender<QBMediaPlayerPlayListUIControl>,
      public std::enable_shared_from_this<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> {
public:
    using Self = QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL;

    // An empty wrapper: every status method answers 1.
    QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL() = default;
    // A control not terminated is not destroyed here: only prepareForTermination ends it.
    ~QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL() override;
    QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL(const Self&) = delete;
    Self& operator=(const Self&) = delete;

    // The control drawing into the supplied view, scrolled by `host`, its icons under the
    // resource path; termination runs on `mainThread`. Null for a missing argument or a control
    // that cannot be made.
    static std::shared_ptr<Self> Create(QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow* args,
                                        const char* applicationResourcePath, QBMediaPlayerPlayListUIControlHost* host,
                                        qb::platform::Executor* mainThread);
    // The name of the notification that asks the project to rescan the storyboard.
    static const char* scanPlayListAndUpdatePlayListPropertiesAsNeededNotificationString();

    int getCPPObject(QBMediaPlayerPlayListUIControl** control) const override;
    // The platform control itself, for the views that host it; null when none.
    QBMediaPlayerPlayListUIControlStoryboardOpenGLMac* control() const { return control_.load(); }

    int setPlayList(QBObjCMediaPlayerPlayListStoryboard* storyboard);
    int setPlayListWithoutNewEntrySelection(QBObjCMediaPlayerPlayListStoryboard* storyboard);
    int setEntryVisualVideoWidth(unsigned width, unsigned height);
    int setEntryVisualVideoWidth(unsigned width);
    int setSecondaryEntryHeight(unsigned height);
    int setTransitionHeight(unsigned height);
    int setTrackSeparation(unsigned separation);
    int setTrackHeaderTrayWidth(unsigned width);
    int setBackgroundColorTop(const float* top, const float* bottom);
    int setStandaloneAudioColorFill(const float* fill, const float* stroke);
    int setTitleColorFill(const float* fill, const float* stroke);
    int setTrackColorFill(const float* color);
    int setPlayHeadColorFill(const float* color);
    int setMonitorState(int state);
    int getMonitorState(int* state);
    int getFullPlayListVisualizationWidth(unsigned* width, unsigned* height);
    int getFullPlayListVisualizationForScrollWidth(unsigned* width, unsigned* height);
    int visualize();
    int visualizeSync();
    int visualizeWithBackPlateRefresh();
    int visualizeSyncWithBackPlateRefresh();
    int mouseDownWithButton(int button, float x, float y);
    int mouseUp();
    int mouseMoved(float x, float y);
    int playHeadToThresholdScrollConditional(int threshold);
    int selectPlayListEntryUnderPlayHead();
    bool playListBeingEditedHasChanged();
    void clearPlayListBeingEditedHasChanged();
    void setPlayListBeingEditedHasChanged(bool changed);
    int setModifierKeyFlags(int flags);

    // ---- Drags, edits and navigation ----
    // Describes the array's usable elements to the control (2 for a null array).
    int dragEnteredX(float x, float y, const qb::Array* pasteboardArray);
    int dragContinuedX(float x, float y);
    int dragExited();
    int dragCompleted();
    int deleteSelected();
    int splitSelectedEntry();
    int addTransitionAfterSelectedEntry();
    int moveTo(int type);
    int selectEntryOfType(int type, unsigned track, unsigned index, bool forcingPlayheadMove);
    int clickSelectAssetEditingPlayListSourceVisualAtNormalizedFrameLocationX(double x, double y, int renderType);
    int giveFirstReplacementRequiredEntryFocus();
    // 1 when the rescan failed, else 0.
    int scanPlayListAndUpdatePlayListPropertiesAsNeeded();

    // ---- The pasteboard array ----
    // The selection serialized, one element per object in selection order; nothing without a
    // control, a selection or when an object cannot be written.
    std::optional<qb::Array> pasteboardArray();
    // Pastes the array's usable elements at a view point (a drop) or at the play head, gives the
    // placed entry the focus and marks the storyboard changed. 2 for a null array.
    int setPasteboardArray(const qb::Array* pasteboardArray, float x, float y);
    int setPasteboardArray(const qb::Array* pasteboardArray);

    // ---- Callback records for the target (2 for a null target) ----
    int addPlayListChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removePlayListChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeAllPlayListChangedNotificationRequests();
    int addCursorChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeCursorChangedNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int removeAllCursorChangedNotificationRequests();
    int setExtractAssetEditingPlayListNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int clearExtractAssetEditingPlayListNotificationRequest();
    int setReleaseAssetEditingPlayListNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int clearReleaseAssetEditingPlayListNotificationRequest();
    int setQuorbeamMetadataToDefaultNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target);
    int clearQuorbeamMetadataToDefaultNotificationRequest();

    int updateContext();
    int lockVisualization();
    int unlockVisualization();
    // The next drawing rebuilds the back plate; 0.
    int refreshBackPlate();
    int parsePlayListBoundingBox();
    bool currentMouseDownSelectedDeletables();
    int renderSelectedItemsAsPendingDeletion(bool pending);
    void setSuspendPlaybackUpdate(char suspend);
    // The user scrolled the host: the control takes the position without echoing it back.
    int scrolledByHost(int x, int y);

    // Queues the control's destruction on the main-thread executor; the wrapper stays alive
    // until it has run, and every call after that answers as for no control.
    void prepareForTermination();

private:
    std::atomic<QBMediaPlayerPlayListUIControlStoryboardOpenGLMac*> control_{nullptr};
    qb::platform::Executor* mainThread_ = nullptr;
};
