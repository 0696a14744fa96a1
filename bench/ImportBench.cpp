// Decode-and-import of a codec movie through the importer manager beside the codec's own
// decode of the same samples, in the same run. Ours: the renderer's importer manager imports
// one video node a frame on the synchronous road (sample read from the file into a pooled
// record, handed to the pseudo-synchronous importer's master and its decode worker, decoded
// into a pooled engine image); the peer: the codec library decoding the samples, already in
// memory, into one buffer with the same output format and size. Both decode a frame on every
// core through the codec's own thread pool, so the difference is what the engine adds; the
// time of reading the samples alone is reported beside it, as the peer reads none.
// Several rounds, the two sides alternated; minimum and median frames a second.
// Quick mode: 1920x1080, 24 frames, three rounds; --full: 1920x1080 and 3840x2160, 48
// frames, seven rounds.
#include "BenchMain.h"
#include "QBHDPatternFrames.h"

#include "codec/QBHDCodec.h"
#include "engine/foundation/QBMediaPlayerImage.h"
#include "engine/foundation/QBMediaPlayerSampleBuffer.h"
#include "engine/playlist/QBMediaPlayerPlayListRenderInfo.h"
#include "engine/media/QBMediaPlayerFileReader.h"
#include "engine/render/QBMediaPlayerImporterManager.h"
#include "engine/media/QBMediaPlayerImporterQBHD.h"
#include "engine/render/QBMediaPlayerRendererVisual.h"
#include "libs/movieio/MovieWriter64.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Enums = QBMediaPlayerEnums;

int rounds() { return qb::bench::fullSizes() ? 7 : 3; }
unsigned frames() { return qb::bench::fullSizes() ? 48 : 24; }
constexpr unsigned kDistinct = 8;  // distinct pictures, repeated to the frame count
constexpr unsigned kQBHD = 0x51424844;

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Movie {
    unsigned w = 0, h = 0;
    std::string path;
    std::vector<Bytes> samples;  // as written
};

// ffmpeg's test pattern with noise, at quality 4, written with the 64-bit movie writer.
const Movie* movieFor(unsigned w, unsigned h)
{
    static std::map<unsigned, Movie> made;
    if (auto it = made.find(w); it != made.end()) return &it->second;
    Movie m;
    m.w = w;
    m.h = h;
    const std::string tag = std::to_string(w) + "x" + std::to_string(h);
    const auto raw = qb::bench::cacheDir() / ("import-" + tag + ".bgra");
    m.path = (qb::bench::cacheDir() / ("import-" + tag + "-" + std::to_string(frames()) + ".mov")).string();
    const std::vector<Bytes> distinct = qb::bench::qbhdPatternFrames(w, h, "testsrc2", kDistinct, raw);
    if (distinct.empty()) return nullptr;
    bool ok = true;
    CQuickTimeVideoWriter* writer = nullptr;
    if (QTVFileCreate(&writer, m.path.c_str(), long(w), long(h), 25, 1, kQBQTFormatQBHD, 0, long(w), 1, 1, 0.0, 0, 0,
                      0, 0, nullptr, 0) != 0)
        return nullptr;
    for (unsigned f = 0; ok && f < frames(); ++f) {
        m.samples.push_back(distinct[f % kDistinct]);
        ok = QTVWriteVideoSample(writer, m.samples.back().data(), uint32_t(m.samples.back().size())) == 0;
    }
    if (QTVFileClose(writer) != 0 || !ok) return nullptr;
    return &made.emplace(w, std::move(m)).first->second;
}

// Seconds per frame through the importer manager, or -1.
double ours(const Movie& m, QBMediaPlayerRendererVisual* renderer, const QBMediaPlayerCrossPlatformGUID& entry)
{
    const double t0 = wallSeconds();
    for (unsigned f = 0; f < frames(); ++f) {
        QBMediaPlayerPlayListRenderInfoVisualSync info;
        info.SetColorSpace(Enums::ColorSpaceBGRA);
        info.SetBitDepth(Enums::BitDepth8);
        info.SetStereo(false);
        auto* node = new QBMediaPlayerPlayListRenderInfoVisualNodeVideoSync();
        node->fileName = m.path;
        node->sourceFrameIndex = f;
        node->codecFourCC = kQBHD;
        node->entryGUID = entry;
        node->decodeResolution = Enums::ResolutionFull;
        QBMediaPlayerPlayListRenderInfoVisualNode* n = node;
        if (info.PushBackRenderInfoVisualNode(&n) != 0) return -1;
        const unsigned s = renderer->ImporterManager()->GetImagesSync(&info);
        const bool ok = s == 0 && node->leftEyeImage;
        renderer->ReleaseImages(&info);
        if (!ok) return -1;
    }
    return (wallSeconds() - t0) / frames();
}

