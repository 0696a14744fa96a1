// The visual renderer's calls, in sections: settings, titles, the image pools, the synchronous
// road, render speed and the automatic resolution, file services, single frames, and the
// asynchronous road. It is long because the renderer is the one owner of every render stage and
// every road through them passes here.

#include "engine/render/QBMediaPlayerRendererVisual.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerOSUtilities.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/render/QBMediaPlayer3DDisplayTypeUtilities.h"
#include "engine/render/QBMediaPlayerCompositorManager.h"
#include "engine/render/QBMediaPlayerDispatcher.h"
#include "engine/render/QBMediaPlayerFinisherManager.h"
#include "engine/render/QBMediaPlayerRenderStages.h"
#include "engine/render/QBMediaPlayerCompositorUtilities.h"
#include "engine/render/QBMediaPlayerImageScaler.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/render/QBMediaPlayerLockedSetting.h"
#include "engine/render/QBMediaPlayerSolidColorGeneratorManager.h"
#include "engine/render/QBMediaPlayerTitleGeneratorManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

using namespace QBMediaPlayerStatus;
using Res = QBMediaPlayerEnums::Resolution;

namespace {

// Reads the steady clock, which does not move when the system time is changed, so the age of the
// cached display type in CodecDisplayType cannot turn negative or jump.
long long monotonicMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// True for exactly one set bit from 8 to 0x20000. Clearing the lowest set bit with v & (v - 1)
// must leave nothing: 16 & 15 is 0 and passes, while 12 & 11 is 8 and fails. The lower bound also
// keeps 0 out, which would otherwise pass the bit test.
bool isDisplayType(std::uint32_t v) { return v >= 8 && v <= 0x20000 && (v & (v - 1)) == 0; }

}  // namespace

// Builds a renderer without an owner. Such a renderer refuses the automatic resolution, since the
// size it would have to fit is asked of the owner.
QBMediaPlayerRendererVisual::QBMediaPlayerRendererVisual(RenderQuality quality)
    : QBMediaPlayerRendererVisual(nullptr, quality)
{
}

// Builds every stage around this renderer and then sums up the result in valid_. Nothing is thrown
// for a stage that cannot be allocated; its pointer stays null and the public calls answer
// NotValid from then on.
QBMediaPlayerRendererVisual::QBMediaPlayerRendererVisual(QBMediaPlayerRendererVisualOwner* owner, RenderQuality quality)
    : owner_(owner), quality_(quality), images_(this)
{
    dispatcher_.reset(new (std::nothrow) QBMediaPlayerDispatcher(this));
    solids_.reset(new (std::nothrow) QBMediaPlayerSolidColorGeneratorManager(this));
    titles_.reset(new (std::nothrow) QBMediaPlayerTitleGeneratorManager(this));
    scaler_.reset(new (std::nothrow) QBMediaPlayerImageScaler(this, quality));
    compositor_.reset(new (std::nothrow) QBMediaPlayerCompositorManager(this, 8));
    finisher_.reset(new (std::nothrow) QBMediaPlayerFinisherManager(this, 4));
    originator_.reset(new (std::nothrow) QBMediaPlayerRenderPipelineImageOriginator(this));
    effects_.reset(new (std::nothrow) QBMediaPlayerEffectManager(this));
    cancel_.reset(new (std::nothrow) QBMediaPlayerRenderPipelineCancelManager(this));
    importerManager_.reset(new (std::nothrow) QBMediaPlayerImporterManager(this));
    importer_ = importerManager_.get();
    // Each pointer is tested before its own IsValid is called, and && stops at the first null, so
    // a failed allocation above is never dereferenced here.
    valid_ = importerManager_ && importerManager_->IsValid() && dispatcher_ && solids_ && titles_ && scaler_ && scaler_->IsValid() && compositor_ &&
             compositor_->IsValid() && finisher_ && finisher_->IsValid() && originator_ && effects_ && cancel_;
    images_.UseSmartRelease(true);
}

QBMediaPlayerRendererVisual::~QBMediaPlayerRendererVisual()
{
    // The road's workers stop while all stages still exist, because they call back into this
    // renderer and through it into one another. On a road that was not started the call returns
    // without doing anything.
    if (valid_) ShutDownAsync(true);
    importerManager_.reset();
    // The title cache lends pool images: it goes before the pool.
    titles_.reset();
}

// ---- Settings ----

unsigned QBMediaPlayerRendererVisual::UpdateSmartRelease()
{
    // Callers hold the playlist lock and the settings lock, since both playlist_ and resolution_
    // are read here. Without a playlist, or when it cannot give its dimensions, the pool's earlier
    // setting stays and the call still succeeds.
    if (!playlist_) return Success;
    unsigned w = 0, h = 0;
    if (playlist_->GetFrameDimensions(&w, &h)) return Success;
    const Res r = resolution_;
    // Each step down in resolution halves both sides: a resolution value of 2 gives a shift of 1
    // and turns 1920x1080 into 960x540, a value of 3 gives 480x270. Anything outside half to
    // eighth keeps the full size.
    const unsigned shift = (r >= QBMediaPlayerEnums::ResolutionHalf && r <= QBMediaPlayerEnums::ResolutionEighth) ? unsigned(r) - 1 : 0;
    return images_.SetSmartReleaseDimensions(w >> shift, h >> shift);
}

// May be called while the asynchronous road runs: each frame reads the resolution when it is
// dispatched, so frames already in flight keep the old one. The playlist lock is taken before the
// settings lock, the same order as in SetPlayList; the reverse order could deadlock against it.
unsigned QBMediaPlayerRendererVisual::SetRenderResolution(Res resolution)
{
    if (!valid_) return NotValid;
    if (resolution < QBMediaPlayerEnums::ResolutionFull || resolution > kResolutionAutomatic) return BadArgument;
    if (resolution == kResolutionAutomatic && !owner_) return Refused;
    std::lock_guard<std::recursive_mutex> p(playlistMutex_);
    std::lock_guard<std::mutex> g(settingsMutex_);
    resolution_ = resolution;
    return UpdateSmartRelease();
}

unsigned QBMediaPlayerRendererVisual::GetRenderResolution(Res* resolution)
{
    return QBMediaPlayerLockedSetting::Read(valid_, settingsMutex_, resolution_, resolution);
}

unsigned QBMediaPlayerRendererVisual::SetRenderBitDepth(QBMediaPlayerEnums::BitDepth bd)
{
    if (!valid_) return NotValid;
    // The depth is copied into every frame at dispatch, so a change on a running road would mix
    // formats in one queue. The same holds for the color space, and both calls answer 18 until the
    // road is shut down.
    if (IsStarted()) return 18;
    std::lock_guard<std::mutex> g(settingsMutex_);
    bitDepth_ = bd;
    return Success;
}

unsigned QBMediaPlayerRendererVisual::GetRenderBitDepth(QBMediaPlayerEnums::BitDepth* bd)
{
    return QBMediaPlayerLockedSetting::Read(valid_, settingsMutex_, bitDepth_, bd);
}

unsigned QBMediaPlayerRendererVisual::SetRenderColorSpace(QBMediaPlayerEnums::ColorSpace cs)
{
    if (!valid_) return NotValid;
    if (IsStarted()) return 18;
    if (cs < QBMediaPlayerEnums::ColorSpaceRGB || cs > QBMediaPlayerEnums::ColorSpaceABGR) return BadArgument;
    std::lock_guard<std::mutex> g(settingsMutex_);
    colorSpace_ = cs;
    return Success;
}

unsigned QBMediaPlayerRendererVisual::GetRenderColorSpace(QBMediaPlayerEnums::ColorSpace* cs)
{
    return QBMediaPlayerLockedSetting::Read(valid_, settingsMutex_, colorSpace_, cs);
}

// Replaces the whole set of explicit types, so 0 clears it. Bit 2 stands for both eyes, bit 4 for
// type 0x8000, and the single bits from 8 to 0x20000 are taken as types directly. The value 0x12,
// for instance, asks for the two eyes and type 16. Bit 1 adds nothing.
unsigned QBMediaPlayerRendererVisual::SetExplicitRenderRequirementsFlagField(std::uint32_t flags)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(settingsMutex_);
    explicitTypes_.clear();
    if (flags & 2) {
        explicitTypes_.insert(QBMediaPlayerEnums::ImageTypeLeftEye);
        explicitTypes_.insert(QBMediaPlayerEnums::ImageTypeRightEye);
    }
    if (flags & 4) explicitTypes_.insert(QBMediaPlayerEnums::ImageTypes(0x8000));
    for (std::uint32_t bit = 8; bit <= 0x20000; bit <<= 1)
        if (flags & bit) explicitTypes_.insert(QBMediaPlayerEnums::ImageTypes(bit));
    return Success;
}

