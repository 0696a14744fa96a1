#pragma once
// The process inside every pipe element between its input, its workers and its output. It
// hands each frame to an idle worker, keeps up to N frames in work, and writes the results in
// the order the frames came in (the oldest busy worker's result is always the next to leave).

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "libs/runtime/PipeMessage.h"

namespace qb::runtime {

class PipeRouter : public CSPProc {
public:
    PipeRouter(PipePayload parameters, PipeIn inp, PipeOut outp, std::vector<PipeBundle> workers,
               unsigned workerType, std::string workerName);

    void Run() override;

    // Appends `loads` and then `adding` to the message's load list and writes it to the
    // output; `message` is empty afterwards.
    void writeMessage(PipeMessagePtr& message, const std::vector<int>& loads, int adding);

private:
    std::pair<PipeMessagePtr, PipeBundle> takeOldestReply();
    void init(PipeMessagePtr message);
    void frame(PipeMessagePtr message, const std::vector<int>& loads);
    void flush();
    void endOfPipe(PipeMessagePtr message, const std::vector<int>& loads);
    void generate();
    void sendTo(const PipeBundle& worker, PipeMessagePtr message);

    PipeIn inChan_;
    PipeOut outChan_;
    PipePayload params_;
    std::vector<PipeBundle> workerChannels_;
    std::deque<PipeBundle> idleServers_;
    std::deque<PipeBundle> busyServers_;  // oldest first
    unsigned workerType_;
    std::string workerName_;
};

}  // namespace qb::runtime
