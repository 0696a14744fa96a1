/*
 * Replaces an image with a resampled pool image and hands the old one back, by two roads that meet
 * in Scale. On the synchronous road, ScaleImagesSync walks a record's nodes and calls ScaleImage,
 * which uses the scaler set built in the constructor. On the asynchronous road, ThreadStarting
 * builds a second set, Work scales with it and HandOn queues the result on the compositor. The two
 * sets share neither scaler nor allocator, so scaling takes no lock between the roads. Status 0
 * means success throughout, which is why calls are tested directly in conditions.
 */
#include "engine/render/QBMediaPlayerImageScaler.h"

#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerStatus.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "libs/display/BilinearScaler.h"
#include "libs/display/ImageScalerConverter.h"
#include "libs/display/MemAlloc.h"

#include <cmath>
#include <new>
#include <vector>

using namespace QBMediaPlayerStatus;

namespace {

// NaN fails both comparisons, so it is not taken for 1 and goes on to scaledSize, which refuses
// it.
bool trivial(double s) { return s > 0.999999999 && s < 1.000000001; }

// floor(n x s + 0.5) when that is a usable size (1 up to 2^31 - 1 pixels); the scalers take
// signed sizes.
bool scaledSize(unsigned n, double s, unsigned* out)
{
    // Halves round up: 3 pixels at 0.5 give floor(2.0) = 2, while 1 pixel at 0.4 gives floor(0.9)
    // = 0 and is refused.
    const double v = std::floor(double(n) * s + 0.5);
    if (!std::isfinite(v) || v < 1.0 || v > 2147483647.0) return false;
    *out = unsigned(v);
    return true;
}

}  // namespace

// At most one of the two scalers is made. An unknown quality or a failed allocation leaves both
// null and `valid` false, which callers must check before scaling.
QBMediaPlayerImageScaler::Scalers::Scalers(unsigned quality)
{
    allocator.reset(new (std::nothrow) qb::display::CMemAlloc());
    if (!allocator) return;
    if (quality == QBMediaPlayerRendererVisual::RenderQualityLanczos)
        lanczos.reset(new (std::nothrow) qb::display::CImageScalerConverterRGB32ToQuickTime(allocator.get()));
    else if (quality == QBMediaPlayerRendererVisual::RenderQualityBilinear)
        bilinear.reset(new (std::nothrow) qb::display::CBilinearScalerRGB32(allocator.get()));
    valid = lanczos || bilinear;
}

QBMediaPlayerImageScaler::Scalers::~Scalers()
{
    // The scalers borrow the allocator: they go first.
    lanczos.reset();
    bilinear.reset();
}

QBMediaPlayerImageScaler::QBMediaPlayerImageScaler(QBMediaPlayerRendererVisual* renderer, unsigned renderQuality)
    : QBMediaPlayerImageStage(renderer), quality_(renderQuality)
{
    sync_.reset(new (std::nothrow) Scalers(quality_));
    valid_ = renderer_ && sync_ && sync_->valid;
}

// Shut down here rather than in a base destructor: the overrides the stage relies on, and the
// scaler sets, exist only until this destructor ends.
QBMediaPlayerImageScaler::~QBMediaPlayerImageScaler() { ShutDownAsync(true); }

void QBMediaPlayerImageScaler::ThreadStarting() { thread_.reset(new (std::nothrow) Scalers(quality_)); }

void QBMediaPlayerImageScaler::ThreadStopping() { thread_.reset(); }

unsigned QBMediaPlayerImageScaler::Work(QBMediaPlayerImage** image)
{
    if (!thread_ || !thread_->valid) return Failed;
    double sx = 1, sy = 1;
    if ((*image)->GetScalingFactors(&sx, &sy)) return Failed;
    return Scale(*thread_, image, sx, sy);
}

// The compositor is pumped only once the image is queued; a queueing failure is returned without a
// pump.
unsigned QBMediaPlayerImageScaler::HandOn(QBMediaPlayerImage* image)
{
    if (unsigned s = renderer_->QueueImageOnCompositorManager(image)) return s;
    renderer_->PumpCompositorManager(1);
    return Success;
}

unsigned QBMediaPlayerImageScaler::ScaleImage(QBMediaPlayerImage** image, double sx, double sy)
{
    if (!valid_) return NotValid;
    return Scale(*sync_, image, sx, sy);
}

