#pragma once
// The last process of a conversion pipe: it consumes what the writer passes on, keeps the last
// frame for progress and thumbnails, tells its delegate (the pipe) about frames and ends, and
// keeps the writer's ConversionResult. TranscodeStatus is the snapshot it hands out.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "codec/QBHDCodec.h"
#include "libs/common/Value.h"
#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/runtime/videoFrame.h"

namespace qb::transcode {

class QBPipeStatusBuffer;

// Calls made on the status buffer's thread, outside its lock, with the buffer as argument.
class PipeStatusDelegate {
public:
    virtual ~PipeStatusDelegate() = default;
    virtual void renderPipeDidInputFrame(QBPipeStatusBuffer&) {}
    virtual void renderPipeDidInputEndStream(QBPipeStatusBuffer&) {}
    virtual void renderPipeDidInputEndPipe(QBPipeStatusBuffer&) {}
    virtual void renderPipeDidInputEndInit(QBPipeStatusBuffer&) {}
};

class TranscodeStatus {
public:
    TranscodeStatus(std::int32_t frame, std::uint32_t completed, bool eos)
        : frameNumber_(frame), EOS_(eos), percentComplete_(completed) {}
    std::int32_t frameNumber() const { return frameNumber_; }
    std::uint32_t percentComplete() const { return percentComplete_; }
    bool endOfStream() const { return EOS_; }

private:
    std::int32_t frameNumber_;
    bool EOS_;
    std::uint32_t percentComplete_;
};

class QBPipeStatusBuffer : public qb::runtime::CSPProc {
public:
    QBPipeStatusBuffer(qb::runtime::PipeIn input, PipeStatusDelegate* delegate);
    ~QBPipeStatusBuffer() override;

    TranscodeStatus getStatus() const;
    // The last frame's thumbnail (one eighth of its size), decoded from its codec sample; the
    // image owns its pixels. Empty before the first frame, for a frame without size or sample,
    // or when the decoder cannot make one.
    std::optional<qb::runtime::RgbaImage> lastEncodedImage();
    // The ConversionResult of the end-of-pipe message; empty before it (or when it had none).
    std::optional<qb::Value> conversionResult() const;

    void Run() override;

private:
    PipeStatusDelegate* delegate_;
    qb::runtime::PipeIn inChannel_;
    // Guards the last frame, its numbers, the result and the decoder: the status thread
    // replaces the frame while other threads ask for thumbnails.
    mutable std::mutex mutex_;
    std::uint32_t frameNumber_ = 0;
    std::uint32_t percentComplete_ = 0;
    bool EOS_ = false;
    std::shared_ptr<qb::runtime::videoFrame> vfIn_;
    QBHD_Decoder* decoder_ = nullptr;
    std::optional<qb::Value> conversionResult_;
};

// Re-lays `height` rows of a tightly packed thumbnail (`size` / `height` bytes each) into rows
// `pitch` bytes apart, zero-filled; a row longer than the pitch is cut at the pitch. Empty
// when the rows hold less than `minRowBytes`.
std::optional<std::vector<std::uint8_t>> padThumbnailRows(const std::uint8_t* data, std::size_t size,
                                                          std::uint32_t height, std::uint32_t pitch,
                                                          std::uint32_t minRowBytes);

}  // namespace qb::transcode