unsigned QBMediaPlayerRendererVisual::SetCodecImageTypeRefreshPeriod(double seconds)
{
    if (!valid_) return NotValid;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(seconds >= 0.0 && seconds <= 4000.0)) return BadArgument;
    std::lock_guard<std::mutex> g(settingsMutex_);
    // Kept in whole microseconds to match the clock: 0.5 seconds becomes 500000. A period of 0
    // makes CodecDisplayType read the display type again on every call.
    refreshPeriodMicroseconds_ = std::uint32_t(std::lround(seconds * 1000000.0));
    return Success;
}

unsigned QBMediaPlayerRendererVisual::GetCodecImageTypeRefreshPeriod(double* seconds)
{
    if (!valid_) return NotValid;
    if (!seconds) return BadArgument;
    std::lock_guard<std::mutex> g(settingsMutex_);
    *seconds = refreshPeriodMicroseconds_ / 1000000.0;
    return Success;
}

// Under the settings lock.
unsigned QBMediaPlayerRendererVisual::CodecDisplayType()
{
    const long long now = monotonicMicroseconds();
    // A negative time of last reading means that there has been none yet. Otherwise the cached
    // type is used until the refresh period is over, so a change of display shows up at most one
    // period late, at the next call.
    if (lastDisplayTypeRead_ < 0 || now - lastDisplayTypeRead_ >= refreshPeriodMicroseconds_) {
        codecDisplayType_ = QBMediaPlayerQuorbeamCodec3DDisplayTypeUtilities::Get3DDisplayType();
        lastDisplayTypeRead_ = now;
    }
    return codecDisplayType_;
}

unsigned QBMediaPlayerRendererVisual::GetImageTypesRequired(std::set<QBMediaPlayerEnums::ImageTypes>* types,
                                                            QBMediaPlayerEnums::ImageTypes* primary)
{
    if (!valid_) return NotValid;
    if (!types) return BadArgument;
    std::lock_guard<std::mutex> g(settingsMutex_);
    // The display type is read under the settings lock already held here, as CodecDisplayType
    // takes no lock of its own for its cached values.
    const auto display = QBMediaPlayerEnums::ImageTypes(CodecDisplayType());
    *types = explicitTypes_;
    types->insert(display);
    // The left eye is part of every result, and the right eye joins it as soon as another type is
    // there too. With no explicit types and the left eye as display type the result is the left
    // eye alone; with another display type it is that type and both eyes.
    if (!types->count(QBMediaPlayerEnums::ImageTypeLeftEye)) {
        const bool empty = types->empty();
        types->insert(QBMediaPlayerEnums::ImageTypeLeftEye);
        if (!empty) types->insert(QBMediaPlayerEnums::ImageTypeRightEye);
    } else if (types->size() > 1) {
        types->insert(QBMediaPlayerEnums::ImageTypeRightEye);
    }
    if (primary) *primary = display;
    return Success;
}

// Answers whether a frame needs more than one view: when both eyes are asked for, when a type
// other than the two eyes is, or when the display type is not 8. One eye alone does not ask for
// stereo.
unsigned QBMediaPlayerRendererVisual::GetStereoImageGenerationRequired(bool* required)
{
    if (!valid_) return NotValid;
    if (!required) return BadArgument;
    std::lock_guard<std::mutex> g(settingsMutex_);
    bool both = explicitTypes_.count(QBMediaPlayerEnums::ImageTypeLeftEye) &&
                explicitTypes_.count(QBMediaPlayerEnums::ImageTypeRightEye);
    bool other = false;
    for (auto t : explicitTypes_)
        if (t != QBMediaPlayerEnums::ImageTypeLeftEye && t != QBMediaPlayerEnums::ImageTypeRightEye) other = true;
    *required = both || other || CodecDisplayType() != 8;
    return Success;
}

// Swaps the borrowed playlist while the road is stopped. Everything that can fail is done before
// the first member changes, so on an error the previous playlist stays in place. A null playlist
// is accepted and leaves the renderer without one.
unsigned QBMediaPlayerRendererVisual::SetPlayList(QBMediaPlayerPlayList* playlist)
{
    if (!valid_) return NotValid;
    if (IsStarted()) return 18;
    unsigned window = 0;
    if (playlist) {
        unsigned rate = 0, scale = 0;
        if (unsigned s = playlist->GetPlayRateAndScale(&rate, &scale)) return s;
        // A frame grid without a duration has no frame rate to render at.
        if (rate == 0 || scale == 0) return Failed;
        // The number of frames in two seconds, as rate / scale is the length of a frame in
        // seconds. With rate 1001 and scale 24000 this is 48000 / 1001, rounded to 48
        // measurements.
        window = unsigned(std::lround(2.0 * scale / rate));
    }
    std::lock_guard<std::recursive_mutex> p(playlistMutex_);
    playlist_ = playlist;
    {
        std::lock_guard<std::mutex> g(settingsMutex_);
        UpdateSmartRelease();
    }
    // Render times measured on the old playlist say nothing about the new one, so the queue starts
    // empty. Without a playlist the window is 0 and each time added is dropped again at once.
    std::lock_guard<std::mutex> s(speedMutex_);
    speeds_.clear();
    speedTotal_ = 0;
    speedWindow_ = window;
    return Success;
}

// SetPlayList refuses while the road runs, and the titles are then left alone too; only a playlist
// that has really gone takes its prerendered titles with it.
unsigned QBMediaPlayerRendererVisual::RemovePlayList()
{
    if (!valid_) return NotValid;
    if (unsigned s = SetPlayList(nullptr)) return s;
    return titles_->ClearTitles();
}

unsigned QBMediaPlayerRendererVisual::SetSwapChannels(bool swap)
{
    if (!valid_) return NotValid;
    return finisher_->SetSwapChannels(swap);
}

unsigned QBMediaPlayerRendererVisual::GetSwapChannels(bool* swap)
{
    if (!valid_) return NotValid;
    return finisher_->GetSwapChannels(swap);
}

// Puts another importer in place of the built-in one, or brings the built-in one back when given
// null. The importer is borrowed and must outlive its use here, including the shutdown of the
// road.
unsigned QBMediaPlayerRendererVisual::SetImporter(QBMediaPlayerRendererVisualImporter* importer)
{
    if (!valid_) return NotValid;
    if (IsStarted()) return 18;
    // Waits for a synchronous render in progress, which uses importer_ under this same lock. The
    // asynchronous road does not take it, which is why that road must be stopped first.
    std::lock_guard<std::mutex> g(syncMutex_);
    importer_ = importer ? importer : importerManager_.get();
    return Success;
}

// ---- Titles ----

unsigned QBMediaPlayerRendererVisual::PrepareTitles()
{
    if (!valid_) return NotValid;
    // The title generator is also a stage of the asynchronous road, so its prepared titles are not
    // changed while that road may be drawing on them. The calls below that change them follow the
    // same rule.
    if (IsStarted()) return 18;
    return titles_->PrepareTitles();
}

unsigned QBMediaPlayerRendererVisual::ClearTitles()
{
    if (!valid_) return NotValid;
    if (IsStarted()) return 18;
    std::lock_guard<std::recursive_mutex> p(playlistMutex_);
    return titles_->ClearTitles();
}

unsigned QBMediaPlayerRendererVisual::ClearTitle(const std::string& entryGUID)
{
    if (!valid_) return NotValid;
    if (IsStarted()) return 18;
    std::lock_guard<std::recursive_mutex> p(playlistMutex_);
    return titles_->ClearTitle(entryGUID);
}

unsigned QBMediaPlayerRendererVisual::SetMaxPrerenderedTitles(unsigned count)
{
    if (!valid_) return NotValid;
    if (IsStarted()) return 18;
    std::lock_guard<std::recursive_mutex> p(playlistMutex_);
    return titles_->SetMaxPrerenderedTitles(count);
}

unsigned QBMediaPlayerRendererVisual::GetMaxPrerenderedTitles(unsigned* count)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::recursive_mutex> p(playlistMutex_);
    return titles_->GetMaxPrerenderedTitles(count);
}

