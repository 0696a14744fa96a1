// The re-encode pipe (movie source, decode, encode, movie writer) converting a 1080p movie of
// the intermediate codec, beside the codec's own decode and encode of the same frames measured
// alone in the same run. Each side uses every core: the codec spreads each frame over its
// pool, and the pipe keeps two frames in decode and two in encode. Rounds alternate the sides
// and report the best and median frames per second; "pipe_share" is the pipe's median rate
// over the slower of the codec's two, "pipe_share_of_both" its rate over that of decoding and
// then encoding each frame with every core (the bound when both stages share the cores).
// Quick mode: 48 frames; --full: one minute (1500 frames at 25 per second), both at quality 4.
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/QBHDCodec.h"
#include "libs/movieio/MovieReader64.h"
#include "libs/movieio/MovieWriter64.h"
#include "libs/runtime/FourCC.h"
#include "libs/runtime/RuntimeLog.h"
#include "libs/common/ConversionParameterKeys.h"
#include "libs/transcode/QBHDReencodePipe.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kQuality = 4;
int frameCount() { return qb::bench::fullSizes() ? 1500 : 48; }
int rounds() { return qb::bench::fullSizes() ? 3 : 5; }

// The movie to convert, made once in the cache: ffmpeg's testsrc2 with noise (so that the
// codec has detail to code), cycled from 50 distinct frames.
std::string sourceMovie(std::vector<std::vector<std::uint8_t>>* someSamples) {
    const std::string path =
        (qb::bench::cacheDir() / ("transcode_1080p_" + std::to_string(frameCount()) + ".mov")).string();
    const std::string raw = (qb::bench::cacheDir() / "transcode_1080p.uyvy").string();
    const std::size_t frameBytes = std::size_t(kWidth) * kHeight * 2;
    constexpr int kDistinct = 50;
    if (!std::filesystem::exists(raw) || std::filesystem::file_size(raw) != frameBytes * kDistinct) {
        const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -vf "
                                 "noise=alls=12:allf=t -frames:v " +
                                 std::to_string(kDistinct) + " -pix_fmt uyvy422 -f rawvideo '" + raw + "'";
        if (std::system(make.c_str()) != 0) return {};
    }
    std::FILE* in = std::fopen(raw.c_str(), "rb");
    if (!in) return {};
    std::vector<std::uint8_t> pixels(frameBytes);
    QBHD_Encoder* encoder = nullptr;
    QBHD_OpenEncoder(&encoder, nullptr);
    QBHD_PrepareToEncode(encoder, kWidth, kHeight, qb::runtime::k2vuy, 0, 0, kQuality);
    std::vector<std::vector<std::uint8_t>> distinct;
    for (int f = 0; f < kDistinct && std::fread(pixels.data(), 1, frameBytes, in) == frameBytes; ++f) {
        const void* data = nullptr;
        std::size_t size = 0;
        if (QBHD_EncodeSample(encoder, pixels.data(), kWidth * 2) || QBHD_GetSampleData(encoder, &data, &size)) break;
        distinct.emplace_back(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    }
    std::fclose(in);
    QBHD_CloseEncoder(encoder);
    if (distinct.empty()) return {};
    if (someSamples) *someSamples = distinct;
    if (std::filesystem::exists(path)) return path;

    CQuickTimeVideoWriter* writer = nullptr;
    const QBQT_TimeCodeID start{1, 0, 0, 0, 0, nullptr};
    const std::string temporary = path + ".part";
    if (QTVFileCreate(&writer, temporary.c_str(), kWidth, kHeight, 25, 1, kQBQTFormatQBHD, 1, kWidth, 1, 1, 48000, 4,
                      qb::runtime::fourCC("sowt"), 2, 16, &start, 0) != kQTVSuccess)
        return {};
    bool ok = true;
    for (int f = 0; f < frameCount() && ok; ++f) {
        const auto& s = distinct[std::size_t(f) % distinct.size()];
        ok = QTVWriteVideoSample(writer, s.data(), std::uint32_t(s.size())) == kQTVSuccess;
    }
    ok = QTVFileClose(writer) == kQTVSuccess && ok;
    if (!ok) return {};
    std::filesystem::rename(temporary, path);
    return path;
}

double seconds(const std::function<bool()>& work, bool* ok) {
    const auto t0 = std::chrono::steady_clock::now();
    *ok = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The pipe converting the whole movie; seconds per frame, or -1.
double pipeSide(const std::string& source, const std::string& destination) {
    struct Waiter : qb::transcode::RenderPipeDelegate {
        std::mutex m;
        std::condition_variable cv;
        bool ended = false;
        void renderPipeDidInputEndStream(qb::transcode::QBConversionPipe& p) override { p.stopRender(); }
        void renderPipeDidInputEndPipe(qb::transcode::QBConversionPipe&) override {
            std::lock_guard l(m);
            ended = true;
            cv.notify_all();
        }
    } waiter;
    std::filesystem::remove(destination);
    bool ok = false;
    const double t = seconds(
        [&] {
            qb::transcode::QBHDReencodePipe pipe;
            pipe.setDelegate(&waiter);
            const qb::Value params = qb::Dictionary{{qb::transcode::kSourceFilePath, source},
                                                    {qb::transcode::kDestinationFolder, destination},
                                                    {qb::transcode::kEncodeQuality, kQuality}};
            if (!pipe.startRender(12, params)) return false;
            {
                std::unique_lock l(waiter.m);
                waiter.cv.wait(l, [&] { return waiter.ended; });
            }
            pipe.cleanup();
            return pipe.createdPath().has_value() && pipe.framesDone() == std::uint32_t(frameCount());
        },
        &ok);
    std::filesystem::remove(destination);
    return ok ? t / frameCount() : -1;
}

// The codec alone: every frame decoded to "YU64" (one decoder, the codec's pool).
double decodeSide(const std::vector<std::vector<std::uint8_t>>& samples, std::vector<std::uint8_t>& out) {
    QBHD_Decoder* d = nullptr;
    QBHD_OpenDecoder(&d, nullptr);
    int w = 0, h = 0;
    QBHD_PixelFormat f = 0;
    const int pitch = kWidth * 4;
    out.resize(std::size_t(pitch) * kHeight);
    bool ok = QBHD_PrepareToDecode(d, 0, 0, qb::runtime::kYU64, 1, 0, samples[0].data(), samples[0].size(), &w, &h,
                                   &f) == 0;
    const double t = seconds(
        [&] {
            for (int i = 0; ok && i < frameCount(); ++i) {
                const auto& s = samples[std::size_t(i) % samples.size()];
                ok = QBHD_DecodeSample(d, s.data(), s.size(), out.data(), pitch) == 0;
            }
            return ok;
        },
        &ok);
    QBHD_CloseDecoder(d);
    return ok ? t / frameCount() : -1;
}

// The codec alone: the decoded picture encoded again, at the pipe's quality.
double encodeSide(const std::vector<std::uint8_t>& picture) {
    QBHD_Encoder* e = nullptr;
    QBHD_OpenEncoder(&e, nullptr);
    bool ok = QBHD_PrepareToEncode(e, kWidth, kHeight, qb::runtime::kYU64, 0, 0, kQuality) == 0;
    const double t = seconds(
        [&] {
            for (int i = 0; ok && i < frameCount(); ++i) {
                const void* data = nullptr;
                std::size_t size = 0;
                ok = QBHD_EncodeSample(e, picture.data(), kWidth * 4) == 0 && QBHD_GetSampleData(e, &data, &size) == 0;
            }
            return ok;
        },
        &ok);
    QBHD_CloseEncoder(e);
    return ok ? t / frameCount() : -1;
}

void BM_Reencode1080p(benchmark::State& state) {
    qb::runtime::setRuntimeLogSink([](std::string_view) {});
    std::vector<std::vector<std::uint8_t>> samples;
    const std::string source = sourceMovie(&samples);
    if (source.empty() || samples.empty()) return state.SkipWithError("no source movie (ffmpeg missing?)");
    const std::string destination = (qb::bench::cacheDir() / "transcode_out.mov").string();
    std::vector<std::uint8_t> picture;
    for (auto _ : state) {
        std::vector<double> pipe, decode, encode;
        for (int r = 0; r < rounds(); ++r) {
            pipe.push_back(pipeSide(source, destination));
            decode.push_back(decodeSide(samples, picture));
            encode.push_back(encodeSide(picture));
            if (pipe.back() < 0 || decode.back() < 0 || encode.back() < 0)
                return state.SkipWithError("a side failed");
        }
        auto report = [&](const char* name, std::vector<double>& t) {
            std::sort(t.begin(), t.end());
            state.counters[std::string(name) + "_fps_best"] = 1.0 / t.front();
            state.counters[std::string(name) + "_fps_med"] = 1.0 / t[t.size() / 2];
            return 1.0 / t[t.size() / 2];
        };
        const double p = report("pipe", pipe), d = report("decode", decode), e = report("encode", encode);
        state.counters["pipe_share"] = p / std::min(d, e);
        // Decode and encode share the same cores, so their rate together bounds the pipe.
        state.counters["pipe_share_of_both"] = p * (1.0 / d + 1.0 / e);
    }
    state.counters["frames"] = frameCount();
    state.counters["threads"] = std::thread::hardware_concurrency();
}

BENCHMARK(BM_Reencode1080p)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
