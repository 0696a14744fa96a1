/*
 * Turns a frame, or a stereo pair, into one coded sample in two parallel passes over its slices.
 * The first imports a slice's rows into planes, transforms and quantises them and gathers
 * statistics. The second codes the quantised values with tables chosen from those statistics, so
 * it starts only when every slice has been counted. Between the passes the planes wait in work_;
 * the coded lanes then wait in streams_ until the calling thread joins them channel by channel. A
 * successful prepare must come before encode.
 */
#include "codec/FrameEncoder.h"

#include "codec/BandCoder.h"
#include "codec/BandLayout.h"
#include "codec/PixelFormats.h"
#include "codec/QBHDCodec.h"
#include "codec/ThreadPool.h"
#include "codec/Wavelet.h"

#include <cmath>
#include <mutex>

namespace qbhd {
// Entry 0 is the coarse band's step and the others are the detail bands' steps, found through
// bandIndex. Steps are set in 8-bit units and scaled to the coded depth, so a quality loses about
// the same share of the range at any depth.
std::array<uint16_t, kBands> quantisersFor(int quality, int depth) {
  std::array<uint16_t, kBands> q;
  q.fill(1);
  if (quality >= 5) return q;
  // Step of the finest bands in 8-bit units; coarser levels get finer steps.
  static constexpr double kFinest[5] = {0, 14.0, 7.0, 3.6, 3.0};
  static constexpr double kLevelGain[kLevels + 1] = {0, 1.0, 0.6, 0.4};
  static constexpr double kHH = 1.5;
  const double scale = std::ldexp(1.0, depth - 8);
  for (int l = 1; l <= kLevels; ++l)
    for (int o = 0; o < 3; ++o) {
      // Quality 3 at 10 bits has scale 4: level 1 gets 3.6 * 4 = 14.4, stored as 14, its third
      // band 21.6, stored as 22, and level 3 gets 5.76, stored as 6.
      const double step = kFinest[quality] * kLevelGain[l] * (o == 2 ? kHH : 1.0) * scale;
      q[size_t(bandIndex(l, o))] = uint16_t(std::max(1.0, std::min(65535.0, std::round(step))));
    }
  // An error in the coarse band spreads over a large area of the picture, so its step stays 1 from
  // quality 3 up; at qualities 1 and 2 it is one 8-bit unit, which is 4 at 10 bits.
  q[0] = uint16_t(std::max(1.0, std::round(quality <= 2 ? scale : 1.0)));
  return q;
}

int FrameEncoder::prepare(int width, int height, uint32_t inputFormat, int encodedFormat,
                          uint32_t flags, int quality) {
  // Cleared first, so that after a refused call encode reports "not prepared" and does not run on
  // the earlier settings.
  prepared_ = false;
  const PixelFormatInfo* f = findPixelFormat(inputFormat);
  if (!f || !f->input) return QBHD_ERR_UNSUPPORTED_FORMAT;
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension)
    return QBHD_ERR_INVALID_ARGUMENT;
  if (quality < 1 || quality > 5 || encodedFormat < 0 || encodedFormat > 4)
    return QBHD_ERR_INVALID_ARGUMENT;
  // Holds both ways: Bayer input needs the Bayer encoding, and no other input may use it.
  if ((f->family == Family::Bayer) != (encodedFormat == kBayer)) return QBHD_ERR_UNSUPPORTED_FORMAT;
  if (encodedFormat == kBayer && (width % 2 || height % 2)) return QBHD_ERR_INVALID_ARGUMENT;
  info_ = FrameInfo{};
  info_.encodedFormat = encodedFormat;
  info_.width = width;
  info_.height = height;
  info_.depth = codedDepth(inputFormat, encodedFormat);
  info_.flags = (flags & kEncodeFlagInterlaced) ? kFlagInterlaced : 0;
  info_.quality = quality;
  info_.sliceHeight = kSliceHeight;
  info_.sourceFormat = inputFormat;
  inputFormat_ = inputFormat;
  channels_ = (flags & kEncodeFlagStereo) ? 2 : 1;
  quant_ = quantisersFor(quality, info_.depth);
  prepared_ = true;
  return QBHD_ERR_NONE;
}

