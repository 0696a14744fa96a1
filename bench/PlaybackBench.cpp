// Real-time playback of a codec storyboard through the player, offscreen: two clips joined by
// a dissolve over a third of each (two decodes a frame there) under a title on the track above,
// played at speed 1 on the real clock, rendering ahead on the asynchronous road, drawn by a
// visualizer that only takes the frame's time. Two pacings: by the audio output (OpenAL Soft's
// null device, which consumes sound in real time: how the studio plays at speed 1), and by the
// timers alone (no audio output). Reported: frames shown, frames dropped (play-head steps past
// frames never shown), and latency, how long after its slot a frame is shown (slots: the
// first frame's time plus one frame period per frame, the exact period when paced by audio,
// the whole-millisecond timer period otherwise; the earliest frame's lateness taken as 0),
// mean and worst. Beside it, in the same run, the codec decoding the same samples alone on all
// cores: the decode rate playback draws on. Quick mode: 1080p60 for 4 s; --full: 1080p60 and
// 2160p30 for 10 s each, and the headroom: the same storyboards rendered unpaced.
#include "BenchMain.h"
#include "QBHDPatternFrames.h"

#include "codec/QBHDCodec.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerImageSet.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryTransition.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualTitle.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/playback/QBMediaPlayer.h"
#include "engine/playback/QBMediaPlayerAudiblizerOpenAL.h"
#include "engine/media/QBMediaPlayerFileInfo.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "engine/media/QBMediaPlayerImporterQBHD.h"
#include "engine/media/QBMediaPlayerStringAttribute.h"
#include "engine/playback/QBMediaPlayerVisualizer.h"
#include "engine/storyboard/QBMediaPlayerPlayListStandard.h"
#include "libs/movieio/MovieWriter64.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr unsigned kDistinct = 8;

double seconds() { return qb::bench::fullSizes() ? 10 : 4; }

struct Movie {
    std::string path;
    std::vector<Bytes> samples;
};

// A clip of `frames` frames at `fps`: ffmpeg's test pattern with noise, eight distinct pictures
// repeated, at the codec's quality 4.
const Movie* movieFor(unsigned w, unsigned h, unsigned fps, unsigned frames, int variant)
{
    static std::map<std::string, Movie> made;
    const std::string tag = std::to_string(w) + "x" + std::to_string(h) + "-" + std::to_string(fps) + "-" +
                            std::to_string(frames) + "-" + std::to_string(variant);
    if (auto it = made.find(tag); it != made.end()) return &it->second;
    Movie m;
    const auto raw = qb::bench::cacheDir() / ("playback-" + tag + ".bgra");
    m.path = (qb::bench::cacheDir() / ("playback-" + tag + ".mov")).string();
    const std::vector<Bytes> distinct =
        qb::bench::qbhdPatternFrames(w, h, variant ? "mandelbrot" : "testsrc2", kDistinct, raw);
    if (distinct.empty()) return nullptr;
    bool ok = true;
    CQuickTimeVideoWriter* writer = nullptr;
    if (QTVFileCreate(&writer, m.path.c_str(), long(w), long(h), long(fps), 1, kQBQTFormatQBHD, 0, long(w), 1, 1, 0.0,
                      0, 0, 0, 0, nullptr, 0) != 0)
        return nullptr;
    for (unsigned f = 0; ok && f < frames; ++f) {
        m.samples.push_back(distinct[f % kDistinct]);
        ok = QTVWriteVideoSample(writer, m.samples.back().data(), uint32_t(m.samples.back().size())) == 0;
    }
    if (QTVFileClose(writer) != 0 || !ok) return nullptr;
    return &made.emplace(tag, std::move(m)).first->second;
}

// Takes the time each frame is shown; draws nothing.
class TimingVisualizer : public QBMediaPlayerVisualizer {
public:
    TimingVisualizer(unsigned w, unsigned h) : w_(w), h_(h) {}
    unsigned Draw(QBMediaPlayerImage*, QBMediaPlayerImage*) override
    {
        std::lock_guard lock(mutex_);
        shown.push_back(Clock::now());
        return 0;
    }
    unsigned Flush() override { return 0; }
    unsigned Clear() override { return 0; }
    unsigned WindowPointToNormalizedImagePoint(double, double, unsigned, unsigned, double, double*, double*) override
    {
        return 0;
    }
    unsigned GetWindowSize(unsigned* w, unsigned* h) override
    {
        *w = w_;
        *h = h_;
        return 0;
    }
    unsigned GetImageVisualizationDimensions(unsigned, unsigned, unsigned* vw, unsigned* vh) override
    {
        *vw = w_;
        *vh = h_;
        return 0;
    }
    std::uint32_t GetDecodeRequirements() override { return 1; }
    bool ExplicitFlushRequired() override { return false; }
    unsigned CallerWantsExplicitFlushWorkflow(bool) override { return 0; }
    unsigned SwapEyes(bool) override { return 0; }
    unsigned SetLetterboxSuggestion(bool) override { return 4; }
    unsigned ShowWindow() override { return 0; }
    unsigned HideWindow() override { return 0; }
    unsigned MaximizeWindow() override { return 0; }
    unsigned MinimizeWindow() override { return 0; }
    unsigned PrepareForThreadedDrawing() override { return 0; }
    unsigned ReleaseFromThreadedDrawing() override { return 0; }

