// The intermediate codec against ProRes 422 HQ (ffmpeg's prores_ks, profile 3) on the same
// 10-bit 4:2:2 frames (ffmpeg's testsrc2 with temporal noise): encode and decode frames per
// second on one core and on all, decode at full, half and quarter size, bytes per frame and
// PSNR (all three planes, 10-bit peak) at each quality. Quick mode: 1920x1080; --full adds
// 3840x2160.
#include "BenchMain.h"

#include "codec/FrameDecoder.h"
#include "codec/FrameEncoder.h"
#include "codec/PixelFormats.h"
#include "platform/ProcessorInfo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 8;
// ffmpeg runs the clip this many times over, so that its start-up weighs little.
constexpr int kProResRepeat = 4;

struct Clip {
  int width = 0, height = 0;
  std::string rawPath;                  // yuv422p10le frames
  std::vector<std::vector<uint16_t>> planar;  // per frame: Y, Cb, Cr
  std::vector<std::vector<uint8_t>> v210;
  size_t pitch = 0;
};

std::string shellQuote(const std::string& s) { return "'" + s + "'"; }

// Runs a command and answers its standard error (where ffmpeg puts its -benchmark lines).
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

double rtimeOf(const std::string& log) {
  std::smatch m;
  static const std::regex re("rtime=([0-9.]+)s");
  return std::regex_search(log, m, re) ? std::stod(m[1]) : 0.0;
}

std::vector<uint8_t> packV210(const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int w,
                              int h, size_t pitch) {
  std::vector<uint8_t> out(pitch * size_t(h));
  for (int r = 0; r < h; ++r)
    for (int g = 0; g < w / 6; ++g) {
      uint32_t s[12];
      for (int j = 0; j < 3; ++j) {
        const size_t pair = size_t(r) * size_t(w / 2) + size_t(3 * g + j);
        s[4 * j] = cb[pair];
        s[4 * j + 1] = y[2 * pair];
        s[4 * j + 2] = cr[pair];
        s[4 * j + 3] = y[2 * pair + 1];
      }
      for (int k = 0; k < 4; ++k) {
        const uint32_t word = s[3 * k] | s[3 * k + 1] << 10 | s[3 * k + 2] << 20;
        std::memcpy(&out[pitch * size_t(r) + size_t(16 * g + 4 * k)], &word, 4);
      }
    }
  return out;
}

// Y, Cb, Cr samples of a v210 frame in planar order.
std::vector<uint16_t> unpackV210(const uint8_t* data, int w, int h, size_t pitch) {
  std::vector<uint16_t> y(size_t(w) * size_t(h)), cb(y.size() / 2), cr(y.size() / 2);
  for (int r = 0; r < h; ++r)
    for (int g = 0; g < w / 6; ++g) {
      uint32_t s[12];
      for (int k = 0; k < 4; ++k) {
        uint32_t word;
        std::memcpy(&word, data + pitch * size_t(r) + size_t(16 * g + 4 * k), 4);
        for (int i = 0; i < 3; ++i) s[3 * k + i] = (word >> (10 * i)) & 0x3FF;
      }
      for (int j = 0; j < 3; ++j) {
        const size_t pair = size_t(r) * size_t(w / 2) + size_t(3 * g + j);
        cb[pair] = uint16_t(s[4 * j]);
        y[2 * pair] = uint16_t(s[4 * j + 1]);
        cr[pair] = uint16_t(s[4 * j + 2]);
        y[2 * pair + 1] = uint16_t(s[4 * j + 3]);
      }
    }
  y.insert(y.end(), cb.begin(), cb.end());
  y.insert(y.end(), cr.begin(), cr.end());
  return y;
}

double psnr(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  if (se == 0) return 99.0;  // exact
  return 10 * std::log10(1023.0 * 1023.0 * double(a.size()) / se);
}

