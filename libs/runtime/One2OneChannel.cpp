#include "libs/runtime/One2OneChannel.h"

namespace qb::runtime {

// Lock order: a channel lock may be held while a process's own lock is taken (restart,
// restartIfWaiting, markParked), never the other way round.

bool ChannelCore::enableChannel(CSPProc& alting) {
    mutex_.lock();
    if (waiting_ && data_) {
        mutex_.unlock();
        return true;
    }
    waiting_ = &alting;
    data_ = nullptr;
    return false;  // stays locked until unlockChannel
}

bool ChannelCore::disableChannel() {
    std::lock_guard lock(mutex_);
    if (data_) return true;
    waiting_ = nullptr;
    return false;
}

void ChannelCore::unlockChannel() { mutex_.unlock(); }

bool ChannelCore::withdraw(CSPProc& process) {
    std::lock_guard lock(mutex_);
    if (waiting_ != &process) return false;
    waiting_ = nullptr;
    data_ = nullptr;
    return true;
}

void ChannelCore::writeRaw(void* variable, CSPProc& writer, Mover move) {
    std::unique_lock lock(mutex_);
    if (writer.stopRequested()) throw ProcessStopped();
    if (waiting_ && data_) {
        // A reader waits with its slot: hand the object over and release the reader.
        move(data_, variable);
        CSPProc* reader = waiting_;
        waiting_ = nullptr;
        data_ = nullptr;
        reader->restart();
        return;
    }
    CSPProc* enabledReader = waiting_;  // a reader that only enabled the channel in an ALT
    waiting_ = &writer;
    data_ = variable;
    if (enabledReader) enabledReader->restartIfWaiting();
    // Parked before the channel unlocks, so the reader's restart finds the writer parked.
    if (!writer.markParked()) {
        waiting_ = nullptr;
        data_ = nullptr;
        throw ProcessStopped();
    }
    lock.unlock();
    if (writer.waitReleased(std::nullopt) == CSPProc::Wake::Stopped && withdraw(writer)) throw ProcessStopped();
}

void ChannelCore::readRaw(void* slot, CSPProc& reader, Mover move) {
    std::unique_lock lock(mutex_);
    if (reader.stopRequested()) throw ProcessStopped();
    if (waiting_ && data_) {
        move(slot, data_);
        CSPProc* writer = waiting_;
        waiting_ = nullptr;
        data_ = nullptr;
        writer->restart();
        return;
    }
    waiting_ = &reader;
    data_ = slot;
    if (!reader.markParked()) {
        waiting_ = nullptr;
        data_ = nullptr;
        throw ProcessStopped();
    }
    lock.unlock();
    if (reader.waitReleased(std::nullopt) == CSPProc::Wake::Stopped && withdraw(reader)) throw ProcessStopped();
}

}  // namespace qb::runtime