unsigned QBMediaPlayerRendererVisual::GetPrerenderInfoVisual(unsigned entryType,
                                                             QBMediaPlayerPlayListRenderInfoVisual* info)
{
    if (!valid_) return NotValid;
    if (!info) return BadArgument;
    {
        std::lock_guard<std::recursive_mutex> p(playlistMutex_);
        if (!playlist_) return Failed;
        if (unsigned s = playlist_->GetPrerenderInfoVisual(QBMediaPlayerPlayListEntry::Type(entryType), info)) return s;
    }
    std::lock_guard<std::mutex> g(settingsMutex_);
    info->SetColorSpace(colorSpace_);
    info->SetBitDepth(bitDepth_);
    // Prerendering uses full resolution whatever the render resolution is set to, while color
    // space and bit depth follow the current settings.
    info->SetResolution(QBMediaPlayerEnums::ResolutionFull);
    return Success;
}

// ---- Pools ----

unsigned QBMediaPlayerRendererVisual::AcquireAvailableImage(QBMediaPlayerImage** image)
{
    // The pool calls check valid_ and otherwise leave the work to images_. Whatever is acquired
    // here has to come back through one of the release calls below.
    return valid_ ? images_.AcquireAvailableImage(image) : NotValid;
}
unsigned QBMediaPlayerRendererVisual::ReleaseImage(QBMediaPlayerImage* image)
{
    return valid_ ? images_.ReleaseImage(image) : NotValid;
}
unsigned QBMediaPlayerRendererVisual::AcquireAvailableImages(const std::set<QBMediaPlayerEnums::ImageTypes>& types,
                                                             QBMediaPlayerImageSet* set)
{
    return valid_ ? images_.AcquireAvailableImages(types, set) : NotValid;
}
unsigned QBMediaPlayerRendererVisual::ReleaseImages(QBMediaPlayerImageSet* set)
{
    return valid_ ? images_.ReleaseImages(set) : NotValid;
}
unsigned QBMediaPlayerRendererVisual::ReleaseImages(QBMediaPlayerPlayListRenderInfoVisualSync* info)
{
    return valid_ ? images_.ReleaseImages(info) : NotValid;
}
unsigned QBMediaPlayerRendererVisual::NumAcquiredImages() { return valid_ ? images_.NumAcquiredImages() : 0; }

// ---- The synchronous road ----

unsigned QBMediaPlayerRendererVisual::GetImageSetSync(unsigned frame, QBMediaPlayerImageSet* set)
{
    if (!valid_) return NotValid;
    // The set must arrive empty: the render fills it with pool images, and the failure path gives
    // everything in it back to the pool, which would include images the caller had put there.
    if (!set || !set->Empty()) return BadArgument;
    QBMediaPlayerPlayListRenderInfoVisualSync info;
    {
        // The playlist is locked only while the description of the frame is built. The render
        // itself works on that description, so it does not hold up other users of the playlist.
        std::lock_guard<std::recursive_mutex> p(playlistMutex_);
        if (!playlist_) return Failed;
        if (unsigned s = playlist_->GetFrameIndexRenderInfo(frame, &info)) return s;
    }
    return GetImageSetSync(&info, set);
}

// Picks one source out of the frame instead of rendering the composite, so that titles, solid
// colors and lower layers do not enter the measurement. It goes to the built-in importer even when
// SetImporter has put another in its place.
unsigned QBMediaPlayerRendererVisual::GetImageForWhiteBalance(unsigned frame, QBMediaPlayerImage* image,
                                                             QBMediaPlayerEnums::ImageTypes type, bool linear)
{
    if (!valid_) return NotValid;
    if (!image) return BadArgument;
    QBMediaPlayerPlayListRenderInfoVisualSync info;
    {
        std::lock_guard<std::recursive_mutex> p(playlistMutex_);
        if (!playlist_) return Failed;
        if (unsigned s = playlist_->GetFrameIndexRenderInfo(frame, &info)) return s;
    }
    std::vector<QBMediaPlayerPlayListRenderInfoVisualNode*> nodes;
    {
        std::lock_guard<std::mutex> g(info.Lock());
        // The node list is copied under the lock of the render info and searched afterwards. The
        // copy holds only pointers, and the nodes are reached while the local info is still in
        // scope.
        nodes = info.NodesUnsynced();
    }
    // The topmost video source alone, at half size with 16 bits a channel.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        if (auto* video = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeVideo*>(*it))
            return importerManager_->GetImageForWhiteBalance(video, QBMediaPlayerEnums::ColorSpace(2),
                                                             QBMediaPlayerEnums::BitDepth(0x7FFFFFFF),
                                                             QBMediaPlayerEnums::ResolutionHalf, image, type, linear);
    // Reached when the frame has no video source, for instance a title over a solid color.
    return Failed;
}

// Works like the call by frame index, except that the playlist finds the frame from a normalized
// location. It leaves the range check on the location to the playlist.
unsigned QBMediaPlayerRendererVisual::GetSubframeImageSetSync(double location, QBMediaPlayerImageSet* set)
{
    if (!valid_) return NotValid;
    if (!set || !set->Empty()) return BadArgument;
    QBMediaPlayerPlayListRenderInfoVisualSync info;
    {
        std::lock_guard<std::recursive_mutex> p(playlistMutex_);
        if (!playlist_) return Failed;
        if (unsigned s = playlist_->GetNormalizedRenderInfo(location, &info)) return s;
    }
    return GetImageSetSync(&info, set);
}

unsigned QBMediaPlayerRendererVisual::GetImageSetSync(QBMediaPlayerPlayListRenderInfoVisualSync* info,
                                                      QBMediaPlayerImageSet* set)
{
    if (!valid_) return NotValid;
    if (!info || !set || !set->Empty()) return BadArgument;
    // The stages' synchronous worker teams serve one caller at a time.
    std::lock_guard<std::mutex> road(syncMutex_);
    return RenderSync(info, set);
}

// Runs one frame through all stages on the caller's thread; syncMutex_ must be held. Each step
// runs only if those before it succeeded, so the first failure is the status returned. Import,
// solid colors and titles supply the layers, the scaler brings them to size, the compositor turns
// them into the output set and the finisher works on that set.
unsigned QBMediaPlayerRendererVisual::RenderSync(QBMediaPlayerPlayListRenderInfoVisualSync* info,
                                                 QBMediaPlayerImageSet* set)
{
    QBMediaPlayerOSUtilities::Time start = 0, end = 0;
    QBMediaPlayerOSUtilities::GetTime(&start);
    Res resolution{};
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    {
        // All three settings are copied in one go so that the frame has one consistent format even
        // if a setting changes meanwhile. The lock must be released before the next steps, which
        // take the same non-recursive mutex themselves.
        std::lock_guard<std::mutex> g(settingsMutex_);
        resolution = resolution_;
        cs = colorSpace_;
        bd = bitDepth_;
    }
    // The automatic value is a request and not a size the stages can use. When no size can be
    // worked out, for example because the owner cannot give its dimensions, the frame is rendered
    // at half resolution.
    if (resolution == kResolutionAutomatic && GetAutodeterminedResolution(&resolution, true) != Success)
        resolution = QBMediaPlayerEnums::ResolutionHalf;
    bool stereo = false;
    unsigned status = GetStereoImageGenerationRequired(&stereo);
    if (status == Success) status = info->SetStereo(stereo);
    if (status == Success) status = info->SetColorSpace(cs);
    if (status == Success) status = info->SetBitDepth(bd);
    if (status == Success) status = info->SetResolution(resolution);
    // Done before the sources are asked for their images, so that no image is made for a solid
    // color that would be hidden in the composite.
    if (status == Success) QBMediaPlayerCompositorUtilities::DropCoveredSolidColorNodes(info);
    if (status == Success && importer_) status = importer_->GetImagesSync(info);
    if (status == Success) status = solids_->GetImagesSync(info);
    if (status == Success) status = titles_->GetImagesSync(info);
    if (status == Success) status = scaler_->ScaleImagesSync(info);
    if (status == Success) status = compositor_->GetImageSetSync(info, set);
    if (status == Success) status = finisher_->FinishImageSetSync(set);
    // The layers go back to the pool on success and on failure alike; by now the composite is in
    // images of its own in the output set.
    images_.ReleaseImages(info);
    if (status != Success) {
        // A stage may have failed after the set was partly filled. Its images are returned here,
        // so a caller that gets an error has nothing to release.
        images_.ReleaseImages(set);
        return status;
    }
    QBMediaPlayerOSUtilities::GetTime(&end);
    // Only finished frames are measured, as a render broken off early would look fast. A negative
    // difference counts as 0.
    AddRenderSpeedToRenderSpeedQueue(std::uint32_t(std::max<long long>(end - start, 0)));
    return Success;
}

