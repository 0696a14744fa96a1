// Lanczos scaling on one worker and on all against libswscale's Lanczos on the same frames,
// and pixel-format conversions in bytes per second against memcpy of the same bytes.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "BenchMain.h"
#include "libs/display/ImageConverterRGB.h"
#include "libs/display/ImageConverterYU64.h"
#include "libs/display/ImageScalerConverter.h"

namespace {

using namespace qb::display;

// The generator has a fixed seed, so two calls with the same size return the same bytes. Lanczos8
// and Swscale8 therefore scale identical input, and repeated runs stay comparable.
std::vector<std::uint8_t> frame(std::size_t bytes) {
  std::vector<std::uint8_t> v(bytes);
  std::mt19937 rng(1);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// Call this after the timed loop, when state.iterations() holds the number of frames done. kIsRate
// makes the library divide each total by the elapsed time.
void setCounters(benchmark::State& state, int dw, int dh) {
  state.SetItemsProcessed(state.iterations());
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // Counts destination pixels, not source pixels: a 1920 × 1080 result adds 2.0736 per frame
  // whatever the source size. The leading double keeps the whole product out of int arithmetic.
  state.counters["Mpixels/s"] = benchmark::Counter(double(state.iterations()) * dw * dh / 1e6,
                                                   benchmark::Counter::kIsRate);
}

// Arguments: source width, height, destination width, height, workers (0 = all).
void Lanczos8(benchmark::State& state) {
  const int sw = int(state.range(0)), sh = int(state.range(1)), dw = int(state.range(2)),
            dh = int(state.range(3));
  CMemAlloc alloc;
  // Built before the loop, so construction is not timed. The allocator is declared first and so
  // outlives the scaler that was given its address.
  CImageScalerConverterRGB32ToQuickTime scaler(&alloc, int(state.range(4)));
  auto src = frame(std::size_t(sw) * sh * 4);
  std::vector<std::uint8_t> dst(std::size_t(dw) * dh * 4);
  for (auto _ : state) {
    scaler.ScaleToQuickTimeBGRA(src.data(), sw, sh, sw * 4, dst.data(), dw, dh, dw * 4);
    benchmark::DoNotOptimize(dst.data());
  }
  // Reports the count the scaler gives, because an argument of 0 does not itself name a number.
  state.counters["workers"] = scaler.workerCount();
  setCounters(state, dw, dh);
}

void Lanczos16(benchmark::State& state) {
  const int sw = int(state.range(0)), sh = int(state.range(1)), dw = int(state.range(2)),
            dh = int(state.range(3));
  CMemAlloc alloc;
  CImageScalerConverterB64A scaler(&alloc, int(state.range(4)));
  // Eight bytes a pixel here, in the buffers and the strides alike: a 3840-pixel row takes 30720
  // bytes.
  auto src = frame(std::size_t(sw) * sh * 8);
  std::vector<std::uint8_t> dst(std::size_t(dw) * dh * 8);
  for (auto _ : state) {
    scaler.ScaleToB64A(src.data(), sw, sh, sw * 8, dst.data(), dw, dh, dw * 8, 0);
    benchmark::DoNotOptimize(dst.data());
  }
  state.counters["workers"] = scaler.workerCount();
  setCounters(state, dw, dh);
}

// The peer: libswscale's Lanczos on the same frame sizes (one thread).
void Swscale(benchmark::State& state, AVPixelFormat format, int pixelBytes) {
  const int sw = int(state.range(0)), sh = int(state.range(1)), dw = int(state.range(2)),
            dh = int(state.range(3));
  // The same format goes in and out, so the run measures scaling rather than a change of pixel
  // format.
  SwsContext* context = sws_getContext(sw, sh, format, dw, dh, format, SWS_LANCZOS, nullptr,
                                       nullptr, nullptr);
  // Nothing has been allocated by libswscale at this point, so returning early leaves nothing to
  // free.
  if (context == nullptr) {
    state.SkipWithError("libswscale refused the format");
    return;
  }
  auto src = frame(std::size_t(sw) * sh * pixelBytes);
  std::vector<std::uint8_t> dst(std::size_t(dw) * dh * pixelBytes);
  const std::uint8_t* srcPlanes[1] = {src.data()};
  std::uint8_t* dstPlanes[1] = {dst.data()};
  const int srcStride[1] = {sw * pixelBytes};
  const int dstStride[1] = {dw * pixelBytes};
  for (auto _ : state) {
    sws_scale(context, srcPlanes, srcStride, 0, sh, dstPlanes, dstStride);
    benchmark::DoNotOptimize(dst.data());
  }
  // The context is a plain C handle with no destructor, so it has to be released by hand once the
  // loop ends.
  sws_freeContext(context);
  setCounters(state, dw, dh);
}
void Swscale8(benchmark::State& state) { Swscale(state, AV_PIX_FMT_BGRA, 4); }
void Swscale16(benchmark::State& state) { Swscale(state, AV_PIX_FMT_RGBA64LE, 8); }

// Registers a 2:1 reduction (2160 to 1080 rows) and a 3:2 one (1080 to 720). With workers each
// size runs twice, giving four runs instead of two. Pass true only for a benchmark that reads
// state.range(4).
void scaleArgs(benchmark::internal::Benchmark* b, bool withWorkers) {
  for (auto size : {std::array<int, 4>{3840, 2160, 1920, 1080}, std::array<int, 4>{1920, 1080, 1280, 720}}) {
    if (withWorkers) {
      for (int workers : {1, 0}) b->Args({size[0], size[1], size[2], size[3], workers});
    } else {
      b->Args({size[0], size[1], size[2], size[3]});
    }
  }
  // The names label the arguments by position, so they must keep the order used in Args.
  b->ArgNames(withWorkers ? std::vector<std::string>{"sw", "sh", "dw", "dh", "workers"}
                          : std::vector<std::string>{"sw", "sh", "dw", "dh"});
  // Wall-clock time is needed because the scaler may spread its work over several threads, and the
  // main thread's CPU time would miss the others.
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The lambda fits the two-parameter scaleArgs to the one-argument callback that Apply expects.
BENCHMARK(Lanczos8)->Apply([](auto* b) { scaleArgs(b, true); });
BENCHMARK(Swscale8)->Apply([](auto* b) { scaleArgs(b, false); });
BENCHMARK(Lanczos16)->Apply([](auto* b) { scaleArgs(b, true); });
BENCHMARK(Swscale16)->Apply([](auto* b) { scaleArgs(b, false); });

// ---- conversions of one 1920 × 1080 frame; bytes are the source bytes ---------------------

constexpr int kW = 1920, kH = 1080;

// Runs fn once per iteration and credits sourceBytes for each, so callers must do their setup
// beforehand. The size of the output does not affect the rate.
template <typename Fn>
void conversion(benchmark::State& state, std::size_t sourceBytes, Fn&& fn) {
  for (auto _ : state) fn();
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(sourceBytes));
}

void Memcpy(benchmark::State& state) {
  const std::size_t bytes = std::size_t(state.range(0));
  auto src = frame(bytes);
  std::vector<std::uint8_t> dst(bytes);
  conversion(state, bytes, [&] {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
  });
}
// The sizes are 8,294,400 and 4,147,200 bytes; the first equals the source of the conversions
// below that read four bytes a pixel.
BENCHMARK(Memcpy)->Arg(kW * kH * 4)->Arg(kW * kH * 2)->UseRealTime();

void YU64ToARGB64(benchmark::State& state) {
  CImageConverterYU64ToRGB c;
  // Coefficients are computed ahead of the loop, so their cost stays out of the measured rate.
  c.ComputeYUVToRGBCoefficients(2);
  auto src = frame(std::size_t(kW) * kH * 4);
  std::vector<std::uint8_t> dst(std::size_t(kW) * kH * 8);
  conversion(state, src.size(), [&] { c.ConvertToBGRA64(src.data(), kW * 4, dst.data(), kW * 8, kW, kH, 0); });
}
BENCHMARK(YU64ToARGB64)->UseRealTime();

void RGBAToNV12(benchmark::State& state) {
  CImageConverterRGBToNV12 c;
  c.precision = 16;
  c.ComputeCoefficients(1);
  auto src = frame(std::size_t(kW) * kH * 4);
  // NV12 holds a full-size luma plane and a half-height plane of interleaved chroma: 1920 × 1080 +
  // 1920 × 540 = 3,110,400 bytes.
  std::vector<std::uint8_t> dst(std::size_t(kW) * kH * 3 / 2);
  conversion(state, src.size(), [&] {
    c.Convert8bitRGBAToNV12(src.data(), kW * 4, dst.data(), kW, kW, kH, 2, 1, 0, 3);
  });
}
BENCHMARK(RGBAToNV12)->UseRealTime();

// Matches RGBAToNV12 in input, precision, coefficients and arguments, differing only in the
// converter method called. Change both together, or their rates stop being comparable.
void RGBAToNV12_SSE2(benchmark::State& state) {
  CImageConverterRGBToNV12 c;
  c.precision = 16;
  c.ComputeCoefficients(1);
  auto src = frame(std::size_t(kW) * kH * 4);
  std::vector<std::uint8_t> dst(std::size_t(kW) * kH * 3 / 2);
  conversion(state, src.size(), [&] {
    c.Convert8bitRGBAToNV12_SSE2(src.data(), kW * 4, dst.data(), kW, kW, kH, 2, 1, 0, 3);
  });
}
BENCHMARK(RGBAToNV12_SSE2)->UseRealTime();

void BGRAToDPX0(benchmark::State& state) {
  CImageConverterBGRA c;
  auto src = frame(std::size_t(kW) * kH * 4);
  // Source and destination are the same size, so this rate compares directly with the larger
  // Memcpy run.
  std::vector<std::uint8_t> dst(src.size());
  conversion(state, src.size(), [&] { c.ConvertToDPX0(src.data(), kW * 4, dst.data(), kW * 4, kW, kH); });
}
BENCHMARK(BGRAToDPX0)->UseRealTime();

void NV12ToDPX0(benchmark::State& state) {
  CImageConverterNV12ToRGB c;
  c.ComputeCoefficients(0);
  // Only 1.5 bytes a pixel are counted, so at equal frames per second this reports 3/8 of the byte
  // rate of a four-byte source.
  auto src = frame(std::size_t(kW) * kH * 3 / 2);
  std::vector<std::uint8_t> dst(std::size_t(kW) * kH * 4);
  conversion(state, src.size(), [&] { c.ConvertToDPX0(src.data(), kW, dst.data(), kW * 4, kW, kH); });
}
BENCHMARK(NV12ToDPX0)->UseRealTime();

void RGB32ToB64A(benchmark::State& state) {
  CImageConverterRGB32 c;
  auto src = frame(std::size_t(kW) * kH * 4);
  // Each four-byte pixel becomes eight bytes, yet only the source bytes are counted.
  std::vector<std::uint8_t> dst(src.size() * 2);
  conversion(state, src.size(), [&] { c.ConvertToB64A(src.data(), kW * 4, dst.data(), kW * 8, kW, kH); });
}
BENCHMARK(RGB32ToB64A)->UseRealTime();

void YU64ToCbYCrY10(benchmark::State& state) {
  CImageConverterYU64ToYUV c;
  auto src = frame(std::size_t(kW) * kH * 4);
  // Ten-bit 4:2:2 averages 20 bits a pixel, hence 5/2 bytes: 5,184,000 for the frame.
  std::vector<std::uint8_t> dst(std::size_t(kW) * kH * 5 / 2);
  conversion(state, src.size(), [&] { c.ConvertToAvid_CbYCrY_10bit_2_8(src.data(), 0, dst.data(), 0, kW, kH); });
}
BENCHMARK(YU64ToCbYCrY10)->UseRealTime();

}  // namespace
