#pragma once
// The visual renderer: turns playlist frames into finished image sets. It owns one instance of
// every render stage, lends them images and sample buffers from its pools, and runs them in
// turn on the calling thread for one frame at a time (the synchronous road: stopped play head,
// thumbnails, single frames). It also measures render speed and chooses the automatic decode
// resolution from it.
//
// The import of decoded video is an interface (QBMediaPlayerRendererVisualImporter): the
// renderer's own importer manager unless another importer is set (tests script timings so).

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/foundation/QBMediaPlayerImageManager.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerRendererVisualImporter.h"
#include "engine/render/QBMediaPlayerRoadPace.h"
#include "engine/render/QBMediaPlayerSampleBufferManager.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

class QBMediaPlayerAsyncManager;
class QBMediaPlayerCompositorManager;
class QBMediaPlayerDispatcher;
class QBMediaPlayerEffectManager;
class QBMediaPlayerFinisherManager;
class QBMediaPlayerImageSetAsyncPipeline;
class QBMediaPlayerPlayListEntryEffect;
class QBMediaPlayerRenderPipelineCancelManager;
class QBMediaPlayerRenderPipelineImageOriginator;
class QBMediaPlayerImage;
class QBMediaPlayerImageScaler;
class QBMediaPlayerImporterManager;
class QBMediaPlayerImporterUserData;
struct QBMediaPlayerFileInfoVideo;
class QBMediaPlayerImageSet;
class QBMediaPlayerPlayList;
class QBMediaPlayerPlayListRenderInfoVisual;
class QBMediaPlayerPlayListRenderInfoVisualSync;
class QBMediaPlayerSolidColorGeneratorManager;
class QBMediaPlayerTitleGeneratorManager;

// What the automatic resolution asks of the player that owns a renderer.
class QBMediaPlayerRendererVisualOwner {
public:
    virtual ~QBMediaPlayerRendererVisualOwner() = default;
    // The largest image any attached visualizer draws, in pixels.
    virtual unsigned GetLargestVisualizerRenderedImageDimensions(unsigned* width, unsigned* height, bool lock,
                                                                 bool rendered) = 0;
};

class QBMediaPlayerRendererVisual {
public:
    enum RenderQuality : unsigned { RenderQualityLanczos = 1, RenderQualityBilinear = 2 };
    static constexpr QBMediaPlayerEnums::Resolution kResolutionAutomatic = QBMediaPlayerEnums::Resolution(5);
    static constexpr std::uint32_t kEyeSwapBit = 0x100000;

    explicit QBMediaPlayerRendererVisual(RenderQuality quality);
    QBMediaPlayerRendererVisual(QBMediaPlayerRendererVisualOwner* owner, RenderQuality quality);
    QBMediaPlayerRendererVisual(const QBMediaPlayerRendererVisual&) = delete;
    QBMediaPlayerRendererVisual& operator=(const QBMediaPlayerRendererVisual&) = delete;
    ~QBMediaPlayerRendererVisual();

    bool IsValid() const { return valid_; }

    // ---- Settings ----
    unsigned SetRenderResolution(QBMediaPlayerEnums::Resolution resolution);
    unsigned GetRenderResolution(QBMediaPlayerEnums::Resolution* resolution);
    unsigned SetRenderBitDepth(QBMediaPlayerEnums::BitDepth bd);
    unsigned GetRenderBitDepth(QBMediaPlayerEnums::BitDepth* bd);
    unsigned SetRenderColorSpace(QBMediaPlayerEnums::ColorSpace cs);
    unsigned GetRenderColorSpace(QBMediaPlayerEnums::ColorSpace* cs);
    unsigned SetExplicitRenderRequirementsFlagField(std::uint32_t flags);
    unsigned SetCodecImageTypeRefreshPeriod(double seconds);
    unsigned GetCodecImageTypeRefreshPeriod(double* seconds);
    unsigned GetImageTypesRequired(std::set<QBMediaPlayerEnums::ImageTypes>* types,
                                   QBMediaPlayerEnums::ImageTypes* primary);
    unsigned GetStereoImageGenerationRequired(bool* required);
    // Lent, not owned. Sets the render-speed window to two seconds of frames.
    unsigned SetPlayList(QBMediaPlayerPlayList* playlist);
    unsigned RemovePlayList();
    unsigned SetSwapChannels(bool swap);
    unsigned GetSwapChannels(bool* swap);
    // Lent, not owned; null sets the renderer's own importer manager back. 18 while started.
    unsigned SetImporter(QBMediaPlayerRendererVisualImporter* importer);
    QBMediaPlayerImporterManager* ImporterManager() { return importerManager_.get(); }

