/*
 * Wraps one engine player behind calls that return an int status. Instance calls check that a
 * player exists, then hand the request on and pass back the engine's status. Calls that attach an
 * output, control or playlist first borrow the raw engine object from its wrapper through
 * getCPPObject, offer it to the engine, and keep a shared reference to the wrapper only once the
 * engine has accepted, so the raw pointer stays good while attached. The picture calls are static
 * and need no player: they have the engine render BGRA into a fresh image and return it wrapped,
 * with null for failure.
 */
#include "facade/QBObjCMediaPlayer.h"

#include "engine/foundation/QBMediaPlayerEnums.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playback/QBMediaPlayer.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerImage.h"
#include "facade/QBObjCMediaPlayerImporterUserData.h"
#include "facade/QBObjCMediaPlayerPlayList.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <new>
#include <utility>

using namespace QBMediaPlayerStatus;
using Enums = QBMediaPlayerEnums;

QBObjCMediaPlayer::QBObjCMediaPlayer()
{
    // A failed allocation, which nothrow turns into null, and a player that reports itself invalid
    // both leave mediaPlayer_ empty; in the second case the local pointer deletes the player. The
    // constructor reports neither, so the caller learns of it from the NotValid that later
    // instance calls return.
    std::unique_ptr<QBMediaPlayer> player(new (std::nothrow) QBMediaPlayer());
    if (player && player->IsValid()) mediaPlayer_ = std::move(player);
}

// Defined here because the header only forward-declares QBMediaPlayer, and deleting one through
// the unique_ptr needs the full type.
QBObjCMediaPlayer::~QBObjCMediaPlayer()
{
    // Without a player there is nothing to detach: the add calls refuse in that state, so
    // controls_ is empty.
    if (mediaPlayer_) {
        // A control that outlives this wrapper must not keep pointing at the deleted player.
        for (auto& [key, control] : controls_) {
            // Starts at null for each control, so one that lends nothing is skipped instead of
            // removing the previous control again. The removal's status is dropped because a
            // destructor cannot return it, and controls_ itself stays unchanged while the loop
            // walks it.
            QBMediaPlayerPlayListUIControl* lent = nullptr;
            if (control->getCPPObject(&lent) == 0 && lent) mediaPlayer_->RemovePlayListUIControl(lent);
        }
    }
    // The player stops playback and its drawing threads before the outputs they use go.
    mediaPlayer_.reset();
}

// Supplies the whole body of a forwarder, both returns included, so nothing placed after it would
// run. The argument is pasted behind the arrow and must be a complete call on the engine player;
// commas inside its parentheses do not split the macro argument.
#define QB_FORWARD(call)                      \
    if (!mediaPlayer_) return int(NotValid); \
    return int(mediaPlayer_->call);

