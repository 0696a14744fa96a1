// The H.264 session (2vuy in, length-prefixed samples out) beside libx264 driven through
// libavcodec with the same settings (medium preset, high profile, the same average rate, key
// frames at most 30 apart, B-frames) on the same frames (ffmpeg's testsrc2 with temporal
// noise), the peer given them already as I420. Both use libx264's automatic thread count; wall
// time per frame, rounds alternated, minimum and median of each side.
// Quick mode: 640x360, 60 frames, three rounds; --full: 1920x1080, 120 frames, five rounds.
// Beside it, the conversion an export's rendered BGRA frames go through before libx264 (to the
// session's 4:2:0 planes, rows on the process's task pool) against libswscale's BGRA to
// YUV420P on one thread (its default matrix, not ours: the peer only shows what the work costs):
// CPU milliseconds and wall milliseconds a 1920x1080 frame, rounds alternated, minimum and median.
#include "BenchMain.h"
#include "X264Peer.h"

#include "libs/movie/H264Session.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kBytesPerSecond = 1675000;

struct Clip {
  int width = 0, height = 0, frames = 0;
  std::vector<std::uint8_t> uyvy, i420;
  size_t uyvyBytes() const { return size_t(width) * height * 2; }
  size_t i420Bytes() const { return size_t(width) * height * 3 / 2; }
};

std::vector<std::uint8_t> cached(const std::string& name, const std::string& ffmpegArgs) {
  const auto path = (qb::bench::cacheDir() / name).string();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const std::string cmd = "ffmpeg -nostdin -v error -y " + ffmpegArgs + " -f rawvideo '" + path + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    in.open(path, std::ios::binary);
  }
  return {std::istreambuf_iterator<char>(in), {}};
}

const Clip& clip() {
  static Clip c = [] {
    Clip c;
    const bool full = qb::bench::fullSizes();
    c.width = full ? 1920 : 640;
    c.height = full ? 1080 : 360;
    c.frames = full ? 120 : 60;
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::string src = "-f lavfi -i testsrc2=size=" + size + ":rate=30000/1001 -frames:v " +
                            std::to_string(c.frames) + " -vf noise=alls=8:allf=t";
    c.uyvy = cached("h264_" + size + ".uyvy", src + " -pix_fmt uyvy422");
    c.i420 = cached("h264_" + size + ".i420", src + " -pix_fmt yuv420p");
    return c;
  }();
  return c;
}