    // ---- Titles ----
    unsigned PrepareTitles();
    unsigned ClearTitles();
    unsigned ClearTitle(const std::string& entryGUID);
    unsigned SetMaxPrerenderedTitles(unsigned count);
    unsigned GetMaxPrerenderedTitles(unsigned* count);
    // The playlist's pre-render information for an entry type, in the renderer's format.
    unsigned GetPrerenderInfoVisual(unsigned entryType, QBMediaPlayerPlayListRenderInfoVisual* info);

    // ---- Pools ----
    unsigned AcquireAvailableImage(QBMediaPlayerImage** image);
    unsigned ReleaseImage(QBMediaPlayerImage* image);
    unsigned AcquireAvailableImages(const std::set<QBMediaPlayerEnums::ImageTypes>& types, QBMediaPlayerImageSet* set);
    unsigned ReleaseImages(QBMediaPlayerImageSet* set);
    unsigned ReleaseImages(QBMediaPlayerPlayListRenderInfoVisualSync* info);
    unsigned NumAcquiredImages();
    QBMediaPlayerImageManager* ImagePool() { return &images_; }
    QBMediaPlayerSampleBufferManager* SampleBufferPool() { return &sampleBuffers_; }

    // ---- The synchronous road (one call at a time per renderer; others wait) ----
    unsigned GetImageSetSync(unsigned frame, QBMediaPlayerImageSet* set);
    unsigned GetImageSetSync(QBMediaPlayerPlayListRenderInfoVisualSync* info, QBMediaPlayerImageSet* set);
    unsigned GetSubframeImageSetSync(double location, QBMediaPlayerImageSet* set);
    // The frame's topmost video source decoded at half size, 16 bits a channel, for white-balance
    // measurements; 5 without a playlist or when the frame shows no video.
    unsigned GetImageForWhiteBalance(unsigned frame, QBMediaPlayerImage* image, QBMediaPlayerEnums::ImageTypes type,
                                     bool linear);

    // ---- The asynchronous road ----
    // 18 when started; 5 without a playlist or when a stage cannot start (all stop again).
    // Keeps at least 3 frames in flight; waits up to `budgetMilliseconds` for the first ones.
    unsigned StartUpAsync(unsigned startFrame, unsigned queueDepth, unsigned budgetMilliseconds);
    // For real-time playback, before StartUpAsync: frames are wanted at the play rate, and a road
    // slower than that skips frames evenly (asked for, they answer 35). Unpaced (the default),
    // every frame is rendered however long it takes.
    unsigned SetRealTimePace(bool paced);
    // 19 when not started. Every stage stops; completed frames go back to the pool.
    unsigned ShutDownAsync(bool join);
    bool IsStarted();
    // Moves a finished frame's images into `set` (empty). 16 not ready yet, 35 before the
    // restart point of a skip-ahead, 37 beyond the playlist's last frame, 19 not started.
    // Option 1 never skips ahead; 0 and 2 skip after the failure threshold of misses.
    unsigned GetImageSetAsync(unsigned frame, QBMediaPlayerImageSet* set, unsigned option);
    unsigned SetAsyncFailureCancelThreshold(unsigned misses);
    unsigned NumCompletedFrames();
    // Milliseconds a frame the paced road estimates it needs; 0 while it keeps up.
    double RoadPaceMeanIntervalMs();
    // True when the road will not render `frame` (asked for, it answers 35).
    bool PassedOver(unsigned frame);
    // Gives up on a frame that came too late to be shown, without rendering it: it and every
    // frame before it are cancelled, frames after it already in flight stay, and the next frame
    // not dispatched yet (the one after it where the frame before goes too) is passed over (asked
    // for, it answers 35), so that a road slower than the play rate sheds work until it keeps up.
    // While paced, a frame late with the next one not there either gives up every other frame
    // still rendering after it (passed over too). The road is refilled to its depth after it.
    unsigned DropLateFrame(unsigned frame);
    // Lets one waiter for `frame` wake as soon as it is completed or cancelled, or the road stops:
    // `ready` is stopped then. True when the frame is completed already.
    bool WatchCompletion(unsigned frame, std::stop_source ready);
    void EndCompletionWatch();
    // Frames dispatched and neither composited nor cancelled yet (0 when not started).
    unsigned NumFramesInFlight();

