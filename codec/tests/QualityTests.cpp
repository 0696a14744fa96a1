#include "codec/tests/CodecTestUtil.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace qbhd::test {
namespace {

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
  std::vector<uint16_t> samples(size_t(kWidth) * kHeight * 2 * kFrames);
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2));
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
        const size_t pair = size_t(r) * (kWidth / 2) + size_t(3 * g + j);
        s[4 * j] = cb[pair];
        s[4 * j + 1] = y[2 * pair];
        s[4 * j + 2] = cr[pair];
        s[4 * j + 3] = y[2 * pair + 1];
      }
      for (int k = 0; k < 4; ++k) {
        const uint32_t w = s[3 * k] | s[3 * k + 1] << 10 | s[3 * k + 2] << 20;
        std::memcpy(&im.bytes[im.pitch * size_t(r) + size_t(16 * g + 4 * k)], &w, 4);
      }
    }
  return im;
}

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
    const double psnr = 10 * std::log10(1023.0 * 1023.0 / (se / double(a.size())));
    EXPECT_GT(psnr, 45.0) << "frame " << f;
    EXPECT_LT(lossy.sample.size() * 2, exact.sample.size());
    // The lossless sample of the same frame gives it back exactly.
    EXPECT_EQ(samplesOf(decode(exact.sample, fcc("v210")).image), a);
    RecordProperty("psnr_frame" + std::to_string(f), std::to_string(psnr));
  }
}

}  // namespace
}  // namespace qbhd::test
