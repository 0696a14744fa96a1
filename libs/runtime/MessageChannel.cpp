/*
 * Hands owned messages from one thread to another through a single slot, and drives a server from
 * a run loop. A plain write blocks until its message is taken; with a run loop attached it signals
 * the loop, whose thread then calls the server's Run. That loop lives on the server thread's
 * stack, so it is attached before it runs and detached before the thread's function returns.
 */
#include "libs/runtime/MessageChannel.h"

#include <chrono>
#include <thread>

namespace qb::runtime {

void MessageChannel::write(ChannelMessagePtr message) {
    std::unique_lock lock(threadMutex_);
    // One slot: a second writer waits rather than overwrite an undelivered message.
    channelConditionRead_.wait(lock, [this] { return !data_; });
    data_ = std::move(message);
    // Numbering the message lets the writer wait for its own: the third gets 3 and returns once
    // taken_ reaches 3, even if another writer has refilled the slot by then.
    const std::uint64_t mine = ++written_;
    channelCondition_.notify_all();
    channelConditionRead_.wait(lock, [&] { return taken_ >= mine; });
}

ChannelMessagePtr MessageChannel::read() {
    std::unique_lock lock(threadMutex_);
    ++readersWaiting_;
    channelCondition_.wait(lock, [this] { return data_ != nullptr; });
    --readersWaiting_;
    ChannelMessagePtr m = std::move(data_);
    ++taken_;
    // Writers waiting for an empty slot and writers waiting for delivery share this condition, so
    // all are woken.
    channelConditionRead_.notify_all();
    return m;
}

void MessageChannel::readANY() {
    std::unique_lock lock(threadMutex_);
    channelCondition_.wait(lock, [this] { return events_ > 0; });
    --events_;
}

void MessageChannel::writeANY() {
    std::lock_guard lock(threadMutex_);
    ++events_;
    channelCondition_.notify_all();
}

bool MessageChannel::readReady() const {
    std::lock_guard lock(threadMutex_);
    return data_ != nullptr;
}

void RunLoop::setSource(std::function<void()> perform) {
    std::lock_guard lock(mutex_);
    perform_ = std::move(perform);
}

void RunLoop::removeSource() {
    std::lock_guard lock(mutex_);
    perform_ = nullptr;
}

void RunLoop::signalSource() {
    std::lock_guard lock(mutex_);
    ++signals_;
    wake_.notify_all();
}

void RunLoop::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopped_ || signals_ > 0; });
        // Checked before the signals, so a stop drops those still pending.
        if (stopped_) return;
        --signals_;
        // Copied so that it runs unlocked: the source may then signal or stop this loop without
        // deadlock.
        auto perform = perform_;
        lock.unlock();
        if (perform) perform();
        lock.lock();
    }
}

void RunLoop::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    wake_.notify_all();
}

void RunLoopChan::write(ChannelMessagePtr message) {
    std::unique_lock lock(threadMutex_);
    channelConditionRead_.wait(lock, [this] { return !data_; });
    data_ = std::move(message);
    const std::uint64_t mine = ++written_;
    // A reader already blocked in read takes the message itself, so the loop is not signalled.
    if (readersWaiting_ > 0) {
        channelCondition_.notify_all();
        return;
    }
    if (runLoop_) {
        RunLoop* loop = runLoop_;
        lock.unlock();
        loop->signalSource();
        return;
    }
    channelConditionRead_.wait(lock, [&] { return taken_ >= mine; });
}

ChannelMessagePtr RunLoopChan::read() { return MessageChannel::read(); }

void RunLoopChan::attachRunLoop(RunLoop* runLoop) {
    std::lock_guard lock(threadMutex_);
    runLoop_ = runLoop;
}

bool RunLoopChan::hasRunLoop() const {
    std::lock_guard lock(threadMutex_);
    return runLoop_ != nullptr;
}

void RunLoopChan::detachRunLoop() {
    std::lock_guard lock(threadMutex_);
    runLoop_ = nullptr;
    channelCondition_.notify_all();
}

void RunLoopChan::killProc() {
    std::unique_lock lock(threadMutex_);
    if (!runLoop_) return;
    // Called under the channel lock, which detachRunLoop also needs, so the loop cannot leave the
    // server's stack during the call.
    runLoop_->stop();
    channelCondition_.wait(lock, [this] { return runLoop_ == nullptr; });
}

ParObject::~ParObject() { join(); }

void ParObject::join() {
    if (thread_.joinable()) thread_.join();
}

bool ParObject::setUpThread(ChannelPair* pair) {
    // A finished thread stays joinable, so starting again needs a join first.
    if (thread_.joinable()) return false;
    clientServerChan_ = pair;
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool ParObject::setUpRunLoop(ChannelPair* pair) {
    if (!pair || thread_.joinable()) return false;
    clientServerChan_ = pair;
    thread_ = std::thread([this, pair] {
        RunLoop loop;
        loop.setSource([this] { _SourcePerformCallBack(this); });
        pair->toServer().attachRunLoop(&loop);
        pair->toClient().writeANY();  // the run loop is attached
        loop.run();
        loop.removeSource();
        pair->toServer().detachRunLoop();
    });
    // The event is counted, so a signal given before this wait is not lost.
    pair->fromServer().readANY();
    return pair->toServer().hasRunLoop();
}

}  // namespace qb::runtime

extern "C" void _SourcePerformCallBack(void* parObject) {
    static_cast<qb::runtime::ParObject*>(parObject)->Run();
}
