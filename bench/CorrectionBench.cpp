// The codec's output stage: a full decode to "BGRA" with the usual corrections of a camera clip
// (its own curve, white balance, exposure, saturation and a 33-point look), and with every
// correction switched on (curves, white balance, matrix, gain, lift, gamma, exposure, contrast,
// saturation, highlight clip, the look, sharpness, a rotated and zoomed frame, flips, a frame
// mask and a vignette), each beside the plain decode of the same samples, all cores, rounds
// alternated; min and median per frame of each. ffmpeg's filter chain of the same kinds of steps
// (colorchannelmixer, lutrgb, lut3d, rotate, vignette) on the same decoded frames, from raw
// video in memory to raw video discarded, is the second peer (its own threads: all).
// Quick mode: 1920x1080, three rounds; --full: 1920x1080 and 3840x2160, seven rounds. The
// machine's one-minute load is printed beside the figures, and the CPU time a frame of both
// decodes (every thread's) beside the wall time; each round opens its decoders anew, so the CPU
// time of a decoder's first frame, and the CPU ratio of the frames after it, are printed too.
#include "BenchMain.h"
#include "QBHDPatternFrames.h"

#include "codec/QBHDCodec.h"
#include "libs/metadata/LookFileRef.h"
#include "libs/metadata/MetadataTupleStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 8;
constexpr uint32_t kLookCrc = 0x0BE4C4E5;

