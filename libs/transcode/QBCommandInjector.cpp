/*
 * Turns calls from other threads into messages written by the injector's own thread, through a
 * one-command slot guarded by mutex_. Run marks the slot Idle, post fills it and marks it Posted,
 * and Run writes the command to each output before the slot is Idle again. Both sides wait on the
 * same condition variable, and the stop command ends the loop.
 */
#include "libs/transcode/QBCommandInjector.h"

namespace qb::transcode {

using namespace qb::runtime;

QBCommandInjector::QBCommandInjector(std::vector<PipeOut> outputs) : outputChannels_(std::move(outputs)) {}

bool QBCommandInjector::stopped() const {
    std::lock_guard lock(mutex_);
    return stopPosted_;
}

void QBCommandInjector::post(PipeMessageTag command) {
    std::unique_lock lock(mutex_);
    if (stopPosted_) return;
    // Waiting for Idle keeps a second command from overwriting commandType_ before Run has picked
    // up the first.
    condition_.wait(lock, [&] { return state_ == State::Idle || state_ == State::Ended; });
    if (state_ == State::Ended) return;
    commandType_ = command;
    if (command == kPipeEnd) stopPosted_ = true;
    state_ = State::Posted;
    condition_.notify_all();
}

void QBCommandInjector::startRender() { post(kPipeFrame); }

void QBCommandInjector::stopRunning() { post(kPipeEnd); }

void QBCommandInjector::Run() {
    // Whatever ends the body (the stop, or the pipe being torn down), callers must not wait on
    // an injector that will never be idle again.
    struct EndGuard {
        QBCommandInjector& injector;
        ~EndGuard() {
            std::lock_guard lock(injector.mutex_);
            injector.state_ = State::Ended;
            injector.condition_.notify_all();
        }
    } guard{*this};

    for (const PipeOut& out : outputChannels_) out.write(PipeMessage::make(kPipeInit), *this);
    for (;;) {
        PipeMessageTag command;
        {
            std::unique_lock lock(mutex_);
            state_ = State::Idle;
            condition_.notify_all();
            condition_.wait(lock, [&] { return state_ == State::Posted; });
            command = commandType_;
        }
        // Written without the lock, so a blocked channel doesn't hold up stopped(); state_ stays
        // Posted meanwhile, which keeps further posts waiting.
        for (const PipeOut& out : outputChannels_) out.write(PipeMessage::make(command), *this);
        if (command == kPipeEnd) return;
    }
}

}  // namespace qb::transcode