    // What the stages call on one another through the renderer.
    unsigned GetNextAsyncRenderInfoVisual(QBMediaPlayerPlayListRenderInfoVisual* info);
    unsigned QueueImporterManagerImportRequests(const std::vector<QBMediaPlayerRendererVisualImporter::ImportRequest>& r);
    unsigned QueueSolidColorGeneratorManagerGenerationRequests(
        const std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties>& r);
    unsigned QueueTitleGeneratorManagerGenerationRequests(
        const std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties>& r);
    unsigned PumpImporterManager(unsigned n);
    unsigned PumpSolidColorGeneratorManager(unsigned n);
    unsigned PumpTitleGeneratorManager(unsigned n);
    unsigned QueueImageOnRenderPipelineImageOriginator(QBMediaPlayerImage* image);
    unsigned PumpRenderPipelineImageOriginator(unsigned n);
    // An image with effects goes to the effect stage, others on to router B.
    unsigned ImageRouterA(QBMediaPlayerImage* image);
    // An image whose scaling is 1 (within 1e-9) goes to the compositor, others to the scaler.
    unsigned ImageRouterB(QBMediaPlayerImage* image);
    unsigned QueueImageOnImageScaler(QBMediaPlayerImage* image);
    unsigned PumpImageScaler(unsigned n);
    unsigned QueueImageOnCompositorManager(QBMediaPlayerImage* image);
    unsigned PumpCompositorManager(unsigned n);
    unsigned GetRenderInfoVisualNodeImageInfo(const std::string& guid, unsigned* frame,
                                              std::vector<QBMediaPlayerPlayListEntryEffect*>* effects, double* sx,
                                              double* sy);
    unsigned GetPartialCopyOfRenderInfoVisualForCompositing(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual* info);
    unsigned PullRenderInfoVisual(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual** info);
    unsigned QueueImageSetOnFinisherManager(unsigned frame, QBMediaPlayerImageSetAsyncPipeline* set);
    unsigned PumpFinisherManager(unsigned n);
    // Takes the set over unless it answers 5 (that frame is completed already).
    unsigned InsertCompletedImage(unsigned frame, QBMediaPlayerImageSetAsyncPipeline* set);
    unsigned QueueCancelSetOnRenderPipelineCancelManager(const std::set<unsigned>& frames);
    unsigned PumpRenderPipelineCancelManager(unsigned n);
    // Queues the cancel of one frame whose node image will never arrive.
    unsigned CancelFrameAsync(unsigned frame);
    // Removes the frames from every stage (the cancel manager's thread runs this).
    unsigned Cancel(const std::set<unsigned>& frames);

    // ---- Render speed and automatic resolution ----
    unsigned AddRenderSpeedToRenderSpeedQueue(std::uint32_t milliseconds);
    unsigned ClearRenderSpeedQueue();
    unsigned GetRenderSpeedQueue(std::uint64_t* total, unsigned* count, unsigned* window);
    unsigned GetAutodeterminedResolution(QBMediaPlayerEnums::Resolution* resolution, bool lockPlayList);

    // ---- File services without a renderer (the importer manager's) ----
    static unsigned GetFileInfo(const std::string& path, QBMediaPlayerFileInfoVideo* info);
    static unsigned GetThumbnail(const std::string& path, unsigned frame, unsigned width, unsigned height,
                                 QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                 QBMediaPlayerImage* image);
    static unsigned GetThumbnail(const std::string& path, unsigned frame, unsigned width, unsigned height,
                                 QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                 QBMediaPlayerImporterUserData* userData, QBMediaPlayerImage* image);
    static unsigned AcquireStatics();
    static unsigned ReleaseStatics() { return 0; }

    // ---- Single frames without a player ----
    static unsigned GetFrame(QBMediaPlayerPlayList* playlist, unsigned frame, QBMediaPlayerEnums::ColorSpace cs,
                             QBMediaPlayerEnums::BitDepth bd, std::uint32_t requirements, QBMediaPlayerImage* image,
                             QBMediaPlayerRendererVisualImporter* importer = nullptr);
    static unsigned GetSubframe(QBMediaPlayerPlayList* playlist, double location, QBMediaPlayerEnums::ColorSpace cs,
                                QBMediaPlayerEnums::BitDepth bd, std::uint32_t requirements,
                                QBMediaPlayerImage* image, QBMediaPlayerRendererVisualImporter* importer = nullptr);

private:
    // The stages of the asynchronous road, in the order they start and stop.
    std::vector<QBMediaPlayerAsyncManager*> AsyncStages();
    unsigned RenderSync(QBMediaPlayerPlayListRenderInfoVisualSync* info, QBMediaPlayerImageSet* set);
    // Under the dispatch lock: wake-ups that bring the window after `frame` back to the queue
    // depth, counted as pending.
    unsigned RefillCountLocked(unsigned frame);
    // Under the dispatch lock, after `frame` was dropped as late, `done` the frames after it
    // completed: passes over every other frame still rendering after it, and gives those back.
    std::set<unsigned> ThinBehindLateFrameLocked(unsigned frame, const std::set<unsigned>& done);
    // Cancels what is in flight or completed up to `last` (included).
    void CancelUpTo(unsigned last);
    void RaiseImageTarget(unsigned depth);
    void RestoreImageTarget();
    unsigned CodecDisplayType();
    unsigned UpdateSmartRelease();
    static unsigned SingleFrame(QBMediaPlayerPlayList* playlist, bool subframe, double location, unsigned frame,
                                QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                std::uint32_t requirements, QBMediaPlayerImage* image,
                                QBMediaPlayerRendererVisualImporter* importer);

