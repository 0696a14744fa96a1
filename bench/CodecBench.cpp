// The intermediate codec beside ProRes 422 HQ (ffmpeg's prores_ks, profile 3) and DNxHR HQX,
// both through libavcodec in this process, on the same 10-bit 4:2:2 frames (ffmpeg's testsrc2
// with temporal noise). Each case runs several rounds, ours and the peers alternated, and
// reports the minimum and the median time per frame of each side:
//   Decode1Core  full decode on one thread, by thread CPU time (ours to v210; the peers to
//                their planar 10-bit frames)
//   DecodeAll    full decode on every logical processor (ours: the codec's pool; the peers:
//                slice threads, the same count), by wall time; and several frames at once (ours:
//                a one-thread decoder per processor; ProRes: frame threads), with the best way
//                of each side against the other's, round by round. Each side decodes the clip
//                over and over in one run of at least 0.4 s a round (quick: 0.15 s), eleven
//                rounds (quick: five), so that the start and the drain of its threads, or a burst
//                of other work on the machine, cannot decide a figure as they did over 8 frames
//   HalfDecode   our half-size decode on one thread and on all, beside our full decode
//   Encode       our encode beside prores_ks, on one thread (CPU time) and on all (wall time)
//   DecodeBgra   our full decode to 8-bit BGRA (what the renderer asks for) beside ours to v210
//   EncodeBgra   our encode from 8-bit BGRA (what the exporter gives) beside ours from v210
//   Quality      bytes per frame and PSNR (three planes, 10-bit peak) of each quality of ours
//                and of the two peers
// Quick mode: 960x540 and three rounds; --full: 1920x1080 and 3840x2160, seven rounds. Every
// comparison also gives the machine's one-minute load average before and after its rounds.
#include "BenchMain.h"

#include "codec/FrameDecoder.h"
#include "codec/FrameEncoder.h"
#include "codec/PixelFormats.h"
#include "codec/ThreadPool.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 8;
constexpr int kQuality = 4;  // the quality the timings use

int rounds() { return qb::bench::fullSizes() ? 7 : 3; }

struct Clip {
  int width = 0, height = 0;
  std::vector<std::vector<uint16_t>> planar;  // per frame: Y, Cb, Cr (yuv422p10le)
  std::vector<std::vector<uint8_t>> v210;
  size_t pitch = 0;
};

std::string shellQuote(const std::string& s) { return "'" + s + "'"; }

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

const Clip* clip(int width, int height) {
  static std::map<int, std::unique_ptr<Clip>> clips;
  auto& c = clips[width];
  if (c) return c->planar.empty() ? nullptr : c.get();
  c = std::make_unique<Clip>();
  c->width = width;
  c->height = height;
  const std::string rawPath = (qb::bench::cacheDir() / ("qbhd-" + std::to_string(width) + "x" +
                                                        std::to_string(height) + ".yuv"))
                                  .string();
  const size_t frameSamples = size_t(width) * size_t(height) * 2;
  if (!std::ifstream(rawPath).good()) {
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" +
                            std::to_string(width) + "x" + std::to_string(height) +
                            ":rate=25,noise=alls=6:allf=t' -frames:v " + std::to_string(kFrames) +
                            " -pix_fmt yuv422p10le -f rawvideo " + shellQuote(rawPath);
    if (std::system(cmd.c_str()) != 0) std::remove(rawPath.c_str());
  }
  std::ifstream in(rawPath, std::ios::binary);
  c->pitch = qbhd::minRowBytes(qbhd::fourcc("v210"), width);
  for (int f = 0; f < kFrames; ++f) {
    std::vector<uint16_t> s(frameSamples);
    if (!in.read(reinterpret_cast<char*>(s.data()), std::streamsize(s.size() * 2))) break;
    const size_t luma = size_t(width) * size_t(height);
    c->v210.push_back(packV210(s.data(), s.data() + luma, s.data() + luma + luma / 2, width,
                               height, c->pitch));
    c->planar.push_back(std::move(s));
  }
  return c->planar.empty() ? nullptr : c.get();
}

