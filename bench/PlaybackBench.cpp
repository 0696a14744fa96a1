// Real-time playback of a codec storyboard through the player, offscreen: two clips joined by
// a dissolve over a third of each (two decodes a frame there) under a title on the track above,
// played at speed 1 on the real clock, rendering ahead on the asynchronous road, drawn by a
// visualizer that only takes the frame's time. Two pacings: by the audio output (OpenAL Soft's
// null device, which consumes sound in real time: how the studio plays at speed 1), and by the
// timers alone (no audio output). Reported: frames shown, frames dropped (play-head steps past
// frames never shown) beside the player's own count of them (what the edit room shows), the
// most dropped at once (how evenly) and the rate frames were shown at, and latency, how long
// after its slot a frame is shown (slots: the
// first frame's time plus one frame period per frame, the exact period when paced by audio,
// the whole-millisecond timer period otherwise; the earliest frame's lateness taken as 0),
// mean and worst, over the whole run and over the frames shown after its first second (against
// the earliest of those). Beside it, in the same run, the codec decoding the same samples alone on all
// cores: the decode rate playback draws on. Quick mode: 1080p60 for 4 s; --full: 1080p60 and
// 2160p30 for 10 s each, and the headroom: the same storyboards rendered unpaced. In both modes
// a stereo pair at 1080p30 shown as an anaglyph and side by side, paced by audio, and the 1080p60
// storyboard made of corrected clips (a camera clip's curve, white balance, exposure, saturation
// and look), whose codec figure is the corrected decode. --full adds the 2160p30 storyboard made
// of clips with every correction on (curves, colour matrix, gains, tone, look, sharpness, a
// rotated and zoomed frame, a flip, a mask and a vignette), paced by the timers, and its headroom.
#include "BenchMain.h"
#include "PlaybackStoryboards.h"

#include "codec/QBHDCodec.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/playback/QBMediaPlayer.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/media/QBMediaPlayerImporterQBHD.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = qb::bench::PlaybackClock;
using Movie = qb::bench::PlaybackMovie;

double seconds() { return qb::bench::fullSizes() ? 10 : 4; }

// Seconds per frame of the codec decoding the samples alone (both eyes of a stereo movie), or -1.
double codecAlone(const Movie& m, bool stereo = false)
{
    QBMediaPlayerSampleBuffer first;
    Bytes header = m.samples[0];
    if (first.Alloc(static_cast<long long>(header.size()), header.data()) != 0) return -1;
    first.SetByteCount(static_cast<long long>(header.size()));
    const QBMediaPlayerImporterQBHDDecoderParameters p(&first, QBMediaPlayerEnums::ColorSpaceBGRA,
                                                      QBMediaPlayerEnums::BitDepth8, QBMediaPlayerEnums::ResolutionFull,
                                                      QBMediaPlayerEnums::ImageTypeLeftEye, false, false);
    QBHD_Decoder* dec = nullptr;
    int w = 0, h = 0;
    if (!p.IsValid() || QBHD_OpenDecoder(&dec, nullptr) != 0) return -1;
    bool ok = QBHD_PrepareToDecode(dec, 0, 0, p.outputPixelFormat, 1, stereo ? QBHD_FLAG_STEREO : 0, m.samples[0].data(),
                                   m.samples[0].size(), &w, &h, nullptr) == 0;
    Bytes out(std::size_t(w) * h * 4 * (stereo ? 2 : 1));
    const unsigned n = 48;
    const auto t0 = Clock::now();
    for (unsigned f = 0; ok && f < n; ++f) {
        const Bytes& s = m.samples[f % m.samples.size()];
        ok = QBHD_DecodeSample(dec, s.data(), s.size(), out.data(), w * 4) == 0;
    }
    const double t = std::chrono::duration<double>(Clock::now() - t0).count() / n;
    QBHD_CloseDecoder(dec);
    benchmark::DoNotOptimize(out.data());
    return ok ? t : -1;
}

