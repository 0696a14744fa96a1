// The process, channel and frame runtime. Rendezvous: round trips per second of a token
// around a ring of 4 processes over our channels, against the same ring of 4 plain threads
// handing the token over with a mutex and a condition variable. Frames: conversions and
// de-interlacing in frames per second on all cores (each thread converts its own frame),
// against libswscale doing the nearest work (or a plain loop where it has none); the YU64
// conversions in rounds alternated with libswscale's (best and median). Quick mode:
// 1920x1080; --full adds 3840x2160.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <random>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "libs/runtime/Barrier.h"
#include "libs/runtime/One2OneChannel.h"
#include "libs/runtime/PixelPacking.h"
#include "libs/runtime/videoFrame.h"

namespace {

using namespace qb::runtime;

// Both rings below share this size, so a round trip is four hand-overs on either side and the two
// rates compare directly.
constexpr int kRingSize = 4;
constexpr int kRoundTrips = 2000;  // per benchmark iteration

// Each of the three forwarding members adds one hop per lap, so a token finishes an iteration with
// 3 * 2000 = 6000 hops.
struct Token {
    int hops = 0;
};

// One member of the ring. The first one makes the token and counts the laps; the others forward
// whatever arrives until an empty token has passed through them. Exactly one member may be first:
// with none, all would wait in read for ever.
class RingProc : public CSPProc {
public:
    RingProc(ChanInEnd<Token> in, ChanOutEnd<Token> out, bool first) : in_(in), out_(out), first_(first) {}
    void Run() override {
        if (first_) {
            auto token = std::make_unique<Token>();
            for (int i = 0; i < kRoundTrips; ++i) {
                out_.write(token, *this);
                token = in_.read(*this);
            }
            out_.write(std::unique_ptr<Token>(), *this);  // an empty token ends the ring
            // Takes the empty token back from the last process. A write waits for its reader, so
            // without this read that process would never return.
            in_.read(*this);
        } else {
            for (;;) {
                auto token = in_.read(*this);
                // Noted before the write, which may leave token empty whatever it carried.
                const bool end = !token;
                if (token) ++token->hops;
                out_.write(token, *this);
                // The return comes after the write, so the empty token has already gone on to end
                // the next member too.
                if (end) return;
            }
        }
    }

private:
    ChanInEnd<Token> in_;
    ChanOutEnd<Token> out_;
    bool first_;
};

// Channels and processes are made anew inside the timed loop, so their set-up and tear-down count,
// spread over the 2000 round trips of an iteration.
void BM_RendezvousRing(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::unique_ptr<One2OneChannel<Token>>> chans;
        for (int i = 0; i < kRingSize; ++i) chans.push_back(std::make_unique<One2OneChannel<Token>>());
        // Declared after the channels, so the processes are destroyed before the channels whose
        // ends they hold.
        std::vector<std::unique_ptr<RingProc>> procs;
        // Process i reads channel i and writes channel i + 1, wrapping round: process 3 writes
        // channel 0, which process 0 reads.
        for (int i = 0; i < kRingSize; ++i)
            procs.push_back(std::make_unique<RingProc>(chans[i]->reader(), chans[(i + 1) % kRingSize]->writer(), i == 0));
        Barrier barrier(1);
        for (auto& p : procs) p->SpawnProcess(barrier);
        barrier.BarrierSync(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
    state.counters["round_trips_per_s"] =
        benchmark::Counter(double(state.iterations()) * kRoundTrips, benchmark::Counter::kIsRate);
}
// The work runs outside the benchmark's own thread, so the rate has to come from wall time; the
// CPU time of the calling thread would miss most of it.
BENCHMARK(BM_RendezvousRing)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peer: a one-slot mailbox per link, a mutex and a condition variable, writer waits for
// the taker (a rendezvous, as ours).
struct Mailbox {
    // Guards slot and full; both are touched only while it is held.
    std::mutex m;
    std::condition_variable cv;
    std::unique_ptr<Token> slot;
    // Kept apart from slot because a null token is a message too, the one that ends the ring, so
    // an empty slot can't stand for an empty box.
    bool full = false;
    void put(std::unique_ptr<Token> t) {
        std::unique_lock l(m);
        // With a single writer per box this passes at once, since put doesn't return before its
        // token has been taken.
        cv.wait(l, [&] { return !full; });
        slot = std::move(t);
        full = true;
        cv.notify_all();
        // This second wait makes it a rendezvous: the writer stays here until take has cleared
        // full.
        cv.wait(l, [&] { return !full; });
    }
    std::unique_ptr<Token> take() {
        std::unique_lock l(m);
        cv.wait(l, [&] { return full; });
        full = false;
        cv.notify_all();
        // The result is moved out before the lock is released, so although full is already false
        // the writer can't refill the slot in between.
        return std::move(slot);
    }
};

// The benchmark thread itself plays member 0, so only three threads are started for a ring of
// four. As in the other ring, set-up and tear-down are timed.
void BM_MutexCondvarRing(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::unique_ptr<Mailbox>> boxes;
        for (int i = 0; i < kRingSize; ++i) boxes.push_back(std::make_unique<Mailbox>());
        // Declared after the boxes: the jthreads join in their destructors, so every thread has
        // ended before the boxes go.
        std::vector<std::jthread> threads;
        for (int i = 1; i < kRingSize; ++i)
            threads.emplace_back([&, i] {
                for (;;) {
                    auto t = boxes[i]->take();
                    // Must be read before the move below, which leaves t null; tested afterwards,
                    // the loop would end at the first token.
                    const bool end = !t;
                    if (t) ++t->hops;
                    boxes[(i + 1) % kRingSize]->put(std::move(t));
                    if (end) return;
                }
            });
        auto token = std::make_unique<Token>();
        for (int i = 0; i < kRoundTrips; ++i) {
            boxes[1]->put(std::move(token));
            token = boxes[0]->take();
        }
        boxes[1]->put(nullptr);
        // Collects the null token from thread 3, whose put would otherwise wait for ever and block
        // the join at the end of the iteration.
        boxes[0]->take();
    }
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
    state.counters["round_trips_per_s"] =
        benchmark::Counter(double(state.iterations()) * kRoundTrips, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MutexCondvarRing)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- frames

struct Size {
    std::uint32_t w, h;
};
Size sizeOf(const benchmark::State& state) { return {std::uint32_t(state.range(0)), std::uint32_t(state.range(1))}; }

// Fills the image as 16-bit words whatever the format, with values from 4096 to 4096 + 55999 =
// 60095. In an 8-bit format such as 2vuy each word therefore gives two samples. The seed is fixed,
// so every run converts the same picture.
videoFrame randomFrame(FourCC format, Size s, unsigned seed) {
    tVFInfo info;
    info.width = s.w;
    info.height = s.h;
    videoFrame f(info);
    f.setPixelFormat(format);
    std::minstd_rand rng(seed);
    auto* words = reinterpret_cast<std::uint16_t*>(f.imageData().data());
    // Studio-range-ish 16-bit samples.
    for (std::uint64_t i = 0; i < f.imageData().size() / 2; ++i) words[i] = std::uint16_t(4096 + rng() % 56000);
    return f;
}

// Each call counts one frame per iteration. When a benchmark runs on several threads the library
// sums their counters, so the rate is that of all threads together.
void framesPerSecond(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Owns a swscale context with equal input and output size, so the work is conversion without
// scaling.
struct Sws {
    SwsContext* ctx;
    Sws(Size s, AVPixelFormat from, AVPixelFormat to, int cs) {
        ctx = sws_getContext(int(s.w), int(s.h), from, int(s.w), int(s.h), to, SWS_POINT | SWS_ACCURATE_RND, nullptr,
                             nullptr, nullptr);
        const int* k = sws_getCoefficients(cs);
        // The same matrix serves both sides. The zeros ask for limited range on each side and no
        // brightness change; 1 << 16 is 1.0 in 16.16 fixed point, leaving contrast and saturation
        // as they are.
        sws_setColorspaceDetails(ctx, k, 0, k, 0, 0, 1 << 16, 1 << 16);
    }
    ~Sws() { sws_freeContext(ctx); }
};

// Planar buffers for the peer.
struct Planes {
    std::vector<std::uint8_t> a, b, c;
    std::vector<int> strides;
    // Plane sizes and strides are in bytes. For 16-bit 4:2:2 at 1920 wide, a luma row takes 3840
    // bytes and each chroma row 1920.
    Planes(std::uint64_t sa, std::uint64_t sb, std::uint64_t sc, std::vector<int> st)
        : a(sa, 0x40), b(sb, 0x40), c(sc, 0x40), strides(std::move(st)) {}
    // An empty plane becomes a null pointer. The vector is a temporary, so its data() may be used
    // only within the same full expression, or the vector must be kept, as the callers do.
    std::vector<std::uint8_t*> ptrs() { return {a.data(), b.empty() ? nullptr : b.data(), c.empty() ? nullptr : c.data()}; }
};

// A frame conversion that replaces the frame's data: the source is restored untimed.
template <class Convert>
void convertEachIteration(benchmark::State& state, const videoFrame& src, Convert convert) {
    videoFrame f = src;
    for (auto _ : state) {
        convert(f);
        state.PauseTiming();
        // Without this the second iteration would start from a frame already in the target format.
        f = src;
        state.ResumeTiming();
    }
    framesPerSecond(state);
}

void BM_Ours_RG48ToV210(benchmark::State& state) {
    convertEachIteration(state, randomFrame(kRG48, sizeOf(state), 2), [](videoFrame& f) { f.convertTo(kV210); });
}

void BM_Swscale_RGB48ToYUV422P10(benchmark::State& state) {
    const Size s = sizeOf(state);
    const std::uint64_t n = std::uint64_t{s.w} * s.h;
    // Three 16-bit channels make 6 bytes a pixel, 12,441,600 bytes at 1920x1080.
    std::vector<std::uint8_t> in(6 * n, 0x40);
    Planes out(2 * n, n, n, {int(2 * s.w), int(s.w), int(s.w)});
    Sws sws(s, AV_PIX_FMT_RGB48LE, AV_PIX_FMT_YUV422P10LE, SWS_CS_ITU709);
    const std::uint8_t* src[1] = {in.data()};
    int srcStride[1] = {int(6 * s.w)};
    for (auto _ : state) sws_scale(sws.ctx, src, srcStride, 0, int(s.h), out.ptrs().data(), out.strides.data());
    framesPerSecond(state);
}

// ---- YU64 conversions against libswscale, alternated

double processCpuSeconds() {
    // This clock adds up the CPU time of all threads in the process, so differences between two
    // readings cover every worker.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Frames per second of `threads` threads each running its own work `perThread` times, by wall
// time from the moment all have started; adds the process CPU seconds per frame to cpuPerFrame.
double roundFps(const std::vector<std::function<void()>>& work, int perThread, std::vector<double>& cpuPerFrame) {
    // Start gate: each worker reports in here and then spins on go, so thread creation stays
    // outside the measured time.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (const auto& w : work)
        threads.emplace_back([&, w] {
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < perThread; ++i) w();
        });
    while (ready.load() < int(work.size())) std::this_thread::yield();
    // Both clocks are read before the gate opens, so no work can run ahead of them.
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = processCpuSeconds();
    go = true;
    for (auto& t : threads) t.join();
    // Taken after the last join, so the slowest thread sets the time. With 16 threads of 20
    // frames, 320 frames in 0.5 s give 640 frames per second, and 4 s of CPU time give 12.5 ms a
    // frame.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double frames = double(work.size()) * perThread;
    cpuPerFrame.push_back((processCpuSeconds() - cpu0) / frames);
    return frames / seconds;
}

// Rounds of ours then the peer, each on every logical processor with a frame per thread; the
// best and median frames per second of each, how many times the peer's median ours is, and the
// median CPU time per frame of each (which a loaded machine disturbs less).
void alternate(benchmark::State& state, const std::function<std::function<void()>()>& ours,
               const std::function<std::function<void()>()>& peer) {
    // hardware_concurrency may return 0 when the count is unknown; at least one thread is needed.
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::function<void()>> oursWork, peerWork;
    for (unsigned i = 0; i < n; ++i) {
        // ours and peer are factories, called once per thread, so threads share no buffers and no
        // swscale context. This set-up is done before any timing.
        oursWork.push_back(ours());
        peerWork.push_back(peer());
    }
    const int rounds = qb::bench::fullSizes() ? 9 : 5, perThread = 20;
    std::vector<double> a, b, cpuA, cpuB;
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r) {
            a.push_back(roundFps(oursWork, perThread, cpuA));
            b.push_back(roundFps(peerWork, perThread, cpuB));
        }
    // Sorted ascending, so the last frame rate is the best, and the middle one of 5 or 9 rounds is
    // a true median. After this, equal indices no longer mean the same round.
    for (auto* v : {&a, &b, &cpuA, &cpuB}) std::sort(v->begin(), v->end());
    state.counters["ours_cpu_ms_med"] = 1e3 * cpuA[cpuA.size() / 2];
    state.counters["swscale_cpu_ms_med"] = 1e3 * cpuB[cpuB.size() / 2];
    state.counters["ours_fps_best"] = a.back();
    state.counters["ours_fps_med"] = a[a.size() / 2];
    state.counters["swscale_fps_best"] = b.back();
    state.counters["swscale_fps_med"] = b[b.size() / 2];
    // Above 1 means ours is faster.
    state.counters["x_swscale"] = a[a.size() / 2] / b[b.size() / 2];
    state.counters["threads_each"] = n;
}

// Ours: YU64 to 8-bit BGRA (BT.709); the peer: 16-bit planar 4:2:2 to BGRA.
void BM_YU64ToBGRA(benchmark::State& state) {
    const Size s = sizeOf(state);
    alternate(
        state,
        [s] {
            // Held by shared_ptr because std::function must be copyable and roundFps copies it
            // into its thread; the copies then work on the same buffers.
            auto src = std::make_shared<videoFrame>(randomFrame(kYU64, s, 1));
            auto dst = std::make_shared<std::vector<std::uint8_t>>(std::uint64_t{s.w} * 4 * s.h);
            return std::function<void()>([s, src, dst] {
                ConvertYU64ToARGB32(src->imageData().data(), int(src->rowSize()), dst->data(), int(4 * s.w), int(s.w),
                                    int(s.h), 255, 2);
            });
        },
        [s] {
            const std::uint64_t n = std::uint64_t{s.w} * s.h;
            auto in = std::make_shared<Planes>(2 * n, n, n, std::vector<int>{int(2 * s.w), int(s.w), int(s.w)});
            auto dst = std::make_shared<std::vector<std::uint8_t>>(4 * n);
            auto sws = std::make_shared<Sws>(s, AV_PIX_FMT_YUV422P16LE, AV_PIX_FMT_BGRA, SWS_CS_ITU709);
            return std::function<void()>([s, in, dst, sws] {
                auto p = in->ptrs();
                const std::uint8_t* src[3] = {p[0], p[1], p[2]};
                std::uint8_t* out[1] = {dst->data()};
                int outStride[1] = {int(4 * s.w)};
                sws_scale(sws->ctx, src, in->strides.data(), 0, int(s.h), out, outStride);
            });
        });
}

// Ours: the rows of YU64 to v210 (videoFrame::convertTo runs them in place); the peer: 16-bit
// planar 4:2:2 to 10-bit planar, the nearest conversion it has.
void BM_YU64ToV210(benchmark::State& state) {
    const Size s = sizeOf(state);
    alternate(
        state,
        [s] {
            auto src = std::make_shared<videoFrame>(randomFrame(kYU64, s, 3));
            const std::uint64_t pitch = videoFrame::rowPitchFor(kV210, s.w);
            auto dst = std::make_shared<std::vector<std::uint8_t>>(pitch * s.h);
            return std::function<void()>([s, src, dst, pitch] {
                // Row by row into a separate buffer, so the source stays YU64 for every repeat and
                // needs no restoring. The last argument counts 16-byte groups, each holding 6
                // pixels in v210: a 1920-pixel row fills 320.
                for (std::uint64_t r = 0; r < s.h; ++r)
                    packV210FromYU64Row(src->imageData().data() + r * src->rowSize(), s.w, dst->data() + r * pitch,
                                        pitch / 16);
            });
        },
        [s] {
            const std::uint64_t n = std::uint64_t{s.w} * s.h;
            auto in = std::make_shared<Planes>(2 * n, n, n, std::vector<int>{int(2 * s.w), int(s.w), int(s.w)});
            // As large as the input, because 10-bit planar samples still take 16-bit words.
            auto out = std::make_shared<Planes>(2 * n, n, n, std::vector<int>{int(2 * s.w), int(s.w), int(s.w)});
            auto sws = std::make_shared<Sws>(s, AV_PIX_FMT_YUV422P16LE, AV_PIX_FMT_YUV422P10LE, SWS_CS_ITU709);
            return std::function<void()>([s, in, out, sws] {
                auto p = in->ptrs();
                const std::uint8_t* src[3] = {p[0], p[1], p[2]};
                sws_scale(sws->ctx, src, in->strides.data(), 0, int(s.h), out->ptrs().data(), out->strides.data());
            });
        });
}

void BM_Ours_Deinterlace2vuy(benchmark::State& state) {
    const Size s = sizeOf(state);
    videoFrame src = randomFrame(k2vuy, s, 4);
    tVFInfo info;
    info.width = s.w;
    info.height = s.h;
    videoFrame out(info);
    // The source is reused as it stands, with no restore between iterations, unlike the format
    // conversions.
    for (auto _ : state) out.deinterlace(src);
    framesPerSecond(state);
}

// The plain loop: every row the linear mean of its neighbours and itself, all samples alike.
void BM_PlainLoop_Deinterlace2vuy(benchmark::State& state) {
    const Size s = sizeOf(state);
    videoFrame src = randomFrame(k2vuy, s, 4);
    const std::uint64_t pitch = src.rowSize();
    std::vector<std::uint8_t> out(src.imageData().size());
    const std::uint8_t* in = src.imageData().data();
    for (auto _ : state) {
        for (std::uint64_t r = 0; r < s.h; ++r) {
            // The first row has none above and uses row 1 on both sides; the last likewise uses
            // the row before it twice. This needs at least two rows.
            const std::uint8_t* p = in + (r ? r - 1 : r + 1) * pitch;
            const std::uint8_t* c = in + r * pitch;
            const std::uint8_t* n = in + (r + 1 < s.h ? r + 1 : r - 1) * pitch;
            std::uint8_t* o = out.data() + r * pitch;
            // Weights are a quarter for each neighbour and a half for the row itself, rounded down
            // twice: 10 and 13 around 20 give 11, then (11 + 20) / 2 = 15. The sums are made in
            // int, so they can't overflow a byte.
            for (std::uint64_t i = 0; i < 2 * std::uint64_t{s.w}; ++i) o[i] = std::uint8_t(((p[i] + n[i]) / 2 + c[i]) / 2);
        }
        // Keeps the compiler from dropping the loop because nothing reads the result.
        benchmark::DoNotOptimize(out.data());
    }
    framesPerSecond(state);
}

void BM_Ours_DeinterlaceYU64(benchmark::State& state) {
    const Size s = sizeOf(state);
    videoFrame src = randomFrame(kYU64, s, 5);
    tVFInfo info;
    info.width = s.w;
    info.height = s.h;
    videoFrame out(info);
    for (auto _ : state) out.deinterlace(src);
    framesPerSecond(state);
}

// 3840x2160 only with --full.
void frameSizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080});
    if (qb::bench::fullSizes()) b->Args({3840, 2160});
    // Every benchmark thread runs the whole function with frames of its own, so this loads all
    // logical processors at once.
    b->Threads(int(std::max(1u, std::thread::hardware_concurrency())));
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