const Clip& clip(int width, int height) {
  static std::map<int, std::unique_ptr<Clip>> clips;
  auto& c = clips[width];
  if (c) return *c;
  c = std::make_unique<Clip>();
  c->width = width;
  c->height = height;
  c->rawPath = (qb::bench::cacheDir() / ("qbhd-" + std::to_string(width) + "x" +
                                         std::to_string(height) + ".yuv"))
                   .string();
  const size_t frameSamples = size_t(width) * size_t(height) * 2;
  if (!std::ifstream(c->rawPath).good()) {
    run("ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + std::to_string(width) + "x" +
        std::to_string(height) + ":rate=25,noise=alls=6:allf=t' -frames:v " +
        std::to_string(kFrames) + " -pix_fmt yuv422p10le -f rawvideo " + shellQuote(c->rawPath));
  }
  std::ifstream in(c->rawPath, std::ios::binary);
  c->pitch = qbhd::minRowBytes(qbhd::fourcc("v210"), width);
  for (int f = 0; f < kFrames; ++f) {
    std::vector<uint16_t> s(frameSamples);
    if (!in.read(reinterpret_cast<char*>(s.data()), std::streamsize(s.size() * 2))) break;
    const size_t luma = size_t(width) * size_t(height);
    c->v210.push_back(packV210(s.data(), s.data() + luma, s.data() + luma + luma / 2, width,
                               height, c->pitch));
    c->planar.push_back(std::move(s));
  }
  return *c;
}

std::pair<int, int> sizeFor(int64_t index) {
  return index == 0 ? std::pair{1920, 1080} : std::pair{3840, 2160};
}

unsigned threadsFor(int64_t arg) {
  return arg == 0 ? qb::platform::physicalProcessorCount() : unsigned(arg);
}

void encodeClip(const Clip& c, int quality, unsigned threads,
                std::vector<std::vector<uint8_t>>& samples) {
  qbhd::FrameEncoder enc;
  enc.threads = threads;
  enc.prepare(c.width, c.height, qbhd::fourcc("v210"), 0, 0, quality);
  samples.clear();
  for (const auto& frame : c.v210) {
    enc.encode(frame.data(), ptrdiff_t(c.pitch));
    samples.push_back(enc.sample());
  }
}

