/*
 * Tells a delegate about the end of init, each frame and the end of the pipe, as its worker loop
 * reaches them.
 */
#include "libs/runtime/PipeSink.h"

namespace qb::runtime {

void PipeSink::initParameters(const PipePayload& parameters) {
    const auto* p = parameters.get<PipeSinkParameters>();
    // Any other payload type leaves no delegate, and the later calls are then skipped.
    delegate_ = p ? p->sinkDelegate : nullptr;
    if (delegate_) delegate_->videoPipeDidInputEndInit(*this);
}

PipePayload PipeSink::processCreateFrame(PipePayload frame) {
    if (delegate_) delegate_->videoPipeDidInputFrame(*this);
    // The router forwards nothing from a sink, but an empty result would end the worker, so the
    // frame is handed back.
    return frame;
}

PipePayload PipeSink::cleanup() {
    if (delegate_) delegate_->videoPipeDidInputEndPipe(*this);
    return PipeWorker::cleanup();
}

PipePESink::PipePESink(PipePayload parameters, PipeIn inp, PipeOut outp, int)
    : PipeElement(std::move(parameters), inp, outp, 1, PipeElement::workerClass<PipeSink>(), "PipeSink") {}

}  // namespace qb::runtime
