#include "codec/tests/CodecTestUtil.h"
#include "libs/common/FileUtil.h"
#include "libs/common/testing/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace qbhd::test {
namespace {

constexpr int kW = 384, kH = 256;

// ffmpeg makes a picture in one format and converts it to another with BT.709, video range
// on the Y'CbCr side and full range on the RGB side; the codec's decode of the first must come
// close to ffmpeg's conversion.
struct Pictures {
  std::vector<uint8_t> source, converted;
};
Pictures ffmpegPair(const char* from, const char* to, const char* filter) {
  const qb::test::TempDir tmp("qbhd-colour");
  const std::string a = (tmp.path / "a.raw").string(), b = (tmp.path / "b.raw").string();
  const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
  // Blurred, so that the few sharp colour edges, where chroma siting decides, do not dominate.
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size +
                           ",gblur=sigma=2 -frames:v 1 -pix_fmt " + from + " -f rawvideo '" +
                           a + "'";
  const std::string convert = "ffmpeg -v error -y -f rawvideo -pix_fmt " + std::string(from) +
                              " -s " + size + " -i '" + a + "' -vf '" + filter +
                              "' -pix_fmt " + to + " -f rawvideo '" + b + "'";
  if (std::system(make.c_str()) || std::system(convert.c_str())) return {};
  std::error_code ec;
  return {qb::readWholeFile(a, ec).value_or(std::vector<uint8_t>{}),
          qb::readWholeFile(b, ec).value_or(std::vector<uint8_t>{})};
}

void expectClose(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs,
                 int channels, int skipChannel) {
  ASSERT_EQ(ours.size(), theirs.size());
  double total = 0;
  size_t count = 0, near = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (int(i % size_t(channels)) == skipChannel) continue;
    const int d = std::abs(int(ours[i]) - int(theirs[i]));
    total += d;
    near += d <= 2;
    ++count;
  }
  // Where chroma changes fast the two upsample it a little differently; elsewhere they agree.
  EXPECT_LT(total / double(count), 1.5);
  EXPECT_GT(double(near) / double(count), 0.85);
}

TEST(Colour, YCbCrDecodesToRgbAsFfmpegConverts) {
  const Pictures p = ffmpegPair("uyvy422", "bgra",
                                "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=bilinear+accurate_rnd+full_chroma_int");
  ASSERT_FALSE(p.source.empty()) << "ffmpeg failed";
  Image in{kW, kH, fcc("2vuy"), size_t(kW) * 2, p.source};
  const Encoded e = encode(in, 0, 5);
  ASSERT_EQ(e.status, 0);
  const Decoded d = decode(e.sample, fcc("BGRA"));
  ASSERT_EQ(d.status, 0);
  expectClose(d.image.bytes, p.converted, 4, 3);
}

TEST(Colour, RgbEncodesToYCbCrAsFfmpegConverts) {
  const Pictures p = ffmpegPair("bgra", "uyvy422",
                                "scale=out_color_matrix=bt709:in_range=pc:out_range=tv:flags=bilinear+accurate_rnd");
  ASSERT_FALSE(p.source.empty()) << "ffmpeg failed";
  Image in{kW, kH, fcc("BGRA"), size_t(kW) * 4, p.source};
  const Encoded e = encode(in, 0, 5);
  ASSERT_EQ(e.status, 0);
  const Decoded d = decode(e.sample, fcc("2vuy"));
  ASSERT_EQ(d.status, 0);
  expectClose(d.image.bytes, p.converted, 2, -1);
}

}  // namespace
}  // namespace qbhd::test
