/*
 * Runs a worker as a loop of one command in, one reply out, with the stage's work in virtual
 * methods. The tag of the reply tells the router whether the worker goes on or has ended. Both
 * channel calls block, so a worker never has more than one command in hand.
 */
#include "libs/runtime/PipeWorker.h"

namespace qb::runtime {

namespace {
struct DroppedFrame {};
}  // namespace

PipePayload PipeWorker::droppedFrame() {
    // One shared object whose private type is the mark: it is not empty, so Run can tell a dropped
    // frame from the end of the work.
    static const PipePayload dropped = PipePayload::make(DroppedFrame{});
    return dropped;
}

void PipeWorker::initParameters(const PipePayload&) {}

PipePayload PipeWorker::processCreateFrame(PipePayload frame) { return frame; }

PipePayload PipeWorker::cleanup() { return {}; }

void PipeWorker::Run() {
    for (bool running = true; running;) {
        PipeMessagePtr message = inChan_.read(*this);
        PipeMessagePtr reply;
        switch (message->messageTag()) {
        case kPipeInit:
            initParameters(message->payload());
            message.reset();
            reply = PipeMessage::make(kPipeInitDone);
            break;
        case kPipeFrame: {
            PipePayload result = processCreateFrame(message->takePayload());
            message.reset();
            if (result.is<DroppedFrame>()) {
                reply = PipeMessage::make(kPipeInitDone);
            } else if (result) {
                reply = PipeMessage::make(kPipeFrame, std::move(result));
            } else {
                // This path ends the worker without calling cleanup, which runs only on a stop
                // command.
                reply = PipeMessage::make(kPipeEnd);
                running = false;
            }
            break;
        }
        case kPipeEnd:
            message.reset();
            reply = PipeMessage::make(kPipeEnd, cleanup());
            running = false;
            break;
        default:
            continue;  // a router sends workers only tags 0, 1 and 2
        }
        outChan_.write(reply, *this);
    }
}

}  // namespace qb::runtime