int QBObjCMediaPlayer::setPlaySpeed(int speed) { QB_FORWARD(SetPlaySpeed(speed)) }
int QBObjCMediaPlayer::getPlaySpeed(int* speed) { QB_FORWARD(GetPlaySpeed(speed)) }
// Written out instead of using QB_FORWARD because the engine hands back a record of counts here,
// not a status. The null check therefore has to be made here, and success is a plain 0. On failure
// the caller's variable is left untouched.
int QBObjCMediaPlayer::getDroppedFrameCount(unsigned* count)
{
    if (!mediaPlayer_) return int(NotValid);
    if (!count) return int(BadArgument);
    *count = mediaPlayer_->GetPresentationCounts().skipped;
    return 0;
}
int QBObjCMediaPlayer::getPlayListRate(unsigned* rate, unsigned* scale) { QB_FORWARD(GetPlayListRateAndScale(rate, scale)) }
int QBObjCMediaPlayer::getPlayListFrameWidth(unsigned* width, unsigned* height)
{
    QB_FORWARD(GetPlayListFrameDimensions(width, height))
}
int QBObjCMediaPlayer::setNormalizedPlayHeadLocation(double location)
{
    QB_FORWARD(SetNormalizedPlayHeadLocation(location, true))
}
// The cast does no range check, so a number that names no loop type is passed on to the engine as
// it is.
int QBObjCMediaPlayer::setLoopType(int type) { QB_FORWARD(SetLoopType(QBMediaPlayer::QBMediaPlayerLoopType(type))) }
int QBObjCMediaPlayer::setResolution(int resolution) { QB_FORWARD(SetResolution(Enums::Resolution(resolution))) }
int QBObjCMediaPlayer::setAsyncRenderPipelineQueueDepth(unsigned depth) { QB_FORWARD(SetAsyncRenderPipelineQueueDepth(depth)) }
int QBObjCMediaPlayer::setAsyncFailureCancelThreshold(unsigned misses) { QB_FORWARD(SetAsyncFailureCancelThreshold(misses)) }
int QBObjCMediaPlayer::setImageManagerTargetImageQuantity(unsigned quantity)
{
    QB_FORWARD(SetImageManagerTargetImageQuantity(quantity))
}
int QBObjCMediaPlayer::getRecommendedImageManagerTargetImageQuantity(unsigned* quantity)
{
    QB_FORWARD(GetRecommendedImageManagerTargetImageQuantity(quantity))
}
int QBObjCMediaPlayer::prepareTitles() { QB_FORWARD(PrepareTitles()) }
int QBObjCMediaPlayer::clearTitles() { QB_FORWARD(ClearTitles()) }
int QBObjCMediaPlayer::setMaxPrerenderedTitles(unsigned count) { QB_FORWARD(SetMaxPrerenderedTitles(count)) }
int QBObjCMediaPlayer::getMaxPrerenderedTitles(unsigned* count) { QB_FORWARD(GetMaxPrerenderedTitles(count)) }
int QBObjCMediaPlayer::refreshVideo() { QB_FORWARD(RefreshVideo(true)) }
int QBObjCMediaPlayer::refreshAudio() { QB_FORWARD(RefreshAudio(true)) }
int QBObjCMediaPlayer::clearVideo() { QB_FORWARD(ClearVideo()) }
int QBObjCMediaPlayer::closeAllFiles() { QB_FORWARD(CloseAllFiles()) }
int QBObjCMediaPlayer::flushAvailableImages() { QB_FORWARD(FlushAvailableImages()) }
int QBObjCMediaPlayer::removeAllNormalizedPlayHeadLocationNotificationRequests()
{
    QB_FORWARD(RemoveAllNormalizedPlayHeadLocationNotificationRequests())
}
int QBObjCMediaPlayer::removeAllFrameIndexPlayHeadLocationNotificationRequests()
{
    QB_FORWARD(RemoveAllFrameIndexPlayHeadLocationNotificationRequests())
}
int QBObjCMediaPlayer::removeAllPlaybackStoppedInternallyNotificationRequests()
{
    QB_FORWARD(RemoveAllPlaybackStoppedInternallyNotificationRequests())
}
int QBObjCMediaPlayer::clearTitle(const std::string& title) { QB_FORWARD(ClearTitle(title)) }
int QBObjCMediaPlayer::getNormalizedR(double* r, double* g, double* b, double x, double y, unsigned side,
                                      int renderType, bool linearDecodeHint)
{
    // The order changes on the way: the point, side and render type go first and the three outputs
    // after them. The render type becomes unsigned, so -1 would arrive as 4294967295.
    QB_FORWARD(GetNormalizedRGB(x, y, side, std::uint32_t(renderType), r, g, b, linearDecodeHint))
}

// The temporary record goes when the call returns; the player keeps its own copy.
#define QB_REQUEST(Record, kind, call)        \
    if (!mediaPlayer_) return int(NotValid); \
    if (!target) return int(BadArgument);    \
    const Record record(std::move(target), kind); \
    return int(mediaPlayer_->call(record));

// The target is moved into the record, so the parameter is empty by the time the engine is called.
// The wrapper keeps no list of targets of its own.
int QBObjCMediaPlayer::addNormalizedPlayHeadLocationNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_double_Procedure, GlobalCallerNormalizedPlayListLocation,
               AddNormalizedPlayHeadLocationNotificationRequest)
}
int QBObjCMediaPlayer::removeNormalizedPlayHeadLocationNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    // Builds a new record from the target instead of looking up the one made when it was added.
    // The record type and kind must therefore stay the same pair as in the matching add call;
    // change them together.
    QB_REQUEST(GlobalCallerCallType_double_Procedure, GlobalCallerNormalizedPlayListLocation,
               RemoveNormalizedPlayHeadLocationNotificationRequest)
}
int QBObjCMediaPlayer::addFrameIndexPlayHeadLocationNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_uint32_t_Procedure, GlobalCallerFrameIndexPlayListLocation,
               AddFrameIndexPlayHeadLocationNotificationRequest)
}
int QBObjCMediaPlayer::removeFrameIndexPlayHeadLocationNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallType_uint32_t_Procedure, GlobalCallerFrameIndexPlayListLocation,
               RemoveFrameIndexPlayHeadLocationNotificationRequest)
}
int QBObjCMediaPlayer::addPlaybackStoppedInternallyNotificationRequest(std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallTypeProcedure, GlobalCallerPlayBackStoppedInternally,
               AddPlaybackStoppedInternallyNotificationRequest)
}
int QBObjCMediaPlayer::removePlaybackStoppedInternallyNotificationRequest(
    std::shared_ptr<GlobalCallerCallTarget> target)
{
    QB_REQUEST(GlobalCallerCallTypeProcedure, GlobalCallerPlayBackStoppedInternally,
               RemovePlaybackStoppedInternallyNotificationRequest)
}

