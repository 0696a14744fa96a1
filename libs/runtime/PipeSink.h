#pragma once
// A worker that reports to a delegate instead of producing frames, and the element built
// around one such sink.

#include "libs/runtime/PipeElement.h"
#include "libs/runtime/PipeWorker.h"

namespace qb::runtime {

class PipeSink;

// What a sink tells its delegate; each call has the sink as its argument. A delegate
// overrides only the calls it wants.
class PipeSinkDelegate {
public:
    virtual ~PipeSinkDelegate() = default;
    virtual void videoPipeDidInputEndInit(PipeSink&) {}
    virtual void videoPipeDidInputFrame(PipeSink&) {}
    virtual void videoPipeDidInputEndPipe(PipeSink&) {}
};

// The init payload of a sink element: the "SinkDelegate" entry (not owned) beside the
// parameters proper.
struct PipeSinkParameters {
    PipeSinkDelegate* sinkDelegate = nullptr;
    PipePayload parameters;
};

class PipeSink : public PipeWorker {
public:
    using PipeWorker::PipeWorker;
    unsigned workerType() const override { return kSink; }
    // Takes the delegate from a PipeSinkParameters payload and tells it the init is done.
    void initParameters(const PipePayload& parameters) override;
    PipePayload processCreateFrame(PipePayload frame) override;
    PipePayload cleanup() override;
    PipeSinkDelegate* delegate() const { return delegate_; }

private:
    PipeSinkDelegate* delegate_ = nullptr;
};

class PipePESink : public PipeElement {
public:
    // Always exactly one sink worker; the count is not used.
    PipePESink(PipePayload parameters, PipeIn inp, PipeOut outp, int threadsToSpawn);
};

}  // namespace qb::runtime
