// The output stage's corrections, each step against ffmpeg's filter for the same change.

#include "codec/tests/CodecTestUtil.h"
#include "libs/common/FileUtil.h"
#include "libs/common/testing/TempDir.h"
#include "libs/metadata/LookFileRef.h"
#include "libs/metadata/MetadataTupleStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qbhd::test {
namespace {

constexpr int kW = 128, kH = 96;

class Corrections : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new qb::test::TempDir("qbhd-corrections");
    // Look files are found through the data and config folders: keep them in the test's own.
    setenv("XDG_DATA_HOME", (home_->path / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_->path / "config").c_str(), 1);
    source_ = ffmpegPicture("");
    std::filesystem::create_directories(qb::LookFileRef::looksFolder());
    sample_ = encode(Image{kW, kH, fcc("BGRA"), size_t(kW) * 4, source_}, 1, 5).sample;
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }

  // testsrc2, softened so that resampling differences at sharp edges stay small, run through
  // `filter` (none when empty); BGRA bytes.
  static std::vector<uint8_t> ffmpegPicture(const std::string& filter, int w = kW, int h = kH) {
    const qb::test::TempDir tmp("qbhd-ff");
    const std::string out = (tmp.path / "out.raw").string();
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string chain = "testsrc2=size=" + size + ",gblur=sigma=1.5,format=bgra";
    if (!filter.empty()) chain += "," + filter + ",format=bgra";
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i \"" + chain +
                            "\" -frames:v 1 -f rawvideo -pix_fmt bgra '" + out + "'";
    if (std::system(cmd.c_str())) return {};
    std::error_code ec;
    return qb::readWholeFile(out, ec).value_or(std::vector<uint8_t>{});
  }

  // Decodes the sample with `tags` made active as the engine's importer passes a clip's user
  // data (one tuple stream).
  static Decoded decodeWith(const qb::Dictionary& tags, const std::vector<uint8_t>& sample,
                            int resolution = 1, uint32_t format = fcc("BGRA")) {
    std::error_code ec;
    const auto stream = qb::MetadataTupleStream::write(tags, ec);
    EXPECT_TRUE(stream) << ec.message();
    QBHD_Decoder* dec = nullptr;
    QBHD_OpenDecoder(&dec, nullptr);
    QBHD_Metadata* md = nullptr;
    QBHD_OpenMetadata(&md);
    EXPECT_EQ(QBHD_SetActiveMetadata(dec, md, 0, QBHD_METADATA_STREAM, stream->data(),
                                     stream->size()),
              0);
    Decoded d = decode(sample, format, resolution, 0, dec);
    QBHD_CloseMetadata(md);
    QBHD_CloseDecoder(dec);
    return d;
  }

  static qb::Dictionary linearWith(qb::Dictionary tags) {
    // Linear in and out, so that the step alone is what ffmpeg's filter does; values the case
    // gives stand.
    tags.emplace("ECRV", qb::Value(0x40101));
    tags.emplace("DCRV", qb::Value(0x40101));
    tags.emplace("PRCS", qb::Value(0xFFFF));
    return tags;
  }

  static inline qb::test::TempDir* home_ = nullptr;
  static inline std::vector<uint8_t> source_;
  static inline std::vector<uint8_t> sample_;
};

// Largest difference of the colour bytes, leaving out `border` pixels at each edge.
int maxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int border = 0,
            int w = kW, int h = kH) {
  EXPECT_EQ(a.size(), b.size());
  if (a.size() != b.size()) return 999;
  int worst = 0;
  for (int y = border; y < h - border; ++y)
    for (int x = border; x < w - border; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c);
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
      }
  return worst;
}