    std::mutex mutex_;
    std::vector<Clock::time_point> shown;

private:
    unsigned w_, h_;
};

struct FrameHeads : GlobalCallerCallTarget, GlobalCallerFrameIndexLocationDelegate {
    std::mutex mutex;
    std::vector<unsigned> frames;
    void frameIndexPlayListLocationUpdated(unsigned f) override
    {
        std::lock_guard lock(mutex);
        frames.push_back(f);
    }
};

// Seconds per frame of the codec decoding the samples alone, or -1.
double codecAlone(const Movie& m)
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
    bool ok = QBHD_PrepareToDecode(dec, 0, 0, p.outputPixelFormat, 1, 0, m.samples[0].data(), m.samples[0].size(), &w,
                                   &h, nullptr) == 0;
    Bytes out(std::size_t(w) * h * 4);
    const unsigned n = std::min<std::size_t>(m.samples.size(), 48);
    const auto t0 = Clock::now();
    for (unsigned f = 0; ok && f < n; ++f)
        ok = QBHD_DecodeSample(dec, m.samples[f].data(), m.samples[f].size(), out.data(), w * 4) == 0;
    const double t = std::chrono::duration<double>(Clock::now() - t0).count() / n;
    QBHD_CloseDecoder(dec);
    benchmark::DoNotOptimize(out.data());
    return ok ? t : -1;
}

// Two clips joined by a dissolve over a third of each, under a title on the track above; the
// clips cover a little more than half the run each. Null, with `error` set, when it cannot be made.
std::unique_ptr<QBMediaPlayerPlayListStandard> storyboard(unsigned w, unsigned h, unsigned fps, const Movie** first,
                                                          bool* titled, const char** error)
{
    *error = nullptr;
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) return *error = "ffmpeg missing", nullptr;
    const unsigned total = unsigned(seconds() * fps);
    const unsigned clipFrames = total / 2 + total / 4;
    const Movie* a = movieFor(w, h, fps, clipFrames, 0);
    const Movie* b = movieFor(w, h, fps, clipFrames, 1);
    if (!a || !b) return *error = "no test movies", nullptr;
    *first = a;

    std::unique_ptr<QBMediaPlayerPlayListStandard> playlist(QBMediaPlayerPlayListStandard::Create(w, h, 1, fps, 48000, 1.0));
    for (unsigned i = 0; i < 2; ++i) {
        const Movie* m = i ? b : a;
        QBMediaPlayerFileInfoVideoEx info;
        if (QBMediaPlayerImporterManager::GetFileInfoEx(m->path, &info)) return *error = "file info", nullptr;
        std::unique_ptr<QBMediaPlayerPlayListEntryVisualVideo> video(
            QBMediaPlayerPlayListEntryVisualVideo::CreateFromFileInfo(m->path, info, true, nullptr));
        if (!video) return *error = "clip entry", nullptr;
        if (i == 0) {
            QBMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
            dissolve.SetFrontEntryNormalizedTransitionStart(2.0 / 3.0);
            dissolve.SetBackEntryNormalizedTransitionEnd(1.0 / 3.0);
            if (video->SetTransition(&dissolve)) return *error = "dissolve", nullptr;
        }
        if (playlist->SetPlayListEntryVisual(video.get(), 0, i, true, nullptr)) return *error = "clip", nullptr;
    }
    const QBMediaPlayerStringAttribute style("DejaVuSans.ttf", QBMediaPlayerStringColor(1, 1, 1, 1), h / 10.0);
    std::unique_ptr<QBMediaPlayerPlayListEntryVisualTitle> title(
        QBMediaPlayerPlayListEntryVisualTitle::Create("Quorbeam Studio", &style));
    *titled = title && playlist->SetPlayListEntryVisual(title.get(), 1, 0, true, nullptr) == 0;
    return playlist;
}