// Requires a valid scaler set. On any failure `*image` still points to the input, which has not
// been released.
unsigned QBMediaPlayerImageScaler::Scale(Scalers& scalers, QBMediaPlayerImage** image, double sx, double sy)
{
    if (!image || !*image) return BadArgument;
    // Both factors must be close to 1: 1.0 by 0.5 is still resampled.
    if (trivial(sx) && trivial(sy)) return Success;
    QBMediaPlayerImage* in = *image;
    unsigned w = 0, h = 0, ac = 0, colour = 0, datum = 0;
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    void* pixels = nullptr;
    unsigned long long bytes = 0;
    if (in->GetWidth(&w) || in->GetHeight(&h) || in->GetColorSpace(&cs) || in->GetBitDepth(&bd) || in->GetNumAC(&ac) ||
        in->GetPixelsPtr(&pixels, &bytes) || !pixels)
        return Failed;
    if (QBMediaPlayerImage::GetNumberOfColorChannelsInColorSpace(cs, &colour) ||
        QBMediaPlayerImage::GetDatumSizeForBitDepth(bd, &datum))
        return BadArgument;
    const bool fourBytes = cs == QBMediaPlayerEnums::ColorSpaceRGBA || cs == QBMediaPlayerEnums::ColorSpaceARGB ||
                           cs == QBMediaPlayerEnums::ColorSpaceBGRA || cs == QBMediaPlayerEnums::ColorSpaceABGR;
    // The scalers read and write four bytes a pixel: anything else would run past the rows.
    if (!fourBytes || bd != QBMediaPlayerEnums::BitDepth8 || colour + ac != 4) return BadArgument;
    unsigned ow = 0, oh = 0;
    // Widths stop at 536870911 because the row pitch, four times the width, is passed as an int:
    // 2147483644 still fits.
    if (w == 0 || h == 0 || w > 2147483647u / 4 || h > 2147483647u || !scaledSize(w, sx, &ow) ||
        !scaledSize(h, sy, &oh) || ow > 2147483647u / 4)
        return BadArgument;
    // Rows are read without padding, so 1920 by 1080 needs 8294400 bytes. The 4ull keeps the
    // product in 64 bits.
    if (bytes < 4ull * w * h) return Failed;

    QBMediaPlayerImage* out = nullptr;
    if (unsigned s = renderer_->AcquireAvailableImage(&out)) return s;
    // Every failure after the acquisition leaves through here, so the new image returns to the
    // pool and the status passes through.
    auto drop = [&](unsigned s) {
        renderer_->ReleaseImage(out);
        return s;
    };
    if (unsigned s = out->Alloc(ow, oh, cs, QBMediaPlayerEnums::BitDepth8, ac)) return drop(s);
    out->FillWithBlack();
    void* target = nullptr;
    if (out->GetPixelsPtr(&target, nullptr) || !target) return drop(Failed);
    const bool done =
        scalers.lanczos ? scalers.lanczos->ScaleToQuickTimeBGRA(pixels, int(w), int(h), int(w * 4), target, int(ow),
                                                                int(oh), int(ow * 4))
                        : scalers.bilinear->ScaleToBGRA(static_cast<const unsigned char*>(pixels), int(w), int(h), int(w * 4),
                                          static_cast<unsigned char*>(target), int(ow), int(oh), int(ow * 4), 0, 0);
    if (!done) return drop(Failed);
    // The identity is taken over before the input is released, since the pool may reuse that image
    // afterwards.
    if (unsigned s = out->AssumeIdentity(in)) return drop(s);
    renderer_->ReleaseImage(in);
    *image = out;
    return Success;
}

// Stops at the first failure; eyes scaled before it keep their new images.
unsigned QBMediaPlayerImageScaler::ScaleImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info)
{
    if (!valid_) return NotValid;
    if (!info) return BadArgument;
    if (!info->IsValid()) return NotValid;
    // The nodes are read under the record's lock, then worked on without it: the pool that lends
    // the images takes its own lock first and the record's second.
    std::vector<QBMediaPlayerPlayListRenderInfoVisualNode*> nodes;
    {
        std::lock_guard<std::mutex> g(info->Lock());
        nodes = info->NodesUnsynced();
    }
    for (auto* node : nodes) {
        auto* sync = dynamic_cast<QBMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(node);
        if (!sync) continue;
        // The addresses of the node's own pointers are used, so each scaled image lands directly
        // in the node.
        for (QBMediaPlayerImage** eye : {&sync->leftEyeImage, &sync->rightEyeImage}) {
            if (!*eye) continue;
            double sx = 1, sy = 1;
            if ((*eye)->GetScalingFactors(&sx, &sy)) return Failed;
            // The product decides: an image factor of 0.5 on a node scaled by 2 gives 1, and that
            // axis keeps its size.
            if (unsigned s = ScaleImage(eye, sx * node->scaleX, sy * node->scaleY)) return s;
        }
    }
    return Success;
}