// ---- Outputs and controls ----

int QBObjCMediaPlayer::addMediaPlayerVisualizer(std::shared_ptr<QBObjCMediaPlayerVisualizer> visualizer)
{
    if (!mediaPlayer_) return int(NotValid);
    if (!visualizer) return int(BadArgument);
    QBMediaPlayerVisualizer* lent = nullptr;
    // Any nonzero status from the lender ends the call before the engine is touched, so a wrapper
    // with nothing to lend leaves both the engine and visualizers_ as they were.
    if (const int s = visualizer->getCPPObject(&lent)) return s;
    if (const unsigned s = mediaPlayer_->AddMediaPlayerVisualizer(lent)) return int(s);
    // Moving only casts here; the pointer is emptied inside the assignment, after get() has
    // produced the key. Adding the same wrapper again lands on the same key, so it is held once
    // and a single removal lets it go.
    visualizers_[visualizer.get()] = std::move(visualizer);
    return int(Success);
}

int QBObjCMediaPlayer::removeMediaPlayerVisualizer(const std::shared_ptr<QBObjCMediaPlayerVisualizer>& visualizer)
{
    if (!mediaPlayer_) return int(NotValid);
    if (!visualizer) return int(BadArgument);
    QBMediaPlayerVisualizer* lent = nullptr;
    if (const int s = visualizer->getCPPObject(&lent)) return s;
    // A refusal by the engine returns before the erase, so a visualizer that may still be drawn
    // into stays held.
    if (const unsigned s = mediaPlayer_->RemoveMediaPlayerVisualizer(lent)) return int(s);
    // Let go only after the engine stopped drawing into it.
    visualizers_.erase(visualizer.get());
    return int(Success);
}

int QBObjCMediaPlayer::addPlayListUIControlOpenGL(std::shared_ptr<QBObjCMediaPlayerPlayListUIControlLender> control)
{
    if (!mediaPlayer_) return int(NotValid);
    if (!control) return int(BadArgument);
    QBMediaPlayerPlayListUIControl* lent = nullptr;
    if (const int s = control->getCPPObject(&lent)) return s;
    if (const unsigned s = mediaPlayer_->AddPlayListUIControl(lent)) return int(s);
    // A lender may answer success yet leave the pointer null. Such a control is not kept, as there
    // is no engine object whose life needs guarding.
    if (lent) controls_[control.get()] = std::move(control);
    return int(Success);
}

int QBObjCMediaPlayer::removePlayListUIControlOpenGL(
    const std::shared_ptr<QBObjCMediaPlayerPlayListUIControlLender>& control)
{
    if (!mediaPlayer_) return int(NotValid);
    if (!control) return int(BadArgument);
    QBMediaPlayerPlayListUIControl* lent = nullptr;
    if (const int s = control->getCPPObject(&lent)) return s;
    if (const unsigned s = mediaPlayer_->RemovePlayListUIControl(lent)) return int(s);
    // Erasing by key does nothing when the control was never added, so no separate lookup is
    // needed.
    controls_.erase(control.get());
    return int(Success);
}

int QBObjCMediaPlayer::setMediaPlayerAudiblizer(std::shared_ptr<QBObjCMediaPlayerAudiblizer> audiblizer)
{
    if (!mediaPlayer_) return int(NotValid);
    QBMediaPlayerAudiblizer* lent = nullptr;
    // With a null wrapper the lending step is skipped and lent stays null, which is what tells the
    // engine to detach. A non-null wrapper that holds no output returns its own NotValid instead,
    // the same number as for a missing player.
    if (audiblizer) {
        if (const int s = audiblizer->getCPPObject(&lent)) return s;
    }
    if (const unsigned s = mediaPlayer_->SetMediaPlayerAudiblizer(lent)) return int(s);
    // This assignment may drop the last reference to the previous output and delete it, so it must
    // come after the engine has switched. After a detach it leaves audiblizer_ empty.
    audiblizer_ = std::move(audiblizer);
    return int(Success);
}

int QBObjCMediaPlayer::setPlayList(std::shared_ptr<QBObjCMediaPlayerPlayList> playList)
{
    if (!mediaPlayer_) return int(NotValid);
    QBMediaPlayerPlayList* lent = nullptr;
    if (playList) {
        if (const int s = playList->getCPPObject(&lent)) return s;
    }
    // When the engine refuses, playList_ keeps the old playlist and the new reference is simply
    // dropped as the call returns.
    const int status = int(mediaPlayer_->SetPlayList(lent));
    // The previous one goes only once the engine has let go of it.
    if (status == 0) playList_ = std::move(playList);
    return status;
}

// ---- Statics ----