double seconds(const std::function<bool()>& work, bool* ok) {
  const auto t0 = std::chrono::steady_clock::now();
  *ok = work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool encodeOurs(const Clip& c, size_t* bytes) {
  qb::movie::H264SessionSettings s;
  s.width = c.width, s.height = c.height, s.timeScale = 30000, s.frameDuration = 1001;
  s.keyFrameInterval = 30, s.averageBytesPerSecond = kBytesPerSecond;
  auto session = qb::movie::H264Session::Create(s, nullptr);
  if (!session) return false;
  std::vector<qb::movie::H264EncodedFrame> out;
  for (int n = 0; n < c.frames; ++n) {
    const qb::movie::H264Picture p{&c.uyvy[c.uyvyBytes() * n], c.uyvyBytes(), std::uint32_t(c.width * 2),
                                   qb::movie::H264PixelFormat::YUV422};
    if (!session->Encode(p, std::int64_t(n) * 1001, out)) return false;
  }
  if (!session->CompleteFrames(out) || out.size() != size_t(c.frames)) return false;
  *bytes = 0;
  for (const auto& f : out) *bytes += f.data.size();
  return true;
}

bool encodePeer(const Clip& c, size_t* bytes) {
  return qbbench::x264PeerEncode(c.width, c.height, kBytesPerSecond, unsigned(c.frames),
                                 [&](unsigned n) { return &c.i420[c.i420Bytes() * n]; }, bytes);
}

void BM_H264Encode(benchmark::State& state) {
  const Clip& c = clip();
  if (c.uyvy.size() < c.uyvyBytes() * c.frames || c.i420.size() < c.i420Bytes() * c.frames)
    return state.SkipWithError("ffmpeg could not make the frames");
  const int rounds = qb::bench::fullSizes() ? 5 : 3;
  std::vector<double> ours, peer;
  size_t ourBytes = 0, peerBytes = 0;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      bool ok = false;
      ours.push_back(seconds([&] { return encodeOurs(c, &ourBytes); }, &ok) / c.frames);
      if (!ok) return state.SkipWithError("our session failed");
      peer.push_back(seconds([&] { return encodePeer(c, &peerBytes); }, &ok) / c.frames);
      if (!ok) return state.SkipWithError("libx264 through libavcodec failed");
    }
  }
  std::sort(ours.begin(), ours.end());
  std::sort(peer.begin(), peer.end());
  state.counters["ours_fps_best"] = 1.0 / ours.front();
  state.counters["ours_fps_med"] = 1.0 / ours[ours.size() / 2];
  state.counters["x264_fps_best"] = 1.0 / peer.front();
  state.counters["x264_fps_med"] = 1.0 / peer[peer.size() / 2];
  state.counters["ours_kB"] = double(ourBytes) / 1000;
  state.counters["x264_kB"] = double(peerBytes) / 1000;
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_BGRAToI420(benchmark::State& state) {
  constexpr int w = 1920, h = 1080, frames = 30, rounds = 5;
  const size_t bgraBytes = size_t(w) * h * 4, luma = size_t(w) * h;
  // Noise: every value of the matrix, and no pattern a cache could flatter.
  std::vector<std::uint8_t> bgra(bgraBytes);
  std::uint32_t seed = 1;
  for (auto& b : bgra) b = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  std::vector<std::uint8_t> yuv(luma * 3 / 2);
  std::uint8_t* planes[3] = {yuv.data(), yuv.data() + luma, yuv.data() + luma + luma / 4};
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) return state.SkipWithError("libswscale refused BGRA to YUV420P");
  auto timed = [&](const std::function<void()>& convert, std::vector<double>& wall, std::vector<double>& cpu) {
    const double c0 = processCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) convert();
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1000 / frames);
    cpu.push_back((processCpuSeconds() - c0) * 1000 / frames);
  };
  std::vector<double> oursWall, oursCpu, swsWall, swsCpu;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      timed([&] { qb::movie::ConvertBGRAToI420(bgra.data(), w, h, size_t(w) * 4, planes[0], planes[1], planes[2]); },
            oursWall, oursCpu);
      timed(
          [&] {
            const std::uint8_t* src[1] = {bgra.data()};
            const int srcStride[1] = {w * 4};
            const int dstStride[3] = {w, w / 2, w / 2};
            sws_scale(sws, src, srcStride, 0, h, planes, dstStride);
          },
          swsWall, swsCpu);
    }
  }
  sws_freeContext(sws);
  for (auto* v : {&oursWall, &oursCpu, &swsWall, &swsCpu}) std::sort(v->begin(), v->end());
  state.counters["ours_cpu_ms_best"] = oursCpu.front();
  state.counters["ours_cpu_ms_med"] = oursCpu[oursCpu.size() / 2];
  state.counters["ours_wall_ms_best"] = oursWall.front();
  state.counters["ours_wall_ms_med"] = oursWall[oursWall.size() / 2];
  state.counters["swscale_cpu_ms_best"] = swsCpu.front();
  state.counters["swscale_cpu_ms_med"] = swsCpu[swsCpu.size() / 2];
  state.counters["swscale_wall_ms_best"] = swsWall.front();
  state.counters["swscale_wall_ms_med"] = swsWall[swsWall.size() / 2];
}

void registerAll() {
  av_log_set_level(AV_LOG_ERROR);
  benchmark::RegisterBenchmark("H264Encode", BM_H264Encode)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BGRAToI420/1920x1080", BM_BGRAToI420)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