unsigned allThreads() { return qbhd::ThreadPool::logicalProcessorCount(); }

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Wall time a round of each all-core side lasts at least, and the rounds: load on a shared
// machine comes and goes within seconds, so many rounds with each side beside the other.
double minSecondsPerRound() { return qb::bench::fullSizes() ? 0.4 : 0.15; }
int allCoreRounds() { return qb::bench::fullSizes() ? 11 : 5; }

// Seconds per frame of work(), by thread CPU time (one thread) or wall time (all).
double perFrame(bool cpu, const std::function<void()>& work) {
  const double t0 = cpu ? threadCpuSeconds() : wallSeconds();
  work();
  return ((cpu ? threadCpuSeconds() : wallSeconds()) - t0) / kFrames;
}

// ---- Ours ----

std::vector<std::vector<uint8_t>> encodeOurs(const Clip& c, int quality, unsigned threads) {
  qbhd::FrameEncoder enc;
  enc.threads = threads;
  enc.prepare(c.width, c.height, qbhd::fourcc("v210"), 0, 0, quality);
  std::vector<std::vector<uint8_t>> samples;
  for (const auto& frame : c.v210) {
    enc.encode(frame.data(), ptrdiff_t(c.pitch));
    samples.push_back(enc.sample());
  }
  return samples;
}

struct OurDecoder {
  qbhd::FrameDecoder dec;
  std::vector<uint8_t> out;
  size_t pitch = 0;
  OurDecoder(const std::vector<uint8_t>& first, int resolution, unsigned threads,
             uint32_t format = qbhd::fourcc("v210")) {
    dec.threads = threads;
    dec.prepare(format, resolution, first.data(), first.size());
    pitch = qbhd::minRowBytes(format, dec.outputWidth());
    out.resize(pitch * size_t(dec.outputHeight()));
  }
  bool run(const std::vector<uint8_t>& s) {
    return dec.decode(s.data(), s.size(), out.data(), ptrdiff_t(pitch)) == 0;
  }
  bool run(const std::vector<std::vector<uint8_t>>& samples, int passes = 1) {
    for (int p = 0; p < passes; ++p)
      for (const auto& s : samples)
        if (!run(s)) return false;
    return true;
  }
};

// All cores on several frames at once, as playback decodes ahead: one decoder of one thread per
// logical processor, each taking the next frame, the clip `passes` times over.
constexpr int kPasses = 4;  // the fewest passes of a run of several frames at once
struct OurFrameThreads {
  std::vector<std::unique_ptr<OurDecoder>> decoders;
  OurFrameThreads(const std::vector<uint8_t>& first, unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) decoders.push_back(std::make_unique<OurDecoder>(first, 1, 1));
  }
  bool run(const std::vector<std::vector<uint8_t>>& samples, int passes) {
    const size_t total = samples.size() * size_t(passes);
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> pool;
    for (auto& d : decoders)
      pool.emplace_back([&, dec = d.get()] {
        for (size_t i; (i = next++) < total;)
          if (!dec->run(samples[i % samples.size()])) ok = false;
      });
    for (auto& t : pool) t.join();
    return ok;
  }
};

// ---- The peers, through libavcodec ----

struct Peer {
  const char* label;
  const char* encoder;
  const char* profile;
  AVCodecID decoder;
};
constexpr Peer kProRes{"prores", "prores_ks", "hq", AV_CODEC_ID_PRORES};
constexpr Peer kDnxhr{"dnxhr", "dnxhd", "dnxhr_hqx", AV_CODEC_ID_DNXHD};

struct CodecContext {
  AVCodecContext* ctx = nullptr;
  ~CodecContext() { avcodec_free_context(&ctx); }
};
struct Frame {
  AVFrame* f = av_frame_alloc();
  ~Frame() { av_frame_free(&f); }
};
struct Packet {
  AVPacket* p = av_packet_alloc();
  ~Packet() { av_packet_free(&p); }
};

using Packets = std::vector<std::vector<uint8_t>>;

