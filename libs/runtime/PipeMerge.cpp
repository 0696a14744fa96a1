/*
 * Waits on all inputs at once, forwards whatever message is ready, and stops once as many end
 * messages have come as there are inputs.
 */
#include "libs/runtime/PipeMerge.h"

namespace qb::runtime {

PipeMerge::PipeMerge(PipePayload, std::vector<PipeIn> inp, PipeOut outp, bool deterministic)
    : outChan_(outp), inChannels_(std::move(inp)), useALT_(!deterministic) {}

void PipeMerge::Run() {
    std::vector<ChannelCore*> inputs;
    for (const PipeIn& in : inChannels_) inputs.push_back(in.core());
    const int count = static_cast<int>(inputs.size());
    while (completedPipes_ < count) {
        const int i = ALT(inputs);
        PipeMessagePtr message = inChannels_[i].read(*this);
        if (message->messageTag() == kPipeEnd) {
            // With three inputs the first two end messages are dropped here and the third, with
            // its own payload, closes the output.
            if (++completedPipes_ == count) outChan_.write(message, *this);
            continue;
        }
        outChan_.write(message, *this);
    }
}

}  // namespace qb::runtime