// ---- Render speed and automatic resolution ----

unsigned QBMediaPlayerRendererVisual::AddRenderSpeedToRenderSpeedQueue(std::uint32_t ms)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(speedMutex_);
    // A time above three times the mean is an outlier (a page fault, a first decode).
    if (speeds_.empty() || 3 * speedTotal_ / speeds_.size() >= ms) {
        speedTotal_ += ms;
        speeds_.push_back(ms);
    }
    // One time goes for one that came, which holds the queue at the window size. The sum is
    // floored at 0 because it is unsigned and would otherwise wrap.
    if (speeds_.size() > speedWindow_) {
        const std::uint32_t oldest = speeds_.front();
        speeds_.pop_front();
        speedTotal_ = speedTotal_ >= oldest ? speedTotal_ - oldest : 0;
    }
    return Success;
}

unsigned QBMediaPlayerRendererVisual::ClearRenderSpeedQueue()
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(speedMutex_);
    speeds_.clear();
    speedTotal_ = 0;
    return Success;
}

// Gives the sum, the count and the window from one moment under one lock; each pointer may be null
// if the value is not wanted.
unsigned QBMediaPlayerRendererVisual::GetRenderSpeedQueue(std::uint64_t* total, unsigned* count, unsigned* window)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> g(speedMutex_);
    if (total) *total = speedTotal_;
    if (count) *count = unsigned(speeds_.size());
    if (window) *window = speedWindow_;
    return Success;
}

// Chooses full (1), half (2) or quarter (3) from the size shown and the speed measured. The caller
// must not hold the settings lock, which is taken twice here. Each call also updates the catch-up
// state and the last choice, so it is more than a query.
unsigned QBMediaPlayerRendererVisual::GetAutodeterminedResolution(Res* out, bool lockPlayList)
{
    if (!valid_) return NotValid;
    if (!out) return BadArgument;
    {
        std::lock_guard<std::mutex> g(settingsMutex_);
        if (!owner_ || resolution_ != kResolutionAutomatic) return Refused;
    }
    std::unique_lock<std::recursive_mutex> p(playlistMutex_, std::defer_lock);
    if (lockPlayList) p.lock();
    if (!playlist_) return Refused;
    unsigned vw = 0, vh = 0, W = 0, H = 0, rate = 0, scale = 0;
    if (unsigned s = owner_->GetLargestVisualizerRenderedImageDimensions(&vw, &vh, false, true)) return s;
    if (unsigned s = playlist_->GetFrameDimensions(&W, &H)) return s;
    if (unsigned s = playlist_->GetPlayRateAndScale(&rate, &scale)) return s;
    if (rate == 0 || scale == 0) return Failed;

    unsigned fit = 1;
    // The smallest size that still covers the largest viewer. For a 3840x2160 frame and a 960x540
    // viewer a quarter is 960x540 and fits, giving 3; for a viewer 1000 wide a quarter is too
    // narrow and the answer is 2.
    if (W / 2 >= vw && H / 2 >= vh) {
        fit = 2;
        if (W / 4 >= vw) fit = (H / 4 >= vh) ? 3 : 2;
    }
    std::uint64_t total = 0;
    unsigned g = 0, window = 0;
    GetRenderSpeedQueue(&total, &g, &window);
    std::lock_guard<std::mutex> settings(settingsMutex_);
    const unsigned c = unsigned(lastAutomatic_);
    unsigned choice = c;
    // One skip counts once, however many frames ask while it lasts; the flag clears when a call
    // finds the skip over. Starting from a counter of 0, the first two skips keep the current size
    // and the third steps it down, from full to half or from half to quarter. A change of size
    // sets the counter back to 0.
    if (skipping_ && !catchUpHandled_) {
        const int before = catchUpCounter_++;
        choice = (before >= -1 && before <= 1) ? 0 : (c < 2 ? 2 : 3);
        catchUpHandled_ = true;
    } else {
        if (!skipping_) catchUpHandled_ = false;
        // Without measurements there is no mean render time: only the fit acts.
        if (g > 0) {
            // Both values are in seconds: m is the mean render time and d the length of a frame.
            // For a mean of 60 ms and frames of 40 ms, d * 1.25 is 50 ms, which is less than the
            // mean, so a size equal to the fit goes one step down.
            const double m = double(total) / g / 1000.0, d = double(rate) / scale;
            if (c == fit) {
                // Acts only on a full window, so that a few slow frames at the start cannot change
                // the size.
                if (g >= window && !(d * 1.25 > m)) choice = (c == 1) ? 2 : 3;
            } else if (g >= window) {
                // When the size is not the fitting one, speed to spare brings it up again. With
                // frames of 40 ms a mean below 5 ms goes straight to full and one below 20 ms goes
                // up a step. The wide gap to the 1.25 used for stepping down keeps the choice from
                // swinging back and forth.
                if (d > 8 * m)
                    choice = 1;
                else if (d > 2 * m)
                    choice = (c == 1 || c == 2) ? 1 : 2;
            }
        }
    }
    // A choice of 0 means no decision: the last size stays, or the fitting one is taken when there
    // has been none yet.
    if (choice == 0) choice = c ? c : fit;
    if (choice != c) catchUpCounter_ = 0;
    lastAutomatic_ = Res(choice);
    *out = Res(choice);
    return Success;
}

// ---- File services ----

unsigned QBMediaPlayerRendererVisual::GetFileInfo(const std::string& path, QBMediaPlayerFileInfoVideo* info)
{
    return QBMediaPlayerImporterManager::GetFileInfo(path, info);
}

unsigned QBMediaPlayerRendererVisual::GetThumbnail(const std::string& path, unsigned frame, unsigned width,
                                                   unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                                   QBMediaPlayerEnums::BitDepth bd, QBMediaPlayerImage* image)
{
    return QBMediaPlayerImporterManager::GetThumbnail(path, frame, width, height, cs, bd, image);
}

unsigned QBMediaPlayerRendererVisual::GetThumbnail(const std::string& path, unsigned frame, unsigned width,
                                                   unsigned height, QBMediaPlayerEnums::ColorSpace cs,
                                                   QBMediaPlayerEnums::BitDepth bd,
                                                   QBMediaPlayerImporterUserData* userData, QBMediaPlayerImage* image)
{
    return QBMediaPlayerImporterManager::GetThumbnail(path, frame, width, height, cs, bd, userData, image);
}

unsigned QBMediaPlayerRendererVisual::AcquireStatics() { return QBMediaPlayerImporterManager::AcquireStatics(); }

// ---- Single frames ----

