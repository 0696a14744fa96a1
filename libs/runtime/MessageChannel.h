#pragma once
// A small client-server kit, apart from the processes and channels of CspChannels: a one-slot
// message channel on a mutex and two conditions, a variant that delivers into a server's run
// loop instead of blocking the writer, a pair of them between a client and a server, and a
// server base class. The reference to a written message passes from writer to reader.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace qb::runtime {

// What travels on the kit's channels; users derive their messages from it.
struct ChannelMessage {
    virtual ~ChannelMessage() = default;
};
using ChannelMessagePtr = std::unique_ptr<ChannelMessage>;

class MessageChannel {
public:
    MessageChannel() = default;
    virtual ~MessageChannel() = default;
    MessageChannel(const MessageChannel&) = delete;
    MessageChannel& operator=(const MessageChannel&) = delete;

    // Waits for an empty slot, fills it, and returns once a reader has taken the message.
    virtual void write(ChannelMessagePtr message);
    // Waits until the slot holds a message and takes it.
    virtual ChannelMessagePtr read();
    // Plain events (no data): writeANY signals one, readANY waits for one; a signal given
    // before anyone waits is kept.
    void readANY();
    void writeANY();
    bool readReady() const;

protected:
    mutable std::mutex threadMutex_;
    std::condition_variable channelCondition_;      // data written, events
    std::condition_variable channelConditionRead_;  // data taken, slot empty
    ChannelMessagePtr data_;
    int readersWaiting_ = 0;
    std::uint64_t written_ = 0, taken_ = 0;  // messages put in and taken out of the slot
    std::uint64_t events_ = 0;
};

// The run loop of a server thread, with one source whose perform function runs once per
// signal.
class RunLoop {
public:
    void setSource(std::function<void()> perform);
    void removeSource();
    void signalSource();
    // Runs until stop(); each signal performs the source once.
    void run();
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> perform_;
    std::uint64_t signals_ = 0;
    bool stopped_ = false;
};

class RunLoopChan : public MessageChannel {
public:
    // With a run loop attached the writer does not wait for the reader: the message is
    // delivered by signalling the server's source (a writer still waits while the slot holds
    // an unread message). Without one, writes wait for a reader as on a MessageChannel.
    void write(ChannelMessagePtr message) override;
    ChannelMessagePtr read() override;

    void attachRunLoop(RunLoop* runLoop);
    bool hasRunLoop() const;
    void detachRunLoop();
    // Stops the attached run loop and returns once the server thread has detached it.
    void killProc();

private:
    RunLoop* runLoop_ = nullptr;
};

class ChannelPair {
public:
    ChannelPair(std::unique_ptr<RunLoopChan> toServer, std::unique_ptr<MessageChannel> fromServer)
        : clientToServer_(std::move(toServer)), serverToClient_(std::move(fromServer)) {}
    RunLoopChan& toServer() { return *clientToServer_; }
    RunLoopChan& fromClient() { return *clientToServer_; }
    MessageChannel& fromServer() { return *serverToClient_; }
    MessageChannel& toClient() { return *serverToClient_; }

private:
    std::unique_ptr<RunLoopChan> clientToServer_;
    std::unique_ptr<MessageChannel> serverToClient_;
};

class ParObject {
public:
    ParObject() = default;
    // Stop a run-loop server (killProc) before its object goes; the thread is joined here.
    virtual ~ParObject();
    ParObject(const ParObject&) = delete;
    ParObject& operator=(const ParObject&) = delete;

    // Runs Run once on a new thread.
    bool setUpThread(ChannelPair* pair);
    // Starts a server thread with a run loop that runs Run once per message written to the
    // pair's client-to-server channel; true once the run loop is attached.
    bool setUpRunLoop(ChannelPair* pair);
    // Waits for the server thread to end.
    void join();

    virtual void Run() = 0;

protected:
    ChannelPair* clientServerChan_ = nullptr;

private:
    std::thread thread_;
};

}  // namespace qb::runtime

extern "C" {
// The run loop source's perform function: runs the ParObject given as its argument once.
__attribute__((visibility("default"))) void _SourcePerformCallBack(void* parObject);
}
