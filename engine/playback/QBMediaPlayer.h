#pragma once
// The playback controller of one playlist. It owns a visual and an audio renderer, draws frames
// on any number of visualizers (each through a drawing thread of its own), sends audio to at
// most one audio output, moves the playlist's play head and tells registered listeners where the
// play head is and when playback stopped by itself.
//
// While the play speed is not 0 the play head advances at the playlist's frame rate times the
// speed: either on timers (a presentation task every whole frame period, a frame-delta task every
// millisecond), or, at speed 1 with an audio output, paced by the audio actually heard (an audio
// top-up task every 512 ms, a controller thread waiting on the output, a helper thread that
// presents). The timers run on a clock that tests replace by a fake one.
//
// Visualizers, the audio output, the playlist and the UI controls are borrowed: the caller keeps
// them alive while attached. Operations answer the engine's status codes (0 success, 13 refused
// while playing, ...).

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/media/GlobalCallerCallHolder.h"
#include "engine/render/QBMediaPlayerRendererAudible.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "platform/periodic/Clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>

namespace qb::platform {
class PeriodicWorker;
}

class QBMediaPlayerAudiblizer;
class QBMediaPlayerImageSet;
class QBMediaPlayerPlayList;
class QBMediaPlayerPlayListUIControl;
class QBMediaPlayerVisualizationThread;
class QBMediaPlayerVisualizer;

class QBMediaPlayer : public QBMediaPlayerRendererVisualOwner {
public:
    // Stored only: playback stops at either end of the playlist whatever its value.
    enum QBMediaPlayerLoopType : std::int32_t { LoopTypeNone = 0, LoopTypeLoop = 1, LoopTypePingPong = 2 };

    QBMediaPlayer();
    // Pacing timers sleep on `clock` (which must outlive the player).
    explicit QBMediaPlayer(qb::platform::Clock& clock);
    ~QBMediaPlayer() override;
    QBMediaPlayer(const QBMediaPlayer&) = delete;
    QBMediaPlayer& operator=(const QBMediaPlayer&) = delete;

    unsigned Init();
    bool IsValid() const { return valid_; }

    // ---- Play speed and play head ----
    // 0 stops; 1 normal; n > 1 n times faster; n < 0 backwards. Always 0 when valid.
    unsigned SetPlaySpeed(std::int32_t speed);
    unsigned GetPlaySpeed(std::int32_t* speed);
    unsigned SetPlayList(QBMediaPlayerPlayList* playlist);
    unsigned GetPlayListRateAndScale(unsigned* rate, unsigned* scale);
    unsigned GetPlayListFrameDimensions(unsigned* width, unsigned* height);
    unsigned SetNormalizedPlayHeadLocation(double location, bool stopFirst);
    unsigned GetNormalizedPlayHeadLocation(double* location);
    unsigned SetFrameIndexPlayHeadLocation(unsigned frame, bool stopFirst);
    unsigned SetLoopType(QBMediaPlayerLoopType type);
    unsigned GetLoopType(QBMediaPlayerLoopType* type);

    // ---- Renderer settings ----
    unsigned SetResolution(QBMediaPlayerEnums::Resolution resolution);
    unsigned SetBitDepth(QBMediaPlayerEnums::BitDepth bitDepth);
    unsigned SetBitDepthAudio(QBMediaPlayerEnums::BitDepth bitDepth);
    unsigned SetEndianAudio(QBMediaPlayerEnums::Endian endian);
    unsigned CloseAllFiles();
    unsigned FlushAvailableImages();
    unsigned PrepareTitles();
    unsigned ClearTitles();
    unsigned ClearTitle(const std::string& entryGUID);
    unsigned SetMaxPrerenderedTitles(unsigned count);
    unsigned GetMaxPrerenderedTitles(unsigned* count);
    // Frames rendered ahead during playback; 0 renders every frame when it is shown.
    unsigned SetAsyncRenderPipelineQueueDepth(unsigned depth);
    unsigned SetImageManagerTargetImageQuantity(unsigned quantity);
    unsigned GetRecommendedImageManagerTargetImageQuantity(unsigned* quantity);
    unsigned SetAsyncFailureCancelThreshold(unsigned misses);
    // The renderer frames are drawn from, for a caller standing in for its importer.
    QBMediaPlayerRendererVisual& VisualRenderer() { return visual_; }