// The same, also leaving out pixels within 2 of a black fill pixel of `ours`.
int maxDiffAwayFromFill(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs) {
  std::vector<uint8_t> a = ours, b = theirs;
  auto fill = [&](int x, int y) {
    const size_t i = (size_t(y) * kW + size_t(x)) * 4;
    return ours[i] == 0 && ours[i + 1] == 0 && ours[i + 2] == 0;
  };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      bool near = false;
      for (int dy = -2; dy <= 2 && !near; ++dy)
        for (int dx = -2; dx <= 2 && !near; ++dx)
          near = x + dx >= 0 && x + dx < kW && y + dy >= 0 && y + dy < kH && fill(x + dx, y + dy);
      if (near) std::memcpy(&b[(size_t(y) * kW + size_t(x)) * 4], &a[(size_t(y) * kW + size_t(x)) * 4], 4);
    }
  return maxDiff(a, b, 2);
}

qb::Value array(std::initializer_list<double> v) {
  qb::Array a;
  for (double d : v) a.emplace_back(d);
  return qb::Value(std::move(a));
}

TEST_F(Corrections, ColourStepsMatchFfmpegFilters) {
  ASSERT_FALSE(source_.empty()) << "ffmpeg failed";
  const auto lut = [](const char* r, const char* g, const char* b) {
    return std::string("lutrgb=r='") + r + "':g='" + g + "':b='" + b + "'";
  };
  const struct {
    const char* name;
    qb::Dictionary tags;
    std::string filter;
    int tolerance = 1;  // the channel mixer rounds each of its products on its own
  } cases[] = {
      {"white balance", {{"WBAL", array({1.2, 0.9, 0.9, 0.7})}},
       "colorchannelmixer=rr=1.2:gg=0.9:bb=0.7", 2},
      {"gains", {{"RGBG", array({1.3, 0.8, 1.1})}}, "colorchannelmixer=rr=1.3:gg=0.8:bb=1.1", 2},
      {"matrix",
       {{"COLM", array({0.8, 0.1, 0.1, 0, 0.2, 0.7, 0.1, 0, 0, 0.3, 0.9, 0})}},
       "colorchannelmixer=rr=0.8:rg=0.1:rb=0.1:gr=0.2:gg=0.7:gb=0.1:br=0:bg=0.3:bb=0.9", 2},
      {"saturation", {{"SATU", qb::Value(0.4)}},
       "colorchannelmixer=rr=0.52756:rg=0.42912:rb=0.04332:gr=0.12756:gg=0.82912:gb=0.04332:"
       "br=0.12756:bg=0.42912:bb=0.44332", 2},
      {"lift and gamma",
       {{"RGBO", array({0.1, 0, 0.05})}, {"GAMT", array({1, 1.5, 0.8})}},
       lut("(val/255+0.1*(1-val/255))*255", "pow(val/255,1/1.5)*255",
           "pow(val/255+0.05*(1-val/255),1/0.8)*255")},
      {"exposure and contrast",
       {{"EXPS", qb::Value(1.2)}, {"CTRS", qb::Value(1.3)}},
       lut("clip((clip(val*1.2,0,255)/255-0.5)*1.3+0.5,0,1)*255",
           "clip((clip(val*1.2,0,255)/255-0.5)*1.3+0.5,0,1)*255",
           "clip((clip(val*1.2,0,255)/255-0.5)*1.3+0.5,0,1)*255")},
      {"highlight clip", {{"HPNT", qb::Value(0.7)}, {"HSAT", qb::Value(0.0)}},
       lut("min(val,0.7*255)", "min(val,0.7*255)", "min(val,0.7*255)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> expected = ffmpegPicture(c.filter);
    ASSERT_FALSE(expected.empty());
    const Decoded d = decodeWith(linearWith(c.tags), sample_);
    ASSERT_EQ(d.status, 0);
    EXPECT_LE(maxDiff(d.image.bytes, expected), c.tolerance);
    EXPECT_GT(maxDiff(d.image.bytes, source_), 4) << "the step changed nothing";
  }
}

TEST_F(Corrections, SharpnessMatchesAConvolution) {
  // v + 0.5 (v - mean of 3 x 3): 26/18 at the centre, -1/18 around it. The edges differ by
  // design (ours repeat the edge pixel, ffmpeg's mirror), so they are left out.
  const std::string m = "m='-1 -1 -1 -1 26 -1 -1 -1 -1'";
  std::string filter = "format=gbrp,convolution=";
  for (int p = 0; p < 3; ++p)
    filter += (p ? ":" : "") + std::to_string(p) + m + ":" + std::to_string(p) + "rdiv=1/18";
  const std::vector<uint8_t> expected = ffmpegPicture(filter);
  ASSERT_FALSE(expected.empty());
  const Decoded d = decodeWith(linearWith({{"BLSH", qb::Value(0.5)}}), sample_);
  ASSERT_EQ(d.status, 0);
  EXPECT_LE(maxDiff(d.image.bytes, expected, 1), 1);
  EXPECT_GT(maxDiff(d.image.bytes, source_), 4) << "the step changed nothing";
}

TEST_F(Corrections, CurvesConvertFromEncodeToDecode) {
  // Linear footage shown through a 2.2 power curve, and a log curve turned back to linear.
  const struct {
    int64_t encode, decode;
    std::string filter;
  } cases[] = {
      {0x40101, 0x2160a, "lutrgb=r='pow(val/255,1/2.2)*255':g='pow(val/255,1/2.2)*255':"
                         "b='pow(val/255,1/2.2)*255'"},
      {0x15a01, 0x40101, "lutrgb=r='(pow(90,val/255)-1)/89*255':g='(pow(90,val/255)-1)/89*255':"
                         "b='(pow(90,val/255)-1)/89*255'"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> expected = ffmpegPicture(c.filter);
    const Decoded d = decodeWith({{"ECRV", qb::Value(c.encode)}, {"DCRV", qb::Value(c.decode)}},
                                 sample_);
    ASSERT_EQ(d.status, 0);
    EXPECT_LE(maxDiff(d.image.bytes, expected), 1) << c.filter;
  }

  // The white-balance picker's decode: a camera sample carrying its curve and white balance,
  // with only the curve switch and a linear decode curve made active, gives the linear picture.
  QBHD_Metadata* md = nullptr;
  QBHD_MetadataOpen(&md);
  const int32_t logCurve = 0x15a01;
  const float wb[4] = {2, 1, 1, 0.5f};
  QBHD_MetadataAdd(md, tag("ECRV"), 9, 4, &logCurve, 0);
  QBHD_MetadataAdd(md, tag("WBAL"), 5, sizeof wb, wb, 0);
  const auto camera =
      encode(Image{kW, kH, fcc("BGRA"), size_t(kW) * 4, source_}, 1, 5, 0, md).sample;
  QBHD_MetadataClose(md);
  QBHD_Decoder* dec = nullptr;
  QBHD_OpenDecoder(&dec, nullptr);
  const int32_t prcs = 0x101, linear = 0x40101;
  ASSERT_EQ(QBHD_SetActiveMetadata(dec, nullptr, tag("PRCS"), 9, &prcs, 4), 0);
  ASSERT_EQ(QBHD_SetActiveMetadata(dec, nullptr, tag("DCRV"), 9, &linear, 4), 0);
  const Decoded picked = decode(camera, fcc("BGRA"), 1, 0, dec);
  QBHD_CloseDecoder(dec);
  ASSERT_EQ(picked.status, 0);
  EXPECT_LE(maxDiff(picked.image.bytes, ffmpegPicture(cases[1].filter)), 1);
  // Without "ECRV" the curve is not known: the picture stays as it is.
  EXPECT_EQ(decodeWith({{"DCRV", qb::Value(0x40101)}}, sample_).image.bytes, source_);
}

TEST_F(Corrections, LookFileMatchesLut3dOnTheSameCube) {
  constexpr int n = 17;
  std::vector<float> table;
  std::string cube = "LUT_3D_SIZE 17\n";
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const double R = r / 16.0, G = g / 16.0, B = b / 16.0;
        const float out[3] = {float(std::pow(G, 0.8)), float(0.2 + 0.7 * B),
                              float(0.9 * R * (1 - 0.3 * G))};
        table.insert(table.end(), out, out + 3);
        cube += std::to_string(out[0]) + " " + std::to_string(out[1]) + " " +
                std::to_string(out[2]) + "\n";
      }
  constexpr uint32_t crc = 0x1234ABCD;
  std::vector<uint8_t> record(qb::LookFileRef::kHeaderSize + table.size() * 4);
  std::memcpy(record.data() + qb::LookFileRef::kHeaderSize, table.data(), table.size() * 4);
  qb::LookFileRef ref;
  std::error_code ec;
  ASSERT_TRUE(ref.generateLUTFile(crc, record, n, "Teal", ec)) << ec.message();
  const std::string cubePath = (home_->path / "look.cube").string();
  std::ofstream(cubePath) << cube;

  const std::vector<uint8_t> expected =
      ffmpegPicture("lut3d=file='" + cubePath + "':interp=trilinear");
  ASSERT_FALSE(expected.empty());
  const Decoded d = decodeWith(linearWith({{"LCRC", qb::Value(int64_t(crc))}}), sample_);
  ASSERT_EQ(d.status, 0);
  EXPECT_LE(maxDiff(d.image.bytes, expected), 1);

  // With the look switched off the picture is as decoded.
  qb::Dictionary off = linearWith({{"LCRC", qb::Value(int64_t(crc))}});
  off.insert_or_assign("PRCS", qb::Value(0xFFF7));
  EXPECT_EQ(decodeWith(off, sample_).image.bytes, source_);
}

TEST_F(Corrections, FlipsAndMasksAreExact) {
  const struct {
    qb::Dictionary tags;
    const char* filter;
  } cases[] = {
      {{{"CHFP", qb::Value(1)}}, "hflip"},
      {{{"CHFP", qb::Value(2)}}, "vflip"},
      {{{"CHFP", qb::Value(3)}}, "hflip,vflip"},
      {{{"MASK", array({0.125, 0, 0.875, 0, 0.875, 1, 0.125, 1})}}, "crop=96:96:16:0,pad=128:96:16:0"},
      {{{"MASK", array({0, 0.125, 1, 0.125, 1, 0.875, 0, 0.875})}}, "crop=128:72:0:12,pad=128:96:0:12"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> expected = ffmpegPicture(c.filter);
    const Decoded d = decodeWith(c.tags, sample_);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(maxDiff(d.image.bytes, expected), 0) << c.filter;
  }
}

TEST_F(Corrections, FramingResamplesAsRotateAndScale) {
  const struct {
    qb::Dictionary tags;
    std::string filter;
  } cases[] = {
      {{{"OFFR", qb::Value(10.0)}}, "rotate=10*PI/180"},
      {{{"ZOOM", qb::Value(2.0)}}, "scale=256:192:flags=bilinear,crop=128:96"},
      {{{"ZOOM", qb::Value(0.5)}}, "scale=64:48:flags=area,pad=128:96:32:24"},
      {{{"OFFX", qb::Value(0.25)}}, "crop=96:96:0:0,pad=128:96:32:0"},
  };
  for (const auto& c : cases) {
    qb::Dictionary tags = c.tags;
    tags.insert_or_assign("PRCS", qb::Value(0xFFFF));
    const std::vector<uint8_t> expected = ffmpegPicture(c.filter);
    const Decoded d = decodeWith(tags, sample_);
    ASSERT_EQ(d.status, 0);
    // Away from the frame's edges and the moved picture's edges, where the two fill differently.
    EXPECT_LE(maxDiffAwayFromFill(d.image.bytes, expected), 2) << c.filter;
  }
}

TEST_F(Corrections, HalfSizeIsTheFullSizeHalved) {
  const qb::Dictionary tags = linearWith({{"RGBG", array({1.2, 1, 0.8})},
                                          {"OFFX", qb::Value(0.125)},
                                          {"CHFP", qb::Value(1)},
                                          {"MASK", array({0.25, 0, 0.75, 0, 0.75, 1, 0.25, 1})}});
  const Decoded full = decodeWith(tags, sample_, 1);
  const Decoded half = decodeWith(tags, sample_, 2);
  ASSERT_EQ(full.status, 0);
  ASSERT_EQ(half.status, 0);
  ASSERT_EQ(half.image.width, kW / 2);
  std::vector<uint8_t> halved(size_t(kW / 2) * (kH / 2) * 4);
  for (int y = 0; y < kH / 2; ++y)
    for (int x = 0; x < kW / 2; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int d = 0; d < 4; ++d)
          sum += full.image.bytes[(size_t(2 * y + d / 2) * kW + size_t(2 * x + d % 2)) * 4 + size_t(c)];
        halved[(size_t(y) * (kW / 2) + size_t(x)) * 4 + size_t(c)] = uint8_t((sum + 2) / 4);
      }
  // The mask and the shifted picture land on the same pixels at both sizes: the half-size
  // wavelet picture is close to the box average, and the masked columns are black in both.
  for (int y = 0; y < kH / 2; ++y)
    for (int x : {0, kW / 8 - 1, kW * 3 / 8, kW / 2 - 1})
      EXPECT_EQ(half.image.bytes[(size_t(y) * (kW / 2) + size_t(x)) * 4 + 1], 0);
  double total = 0;
  for (size_t i = 0; i < halved.size(); ++i) total += std::abs(int(halved[i]) - int(half.image.bytes[i]));
  EXPECT_LT(total / double(halved.size()), 2.5);
}

TEST_F(Corrections, BurnInIsDrawnLastAndScalesWithTheDecodedSize) {
  // Centred text on an opaque slate, over a flipped picture.
  const qb::Dictionary entry{{"DFFM", qb::Value("QB 7")}, {"DFNT", qb::Value("DejaVu Sans")},
                             {"DFSZ", qb::Value(0.25)}, {"DJST", qb::Value(0x12)},
                             {"DBCL", array({0, 0, 0, 1})}};
  const qb::Dictionary tags{{"DSPm", qb::Value(qb::Array{qb::Value(entry)})}};
  const std::vector<uint8_t> flipped = ffmpegPicture("hflip");
  // Bounds of the pixels that differ from `plain`, and whether all outside them are equal.
  auto bounds = [](const Decoded& d, const std::vector<uint8_t>& plain, int w, int h) {
    std::array<int, 4> b{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (std::memcmp(&d.image.bytes[(size_t(y) * size_t(w) + size_t(x)) * 4],
                        &plain[(size_t(y) * size_t(w) + size_t(x)) * 4], 3) != 0)
          b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    return b;
  };
  qb::Dictionary withFlip = tags;
  withFlip.emplace("CHFP", qb::Value(1));
  const Decoded full = decodeWith(withFlip, sample_);
  ASSERT_EQ(full.status, 0);
  const auto fb = bounds(full, flipped, kW, kH);
  ASSERT_GE(fb[2], 0) << "nothing drawn";
  // Centred, a quarter of the height tall plus the slate's margin; the flipped picture around.
  EXPECT_NEAR((fb[0] + fb[2] + 1) / 2.0, kW / 2.0, 1);
  EXPECT_NEAR((fb[1] + fb[3] + 1) / 2.0, kH / 2.0, 1);
  EXPECT_GT(fb[3] - fb[1], kH / 4);
  EXPECT_LT(fb[3] - fb[1], kH / 2);

  // At half size the same text, half as large, in the same place.
  const Decoded half = decodeWith(tags, sample_, 2);
  ASSERT_EQ(half.status, 0);
  std::vector<uint8_t> halfPlain = decodeWith({}, sample_, 2).image.bytes;
  const auto hb = bounds(half, halfPlain, kW / 2, kH / 2);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(hb[size_t(i)], fb[size_t(i)] / 2.0, 1.5) << i;

  // Switched off by its bit, the picture is as decoded.
  qb::Dictionary off = tags;
  off.emplace("PRCS", qb::Value(0xF5D1 & ~0x400));
  EXPECT_EQ(decodeWith(off, sample_).image.bytes, source_);
}

TEST_F(Corrections, AFrameBetweenKeyframesGetsMixedValues) {
  // Primaries keyed at frames 10 (gain 1) and 20 (gain 2); the sample is frame 15.
  QBHD_Metadata* md = nullptr;
  QBHD_MetadataOpen(&md);
  const uint32_t frame = 15;
  QBHD_MetadataAdd(md, tag("UFRM"), 2, 4, &frame, 0);
  const auto sample =
      encode(Image{kW, kH, fcc("BGRA"), size_t(kW) * 4, source_}, 1, 5, 0, md).sample;
  QBHD_MetadataClose(md);
  auto key = [](int at, double gain) {
    return qb::Value(qb::Dictionary{{"CTLPData", qb::Value(qb::Array{qb::Value(0x52505043), qb::Value(0)})},
                                    {"UFRM", qb::Value(at)},
                                    {"RGBG", array({gain, gain, gain})},
                                    {"GAMT", array({1, 1, 1})},
                                    {"RGBO", array({0, 0, 0})},
                                    {"SATU", qb::Value(1.0)},
                                    {"EXPS", qb::Value(1.0)},
                                    {"CTRS", qb::Value(1.0)}});
  };
  qb::Dictionary keyed = linearWith({{"RGBG", array({3, 3, 3})}});
  keyed.insert_or_assign("CTLp", qb::Value(qb::Array{key(10, 1.0), key(20, 2.0)}));
  const Decoded mixed = decodeWith(keyed, sample);
  const Decoded plain = decodeWith(linearWith({{"RGBG", array({1.5, 1.5, 1.5})}}), sample);
  ASSERT_EQ(mixed.status, 0);
  EXPECT_EQ(mixed.image.bytes, plain.image.bytes);
}

TEST_F(Corrections, BadValuesLeaveTheirGroupOut) {
  const Decoded plain = decode(sample_, fcc("BGRA"));
  ASSERT_EQ(plain.status, 0);
  const qb::Dictionary cases[] = {
      {{"ZOOM", qb::Value(0.0)}},
      {{"ZOOM", qb::Value(1e300)}},
      {{"RGBG", array({1.5, std::nan(""), 1})}},
      {{"WBAL", array({1.5, INFINITY, 1, 1})}},
      {{"GAMT", array({0, 1, 1})}},
      {{"EXPS", qb::Value("bright")}},
      {{"RGBG", qb::Value(2.0)}},
      {{"LCRC", qb::Value(0x0BADF00D)}},
      {{"MASK", array({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5})}},
      {{"COL1", qb::Value(qb::Dictionary{{"RGBG", array({2, 2, 2})}})}},
      {{"CTLp", qb::Value(qb::Array{qb::Value(qb::Dictionary{{"UFRM", qb::Value(0)}})})}},
      {{"ECRV", qb::Value(0x99999)}, {"DCRV", qb::Value(0x40101)}},
      {{"ECRV", qb::Value(1e300)}, {"DCRV", qb::Value(0x40101)}},
  };
  // A corrupt look file is no look either.
  std::error_code ec;
  const auto path = qb::LookFileRef::lutFilePath(0x0BADF00D);
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream(path) << "QBLK but not a table";
  for (const auto& tags : cases) {
    const Decoded d = decodeWith(linearWith(tags), sample_);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.image.bytes, plain.image.bytes) << tags.begin()->first;
  }
}

TEST_F(Corrections, EachEyeTakesItsOwnOffsets) {
  // A stereo sample whose right eye is corrected by its own gains on top of the main ones.
  Image both{kW, kH * 2, fcc("BGRA"), size_t(kW) * 4, source_};
  both.bytes.insert(both.bytes.end(), source_.begin(), source_.end());
  const auto sample = encode(both, 1, 5, QBHD_FLAG_STEREO, nullptr, kH).sample;
  ASSERT_FALSE(sample.empty());
  qb::Dictionary tags = linearWith({{"RGBG", array({1.2, 1, 1})}});
  tags.insert_or_assign("COL2", qb::Value(qb::Dictionary{{"RGBG", array({1, 0.5, 1})}}));
  const auto eye = [&](int which) {
    qb::Dictionary t = tags;
    t.insert_or_assign("CACT", qb::Value(which));
    return decodeWith(t, sample).image.bytes;
  };
  EXPECT_EQ(eye(1), decodeWith(linearWith({{"RGBG", array({1.2, 1, 1})}}), sample_).image.bytes);
  EXPECT_EQ(eye(2), decodeWith(linearWith({{"RGBG", array({1.2, 0.5, 1})}}), sample_).image.bytes);

  // A red/cyan mix of the two eyes takes each eye corrected: red from the left eye with its
  // red halved, green and blue from the right eye with its blue at 0.
  qb::Dictionary mixed = linearWith({{"CACT", qb::Value(3)}, {"CMIX", qb::Value(16)}});
  mixed.insert_or_assign("COL1", qb::Value(qb::Dictionary{{"RGBG", array({0.5, 1, 1})}}));
  mixed.insert_or_assign("COL2", qb::Value(qb::Dictionary{{"RGBG", array({1, 1, 0})}}));
  const auto anaglyph = decodeWith(mixed, sample).image.bytes;
  const auto halfRed = decodeWith(linearWith({{"RGBG", array({0.5, 1, 1})}}), sample_).image.bytes;
  ASSERT_EQ(anaglyph.size(), source_.size());
  for (size_t i = 0; i < anaglyph.size(); i += 4) {
    ASSERT_EQ(anaglyph[i], 0) << "blue, pixel " << i / 4;
    ASSERT_EQ(anaglyph[i + 1], source_[i + 1]) << "green, pixel " << i / 4;
    ASSERT_EQ(anaglyph[i + 2], halfRed[i + 2]) << "red, pixel " << i / 4;
  }
}

TEST_F(Corrections, LookExportWritesTheColourSteps) {
  qb::Dictionary tags = linearWith({{"RGBG", array({2, 1, 0.5})}});
  tags.insert_or_assign("LKEX", qb::Value("Warm"));
  const auto before = std::filesystem::exists(qb::LookFileRef::looksFolder())
                          ? std::distance(std::filesystem::directory_iterator(qb::LookFileRef::looksFolder()), {})
                          : 0;
  ASSERT_EQ(decodeWith(tags, sample_).status, 0);
  std::optional<qb::LookFileRef> written;
  for (const auto& e : std::filesystem::directory_iterator(qb::LookFileRef::looksFolder())) {
    std::error_code ec;
    auto ref = qb::LookFileRef::initFromPath(e.path(), ec);
    if (ref && ref->displayName() == "Warm") written = ref;
  }
  ASSERT_TRUE(written);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(qb::LookFileRef::looksFolder()), {}),
            before + 1);
  // The written look does what the gains did.
  const Decoded viaLook =
      decodeWith(linearWith({{"LCRC", qb::Value(int64_t(written->CRC()))}}), sample_);
  const Decoded viaGains = decodeWith(linearWith({{"RGBG", array({2, 1, 0.5})}}), sample_);
  EXPECT_LE(maxDiff(viaLook.image.bytes, viaGains.image.bytes), 1);
}

}  // namespace
}  // namespace qbhd::test