unsigned QBMediaPlayerRendererVisual::SingleFrame(QBMediaPlayerPlayList* playlist, bool subframe, double location,
                                                  unsigned frame, QBMediaPlayerEnums::ColorSpace cs,
                                                  QBMediaPlayerEnums::BitDepth bd, std::uint32_t requirements,
                                                  QBMediaPlayerImage* image,
                                                  QBMediaPlayerRendererVisualImporter* importer)
{
    // Frames are delivered only as 8-bit BGRA, the format the temporary renderer is set to below;
    // other requests are refused before anything is built.
    if (!image || !playlist || cs != QBMediaPlayerEnums::ColorSpaceBGRA || bd != QBMediaPlayerEnums::BitDepth8)
        return BadArgument;
    // The eye-swap bit is taken out before the check because it changes how the eyes are
    // delivered, not which image is wanted. What remains must be 1 for a plain frame or a single
    // display type; a combination such as 8 | 16 is refused.
    const std::uint32_t plain = requirements & ~kEyeSwapBit;
    if (plain != 1 && !isDisplayType(plain)) return BadArgument;
    if (subframe && !(location >= 0.0 && location <= 1.0)) return Success;
    // A renderer of its own for this one call, so neither the settings nor the road of another
    // renderer are disturbed. It has no owner and starts without cached frames, which makes each
    // call pay for the full setup.
    QBMediaPlayerRendererVisual renderer(RenderQualityLanczos);
    if (!renderer.IsValid()) return NotValid;
    if (!subframe) {
        unsigned frames = 0;
        if (unsigned s = playlist->GetTotalNumPlayableFrames(&frames)) return s;
        // Indexes count from 0, so with 100 playable frames 99 is the last one accepted.
        if (frame >= frames) return BadArgument;
    }
    unsigned s = renderer.SetPlayList(playlist);
    if (s == Success) s = renderer.SetExplicitRenderRequirementsFlagField(requirements);
    if (s == Success) s = renderer.SetSwapChannels((requirements & kEyeSwapBit) != 0);
    if (s == Success) s = renderer.SetRenderResolution(QBMediaPlayerEnums::ResolutionFull);
    if (s == Success) s = renderer.SetRenderBitDepth(QBMediaPlayerEnums::BitDepth8);
    if (s == Success) s = renderer.SetRenderColorSpace(QBMediaPlayerEnums::ColorSpaceBGRA);
    if (s == Success) s = renderer.SetImporter(importer);
    if (s != Success) return s;
    QBMediaPlayerImageSet set;
    s = subframe ? renderer.GetSubframeImageSetSync(location, &set) : renderer.GetImageSetSync(frame, &set);
    if (s != Success) return s;
    // A plain frame is the main image; the eye-swap bit only asks for the eyes exchanged.
    const auto wanted = QBMediaPlayerEnums::ImageTypes(plain == 1 ? QBMediaPlayerEnums::ImageTypeLeftEye : plain);
    QBMediaPlayerImage* found = nullptr;
    // The pixels are copied because the image found belongs to the pool of the temporary renderer
    // and goes away with it. The set is released on both outcomes, also when the wanted type is
    // missing.
    s = set.GetImage(wanted, &found) == Success ? image->Copy(found) : Failed;
    renderer.ReleaseImages(&set);
    return s;
}

unsigned QBMediaPlayerRendererVisual::GetFrame(QBMediaPlayerPlayList* playlist, unsigned frame,
                                               QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                               std::uint32_t requirements, QBMediaPlayerImage* image,
                                               QBMediaPlayerRendererVisualImporter* importer)
{
    return SingleFrame(playlist, false, 0.0, frame, cs, bd, requirements, image, importer);
}

unsigned QBMediaPlayerRendererVisual::GetSubframe(QBMediaPlayerPlayList* playlist, double location,
                                                  QBMediaPlayerEnums::ColorSpace cs, QBMediaPlayerEnums::BitDepth bd,
                                                  std::uint32_t requirements, QBMediaPlayerImage* image,
                                                  QBMediaPlayerRendererVisualImporter* importer)
{
    return SingleFrame(playlist, true, location, 0, cs, bd, requirements, image, importer);
}

// ---- The asynchronous road ----

bool QBMediaPlayerRendererVisual::IsStarted()
{
    std::lock_guard<std::mutex> g(startedMutex_);
    return started_;
}

// The order runs from the dispatcher to the cancel manager, and both start-up and shutdown follow
// it. The pointers are borrowed from the members. The importer is not in the list, so whoever
// walks it has to treat importer_ separately.
std::vector<QBMediaPlayerAsyncManager*> QBMediaPlayerRendererVisual::AsyncStages()
{
    return {dispatcher_.get(), solids_.get(),     titles_.get(),   originator_.get(), effects_.get(),
            scaler_.get(),     compositor_.get(), finisher_.get(), cancel_.get()};
}

unsigned QBMediaPlayerRendererVisual::NumFramesInFlight()
{
    unsigned count = 0;
    return dispatcher_ && dispatcher_->GetAsyncRenderListCount(&count) == Success ? count : 0;
}