int rounds() { return qb::bench::fullSizes() ? 7 : 3; }

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// A look file in the bench's own looks folder (the data folder points into the cache).
bool writeLook() {
  setenv("XDG_DATA_HOME", (qb::bench::cacheDir() / "correction-data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (qb::bench::cacheDir() / "correction-config").c_str(), 1);
  std::filesystem::create_directories(qb::LookFileRef::looksFolder());
  constexpr int n = 33;
  std::vector<uint8_t> record(qb::LookFileRef::kHeaderSize + size_t(n) * n * n * 12);
  float* t = reinterpret_cast<float*>(record.data() + qb::LookFileRef::kHeaderSize);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        *t++ = float(std::pow(r / 32.0, 0.9));
        *t++ = float(0.05 + 0.9 * g / 32.0);
        *t++ = float(b / 32.0 * (1 - 0.2 * r / 32.0));
      }
  qb::LookFileRef ref;
  std::error_code ec;
  ref.generateLUTFile(kLookCrc, record, n, "BenchLook", ec);
  return !ec;
}

qb::Value list(std::initializer_list<double> v) {
  qb::Array a;
  for (double d : v) a.emplace_back(d);
  return qb::Value(std::move(a));
}

std::vector<uint8_t> stream(const qb::Dictionary& tags) {
  std::error_code ec;
  return qb::MetadataTupleStream::write(tags, ec).value_or(qb::Data{});
}

// What a camera clip carries: its log curve (decoded in it), white balance, exposure,
// saturation and a look.
std::vector<uint8_t> usualCorrections() {
  return stream({
      {"PRCS", qb::Value(0x1 | 0x4 | 0x8 | 0x20)},
      {"ECRV", qb::Value(0x15A01)},
      {"WBAL", list({1.15, 1, 1, 0.85})},
      {"EXPS", qb::Value(1.2)},
      {"SATU", qb::Value(1.3)},
      {"LCRC", qb::Value(int64_t(kLookCrc))},
  });
}

std::vector<uint8_t> everyCorrection() {
  const qb::Dictionary tags{
      {"PRCS", qb::Value(0xFFFF)},
      {"ECRV", qb::Value(0x15A01)},
      {"DCRV", qb::Value(0x2160A)},
      {"WBAL", list({1.1, 1, 1, 0.9})},
      {"COLM", list({0.9, 0.1, 0, 0, 0.05, 0.9, 0.05, 0, 0, 0.1, 0.9, 0})},
      {"RGBG", list({1.1, 1, 0.95})},
      {"RGBO", list({0.02, 0, 0.01})},
      {"GAMT", list({1.1, 1, 0.9})},
      {"EXPS", qb::Value(1.1)},
      {"CTRS", qb::Value(1.2)},
      {"SATU", qb::Value(0.8)},
      {"HPNT", qb::Value(0.95)},
      {"LCRC", qb::Value(int64_t(kLookCrc))},
      {"BLSH", qb::Value(0.3)},
      {"OFFR", qb::Value(3.0)},
      {"ZOOM", qb::Value(1.1)},
      {"OFFX", qb::Value(0.01)},
      {"CHFP", qb::Value(1)},
      {"MASK", list({0, 0.05, 1, 0.05, 1, 0.95, 0, 0.95})},
      {"VGNS", qb::Value(0.6)},
      {"VGNE", qb::Value(1.0)},
      {"VGNG", qb::Value(-0.5)},
  };
  return stream(tags);
}

// The process's CPU time so far, every thread's, in seconds.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds per frame of decoding every sample once to BGRA, with `userData` active when given;
// the CPU seconds per frame, all threads', into `cpu`, and those of the decoder's first frame
// alone (its start-up: the look read, its pictures' memory first touched) and of the frames
// after it into `first` and `rest`.
double decodeAll(const std::vector<std::vector<uint8_t>>& samples, int w, int h,
                 const std::vector<uint8_t>* userData, double* cpu = nullptr,
                 double* first = nullptr, double* rest = nullptr) {
  QBHD_Decoder* dec = nullptr;
  if (QBHD_OpenDecoder(&dec, nullptr)) return -1;
  if (userData &&
      QBHD_SetActiveMetadata(dec, nullptr, 0, QBHD_METADATA_STREAM, userData->data(), userData->size())) {
    QBHD_CloseDecoder(dec);
    return -1;
  }
  std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
  int ow = 0, oh = 0;
  QBHD_PixelFormat f = 0;
  bool ok = QBHD_PrepareToDecode(dec, w, h, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', 1, 0, samples[0].data(),
                                 samples[0].size(), &ow, &oh, &f) == 0;
  const double c0 = cpuSeconds();
  double c1 = c0;
  const auto t0 = Clock::now();
  for (const auto& s : samples) {
    ok = ok && QBHD_DecodeSample(dec, s.data(), s.size(), out.data(), w * 4) == 0;
    if (&s == &samples.front()) c1 = cpuSeconds();
  }
  const auto t1 = Clock::now();
  const double c2 = cpuSeconds();
  if (cpu) *cpu = (c2 - c0) / double(samples.size());
  if (first) *first = c1 - c0;
  if (rest) *rest = (c2 - c1) / double(samples.size() - 1);
  QBHD_CloseDecoder(dec);
  benchmark::DoNotOptimize(out.data());
  return ok ? seconds(t0, t1) / double(samples.size()) : -1;
}

// ffmpeg's chain over raw BGRA frames in a file of the cache, output discarded; seconds per frame
// of its whole run (start-up included, spread over the frames).
double ffmpegChain(const std::filesystem::path& raw, const std::filesystem::path& cube, int w, int h, int frames) {
  const std::string chain = "colorchannelmixer=rr=0.9:rg=0.1:gg=0.9:gb=0.05:bb=0.9,"
                            "lutrgb=r='pow(val/255,1/1.1)*255':b='pow(val/255,1/0.9)*255',"
                            "lut3d=file='" + cube.string() + "',rotate=3*PI/180,vignette";
  const std::string cmd = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgra -s " + std::to_string(w) + "x" +
                          std::to_string(h) + " -i '" + raw.string() + "' -filter_threads " +
                          std::to_string(std::thread::hardware_concurrency()) + " -vf \"" + chain +
                          "\" -f null -";
  const auto t0 = Clock::now();
  const int rc = std::system(cmd.c_str());
  const auto t1 = Clock::now();
  return rc == 0 ? seconds(t0, t1) / frames : -1;
}

void BM_Corrections(benchmark::State& state) {
  const int w = state.range(0) == 2 ? 3840 : 1920, h = state.range(0) == 2 ? 2160 : 1080;
  const bool every = state.range(1) != 0;
  const auto dir = qb::bench::cacheDir();
  const auto samples =
      qb::bench::qbhdPatternFrames(unsigned(w), unsigned(h), "testsrc2", kFrames, dir / "correction-src.raw");
  if (samples.empty() || !writeLook()) return state.SkipWithError("ffmpeg or the encoder failed");
  const std::vector<uint8_t> user = every ? everyCorrection() : usualCorrections();
  // The peer's input: the decoded frames, as raw video; its look the same table as a .cube.
  const auto raw = dir / "correction-frames.raw";
  {
    std::ofstream out(raw, std::ios::binary);
    QBHD_Decoder* dec = nullptr;
    QBHD_OpenDecoder(&dec, nullptr);
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (const auto& s : samples) {
      int ow, oh;
      QBHD_PixelFormat f;
      QBHD_PrepareToDecode(dec, w, h, 'B' << 24 | 'G' << 16 | 'R' << 8 | 'A', 1, 0, s.data(), s.size(), &ow, &oh, &f);
      QBHD_DecodeSample(dec, s.data(), s.size(), px.data(), w * 4);
      out.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
    }
    QBHD_CloseDecoder(dec);
  }
  const auto cube = dir / "correction-look.cube";
  {
    std::ofstream c(cube);
    c << "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b)
      for (int g = 0; g < 33; ++g)
        for (int r = 0; r < 33; ++r)
          c << std::pow(r / 32.0, 0.9) << ' ' << 0.05 + 0.9 * g / 32.0 << ' ' << b / 32.0 * (1 - 0.2 * r / 32.0)
            << '\n';
  }
  std::vector<double> plain, corrected, peer, plainCpu, correctedCpu;
  std::vector<double> plainFirst, correctedFirst, restRatio;
  for (auto _ : state) {
    for (int r = 0; r < rounds(); ++r) {
      double cpu = 0, first = 0, plainRest = 0, rest = 0;
      plain.push_back(decodeAll(samples, w, h, nullptr, &cpu, &first, &plainRest));
      plainCpu.push_back(cpu);
      plainFirst.push_back(first);
      corrected.push_back(decodeAll(samples, w, h, &user, &cpu, &first, &rest));
      correctedCpu.push_back(cpu);
      correctedFirst.push_back(first);
      restRatio.push_back(rest / plainRest);
      // The chain stands for every correction; beside the usual ones it is left out.
      if (every) peer.push_back(ffmpegChain(raw, cube, w, h, kFrames));
      if (plain.back() < 0 || corrected.back() < 0) return state.SkipWithError("decode failed");
    }
  }
  std::filesystem::remove(raw);
  auto summary = [&](std::vector<double>& t, const char* name) {
    std::sort(t.begin(), t.end());
    state.counters[std::string(name) + "_fps_best"] = 1.0 / t.front();
    state.counters[std::string(name) + "_fps_med"] = 1.0 / t[t.size() / 2];
    return t[t.size() / 2];
  };
  const double p = summary(plain, "plain"), c = summary(corrected, "corrected");
  state.counters["x_corrected_over_plain"] = c / p;
  // The same in CPU time, every thread's: on a loaded machine the wall ratio moves with what the
  // other processes take, the CPU ratio far less.
  auto median = [](std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  };
  const double pc = median(plainCpu), cc = median(correctedCpu);
  state.counters["plain_cpu_ms_med"] = pc * 1e3;
  state.counters["corrected_cpu_ms_med"] = cc * 1e3;
  state.counters["x_cpu_corrected_over_plain"] = cc / pc;
  // Each decoder's first frame apart: the figures above spread its start-up over the frames.
  state.counters["plain_first_cpu_ms_med"] = median(plainFirst) * 1e3;
  state.counters["corrected_first_cpu_ms_med"] = median(correctedFirst) * 1e3;
  state.counters["x_cpu_after_first"] = median(restRatio);
  // What the corrections add to a decode, beside what ffmpeg's chain takes for its steps alone.
  state.counters["correction_ms"] = (c - p) * 1e3;
  if (!peer.empty() && peer.front() >= 0) state.counters["ffmpeg_chain_ms"] = summary(peer, "ffmpeg_chain") * 1e3;
  state.counters["threads"] = std::thread::hardware_concurrency();
  // The machine's load beside the figures: on a shared machine they are read with it.
  double load = 0;
  if (getloadavg(&load, 1) == 1) state.counters["load_1min"] = load;
}

void registerAll() {
  std::vector<int> sizes = {1};
  if (qb::bench::fullSizes()) sizes = {1, 2};
  for (int s : sizes)
    benchmark::RegisterBenchmark("Corrections", BM_Corrections)
        ->Args({s, 0})
        ->Args({s, 1})
        ->ArgNames({"size", "every"})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