    // Where the frames of the current (or last) playback went, counted from its start.
    struct PresentationCounts {
        unsigned shown = 0;            // drawn
        unsigned caughtUp = 0;         // of those, not there at their tick and waited for
        unsigned dropped = 0;          // too late: given up without being drawn
        unsigned passedOver = 0;       // never rendered: the road had shed them
        unsigned renderedInPlace = 0;  // rendered on the pacing thread (the last frame, or no road)
        // At speed 1 or -1, frames the play head stepped past without showing them, however they
        // were lost (dropped, passed over, or a tick that came late and moved on by several):
        // what a person sees as dropped.
        unsigned skipped = 0;
    };
    PresentationCounts GetPresentationCounts() const;

    // ---- Outputs ----
    // 5 when already attached or its drawing thread cannot be started.
    unsigned AddMediaPlayerVisualizer(QBMediaPlayerVisualizer* visualizer);
    unsigned RemoveMediaPlayerVisualizer(QBMediaPlayerVisualizer* visualizer);
    unsigned SetMediaPlayerAudiblizer(QBMediaPlayerAudiblizer* output);
    // Stops playback first.
    unsigned Draw(QBMediaPlayerImageSet* set);
    // Draws on every visualizer in turn, then flushes those that need it together.
    unsigned DrawProc(QBMediaPlayerImageSet* set);
    unsigned RefreshVideo(bool refuseWhilePlaying);
    unsigned ClearVideo();
    unsigned RefreshAudio(bool refuseWhilePlaying);
    unsigned GetLargestVisualizerRenderedImageDimensions(unsigned* width, unsigned* height, bool lockPlayList,
                                                         bool lockVisualizers) override;

    // ---- Notifications (the player keeps copies; raised outside its locks) ----
    unsigned AddNormalizedPlayHeadLocationNotificationRequest(const GlobalCallerCallType_double_Procedure& record);
    unsigned AddFrameIndexPlayHeadLocationNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record);
    unsigned AddPlaybackStoppedInternallyNotificationRequest(const GlobalCallerCallTypeProcedure& record);
    unsigned RemoveNormalizedPlayHeadLocationNotificationRequest(const GlobalCallerCallType_double_Procedure& record);
    unsigned RemoveFrameIndexPlayHeadLocationNotificationRequest(const GlobalCallerCallType_uint32_t_Procedure& record);
    unsigned RemovePlaybackStoppedInternallyNotificationRequest(const GlobalCallerCallTypeProcedure& record);
    unsigned RemoveAllNormalizedPlayHeadLocationNotificationRequests();
    unsigned RemoveAllFrameIndexPlayHeadLocationNotificationRequests();
    unsigned RemoveAllPlaybackStoppedInternallyNotificationRequests();
    unsigned CallPlayHeadLocationCallbacks();

    unsigned AddPlayListUIControl(QBMediaPlayerPlayListUIControl* control);
    unsigned RemovePlayListUIControl(QBMediaPlayerPlayListUIControl* control);
    unsigned RemoveAllPlayListUIControls();
    unsigned RefreshPlayListUIControls(bool unused = false);

    // ---- White balance ----
    // The mean colour, 0..1 per channel, of a side-by-side square around a normalized point of
    // the play-head frame.
    unsigned GetNormalizedRGB(double x, double y, unsigned side, std::uint32_t requirements, double* r, double* g,
                              double* b, bool linear);
    // Gains that make the colour grey: the largest channel 1, the others largest / own.
    static unsigned GetWBFromNormalizedRGB(double r, double g, double b, double* wr, double* wg, double* wb);

    static unsigned AcquireStatics();
    static unsigned ReleaseStatics();
    static std::uint32_t TranslateOpenGLPlayerExplicitCodecSettings(int setting);

