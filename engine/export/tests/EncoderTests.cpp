// The encoders on their own: the worker pool that runs their jobs, and the uncompressed sound
// encoder as its owner hears it.
#include "engine/export/tests/ExportFixture.h"

using namespace exporttest;

// Job numbers travel in the input pointer itself and are never dereferenced. Running the same load
// with one and with two workers shows that a failure neither retires a worker nor loses the jobs
// queued behind it.
TEST(EncoderWorkerPool, AFailedJobIsReportedAndTheWorkerGoesOnServing)
{
    struct FailOdd : QBMediaPlayerEncoderWorkerPool::Worker {
        std::atomic<unsigned>* ran;
        explicit FailOdd(std::atomic<unsigned>* r) : ran(r) {}
        unsigned Run(void* input, QBMediaPlayerSampleBuffer*) override
        {
            // Counted before the result is chosen, so failed jobs are in the total too.
            ++*ran;
            return reinterpret_cast<std::uintptr_t>(input) % 2 ? 5 : 0;
        }
    };
    for (unsigned workers : {1u, 2u}) {
        QBMediaPlayerEncoderWorkerPool pool;
        ASSERT_TRUE(pool.IsValid());
        std::atomic<unsigned> ran{0}, errors{0};
        ASSERT_EQ(pool.Start(
                      workers, [&] { return std::make_unique<FailOdd>(&ran); }, [&](unsigned) { ++errors; }),
                  0u);
        // A pool that is already started refuses a second Start with 4, and the twenty jobs below
        // still go to the first set of workers.
        EXPECT_EQ(pool.Start(1, [&] { return std::make_unique<FailOdd>(&ran); }, {}), 4u);
        // Submit answers 0 even for jobs that will fail, because the failure reaches the error
        // callback instead. Of the numbers 1 to 20, the ten odd ones return 5, so ten errors are
        // expected from twenty runs.
        for (std::uintptr_t job = 1; job <= 20; ++job) ASSERT_EQ(pool.Submit(reinterpret_cast<void*>(job), nullptr), 0u);
        ASSERT_EQ(pool.Stop(), 0u) << "every worker came back";
        // The counters are read only after Stop, which returns once the submitted jobs have run.
        EXPECT_EQ(ran, 20u);
        EXPECT_EQ(errors, 10u);
        EXPECT_EQ(pool.NumWorkers(), 0u);
    }
}

// Workers are slots of encoder state, not threads: their jobs run on the process's task pool
// (the one the codec's loops use), never two at once in one worker, and the pool starts again
// after a stop.
TEST(EncoderWorkerPool, JobsRunOnTheProcessPoolOneAtATimeInEachWorker)
{
    // Linux lists one directory entry here for each thread of the process.
    auto threads = [] {
        unsigned n = 0;
        for ([[maybe_unused]] const auto& t : fs::directory_iterator("/proc/self/task")) ++n;
        return n;
    };
    struct Shared {
        std::atomic<unsigned> ran{0}, overlaps{0}, mostThreads{0};
        std::function<unsigned()> threads;
    };
    struct Probe : QBMediaPlayerEncoderWorkerPool::Worker {
        Shared* shared;
        std::atomic<bool> busy{false};
        explicit Probe(Shared* s) : shared(s) {}
        unsigned Run(void*, QBMediaPlayerSampleBuffer*) override
        {
            // exchange returns the previous value, so true means another Run is still inside this
            // same worker.
            if (busy.exchange(true)) ++shared->overlaps;
            const unsigned now = shared->threads();
            // Raises the shared maximum without a lock. A failed compare_exchange_weak reloads
            // `most`, so the loop ends when this count is stored or another job has stored one at
            // least as high.
            for (unsigned most = shared->mostThreads; now > most && !shared->mostThreads.compare_exchange_weak(most, now);) {
            }
            ++shared->ran;
            busy = false;
            return 0;
        }
    };
    // Wait for one task on the shared pool before taking the baseline, so that threads the pool
    // makes for its first use are not mistaken for threads made by the encoder pool.
    std::promise<void> started;
    qb::platform::TaskPool::shared().post([&] { started.set_value(); });
    started.get_future().wait();
    const unsigned before = threads();

    QBMediaPlayerEncoderWorkerPool pool;
    for (unsigned round = 0; round < 2; ++round) {
        // The workers keep a pointer to this, so Stop must come before the end of the round.
        Shared shared;
        shared.threads = threads;
        ASSERT_EQ(pool.Start(2, [&] { return std::make_unique<Probe>(&shared); }, {}), 0u);
        EXPECT_EQ(threads(), before) << "starting made no thread";
        for (std::uintptr_t job = 0; job < 40; ++job) ASSERT_EQ(pool.Submit(nullptr, nullptr), 0u);
        ASSERT_EQ(pool.Stop(), 0u);
        EXPECT_EQ(shared.ran, 40u) << "round " << round;
        EXPECT_EQ(shared.overlaps, 0u) << "a worker ran two jobs at once";
        EXPECT_LE(shared.mostThreads, before) << "the jobs ran on threads of their own";
    }
}

