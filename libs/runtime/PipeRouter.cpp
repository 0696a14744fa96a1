/*
 * Reads one input message at a time and acts on its tag, moving workers between an idle and a busy
 * queue. A worker joins the back of the busy queue when it is sent a command, and replies are
 * taken only from the front, which keeps results in order. Each command is matched by one reply
 * read, because the channels hold nothing and a worker blocks until its reply is taken. A
 * generating stage leaves this loop at its first frame message and runs its own.
 */
#include "libs/runtime/PipeRouter.h"

#include <array>

#include "libs/runtime/PipeWorker.h"
#include "libs/runtime/RuntimeLog.h"

namespace qb::runtime {

namespace {
// A worker that answers 2 (its processing gave no frame, or it was stopped) or 10 has ended.
bool workerEnded(const PipeMessage& reply) {
    return reply.messageTag() == kPipeEnd || reply.messageTag() == kPipeSubtaskEnded;
}
}  // namespace

// All workers start idle. The idle queue is filled from workerChannels_, not from the moved-from
// argument, so workerChannels_ must stay declared before idleServers_.
PipeRouter::PipeRouter(PipePayload parameters, PipeIn inp, PipeOut outp, std::vector<PipeBundle> workers,
                       unsigned workerType, std::string workerName)
    : inChan_(inp),
      outChan_(outp),
      params_(std::move(parameters)),
      workerChannels_(std::move(workers)),
      idleServers_(workerChannels_.begin(), workerChannels_.end()),
      workerType_(workerType),
      workerName_(std::move(workerName)) {}

void PipeRouter::writeMessage(PipeMessagePtr& message, const std::vector<int>& loads, int adding) {
    // A worker's reply is a new message with an empty load list, so the loads of the earlier
    // stages are put back first: loads {0, 2} and adding 1 give {0, 2, 1}.
    for (int load : loads) message->addStageLoad(load);
    message->addStageLoad(adding);
    outChan_.write(message, *this);
}

void PipeRouter::sendTo(const PipeBundle& worker, PipeMessagePtr message) { worker.writer.write(message, *this); }

std::pair<PipeMessagePtr, PipeBundle> PipeRouter::takeOldestReply() {
    // Copied, not referenced, because pop_front destroys the queue's entry while the caller still
    // needs the worker's ends.
    PipeBundle oldest = busyServers_.front();
    PipeMessagePtr reply = oldest.reader.read(*this);
    busyServers_.pop_front();
    return {std::move(reply), oldest};
}

void PipeRouter::Run() {
    for (;;) {
        PipeMessagePtr message = inChan_.read(*this);
        // Copied now because the handlers give the message away or destroy it before the loads are
        // written out.
        const std::vector<int> loads = message->pipeLoad();
        switch (message->messageTag()) {
        case kPipeInit:
            init(std::move(message));
            break;
        case kPipeFrame:
            if (workerType_ == PipeWorker::kGenerating) {
                generate();
                return;
            }
            frame(std::move(message), loads);
            break;
        case kPipeEndVideo:
        case kPipeEndAudio: {
            const PipeMessageTag tag = message->messageTag();
            message.reset();
            // Results still in work must leave before the marker, or downstream would see frames
            // of the ended stream after it.
            flush();
            outChan_.write(PipeMessage::make(tag), *this);
            break;
        }
        case kPipeEnd:
            endOfPipe(std::move(message), loads);
            runtimeLog("Piperouter exit");
            return;
        default:
            break;  // dropped
        }
    }
}

void PipeRouter::init(PipeMessagePtr message) {
    // Every worker gets its command before any reply is awaited, so the workers initialise side by
    // side. They receive the router's own params_; the incoming message is only passed on once all
    // have answered.
    while (!idleServers_.empty()) {
        sendTo(idleServers_.front(), PipeMessage::make(kPipeInit, params_));
        busyServers_.push_back(idleServers_.front());
        idleServers_.pop_front();
    }
    while (!busyServers_.empty()) {
        auto [reply, worker] = takeOldestReply();
        idleServers_.push_back(worker);
    }
    if (workerType_ == PipeWorker::kSink) return;
    message->addStageLoad(0);
    outChan_.write(message, *this);
}

void PipeRouter::frame(PipeMessagePtr message, const std::vector<int>& loads) {
    // The stage's load is the number of workers busy before this frame is placed: 3 when three of
    // four are at work.
    const int load = static_cast<int>(busyServers_.size());
    PipeMessagePtr held;
    auto handle = [&](PipeMessagePtr reply, const PipeBundle& worker) {
        if (workerEnded(*reply)) {
            runtimeLog("Unexpected end of subtask");
            return;  // the worker leaves both pools
        }
        // At most one result is ever held: storing it also makes a worker idle, which keeps the
        // waiting loop below from taking another.
        if (reply->messageTag() != kPipeInitDone) held = std::move(reply);
        idleServers_.push_back(worker);
    };
    if (!busyServers_.empty()) {
        const std::array<ChannelCore*, 1> oldest{busyServers_.front().reader.core()};
        if (ALT(oldest, 0.0) == 0) {
            auto [reply, worker] = takeOldestReply();
            handle(std::move(reply), worker);
        }
    }
    // Until a worker is idle, take the oldest replies: a worker that ended frees no slot, and
    // the frame must not be dropped while live workers remain.
    while (idleServers_.empty() && !busyServers_.empty()) {
        auto [reply, worker] = takeOldestReply();
        handle(std::move(reply), worker);
    }
    if (idleServers_.empty()) {
        runtimeLog("Where have all the tasks gone?");
    } else {
        sendTo(idleServers_.front(), std::move(message));
        busyServers_.push_back(idleServers_.front());
        idleServers_.pop_front();
    }
    // Written only after the new frame is handed out, since this write blocks until downstream
    // reads and the worker can already start. The loads added are those of the frame just
    // received, not of the one that gave this result.
    if (held && workerType_ == PipeWorker::kOrdinary) writeMessage(held, loads, load);
}

// Waits for every busy worker, oldest first, and forwards the results without adding loads.
// Afterwards the busy queue is empty and the idle queue holds just the workers that are still
// running.
void PipeRouter::flush() {
    while (!busyServers_.empty()) {
        auto [reply, worker] = takeOldestReply();
        if (workerEnded(*reply)) {
            // Not an end of pipe for downstream, and never to be waited on again.
            runtimeLog("Unexpected end of subtask");
            continue;
        }
        idleServers_.push_back(worker);
        if (workerType_ != PipeWorker::kSink && reply->messageTag() != kPipeInitDone) outChan_.write(reply, *this);
    }
}

void PipeRouter::endOfPipe(PipeMessagePtr message, const std::vector<int>& loads) {
    // Counted before flush, which empties the busy queue and would make this 0.
    const int load = static_cast<int>(busyServers_.size());
    flush();
    while (!idleServers_.empty()) {
        sendTo(idleServers_.front(), PipeMessage::make(kPipeEnd));
        busyServers_.push_back(idleServers_.front());
        idleServers_.pop_front();
    }
    PipePayload result;
    while (!busyServers_.empty()) {
        auto [reply, worker] = takeOldestReply();
        // Each reply replaces the result before it, so the end message carries the payload of the
        // worker stopped last, or none if no worker was left.
        result = reply->takePayload();
    }
    message.reset();
    PipeMessagePtr end = PipeMessage::make(kPipeEnd, std::move(result));
    writeMessage(end, loads, load);
}

void PipeRouter::generate() {
    // One request per worker starts them all. Each is asked again only after its frame has been
    // taken downstream, and then goes to the back, so workers A and B deliver A, B, A, B.
    while (!idleServers_.empty()) {
        sendTo(idleServers_.front(), PipeMessage::make(kPipeFrame));
        busyServers_.push_back(idleServers_.front());
        idleServers_.pop_front();
    }
    while (!busyServers_.empty()) {
        const std::array<ChannelCore*, 2> inputs{inChan_.core(), busyServers_.front().reader.core()};
        if (ALT(inputs) == 0) {
            // Read and discarded so that the upstream writer is not left blocked.
            inChan_.read(*this);  // generating workers cannot be interrupted through the input
            continue;
        }
        auto [reply, worker] = takeOldestReply();
        if (workerEnded(*reply)) continue;  // that worker has finished
        if (reply->messageTag() == kPipeInitDone) {
            // Asked for nothing more: stop it, so that it ends; its tag-2 answer drops it.
            sendTo(worker, PipeMessage::make(kPipeEnd));
            busyServers_.push_back(worker);
            continue;
        }
        outChan_.write(reply, *this);
        sendTo(worker, PipeMessage::make(kPipeFrame));
        busyServers_.push_back(worker);
    }
    outChan_.write(PipeMessage::make(kPipeEnd), *this);
    runtimeLog("Piperouter exit");
}

}  // namespace qb::runtime