// Plays `playlist` paced by audio or timers and reports what was shown and dropped beside the
// codec decoding `movie`'s samples alone.
void playAndReport(benchmark::State& state, QBMediaPlayerPlayList* playlist, const Movie& movie, unsigned w, unsigned h,
                   unsigned fps, bool byAudio, std::uint32_t requirements, bool stereo)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    const char* error = nullptr;
    double decode = 0;
    unsigned shownFrames = 0, dropped = 0, longestRun = 0;
    double shownRate = 0;
    QBMediaPlayer::PresentationCounts counts;
    std::vector<double> latencies, settled;
    for (auto _ : state) {
        decode = codecAlone(movie, stereo);
        if (decode < 0) return state.SkipWithError("codec failed");
        qb::bench::BarePlayback run;
        if (!qb::bench::playBare(playlist, w, h, seconds() + 2, byAudio, &run, &error, requirements))
            return state.SkipWithError(error);
        counts = run.counts;
        const std::vector<unsigned>& frames = run.frames;
        const std::vector<Clock::time_point>& times = run.shown;
        const std::size_t n = std::min(frames.size(), times.size());
        if (n < 2) return state.SkipWithError("nothing played");
        shownFrames = unsigned(n);
        dropped += qb::bench::droppedFrames(frames, n);
        longestRun = std::max(longestRun, qb::bench::longestDropRun(frames, n));
        shownRate = double(n - 1) / std::chrono::duration<double>(times[n - 1] - times[0]).count();
        const double period = byAudio ? 1000.0 / fps : double(unsigned(1000.0 / fps));
        double earliest = 1e300;
        std::vector<double> offsets;
        for (std::size_t i = 0; i < n; ++i) {
            const double at = std::chrono::duration<double, std::milli>(times[i] - times[0]).count();
            offsets.push_back(at - (frames[i] - frames[0]) * period);
            earliest = std::min(earliest, offsets.back());
        }
        for (double o : offsets) latencies.push_back(o - earliest);
        // After the first second, against the earliest of those frames: how evenly playback runs
        // once started, without the start-up's own offset.
        double settledEarliest = 1e300;
        std::vector<double> settledOffsets;
        for (std::size_t i = 0; i < n; ++i)
            if (std::chrono::duration<double>(times[i] - times[0]).count() >= 1.0) {
                settledOffsets.push_back(offsets[i]);
                settledEarliest = std::min(settledEarliest, offsets[i]);
            }
        for (double o : settledOffsets) settled.push_back(o - settledEarliest);
    }
    double sum = 0;
    for (double l : latencies) sum += l;
    state.counters["frames_shown"] = shownFrames;
    state.counters["frames_dropped"] = dropped;
    // Evenness: the most frames missed at once (1 when a player that cannot keep up drops every
    // other frame at worst); the rate frames were shown at, against codec_alone_fps.
    state.counters["longest_drop_run"] = longestRun;
    state.counters["shown_fps"] = shownRate;
    state.counters["latency_ms_mean"] = sum / double(latencies.size());
    state.counters["latency_ms_worst"] = *std::max_element(latencies.begin(), latencies.end());
    if (!settled.empty()) {
        double settledSum = 0;
        for (double l : settled) settledSum += l;
        state.counters["after_1s_latency_ms_mean"] = settledSum / double(settled.size());
        state.counters["after_1s_latency_ms_worst"] = *std::max_element(settled.begin(), settled.end());
    }
    // Where the frames went: waited for past their slot, given up as too late, shed by the road
    // before it rendered them, rendered on the pacing thread.
    state.counters["caught_up"] = counts.caughtUp;
    state.counters["late_dropped"] = counts.dropped;
    state.counters["passed_over"] = counts.passedOver;
    state.counters["in_place"] = counts.renderedInPlace;
    // What the player itself counts as dropped, the figure the edit room shows.
    state.counters["player_dropped"] = counts.skipped;
    state.counters["codec_alone_fps"] = 1.0 / decode;
    state.counters["threads"] = std::max(1u, std::thread::hardware_concurrency());
}

void BM_Playback(benchmark::State& state)
{
    const bool uhd = state.range(0) != 0, byAudio = state.range(1) != 0;
    const int corrected = int(state.range(2));
    const unsigned w = uhd ? 3840 : 1920, h = uhd ? 2160 : 1080, fps = uhd ? 30 : 60;
    const Movie* a = nullptr;
    bool titled = false;
    const char* error = nullptr;
    auto playlist = qb::bench::dissolveStoryboard(w, h, fps, seconds(), &a, &titled, &error, corrected);
    if (!playlist) return state.SkipWithError(error);
    playAndReport(state, playlist.get(), *a, w, h, fps, byAudio, 1, false);
    state.counters["titled"] = titled ? 1 : 0;
}

