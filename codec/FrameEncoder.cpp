#include "codec/FrameEncoder.h"

#include "codec/BandCoder.h"
#include "codec/BandLayout.h"
#include "codec/PixelFormats.h"
#include "codec/QBHDCodec.h"
#include "codec/ThreadPool.h"
#include "codec/Wavelet.h"

#include <cmath>

namespace qbhd {
std::array<uint16_t, kBands> quantisersFor(int quality, int depth) {
  std::array<uint16_t, kBands> q;
  q.fill(1);
  if (quality >= 5) return q;
  // Step of the finest bands in 8-bit units; coarser levels get finer steps.
  static constexpr double kFinest[5] = {0, 14.0, 7.0, 3.6, 2.5};
  static constexpr double kLevelGain[kLevels + 1] = {0, 1.0, 0.6, 0.4};
  static constexpr double kHH = 1.5;
  const double scale = std::ldexp(1.0, depth - 8);
  for (int l = 1; l <= kLevels; ++l)
    for (int o = 0; o < 3; ++o) {
      const double step = kFinest[quality] * kLevelGain[l] * (o == 2 ? kHH : 1.0) * scale;
      q[size_t(bandIndex(l, o))] = uint16_t(std::max(1.0, std::min(65535.0, std::round(step))));
    }
  q[0] = uint16_t(std::max(1.0, std::round(quality <= 2 ? scale : 1.0)));
  return q;
}

int FrameEncoder::prepare(int width, int height, uint32_t inputFormat, int encodedFormat,
                          uint32_t flags, int quality) {
  prepared_ = false;
  const PixelFormatInfo* f = findPixelFormat(inputFormat);
  if (!f || !f->input) return QBHD_ERR_UNSUPPORTED_FORMAT;
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension)
    return QBHD_ERR_INVALID_ARGUMENT;
  if (quality < 1 || quality > 5 || encodedFormat < 0 || encodedFormat > 4)
    return QBHD_ERR_INVALID_ARGUMENT;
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

int FrameEncoder::encode(const uint8_t* pixels, ptrdiff_t pitch) {
  if (!prepared_) return QBHD_ERR_NOT_PREPARED;
  if (!pixels || pitch < ptrdiff_t(minRowBytes(inputFormat_, info_.width)))
    return QBHD_ERR_INVALID_ARGUMENT;
  const PlaneGeometry g = planeGeometry(info_.encodedFormat);
  const int slices = info_.sliceCount();
  streams_.resize(size_t(channels_) * size_t(slices) * kStreams);
  const FrameInfo info = info_;
  const auto quant = quant_;
  const uint32_t format = inputFormat_;
  ThreadPool::shared().parallelFor(
      size_t(channels_) * size_t(slices), threads, [&](size_t task) {
        thread_local SliceScratch s;
        const int channel = int(task) / slices, slice = int(task) % slices;
        const int y0 = slice * info.sliceHeight;
        const int rows = std::min(info.sliceHeight, info.height - y0);
        PlaneRows planes;
        int pw[kMaxPlanes], ph[kMaxPlanes];
        s.preparePlanes(g, info.width, rows, pw, ph, planes);
        const uint8_t* src =
            pixels + (ptrdiff_t(channel) * info.height + y0) * pitch;
        const int importRowsCount = info.encodedFormat == kBayer ? rows / 2 : rows;
        importRows(format, src, pitch, info.width, importRowsCount, info.encodedFormat,
                   info.depth, planes, s.rows);
        for (int p = 0; p < g.count; ++p) {
          int w = pw[p], h = ph[p];
          for (int l = 1; l <= kLevels; ++l) {
            forwardLevel({planes.data[p], pw[p], w, h}, s.lift);
            w = lowCount(w);
            h = lowCount(h);
          }
        }
        std::vector<uint8_t>* out = &streams_[task * kStreams];
        for (int j = 0; j < kStreams; ++j) {
          out[j].clear();
          BitWriter bits(out[j]);
          for (int p = 0; p < g.count; ++p) {
            const LevelSizes sz(pw[p], ph[p]);
            int32_t* base = planes.data[p];
            const int stride = pw[p];
            if (j == 0) {
              encodeBand(sz.coarse(base, stride), quant[0], true, bits, s.band);
              continue;
            }
            const int l = kLevels + 1 - j;
            const auto bands = sz.details(base, stride, l);
            for (int o = 0; o < 3; ++o)
              encodeBand(bands[o], quant[size_t(bandIndex(l, o))], false, bits, s.band);
          }
          bits.finish();
        }
        s.trim();
      });

  sample_.clear();
  for (int c = 0; c < channels_; ++c) {
    std::vector<std::array<uint32_t, kStreams>> sizes(static_cast<size_t>(slices));
    std::vector<const std::vector<uint8_t>*> streams;
    for (int s = 0; s < slices; ++s)
      for (int j = 0; j < kStreams; ++j) {
        const auto& v = streams_[(size_t(c) * size_t(slices) + size_t(s)) * kStreams + size_t(j)];
        sizes[size_t(s)][size_t(j)] = uint32_t(v.size());
        streams.push_back(&v);
      }
    const ChannelContent content{&info_, &quant_, &metadata_, &sizes, &streams};
    if (!writeChannel(content, c, channels_, sample_)) {
      sample_.clear();
      return QBHD_ERR_INVALID_ARGUMENT;
    }
  }
  return QBHD_ERR_NONE;
}

}  // namespace qbhd