// The last row counts only the bytes its pixels fill, so a buffer that ends without that row's
// padding is still accepted.
size_t FrameEncoder::inputBytes(ptrdiff_t pitch) const {
  if (!prepared_ || pitch <= 0) return 0;
  const size_t rows = size_t(channels_) * size_t(info_.height);
  return size_t(pitch) * (rows - 1) + minRowBytes(inputFormat_, info_.width);
}

int FrameEncoder::encode(const uint8_t* pixels, ptrdiff_t pitch, size_t bufferSize) {
  if (!prepared_) return QBHD_ERR_NOT_PREPARED;
  if (!pixels || pitch < ptrdiff_t(minRowBytes(inputFormat_, info_.width)))
    return QBHD_ERR_INVALID_ARGUMENT;
  if (inputBytes(pitch) > bufferSize) return QBHD_ERR_BUFFER_TOO_SMALL;
  const PlaneGeometry g = planeGeometry(info_.encodedFormat);
  const int slices = info_.sliceCount();
  const size_t tasks = size_t(channels_) * size_t(slices);
  const size_t bandsPerChannel = size_t(g.count) * kBands;
  const FrameInfo info = info_;
  const auto quant = quant_;
  const uint32_t format = inputFormat_;
  // Vectors that stay keep their allocations, so frames of the same size reuse the planes and
  // lanes of the one before.
  work_.resize(tasks);
  streams_.resize(tasks * kStreams * kLanes);

  // Each slice transformed and quantised, and what its values would cost under each table.
  std::vector<BandStats> stats(size_t(channels_) * bandsPerChannel);
  std::mutex statsMutex;
  ThreadPool::shared().parallelFor(tasks, threads, [&](size_t task) {
    thread_local SliceScratch s;
    SliceWork& work = work_[task];
    // Tasks run through all slices of channel 0, then channel 1: with 5 slices, task 7 is channel
    // 1, slice 2.
    const int channel = int(task) / slices, slice = int(task) % slices;
    const int y0 = slice * info.sliceHeight;
    // The last slice takes whatever rows remain.
    const int rows = std::min(info.sliceHeight, info.height - y0);
    PlaneRows planes;
    s.preparePlanes(g, info.width, rows, work.pw, work.ph, planes);
    const uint8_t* src = pixels + (ptrdiff_t(channel) * info.height + y0) * pitch;
    // A Bayer import row covers two sensor rows, hence the even height that prepare demands.
    const int importRowsCount = info.encodedFormat == kBayer ? rows / 2 : rows;
    importRows(format, src, pitch, info.width, importRowsCount, info.encodedFormat, info.depth,
               planes, s.rows);
    std::vector<BandStats> local(bandsPerChannel);
    for (int p = 0; p < g.count; ++p) {
      int w = work.pw[p], h = work.ph[p];
      for (int l = 1; l <= kLevels; ++l) {
        // Each level splits the low band left by the one before, in place. The stride stays the
        // full plane width while w and h shrink.
        forwardLevel({planes.data[p], work.pw[p], w, h}, s.lift);
        w = lowCount(w);
        h = lowCount(h);
      }
      const LevelSizes sz(work.pw[p], work.ph[p]);
      const BandView coarse = sz.coarse(planes.data[p], work.pw[p]);
      // The order matters: statistics must describe the values the second pass will code, so they
      // are taken after quantising and, for the coarse band, after prediction too.
      quantiseBand(coarse, quant[0]);
      predictCoarse(coarse);
      gatherStats(coarse, local[size_t(p) * kBands], s.band);
      for (int l = 1; l <= kLevels; ++l) {
        const auto bands = sz.details(planes.data[p], work.pw[p], l);
        for (int o = 0; o < 3; ++o) {
          const size_t b = size_t(bandIndex(l, o));
          quantiseBand(bands[o], quant[b]);
          gatherStats(bands[o], local[size_t(p) * kBands + b], s.band);
        }
      }
      // Swapping hands the finished planes over without a copy and gives the scratch the slice's
      // previous buffers.
      work.planes[p].swap(s.planes[p]);
    }
    s.trim();
    // Counts are collected locally and merged here once per slice, so threads hold the lock only
    // briefly.
    std::lock_guard lock(statsMutex);
    for (size_t b = 0; b < bandsPerChannel; ++b)
      for (int c = 0; c < kContexts; ++c)
        stats[size_t(channel) * bandsPerChannel + b][size_t(c)].add(local[b][size_t(c)]);
  });

  // One table for each band of each plane and channel, shared by all slices of that channel.
  std::vector<CodeTable> tables(stats.size());
  for (size_t i = 0; i < stats.size(); ++i) tables[i] = chooseTable(stats[i]);

  ThreadPool::shared().parallelFor(tasks, threads, [&](size_t task) {
    thread_local std::vector<uint32_t> scratch;
    SliceWork& work = work_[task];
    const int channel = int(task) / slices;
    const CodeTable* table = &tables[size_t(channel) * bandsPerChannel];
    std::vector<uint8_t>* out = &streams_[task * kStreams * kLanes];
    // Stream 0 holds the coarse bands and later streams go from coarse to fine: with three levels,
    // stream 1 is level 3 and stream 3 is level 1. A decoder for a smaller size can thus leave the
    // last streams unread.
    for (int j = 0; j < kStreams; ++j) {
      std::vector<BitWriter> lanes;
      lanes.reserve(kLanes);
      for (int lane = 0; lane < kLanes; ++lane) {
        out[j * kLanes + lane].clear();
        lanes.emplace_back(out[j * kLanes + lane]);
      }
      for (int p = 0; p < g.count; ++p) {
        const LevelSizes sz(work.pw[p], work.ph[p]);
        int32_t* base = work.planes[p].data();
        if (j == 0) {
          encodeBandLanes(sz.coarse(base, work.pw[p]), table[size_t(p) * kBands], lanes.data(),
                          kLanes, scratch);
          continue;
        }
        const int l = kLevels + 1 - j;
        const auto bands = sz.details(base, work.pw[p], l);
        for (int o = 0; o < 3; ++o)
          encodeBandLanes(bands[o], table[size_t(p) * kBands + size_t(bandIndex(l, o))],
                          lanes.data(), kLanes, scratch);
      }
      // All planes of a stream share its lanes, so these are finished only after the last plane.
      for (auto& lane : lanes) lane.finish();
    }
  });

  sample_.clear();
  for (int c = 0; c < channels_; ++c) {
    std::vector<const std::vector<uint8_t>*> streams;
    const size_t perChannel = size_t(slices) * kStreams * kLanes;
    for (size_t i = 0; i < perChannel; ++i) streams.push_back(&streams_[size_t(c) * perChannel + i]);
    const std::vector<CodeTable> channelTables(
        tables.begin() + ptrdiff_t(size_t(c) * bandsPerChannel),
        tables.begin() + ptrdiff_t(size_t(c + 1) * bandsPerChannel));
    const ChannelContent content{&info_, &quant_, &metadata_, kLanes, &channelTables, &streams};
    if (!writeChannel(content, c, channels_, sample_)) {
      // Drops channels already written, so sample() never returns part of a frame after this
      // failure.
      sample_.clear();
      return QBHD_ERR_INVALID_ARGUMENT;
    }
  }
  // A huge frame's planes are not kept for the next one.
  size_t kept = 0;
  // Counts capacity, which is what stays allocated, not the size in use. Above 256 MiB the planes
  // are freed, and the next encode allocates them again.
  for (const auto& w : work_)
    for (const auto& p : w.planes) kept += p.capacity() * sizeof(int32_t);
  if (kept > (size_t(256) << 20)) work_.clear();
  return QBHD_ERR_NONE;
}

}  // namespace qbhd
