/*
 * Measures the codec on ffmpeg-made test pictures instead of random pixels. One part packs planar
 * 10-bit 4:2:2 frames into v210, encodes each at setting 4 and at setting 5, then unpacks the
 * decoded rows and compares them sample by sample with the input. The other builds odd-sized v210,
 * YU64 and RG48 rows by hand and expects setting 5 to return them unchanged. The helpers that run
 * ffmpeg return an empty vector when the command or the read fails, and the tests turn that into a
 * failure, not a skip.
 */
#include "codec/tests/CodecTestUtil.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace qbhd::test {
namespace {

// The width has to stay a multiple of 6, the pixels in one v210 group: toV210 and samplesOf walk
// kWidth / 6 = 64 whole groups per row and have no case for a partial one.
constexpr int kWidth = 384, kHeight = 216, kFrames = 3;

// 10-bit 4:2:2 planes of a natural-looking moving test picture with temporal noise.
std::vector<uint16_t> testClip() {
  const qb::test::TempDir tmp("qbhd-quality");
  const std::string path = (tmp.path / "clip.yuv").string();
  const std::string cmd =
      "ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + std::to_string(kWidth) + "x" +
      std::to_string(kHeight) + ":rate=25,noise=alls=6:allf=t' -frames:v " +
      std::to_string(kFrames) + " -pix_fmt yuv422p10le -f rawvideo '" + path + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  // In 4:2:2 the two half-width chroma planes together equal the luma plane, hence the factor 2:
  // 384 * 216 * 2 * 3 = 497664 samples.
  std::vector<uint16_t> samples(size_t(kWidth) * kHeight * 2 * kFrames);
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2));
  // A file shorter than the buffer sets the stream's fail bit, so a truncated clip comes back
  // empty instead of ending in zeros.
  return in ? samples : std::vector<uint16_t>{};
}

// Planar Y, Cb, Cr of one frame into v210 rows, and back.
Image toV210(const uint16_t* y, const uint16_t* cb, const uint16_t* cr) {
  Image im{kWidth, kHeight, fcc("v210"), rowBytes(fcc("v210"), kWidth), {}};
  im.bytes.resize(im.pitch * kHeight);
  for (int r = 0; r < kHeight; ++r)
    for (int g = 0; g < kWidth / 6; ++g) {
      uint32_t s[12];
      for (int j = 0; j < 3; ++j) {
        // Index into a chroma plane whose rows are 192 samples with no padding. Row 1, group 2, j
        // = 1 gives 192 + 7 = 199, and its two luma samples are 398 and 399; doubling works across
        // rows only because the width is even.
        const size_t pair = size_t(r) * (kWidth / 2) + size_t(3 * g + j);
        s[4 * j] = cb[pair];
        s[4 * j + 1] = y[2 * pair];
        s[4 * j + 2] = cr[pair];
        s[4 * j + 3] = y[2 * pair + 1];
      }
      for (int k = 0; k < 4; ++k) {
        // Three 10-bit samples per little-endian word, the first in the lowest bits, the top two
        // bits left zero. Pairs straddle words: word 1 holds s[3] to s[5], which are Y, Cb, Y.
        const uint32_t w = s[3 * k] | s[3 * k + 1] << 10 | s[3 * k + 2] << 20;
        std::memcpy(&im.bytes[im.pitch * size_t(r) + size_t(16 * g + 4 * k)], &w, 4);
      }
    }
  return im;
}

// Returns the samples in packed order, Cb Y Cr Y, not as planes. Only the 256 words that carry
// pixels are read from each row, so padding up to the pitch can't affect a comparison.
std::vector<uint16_t> samplesOf(const Image& im) {
  std::vector<uint16_t> out;
  for (int r = 0; r < im.height; ++r)
    for (size_t i = 0; i < size_t(kWidth / 6) * 4; ++i) {
      uint32_t w;
      std::memcpy(&w, &im.bytes[im.pitch * size_t(r) + 4 * i], 4);
      for (int k = 0; k < 3; ++k) out.push_back(uint16_t((w >> (10 * k)) & 0x3FF));
    }
  return out;
}

