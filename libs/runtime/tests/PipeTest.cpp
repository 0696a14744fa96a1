// Pipe elements, the router, sinks and merge, run as real pipes of processes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "libs/runtime/Barrier.h"
#include "libs/runtime/PipeElement.h"
#include "libs/runtime/PipeMerge.h"
#include "libs/runtime/PipeSink.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/runtime/testing/TestProc.h"

namespace qb::runtime {
namespace {

using test::TestProc;
using namespace std::chrono_literals;

// Payload that counts its living instances, so that a test can show at its end that the pipe has
// freed its frames.
struct Frame {
    static inline std::atomic<int> live{0};
    explicit Frame(int n) : number(n) { ++live; }
    // Copies count too. Declaring this constructor also suppresses the implicit move, so a move
    // ends up here and the count still balances.
    Frame(const Frame& o) : number(o.number) { ++live; }
    ~Frame() { --live; }
    int number;
};

// The number identifies the frame at the far end of the pipe, where order and losses are checked.
PipeMessagePtr frameMessage(int n) { return PipeMessage::make(kPipeFrame, std::make_shared<Frame>(n)); }

// What the Collector keeps of a message. It copies plain values and not the payload, so a record
// never keeps a Frame alive and the checks for zero live frames stay meaningful.
struct Seen {
    PipeMessageTag tag;
    int frame;  // -1 without a frame payload
    std::vector<int> loads;
    std::string text;  // a string payload, for results
};

// Writes the messages in order.
class Source : public CSPProc {
public:
    // The messages are moved out when Run starts, so a Source can be run only once.
    Source(PipeOut out, std::vector<PipeMessagePtr> messages) : out_(out), messages_(std::move(messages)) {}
    void Run() override {
        // Held by the body, so that a stopped pipe frees what was not sent.
        std::vector<PipeMessagePtr> messages = std::move(messages_);
        // Each write passes this process along and can wait for the reader, so the source goes no
        // faster than the stage after it.
        for (auto& m : messages) out_.write(m, *this);
    }

private:
    PipeOut out_;
    std::vector<PipeMessagePtr> messages_;
};

// Reads until the end of pipe, recording what came.
class Collector : public CSPProc {
public:
    explicit Collector(PipeIn in) : in_(in) {}
    void Run() override {
        for (;;) {
            PipeMessagePtr m = in_.read(*this);
            // The loads are taken as they stand on arrival, at the end of the pipe.
            Seen s{m->messageTag(), -1, m->pipeLoad(), {}};
            // get() returns null when the payload has another type, which leaves frame at -1 and
            // text empty.
            if (auto* f = m->payload().get<Frame>()) s.frame = f->number;
            if (auto* t = m->payload().get<std::string>()) s.text = *t;
            // Recorded before the test for the end, so that seen also holds the closing kPipeEnd.
            seen.push_back(s);
            if (s.tag == kPipeEnd) return;
        }
    }
    // Filled on the collector's thread without a lock; the tests read it only after the barrier
    // has seen the processes end.
    std::vector<Seen> seen;
    std::vector<int> frames() const {
        std::vector<int> out;
        for (auto& s : seen)
            if (s.tag == kPipeFrame) out.push_back(s.frame);
        return out;
    }
    std::vector<PipeMessageTag> tags() const {
        std::vector<PipeMessageTag> out;
        for (auto& s : seen) out.push_back(s.tag);
        return out;
    }

private:
    PipeIn in_;
};

// A whole stream: init, frames numbered from 0, end of video, end of pipe. stream(40) therefore
// gives 43 messages, with frame numbers 0 to 39.
std::vector<PipeMessagePtr> stream(int frames, PipePayload params = PipePayload::make(std::string("params"))) {
    std::vector<PipeMessagePtr> v;
    v.push_back(PipeMessage::make(kPipeInit, params));
    for (int i = 0; i < frames; ++i) v.push_back(frameMessage(i));
    v.push_back(PipeMessage::make(kPipeEndVideo));
    v.push_back(PipeMessage::make(kPipeEnd));
    return v;
}

// Runs source -> stage -> collector as a pipe and waits for it.
void runPipe(std::vector<CSPProc*> stages) {
    // The stages are spawned on one barrier, and BarrierSync returns once they have ended. The
    // caller owns the stages and must keep them alive until then.
    Barrier b(1);
    for (CSPProc* p : stages) ASSERT_TRUE(p->SpawnProcess(b));
    b.BarrierSync(nullptr);
    // A stage that ends by an exception marks the barrier as failed, so a test that expects a
    // failure cannot use this function.
    EXPECT_FALSE(b.failed());
}

// Captures the runtime's log lines during a test.
struct LogCapture {
    LogCapture() {
        // The sink replaces the current one and is called from the threads of the pipe, hence the
        // lock around lines.
        previous = setRuntimeLogSink([this](std::string_view l) {
            std::lock_guard g(m);
            lines.emplace_back(l);
        });
    }
    // Puts the earlier sink back, because the installed one holds a pointer to this object.
    ~LogCapture() { setRuntimeLogSink(previous); }
    // Counts lines equal to the whole of `l`; a line that merely contains the text does not count.
    int count(const std::string& l) {
        std::lock_guard g(m);
        return static_cast<int>(std::count(lines.begin(), lines.end(), l));
    }
    std::mutex m;
    std::vector<std::string> lines;
    RuntimeLogSink previous;
};

// Takes a random short time per frame, so that workers finish out of order; stops (returns
// no frame) on the frame numbered `failOn`; its cleanup names it.
class JitterWorker : public PipeWorker {
public:
    JitterWorker(PipeIn in, PipeOut out, int id, int failOn) : PipeWorker(in, out), id_(id), failOn_(failOn) {}
    void initParameters(const PipePayload& p) override { gotParams = p.get<std::string>() != nullptr; }
    PipePayload processCreateFrame(PipePayload frame) override {
        // Up to 2999 microseconds, enough for a later frame to overtake an earlier one on another
        // worker.
        std::this_thread::sleep_for(std::chrono::microseconds(rng_() % 3000));
        // An empty payload means that the worker stops, which is different from droppedFrame(),
        // where it goes on.
        if (frame.get<Frame>()->number == failOn_) return {};
        return frame;
    }
    // The text travels with the end of pipe, so a test can tell which worker's cleanup came last.
    PipePayload cleanup() override { return PipePayload::make("worker " + std::to_string(id_)); }
    bool gotParams = false;

private:
    int id_, failOn_;
    // Seeded from the id, so that workers get different delays. id_ must stay declared before
    // rng_, as the seed reads it.
    std::minstd_rand rng_{static_cast<unsigned>(id_ + 1)};
};

// The default of -1 matches no frame number, so no worker stops early.
PipeElement::WorkerFactory jitterWorkers(int failOn = -1) {
    // The counter is shared, so that copies of the factory go on numbering from the same place:
    // the workers get the ids 0, 1, 2 and so on in the order they are made.
    auto next = std::make_shared<int>(0);
    return [next, failOn](PipeIn in, PipeOut out) {
        return std::make_unique<JitterWorker>(in, out, (*next)++, failOn);
    };
}

TEST(PipeMessageTest, CopySharesThePayloadAndCopiesTheLoads) {
    PipeMessage m(std::make_shared<Frame>(1), kPipeFrame);
    m.addStageLoad(3);
    PipeMessage c(m);
    // Added to the copy only: m must keep {3} while c has {3, 4}, although both point to the same
    // Frame.
    c.addStageLoad(4);
    EXPECT_EQ(c.messageTag(), kPipeFrame);
    EXPECT_TRUE(c.payload().sameObject(m.payload()));
    EXPECT_EQ(m.pipeLoad(), std::vector<int>{3});
    EXPECT_EQ(c.pipeLoad(), (std::vector<int>{3, 4}));
    EXPECT_EQ(c.payload().get<std::string>(), nullptr);  // typed access checks the type
}

TEST(Element, WorkersOutOfStepStillDeliverEveryFrameOnceInOrder) {
    LogCapture log;
    // 0 is included because the element must then still run one worker; 5 gives the most chances
    // to finish out of order.
    for (int threads : {0, 1, 2, 5}) {
        PipeChannel in, out;
        Source src(in.writer(), stream(40));
        PipeElement element(PipePayload::make(std::string("params")), in.reader(), out.writer(), threads,
                            jitterWorkers(), "JitterWorker");
        Collector sink(out.reader());
        runPipe({&src, &element, &sink});
        EXPECT_EQ(element.numThreads(), threads > 0 ? threads : 1);
        std::vector<int> want(40);
        for (int i = 0; i < 40; ++i) want[i] = i;
        EXPECT_EQ(sink.frames(), want) << threads << " workers";
        // init first with load 0; the end of video after every frame; one end of pipe last.
        ASSERT_GE(sink.seen.size(), 3u);
        EXPECT_EQ(sink.seen.front().tag, kPipeInit);
        // No worker is busy when the init passes, so the load added to it is 0.
        EXPECT_EQ(sink.seen.front().loads, std::vector<int>{0});
        EXPECT_EQ(sink.seen[sink.seen.size() - 2].tag, kPipeEndVideo);
        EXPECT_EQ(sink.seen.back().tag, kPipeEnd);
        // The one end of pipe that leaves carries the cleanup result of the last worker: with five
        // workers, "worker 4".
        EXPECT_EQ(sink.seen.back().text, "worker " + std::to_string(element.numThreads() - 1));
        for (int i = 0; i < element.numThreads(); ++i)
            EXPECT_TRUE(static_cast<JitterWorker&>(element.worker(i)).gotParams);
    }
    // One line for each of the four elements in the loop, so each router ran to its regular end.
    EXPECT_EQ(log.count("Piperouter exit"), 4);
    EXPECT_EQ(Frame::live, 0);
}

TEST(Element, TheFirstFrameLeavesFirstThoughTheSecondFinishesEarlier) {
    class SlowFirst : public PipeWorker {
    public:
        using PipeWorker::PipeWorker;
        PipePayload processCreateFrame(PipePayload f) override {
            // Frame 0 takes 60 ms while frame 1, on the second worker, is done at once. Without
            // ordering the collector would see 1 before 0.
            if (f.get<Frame>()->number == 0) std::this_thread::sleep_for(60ms);
            return f;
        }
    };
    PipeChannel in, out;
    Source src(in.writer(), stream(2));
    PipeElement element({}, in.reader(), out.writer(), 2, PipeElement::workerClass<SlowFirst>(), "SlowFirst");
    Collector sink(out.reader());
    runPipe({&src, &element, &sink});
    EXPECT_EQ(sink.frames(), (std::vector<int>{0, 1}));
}

TEST(Element, ForwardedResultsCarryTheArrivalLoadsAndTheStageLoad) {
    PipeChannel in, out;
    std::vector<PipeMessagePtr> msgs;
    for (int i = 0; i < 3; ++i) {
        msgs.push_back(frameMessage(i));
        // A load that an earlier stage would have added; it must survive the way through the
        // worker.
        msgs.back()->addStageLoad(7);
    }
    msgs.push_back(PipeMessage::make(kPipeEnd));
    Source src(in.writer(), std::move(msgs));
    PipeElement element({}, in.reader(), out.writer(), 1);
    Collector sink(out.reader());
    runPipe({&src, &element, &sink});
    // One worker: each result leaves one turn late, when one worker is busy; the last at the
    // end of pipe's flush, which forwards without loads.
    ASSERT_EQ(sink.tags(), (std::vector<PipeMessageTag>{kPipeFrame, kPipeFrame, kPipeFrame, kPipeEnd}));
    // 7 came with the frame, and 1 is this stage's load, its single worker being busy.
    EXPECT_EQ(sink.seen[0].loads, (std::vector<int>{7, 1}));
    EXPECT_EQ(sink.seen[1].loads, (std::vector<int>{7, 1}));
    EXPECT_TRUE(sink.seen[2].loads.empty());
    // The end arrived without a load, so it shows only the one this stage added.
    EXPECT_EQ(sink.seen[3].loads, std::vector<int>{1});
}

TEST(Element, AWorkerThatStopsLeavesTheOthersToCarryOnWithoutDroppingFrames) {
    LogCapture log;
    // Worker stops on frame 5; with two workers the next frame must still find a live one.
    PipeChannel in, out;
    Source src(in.writer(), stream(12));
    PipeElement element({}, in.reader(), out.writer(), 2, jitterWorkers(5), "JitterWorker");
    Collector sink(out.reader());
    runPipe({&src, &element, &sink});
    // Frame 5 is lost with the worker that stopped on it; the other eleven must arrive, and in
    // order.
    std::vector<int> want{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(sink.frames(), want);
    EXPECT_EQ(log.count("Unexpected end of subtask"), 1);
    // This line would mean that a frame found no live worker, but one of the two is still running.
    EXPECT_EQ(log.count("Where have all the tasks gone?"), 0);
    auto tags = sink.tags();
    EXPECT_EQ(tags.back(), kPipeEnd);
    // The stopped worker's last reply must not be forwarded as a second end of pipe.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), kPipeEnd), 1);
    EXPECT_EQ(Frame::live, 0);
}

TEST(Element, DroppedFramesLeaveTheWorkerRunning) {
    class DropOdd : public PipeWorker {
    public:
        using PipeWorker::PipeWorker;
        PipePayload processCreateFrame(PipePayload f) override {
            // droppedFrame() yields no output for this frame but keeps the worker, unlike an empty
            // payload, which would stop it at frame 1.
            return f.get<Frame>()->number % 2 ? droppedFrame() : f;
        }
    };
    LogCapture log;
    for (int threads : {1, 3}) {
        PipeChannel in, out;
        Source src(in.writer(), stream(9));
        PipeElement element({}, in.reader(), out.writer(), threads, PipeElement::workerClass<DropOdd>(), "DropOdd");
        Collector sink(out.reader());
        runPipe({&src, &element, &sink});
        // Nine frames are numbered 0 to 8, so five even ones remain. The gaps must neither stall
        // the ordering nor change it.
        EXPECT_EQ(sink.frames(), (std::vector<int>{0, 2, 4, 6, 8})) << threads;
        EXPECT_EQ(sink.tags().back(), kPipeEnd);
    }
    // A dropped frame must not be taken for a worker that has stopped.
    EXPECT_EQ(log.count("Unexpected end of subtask"), 0);
    EXPECT_EQ(Frame::live, 0);
}

TEST(Element, AWorkerThatStopsDuringTheFlushIsNotAnEndOfPipe) {
    // The last frame stops its worker, and its reply is taken by the end-of-video flush.
    PipeChannel in, out;
    Source src(in.writer(), stream(6));
    // Frame 5 is the last of six, so no later frame collects the reply of the worker that stops on
    // it.
    PipeElement element({}, in.reader(), out.writer(), 3, jitterWorkers(5), "JitterWorker");
    Collector sink(out.reader());
    LogCapture log;
    runPipe({&src, &element, &sink});  // would hang if the dead worker were asked to stop
    EXPECT_EQ(sink.frames(), (std::vector<int>{0, 1, 2, 3, 4}));
    auto tags = sink.tags();
    EXPECT_EQ(std::count(tags.begin(), tags.end(), kPipeEnd), 1);
    // The end of video still leaves, right before the end of pipe, although a worker died during
    // the flush.
    EXPECT_EQ(tags[tags.size() - 2], kPipeEndVideo);
}

TEST(Element, WithNoLiveWorkerFramesAreDroppedAndTheEndStillLeaves) {
    LogCapture log;
    PipeChannel in, out;
    Source src(in.writer(), stream(4));
    // The only worker stops on frame 0, so frames 1 to 3 arrive when none is left.
    PipeElement element({}, in.reader(), out.writer(), 1, jitterWorkers(0), "JitterWorker");
    Collector sink(out.reader());
    runPipe({&src, &element, &sink});
    EXPECT_TRUE(sink.frames().empty());
    EXPECT_EQ(log.count("Where have all the tasks gone?"), 3);  // frames 1, 2 and 3
    EXPECT_EQ(sink.seen.back().tag, kPipeEnd);
    // No worker was left to clean up, so the end of pipe carries no text.
    EXPECT_FALSE(sink.seen.back().text.size());
    EXPECT_EQ(Frame::live, 0);
}

struct CountingDelegate : PipeSinkDelegate {
    // Called from a thread of the pipe while the test owns the object, hence the atomic counter.
    void videoPipeDidInputFrame(PipeSink&) override { ++frames; }
    std::atomic<int> frames{0};
};

TEST(Sink, ReportsEachFrameToItsDelegateAndForwardsOnlyTheMarkers) {
    CountingDelegate delegate;
    PipeChannel in, out;
    // The delegate is given both in the init message here and in the element's own parameters
    // below.
    Source src(in.writer(), stream(5, PipePayload::make(PipeSinkParameters{&delegate, {}})));
    PipePESink element(PipePayload::make(PipeSinkParameters{&delegate, {}}), in.reader(), out.writer(), 4);
    Collector sink(out.reader());
    runPipe({&src, &element, &sink});
    // Four threads were asked for, but the sink uses one.
    EXPECT_EQ(element.numThreads(), 1);
    EXPECT_EQ(delegate.frames, 5);
    // Neither the init nor the frames go on; just the two end markers reach the next stage.
    EXPECT_EQ(sink.tags(), (std::vector<PipeMessageTag>{kPipeEndVideo, kPipeEnd}));
    EXPECT_EQ(Frame::live, 0);
}

// A process speaking a worker's side of a router bundle from a script, so that the router's
// treatment of replies no real worker gives (tags 8 and 10 out of turn) can be seen.
class ScriptedWorker : public CSPProc {
public:
    ScriptedWorker(PipeIn in, PipeOut out, std::vector<PipeMessageTag> replies)
        : in_(in), out_(out), replies_(std::move(replies)) {}
    void Run() override {
        // One reply for each message read. The script thus also fixes how many messages the worker
        // accepts; a router that sends one more finds nobody reading.
        for (PipeMessageTag tag : replies_) {
            PipeMessagePtr m = in_.read(*this);
            // Recorded before replying, so that the list also holds the message that made the
            // worker end.
            received.push_back(m->messageTag());
            // Holds every reply after the first until the test opens the gate.
            if (gate && received.size() > 1)
                while (!gate->load()) std::this_thread::yield();
            // Frames are numbered from the count of messages received: the reply to the second
            // message is frame 102.
            PipeMessagePtr reply = tag == kPipeFrame ? frameMessage(100 + int(received.size())) : PipeMessage::make(tag);
            out_.write(reply, *this);
            // After either tag the worker is finished, and whatever follows in the script is not
            // played.
            if (tag == kPipeEnd || tag == kPipeSubtaskEnded) return;
        }
    }
    std::vector<PipeMessageTag> received;
    std::atomic<bool>* gate = nullptr;

private:
    PipeIn in_;
    PipeOut out_;
    std::vector<PipeMessageTag> replies_;
};

struct ScriptedPool {
    explicit ScriptedPool(const std::vector<std::vector<PipeMessageTag>>& scripts) {
        for (auto& s : scripts) {
            // Two channels per worker, one towards it and one back. They are held by pointer so
            // that they stay in place when the vector grows; the ends handed out before refer to
            // them.
            chans.push_back(std::make_unique<PipeChannel>());
            chans.push_back(std::make_unique<PipeChannel>());
            auto& toW = *chans[chans.size() - 2];
            auto& fromW = *chans.back();
            workers.push_back(std::make_unique<ScriptedWorker>(toW.reader(), fromW.writer(), s));
            // The router's side of the pair: it reads what the worker writes and writes what the
            // worker reads.
            bundles.push_back({fromW.reader(), toW.writer()});
        }
    }
    std::vector<std::unique_ptr<PipeChannel>> chans;
    std::vector<std::unique_ptr<ScriptedWorker>> workers;
    std::vector<PipeBundle> bundles;
};

TEST(Router, AWorkerThatAnswersTenIsNeverHandedAnotherFrame) {
    LogCapture log;
    // Worker 0 stops on its first frame. Worker 1 has replies for three more, so of four frames
    // one is lost and three must go to worker 1.
    ScriptedPool pool({{kPipeInitDone, kPipeSubtaskEnded}, {kPipeInitDone, kPipeFrame, kPipeFrame, kPipeFrame, kPipeEnd}});
    PipeChannel in, out;
    Source src(in.writer(), stream(4));
    PipeRouter router({}, in.reader(), out.writer(), pool.bundles, PipeWorker::kOrdinary, "Scripted");
    Collector sink(out.reader());
    runPipe({&src, &router, &sink, pool.workers[0].get(), pool.workers[1].get()});
    // The list ends with the frame it stopped on: no second frame, and no kPipeEnd either, since
    // it had already ended.
    EXPECT_EQ(pool.workers[0]->received, (std::vector<PipeMessageTag>{kPipeInit, kPipeFrame}));
    // The end of video is absent, as the router deals with that marker itself and does not pass it
    // to a worker.
    EXPECT_EQ(pool.workers[1]->received,
              (std::vector<PipeMessageTag>{kPipeInit, kPipeFrame, kPipeFrame, kPipeFrame, kPipeEnd}));
    EXPECT_EQ(sink.frames().size(), 3u);
    EXPECT_EQ(log.count("Unexpected end of subtask"), 1);
}

TEST(Router, GeneratingWorkersRunToTheirEndAndInputIsIgnored) {
    // Worker 0 makes two frames and finishes; worker 1 answers 8 to a request and must be
    // stopped so that it ends.
    ScriptedPool pool({{kPipeFrame, kPipeFrame, kPipeEnd}, {kPipeInitDone, kPipeEnd}});
    PipeChannel in, out;
    std::vector<PipeMessagePtr> cmds;
    // A frame message without a payload is the request that starts the generating; both workers
    // receive it.
    cmds.push_back(PipeMessage::make(kPipeFrame));
    cmds.push_back(frameMessage(99));  // arrives while generating: dropped
    // Worker 0 finishes only after the router has taken frame 99, so that the router is still
    // generating when it comes, however the threads are scheduled.
    std::atomic<bool> commandsTaken{false};
    // Must be set before the threads start, because the worker reads the plain pointer without a
    // lock.
    pool.workers[0]->gate = &commandsTaken;
    class SignallingSource : public Source {
    public:
        SignallingSource(PipeOut out, std::vector<PipeMessagePtr> m, std::atomic<bool>& done)
            : Source(out, std::move(m)), done_(done) {}
        void Run() override {
            Source::Run();
            // Reached only after the second write has returned, that is, when frame 99 has been
            // taken by the router.
            done_ = true;
        }

    private:
        std::atomic<bool>& done_;
    };
    SignallingSource src(in.writer(), std::move(cmds), commandsTaken);
    PipeRouter router({}, in.reader(), out.writer(), pool.bundles, PipeWorker::kGenerating, "Scripted");
    Collector sink(out.reader());
    runPipe({&src, &router, &sink, pool.workers[0].get(), pool.workers[1].get()});
    // Two frames from worker 0 and a single end. Frame 99 is not among the messages, and the end
    // of worker 1 is not forwarded separately.
    EXPECT_EQ(sink.tags(), (std::vector<PipeMessageTag>{kPipeFrame, kPipeFrame, kPipeEnd}));
    // Worker 1 answered the request without a frame, so the router sends it kPipeEnd; otherwise it
    // would wait for its second message for good.
    EXPECT_EQ(pool.workers[1]->received, (std::vector<PipeMessageTag>{kPipeFrame, kPipeEnd}));
    EXPECT_EQ(Frame::live, 0);
}

TEST(Merge, ForwardsEverythingAndOnlyTheLastEnd) {
    PipeChannel a, b, out;
    std::vector<PipeMessagePtr> ma, mb;
    // Input a uses numbers below 100 and input b 100 and up, so the source of a merged frame can
    // be told from its number.
    for (int i = 0; i < 20; ++i) ma.push_back(frameMessage(i));
    ma.push_back(PipeMessage::make(kPipeEnd, PipePayload::make(std::string("a"))));
    for (int i = 100; i < 110; ++i) mb.push_back(frameMessage(i));
    mb.push_back(PipeMessage::make(kPipeEndAudio));
    mb.push_back(PipeMessage::make(kPipeEnd, PipePayload::make(std::string("b"))));
    Source sa(a.writer(), std::move(ma)), sb(b.writer(), std::move(mb));
    PipeMerge merge({}, {a.reader(), b.reader()}, out.writer(), true);
    Collector sink(out.reader());
    runPipe({&sa, &sb, &merge, &sink});
    auto frames = sink.frames();
    // 20 frames from a and 10 from b.
    EXPECT_EQ(frames.size(), 30u);
    std::vector<int> fromA, fromB;
    for (int f : frames) (f < 100 ? fromA : fromB).push_back(f);
    // How the two inputs interleave depends on the scheduler, so only the order within each input
    // is checked.
    EXPECT_TRUE(std::is_sorted(fromA.begin(), fromA.end()));
    EXPECT_TRUE(std::is_sorted(fromB.begin(), fromB.end()));
    auto tags = sink.tags();
    // Each source sends its own end. The first must be swallowed, and the second must come after
    // everything else.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), kPipeEnd), 1);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), kPipeEndAudio), 1);
    EXPECT_EQ(tags.back(), kPipeEnd);
}

TEST(Merge, TakesTheLowerIndexFirstWhenBothAreReady) {
    PipeChannel a, b, out;
    std::vector<PipeMessagePtr> ma, mb;
    ma.push_back(frameMessage(1));
    ma.push_back(PipeMessage::make(kPipeEnd));
    mb.push_back(frameMessage(2));
    mb.push_back(PipeMessage::make(kPipeEnd));
    // Sources that say when they are about to write, so that both wait on the merge first.
    static std::atomic<int> ready{0};
    // Reset on entry, since a static keeps its value when the test is repeated in the same
    // process. It is static at all because a local class cannot use the automatic variables of its
    // function.
    ready = 0;
    class Announcing : public Source {
    public:
        using Source::Source;
        void Run() override {
            // Counted just before the first write, so ready == 2 means that both threads are
            // running but not yet that they are blocked.
            ++ready;
            Source::Run();
        }
    };
    Announcing sa(a.writer(), std::move(ma)), sb(b.writer(), std::move(mb));
    PipeMerge merge({}, {a.reader(), b.reader()}, out.writer(), false);
    // The collector starts late, when both sources wait on the merge.
    class LateCollector : public Collector {
    public:
        using Collector::Collector;
        void Run() override {
            std::this_thread::sleep_for(50ms);
            Collector::Run();
        }
    } sink(out.reader());
    // runPipe would start the stages together; here the sources have to be waiting before the
    // merge starts.
    Barrier barrier(1);
    for (CSPProc* p : std::initializer_list<CSPProc*>{&sa, &sb}) p->SpawnProcess(barrier);
    while (ready < 2) std::this_thread::sleep_for(1ms);
    // Bridges the gap between the announcement and the write itself, so that both inputs are ready
    // at the merge's first choice.
    std::this_thread::sleep_for(30ms);
    merge.SpawnProcess(barrier);
    sink.SpawnProcess(barrier);
    barrier.BarrierSync(nullptr);
    // Frame 1 is on input 0 and frame 2 on input 1, so the lower index went first.
    EXPECT_EQ(sink.frames(), (std::vector<int>{1, 2}));
}

TEST(PipeShutdownTest, StoppingAPipeMidStreamEndsEveryProcessAndFreesEveryFrame) {
    class Stuck : public PipeWorker {
    public:
        using PipeWorker::PipeWorker;
        PipePayload processCreateFrame(PipePayload f) override {
            std::this_thread::sleep_for(1ms);
            return f;
        }
    };
    PipeChannel in, mid, out;
    class Endless : public CSPProc {
    public:
        explicit Endless(PipeOut o) : out(o) {}
        void Run() override {
            out.write(PipeMessage::make(kPipeInit), *this);
            // The loop has no exit of its own; the process can end only when stopping the barrier
            // breaks it out of write().
            for (int i = 0;; ++i) out.write(frameMessage(i), *this);
        }
        PipeOut out;
    } src(in.writer());
    PipeElement e1({}, in.reader(), mid.writer(), 3, PipeElement::workerClass<Stuck>(), "Stuck");
    PipeElement e2({}, mid.reader(), out.writer(), 2);
    class NeverReads : public CSPProc {
    public:
        explicit NeverReads(PipeIn i) : in(i) {}
        void Run() override {
            // Taking just one message makes the stages before it back up, so that processes are
            // blocked in reads and writes when the stop comes.
            in.read(*this);  // the init, then never again
            yieldUntil(3600);
        }
        PipeIn in;
    } sink(out.reader());
    Barrier b(1);
    for (CSPProc* p : std::initializer_list<CSPProc*>{&src, &e1, &e2, &sink}) ASSERT_TRUE(p->SpawnProcess(b));
    // Frames in flight, however slowly the threads get going on a loaded machine.
    for (int i = 0; i < 1000 && Frame::live == 0; ++i) std::this_thread::sleep_for(10ms);
    // Without a live frame at this point the check for zero at the end would prove nothing.
    EXPECT_GT(Frame::live, 0);
    // Stops the processes wherever they are waiting; BarrierSync then returns only if they all
    // really end.
    b.stop();
    b.BarrierSync(nullptr);
    // The channels and elements still exist here, so the frames must have been freed by the
    // shutdown itself and not by the destructors.
    EXPECT_EQ(Frame::live, 0);
}

TEST(PipeShutdownTest, AFailingWorkerEndsThePipe) {
    class Throws : public PipeWorker {
    public:
        using PipeWorker::PipeWorker;
        PipePayload processCreateFrame(PipePayload f) override {
            // Thrown on a worker's thread in the middle of the stream, while the source still has
            // frames to send.
            if (f.get<Frame>()->number == 3) throw std::runtime_error("corrupt frame");
            return f;
        }
    };
    LogCapture log;
    PipeChannel in, out;
    Source src(in.writer(), stream(50));
    PipeElement element({}, in.reader(), out.writer(), 2, PipeElement::workerClass<Throws>(), "Throws");
    Collector sink(out.reader());
    Barrier b(1);
    // Spawned by hand, because runPipe expects the barrier not to have failed.
    for (CSPProc* p : std::initializer_list<CSPProc*>{&src, &element, &sink}) ASSERT_TRUE(p->SpawnProcess(b));
    // Returns although the collector may never see an end of pipe: the failure has to stop the
    // other processes too.
    b.BarrierSync(nullptr);
    EXPECT_TRUE(b.failed());
    // Logged once, by the process that threw; the processes stopped as a result must not report
    // the failure again.
    EXPECT_EQ(log.count("Process failed: corrupt frame"), 1);
    EXPECT_EQ(Frame::live, 0);
}

}  // namespace
}  // namespace qb::runtime