// Seconds per frame of reading the samples with the engine's movie reader alone, or -1: the
// part of the engine's figure that the codec, decoding from memory, does not do.
double readOnly(const Movie& m)
{
    QBMediaPlayerMOVFileReader reader;
    QBMediaPlayerSampleBuffer sample;
    if (reader.Open(m.path) != 0) return -1;
    const double t0 = wallSeconds();
    bool ok = true;
    for (unsigned f = 0; ok && f < frames(); ++f) ok = reader.ReadVideoSampleAtSampleIndex(f, sample) == 0;
    const double t = (wallSeconds() - t0) / frames();
    reader.Close();
    return ok ? t : -1;
}

// Seconds per frame of the codec library alone, or -1.
double codec(const Movie& m)
{
    // Only the parameters' output format is taken from the wrapper.
    Bytes header = m.samples[0];
    QBMediaPlayerSampleBuffer first;
    if (first.Alloc(static_cast<long long>(header.size()), header.data()) != 0) return -1;
    first.SetByteCount(static_cast<long long>(header.size()));
    const QBMediaPlayerImporterQBHDDecoderParameters p(&first, Enums::ColorSpaceBGRA, Enums::BitDepth8,
                                                      Enums::ResolutionFull, Enums::ImageTypeLeftEye, false, false);
    QBHD_Decoder* dec = nullptr;
    int w = 0, h = 0;
    if (!p.IsValid() || QBHD_OpenDecoder(&dec, nullptr) != 0) return -1;
    bool ok = QBHD_PrepareToDecode(dec, 0, 0, p.outputPixelFormat, 1, 0, m.samples[0].data(), m.samples[0].size(), &w,
                                   &h, nullptr) == 0;
    Bytes out(std::size_t(w) * h * 4);
    const double t0 = wallSeconds();
    for (unsigned f = 0; ok && f < frames(); ++f)
        ok = QBHD_DecodeSample(dec, m.samples[f].data(), m.samples[f].size(), out.data(), w * 4) == 0;
    const double t = (wallSeconds() - t0) / frames();
    QBHD_CloseDecoder(dec);
    benchmark::DoNotOptimize(out.data());
    return ok ? t : -1;
}

void BM_Import(benchmark::State& state)
{
    const unsigned w = state.range(0) == 0 ? 1920 : 3840, h = state.range(0) == 0 ? 1080 : 2160;
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) return state.SkipWithError("ffmpeg missing");
    const Movie* m = movieFor(w, h);
    if (!m) return state.SkipWithError("no test movie");
    QBMediaPlayerRendererVisual renderer(QBMediaPlayerRendererVisual::RenderQualityBilinear);
    // As a playlist of this frame size sets it: pooled images of that size are kept for reuse.
    renderer.ImagePool()->SetSmartReleaseDimensions(w, h);
    const QBMediaPlayerCrossPlatformGUID entry;
    std::vector<double> a, b, c;
    for (auto _ : state)
        for (int r = 0; r < rounds(); ++r) {
            const double x = ours(*m, &renderer, entry), y = codec(*m), z = readOnly(*m);
            if (x < 0 || y < 0 || z < 0) return state.SkipWithError(x < 0 ? "import failed" : "codec or read failed");
            a.push_back(x);
            b.push_back(y);
            c.push_back(z);
        }
    std::sort(c.begin(), c.end());
    state.counters["read_ms_med"] = 1000.0 * c[c.size() / 2];
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    const double am = a[a.size() / 2], bm = b[b.size() / 2];
    state.counters["ours_fps_best"] = 1.0 / a.front();
    state.counters["ours_fps_med"] = 1.0 / am;
    state.counters["codec_fps_best"] = 1.0 / b.front();
    state.counters["codec_fps_med"] = 1.0 / bm;
    // The engine's share of the time per frame, median against median.
    state.counters["engine_added_pct"] = 100.0 * (am - bm) / bm;
    state.counters["threads"] = std::max(1u, std::thread::hardware_concurrency());
}

void registerAll()
{
    std::vector<int64_t> sizes = {0};
    if (qb::bench::fullSizes()) sizes = {0, 1};
    for (int64_t s : sizes)
        benchmark::RegisterBenchmark("ImportThroughManager", BM_Import)
            ->Arg(s)
            ->ArgName("uhd")
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