    QBMediaPlayerRendererVisualOwner* owner_ = nullptr;
    RenderQuality quality_;
    std::mutex settingsMutex_;
    QBMediaPlayerEnums::Resolution resolution_ = QBMediaPlayerEnums::ResolutionHalf;
    QBMediaPlayerEnums::Resolution lastAutomatic_ = QBMediaPlayerEnums::ResolutionNotSet;
    // The automatic resolution's catch-up after a skip-ahead, this renderer's own: another
    // player's skips say nothing about this one.
    int catchUpCounter_ = 0;
    bool catchUpHandled_ = false;
    QBMediaPlayerEnums::BitDepth bitDepth_ = QBMediaPlayerEnums::BitDepth8;
    QBMediaPlayerEnums::ColorSpace colorSpace_ = QBMediaPlayerEnums::ColorSpaceBGRA;
    std::set<QBMediaPlayerEnums::ImageTypes> explicitTypes_;
    unsigned codecDisplayType_ = 8;
    std::uint32_t refreshPeriodMicroseconds_ = 250000;
    long long lastDisplayTypeRead_ = -1;  // microseconds of the monotonic clock; -1 never
    std::recursive_mutex playlistMutex_;
    QBMediaPlayerPlayList* playlist_ = nullptr;
    std::mutex speedMutex_;
    std::uint64_t speedTotal_ = 0;
    unsigned speedWindow_ = 0;
    std::deque<std::uint32_t> speeds_;
    std::mutex syncMutex_;
    std::mutex startedMutex_;
    bool started_ = false;
    std::mutex dispatchMutex_;
    unsigned nextDispatchFrame_ = 0;
    unsigned frameCount_ = 0;
    std::atomic<bool> skipping_{false};
    unsigned restartPoint_ = 0;
    unsigned skipDistance_ = 5;
    // The road's window: frames dispatched and not yet behind the play head, and wake-ups given
    // that the dispatcher has not run yet (each will dispatch one frame).
    std::set<unsigned> dispatched_;
    unsigned pendingDispatches_ = 0;
    std::set<unsigned> passedOver_;  // frames skipped: never dispatched, or given up while rendering
    double framePeriodMs_ = 0;
    // The road paces itself to the play rate (playback); else every frame is rendered however
    // long it takes (export).
    bool paced_ = false;
    QBMediaPlayerRoadPace pace_;
    unsigned paceMark_ = 0;  // the first frame dispatched after the last late one counted
    unsigned failureThreshold_ = 1;
    unsigned misses_ = 0;
    unsigned queueDepth_ = 5;
    std::mutex completedMutex_;
    std::map<unsigned, QBMediaPlayerImageSetAsyncPipeline*> completed_;
    std::optional<std::pair<unsigned, std::stop_source>> watch_;  // under completedMutex_
    QBMediaPlayerRendererVisualImporter* importer_ = nullptr;

    QBMediaPlayerImageManager images_;
    // The pool's own target while the road runs with a raised one; put back when it stops.
    std::optional<unsigned> keptImageTarget_;
    QBMediaPlayerSampleBufferManager sampleBuffers_;
    std::unique_ptr<QBMediaPlayerDispatcher> dispatcher_;
    std::unique_ptr<QBMediaPlayerSolidColorGeneratorManager> solids_;
    std::unique_ptr<QBMediaPlayerTitleGeneratorManager> titles_;
    std::unique_ptr<QBMediaPlayerImageScaler> scaler_;
    std::unique_ptr<QBMediaPlayerCompositorManager> compositor_;
    std::unique_ptr<QBMediaPlayerFinisherManager> finisher_;
    std::unique_ptr<QBMediaPlayerRenderPipelineImageOriginator> originator_;
    std::unique_ptr<QBMediaPlayerEffectManager> effects_;
    std::unique_ptr<QBMediaPlayerRenderPipelineCancelManager> cancel_;
    // After the pools: its importers give their samples and images back to them.
    std::unique_ptr<QBMediaPlayerImporterManager> importerManager_;
    bool valid_ = false;
};