private:
    // ---- Pacing ----
    unsigned StartTimers();
    unsigned KillTimers();
    // Under the speed lock: stops the timers, the audio stream and the visual road, and forgets
    // the pacing's running totals.
    void HaltPacing();
    unsigned VisualizeCurrentStateDuringActivePlayback();
    unsigned QueueOneVideoFrameWorthOfAudio();
    unsigned GetCurrentVideoFrameDelta();
    void AudiblizerQueueingTaskProc();
    void VideoPresentationTaskProc();
    void VideoFrameDeltaTaskProc();
    void AudiblizerRegulatedVideoPresentationControllerThreadProc();
    void AudiblizerRegulatedVideoPresentationHelperThreadProc();
    void SignalPresentationEvent();
    void WaitOnPresentationEvent();
    void ShutDownAsyncPlaybackInternally();
    void ShutDownAsyncPlaybackInternallyHelper();
    // Renders frame and draws it; the render status (0 after a draw). During playback a frame the
    // asynchronous road has not delivered is waited for until half a period past its slot (three
    // quarters when the frame before it was not shown or the road passed over the one after it)
    // and dropped after that; `atEnd` (the last frame, shown as playback stops) may render in
    // place.
    unsigned PresentFrame(unsigned frame, bool atEnd);
    // Sleeps on the pacing clock until the road completes `frame` or `periods` frame periods have
    // passed; false when pacing is stopping.
    bool AwaitAsyncFrame(unsigned frame, double periods);
    void UpdateRenderRequirements();
    std::uint32_t AbsoluteSpeed() const;

    qb::platform::Clock& clock_;

    std::mutex visualizersMutex_;
    std::map<QBMediaPlayerVisualizer*, std::unique_ptr<QBMediaPlayerVisualizationThread>> visualizers_;
    std::uint32_t renderRequirements_ = 0;  // under visualizersMutex_

    std::mutex audioMutex_;
    QBMediaPlayerAudiblizer* audio_ = nullptr;
    std::atomic<bool> audioRegulated_{false};

    std::recursive_mutex playlistMutex_;
    // Also read without the lock by the renderer's automatic resolution during playback, when it
    // cannot change.
    std::atomic<QBMediaPlayerPlayList*> playlist_{nullptr};

    QBMediaPlayerRendererVisual visual_;
    QBMediaPlayerRendererAudible audible_;

    std::mutex speedMutex_;
    std::atomic<std::int32_t> speed_{0};
    std::mutex loopMutex_;
    QBMediaPlayerLoopType loop_ = LoopTypeNone;

    // Guards the frame-delta accumulator and the audio frame delta.
    std::mutex accumulatorMutex_;
    std::uint64_t accumulator_ = 0;
    std::uint64_t audioFrameDelta_ = 0;
    // Where the frame-delta task has counted up to: it adds the whole milliseconds that really
    // passed, so a late or slow tick does not make playback fall behind.
    qb::platform::Clock::TimePoint deltaCountedTo_{};

    std::mutex queueMutex_;
    std::condition_variable queueCondition_;
    std::deque<std::uint64_t> timeDeltas_;

    std::thread controller_, helper_;
    std::atomic<bool> controllerRunning_{false}, helperRunning_{false};
    std::mutex presentationMutex_;
    std::condition_variable presentationCondition_;
    bool presentationSignalled_ = false;

    GlobalCallerCallSet<GlobalCallerCallType_double_Procedure> normalizedRecords_;
    GlobalCallerCallSet<GlobalCallerCallType_uint32_t_Procedure> frameIndexRecords_;
    GlobalCallerCallSet<GlobalCallerCallTypeProcedure> stoppedRecords_;

    std::mutex controlsMutex_;
    std::set<QBMediaPlayerPlayListUIControl*> controls_;

    std::mutex shutdownMutex_;
    std::thread shutdown_;
    std::atomic<bool> shutdownRunning_{false};

    // Pacing state, written by StartTimers before any pacing thread starts.
    std::uint64_t audioFramesQueued_ = 0;  // the audio top-up task's own
    unsigned duration_ = 0;
    unsigned startFrame_ = 0;
    double framePeriod_ = 0;
    double framePeriodRemainder_ = 0;  // the audio top-up task's own
    unsigned wholePeriod_ = 1;         // whole milliseconds, at least 1
    unsigned rate_ = 0, scale_ = 0;
    std::atomic<unsigned> queueDepth_{0};
    std::atomic<bool> asyncActive_{false};

    std::unique_ptr<qb::platform::PeriodicWorker> audioTask_, presentationTask_, frameDeltaTask_;

    // The wait for a late frame, which stopping the timers cuts short.
    std::mutex catchUpMutex_;
    std::optional<std::stop_source> catchUp_;
    bool catchUpHalted_ = true;

    std::atomic<unsigned> shownCount_{0}, caughtUpCount_{0}, droppedCount_{0}, passedOverCount_{0},
        inPlaceCount_{0}, skippedCount_{0};
    unsigned lastShownFrame_ = 0;  // the presentation thread's own once playback runs

    bool valid_ = false;
};
