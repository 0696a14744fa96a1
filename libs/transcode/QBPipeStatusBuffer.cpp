/*
 * Drains the end of a pipe and turns what it sees into a progress snapshot and a small RGBA
 * picture. Run stores the newest frame and its numbers under mutex_, then calls the delegate,
 * which may come back through getStatus, conversionResult or lastEncodedImage. A thumbnail goes
 * from the frame's codec sample through the decoder to rows of a fixed pitch, then to a BGRA frame
 * and at last to RGBA bytes. The end-of-pipe message stores the result, drops the frame and the
 * decoder, and ends Run.
 */
#include "libs/transcode/QBPipeStatusBuffer.h"

#include <algorithm>
#include <cstring>

#include "libs/runtime/RuntimeLog.h"

namespace qb::transcode {

using namespace qb::runtime;

QBPipeStatusBuffer::QBPipeStatusBuffer(PipeIn input, PipeStatusDelegate* delegate)
    : delegate_(delegate), inChannel_(input) {}

QBPipeStatusBuffer::~QBPipeStatusBuffer() {
    if (decoder_) QBHD_CloseDecoder(decoder_);
}

TranscodeStatus QBPipeStatusBuffer::getStatus() const {
    std::lock_guard lock(mutex_);
    return TranscodeStatus(static_cast<std::int32_t>(frameNumber_), percentComplete_, EOS_);
}

std::optional<qb::Value> QBPipeStatusBuffer::conversionResult() const {
    std::lock_guard lock(mutex_);
    return conversionResult_;
}

void QBPipeStatusBuffer::Run() {
    for (;;) {
        PipeMessagePtr message = inChannel_.read(*this);
        switch (message->messageTag()) {
        case kPipeFrame: {
            std::shared_ptr<videoFrame> frame = message->payload().share<videoFrame>();
            // The message is let go before the delegate runs; the shared pointer keeps the frame
            // alive.
            message.reset();
            if (!frame) break;  // audio is not reported
            {
                // The braces end the lock before the delegate call: mutex_ is not recursive, so a
                // delegate asking for the status or a thumbnail would otherwise deadlock.
                std::lock_guard lock(mutex_);
                frameNumber_ = frame->getFrameNumber();
                percentComplete_ = frame->completed();
                vfIn_ = std::move(frame);
            }
            if (delegate_) delegate_->renderPipeDidInputFrame(*this);
            break;
        }
        case kPipeEndVideo:
            {
                std::lock_guard lock(mutex_);
                EOS_ = true;
            }
            if (delegate_) delegate_->renderPipeDidInputEndStream(*this);
            runtimeLog("End video stream");
            break;
        case kPipeEndAudio:
            runtimeLog("End audio stream");
            break;
        case kPipeEnd: {
            runtimeLog("Pipe Status end pipe");
            {
                std::lock_guard lock(mutex_);
                // Stored before the delegate is told, so conversionResult() already answers inside
                // renderPipeDidInputEndPipe.
                conversionResult_.reset();
                if (const qb::Value* result = message->payload().get<qb::Value>(); result && result->isDictionary())
                    conversionResult_ = *result;
                // With the frame gone, lastEncodedImage returns before it could open another
                // decoder; the null pointer keeps the destructor from closing this one twice.
                vfIn_.reset();
                if (decoder_) QBHD_CloseDecoder(decoder_);
                decoder_ = nullptr;
            }
            if (delegate_) delegate_->renderPipeDidInputEndPipe(*this);
            return;
        }
        default:
            break;
        }
    }
}

std::optional<std::vector<std::uint8_t>> padThumbnailRows(const std::uint8_t* data, std::size_t size,
                                                          std::uint32_t height, std::uint32_t pitch,
                                                          std::uint32_t minRowBytes) {
    if (height == 0) return std::nullopt;
    // The row length follows from the byte count: 21600 bytes in 60 rows give 360 each.
    const std::size_t rowBytes = size / height;
    if (rowBytes < minRowBytes) return std::nullopt;
    const std::size_t copy = std::min<std::size_t>(rowBytes, pitch);
    // The row count is rounded up to a multiple of 8, so 60 rows get room for 64 and the last four
    // stay zero.
    std::vector<std::uint8_t> out(std::size_t{pitch} * ((height + 7) / 8 * 8), 0);
    for (std::uint32_t r = 0; r < height; ++r) std::memcpy(&out[r * std::size_t{pitch}], data + r * rowBytes, copy);
    return out;
}

std::optional<RgbaImage> QBPipeStatusBuffer::lastEncodedImage() {
    // Held through the whole decode, so Run can neither replace the frame nor close the decoder
    // meanwhile; it waits at its next message that needs the lock.
    std::lock_guard lock(mutex_);
    if (!vfIn_ || vfIn_->width() == 0 || vfIn_->height() == 0 || !vfIn_->getImage()) return std::nullopt;
    // The decoder is opened on the first request and kept for later ones; a failed open leaves
    // null, so the next request tries again.
    if (!decoder_ && QBHD_OpenDecoder(&decoder_, nullptr) != QBHD_ERR_NONE) {
        decoder_ = nullptr;
        return std::nullopt;
    }
    // Four bytes per pixel at one eighth of each side, rounded up: 1920x1080 gives 240 * 135 * 4 =
    // 129600.
    const std::size_t capacity =
        std::size_t{(vfIn_->width() + 7) / 8} * std::size_t{(vfIn_->height() + 7) / 8} * 4;
    std::vector<std::uint8_t> buffer(capacity);
    int width = 0, height = 0;
    std::size_t written = 0;
    if (QBHD_GetThumbnail(decoder_, vfIn_->getImage(), vfIn_->dataSize(), buffer.data(), buffer.size(), 0, &width,
                          &height, &written) != QBHD_ERR_NONE ||
        written == 0 || width <= 0 || height <= 0)
        return std::nullopt;

    const std::uint32_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    // Rows are rounded up to 64 bytes: 90 pixels take 360 bytes and get a pitch of 384, while 240
    // pixels take 960 and need no padding.
    const std::uint32_t pitch = (w * 4 + 63) / 64 * 64;
    if (written != std::size_t{h} * pitch) {
        auto padded = padThumbnailRows(buffer.data(), written, h, pitch, w * 4);
        if (!padded) return std::nullopt;
        buffer = std::move(*padded);
    }
    tVFInfo info;
    info.width = w;
    info.height = h;
    info.trackWidth = w;
    info.timeScale = 0;
    info.frameDuration = 0;
    videoFrame thumb(info);
    // The span covers h rows and leaves out the zero rows that padding may have added below them.
    thumb.addField(std::span(buffer.data(), std::size_t{pitch} * h), kDPX0, static_cast<std::int32_t>(pitch));
    if (!thumb.convertTo(kBGRA)) return std::nullopt;

    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(std::size_t{w} * h * 4);
    for (std::uint32_t r = 0; r < h; ++r) {
        const std::uint8_t* src = thumb.getImage() + std::size_t{r} * thumb.rowSize();
        std::uint8_t* dst = &image.pixels[std::size_t{r} * w * 4];
        for (std::uint32_t x = 0; x < w; ++x) {
            // Bytes 0 and 2 trade places, which turns BGRA into RGBA; the source steps by its own
            // row size, the result is tightly packed.
            dst[4 * x] = src[4 * x + 2];
            dst[4 * x + 1] = src[4 * x + 1];
            dst[4 * x + 2] = src[4 * x];
            dst[4 * x + 3] = src[4 * x + 3];
        }
    }
    return image;
}

}  // namespace qb::transcode