int QBObjCMediaPlayer::normalizedR(double r, double g, double b, double* wr, double* wg, double* wb)
{
    return int(QBMediaPlayer::GetWBFromNormalizedRGB(r, g, b, wr, wg, wb));
}

int QBObjCMediaPlayer::AcquireStatics() { return int(QBMediaPlayer::AcquireStatics()); }
int QBObjCMediaPlayer::ReleaseStatics() { return int(QBMediaPlayer::ReleaseStatics()); }

// ---- Pictures ----

namespace {

// The caller asks for RGBA at 8 bits; the engine makes BGRA, which the picture reorders in place.
bool acceptedFormat(int colorSpace, int bitDepth)
{
    // Both values must match. RGBA at another depth, or BGRA at 8 bits, is refused, and the
    // callers then return null before doing any other work.
    return colorSpace == int(Enums::ColorSpaceRGBA) && bitDepth == int(Enums::BitDepth8);
}

// Shared tail of the picture calls. The fill callback gets a borrowed pointer to an empty image
// and returns an engine status; anything but Success gives null, and the image is freed on the way
// out. On success ownership passes to the wrapper made by CreateFromBGRA.
template <class Fill>
std::unique_ptr<QBObjCMediaPlayerImage> picture(Fill fill)
{
    std::unique_ptr<QBMediaPlayerImage> image(new (std::nothrow) QBMediaPlayerImage());
    if (!image || fill(image.get()) != Success) return nullptr;
    return QBObjCMediaPlayerImage::CreateFromBGRA(std::move(image));
}

}  // namespace

std::unique_ptr<QBObjCMediaPlayerImage> QBObjCMediaPlayer::CreateThumbnailFromFile(const std::string& path,
                                                                                   unsigned frame, unsigned width,
                                                                                   unsigned height, int colorSpace,
                                                                                   int bitDepth)
{
    if (!acceptedFormat(colorSpace, bitDepth)) return nullptr;
    // Capturing by reference is fine because picture runs the callback before it returns, while
    // the arguments are still alive.
    return picture([&](QBMediaPlayerImage* image) {
        return QBMediaPlayerRendererVisual::GetThumbnail(path, frame, width, height, Enums::ColorSpaceBGRA,
                                                         Enums::BitDepth8, image);
    });
}

std::unique_ptr<QBObjCMediaPlayerImage> QBObjCMediaPlayer::CreateThumbnailFromFile(
    const std::string& path, unsigned frame, unsigned width, unsigned height, int colorSpace, int bitDepth,
    const QBObjCMediaPlayerImporterUserData* userData)
{
    // Null user data is a failure and does not fall back to the overload without it.
    if (!acceptedFormat(colorSpace, bitDepth) || !userData) return nullptr;
    QBMediaPlayerImporterUserData* lent = nullptr;
    if (userData->getCPPObject(&lent) != 0) return nullptr;
    return picture([&](QBMediaPlayerImage* image) {
        return QBMediaPlayerRendererVisual::GetThumbnail(path, frame, width, height, Enums::ColorSpaceBGRA,
                                                         Enums::BitDepth8, lent, image);
    });
}

std::unique_ptr<QBObjCMediaPlayerImage> QBObjCMediaPlayer::GetFrameFromPlayList(const QBObjCMediaPlayerPlayList* playList,
                                                                                unsigned frame, int colorSpace,
                                                                                int bitDepth, int renderType)
{
    if (!acceptedFormat(colorSpace, bitDepth) || !playList) return nullptr;
    QBMediaPlayerPlayList* lent = nullptr;
    // The borrowed playlist is used only until this call returns, and no reference is taken, so
    // the caller must keep the wrapper alive for that long.
    if (playList->getCPPObject(&lent) != 0) return nullptr;
    return picture([&](QBMediaPlayerImage* image) {
        return QBMediaPlayerRendererVisual::GetFrame(lent, frame, Enums::ColorSpaceBGRA, Enums::BitDepth8,
                                                     std::uint32_t(renderType), image);
    });
}

std::unique_ptr<QBObjCMediaPlayerImage> QBObjCMediaPlayer::GetSubframeFromPlayList(
    const QBObjCMediaPlayerPlayList* playList, double location, int colorSpace, int bitDepth, int renderType)
{
    if (!acceptedFormat(colorSpace, bitDepth) || !playList) return nullptr;
    QBMediaPlayerPlayList* lent = nullptr;
    if (playList->getCPPObject(&lent) != 0) return nullptr;
    // Outside 0..1 the engine renders nothing; the empty picture then gives null.
    return picture([&](QBMediaPlayerImage* image) {
        // The colour space and depth are fixed here too; the caller's values served only for the
        // check above.
        return QBMediaPlayerRendererVisual::GetSubframe(lent, location, Enums::ColorSpaceBGRA, Enums::BitDepth8,
                                                        std::uint32_t(renderType), image);
    });
}
