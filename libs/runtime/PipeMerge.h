#pragma once
// Joins several channels into one: every message is forwarded in the order it becomes ready
// (the lowest-indexed ready input first), except the end messages, of which only the last is.

#include <vector>

#include "libs/runtime/PipeMessage.h"

namespace qb::runtime {

class PipeMerge : public CSPProc {
public:
    // `parameters` is not used; `deterministic` is kept but selection is always by ALT.
    PipeMerge(PipePayload parameters, std::vector<PipeIn> inp, PipeOut outp, bool deterministic);
    void Run() override;

private:
    PipeOut outChan_;
    std::vector<PipeIn> inChannels_;
    bool useALT_;
    int completedPipes_ = 0;
};

}  // namespace qb::runtime