TEST(Quality, DefaultQualityKeepsPsnrAbove45dB) {
  const std::vector<uint16_t> clip = testClip();
  ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the test clip";
  const size_t lumaSize = size_t(kWidth) * kHeight, chromaSize = lumaSize / 2;
  for (int f = 0; f < kFrames; ++f) {
    const uint16_t* y = clip.data() + size_t(f) * 2 * lumaSize;
    const Image in = toV210(y, y + lumaSize, y + lumaSize + chromaSize);
    const Encoded lossy = encode(in, 0, 4);
    const Encoded exact = encode(in, 0, 5);
    ASSERT_EQ(lossy.status, 0);
    ASSERT_EQ(exact.status, 0);
    const Decoded d = decode(lossy.sample, fcc("v210"));
    ASSERT_EQ(d.status, 0);
    const auto a = samplesOf(in), b = samplesOf(d.image);
    ASSERT_EQ(a.size(), b.size());
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    // Luma and chroma errors are pooled into one mean. The 45 dB limit allows a mean squared error
    // of about 33, or roughly 5.8 code values RMS. A perfect match divides by zero, gives infinity
    // and still passes.
    const double psnr = 10 * std::log10(1023.0 * 1023.0 / (se / double(a.size())));
    EXPECT_GT(psnr, 45.0) << "frame " << f;
    // Keeps the PSNR limit honest: the lossy sample must also take less than half the bytes of the
    // exact one.
    EXPECT_LT(lossy.sample.size() * 2, exact.sample.size());
    // The lossless sample of the same frame gives it back exactly.
    EXPECT_EQ(samplesOf(decode(exact.sample, fcc("v210")).image), a);
    RecordProperty("psnr_frame" + std::to_string(f), std::to_string(psnr));
  }
}

}  // namespace
}  // namespace qbhd::test

namespace qbhd::test {
namespace {

// One frame of ffmpeg's noisy test picture as raw planes of a pixel format, 16-bit samples.
std::vector<uint16_t> ffmpegFrame(const char* pixFmt, int w, int h) {
  const qb::test::TempDir tmp("qbhd-lossless");
  const std::string path = (tmp.path / "frame.raw").string();
  // The source filters keep even sizes: made larger, then cropped in a full-resolution format.
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + std::to_string(w + 1) +
                          "x" + std::to_string(h + 1) +
                          ",noise=alls=20:allf=t,format=gbrp16le,crop=" + std::to_string(w) + ":" +
                          std::to_string(h) + "' -frames:v 1 -pix_fmt " + pixFmt +
                          " -f rawvideo '" + path + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  // Sized from the file, since the count depends on the pixel format; callers check it against the
  // planes they expect.
  std::vector<uint16_t> samples(std::filesystem::file_size(path) / 2);
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2));
  return in ? samples : std::vector<uint16_t>{};
}