// Encodes the clip; empty when the encoder is missing or fails.
Packets encodePeer(const Peer& peer, const Clip& c, unsigned threads) {
  Packets out;
  const AVCodec* codec = avcodec_find_encoder_by_name(peer.encoder);
  if (!codec) return out;
  CodecContext cc;
  cc.ctx = avcodec_alloc_context3(codec);
  cc.ctx->width = c.width;
  cc.ctx->height = c.height;
  cc.ctx->pix_fmt = AV_PIX_FMT_YUV422P10LE;
  cc.ctx->time_base = {1, 25};
  cc.ctx->thread_count = int(threads);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "profile", peer.profile, 0);
  const int opened = avcodec_open2(cc.ctx, codec, &options);
  av_dict_free(&options);
  if (opened < 0) return out;
  Frame frame;
  frame.f->format = AV_PIX_FMT_YUV422P10LE;
  frame.f->width = c.width;
  frame.f->height = c.height;
  if (av_frame_get_buffer(frame.f, 0) < 0) return out;
  Packet packet;
  auto drain = [&] {
    while (avcodec_receive_packet(cc.ctx, packet.p) == 0) {
      out.emplace_back(packet.p->data, packet.p->data + packet.p->size);
      av_packet_unref(packet.p);
    }
  };
  const size_t luma = size_t(c.width) * size_t(c.height);
  for (size_t i = 0; i < c.planar.size(); ++i) {
    if (av_frame_make_writable(frame.f) < 0) return {};
    const uint16_t* planes[3] = {c.planar[i].data(), c.planar[i].data() + luma,
                                 c.planar[i].data() + luma + luma / 2};
    const int widths[3] = {c.width, c.width / 2, c.width / 2};
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < c.height; ++y)
        std::memcpy(frame.f->data[p] + ptrdiff_t(y) * frame.f->linesize[p],
                    planes[p] + size_t(y) * size_t(widths[p]), size_t(widths[p]) * 2);
    frame.f->pts = int64_t(i);
    if (avcodec_send_frame(cc.ctx, frame.f) < 0) return {};
    drain();
  }
  avcodec_send_frame(cc.ctx, nullptr);
  drain();
  if (out.size() != c.planar.size()) out.clear();
  return out;
}

struct PeerDecoder {
  CodecContext cc;
  Frame frame;
  Packet packet;
  bool ok = false;
  PeerDecoder(const Peer& peer, const Clip& c, unsigned threads, int threadType = FF_THREAD_SLICE) {
    const AVCodec* codec = avcodec_find_decoder(peer.decoder);
    if (!codec) return;
    cc.ctx = avcodec_alloc_context3(codec);
    cc.ctx->width = c.width;
    cc.ctx->height = c.height;
    cc.ctx->thread_count = int(threads);
    cc.ctx->thread_type = threadType;
    ok = avcodec_open2(cc.ctx, codec, nullptr) >= 0;
  }
  // One packet handed to the decoder.
  bool send(const std::vector<uint8_t>& data) {
    av_packet_unref(packet.p);
    if (av_new_packet(packet.p, int(data.size())) < 0) return false;
    std::memcpy(packet.p->data, data.data(), data.size());
    return avcodec_send_packet(cc.ctx, packet.p) >= 0;
  }
  // Frame threads: the packets `passes` times over, then the frames still in flight drained, so
  // that every frame is counted; false unless every frame came out.
  bool runFrames(const Packets& packets, int passes) {
    size_t frames = 0;
    auto receive = [&] {
      while (avcodec_receive_frame(cc.ctx, frame.f) == 0) {
        ++frames;
        av_frame_unref(frame.f);
      }
    };
    for (int p = 0; p < passes; ++p)
      for (const auto& data : packets) {
        if (!send(data)) return false;
        receive();
      }
    if (avcodec_send_packet(cc.ctx, nullptr) < 0) return false;
    receive();
    avcodec_flush_buffers(cc.ctx);
    return frames == packets.size() * size_t(passes);
  }
  // Decodes every packet, `passes` times over; each decoded frame goes to `sink` (may be empty).
  bool run(const Packets& packets, const std::function<void(const AVFrame*)>& sink = {},
           int passes = 1) {
    for (int p = 0; p < passes; ++p)
      for (const auto& data : packets) {
        if (!send(data)) return false;
        while (avcodec_receive_frame(cc.ctx, frame.f) == 0) {
          if (sink) sink(frame.f);
          av_frame_unref(frame.f);
        }
      }
    return true;
  }
};

