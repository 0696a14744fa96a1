#pragma once
// Resizes node images whose scaling factors are not 1 before they are composited: each is
// replaced by a new pool image of the scaled size that takes over its identity. Render quality
// 1 resamples with the display library's Lanczos scaler, 2 with its bilinear scaler.

#include "engine/render/QBMediaPlayerRenderStages.h"

#include <memory>

class QBMediaPlayerImage;
class QBMediaPlayerPlayListRenderInfoVisualSync;
class QBMediaPlayerRendererVisual;

namespace qb::display {
class CMemAlloc;
class CImageScalerConverterRGB32ToQuickTime;
class CBilinearScalerRGB32;
}  // namespace qb::display

class QBMediaPlayerImageScaler : public QBMediaPlayerImageStage {
public:
    // Any render quality other than 1 or 2 leaves the stage invalid.
    QBMediaPlayerImageScaler(QBMediaPlayerRendererVisual* renderer, unsigned renderQuality);
    ~QBMediaPlayerImageScaler() override;
    bool IsValid() override { return valid_ && QBMediaPlayerImageStage::IsValid(); }

    // Scales every node image of the record by its own factors times its node's. 1 invalid,
    // 2 null, a colour space or depth the scalers cannot read, or a scaled size that is 0, not
    // finite or too large; 5 when an image property cannot be read; else a pool failure.
    unsigned ScaleImagesSync(QBMediaPlayerPlayListRenderInfoVisualSync* info);

    // Scales one pool image by (sx, sy); on success `*image` is the scaled image (the old one
    // went back to the pool) or unchanged for factors within 1e-9 of 1.
    unsigned ScaleImage(QBMediaPlayerImage** image, double sx, double sy);

    // One road's allocator and scaler (each road keeps its own, with its worker pool).
    struct Scalers {
        explicit Scalers(unsigned quality);
        ~Scalers();
        std::unique_ptr<qb::display::CMemAlloc> allocator;
        std::unique_ptr<qb::display::CImageScalerConverterRGB32ToQuickTime> lanczos;
        std::unique_ptr<qb::display::CBilinearScalerRGB32> bilinear;
        bool valid = false;
    };

protected:
    // The asynchronous road: the image scaled by its own factors (the originator multiplied
    // the node's in), then queued on the compositor.
    unsigned Work(QBMediaPlayerImage** image) override;
    unsigned HandOn(QBMediaPlayerImage* image) override;
    void ThreadStarting() override;
    void ThreadStopping() override;

private:
    unsigned Scale(Scalers& scalers, QBMediaPlayerImage** image, double sx, double sy);

    unsigned quality_;
    std::unique_ptr<Scalers> sync_;
    std::unique_ptr<Scalers> thread_;  // made and freed by the stage thread
    bool valid_ = false;
};