void BM_Playback(benchmark::State& state)
{
    const bool uhd = state.range(0) != 0, byAudio = state.range(1) != 0;
    setenv("ALSOFT_DRIVERS", "null", 1);
    const unsigned w = uhd ? 3840 : 1920, h = uhd ? 2160 : 1080, fps = uhd ? 30 : 60;
    const Movie* a = nullptr;
    bool titled = false;
    const char* error = nullptr;
    auto playlist = storyboard(w, h, fps, &a, &titled, &error);
    if (!playlist) return state.SkipWithError(error);

    double decode = 0;
    unsigned shownFrames = 0, dropped = 0;
    QBMediaPlayer::PresentationCounts counts;
    std::vector<double> latencies;
    for (auto _ : state) {
        decode = codecAlone(*a);
        if (decode < 0) return state.SkipWithError("codec failed");
        TimingVisualizer visualizer(w / 2, h / 2);
        auto heads = std::make_shared<FrameHeads>();
        std::unique_ptr<QBMediaPlayerAudiblizerOpenAL> output;
        if (byAudio) {
            output.reset(QBMediaPlayerAudiblizerOpenAL::Create(10));
            if (!output) return state.SkipWithError("no OpenAL device");
        }
        QBMediaPlayer player;
        player.SetMediaPlayerAudiblizer(output.get());
        player.SetPlayList(playlist.get());
        player.SetResolution(QBMediaPlayerEnums::ResolutionFull);
        player.SetAsyncRenderPipelineQueueDepth(8);
        player.AddMediaPlayerVisualizer(&visualizer);
        player.AddFrameIndexPlayHeadLocationNotificationRequest(GlobalCallerCallType_uint32_t_Procedure(heads));
        player.SetFrameIndexPlayHeadLocation(0, true);
        // Only what playback shows counts: the records of setting the playlist and the play head go.
        {
            std::lock_guard lock(heads->mutex);
            heads->frames.clear();
        }
        {
            std::lock_guard lock(visualizer.mutex_);
            visualizer.shown.clear();
        }
        player.SetPlaySpeed(1);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds() + 2));
        player.SetPlaySpeed(0);
        counts = player.GetPresentationCounts();
        player.RemoveMediaPlayerVisualizer(&visualizer);
        player.SetMediaPlayerAudiblizer(nullptr);

        std::vector<unsigned> frames;
        {
            std::lock_guard lock(heads->mutex);
            frames = heads->frames;
        }
        std::vector<Clock::time_point> times = visualizer.shown;
        const std::size_t n = std::min(frames.size(), times.size());
        if (n < 2) return state.SkipWithError("nothing played");
        shownFrames = unsigned(n);
        for (std::size_t i = 1; i < n; ++i)
            if (frames[i] > frames[i - 1] + 1) dropped += frames[i] - frames[i - 1] - 1;
        const double period = byAudio ? 1000.0 / fps : double(unsigned(1000.0 / fps));
        double earliest = 1e300;
        std::vector<double> offsets;
        for (std::size_t i = 0; i < n; ++i) {
            const double at = std::chrono::duration<double, std::milli>(times[i] - times[0]).count();
            offsets.push_back(at - (frames[i] - frames[0]) * period);
            earliest = std::min(earliest, offsets.back());
        }
        for (double o : offsets) latencies.push_back(o - earliest);
    }
    double sum = 0;
    for (double l : latencies) sum += l;
    state.counters["frames_shown"] = shownFrames;
    state.counters["frames_dropped"] = dropped;
    state.counters["latency_ms_mean"] = sum / double(latencies.size());
    state.counters["latency_ms_worst"] = *std::max_element(latencies.begin(), latencies.end());
    // Where the frames went: waited for past their slot, given up as too late, shed by the road
    // before it rendered them, rendered on the pacing thread.
    state.counters["caught_up"] = counts.caughtUp;
    state.counters["late_dropped"] = counts.dropped;
    state.counters["passed_over"] = counts.passedOver;
    state.counters["in_place"] = counts.renderedInPlace;
    state.counters["codec_alone_fps"] = 1.0 / decode;
    state.counters["titled"] = titled ? 1 : 0;
    state.counters["threads"] = std::max(1u, std::thread::hardware_concurrency());
}

// Headroom: the same storyboard rendered on the player's asynchronous road with nothing pacing
// it, every frame taken as soon as it is there: how many times the storyboard's rate the road
// can deliver.
void BM_PlaybackUnpaced(benchmark::State& state)
{
    const bool uhd = state.range(0) != 0;
    const unsigned w = uhd ? 3840 : 1920, h = uhd ? 2160 : 1080, fps = uhd ? 30 : 60;
    const Movie* a = nullptr;
    bool titled = false;
    const char* error = nullptr;
    auto playlist = storyboard(w, h, fps, &a, &titled, &error);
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
            ->Args({s, 1})
            ->Args({s, 0})
            ->ArgNames({"uhd", "audio_paced"})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    if (qb::bench::fullSizes())
        for (int64_t s : sizes)
            benchmark::RegisterBenchmark(s ? "PlaybackUnpaced2160p30" : "PlaybackUnpaced1080p60", BM_PlaybackUnpaced)
                ->Args({s})
                ->ArgNames({"uhd"})
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