double peerPsnr(const Peer& peer, const Clip& c, const Packets& packets) {
  PeerDecoder dec(peer, c, 1);
  double total = 0;
  size_t n = 0;
  const size_t luma = size_t(c.width) * size_t(c.height);
  dec.run(packets, [&](const AVFrame* f) {
    if (n >= c.planar.size() || f->format != AV_PIX_FMT_YUV422P10LE) return;
    std::vector<uint16_t> s(c.planar[n].size());
    const int widths[3] = {c.width, c.width / 2, c.width / 2};
    uint16_t* dst[3] = {s.data(), s.data() + luma, s.data() + luma + luma / 2};
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < c.height; ++y)
        std::memcpy(dst[p] + size_t(y) * size_t(widths[p]),
                    f->data[p] + ptrdiff_t(y) * f->linesize[p], size_t(widths[p]) * 2);
    total += psnr(c.planar[n], s);
    ++n;
  });
  return n ? total / double(n) : 0;
}

// The peers' packets of a clip, made once.
const Packets& peerPackets(const Peer& peer, const Clip& c) {
  static std::map<std::pair<std::string, int>, Packets> made;
  auto key = std::pair{std::string(peer.label), c.width};
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, encodePeer(peer, c, allThreads())).first;
  return it->second;
}

// ---- Rounds ----

// Seconds per frame of each side over the rounds; each round runs every side once, in turn.
// One side of a comparison: seconds per frame of `work` (which answers success), or -1.
std::function<double()> side(bool cpu, std::function<bool()> work) {
  return [cpu, work = std::move(work)] {
    bool ok = true;
    const double t = perFrame(cpu, [&] { ok = work(); });
    return ok ? t : -1;
  };
}

// An all-core side: `work(passes)` decodes the clip (`frames` long) that many times over in one
// run, at least `minPasses`. A warm-up run chooses the passes once, so that every round decodes
// the same frames and lasts at least minSecondsPerRound(); answers seconds per frame, or -1.
std::function<double()> longSide(std::function<bool(int)> work, size_t frames, int minPasses) {
  const double t0 = wallSeconds();
  if (!work(kPasses)) return [] { return -1.0; };
  const double perPass = std::max(1e-6, (wallSeconds() - t0) / kPasses);
  const int passes = std::max(minPasses, int(std::ceil(minSecondsPerRound() / perPass)));
  return [work = std::move(work), frames, passes] {
    const double start = wallSeconds();
    if (!work(passes)) return -1.0;
    return (wallSeconds() - start) / double(frames * size_t(passes));
  };
}

struct Sides {
  std::vector<std::string> names;
  std::vector<std::function<double()>> runs;  // seconds per frame, or < 0 on failure
};

double loadAverage() {
  double load = -1;
  return getloadavg(&load, 1) == 1 ? load : -1;
}

// Odd rounds run the sides in the reverse order, so that load that rises or falls during a
// round weighs on every side alike. `perRound`, if given, receives each side's times in round
// order.
bool runRounds(benchmark::State& state, const Sides& sides, int oursIndex = 0,
               std::vector<std::vector<double>>* perRound = nullptr, int roundCount = rounds()) {
  state.counters["load_before"] = loadAverage();
  std::vector<std::vector<double>> times(sides.runs.size());
  for (int r = 0; r < roundCount; ++r)
    for (size_t k = 0; k < sides.runs.size(); ++k) {
      const size_t i = r % 2 ? sides.runs.size() - 1 - k : k;
      const double t = sides.runs[i]();
      if (t < 0) {
        state.SkipWithError((sides.names[i] + " failed").c_str());
        return false;
      }
      times[i].push_back(t);
    }
  state.counters["load_after"] = loadAverage();
  if (perRound) *perRound = times;
  for (auto& t : times) std::sort(t.begin(), t.end());
  auto median = [&](size_t i) { return times[i][times[i].size() / 2]; };
  for (size_t i = 0; i < times.size(); ++i) {
    state.counters[sides.names[i] + "_fps_best"] = 1.0 / times[i].front();
    state.counters[sides.names[i] + "_fps_med"] = 1.0 / median(i);
    // How many times faster ours is (median against median); our own frame threads are ours.
    if (int(i) != oursIndex && sides.names[i] != "qbhd_frames")
      state.counters["x_" + sides.names[i]] = median(i) / median(size_t(oursIndex));
  }
  return true;
}

