/*
 * Turns a requested time or frame number into a QImage by grabbing one BGRA frame from the source
 * and copying it row by row. The last good frame is kept, so asking for the same frame again does
 * not decode it twice.
 */
#include "app/import/SourceFrameMovie.h"

#include <cmath>
#include <cstring>

#include "libs/runtime/FourCC.h"
#include "libs/sources/QBMediaSource.h"

namespace qb {

SourceFrameMovie::SourceFrameMovie(std::unique_ptr<sources::QBMediaSource> source, std::filesystem::path path,
                                   std::int64_t frames, double rate)
    : source_(std::move(source)), path_(std::move(path)), frames_(frames), rate_(rate) {}

SourceFrameMovie::~SourceFrameMovie() = default;

QImage SourceFrameMovie::frameAtTime(double seconds) {
    if (!(rate_ > 0) || !std::isfinite(seconds) || seconds < 0) return frame(0);
    // A frame time computed from its number may land a hair below it.
    return frame(std::int64_t(std::floor(seconds * rate_ + 1e-6)));
}

QImage SourceFrameMovie::frame(std::int64_t n) {
    if (n < 0 || n >= frames_ || n > std::int64_t(UINT32_MAX)) return {};
    // -1 marks an empty cache; the range check has already turned negative numbers away, so it
    // never matches here.
    if (n == cachedFrame_) return cached_;
    const auto grabbed = source_->firstFrameOf(path_, qb::runtime::kBGRA, std::uint32_t(n));
    if (!grabbed || !grabbed->isPixelFormat(qb::runtime::kBGRA) || grabbed->width() == 0 || grabbed->height() == 0)
        return {};
    const std::uint32_t w = grabbed->width(), h = grabbed->height(), pitch = grabbed->rowSize();
    const auto& bytes = grabbed->imageData();
    // Rows may be padded: 1920 pixels need a pitch of at least 7680 bytes, and more is accepted.
    // Short data is refused before the copy could read past its end.
    if (pitch < 4 * w || bytes.size() < std::size_t(pitch) * h) return {};
    // BGRA bytes are the 32-bit 0xAARRGGBB pixels of a little-endian machine.
    QImage image(int(w), int(h), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < h; ++y) std::memcpy(image.scanLine(int(y)), bytes.data() + std::size_t(y) * pitch, 4 * w);
    cachedFrame_ = n;
    cached_ = image;
    return image;
}

}  // namespace qb