// Args: size index, quality, threads (0 all cores).
void BM_QbhdEncode(benchmark::State& state) {
  const auto [w, h] = sizeFor(state.range(0));
  const Clip& c = clip(w, h);
  if (c.v210.empty()) return state.SkipWithError("no test clip (ffmpeg missing?)");
  const int quality = int(state.range(1));
  const unsigned threads = threadsFor(state.range(2));
  qbhd::FrameEncoder enc;
  enc.threads = threads;
  enc.prepare(w, h, qbhd::fourcc("v210"), 0, 0, quality);
  size_t i = 0, bytes = 0;
  for (auto _ : state) {
    enc.encode(c.v210[i % c.v210.size()].data(), ptrdiff_t(c.pitch));
    bytes += enc.sample().size();
    ++i;
  }
  // Size and quality over the whole clip.
  std::vector<std::vector<uint8_t>> samples;
  encodeClip(c, quality, 0, samples);
  double total = 0, bytesAll = 0;
  qbhd::FrameDecoder dec;
  std::vector<uint8_t> out(c.pitch * size_t(h));
  for (size_t f = 0; f < samples.size(); ++f) {
    dec.prepare(qbhd::fourcc("v210"), 1, samples[f].data(), samples[f].size());
    dec.decode(samples[f].data(), samples[f].size(), out.data(), ptrdiff_t(c.pitch));
    total += psnr(c.planar[f], unpackV210(out.data(), w, h, c.pitch));
    bytesAll += double(samples[f].size());
  }
  state.counters["fps"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
  state.counters["bytes_per_frame"] = bytesAll / double(samples.size());
  state.counters["psnr_db"] = total / double(samples.size());
  state.counters["threads"] = threads;
}

// Args: size index, quality, resolution (1 full, 2 half, 3 quarter), threads (0 all).
void BM_QbhdDecode(benchmark::State& state) {
  const auto [w, h] = sizeFor(state.range(0));
  const Clip& c = clip(w, h);
  if (c.v210.empty()) return state.SkipWithError("no test clip (ffmpeg missing?)");
  const int quality = int(state.range(1)), resolution = int(state.range(2));
  const unsigned threads = threadsFor(state.range(3));
  std::vector<std::vector<uint8_t>> samples;
  encodeClip(c, quality, 0, samples);
  qbhd::FrameDecoder dec;
  dec.threads = threads;
  dec.prepare(qbhd::fourcc("v210"), resolution, samples[0].data(), samples[0].size());
  const size_t pitch = qbhd::minRowBytes(qbhd::fourcc("v210"), dec.outputWidth());
  std::vector<uint8_t> out(pitch * size_t(dec.outputHeight()));
  size_t i = 0;
  double bytes = 0;
  for (auto _ : state) {
    const auto& s = samples[i % samples.size()];
    if (dec.decode(s.data(), s.size(), out.data(), ptrdiff_t(pitch)) != 0)
      return state.SkipWithError("decode failed");
    ++i;
  }
  for (const auto& s : samples) bytes += double(s.size());
  state.counters["fps"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
  state.counters["bytes_per_frame"] = bytes / double(samples.size());
  state.counters["threads"] = threads;
}

std::string rawInput(const Clip& c) {
  return "-f rawvideo -pix_fmt yuv422p10le -s " + std::to_string(c.width) + "x" +
         std::to_string(c.height) + " -r 25 -i " + shellQuote(c.rawPath);
}

std::string proresPath(const Clip& c) {
  return (qb::bench::cacheDir() / ("qbhd-prores-" + std::to_string(c.width) + ".mov")).string();
}

// ffmpeg's ProRes 422 HQ encoder on the same frames, with every core; timed by ffmpeg.
void BM_ProResEncode(benchmark::State& state) {
  const auto [w, h] = sizeFor(state.range(0));
  const Clip& c = clip(w, h);
  if (c.v210.empty()) return state.SkipWithError("no test clip (ffmpeg missing?)");
  const unsigned threads = qb::platform::physicalProcessorCount();
  double seconds = 0;
  for (auto _ : state) {
    const std::string log =
        run("ffmpeg -hide_banner -nostats -benchmark -y -stream_loop " +
            std::to_string(kProResRepeat - 1) + " " + rawInput(c) + " -c:v prores_ks -profile:v 3 " +
            "-threads " + std::to_string(threads) + " " + shellQuote(proresPath(c)));
    seconds = rtimeOf(log);
    state.SetIterationTime(seconds);
  }
  // Size and PSNR of the ProRes frames, measured like ours.
  const std::string decoded = proresPath(c) + ".yuv";
  run("ffmpeg -v error -y -i " + shellQuote(proresPath(c)) +
      " -pix_fmt yuv422p10le -f rawvideo " + shellQuote(decoded));
  std::ifstream in(decoded, std::ios::binary);
  double total = 0;
  int n = 0;
  for (const auto& ref : c.planar) {
    std::vector<uint16_t> s(ref.size());
    if (!in.read(reinterpret_cast<char*>(s.data()), std::streamsize(s.size() * 2))) break;
    total += psnr(ref, s);
    ++n;
  }
  std::remove(decoded.c_str());
  std::ifstream mov(proresPath(c), std::ios::binary | std::ios::ate);
  const double frames = double(c.v210.size() * kProResRepeat);
  state.counters["fps"] = seconds > 0 ? frames / seconds : 0;
  state.counters["bytes_per_frame"] = double(mov.tellg()) / frames;
  state.counters["psnr_db"] = n ? total / n : 0;
  state.counters["threads"] = threads;
}

// ffmpeg's ProRes decoder on the movie the encode benchmark wrote, with every core.
void BM_ProResDecode(benchmark::State& state) {
  const auto [w, h] = sizeFor(state.range(0));
  const Clip& c = clip(w, h);
  if (c.v210.empty()) return state.SkipWithError("no test clip (ffmpeg missing?)");
  const unsigned threads = qb::platform::physicalProcessorCount();
  double seconds = 0;
  for (auto _ : state) {
    const std::string log = run("ffmpeg -hide_banner -nostats -benchmark -threads " +
                                std::to_string(threads) + " -i " + shellQuote(proresPath(c)) +
                                " -f null -");
    seconds = rtimeOf(log);
    state.SetIterationTime(seconds);
  }
  state.counters["fps"] = seconds > 0 ? double(c.v210.size() * kProResRepeat) / seconds : 0;
  state.counters["threads"] = threads;
}

void registerAll() {
  // 3840x2160 only with --full.
  for (int s = 0; s < (qb::bench::fullSizes() ? 2 : 1); ++s) {
    benchmark::RegisterBenchmark("ProResEncode", BM_ProResEncode)
        ->Args({s})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ProResDecode", BM_ProResDecode)
        ->Args({s})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    for (int q = 1; q <= 5; ++q)
      for (int t : {1, 0})
        benchmark::RegisterBenchmark("QbhdEncode", BM_QbhdEncode)
            ->Args({s, q, t})->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int q = 1; q <= 5; ++q)
      for (int r : {1, 2, 3})
        for (int t : {1, 0})
          benchmark::RegisterBenchmark("QbhdDecode", BM_QbhdDecode)
              ->Args({s, q, r, t})->Unit(benchmark::kMillisecond)->UseRealTime();
  }
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