std::pair<int, int> sizeFor(int64_t index) {
  switch (index) {
    case 0: return {960, 540};
    case 1: return {1920, 1080};
    default: return {3840, 2160};
  }
}

// Full decode, ours (quality 4) against both peers; arg 1: 1 one thread by CPU time, 0 all.
void BM_Decode(benchmark::State& state) {
  const auto [w, h] = sizeFor(state.range(0));
  const Clip* c = clip(w, h);
  if (!c) return state.SkipWithError("no test clip (ffmpeg missing?)");
  const bool one = state.range(1) == 1;
  const unsigned threads = one ? 1 : allThreads();
  const auto samples = encodeOurs(*c, kQuality, 0);
  const Packets& prores = peerPackets(kProRes, *c);
  const Packets& dnxhr = peerPackets(kDnxhr, *c);
  if (prores.empty() || dnxhr.empty()) return state.SkipWithError("a peer encoder is missing");
  OurDecoder ours(samples[0], 1, threads);
  PeerDecoder pr(kProRes, *c, threads), dx(kDnxhr, *c, threads);
  if (!pr.ok || !dx.ok) return state.SkipWithError("a peer decoder is missing");
  // On all cores each side may also decode several frames at once: ours with a decoder a
  // thread, ProRes with its frame threads. Each way of a side is beside the other side's same
  // way in a round.
  OurFrameThreads oursFrames(samples[0], threads);
  PeerDecoder prFrames(kProRes, *c, threads, FF_THREAD_FRAME);
  Sides sides;
  if (one) {
    sides = {{"qbhd", "prores", "dnxhr"},
             {side(one, [&] { return ours.run(samples); }), side(one, [&] { return pr.run(prores); }),
              side(one, [&] { return dx.run(dnxhr); })}};
  } else {
    if (!prFrames.ok) return state.SkipWithError("ProRes frame threads unavailable");
    const size_t n = samples.size();
    sides = {{"qbhd", "prores", "qbhd_frames", "prores_frames", "dnxhr"},
             {longSide([&](int p) { return ours.run(samples, p); }, n, 1),
              longSide([&](int p) { return pr.run(prores, {}, p); }, n, 1),
              longSide([&](int p) { return oursFrames.run(samples, p); }, n, kPasses),
              longSide([&](int p) { return prFrames.runFrames(prores, p); }, n, kPasses),
              longSide([&](int p) { return dx.run(dnxhr, {}, p); }, n, 1)}};
  }
  std::vector<std::vector<double>> t;
  for (auto _ : state)
    if (!runRounds(state, sides, 0, &t, one ? rounds() : allCoreRounds())) return;
  if (!one) {
    // The best way of each side against the other's best in the same round; the medians of the
    // rounds, and the lowest ratio.
    std::vector<double> oursBest, peerBest, ratio;
    for (size_t r = 0; r < t[0].size(); ++r) {
      oursBest.push_back(std::min(t[0][r], t[2][r]));
      peerBest.push_back(std::min(t[1][r], t[3][r]));
      ratio.push_back(peerBest.back() / oursBest.back());
    }
    for (auto* v : {&oursBest, &peerBest, &ratio}) std::sort(v->begin(), v->end());
    auto& k = state.counters;
    k["qbhd_best_way_fps_med"] = 1.0 / oursBest[oursBest.size() / 2];
    k["prores_best_way_fps_med"] = 1.0 / peerBest[peerBest.size() / 2];
    k["x_prores_best_way"] = ratio[ratio.size() / 2];
    k["x_prores_best_way_min"] = ratio.front();
  }
  state.counters["threads_each"] = threads;
}

// The clip's samples decoded to BGRA, one buffer a frame; empty on failure.
std::vector<std::vector<uint8_t>> bgraFrames(const std::vector<std::vector<uint8_t>>& samples,
                                             size_t& pitch) {
  std::vector<std::vector<uint8_t>> frames;
  OurDecoder dec(samples[0], 1, 0, qbhd::fourcc("BGRA"));
  for (const auto& s : samples) {
    if (!dec.run({s})) return {};
    frames.push_back(dec.out);
  }
  pitch = dec.pitch;
  return frames;
}

