/*
 * Turns samples into pictures. `prepare` fixes the output format and size; `decode` then parses a
 * sample, resolves its corrections and takes one of three routes: slices packed straight into the
 * output, rows fed through a CorrectionStage, or two eyes decoded to 16-bit RGBA and mixed. Each
 * route, like `thumbnail`, relies on `decodeSlice`, which reads a slice's quantised bands, inverts
 * the wavelet and packs the rows. Slices run in parallel on disjoint rows and report failure
 * through one atomic flag. The parsed channels and scratch are members, so a decoder handles one
 * `decode` at a time.
 */
#include "codec/FrameDecoder.h"

#include "codec/BandCoder.h"
#include "codec/BandLayout.h"
#include "codec/PixelFormats.h"
#include "codec/QBHDCodec.h"
#include "codec/StereoMix.h"
#include "codec/ThreadPool.h"
#include "codec/Wavelet.h"
#include "libs/metadata/Crc32.h"
#include "libs/metadata/LookFileRef.h"

#include <atomic>
#include <functional>
#include <cstring>

namespace qbhd {
namespace {

// Looks in the active metadata first, then in the channel's own tuples, then gives the fallback. A
// payload under four bytes counts as absent, so the search moves on instead of reading past it.
int32_t metadataValue(const MetadataBlock& active, const ChannelView& ch, uint32_t tag,
                      int32_t fallback) {
  if (const auto* t = active.find(tag); t && t->payload.size() >= 4) {
    int32_t v;
    std::memcpy(&v, t->payload.data(), 4);
    return v;
  }
  // The channel's tuples are parsed again on each call that gets this far; a stream that does not
  // load yields the fallback.
  MetadataBlock own;
  if (ch.metadata && own.load(ch.metadata, ch.metadataSize))
    if (const auto* t = own.find(tag); t && t->payload.size() >= 4) {
      int32_t v;
      std::memcpy(&v, t->payload.data(), 4);
      return v;
    }
  return fallback;
}

}  // namespace

// Only the coarsest level has a stored LL band. At finer levels LL is the result of the inverse
// before it and is no longer quantised, so `ll` keeps its default there.
LevelSteps quantisedSteps(const ChannelView& ch, int level) {
  LevelSteps q;
  if (level == kLevels) q.ll = ch.quant[0];
  q.hl = ch.quant[size_t(bandIndex(level, 0))];
  q.lh = ch.quant[size_t(bandIndex(level, 1))];
  q.hh = ch.quant[size_t(bandIndex(level, 2))];
  return q;
}

// The order is one of preference: formats closest to the encoded one come first.
// QBHD_GetOutputFormats cuts the list from the end, so moving an entry changes what callers with
// small arrays see.
std::vector<uint32_t> outputFormatsFor(const FrameInfo& info) {
  static constexpr uint32_t kRgb[] = {fourcc("RG48"), fourcc("b64a"), fourcc("RG64"),
                                      fourcc("BGRA"), fourcc("BGRa"), fourcc("WP13"),
                                      fourcc("W13A"), fourcc("DPX0")};
  std::vector<uint32_t> out;
  if (info.encodedFormat == kYCbCr422 || info.encodedFormat == kYCbCr444) {
    out = {fourcc("YU64"), fourcc("v210"), fourcc("2vuy")};
  } else if (info.encodedFormat == kBayer) {
    out = {fourcc("BYR2")};
  } else if (info.encodedFormat == kRGBA4444) {
    out = {fourcc("b64a"), fourcc("RG64")};
  }
  // Skips what the encoded format has already put in front, such as b64a for kRGBA4444, so that no
  // format appears twice.
  for (uint32_t f : kRgb)
    if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  // YCbCr samples have these three at the head of the list already.
  if (info.encodedFormat != kYCbCr422 && info.encodedFormat != kYCbCr444)
    for (uint32_t f : {fourcc("YU64"), fourcc("v210"), fourcc("2vuy")}) out.push_back(f);
  return out;
}

namespace {

// The quantised values of streams 0 to lastStream of a slice into its planes.
bool decodeSliceBands(SliceScratch& s, const ChannelView& ch, int slice, const PlaneGeometry& g,
                      const int* pw, const int* ph, const PlaneRows& planes, int lastStream) {
  // Moves forward by each stream's stored size. Streams after `lastStream` are not read at all,
  // which is what a reduced size saves.
  const uint8_t* data = ch.bandData + ch.sliceOffsets[size_t(slice)];
  // Room for eight lanes; a format with more needs a larger array, since the loops below run to
  // `ch.lanes`.
  LaneReader lanes[8];
  // Stream 0 holds the coarse band of each plane, stream j the details of level kLevels + 1 - j.
  // With three levels, stream 1 is level 3 and stream 3 the finest, level 1.
  for (int j = 0; j <= lastStream; ++j) {
    const uint32_t* sizes = ch.laneSizes(slice, j);
    if (ch.version == kVersion1) {
      // One bit reader serves all planes of the stream, so planes and bands must be decoded in
      // exactly this order, each starting where the last stopped.
      BitReader bits(data, sizes[0]);
      data += sizes[0];
      for (int p = 0; p < g.count; ++p) {
        const LevelSizes sz(pw[p], ph[p]);
        if (j == 0) {
          if (!decodeBand(sz.coarse(planes.data[p], pw[p]), true, bits, s.band)) return false;
          continue;
        }
        for (const BandView& band : sz.details(planes.data[p], pw[p], kLevels + 1 - j))
          if (!decodeBand(band, false, bits, s.band)) return false;
      }
      continue;
    }
    // The lanes lie one after the other in the band data, which may all be read.
    const uint8_t* const end = ch.bandData + ch.bandDataSize;
    for (int lane = 0; lane < ch.lanes; ++lane) {
      lanes[lane] = LaneReader{data, sizes[lane], 0, size_t(end - data)};
      data += sizes[lane];
    }
    // The lane readers are set up once per stream and carry their positions from band to band and
    // plane to plane.
    for (int p = 0; p < g.count; ++p) {
      const LevelSizes sz(pw[p], ph[p]);
      const CodeTable* tables = &ch.tables[size_t(p) * kBands];
      if (j == 0) {
        const BandView coarse = sz.coarse(planes.data[p], pw[p]);
        if (!decodeBandLanes(coarse, tables[0], lanes, ch.lanes, s.band)) return false;
        // The coarse band is stored as prediction differences in this layout. They are undone on
        // the quantised values, before the inverse dequantises them.
        unpredictCoarse(coarse);
        continue;
      }
      // Tables are grouped by plane, kBands to each, and indexed inside a group by the same
      // `bandIndex` as the quantiser steps.
      const int l = kLevels + 1 - j;
      const auto bands = sz.details(planes.data[p], pw[p], l);
      for (int o = 0; o < 3; ++o)
        if (!decodeBandLanes(bands[o], tables[bandIndex(l, o)], lanes, ch.lanes, s.band))
          return false;
    }
    // Can only be asked after the last plane, because the lanes run through all of them. A lane
    // that does not come out even makes the slice fail.
    for (int lane = 0; lane < ch.lanes; ++lane)
      if (!lanes[lane].exact()) return false;
  }
  return true;
}

// Both paths produce the same rows: Planes inverts the whole slice and then packs it, Fused leaves
// the finest level to be made row by row. With a sink the rows go there and `output` may be null
// with pitch 0.
bool decodeSliceWith(SliceScratch& s, const ChannelView& ch, int slice, int shift,
                     uint32_t format, int outWidth, int outHeight, uint8_t* output,
                     ptrdiff_t pitch, SlicePath path, const Rgb16RowSink* sink) {
  const FrameInfo& info = ch.info;
  const PlaneGeometry g = planeGeometry(info.encodedFormat);
  const int sy0 = slice * info.sliceHeight;
  // The last slice may be shorter: at height 1080 with slices of 64, slice 16 starts at row 1024
  // and has 56 rows.
  const int rows = std::min(info.sliceHeight, info.height - sy0);
  // Bayer planes are half size already: one level fewer, or doubled at full size.
  const bool bayer = info.encodedFormat == kBayer;
  // For Bayer, shifts 0 and 1 both decode the planes in full; `bayerDouble` tells them apart by
  // doubling at shift 0. Shift 3 becomes a plane shift of 2.
  const int planeShift = bayer ? std::max(shift - 1, 0) : shift;
  const bool bayerDouble = bayer && shift == 0;

  int pw[kMaxPlanes], ph[kMaxPlanes];
  PlaneRows planes;
  s.preparePlanes(g, info.width, rows, pw, ph, planes);
  // Each halving of the planes drops the finest remaining stream; a plane shift of kLevels leaves
  // only stream 0.
  const int lastStream = kLevels - planeShift;
  // The bands hold quantised values: the inverse dequantises them as it loads them.
  if (!decodeSliceBands(s, ch, slice, g, pw, ph, planes, lastStream)) return false;
  const int y0 = sy0 >> shift;
  // Rounds up, then the next line clamps to the picture. At height 1083 and shift 3, a last slice
  // of 59 rows gives 8, but `prepare` made the picture 135 high and the slice starts at 128, so 7
  // are written. `thumbnail` rounds its height up to 136 and takes all 8.
  const int sliceOut = (rows + (1 << shift) - 1) >> shift;
  const int outRows = std::min(sliceOut, outHeight - y0);
  // A slice whose rows were all rounded away is still a success.
  if (outRows <= 0) return true;
  uint8_t* dst = output + ptrdiff_t(y0) * pitch;
  if (path == SlicePath::Planes) {
    for (int p = 0; p < g.count; ++p) {
      const LevelSizes sz(pw[p], ph[p]);
      // Coarsest first: each inverse writes, in place, the LL band that the next finer level
      // reads.
      for (int l = kLevels; l > planeShift; --l)
        inverseLevel({planes.data[p], pw[p], sz.w[l - 1], sz.h[l - 1]}, quantisedSteps(ch, l),
                     s.lift);
    }
    if (sink)
      exportRgb16Rows(planes, info.encodedFormat, info.depth, outWidth, outRows, y0, s.rows,
                      bayerDouble, *sink);
    else
      exportRows(format, planes, info.encodedFormat, info.depth, outWidth, outRows, dst, pitch,
                 s.rows, bayerDouble);
    return true;
  }
  // The coarser levels in place; the finest one a row at a time, straight into the packing.
  thread_local InverseRows streams[kMaxPlanes];
  // The finest level wanted. When the plane shift equals kLevels this is kLevels + 1, no level is
  // inverted at all, and the rows come from the coarse band.
  const int last = planeShift + 1;
  for (int p = 0; p < g.count; ++p) {
    const LevelSizes sz(pw[p], ph[p]);
    for (int l = kLevels; l > last; --l)
      inverseLevel({planes.data[p], pw[p], sz.w[l - 1], sz.h[l - 1]}, quantisedSteps(ch, l),
                   s.lift);
    if (last <= kLevels)
      streams[p].start({planes.data[p], pw[p], sz.w[last - 1], sz.h[last - 1]},
                       quantisedSteps(ch, last));
    else  // the coarsest size: the LL band is the picture
      streams[p].start({planes.data[p], pw[p], sz.w[kLevels], sz.h[kLevels]},
                       LevelSteps{ch.quant[0], 0, 0, 0}, false);
  }
  // At full size one Bayer plane row yields two output rows, so the loop advances by two; the
  // `std::min` below cuts the pair to one at an odd last row.
  const int perPlaneRow = bayerDouble ? 2 : 1;
  PlaneRows row;
  for (int y = 0; y < outRows; y += perPlaneRow) {
    // Each stream must advance exactly once per round, or the planes would drift apart vertically.
    for (int p = 0; p < g.count; ++p) row.data[p] = const_cast<int32_t*>(streams[p].next());
    if (sink)
      exportRgb16Rows(row, info.encodedFormat, info.depth, outWidth,
                      std::min(perPlaneRow, outRows - y), y0 + y, s.rows, bayerDouble, *sink);
    else
      exportRows(format, row, info.encodedFormat, info.depth, outWidth,
                 std::min(perPlaneRow, outRows - y), dst + ptrdiff_t(y) * pitch, pitch, s.rows,
                 bayerDouble);
  }
  return true;
}

}  // namespace

// The scratch belongs to the thread, so slices running at once never share it and a pool thread
// reuses its buffers from slice to slice.
bool decodeSlice(const ChannelView& ch, int slice, int shift, uint32_t format, int outWidth,
                 int outHeight, uint8_t* output, ptrdiff_t pitch, SlicePath path,
                 const Rgb16RowSink* sink) {
  thread_local SliceScratch s;
  // The result is held so that the scratch is trimmed after a failed slice as well.
  const bool ok = decodeSliceWith(s, ch, slice, shift, format, outWidth, outHeight, output, pitch,
                                  path, sink);
  s.trim();
  return ok;
}

int FrameDecoder::prepare(uint32_t format, int resolution, const uint8_t* sample, size_t size) {
  // Cleared first: after a failed prepare `decode` refuses to run instead of using the earlier
  // settings.
  prepared_ = false;
  const PixelFormatInfo* f = findPixelFormat(format);
  if (!f || !f->output) return QBHD_ERR_UNSUPPORTED_FORMAT;
  // Resolutions 1 to 4 become shifts 0 to 3: 1920x1080 at resolution 3 is shifted by 2 and comes
  // out as 480x270.
  if (resolution < 1 || resolution > 4) return QBHD_ERR_UNSUPPORTED_FORMAT;
  if (!parseSample(sample, size, channels_)) return QBHD_ERR_BAD_SAMPLE;
  const FrameInfo& info = channels_.front().info;
  const int shift = resolution - 1;
  // Mosaic output is a copy of the sensor layout, so it needs a Bayer sample at full size.
  if ((f->family == Family::Bayer) && (info.encodedFormat != kBayer || shift != 0))
    return QBHD_ERR_UNSUPPORTED_FORMAT;
  // Odd remainders are dropped, and a picture too small for the shift is refused rather than given
  // a zero side.
  const int w = info.width >> shift, h = info.height >> shift;
  if (w < 1 || h < 1) return QBHD_ERR_UNSUPPORTED_FORMAT;
  format_ = format;
  shift_ = shift;
  outWidth_ = w;
  outHeight_ = h;
  // Kept so that `decode` can compare each later sample with the one prepared for.
  info_ = info;
  prepared_ = true;
  return QBHD_ERR_NONE;
}

// Returns the channel index for a single view. An active value of 2 picks the second channel and
// any other the first, then the swap flips the choice: 2 with the swap on gives channel 0. A mono
// sample skips the lookups.
int FrameDecoder::chooseChannel(const std::vector<ChannelView>& channels) const {
  if (channels.size() < 2) return 0;
  const int32_t active = metadataValue(active_, channels.front(), tagOf("CACT"), 1);
  const bool swap = metadataValue(active_, channels.front(), tagOf("CMVL"), 0) == 1;
  int eye = active == 2 ? 1 : 0;
  if (swap) eye = 1 - eye;
  return eye;
}

int FrameDecoder::decode(const uint8_t* sample, size_t size, uint8_t* output, ptrdiff_t pitch) {
  if (!prepared_) return QBHD_ERR_NOT_PREPARED;
  if (!output) return QBHD_ERR_INVALID_ARGUMENT;
  // The caller's buffer length is unknown, so the pitch is all that can be checked here.
  if (pitch < ptrdiff_t(minRowBytes(format_, outWidth_))) return QBHD_ERR_BUFFER_TOO_SMALL;
  if (!parseSample(sample, size, channels_)) return QBHD_ERR_BAD_SAMPLE;
  const FrameInfo& info = channels_.front().info;
  // Size and encoded format must match the prepared sample, because the output size was derived
  // from them. Channel count and depth are taken from each sample anew.
  if (info.encodedFormat != info_.encodedFormat || info.width != info_.width ||
      info.height != info_.height)
    return QBHD_ERR_MISMATCH;
  // Corrections asked for by the sample's tuples or the active metadata take whole decoded
  // planes; pictures without any keep the fused path, which packs rows as they are made.
  const SlicePath path = decodeToPlanes ? SlicePath::Planes : SlicePath::Fused;
  // The lookup cannot be null, as `prepare` accepted this format. Mosaic output takes no
  // corrections, hence the empty tags.
  const bool mosaic = findPixelFormat(format_)->family == Family::Bayer;
  const ChannelView& first = channels_.front();
  const qb::Dictionary tags =
      mosaic ? qb::Dictionary{}
             : correctionTags(first.metadata, first.metadataSize, activeStream_,
                              active_.stream(false));
  if (channels_.size() == 2) {
    const int32_t active = metadataValue(active_, first, tagOf("CACT"), 1);
    const int32_t mix = metadataValue(active_, first, tagOf("CMIX"), 0);
    // Without a known mix, an active value of 3 falls through to the single view, where
    // `chooseChannel` treats it like 1.
    if (active == 3 && isStereoMix(mix)) return decodeMix(mix, tags, output, pitch);
  }
  const int eye = chooseChannel(channels_);
  const ChannelView& ch = channels_[size_t(eye)];
  if (!mosaic) {
    // The eye passed is the channel chosen after the swap, so per-eye offsets follow the channel
    // and not its place on screen.
    const Corrections c = resolveCorrections(tags, eye, channels_.size() == 2, looks_);
    // An export leaves the picture alone: if nothing else is asked for, decoding goes on along the
    // plain path.
    if (c.lookExport) exportLook(c);
    if (c.colour() || c.geometry() || !c.overlays.empty())
      return decodeCorrected(ch, c, output, pitch);
  }
  // A failed slice does not stop the others, so on an error the output may be partly written.
  std::atomic<bool> ok{true};
  ThreadPool::shared().parallelFor(size_t(info.sliceCount()), threads, [&](size_t slice) {
    if (!decodeSlice(ch, int(slice), shift_, format_, outWidth_, outHeight_, output, pitch, path))
      ok = false;
  });
  return ok ? QBHD_ERR_NONE : QBHD_ERR_BAD_SAMPLE;
}

int FrameDecoder::decodeCorrected(const ChannelView& ch, const Corrections& c, uint8_t* output,
                                  ptrdiff_t pitch) {
  // The stage takes each row as it is decoded; rows are written in the output format as soon as
  // they are final, unless text is still to be drawn over the whole picture.
  const bool overlays = !c.overlays.empty();
  CorrectionStage stage(c, outWidth_, outHeight_, scratch_[0], overlays ? 0 : format_, output,
                        pitch);
  // Called from several pool threads at once. Each slice delivers its rows in order on one thread,
  // as `CorrectionStage::row` requires.
  const Rgb16RowSink sink = [&](int y, const int32_t* r, const int32_t* g, const int32_t* b,
                                const int32_t* a) { stage.row(y, r, g, b, a); };
  std::atomic<bool> ok{true};
  ThreadPool::shared().parallelFor(size_t(ch.info.sliceCount()), threads, [&](size_t slice) {
    if (!decodeSlice(ch, int(slice), shift_, format_, outWidth_, outHeight_, nullptr, 0,
                     decodeToPlanes ? SlicePath::Planes : SlicePath::Fused, &sink))
      ok = false;
  });
  // `finish` relies on every row being in, so a failed slice has to return before it.
  if (!ok) return QBHD_ERR_BAD_SAMPLE;
  stage.finish(threads);
  if (overlays) {
    auto* picture = const_cast<uint16_t*>(stage.picture());
    // In bytes: four 16-bit values a pixel.
    const ptrdiff_t rgbaPitch = ptrdiff_t(outWidth_) * 8;
    burnIn_.draw(c.overlays, picture, rgbaPitch, outWidth_, outHeight_);
    writeRgba(picture, rgbaPitch, output, pitch);
  }
  return QBHD_ERR_NONE;
}

void FrameDecoder::writeRgba(const uint16_t* rgba, ptrdiff_t rgbaPitch, uint8_t* output,
                             ptrdiff_t pitch) {
  // At most 64 bands and never more than there are rows, so no band is empty. Each ends where the
  // next begins: with 100 rows, band 0 is row 0 and band 1 is rows 1 and 2.
  const size_t bands = size_t(std::min(outHeight_, 64));
  ThreadPool::shared().parallelFor(bands, threads, [&](size_t b) {
    thread_local RowScratch scratch;
    const int y0 = int(size_t(outHeight_) * b / bands);
    const int y1 = int(size_t(outHeight_) * (b + 1) / bands);
    // `rgbaPitch` counts bytes while `rgba` points to 16-bit values, hence the halving.
    writeRgba64Rows(format_, rgba + ptrdiff_t(y0) * (rgbaPitch / 2), rgbaPitch, outWidth_,
                    y1 - y0, output + ptrdiff_t(y0) * pitch, pitch, scratch);
  });
}

void FrameDecoder::exportLook(const Corrections& c) {
  // The colour steps of this picture become a look file named by the table's CRC.
  constexpr int n = 33;
  // 33³ is 35937 entries, which at three floats each take 431244 bytes after the header.
  const std::vector<float> table = colourTable(c, n);
  std::vector<uint8_t> record(qb::LookFileRef::kHeaderSize + table.size() * 4);
  std::memcpy(record.data() + qb::LookFileRef::kHeaderSize, table.data(), table.size() * 4);
  // Covers the table without the header, so the same colours give the same name whatever the
  // header holds.
  const uint32_t crc =
      calccrc(record.data() + qb::LookFileRef::kHeaderSize, table.size() * 4);
  qb::LookFileRef ref;
  std::error_code ec;
  std::filesystem::create_directories(qb::LookFileRef::looksFolder(), ec);
  // The error code is not looked at: a folder that cannot be written does not fail the decode.
  ref.generateLUTFile(crc, record, n, *c.lookExport, ec);
}

int FrameDecoder::decodeMix(int32_t mix, const qb::Dictionary& tags, uint8_t* output,
                            ptrdiff_t pitch) {
  // Both eyes as 16-bit RGBA, mixed, then written in the prepared format.
  const uint32_t rgba = fourcc("RG64");
  const ptrdiff_t eyePitch = ptrdiff_t(outWidth_) * 8;
  const size_t eyeBytes = size_t(eyePitch) * size_t(outHeight_);
  // Three pictures in one block: left, right and the mix. For 1920x1080 an eye is 16588800 bytes,
  // so the block holds 24883200 values.
  std::vector<uint16_t> eyes(eyeBytes / 2 * 3);
  uint8_t* base = reinterpret_cast<uint8_t*>(eyes.data());
  const bool swap = metadataValue(active_, channels_.front(), tagOf("CMVL"), 0) == 1;
  const int slices = channels_.front().info.sliceCount();
  std::atomic<bool> ok{true};
  ThreadPool::shared().parallelFor(size_t(2 * slices), threads, [&](size_t task) {
    // The first `slices` tasks are the left picture, the rest the right: with 17 slices, task 20
    // is slice 3 of the right. The count comes from the first channel and is applied to both.
    const int eye = int(task) / slices;
    const ChannelView& ch = channels_[size_t(swap ? 1 - eye : eye)];
    if (!decodeSlice(ch, int(task) % slices, shift_, rgba, outWidth_, outHeight_,
                     base + size_t(eye) * eyeBytes, eyePitch))
      ok = false;
  });
  if (!ok) return QBHD_ERR_BAD_SAMPLE;
  if (!tags.empty())
    for (int eye = 0; eye < 2; ++eye) {
      // Corrections follow the channel, swapped like the pixels above, while the buffer and
      // scratch follow the position. Separate scratch keeps one eye's stored colour steps from
      // replacing the other's.
      const Corrections c = resolveCorrections(tags, swap ? 1 - eye : eye, true, looks_);
      uint16_t* pixels = eyes.data() + size_t(eye) * eyeBytes / 2;
      if (c.colour() || c.geometry())
        applyCorrections(c, pixels, eyePitch, outWidth_, outHeight_, threads, scratch_[eye]);
      // Drawn into each eye before the mix, so the text passes through the mix with the picture.
      burnIn_.draw(c.overlays, pixels, eyePitch, outWidth_, outHeight_);
    }
  auto* left = eyes.data();
  auto* right = left + eyeBytes / 2;
  auto* mixed = right + eyeBytes / 2;
  // The mix goes to its own third of the block, so both eyes stay whole while it is read from
  // them.
  mixStereo(mix, left, right, mixed, outWidth_, outHeight_, eyePitch);
  RowScratch scratch;
  writeRgba64Rows(format_, mixed, eyePitch, outWidth_, outHeight_, output, pitch, scratch);
  return QBHD_ERR_NONE;
}

int FrameDecoder::thumbnail(const uint8_t* sample, size_t size, uint8_t* buffer,
                            size_t bufferSize, int& width, int& height, size_t& written) {
  written = 0;
  // A local list, so the channels held by the decoder are not replaced.
  std::vector<ChannelView> channels;
  if (!parseSample(sample, size, channels)) return QBHD_ERR_BAD_SAMPLE;
  const ChannelView& ch = channels.front();
  // Rounded up, unlike `prepare`, so a partial block at the edge still gets a pixel: 1920x1080
  // gives 240x135, or 129600 bytes at four a pixel.
  const int w = (ch.info.width + 7) / 8, h = (ch.info.height + 7) / 8;
  const size_t bytes = size_t(w) * size_t(h) * 4;
  if (!buffer || bufferSize < bytes) return QBHD_ERR_BUFFER_TOO_SMALL;
  std::atomic<bool> ok{true};
  ThreadPool::shared().parallelFor(size_t(ch.info.sliceCount()), threads, [&](size_t slice) {
    if (!decodeSlice(ch, int(slice), 3, fourcc("DPX0"), w, h, buffer, ptrdiff_t(w) * 4))
      ok = false;
  });
  if (!ok) return QBHD_ERR_BAD_SAMPLE;
  // The size is reported only when every slice has decoded.
  width = w;
  height = h;
  written = bytes;
  return QBHD_ERR_NONE;
}

}  // namespace qbhd
