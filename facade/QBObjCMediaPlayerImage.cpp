/*
 * Turns an engine picture from BGRA to RGBA inside its own buffer and wraps it for reading.
 * CreateFromBGRA queries the engine image, refuses what it cannot reorder, swaps the bytes and
 * then keeps the image. An image refused on the way is destroyed with the by-value argument.
 */
#include "facade/QBObjCMediaPlayerImage.h"

#include "engine/foundation/QBMediaPlayerImage.h"

#include <utility>

// Defaulted here because the header only forward-declares QBMediaPlayerImage, and unique_ptr needs
// the full class to delete it.
QBObjCMediaPlayerImage::~QBObjCMediaPlayerImage() = default;

void QBObjCMediaPlayerImage::SwapBGRAToRGBA(std::uint8_t* pixels, unsigned width, unsigned height, std::size_t pitch)
{
    if (!pixels) return;
    for (unsigned y = 0; y < height; ++y) {
        std::uint8_t* p = pixels + std::size_t(y) * pitch;
        for (unsigned x = 0; x < width; ++x, p += 4) std::swap(p[0], p[2]);
    }
}

std::unique_ptr<QBObjCMediaPlayerImage> QBObjCMediaPlayerImage::CreateFromBGRA(std::unique_ptr<QBMediaPlayerImage> image)
{
    if (!image) return nullptr;
    unsigned width = 0, height = 0, pitch = 0, alpha = 0;
    void* pixels = nullptr;
    unsigned long long size = 0;
    QBMediaPlayerEnums::ColorSpace cs{};
    QBMediaPlayerEnums::BitDepth bd{};
    if (image->GetDimensions(&width, &height) != 0 || image->GetPitch(&pitch) != 0 ||
        image->GetPixelsPtr(&pixels, &size) != 0 || image->GetColorSpace(&cs) != 0 || image->GetBitDepth(&bd) != 0 ||
        image->GetNumAC(&alpha) != 0)
        return nullptr;
    // Only four bytes a pixel in blue, green, red, alpha order can be reordered in place.
    if (cs != QBMediaPlayerEnums::ColorSpaceBGRA || bd != QBMediaPlayerEnums::BitDepth8 || alpha != 1) return nullptr;
    // An image without pixels is what the engine leaves when it rendered nothing.
    if (!pixels || width == 0 || height == 0 || pitch < 4ull * width ||
        size < (unsigned long long)(height - 1) * pitch + 4ull * width)
        return nullptr;
    // The last row needs no padding: 2 x 2 pixels at pitch 12 pass with 12 + 8 = 20 bytes.
    // make_unique could not reach the private constructor.
    std::unique_ptr<QBObjCMediaPlayerImage> out(new QBObjCMediaPlayerImage());
    out->width_ = width;
    out->height_ = height;
    out->pitch_ = pitch;
    out->pixels_ = static_cast<std::uint8_t*>(pixels);
    SwapBGRAToRGBA(out->pixels_, width, height, pitch);
    // pixels_ points into this image's buffer, so the image must live as long as the wrapper.
    out->image_ = std::move(image);
    return out;
}