// Our encode (quality 4) of BGRA frames in an encoded format; the samples go to `out` if given.
bool encodeBgra(const std::vector<std::vector<uint8_t>>& frames, size_t pitch, int w, int h,
                int encoded, unsigned threads, std::vector<std::vector<uint8_t>>* out = nullptr) {
  qbhd::FrameEncoder enc;
  enc.threads = threads;
  if (frames.empty() || enc.prepare(w, h, qbhd::fourcc("BGRA"), encoded, 0, kQuality) != 0)
    return false;
  for (const auto& f : frames) {
    if (enc.encode(f.data(), ptrdiff_t(pitch)) != 0) return false;
    if (out) out->push_back(enc.sample());
  }
  return true;
}

// Two of our decodes of the clip side by side, each a resolution and an output format; arg 1:
// 1 one thread, 0 all. With `rgbFirst` the first decodes the clip encoded from BGRA as RGB 4:4:4.
struct OurDecode {
  const char* name;
  int resolution;
  uint32_t format;
};
void twoDecodes(benchmark::State& state, OurDecode a, OurDecode b, bool rgbFirst = false) {
  const auto [w, h] = sizeFor(state.range(0));
  const Clip* c = clip(w, h);
  if (!c) return state.SkipWithError("no test clip (ffmpeg missing?)");
  const bool one = state.range(1) == 1;
  const unsigned threads = one ? 1 : allThreads();
  const auto samples = encodeOurs(*c, kQuality, 0);
  std::vector<std::vector<uint8_t>> rgb;
  if (rgbFirst) {
    size_t pitch = 0;
    const auto frames = bgraFrames(samples, pitch);
    if (!encodeBgra(frames, pitch, w, h, 1, 0, &rgb)) return state.SkipWithError("RGB encode failed");
  }
  const auto& firstSamples = rgbFirst ? rgb : samples;
  OurDecoder first(firstSamples[0], a.resolution, threads, a.format),
      second(samples[0], b.resolution, threads, b.format);
  Sides sides{{a.name, b.name},
              {side(one, [&] { return first.run(firstSamples); }), side(one, [&] { return second.run(samples); })}};
  for (auto _ : state)
    if (!runRounds(state, sides)) return;
  state.counters["threads"] = threads;
}

// Half-size decode beside our full decode.
void BM_HalfDecode(benchmark::State& state) {
  const uint32_t v210 = qbhd::fourcc("v210");
  twoDecodes(state, {"qbhd_half", 2, v210}, {"qbhd_full", 1, v210});
}

// Our full decode to BGRA beside ours to v210; arg 2: the clip's encoded format for the BGRA
// decode, 0 4:2:2 (as from the camera conversion) or 1 RGB 4:4:4 (as the export writes).
void BM_DecodeBgra(benchmark::State& state) {
  twoDecodes(state, {"qbhd_bgra", 1, qbhd::fourcc("BGRA")}, {"qbhd_v210", 1, qbhd::fourcc("v210")},
             state.range(2) == 1);
}

// Our encode (quality 4) against prores_ks; arg 1: 1 one thread, 0 all.
void BM_Encode(benchmark::State& state) {
  const auto [w, h] = sizeFor(state.range(0));
  const Clip* c = clip(w, h);
  if (!c) return state.SkipWithError("no test clip (ffmpeg missing?)");
  const bool one = state.range(1) == 1;
  const unsigned threads = one ? 1 : allThreads();
  Sides sides{{"qbhd", "prores_ks"},
              {side(one, [&] { return !encodeOurs(*c, kQuality, threads).empty(); }),
               side(one, [&] { return !encodePeer(kProRes, *c, threads).empty(); })}};
  for (auto _ : state)
    if (!runRounds(state, sides)) return;
  state.counters["threads_each"] = threads;
}

