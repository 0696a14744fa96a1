/*
 * Thins a stream of video frames inside one process loop, either by letting a countdown swallow
 * frames or by blending them into a held frame that is averaged and sent when the countdown runs
 * out. The same counter drives both modes, but it starts at 0 when skipping, so the first frame
 * goes out, and at the skip count when blending, so a full group gathers first. Init messages may
 * change the settings; the end of the video settles a partly filled group.
 */
#include "libs/transcode/QBFrameBlendSkip.h"

#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/ConversionParameters.h"

namespace qb::transcode {

using namespace qb::runtime;

QBFrameBlendSkip::QBFrameBlendSkip(const qb::Value& parameters, PipeIn input, PipeOut output)
    : inputChan_(input), outputChan_(output) {
    readKeys(parameters);
    // Blending counts down before it sends: with a skip count of 2 the first two frames take the
    // counter from 2 to 0, and the third finds 0 and sends the average of three.
    if (blendFrames_) framesSkipped_ = skipCount_;
}

void QBFrameBlendSkip::readKeys(const qb::Value& p) {
    // A missing, zero or negative count leaves earlier settings alone, and the blending key is
    // then not looked at either.
    if (auto n = intEntry(p, kFrameSkipCount); n && *n > 0) {
        skipCount_ = std::int32_t(std::min<std::int64_t>(*n, INT32_MAX));
        if (entry(p, kFrameBlending)) blendFrames_ = boolEntry(p, kFrameBlending, false);
    }
    // The averaging step needs the table, so it must exist before a frame is blended; one already
    // made is kept.
    if (blendFrames_ && !table_) table_ = std::make_unique<InverseLookupTable>();
}

void QBFrameBlendSkip::sendAverage() {
    // Moving the accumulator out leaves it empty, which makes the next incoming frame start a new
    // group.
    std::shared_ptr<videoFrame> frame = std::move(accumulator_);
    // A group of one frame has nothing to average.
    frame->LinearAverageFrames(table_.get());
    frame->setFrameNumber(++framesDone_);
    outputChan_.write(PipeMessage::make(kPipeFrame, PipePayload(std::move(frame))), *this);
    framesSkipped_ = skipCount_;
}

void QBFrameBlendSkip::Run() {
    for (;;) {
        PipeMessagePtr message = inputChan_.read(*this);
        switch (message->messageTag()) {
        case kPipeInit:
            framesDone_ = 0;
            if (const qb::Value* d = message->payload().get<qb::Value>(); d && d->isDictionary()) {
                readKeys(*d);
                if (blendFrames_) framesSkipped_ = skipCount_;
            }
            // Frames gathered before an init belong to the earlier stream and must not blend into
            // the new one.
            accumulator_.reset();
            outputChan_.write(message, *this);
            break;
        case kPipeEnd:
            accumulator_.reset();
            outputChan_.write(message, *this);
            table_.reset();
            return;
        case kPipeFrame: {
            std::shared_ptr<videoFrame> shared = message->payload().share<videoFrame>();
            // With no skip count, or a payload that is not a video frame, the message goes on
            // untouched and keeps its own number.
            if (skipCount_ == 0 || !shared) {
                outputChan_.write(message, *this);
                break;
            }
            if (!blendFrames_) {
                if (framesSkipped_ == 0) {
                    shared->setFrameNumber(++framesDone_);
                    outputChan_.write(message, *this);
                    framesSkipped_ = skipCount_;
                } else {
                    --framesSkipped_;
                }
                break;
            }
            if (!accumulator_) {
                // The group's first frame itself becomes the accumulator and later frames are
                // blended into it, so its message is not forwarded.
                accumulator_ = shared;
            } else {
                accumulator_->LinearBlendWithFrame(*shared);
            }
            if (framesSkipped_ > 0) --framesSkipped_;
            else sendAverage();
            break;
        }
        case kPipeEndVideo:
            // A partial group is sent when it is more than about half full. With a skip count of
            // 4, three gathered frames leave the counter at 1, below 4 / 2, and are sent; two
            // leave it at 2 and are discarded.
            if (blendFrames_ && accumulator_ && framesSkipped_ < skipCount_ / 2) sendAverage();
            accumulator_.reset();
            if (blendFrames_) framesSkipped_ = skipCount_;
            outputChan_.write(message, *this);
            break;
        default:
            outputChan_.write(message, *this);
            break;
        }
    }
}

}  // namespace qb::transcode
