/*
 * Drives a stage that has one input and one output channel from two helper processes: one writes
 * the input script, the other drains the output and records the tag of each message and the frames
 * among the payloads. The caller builds the stage on the same two channels it passes in here. The
 * stage has to send kPipeEnd, since only that tag ends the collecting loop.
 */
#pragma once
// Runs one pipe stage over a list of frames: init, the frames, end of video and end of pipe in,
// everything that comes out collected.

#include <memory>
#include <vector>

#include "libs/runtime/Barrier.h"
#include "libs/runtime/PipeMessage.h"
#include "libs/runtime/testing/TestProc.h"
#include "libs/runtime/videoFrame.h"

namespace qbtest {

struct StageOutput {
    std::vector<std::shared_ptr<qb::runtime::videoFrame>> frames;
    std::vector<qb::runtime::PipeMessageTag> tags;
};

inline StageOutput runStage(qb::runtime::CSPProc& stage, qb::runtime::PipeChannel& in, qb::runtime::PipeChannel& out,
                            const std::vector<std::shared_ptr<qb::runtime::videoFrame>>& frames) {
    using namespace qb::runtime;
    StageOutput result;
    test::TestProc feed([&](test::TestProc& self) {
        in.writer().write(PipeMessage::make(kPipeInit), self);
        for (const auto& f : frames) in.writer().write(PipeMessage::make(kPipeFrame, PipePayload(f)), self);
        in.writer().write(PipeMessage::make(kPipeEndVideo), self);
        in.writer().write(PipeMessage::make(kPipeEnd), self);
    });
    test::TestProc collect([&](test::TestProc& self) {
        for (;;) {
            PipeMessagePtr m = out.reader().read(self);
            result.tags.push_back(m->messageTag());
            if (auto f = m->payload().share<videoFrame>()) result.frames.push_back(f);
            if (m->messageTag() == kPipeEnd) return;
        }
    });
    Barrier barrier(1);
    stage.SpawnProcess(barrier);
    feed.SpawnProcess(barrier);
    collect.SpawnProcess(barrier);
    // The wait comes before the return because both helpers hold references to locals of this
    // function, and collect writes into result.
    barrier.BarrierSync(nullptr);
    return result;
}

}  // namespace qbtest
