#pragma once
// The first process of a conversion pipe: it drives the command input of every source. It
// hands each source its initial message (tag 0), then turns the application's start and stop
// requests into tag 1 and tag 2 messages on every command channel.

#include <condition_variable>
#include <mutex>
#include <vector>

#include "libs/runtime/CSPProc.h"
#include "libs/runtime/PipeMessage.h"

namespace qb::transcode {

class QBCommandInjector : public qb::runtime::CSPProc {
public:
    explicit QBCommandInjector(std::vector<qb::runtime::PipeOut> outputs);

    // Waits until the injector is idle (every source has taken its initial message), posts
    // the start and returns. Does nothing once the stop has been posted.
    void startRender();
    // Posts the stop (waiting until idle); does nothing once the stop has been posted.
    void stopRunning();
    bool stopped() const;

    void Run() override;

private:
    enum class State { Initialising, Idle, Posted, Ended };
    void post(qb::runtime::PipeMessageTag command);

    std::vector<qb::runtime::PipeOut> outputChannels_;
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    State state_ = State::Initialising;
    qb::runtime::PipeMessageTag commandType_ = 0;
    bool stopPosted_ = false;
};

}  // namespace qb::transcode
