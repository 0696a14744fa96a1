#pragma once
// The visual renderer: turns playlist frames into finished image sets. It owns one instance of
// every render stage, lends them images and sample buffers from its pools, and runs them in
// turn on the calling thread for one frame at a time (the synchronous road: stopped play head,
// thumbnails, single frames). It also measures render speed and chooses the automatic decode
// resolution from it.
//
// The import of decoded video is an interface (QBMediaPlayerRendererVisualImporter) until the
// picture sources land; a renderer without one renders frames that hold no video nodes.

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/foundation/QBMediaPlayerImageManager.h"
#include "engine/render/QBMediaPlayerSampleBufferManager.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class QBMediaPlayerCompositorManager;
class QBMediaPlayerFinisherManager;
class QBMediaPlayerImage;
class QBMediaPlayerImageScaler;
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

// The import stage of the synchronous road: fills the video nodes of a record with decoded
// images lent by the renderer.
class QBMediaPlayerRendererVisualImporter {
public:
    virtual ~QBMediaPlayerRendererVisualImporter() = default;
    virtual unsigned GetImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info) = 0;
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
    unsigned SetImporter(QBMediaPlayerRendererVisualImporter* importer);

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

    // ---- Render speed and automatic resolution ----
    unsigned AddRenderSpeedToRenderSpeedQueue(std::uint32_t milliseconds);
    unsigned ClearRenderSpeedQueue();
    unsigned GetRenderSpeedQueue(std::uint64_t* total, unsigned* count, unsigned* window);
    unsigned GetAutodeterminedResolution(QBMediaPlayerEnums::Resolution* resolution, bool lockPlayList);
    // Raised while frames are being skipped to catch up (the asynchronous road sets it).
    void SetSkippingAhead(bool skipping) { skipping_ = skipping; }
    // The process-wide catch-up state of the automatic resolution (tests start from zero).
    static void ResetCatchUp();

    // ---- Single frames without a player ----
    static unsigned GetFrame(QBMediaPlayerPlayList* playlist, unsigned frame, QBMediaPlayerEnums::ColorSpace cs,
                             QBMediaPlayerEnums::BitDepth bd, std::uint32_t requirements, QBMediaPlayerImage* image,
                             QBMediaPlayerRendererVisualImporter* importer = nullptr);
    static unsigned GetSubframe(QBMediaPlayerPlayList* playlist, double location, QBMediaPlayerEnums::ColorSpace cs,
                                QBMediaPlayerEnums::BitDepth bd, std::uint32_t requirements,
                                QBMediaPlayerImage* image, QBMediaPlayerRendererVisualImporter* importer = nullptr);

private:
    unsigned RenderSync(QBMediaPlayerPlayListRenderInfoVisualSync* info, QBMediaPlayerImageSet* set);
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
    bool skipping_ = false;
    std::mutex syncMutex_;
    QBMediaPlayerRendererVisualImporter* importer_ = nullptr;

    QBMediaPlayerImageManager images_;
    QBMediaPlayerSampleBufferManager sampleBuffers_;
    std::unique_ptr<QBMediaPlayerSolidColorGeneratorManager> solids_;
    std::unique_ptr<QBMediaPlayerTitleGeneratorManager> titles_;
    std::unique_ptr<QBMediaPlayerImageScaler> scaler_;
    std::unique_ptr<QBMediaPlayerCompositorManager> compositor_;
    std::unique_ptr<QBMediaPlayerFinisherManager> finisher_;
    bool valid_ = false;
};
