#pragma once
// A worker of a pipe element: one process doing the stage's real work, frame in, frame out,
// driven by its router over a pair of channels.

#include "libs/runtime/PipeMessage.h"

namespace qb::runtime {

class PipeWorker : public CSPProc {
public:
    // Worker types, read once by the element and given to its router.
    static constexpr unsigned kGenerating = 0;  // makes frames without input, on request
    static constexpr unsigned kOrdinary = 1;    // frame in, frame out
    static constexpr unsigned kSink = 2;        // consumes frames, forwards nothing

    PipeWorker(PipeIn inChan, PipeOut outChan) : inChan_(inChan), outChan_(outChan) {}

    virtual unsigned workerType() const { return kOrdinary; }
    // The payload of the init message (the parameters).
    virtual void initParameters(const PipePayload& parameters);
    // Turns one frame payload into the result; an empty result stops the worker.
    virtual PipePayload processCreateFrame(PipePayload frame);
    // The result of a frame that is dropped: nothing is passed on and the worker carries on.
    static PipePayload droppedFrame();
    // End of pipe; the result rides on the worker's last reply.
    virtual PipePayload cleanup();

    // The worker loop: replies 8 to init, a frame to each frame (8 for a dropped one, which
    // its router passes over), and a final tag-2 reply to the end of pipe (or when processing
    // gave no frame), after which it ends.
    void Run() final;

protected:
    PipeIn inChan_;
    PipeOut outChan_;
};

}  // namespace qb::runtime
