#pragma once
// The frame-order queue of the JPEG decode stage: decoded stills come in numbered by their
// display time (index + 1) and leave in number order. A missing number is skipped once 4
// frames wait behind it, a larger gap once 7 do; at the end of the stream every frame still
// waiting leaves, in order.

#include <cstdint>
#include <memory>
#include <vector>

#include "libs/runtime/videoFrame.h"

namespace qb::jpg {

class JPEGDecoderWriter {
public:
    using Frames = std::vector<std::unique_ptr<qb::runtime::videoFrame>>;

    // Frames are forwarded from number start frame + 1 on.
    explicit JPEGDecoderWriter(std::int64_t startFrame);

    // Numbers and queues the frame; the frames that may now leave, in order.
    Frames writeFrame(std::unique_ptr<qb::runtime::videoFrame> frame);
    // Every frame still queued, in order.
    Frames endStream();

    std::uint32_t nextFrameToWrite() const { return nextFrameToWrite_; }
    std::size_t queued() const { return queue_.size(); }

private:
    std::uint32_t nextFrameToWrite_;
    Frames queue_;  // sorted by frame number
};

}  // namespace qb::jpg