TEST(Quality, LosslessOnFfmpegFramesOfOddSizes) {
  // Both sizes are odd, so the last chroma sample of a row covers a single pixel: cw = 87 for 173
  // pixels.
  constexpr int w = 173, h = 97;
  const int cw = (w + 1) / 2;
  // 10-bit 4:2:2 as v210 and 12-bit 4:2:2 as YU64 (Y, Cb, Cr planes, chroma ceil(w / 2) wide).
  for (const auto& [pixFmt, format] : {std::pair{"yuv422p10le", fcc("v210")},
                                       std::pair{"yuv422p12le", fcc("YU64")}}) {
    SCOPED_TRACE(pixFmt);
    const std::vector<uint16_t> s = ffmpegFrame(pixFmt, w, h);
    ASSERT_EQ(s.size(), size_t(w) * h + 2 * size_t(cw) * h) << "ffmpeg could not make the frame";
    const uint16_t* Y = s.data();
    const uint16_t* Cb = Y + size_t(w) * h;
    const uint16_t* Cr = Cb + size_t(cw) * h;
    const bool v210 = format == fcc("v210");
    Image in{w, h, format, rowBytes(format, w), {}};
    // The v210 branch ORs samples into their words, so the buffer must start at zero.
    in.bytes.assign(in.pitch * h, 0);
    // Sample i of a row in the format's order: Cb Y Cr Y per pair; YU64 holds Y Cr Y Cb.
    auto sampleOf = [&](int y, int i) -> uint32_t {
      const int pair = i / 4, k = i % 4;
      // Clamping repeats the last luma sample where the final pair has no second pixel: in pair
      // 86, k = 3 asks for x = 173 and gets 172.
      const int x = std::min(2 * pair + (k == 3 ? 1 : 0), w - 1);
      if (v210) return k == 0 ? Cb[size_t(y) * cw + pair] : k == 2 ? Cr[size_t(y) * cw + pair]
                                                               : Y[size_t(y) * w + x];
      // YU64 has its second luma at k = 2, not 3. The shift by 4 puts 12-bit values at the top of
      // the 16-bit sample.
      const int yx = std::min(2 * pair + (k == 2 ? 1 : 0), w - 1);
      return k == 1 ? uint32_t(Cr[size_t(y) * cw + pair]) << 4
             : k == 3 ? uint32_t(Cb[size_t(y) * cw + pair]) << 4
                      : uint32_t(Y[size_t(y) * w + yx]) << 4;
    };
    const int perRow = 4 * cw;
    for (int y = 0; y < h; ++y) {
      uint8_t* row = in.bytes.data() + in.pitch * size_t(y);
      for (int i = 0; i < perRow; ++i) {
        if (v210) {
          uint32_t word;
          std::memcpy(&word, row + 4 * (i / 3), 4);
          word |= sampleOf(y, i) << (10 * (i % 3));
          std::memcpy(row + 4 * (i / 3), &word, 4);
        } else {
          const uint16_t v = uint16_t(sampleOf(y, i));
          std::memcpy(row + 2 * i, &v, 2);
        }
      }
    }
    const Encoded e = encode(in, 0, 5);
    ASSERT_EQ(e.status, 0);
    const Decoded d = decode(e.sample, format);
    ASSERT_EQ(d.status, 0);
    // Every sample of the picture; a last odd pixel's stand-in may differ.
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = d.image.bytes.data() + d.image.pitch * size_t(y);
      for (int i = 0; i < perRow; ++i) {
        const int pair = i / 4, k = i % 4;
        // Only pair 86 meets this, as 2 * 86 + 1 = 173; its second luma lies outside the picture.
        if (2 * pair + 1 == w && k == (v210 ? 3 : 2)) continue;
        uint32_t got;
        if (v210) {
          std::memcpy(&got, row + 4 * (i / 3), 4);
          got = (got >> (10 * (i % 3))) & 0x3FF;
        } else {
          uint16_t v;
          std::memcpy(&v, row + 2 * i, 2);
          got = v;
        }
        wrong += got != sampleOf(y, i);
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  // 12-bit RGB as RG48 through the reversible colour transform (ffmpeg's planes: G, B, R).
  const std::vector<uint16_t> rgb = ffmpegFrame("gbrp12le", w, h);
  ASSERT_EQ(rgb.size(), size_t(w) * h * 3) << "ffmpeg could not make the frame";
  Image in{w, h, fcc("RG48"), size_t(w) * 6, std::vector<uint8_t>(size_t(w) * 6 * h)};
  const size_t plane = size_t(w) * h;
  for (size_t p = 0; p < plane; ++p) {
    // Reorders the planes to R, G, B and moves 12 bits to the top of 16, leaving the low four bits
    // zero.
    const uint16_t px[3] = {uint16_t(rgb[2 * plane + p] << 4), uint16_t(rgb[p] << 4),
                            uint16_t(rgb[plane + p] << 4)};
    std::memcpy(&in.bytes[6 * p], px, 6);
  }
  const Encoded e = encode(in, 1, 5);
  ASSERT_EQ(e.status, 0);
  const Decoded d = decode(e.sample, fcc("RG48"));
  ASSERT_EQ(d.status, 0);
  // Compares whole buffers, so the decoded rows must also be unpadded and their low four bits
  // zero.
  EXPECT_EQ(d.image.bytes, in.bytes);
}

}  // namespace
}  // namespace qbhd::test
