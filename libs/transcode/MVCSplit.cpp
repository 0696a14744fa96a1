/*
 * Sends each video frame to the right output if it is marked as the second stream and to the left
 * otherwise, while start and end messages go to both.
 */
#include "libs/transcode/MVCSplit.h"

#include "libs/runtime/videoFrame.h"

namespace qb::transcode {

using namespace qb::runtime;

MVCSplit::MVCSplit(const qb::Value&, PipeIn input, PipeOut left, PipeOut right)
    : inputChan_(input), leftChan_(left), rightChan_(right) {}

void MVCSplit::Run() {
    for (;;) {
        PipeMessagePtr message = inputChan_.read(*this);
        const PipeMessageTag tag = message->messageTag();
        switch (tag) {
        case kPipeFrame: {
            const videoFrame* frame = message->payload().get<videoFrame>();
            (frame && frame->MVCSecondStream() ? rightChan_ : leftChan_).write(message, *this);
            break;
        }
        case kPipeInit:
        case kPipeEnd:
        case kPipeEndVideo: {
            // Copied before the first write, so the right output does not depend on what becomes
            // of the message there.
            auto copy = std::make_unique<PipeMessage>(*message);
            leftChan_.write(message, *this);
            rightChan_.write(copy, *this);
            if (tag == kPipeEnd) return;
            break;
        }
        default:
            break;
        }
    }
}

}  // namespace qb::transcode
