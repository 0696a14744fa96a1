// The JPEG decode of still sequences: stills per second of our decode (libturbojpeg to planes,
// then packed to video-range "2vuy") beside libavcodec's mjpeg decoder followed by the same
// libswscale packing, on the same camera-sized stills (ffmpeg's testsrc2, 4:2:0, quality 3).
// One core each, by thread CPU time; several rounds, ours and the peer alternated; the best
// and median of each and how many times the peer's median ours is. Quick mode: 1920x1080;
// --full adds 4000x3000 (a 12-megapixel still).
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "libs/sources/JpegStill.h"

namespace {

using namespace qb::runtime;

// The number is appended to "S000" to form file names, which agrees with ffmpeg's S%04d only for a
// single digit, so it must stay within 1 to 9.
constexpr int kStills = 6;

// Counts only the calling thread's CPU time: waiting is left out, but so is work done on other
// threads.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Stills made once into the cache folder.
std::vector<std::vector<std::uint8_t>> stills(int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const auto folder = qb::bench::cacheDir() / ("stills-" + size);
    std::filesystem::create_directories(folder);
    std::vector<std::vector<std::uint8_t>> out;
    const auto first = folder / "S0001.JPG";
    // The last still stands for the whole set: ffmpeg writes them in ascending order, so S0006.JPG
    // is taken to mean that the five before it exist.
    if (!std::filesystem::exists(folder / ("S000" + std::to_string(kStills) + ".JPG"))) {
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size +
                                    ":rate=1 -frames:v " + std::to_string(kStills) +
                                    " -q:v 3 -pix_fmt yuvj420p -start_number 1 -f image2 '" +
                                    (folder / "S%04d.JPG").string() + "'";
        if (std::system(command.c_str()) != 0) return out;
    }
    // A file that can't be read is skipped, so the result may be short and the caller has to check
    // its size.
    for (int i = 1; i <= kStills; ++i)
        if (auto bytes = qb::sources::readWholeFile(folder / ("S000" + std::to_string(i) + ".JPG")))
            out.push_back(std::move(*bytes));
    return out;
}

// The peer: libavcodec's mjpeg decoder on one thread, then libswscale to video-range UYVY.
class PeerDecoder {
public:
    PeerDecoder() {
        av_log_set_level(AV_LOG_QUIET);
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        context_ = avcodec_alloc_context3(codec);
        // Must be set before avcodec_open2, which sets up the threading. Decoding on further
        // threads would escape threadSeconds.
        context_->thread_count = 1;
        avcodec_open2(context_, codec, nullptr);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }
    ~PeerDecoder() {
        sws_freeContext(sws_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
    }
    // Each JPEG is a complete picture, so one packet sent yields one frame without flushing
    // between stills. The packet only borrows the still's bytes.
    bool decode(std::vector<std::uint8_t>& still) {
        packet_->data = still.data();
        packet_->size = int(still.size());
        if (avcodec_send_packet(context_, packet_) < 0 || avcodec_receive_frame(context_, frame_) < 0) return false;
        // UYVY takes two bytes per pixel, so 1920x1080 needs 4,147,200 bytes. Later stills of the
        // same size reuse the allocation.
        pixels_.resize(std::size_t(frame_->width) * 2 * std::size_t(frame_->height));
        // Returns the same context while size and format are unchanged, otherwise frees it and
        // makes another, so the result has to replace sws_.
        sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, AVPixelFormat(frame_->format), frame_->width,
                                    frame_->height, AV_PIX_FMT_UYVY422, SWS_BILINEAR, nullptr, nullptr, nullptr);
        std::uint8_t* dst[4] = {pixels_.data(), nullptr, nullptr, nullptr};
        int stride[4] = {frame_->width * 2, 0, 0, 0};
        // sws_scale returns the rows written, and fewer than the full height counts as failure.
        // The comparison precedes the unref, which resets the frame's fields.
        const bool ok = sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, stride) == frame_->height;
        av_frame_unref(frame_);
        return ok;
    }

private:
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    std::vector<std::uint8_t> pixels_;
};

void BM_StillDecode(benchmark::State& state) {
    auto input = stills(int(state.range(0)), int(state.range(1)));
    // The rates divide by kStills, not by input.size(), so a partial set would inflate them.
    if (input.size() != kStills) {
        state.SkipWithError("ffmpeg could not make the stills");
        return;
    }
    // Built before the rounds, so opening the codec is not timed.
    PeerDecoder peer;
    // Odd counts give a true middle value: of 5 sorted rates, index 5 / 2 = 2 is the median.
    const int rounds = qb::bench::fullSizes() ? 9 : 5;
    std::vector<double> ours, theirs;
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r) {
            double t = threadSeconds();
            for (auto& s : input)
                if (!qb::sources::decodeStill(s, k2vuy, tVFInfo{})) state.SkipWithError("our decode failed");
            ours.push_back(kStills / (threadSeconds() - t));
            t = threadSeconds();
            for (auto& s : input)
                if (!peer.decode(s)) state.SkipWithError("the peer's decode failed");
            theirs.push_back(kStills / (threadSeconds() - t));
        }
    // Rates sort ascending, so back() is the fastest round.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    state.counters["ours_stills_per_s_best"] = ours.back();
    state.counters["ours_stills_per_s_med"] = ours[ours.size() / 2];
    state.counters["libavcodec_stills_per_s_best"] = theirs.back();
    state.counters["libavcodec_stills_per_s_med"] = theirs[theirs.size() / 2];
    // A ratio of medians: 240 against 160 stills per second gives 1.5, and above 1 ours is faster.
    state.counters["x_libavcodec"] = ours[ours.size() / 2] / theirs[theirs.size() / 2];
}

void registerAll() {
    auto* b = benchmark::RegisterBenchmark("BM_StillDecode", BM_StillDecode);
    // One iteration is enough because the rounds inside it do the repeating.
    b->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kMillisecond);
    if (qb::bench::fullSizes()) b->Args({4000, 3000});
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
