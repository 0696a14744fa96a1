#pragma once
// The project document as the engine, the timeline's views and the trim bar see it: one target
// for the player's and the timeline's callback records and the views' delegate calls. Notices
// from engine threads are carried to the main thread, where the edit room, the player or the
// document takes each; once the document detaches, nothing more reaches them.

#include "app/document/ZQSController.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "engine/media/GlobalCallerCallType.h"

#include <atomic>
#include <mutex>

namespace qb::platform {
class Executor;
}

class ZQSController::EngineTarget final : public std::enable_shared_from_this<ZQSController::EngineTarget>,
                                          public GlobalCallerCallTarget,
                                          public GlobalCallerNormalizedLocationDelegate,
                                          public GlobalCallerFrameIndexLocationDelegate,
                                          public GlobalCallerPropertiesChangedDelegate,
                                          public GlobalCallerFileNameQueryDelegate,
                                          public GlobalCallerFontPropertiesQueryDelegate,
                                          public GlobalCallerPlayBackStoppedInternallyDelegate,
                                          public GlobalCallerPlayListChangedDelegate,
                                          public GlobalCallerAssetEditingPlayListDelegate,
                                          public GlobalCallerCursorChangedDelegate,
                                          public GlobalCallerSetQuorbeamMetadataToDefaultDelegate,
                                          public NSScrollViewPlayListUIControlOpenGLDelegate,
                                          public QBMediaPlayerEventsHandlerDelegate,
                                          public SourceTemporalControlAppDelegate,
                                          public QBMediaPlayerUndoDelegate {
public:
    EngineTarget(ZQSController* document, qb::platform::Executor* mainThread)
        : document_(document), mainThread_(mainThread)
    {
    }
    // From now on every notice is dropped; main thread only.
    void detach();
    // The document marked changed on the main thread; any thread.
    void markChanged();
    static bool onMainThreadNow();

    // Engine records (any thread).
    void normalizedPlayListLocationUpdated(double location) override;
    void frameIndexPlayListLocationUpdated(unsigned frame) override;
    void playListPropertiesChangedNotification() override;
    bool fileMissing(const std::string& name, std::string* newFileName) override;
    bool fileMissingWithCheck(const std::string& name, const GlobalCallerReplacementCheck& check,
                              const GlobalCallerMissingClip& clip, std::string* newFileName) override;
    bool keepsMissingFile(const std::string& name) override;
    void fontMissing(const std::string& path, const std::string& token, bool* hasPath, std::string* newPath,
                     bool* hasToken, std::string* newToken) override;
    void mediaPlayerPlaybackStoppedInternally() override;
    void playListChangedNofitication(void* storyboard) override;
    void extractAssetEditingPlayList(void* primaryEntry, int playListType) override;
    void releaseAssetEditingPlayList() override;
    void cursorChanged(int cursor) override;
    void setQuorbeamMetadataToDefault() override;

    // Views and trim bar (main thread).
    void refreshMediaPlayerVideo_NSScrollViewPlayListUIControlOpenGLDelegate() override;
    void updateMonitorState_NSScrollViewPlayListUIControlOpenGLDelegate(int state) override;
    void storyboardSelectionWillChange_NSScrollViewPlayListUIControlOpenGLDelegate() override;
    void storyboardDropWillBegin_NSScrollViewPlayListUIControlOpenGLDelegate() override;
    void storyboardDropDidEnd_NSScrollViewPlayListUIControlOpenGLDelegate() override;
    void keyDownEvent(QKeyEvent* event, QObject* recipient) override;
    void mouseDownEvent(QMouseEvent* event, QObject* recipient) override;
    void mouseUpEvent(QMouseEvent* event, QObject* recipient) override;
    void mouseMovedEvent(QMouseEvent* event, QObject* recipient) override;
    void frameDidChangeForRecpient(QObject* recipient) override;
    void updateMonitorState_SourceTemporalControlAppDelegate(int state) override;
    void sourcePropertiesUpdated_SourceTemporalControlAppDelegate() override;
    void setAutoPushingUndoState(bool on) override;
    void pushUndoState() override;

private:
    // Runs `work` with the document on the main thread: at once when already there, else queued.
    void onMainThread(std::function<void(ZQSController&)> work);
    // As above, for notices the engine raises on the main thread: one raised elsewhere is logged
    // (it is a fault of the raiser) and queued, never waited for.
    void onMainThreadExpected(const char* notice, std::function<void(ZQSController&)> work);
    // Queued even on the main thread: runs on a later pass of the event loop.
    void post(std::function<void(ZQSController&)> work);
    ZQSController* document();

    // Play-head moves come at the frame rate; the box needs only the last one, so at most one
    // hand-off is queued at a time and it reads the play head when it runs.
    std::atomic<bool> playHeadPending_{false};

    std::mutex mutex_;
    ZQSController* document_;
    qb::platform::Executor* mainThread_;
};