// A stereo pair at 1080p30 (both eyes in one movie) paced by audio, shown as a 3D display type
// made of both eyes: range 0 is the type (red-cyan anaglyph 32, side by side 65536).
void BM_StereoPlayback(benchmark::State& state)
{
    const unsigned w = 1920, h = 1080, fps = 30;
    const Movie* movie = nullptr;
    const char* error = nullptr;
    auto playlist = qb::bench::stereoStoryboard(w, h, fps, seconds(), &movie, &error);
    if (!playlist) return state.SkipWithError(error);
    playAndReport(state, playlist.get(), *movie, w, h, fps, true, std::uint32_t(state.range(0)), true);
}

// Headroom: the same storyboard rendered on the player's asynchronous road with nothing pacing
// it, every frame taken as soon as it is there: how many times the storyboard's rate the road
// can deliver.
void BM_PlaybackUnpaced(benchmark::State& state)
{
    const bool uhd = state.range(0) != 0;
    const int corrected = int(state.range(1));
    const unsigned w = uhd ? 3840 : 1920, h = uhd ? 2160 : 1080, fps = uhd ? 30 : 60;
    const Movie* a = nullptr;
    bool titled = false;
    const char* error = nullptr;
    auto playlist = qb::bench::dissolveStoryboard(w, h, fps, seconds(), &a, &titled, &error, corrected);
    if (!playlist) return state.SkipWithError(error);
    unsigned total = 0;
    if (playlist->GetTotalNumPlayableNontrivialVideoFrames(&total) || total == 0) return state.SkipWithError("no frames");
    double rate = 0, decode = 0;
    for (auto _ : state) {
        decode = codecAlone(*a);
        QBMediaPlayerRendererVisual renderer(QBMediaPlayerRendererVisual::RenderQualityBilinear);
        if (renderer.SetPlayList(playlist.get()) || renderer.SetRenderResolution(QBMediaPlayerEnums::ResolutionFull) ||
            renderer.SetAsyncFailureCancelThreshold(1000000) || renderer.StartUpAsync(0, 8, 0))
            return state.SkipWithError("road did not start");
        const auto t0 = Clock::now();
        QBMediaPlayerImageSet set;
        for (unsigned f = 0; f < total; ++f) {
            unsigned status = 16;
            while ((status = renderer.GetImageSetAsync(f, &set, 1)) == 16) std::this_thread::yield();
            if (status) return state.SkipWithError("frame failed");
            renderer.ReleaseImages(&set);
        }
        rate = total / std::chrono::duration<double>(Clock::now() - t0).count();
        renderer.ShutDownAsync(true);
    }
    state.counters["frames"] = total;
    state.counters["fps"] = rate;
    state.counters["headroom_x"] = rate / fps;
    state.counters["codec_alone_fps"] = decode > 0 ? 1.0 / decode : 0;
    state.counters["titled"] = titled ? 1 : 0;
}

void registerAll()
{
    std::vector<int64_t> sizes = {0};
    if (qb::bench::fullSizes()) sizes = {0, 1};
    for (int64_t s : sizes)
        benchmark::RegisterBenchmark(s ? "Playback2160p30" : "Playback1080p60", BM_Playback)
            ->Args({s, 1, 0})
            ->Args({s, 0, 0})
            ->ArgNames({"uhd", "audio_paced", "corrected"})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("CorrectedPlayback1080p60", BM_Playback)
        ->Args({0, 1, 1})
        ->Args({0, 0, 1})
        ->ArgNames({"uhd", "audio_paced", "corrected"})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("StereoPlayback1080p30", BM_StereoPlayback)
        ->Args({32})
        ->Args({65536})
        ->ArgNames({"display_type"})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (qb::bench::fullSizes())
        for (int64_t s : sizes)
            benchmark::RegisterBenchmark(s ? "PlaybackUnpaced2160p30" : "PlaybackUnpaced1080p60", BM_PlaybackUnpaced)
                ->Args({s, 0})
                ->ArgNames({"uhd", "corrected"})
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    if (qb::bench::fullSizes())
        benchmark::RegisterBenchmark("CorrectedPlaybackUnpaced1080p60", BM_PlaybackUnpaced)
            ->Args({0, 1})
            ->ArgNames({"uhd", "corrected"})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    if (qb::bench::fullSizes()) {
        benchmark::RegisterBenchmark("EveryCorrectionPlayback2160p30", BM_Playback)
            ->Args({1, 0, qb::bench::kEveryCorrection})
            ->ArgNames({"uhd", "audio_paced", "corrected"})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("EveryCorrectionPlaybackUnpaced2160p30", BM_PlaybackUnpaced)
            ->Args({1, qb::bench::kEveryCorrection})
            ->ArgNames({"uhd", "corrected"})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