namespace {

// An encoder's owner that keeps what the encoder's threads report.
class RecordingOwner : public QBMediaPlayerEncoderOwner {
public:
    unsigned EncodeVisualComplete(QBMediaPlayerSampleBuffer* buffer) override { return keep(visual, buffer); }
    unsigned EncodeAudibleComplete(QBMediaPlayerSampleBuffer* buffer) override { return keep(audible, buffer); }
    unsigned ReleaseVisualImages(QBMediaPlayerImageSet*) override { return 0; }
    unsigned ErrorOut(unsigned error) override
    {
        std::lock_guard lock(mutex);
        errors.push_back(error);
        return 0;
    }

    // Guards the three lists, since the callbacks come from the encoder's threads. The test reads
    // them without it, but only after Close.
    std::mutex mutex;
    std::vector<QBMediaPlayerSampleBuffer*> visual, audible;
    std::vector<unsigned> errors;

private:
    // Keeps the pointer in order of arrival and accepts the buffer with 0; the sample buffers
    // still belong to the test.
    unsigned keep(std::vector<QBMediaPlayerSampleBuffer*>& into, QBMediaPlayerSampleBuffer* buffer)
    {
        std::lock_guard lock(mutex);
        into.push_back(buffer);
        return 0;
    }
};

}  // namespace

TEST(EncoderAudibleUncompressed, FormatsAndAFailedBlockDoNotStopTheEncoder)
{
    struct Case {
        QBMediaPlayerEnums::BitDepth bd;
        QBMediaPlayerEnums::Endian endian;
        bool valid;
        std::uint32_t format;
    };
    for (const Case& c : {Case{QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianLittle, true, QBFourCC("sowt")},
                          Case{QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianBig, true, QBFourCC("twos")},
                          Case{QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianNone, true, 0},
                          Case{QBMediaPlayerEnums::BitDepth(24), QBMediaPlayerEnums::EndianLittle, false, 0}}) {
        // These encoders are never opened, so they need no owner.
        QBMediaPlayerEncoderAudibleUncompressed e(c.bd, 2, 1, c.endian, nullptr);
        EXPECT_EQ(e.IsValid(), c.valid);
        EXPECT_EQ(e.GetAudioFormat(), c.format);
    }
    // A one-channel block given to a two-channel encoder fails and the owner hears so; the next
    // blocks reach the owner and Close still finds the worker.
    RecordingOwner owner;
    QBMediaPlayerEncoderAudibleUncompressed e(QBMediaPlayerEnums::BitDepth16, 2, 1, QBMediaPlayerEnums::EndianLittle,
                                              &owner);
    ASSERT_EQ(e.Open(), 0u);
    // Opening an encoder that is already open is refused with 4.
    EXPECT_EQ(e.Open(), 4u);
    QBMediaPlayerAudioChunk mono, stereo;
    ASSERT_EQ(mono.Alloc(100, 1, 48000, QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianLittle), 0u);
    ASSERT_EQ(stereo.Alloc(100, 2, 48000, QBMediaPlayerEnums::BitDepth16, QBMediaPlayerEnums::EndianLittle), 0u);
    QBMediaPlayerSampleBuffer a, b, c;
    // The channel mismatch is not seen here: Encode accepts the block with 0, and the error 5
    // arrives later through ErrorOut.
    EXPECT_EQ(e.Encode(&mono, &a), 0u);
    EXPECT_EQ(e.Encode(&stereo, &b), 0u);
    EXPECT_EQ(e.Encode(&stereo, &c), 0u);
    // Close comes before the checks so that all three blocks have been dealt with.
    EXPECT_EQ(e.Close(), 0u);
    long long bytes = 0;
    ASSERT_EQ(c.GetByteCount(&bytes), 0u);
    // 100 sample frames x 2 channels x 2 bytes each make 400 bytes.
    EXPECT_EQ(bytes, 400);
    // The failed block's buffer `a` is not handed over as complete, and the other two arrive in
    // the order they were submitted.
    EXPECT_EQ(owner.audible, (std::vector<QBMediaPlayerSampleBuffer*>{&b, &c}));
    EXPECT_EQ(owner.errors, std::vector<unsigned>{5u}) << "the mono block fails";
    EXPECT_TRUE(owner.visual.empty());
    ASSERT_EQ(e.Open(), 0u) << "opens again after Close";
    EXPECT_EQ(e.Close(), 0u);
}
