/*
 * Numbers each frame from its display time, inserts it into a sorted queue and releases the front
 * of the queue up to nextFrameToWrite_.
 */
#include "plugins/QB_JPG_Transcode/JPEGDecoderWriter.h"

#include <algorithm>

namespace qb::jpg {

using namespace qb::runtime;

namespace {

// A display time 1 tick short of a frame boundary belongs to the next frame.
std::uint32_t frameNumberOf(std::int64_t t, std::uint32_t duration) {
    // Also keeps a zero duration out of the division below.
    if (duration == 0 || t < 0) return 1;
    std::int64_t n = t / duration;
    const std::int64_t rest = t % duration;
    // With duration 1001, time 1000 is 1 short and gets number 2; time 999 gets number 1.
    if (rest != 0 && std::int64_t(duration) - rest < 2) ++n;
    return std::uint32_t(n + 1);
}

}  // namespace

JPEGDecoderWriter::JPEGDecoderWriter(std::int64_t startFrame)
    : nextFrameToWrite_(std::uint32_t(std::max<std::int64_t>(0, startFrame) + 1)) {}

JPEGDecoderWriter::Frames JPEGDecoderWriter::writeFrame(std::unique_ptr<videoFrame> frame) {
    const std::uint32_t n = frameNumberOf(frame->displayTime(), frame->frameDuration());
    frame->setFrameNumber(n);
    auto at = std::find_if(queue_.begin(), queue_.end(), [&](const auto& q) { return q->getFrameNumber() >= n; });
    queue_.insert(at, std::move(frame));

    Frames out;
    const std::uint32_t lowest = queue_.front()->getFrameNumber();
    // Next is 2 and 3, 4, 5, 6 wait: 3 becomes next and all four leave.
    if (queue_.size() >= 4 && lowest == nextFrameToWrite_ + 1) nextFrameToWrite_ = lowest;
    if (queue_.size() >= 7 && lowest != nextFrameToWrite_) nextFrameToWrite_ = lowest;
    while (!queue_.empty() && queue_.front()->getFrameNumber() <= nextFrameToWrite_) {
        // A late or repeated number leaves without moving the counter.
        if (queue_.front()->getFrameNumber() == nextFrameToWrite_) ++nextFrameToWrite_;
        out.push_back(std::move(queue_.front()));
        queue_.erase(queue_.begin());
    }
    return out;
}

JPEGDecoderWriter::Frames JPEGDecoderWriter::endStream() {
    Frames out = std::move(queue_);
    queue_.clear();
    if (!out.empty()) nextFrameToWrite_ = out.back()->getFrameNumber() + 1;
    return out;
}

}  // namespace qb::jpg