// Resets the road's state, starts the stages, asks for the first frames and may wait for them. On
// any failure the stages are stopped, the pool target is restored and the renderer counts as not
// started again.
unsigned QBMediaPlayerRendererVisual::StartUpAsync(unsigned startFrame, unsigned queueDepth, unsigned budgetMilliseconds)
{
    if (!valid_) return NotValid;
    {
        // Test and mark happen under one lock, so of two callers only one starts the road. The
        // mark has to be set before the first pump, because GetNextAsyncRenderInfoVisual refuses
        // to give out frames on a road that is not started.
        std::lock_guard<std::mutex> g(startedMutex_);
        if (started_) return 18;
        started_ = true;
    }
    auto unmark = [&](unsigned status) {
        RestoreImageTarget();
        std::lock_guard<std::mutex> g(startedMutex_);
        started_ = false;
        return status;
    };
    {
        std::lock_guard<std::recursive_mutex> p(playlistMutex_);
        if (!playlist_) return unmark(Failed);
        unsigned frames = 0;
        if (unsigned s = playlist_->GetTotalNumPlayableNontrivialVideoFrames(&frames)) return unmark(s);
        std::lock_guard<std::mutex> d(dispatchMutex_);
        frameCount_ = frames;
        unsigned rate = 0, scale = 0;
        if (playlist_->GetPlayRateAndScale(&rate, &scale) != Success) rate = scale = 0;
        // The length of a frame in milliseconds: 1001 / 24000 gives about 41.7. It stays 0 when
        // the playlist cannot tell.
        framePeriodMs_ = scale ? double(rate) / scale * 1000.0 : 0;
        nextDispatchFrame_ = restartPoint_ = startFrame;
        queueDepth_ = std::max(3u, queueDepth);
        RaiseImageTarget(queueDepth_);
        dispatched_.clear();
        // One expected dispatch for each wake-up pumped below. GetNextAsyncRenderInfoVisual takes
        // one off each time, and RefillCountLocked counts the rest as frames on their way; without
        // this the first frames shown would order too many.
        pendingDispatches_ = queueDepth_;
        passedOver_.clear();
        pace_.Reset();
        paceMark_ = 0;
        skipDistance_ = queueDepth_;
        skipping_ = false;
        misses_ = 0;
    }
    auto stopAll = [&] {
        for (auto* s : AsyncStages()) s->ShutDownAsync(true);
        if (importer_) importer_->ShutDownAsync();
    };
    bool ok = true;
    // After a failure the && keeps the remaining stages from being started. stopAll then goes
    // through all of them, including those that never ran.
    for (auto* s : AsyncStages()) ok = ok && s->StartUpAsync() == Success;
    if (ok && importer_) ok = importer_->StartUpAsync() == Success;
    if (!ok) {
        stopAll();
        return unmark(Failed);
    }
    // Called after the dispatch lock is released, since the dispatcher's request for the next
    // frame takes that lock.
    if (unsigned s = dispatcher_->Pump(queueDepth_)) {
        stopAll();
        return unmark(s);
    }
    // Gives the queue time to fill before playback begins, and ends early once it is full. Running
    // out of time is not an error. If fewer frames remain than the queue is deep, the whole budget
    // passes.
    if (budgetMilliseconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMilliseconds);
        while (NumCompletedFrames() < queueDepth_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The times taken during the filling include the warm-up of the stages and would pull the
    // automatic resolution down, so measuring starts afresh.
    ClearRenderSpeedQueue();
    return Success;
}

// The argument has no effect; shutdown always asks the stages in the same way. The renderer counts
// as started until they have stopped, so the settings stay locked for that long.
unsigned QBMediaPlayerRendererVisual::ShutDownAsync(bool)
{
    if (!valid_) return NotValid;
    if (!IsStarted()) return RendererNotStarted;
    for (auto* s : AsyncStages()) s->ShutDownAsync(true);
    if (importer_) importer_->ShutDownAsync();
    {
        std::lock_guard<std::mutex> g(startedMutex_);
        started_ = false;
    }
    {
        std::lock_guard<std::mutex> c(completedMutex_);
        // Whoever waits for a frame is woken, since none will come any more. The stages are
        // already stopped, so nothing can be added to completed_ after it is emptied here.
        if (watch_) watch_->second.request_stop();
        for (auto& [frame, set] : completed_) {
            images_.ReleaseImages(set);
            delete set;
        }
        completed_.clear();
    }
    RestoreImageTarget();
    return Success;
}

void QBMediaPlayerRendererVisual::RaiseImageTarget(unsigned depth)
{
    // The road cycles through the images of every frame ahead (each clip's decode, the layers,
    // the composite): the pool keeps them rather than freeing whole frames and faulting fresh
    // pages in for each new one.
    unsigned kept = 0;
    // A target already kept means the pool is raised now. Saving again would store the raised
    // value as the original one, and it would never come down.
    if (keptImageTarget_ || images_.GetTargetImageQuantity(&kept) != Success) return;
    keptImageTarget_ = kept;
    // Four images for each frame ahead and eight to spare: a depth of 3 gives 20. A pool target
    // that is already larger stays as it is.
    images_.SetTargetImageQuantity(std::max(kept, 4 * depth + 8));
}

void QBMediaPlayerRendererVisual::RestoreImageTarget()
{
    // Nothing was raised, for instance when start-up failed before that step, so there is nothing
    // to put back.
    if (!keptImageTarget_) return;
    const unsigned kept = *keptImageTarget_;
    images_.SetTargetImageQuantity(kept);
    keptImageTarget_.reset();
    // Whole frames kept beyond the pool's own target go back to the system once playback ends.
    if (images_.NumTrackedImages() > kept) images_.FlushAllAvailableImages();
}

unsigned QBMediaPlayerRendererVisual::SetAsyncFailureCancelThreshold(unsigned misses)
{
    if (!valid_) return NotValid;
    std::lock_guard<std::mutex> d(dispatchMutex_);
    // The number of misses in a row at which GetImageSetAsync gives up waiting and skips ahead.
    // With 3, two asks wait and the third skips; with 0 the first miss does. Asks with option 1
    // count as misses too but do not set off the skip.
    failureThreshold_ = misses;
    return Success;
}

unsigned QBMediaPlayerRendererVisual::NumCompletedFrames()
{
    std::lock_guard<std::mutex> c(completedMutex_);
    return unsigned(completed_.size());
}

// Tells whether the road has given up this frame. The answer holds only while the frame lies
// ahead: RefillCountLocked forgets all entries up to the frame last shown or dropped.
bool QBMediaPlayerRendererVisual::PassedOver(unsigned frame)
{
    std::lock_guard<std::mutex> d(dispatchMutex_);
    return passedOver_.count(frame) != 0;
}

double QBMediaPlayerRendererVisual::RoadPaceMeanIntervalMs()
{
    std::lock_guard<std::mutex> d(dispatchMutex_);
    return pace_.MeanIntervalMs();
}

// Hands out a finished frame or says why there is none: 35 for a frame skipped or passed over, 37
// for one past the end, FrameNotReady for one still to come. Option 1 only looks; with the other
// options a miss pumps the road and, at the threshold, skips ahead.
unsigned QBMediaPlayerRendererVisual::GetImageSetAsync(unsigned frame, QBMediaPlayerImageSet* set, unsigned option)
{
    if (!valid_) return NotValid;
    if (!set || !set->Empty() || option > 2) return BadArgument;
    if (!IsStarted()) return RendererNotStarted;
    {
        std::lock_guard<std::mutex> d(dispatchMutex_);
        // After a skip the frames before the restart point are not coming, and 35 tells the caller
        // to move on. The first ask at or beyond that point ends the skip and starts the count of
        // misses again.
        if (skipping_) {
            if (frame < restartPoint_) return 35;
            skipping_ = false;
            misses_ = 0;
        }
        if (frame >= frameCount_) return 37;
        if (passedOver_.count(frame)) return 35;
    }
    bool found = false;
    {
        std::lock_guard<std::mutex> c(completedMutex_);
        if (auto it = completed_.find(frame); it != completed_.end()) {
            // The images move to the caller's set, which now has to be released by the caller.
            // Only the emptied container is deleted here.
            it->second->TransferImagesToImageSet(set);
            delete it->second;
            completed_.erase(it);
            found = true;
            // Frames before the one shown will never be asked for again.
            for (auto e = completed_.begin(); e != completed_.end() && e->first <= frame;) {
                images_.ReleaseImages(e->second);
                delete e->second;
                e = completed_.erase(e);
            }
        }
    }
    unsigned misses = 0, threshold = 0, refill = 1;
    {
        std::lock_guard<std::mutex> d(dispatchMutex_);
        // Found at the first ask of its slot: the road delivers what it is given in time.
        if (found && misses_ == 0 && option == 1 && paced_) pace_.OnTime(framePeriodMs_);
        // Counts misses in a row, so any frame found sets it back to 0.
        misses_ = found ? 0 : misses_ + 1;
        misses = misses_;
        threshold = failureThreshold_;
        // A play head that jumped frames took more than one frame off the road: refilling by one
        // would leave it shallower after every jump until it starves.
        if (found) refill = RefillCountLocked(frame);
        else if (option != 1 && misses < threshold) ++pendingDispatches_;
    }
    if (found) {
        // Frames before the one shown still rendering are wasted work on a road that is behind.
        unsigned lowest = 0;
        // Since lowest is below frame, frame is at least 1 and frame - 1 cannot wrap.
        if (dispatcher_->GetLowestOrderedPlayListFrameIndex(&lowest) == Success && lowest < frame) CancelUpTo(frame - 1);
        if (refill) dispatcher_->Pump(refill);
        return Success;
    }
    if (option != 1 && misses < threshold) {
        dispatcher_->Pump(1);
        return FrameNotReady;
    }
    if (option == 1) return FrameNotReady;

    // Skip ahead by the queue depth and cancel everything in flight below the restart point.
    skipping_ = true;
    // The state of the road is gathered one lock at a time before the skip is worked out. Neither
    // the dispatcher nor completed_ is consulted while the dispatch lock is held.
    unsigned lowestInFlight = 0, inFlight = 0, lowestCompleted = 0, completedCount = 0;
    if (dispatcher_->GetLowestOrderedPlayListFrameIndex(&lowestInFlight) != Success) lowestInFlight = 0;
    dispatcher_->GetAsyncRenderListCount(&inFlight);
    {
        std::lock_guard<std::mutex> c(completedMutex_);
        completedCount = unsigned(completed_.size());
        if (!completed_.empty()) lowestCompleted = completed_.begin()->first;
    }
    unsigned restart = 0, depth = 0;
    {
        std::lock_guard<std::mutex> d(dispatchMutex_);
        // Jumps from the next frame to be dispatched, not from the one asked for, so no frame
        // already ordered is ordered again. With 20 next and a distance of 8, rendering goes on at
        // 28 and frames 20 to 27 are left out.
        restartPoint_ = nextDispatchFrame_ + skipDistance_;
        nextDispatchFrame_ = restartPoint_;
        restart = restartPoint_;
        depth = queueDepth_;
        // A road that still held frames loses them all to the cancel below and is refilled to its
        // full depth. An empty one gets a single dispatch. The number added has to match the pump
        // that follows.
        pendingDispatches_ += (inFlight || completedCount) ? depth : 1;
    }
    if (inFlight || completedCount) {
        // Starts at the lower of the first frame in flight and the first one completed; a 0 from
        // the dispatcher counts as no answer. With 14 in flight, 12 completed and a restart at 28,
        // frames 12 to 27 are canceled.
        const unsigned low = (lowestInFlight == 0 || (completedCount && lowestInFlight >= lowestCompleted))
                                 ? lowestCompleted
                                 : lowestInFlight;
        std::set<unsigned> frames;
        for (unsigned f = low; f < restart; ++f) frames.insert(f);
        if (QueueCancelSetOnRenderPipelineCancelManager(frames) == Success) PumpRenderPipelineCancelManager(1);
        dispatcher_->Pump(depth);
    } else {
        dispatcher_->Pump(1);
    }
    return FrameNotReady;
}

unsigned QBMediaPlayerRendererVisual::RefillCountLocked(unsigned frame)
{
    // The dispatch lock must be held. Frames up to the one shown no longer count as ahead, and
    // what is missing from the queue depth is returned. With a depth of 8, five frames dispatched
    // beyond the one shown and one pending, the answer is 2. Those two are already added to
    // pendingDispatches_, so the caller must pump exactly that many, after releasing the lock.
    passedOver_.erase(passedOver_.begin(), passedOver_.upper_bound(frame));
    dispatched_.erase(dispatched_.begin(), dispatched_.upper_bound(frame));
    const std::size_t ahead = dispatched_.size() + pendingDispatches_;
    if (ahead >= queueDepth_) return 0;
    const auto n = unsigned(queueDepth_ - ahead);
    pendingDispatches_ += n;
    return n;
}

unsigned QBMediaPlayerRendererVisual::SetRealTimePace(bool paced)
{
    if (!valid_) return NotValid;
    if (IsStarted()) return 18;
    std::lock_guard<std::mutex> d(dispatchMutex_);
    paced_ = paced;
    return Success;
}

// Cancels all frames up to and including last, whether still rendering or already completed. With
// frame 7 the lowest in flight, 5 the lowest completed and last at 9, the set is 5 to 9.
void QBMediaPlayerRendererVisual::CancelUpTo(unsigned last)
{
    unsigned lowestInFlight = 0, inFlight = 0;
    if (dispatcher_->GetLowestOrderedPlayListFrameIndex(&lowestInFlight) != Success) lowestInFlight = 0;
    dispatcher_->GetAsyncRenderListCount(&inFlight);
    // Without a frame in flight the start lies just past the end, so if nothing is completed
    // either the call returns without queuing a cancel.
    unsigned low = inFlight ? lowestInFlight : last + 1;
    {
        std::lock_guard<std::mutex> c(completedMutex_);
        if (!completed_.empty()) low = std::min(low, completed_.begin()->first);
    }
    if (low > last) return;
    std::set<unsigned> frames;
    for (unsigned f = low; f <= last; ++f) frames.insert(f);
    if (QueueCancelSetOnRenderPipelineCancelManager(frames) == Success) PumpRenderPipelineCancelManager(1);
}

// Called for a frame that missed its time. It cancels everything up to that frame, takes load off
// the frames behind it, tells the pace about the delay and refills the road.
unsigned QBMediaPlayerRendererVisual::DropLateFrame(unsigned frame)
{
    if (!valid_) return NotValid;
    if (!IsStarted()) return RendererNotStarted;
    CancelUpTo(frame);
    std::set<unsigned> done, thinned;
    {
        // The completed frames behind the late one are copied out first, so that the completed
        // lock and the dispatch lock are never held together.
        std::lock_guard<std::mutex> c(completedMutex_);
        for (auto it = completed_.upper_bound(frame); it != completed_.end(); ++it) done.insert(it->first);
    }
    unsigned refill = 0;
    {
        std::lock_guard<std::mutex> d(dispatchMutex_);
        // Frames up to the dropped one will not be asked for; a later ask answers 35.
        skipping_ = true;
        restartPoint_ = std::max(restartPoint_, frame + 1);
        misses_ = 0;
        // The road had not even started on it: wake-ups not run yet go to frames after it.
        if (nextDispatchFrame_ <= frame) nextDispatchFrame_ = frame + 1;
        // Not the frame right after one that goes, but the one after that: one missing at a time.
        unsigned shed = nextDispatchFrame_;
        // With frame 10 late and 14 next, 14 is passed over and dispatch goes on at 15. With 11
        // next, 12 is passed over instead and 11 is still rendered, so that 10 and 11 do not both
        // go missing.
        if (shed == frame + 1 || passedOver_.count(shed - 1)) ++shed;
        if (shed < frameCount_) passedOver_.insert(shed);
        if (shed == nextDispatchFrame_) ++nextDispatchFrame_;
        // Only a frame dispatched after the last one counted tells something new: those already
        // in flight then were paced by the old estimate, and a stall that makes a run of them
        // late would otherwise count as a road many times slower.
        if (paced_ && frame >= paceMark_) {
            pace_.Late(framePeriodMs_);
            // Marks the next frame to be dispatched. With 15 next, frames 11 to 14 may come late
            // without changing the pace again, and 15 is the first that counts.
            paceMark_ = nextDispatchFrame_;
        }
        // Has to come before the refill count, which removes the entries up to the late frame, and
        // inside the lock, as it reads dispatched_ and adds to passedOver_.
        if (paced_) thinned = ThinBehindLateFrameLocked(frame, done);
        refill = RefillCountLocked(frame);
    }
    if (!thinned.empty() && QueueCancelSetOnRenderPipelineCancelManager(thinned) == Success)
        PumpRenderPipelineCancelManager(1);
    if (refill) dispatcher_->Pump(refill);
    return Success;
}

std::set<unsigned> QBMediaPlayerRendererVisual::ThinBehindLateFrameLocked(unsigned frame, const std::set<unsigned>& done)
{
    // With the next frame there already, the late one stalled on its own and the road keeps up.
    if (done.count(frame + 1) || !dispatched_.count(frame + 1)) return {};
    // Otherwise every frame still rendering behind it would come late too and go one after
    // another. Giving up every other one now leaves the road's time to the rest, which come in
    // time, and no two frames missing in a row.
    auto goes = [&](unsigned f) { return !dispatched_.count(f) || passedOver_.count(f) != 0; };
    // With 10 late and 11 to 16 rendering, 11 is kept because 10 goes, 12 is given up, 13 kept, 14
    // given up and 15 kept, and 16 stays as the last one. The result is 12 and 14.
    std::set<unsigned> thinned;
    bool previousShown = false;  // `frame` itself goes
    // The set cannot be empty here, as the check above has found frame + 1 in it.
    const unsigned last = *dispatched_.rbegin();
    for (unsigned f = frame + 1; f <= last; ++f) {
        if (goes(f)) {
            previousShown = false;
        } else if (done.count(f) || !previousShown || f == last || goes(f + 1)) {
            // Kept: finished already, after a frame that goes, or before one.
            previousShown = true;
        } else {
            // A thinned frame is noted in both sets: the returned one cancels its rendering,
            // passedOver_ makes a later ask answer 35 at once. It stays in dispatched_ and so
            // counts as ahead until playback has moved past it.
            thinned.insert(f);
            passedOver_.insert(f);
            previousShown = false;
        }
    }
    return thinned;
}

// Registers a signal for one frame and tells whether that frame is already there. Both happen
// under the lock that InsertCompletedImage takes, so a frame cannot arrive unnoticed in between. A
// stop request means that waiting is over, not that the frame exists: cancellation and shutdown
// raise it too. A new watch replaces the old one.
bool QBMediaPlayerRendererVisual::WatchCompletion(unsigned frame, std::stop_source ready)
{
    std::lock_guard<std::mutex> c(completedMutex_);
    watch_.emplace(frame, std::move(ready));
    return completed_.count(frame) != 0;
}

void QBMediaPlayerRendererVisual::EndCompletionWatch()
{
    std::lock_guard<std::mutex> c(completedMutex_);
    watch_.reset();
}

// Gives the dispatcher the next frame to render. It settles the frame number first, then the
// format, then has the playlist fill in the content. The number is used up even if a later step
// fails.
unsigned QBMediaPlayerRendererVisual::GetNextAsyncRenderInfoVisual(QBMediaPlayerPlayListRenderInfoVisual* info)
{
    if (!valid_) return NotValid;
    if (!info) return BadArgument;
    if (!IsStarted()) return RendererNotStarted;
    unsigned frame = 0;
    {
        std::lock_guard<std::mutex> d(dispatchMutex_);
        if (pendingDispatches_) --pendingDispatches_;
        // A late drop may have passed over a frame a step ahead.
        while (nextDispatchFrame_ < frameCount_ && passedOver_.count(nextDispatchFrame_)) ++nextDispatchFrame_;
        // Taking the number and noting it as dispatched happen in one locked step, so two calls
        // cannot get the same frame. If the pace then asks for a skip of 1 after frame 20, frame
        // 21 is passed over and 22 is next.
        frame = nextDispatchFrame_++;
        dispatched_.insert(frame);
        if (paced_)
            for (unsigned n = pace_.NextSkip(framePeriodMs_); n && nextDispatchFrame_ < frameCount_; --n)
                passedOver_.insert(nextDispatchFrame_++);
    }
    Res resolution{};
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    {
        std::lock_guard<std::mutex> g(settingsMutex_);
        resolution = resolution_;
        cs = colorSpace_;
        bd = bitDepth_;
    }
    if (resolution == kResolutionAutomatic && GetAutodeterminedResolution(&resolution, true) != Success)
        resolution = QBMediaPlayerEnums::ResolutionHalf;
    info->SetColorSpace(cs);
    info->SetBitDepth(bd);
    info->SetResolution(resolution);
    // Taken only now that the dispatch lock is free. StartUpAsync takes the dispatch lock while
    // holding the playlist lock, so taking them here the other way round could deadlock.
    std::lock_guard<std::recursive_mutex> p(playlistMutex_);
    if (!playlist_) return Success;
    return playlist_->GetFrameIndexRenderInfo(frame, info);
}

unsigned QBMediaPlayerRendererVisual::QueueImporterManagerImportRequests(
    const std::vector<QBMediaPlayerRendererVisualImporter::ImportRequest>& requests)
{
    // This and the calls below pass work from one stage to another through the renderer that owns
    // them all. Queuing and pumping are separate steps: work is queued first and the stage is then
    // pumped, as the two image routers do.
    return importer_ ? importer_->QueueImportRequests(requests) : Unsupported;
}
unsigned QBMediaPlayerRendererVisual::QueueSolidColorGeneratorManagerGenerationRequests(
    const std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeSolidColor::RenderProperties>& requests)
{
    return solids_->QueueGenerationRequests(requests);
}
unsigned QBMediaPlayerRendererVisual::QueueTitleGeneratorManagerGenerationRequests(
    const std::vector<QBMediaPlayerPlayListRenderInfoVisualNodeTitle::RenderProperties>& requests)
{
    return titles_->QueueGenerationRequests(requests);
}
unsigned QBMediaPlayerRendererVisual::PumpImporterManager(unsigned n) { return importer_ ? importer_->Pump(n) : Success; }
unsigned QBMediaPlayerRendererVisual::PumpSolidColorGeneratorManager(unsigned n) { return solids_->Pump(n); }
unsigned QBMediaPlayerRendererVisual::PumpTitleGeneratorManager(unsigned n) { return titles_->Pump(n); }
unsigned QBMediaPlayerRendererVisual::QueueImageOnRenderPipelineImageOriginator(QBMediaPlayerImage* image)
{
    return originator_->QueueImage(image);
}
unsigned QBMediaPlayerRendererVisual::PumpRenderPipelineImageOriginator(unsigned n) { return originator_->Pump(n); }
unsigned QBMediaPlayerRendererVisual::QueueImageOnImageScaler(QBMediaPlayerImage* image) { return scaler_->QueueImage(image); }
unsigned QBMediaPlayerRendererVisual::PumpImageScaler(unsigned n) { return scaler_->Pump(n); }
unsigned QBMediaPlayerRendererVisual::QueueImageOnCompositorManager(QBMediaPlayerImage* image)
{
    return compositor_->QueueImage(image);
}
unsigned QBMediaPlayerRendererVisual::PumpCompositorManager(unsigned n) { return compositor_->Pump(n); }
unsigned QBMediaPlayerRendererVisual::QueueImageSetOnFinisherManager(unsigned frame, QBMediaPlayerImageSetAsyncPipeline* set)
{
    return finisher_->QueueImageSet(frame, set);
}
unsigned QBMediaPlayerRendererVisual::PumpFinisherManager(unsigned n) { return finisher_->Pump(n); }
unsigned QBMediaPlayerRendererVisual::QueueCancelSetOnRenderPipelineCancelManager(const std::set<unsigned>& frames)
{
    return cancel_->QueueCancelSet(frames);
}
unsigned QBMediaPlayerRendererVisual::PumpRenderPipelineCancelManager(unsigned n) { return cancel_->Pump(n); }

// Hands a single frame to the cancel manager and pumps it once. The call does not wait for the
// cancel to be carried out.
unsigned QBMediaPlayerRendererVisual::CancelFrameAsync(unsigned frame)
{
    if (unsigned s = QueueCancelSetOnRenderPipelineCancelManager({frame})) return s;
    return PumpRenderPipelineCancelManager(1);
}

unsigned QBMediaPlayerRendererVisual::GetRenderInfoVisualNodeImageInfo(const std::string& guid, unsigned* frame,
                                                                       std::vector<QBMediaPlayerPlayListEntryEffect*>* effects,
                                                                       double* sx, double* sy)
{
    return dispatcher_->GetRenderInfoVisualNodeImageInfo(guid, frame, effects, sx, sy);
}
unsigned QBMediaPlayerRendererVisual::GetPartialCopyOfRenderInfoVisualForCompositing(unsigned frame,
                                                                                     QBMediaPlayerPlayListRenderInfoVisual* info)
{
    return dispatcher_->GetPartialCopyOfRenderInfoVisualForCompositing(frame, info);
}
unsigned QBMediaPlayerRendererVisual::PullRenderInfoVisual(unsigned frame, QBMediaPlayerPlayListRenderInfoVisual** info)
{
    return dispatcher_->PullRenderInfoVisual(frame, info);
}

// First junction for a source image: with effects it goes to the effect manager, without any
// straight on to ImageRouterB. A null image or one that is not of the asynchronous kind is
// refused, as the cast then gives null.
unsigned QBMediaPlayerRendererVisual::ImageRouterA(QBMediaPlayerImage* image)
{
    auto* pipeline = dynamic_cast<QBMediaPlayerImageAsyncPipeline*>(image);
    if (!pipeline) return BadArgument;
    std::vector<QBMediaPlayerPlayListEntryEffect*> effects;
    pipeline->GetEffectVector(&effects);
    if (effects.empty()) return ImageRouterB(image);
    if (unsigned s = effects_->QueueImage(image)) return s;
    return effects_->Pump(1);
}

unsigned QBMediaPlayerRendererVisual::ImageRouterB(QBMediaPlayerImage* image)
{
    auto* pipeline = dynamic_cast<QBMediaPlayerImageAsyncPipeline*>(image);
    if (!pipeline) return BadArgument;
    double sx = 1, sy = 1;
    pipeline->GetScalingFactors(&sx, &sy);
    // Scaling factors are computed values, so they are compared with 1 within a small tolerance.
    // An image with both factors at 1 skips the scaler and goes to the compositor; 0.5 in either
    // direction sends it to the scaler.
    auto unit = [](double v) { return std::fabs(v - 1.0) < 0.000000001; };
    if (unit(sx) && unit(sy)) {
        if (unsigned s = compositor_->QueueImage(image)) return s;
        return compositor_->Pump(1);
    }
    if (unsigned s = scaler_->QueueImage(image)) return s;
    return scaler_->Pump(1);
}

unsigned QBMediaPlayerRendererVisual::InsertCompletedImage(unsigned frame, QBMediaPlayerImageSetAsyncPipeline* set)
{
    if (!set) return BadArgument;
    QBMediaPlayerOSUtilities::Time made = 0, now = 0;
    set->GetTime(&made);
    QBMediaPlayerOSUtilities::GetTime(&now);
    // The time runs from the moment stored in the set until now and feeds the same queue as the
    // synchronous road. The clamp keeps a negative or very large difference from wrapping in the
    // 32-bit value.
    AddRenderSpeedToRenderSpeedQueue(std::uint32_t(std::clamp<long long>(now - made, 0, 0xFFFFFFFFll)));
    std::lock_guard<std::mutex> c(completedMutex_);
    // On success completed_ owns the set and it is deleted when the frame is fetched, canceled or
    // cleared at shutdown. If the frame is already there the call fails and the set stays with the
    // caller.
    if (!completed_.emplace(frame, set).second) return Failed;
    // Signaled after the frame is in the map and under the same lock, so a waiter that wakes up
    // and asks for it will find it there.
    if (watch_ && frame == watch_->first) watch_->second.request_stop();
    return Success;
}

// Removes the given frames from every stage and from the finished ones. Most stages know their
// work by GUID and not by frame number, so the sets of both are passed to where they are needed.
unsigned QBMediaPlayerRendererVisual::Cancel(const std::set<unsigned>& frames)
{
    if (!valid_) return NotValid;
    std::set<std::string> guids;
    // Must come first: it fills in the GUIDs belonging to the frames, and with an empty set the
    // source stages would have nothing to look for.
    dispatcher_->InitiateCancel(frames, &guids);
    if (importer_) importer_->Cancel(guids);
    solids_->Cancel(guids);
    titles_->Cancel(guids);
    originator_->Cancel(guids);
    scaler_->Cancel(guids);
    effects_->Cancel(guids);
    compositor_->Cancel(frames, guids);
    finisher_->Cancel(frames);
    // The completed frames come last, so that one finished while the stages were being canceled is
    // caught here as well.
    std::lock_guard<std::mutex> c(completedMutex_);
    // A canceled frame will not be completed, so its waiter is released now instead of waiting in
    // vain.
    if (watch_ && frames.count(watch_->first)) watch_->second.request_stop();
    for (unsigned f : frames)
        if (auto it = completed_.find(f); it != completed_.end()) {
            images_.ReleaseImages(it->second);
            delete it->second;
            completed_.erase(it);
        }
    return Success;
}