void registerFrameBenchmarks() {
    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
        {"BM_Ours_RG48ToV210", BM_Ours_RG48ToV210},
        {"BM_Swscale_RGB48ToYUV422P10", BM_Swscale_RGB48ToYUV422P10},
        {"BM_Ours_Deinterlace2vuy", BM_Ours_Deinterlace2vuy},
        {"BM_PlainLoop_Deinterlace2vuy", BM_PlainLoop_Deinterlace2vuy},
        {"BM_Ours_DeinterlaceYU64", BM_Ours_DeinterlaceYU64},
    };
    for (const auto& [name, fn] : cases) benchmark::RegisterBenchmark(name, fn)->Apply(frameSizes);
    const std::pair<const char*, void (*)(benchmark::State&)> alternated[] = {
        {"YU64ToBGRA_vs_Swscale", BM_YU64ToBGRA}, {"YU64ToV210_vs_Swscale", BM_YU64ToV210}};
    // These get no Threads setting, because alternate starts its own thread per processor, and
    // just one iteration, because the rounds are repeated inside it.
    for (const auto& [name, fn] : alternated) {
        auto* b = benchmark::RegisterBenchmark(name, fn)->Args({1920, 1080});
        if (qb::bench::fullSizes()) b->Args({3840, 2160});
        b->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
}

// The initializer does the work: it hands the function over during static initialization, while
// the two ring benchmarks register through the BENCHMARK macro.
const int registered = qb::bench::registerForMode(registerFrameBenchmarks);

}  // namespace