// Our encode (quality 4) from BGRA frames (the clip decoded) beside ours from v210; arg 2: the
// encoded format, 0 4:2:2 or 1 RGB 4:4:4 (as the export benchmark writes).
void BM_EncodeBgra(benchmark::State& state) {
  const auto [w, h] = sizeFor(state.range(0));
  const Clip* c = clip(w, h);
  if (!c) return state.SkipWithError("no test clip (ffmpeg missing?)");
  const bool one = state.range(1) == 1;
  const unsigned threads = one ? 1 : allThreads();
  size_t pitch = 0;
  const auto frames = bgraFrames(encodeOurs(*c, kQuality, 0), pitch);
  const int encoded = int(state.range(2));
  Sides sides{{"qbhd_bgra", "qbhd_v210"},
              {side(one, [&] { return encodeBgra(frames, pitch, w, h, encoded, threads); }),
               side(one, [&] { return !encodeOurs(*c, kQuality, threads).empty(); })}};
  for (auto _ : state)
    if (!runRounds(state, sides)) return;
  state.counters["threads"] = threads;
}

void qualityCounters(benchmark::State& state, double bytes, double psnrDb, size_t frames) {
  state.counters["bytes_per_frame"] = bytes / double(frames);
  state.counters["psnr_db"] = psnrDb;
}

// Bytes per frame and PSNR of our quality arg 1 (1 to 5).
void BM_Quality(benchmark::State& state) {
  const auto [w, h] = sizeFor(state.range(0));
  const Clip* c = clip(w, h);
  if (!c) return state.SkipWithError("no test clip (ffmpeg missing?)");
  double bytes = 0, total = 0;
  for (auto _ : state) {
    const auto samples = encodeOurs(*c, int(state.range(1)), 0);
    OurDecoder dec(samples[0], 1, 0);
    for (size_t f = 0; f < samples.size(); ++f) {
      if (!dec.run({samples[f]})) return state.SkipWithError("decode failed");
      total += psnr(c->planar[f], unpackV210(dec.out.data(), w, h, dec.pitch));
      bytes += double(samples[f].size());
    }
  }
  qualityCounters(state, bytes, total / double(c->planar.size()), c->planar.size());
}

// The same for a peer: arg 1 is 0 for ProRes 422 HQ, 1 for DNxHR HQX.
void BM_PeerQuality(benchmark::State& state) {
  const auto [w, h] = sizeFor(state.range(0));
  const Clip* c = clip(w, h);
  if (!c) return state.SkipWithError("no test clip (ffmpeg missing?)");
  const Peer& peer = state.range(1) == 0 ? kProRes : kDnxhr;
  double bytes = 0, quality = 0;
  for (auto _ : state) {
    const Packets& packets = peerPackets(peer, *c);
    if (packets.empty()) return state.SkipWithError("the peer encoder is missing");
    for (const auto& p : packets) bytes += double(p.size());
    quality = peerPsnr(peer, *c, packets);
  }
  qualityCounters(state, bytes, quality, c->planar.size());
}

void registerAll() {
  av_log_set_level(AV_LOG_ERROR);
  std::vector<int> sizes = {0};
  if (qb::bench::fullSizes()) sizes = {1, 2};
  auto named = [](const char* name, void (*fn)(benchmark::State&), std::vector<int64_t> args,
                  std::vector<std::string> argNames) {
    benchmark::RegisterBenchmark(name, fn)
        ->Args(args)
        ->ArgNames(argNames)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  for (int s : sizes) {
    for (int one : {1, 0}) {
      named("Decode", BM_Decode, {s, one}, {"size", "one_core"});
      named("HalfDecode", BM_HalfDecode, {s, one}, {"size", "one_core"});
      named("Encode", BM_Encode, {s, one}, {"size", "one_core"});
      for (int encoded : {0, 1}) {
        named("DecodeBgra", BM_DecodeBgra, {s, one, encoded}, {"size", "one_core", "encoded"});
        named("EncodeBgra", BM_EncodeBgra, {s, one, encoded}, {"size", "one_core", "encoded"});
      }
    }
    for (int q = 1; q <= 5; ++q) named("Quality", BM_Quality, {s, q}, {"size", "quality"});
    named("PeerQuality", BM_PeerQuality, {s, 0}, {"size", "prores_hq"});
    named("PeerQuality", BM_PeerQuality, {s, 1}, {"size", "dnxhr_hqx"});
  }
}

const int registered = qb::bench::registerForMode(registerAll);

}  // namespace
