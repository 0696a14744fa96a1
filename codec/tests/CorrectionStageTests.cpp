// The correction pass on pictures made here: the decoder's stage, fused with the decode, against
// the steps run one after the other on the same decoded picture; its vector form against its
// scalar form; the vignette's falloff.

#include "codec/Corrections.h"
#include "codec/FrameDecoder.h"
#include "codec/FrameEncoder.h"
#include "codec/PixelFormats.h"
#include "codec/Wavelet.h"
#include "libs/common/FileUtil.h"
#include "libs/common/testing/TempDir.h"
#include "libs/metadata/LookFileRef.h"
#include "libs/metadata/MetadataTupleStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace qbhd {
namespace {

std::vector<uint16_t> randomPicture(int w, int h, uint32_t seed) {
  std::vector<uint16_t> p(size_t(w) * size_t(h) * 4);
  std::mt19937 rng(seed);
  for (auto& v : p) v = uint16_t(rng());
  return p;
}

qb::Value list(std::initializer_list<double> v) {
  qb::Array a;
  for (double d : v) a.emplace_back(d);
  return qb::Value(std::move(a));
}

// Pictures for the codec: noise, or smooth ramps with a few sharp edges (BGRA).
std::vector<uint8_t> testPicture(int w, int h, bool noise) {
  std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
  std::mt19937 rng(uint32_t(w * 31 + h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(size_t(y) * size_t(w) + size_t(x)) * 4];
      if (noise) {
        for (int c = 0; c < 3; ++c) q[c] = uint8_t(rng());
      } else {
        q[0] = uint8_t(255 * x / std::max(w - 1, 1));
        q[1] = uint8_t(255 * y / std::max(h - 1, 1));
        q[2] = (x / 8 + y / 8) % 2 ? 230 : 20;
      }
      q[3] = 255;
    }
  return p;
}

std::vector<uint8_t> encodeWith(const std::vector<uint8_t>& bgra, int w, int h, int encoded,
                                std::vector<uint8_t> tuples) {
  FrameEncoder enc;
  EXPECT_EQ(enc.prepare(w, h, fourcc("BGRA"), encoded, 0, 4), 0);
  enc.setMetadata(std::move(tuples));
  EXPECT_EQ(enc.encode(bgra.data(), ptrdiff_t(w) * 4), 0);
  return enc.sample();
}

std::vector<uint8_t> decodeAs(const std::vector<uint8_t>& sample, uint32_t format, int resolution,
                              int& w, int& h) {
  FrameDecoder dec;
  EXPECT_EQ(dec.prepare(format, resolution, sample.data(), sample.size()), 0);
  w = dec.outputWidth(), h = dec.outputHeight();
  const size_t row = minRowBytes(format, w);
  std::vector<uint8_t> out(row * size_t(h));
  EXPECT_EQ(dec.decode(sample.data(), sample.size(), out.data(), ptrdiff_t(row)), 0);
  return out;
}

// Largest difference between two outputs, in the format's own code values (16-bit words for the
// 16-bit formats, bytes otherwise).
int worstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool words) {
  if (a.size() != b.size()) return 1 << 20;
  int worst = 0;
  if (words) {
    for (size_t i = 0; i + 1 < a.size(); i += 2) {
      uint16_t x, y;
      std::memcpy(&x, &a[i], 2);
      std::memcpy(&y, &b[i], 2);
      worst = std::max(worst, std::abs(int(x) - int(y)));
    }
  } else {
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  }
  return worst;
}

TEST(CorrectionStage, DecoderStageMatchesTheStepsOneAfterAnother) {
  // The decoder runs the corrections on rows as slices make them; the reference decodes the
  // same picture plainly and runs each step over the whole picture in turn.
  const qb::test::TempDir home("qbhd-stage");
  setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
  std::filesystem::create_directories(qb::LookFileRef::looksFolder());
  constexpr uint32_t lookCrc = 0x600DF00D;
  {
    constexpr int n = 9;
    std::vector<uint8_t> record(qb::LookFileRef::kHeaderSize + size_t(n) * n * n * 12);
    float* t = reinterpret_cast<float*>(record.data() + qb::LookFileRef::kHeaderSize);
    for (int b = 0; b < n; ++b)
      for (int g = 0; g < n; ++g)
        for (int r = 0; r < n; ++r) {
          *t++ = float(std::pow(r / 8.0, 0.9));
          *t++ = float(0.05 + 0.9 * g / 8.0);
          *t++ = float(b / 8.0 * (1 - 0.2 * r / 8.0));
        }
    qb::LookFileRef ref;
    std::error_code ec;
    ASSERT_TRUE(ref.generateLUTFile(lookCrc, record, n, "Stage", ec)) << ec.message();
  }
  const qb::Dictionary usual{{"PRCS", qb::Value(0x2D)},          {"ECRV", qb::Value(0x15A01)},
                             {"WBAL", list({1.15, 1, 1, 0.85})}, {"EXPS", qb::Value(1.2)},
                             {"SATU", qb::Value(1.3)},           {"LCRC", qb::Value(int64_t(lookCrc))}};
  qb::Dictionary every = usual;
  for (auto& [k, v] : qb::Dictionary{{"PRCS", qb::Value(0xFFFF)},
                                     {"DCRV", qb::Value(0x2160A)},
                                     {"COLM", list({0.9, 0.1, 0, 0, 0.05, 0.9, 0.05, 0, 0, 0.1, 0.9, 0})},
                                     {"RGBG", list({1.1, 1, 0.95})},
                                     {"RGBO", list({0.02, 0, 0.01})},
                                     {"GAMT", list({1.1, 1, 0.9})},
                                     {"CTRS", qb::Value(1.2)},
                                     {"HPNT", qb::Value(0.95)},
                                     {"BLSH", qb::Value(0.3)},
                                     {"OFFR", qb::Value(3.0)},
                                     {"ZOOM", qb::Value(1.1)},
                                     {"OFFX", qb::Value(0.01)},
                                     {"CHFP", qb::Value(1)},
                                     {"MASK", list({0, 0.05, 1, 0.05, 1, 0.95, 0, 0.95})},
                                     {"VGNS", qb::Value(0.6)},
                                     {"VGNE", qb::Value(1.0)},
                                     {"VGNG", qb::Value(-0.5)}})
    every.insert_or_assign(k, v);
  const struct {
    const char* name;
    qb::Dictionary tags;
  } settings[] = {
      {"usual camera corrections", usual},
      {"every correction", every},
      {"broadcast curves around a power curve, gains and gamma",
       {{"PRCS", qb::Value(0x23)}, {"ECRV", qb::Value(0x50101)}, {"DCRV", qb::Value(0x70101)},
        {"CCRV", qb::Value(0x2160A)}, {"RGBG", list({1.2, 1, 0.8})}, {"GAMT", list({0.5, 1, 2})},
        {"EXPS", qb::Value(1.3)}}},
      {"sharpening alone", {{"PRCS", qb::Value(0x20)}, {"BLSH", qb::Value(0.8)}}},
      {"sharpening, mask and vignette",
       {{"PRCS", qb::Value(0x2820)}, {"BLSH", qb::Value(-0.5)},
        {"MASK", list({0.1, 0.2, 0.9, 0.2, 0.9, 0.8, 0.1, 0.8})}, {"VGNG", qb::Value(-0.7)}}},
      {"mask and vignette alone",
       {{"PRCS", qb::Value(0x2800)}, {"MASK", list({0, 0.1, 1, 0.1, 1, 0.9, 0, 0.9})},
        {"VGNS", qb::Value(0.3)}, {"VGNG", qb::Value(0.5)}}},
      {"flips alone", {{"PRCS", qb::Value(0x1000)}, {"CHFP", qb::Value(3)}}},
      {"framing and gains",
       {{"PRCS", qb::Value(0x802)}, {"RGBG", list({1.3, 0.8, 1})}, {"OFFR", qb::Value(-7.0)},
        {"ZOOM", qb::Value(1.3)}, {"OFFD", qb::Value(1.2)}}},
      {"split with colour and sharpening",
       {{"PRCS", qb::Value(0x122)}, {"RGBG", list({0.7, 1.2, 1})}, {"SATU", qb::Value(0.5)},
        {"BLSH", qb::Value(0.4)}, {"SPLT", qb::Value(0.3)}}},
      {"split with colour and flips",
       {{"PRCS", qb::Value(0x1122)}, {"EXPS", qb::Value(1.5)}, {"CHFP", qb::Value(2)},
        {"SPLT", qb::Value(0.6)}}},
  };
  const struct {
    int w, h;
    bool noise;
    int encoded;
  } pictures[] = {{128, 96, false, 1}, {70, 45, true, 1}, {67, 70, false, 4}, {40, 33, true, 0},
                  // Many bands, on many threads, the last of three rows (at half size, of one);
                  // the last of two rows (at half size, of one).
                  {32, 227, true, 1}, {29, 34, false, 4}};
  const struct {
    const char* name;
    uint32_t code;
    bool words;
    bool scalar = false;  // the stage in its scalar form
  } formats[] = {{"BGRA", fourcc("BGRA"), false},
                 {"BGRA, scalar form", fourcc("BGRA"), false, true},
                 {"RG64", fourcc("RG64"), true},
                 {"2vuy", fourcc("2vuy"), false},
                 {"b64a", fourcc("b64a"), true}};
  LookCache looks;
  for (const auto& s : settings) {
    std::error_code ec;
    const std::vector<uint8_t> tuples = qb::MetadataTupleStream::write(s.tags, ec).value_or(qb::Data{});
    ASSERT_FALSE(tuples.empty()) << s.name;
    const Corrections c =
        resolveCorrections(correctionTags(tuples.data(), tuples.size(), {}, {}), 0, false, looks);
    for (const auto& p : pictures) {
      const std::vector<uint8_t> bgra = testPicture(p.w, p.h, p.noise);
      const std::vector<uint8_t> corrected = encodeWith(bgra, p.w, p.h, p.encoded, tuples);
      const std::vector<uint8_t> plain = encodeWith(bgra, p.w, p.h, p.encoded, {});
      for (int resolution : {1, 2})
        for (const auto& f : formats) {
          SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(p.w) + "x" + std::to_string(p.h) +
                       ", encoded " + std::to_string(p.encoded) + ", resolution " +
                       std::to_string(resolution) + ", " + f.name);
          int w = 0, h = 0;
          if (f.scalar) forceSimd(Simd::Scalar);
          const std::vector<uint8_t> fused = decodeAs(corrected, f.code, resolution, w, h);
          forceSimd(Simd::Best);
          std::vector<uint8_t> decoded = decodeAs(plain, fourcc("RG64"), resolution, w, h);
          auto* pixels = reinterpret_cast<uint16_t*>(decoded.data());
          CorrectionScratch scratch;
          applyCorrections(c, pixels, ptrdiff_t(w) * 8, w, h, 0, scratch);
          std::vector<uint8_t> expected(fused.size());
          const size_t row = minRowBytes(f.code, w);
          RowScratch rows;
          writeRgba64Rows(f.code, pixels, ptrdiff_t(w) * 8, w, h, expected.data(),
                          ptrdiff_t(row), rows);
          EXPECT_LE(worstDifference(fused, expected, f.words), 1);
          EXPECT_NE(fused, decodeAs(plain, f.code, resolution, w, h)) << "corrected";
        }
    }
  }
}

TEST(CorrectionStage, LookTablesAreReadOnceWhileADecoderHoldsThem) {
  // Decoders share one copy of a look, padded for the vector form; once the last lets go it is
  // read again, and a file missing for one decoder is looked for again by the next. A look of
  // the same CRC in another looks folder is that folder's own.
  const qb::test::TempDir home("qbhd-looks");
  auto useFolder = [&](const char* name) {
    setenv("XDG_DATA_HOME", (home.path / name).c_str(), 1);
    std::filesystem::create_directories(qb::LookFileRef::looksFolder());
  };
  constexpr uint32_t crc = 0x5EA5EA5E;
  // A 2-point table whose every value is `v`, written as a look file (replacing any).
  auto write = [&](float v) {
    std::vector<uint8_t> record(qb::LookFileRef::kHeaderSize + 8 * 12);
    const std::vector<float> values(24, v);
    std::memcpy(record.data() + qb::LookFileRef::kHeaderSize, values.data(), 96);
    std::filesystem::remove(qb::LookFileRef::lutFilePath(crc));
    qb::LookFileRef ref;
    std::error_code ec;
    ASSERT_TRUE(ref.generateLUTFile(crc, record, 2, "Shared", ec)) << ec.message();
  };
  useFolder("one");
  auto a = std::make_unique<LookCache>(), b = std::make_unique<LookCache>();
  EXPECT_EQ(a->get(crc), nullptr) << "no file yet";
  write(0.25f);
  EXPECT_EQ(a->get(crc), nullptr) << "a decoder keeps what it found";
  std::shared_ptr<const LookTable> first = b->get(crc);
  ASSERT_NE(first, nullptr) << "the next decoder looks again";
  EXPECT_EQ(LookCache().get(crc), first);
  EXPECT_EQ(first->padded, padLook(first->rgb));
  EXPECT_EQ(first->padded.size(), 8u * 4);

  useFolder("two");
  write(0.75f);
  auto other = LookCache().get(crc);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->rgb[0], 0.75f);
  other.reset();

  // Files that are no look give none, each time they are looked for.
  const auto path = qb::LookFileRef::lutFilePath(crc);
  std::vector<uint8_t> good;
  {
    std::error_code ec;
    good = qb::readWholeFile(path, ec).value_or(std::vector<uint8_t>{});
    ASSERT_EQ(good.size(), qb::LookFileRef::kHeaderSize + 96);
  }
  const float nan = std::nanf("");
  auto with = [&](size_t at, const void* bytes, size_t n) {
    std::vector<uint8_t> f = good;
    std::memcpy(f.data() + at, bytes, n);
    return f;
  };
  const uint32_t one = 1, huge = 0x7FFFFFFF;
  const std::vector<uint8_t> hostile[] = {
      {good.begin(), good.end() - 4},                          // the table cut short
      with(12, &one, 4),                                       // a table of one point
      with(12, &huge, 4),                                      // a size past any file
      with(qb::LookFileRef::kHeaderSize + 20, &nan, 4),        // a value that is not a number
      with(0, "QBLX", 4),                                      // not a look file
  };
  for (const auto& bytes : hostile) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(LookCache().get(crc), nullptr) << &bytes - hostile;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
  EXPECT_EQ(LookCache().get(crc)->rgb[0], 0.75f);

  useFolder("one");
  write(0.5f);
  EXPECT_EQ(LookCache().get(crc)->rgb[0], 0.25f) << "held by a decoder";
  first.reset();
  b.reset();
  EXPECT_EQ(LookCache().get(crc)->rgb[0], 0.5f) << "read again once let go";
}

TEST(CorrectionStage, VectorFormsMatchTheScalarForms) {
  if (activeSimd() != Simd::Avx2) GTEST_SKIP() << "no AVX2 here";
  // Every colour step, including values that leave 0..1 between steps, and a look; sharpening;
  // a turned, zoomed and vignetted frame that reads past the picture's edges; an odd width so
  // that rows end in the scalar form.
  auto look = std::make_shared<LookTable>();
  look->n = 9;
  for (int b = 0; b < 9; ++b)
    for (int g = 0; g < 9; ++g)
      for (int r = 0; r < 9; ++r)
        look->rgb.insert(look->rgb.end(), {float(std::pow(g / 8.0, 0.8)), float(0.2 + 0.7 * b / 8.0),
                                           float(0.9 * r / 8.0 * (1 - 0.3 * g / 8.0))});
  Corrections c;
  c.curves = true;
  c.encode = Curve::fromCode(0x15A01);
  c.decode = Curve::fromCode(0x2160A);
  c.whiteBalance = true;
  c.wb[0] = 1.3, c.wb[2] = 0.7;
  c.matrix = true;
  const double m[12] = {1.2, -0.1, -0.1, 0.02, 0.05, 0.9, 0.05, 0, -0.2, 0.1, 1.3, -0.01};
  std::copy(m, m + 12, c.colm);
  c.gains = true;
  c.gain[1] = 1.4, c.lift[2] = 0.05, c.gamma[0] = 1.2;
  c.tone = true;
  c.saturation = 1.6, c.contrast = 1.2;
  c.look = look;
  c.sharpen = 0.6;
  constexpr int W = 67, H = 23;
  const std::vector<uint16_t> in = randomPicture(W, H, 7);
  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame ? "with the frame" : "colour alone");
    c.framing = c.vignette = frame;
    c.rotation = 20, c.zoom = 0.8, c.offX = 0.05;
    c.vigStart = 0.2, c.vigGain = 0.4;
    std::vector<uint16_t> scalar = in;
    CorrectionScratch s2;
    forceSimd(Simd::Scalar);
    applyCorrections(c, scalar.data(), W * 8, W, H, 1, s2);
    // Best takes the AVX-512 forms where the processor has them; Avx2 the AVX2 forms. Their
    // colour steps give the same values.
    std::vector<uint16_t> widest;
    for (const Simd form : {Simd::Best, Simd::Avx2}) {
      SCOPED_TRACE(form == Simd::Best ? "widest form" : "AVX2 form");
      forceSimd(form);
      std::vector<uint16_t> vec = in;
      CorrectionScratch s1;
      applyCorrections(c, vec.data(), W * 8, W, H, 1, s1);
      forceSimd(Simd::Best);
      if (form == Simd::Best) {
        widest = vec;
      } else if (!frame) {
        EXPECT_EQ(vec, widest);
      }
      int worst = 0;
      for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::abs(int(vec[i]) - int(scalar[i])));
      EXPECT_LE(worst, 2) << "in 16-bit steps";
      EXPECT_NE(vec, in);
      if (!frame) {
        for (size_t i = 3; i < in.size(); i += 4) ASSERT_EQ(vec[i], in[i]) << "alpha kept";
      }
    }
  }
}

TEST(CorrectionStage, ColourStepsStayWithinOneCodeValueOfTheExactSteps) {
  // The pass works the steps out in floats; the look export's table works them out in doubles,
  // one step after another. On a grid of inputs (51 divides 65535, so each is a whole 16-bit
  // value) both agree to one 16-bit code value, in the vector and the scalar form: curves with
  // steep feet and gammas near black, clips between steps, a matrix leaving 0..1.
  auto look = std::make_shared<LookTable>();
  look->n = 9;
  for (int b = 0; b < 9; ++b)
    for (int g = 0; g < 9; ++g)
      for (int r = 0; r < 9; ++r)
        look->rgb.insert(look->rgb.end(), {float(std::pow(r / 8.0, 0.9)), float(0.05 + 0.9 * g / 8.0),
                                           float(b / 8.0 * (1 - 0.2 * r / 8.0))});
  Corrections usual;
  usual.curves = true;
  usual.encode = usual.decode = Curve::fromCode(0x15A01);
  usual.whiteBalance = true;
  usual.wb[0] = 1.15, usual.wb[2] = 0.85;
  usual.tone = true;
  usual.exposure = 1.2, usual.saturation = 1.3;
  usual.look = look;
  Corrections every = usual;
  every.decode = Curve::fromCode(0x2160A);
  every.matrix = true;
  const double m[12] = {1.2, -0.1, -0.1, 0.02, 0.05, 0.9, 0.05, 0, -0.2, 0.1, 1.3, -0.01};
  std::copy(m, m + 12, every.colm);
  every.gains = true;
  every.gain[0] = 1.1, every.gain[2] = 0.95, every.lift[0] = 0.02, every.lift[2] = 0.01;
  every.gamma[0] = 1.1, every.gamma[2] = 0.9;
  every.contrast = 1.2, every.saturation = 0.8, every.highlight = 0.95;
  every.look = nullptr;
  Corrections broadcast;  // BT.709 to sRGB through a power curve around the primaries
  broadcast.curves = true;
  broadcast.encode = Curve::fromCode(0x50101);
  broadcast.decode = Curve::fromCode(0x70101);
  broadcast.primaries = Curve::fromCode(0x2160A);
  broadcast.gains = true;
  broadcast.gain[1] = 1.4, broadcast.gamma[0] = 0.3, broadcast.gamma[2] = 4;
  Corrections dark;  // gammas and a power curve on values near black
  dark.curves = true;
  dark.encode = Curve::fromCode(0x70101);
  dark.decode = Curve::fromCode(0x4001001E);  // log, p = 30
  dark.tone = true;
  dark.exposure = 0.05, dark.contrast = 0.7;
  dark.gains = true;
  dark.gamma[0] = dark.gamma[1] = dark.gamma[2] = 0.5;
  const struct {
    const char* name;
    const Corrections* c;
  } cases[] = {{"usual", &usual}, {"every colour step", &every}, {"broadcast", &broadcast}, {"dark", &dark}};
  constexpr int n = 52, step = 65535 / (n - 1);
  constexpr int W = n * n, H = n;  // red and green across, blue down
  std::vector<uint16_t> grid(size_t(W) * H * 4);
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        uint16_t* p = &grid[((size_t(b) * n + size_t(g)) * n + size_t(r)) * 4];
        p[0] = uint16_t(r * step), p[1] = uint16_t(g * step), p[2] = uint16_t(b * step), p[3] = 0x1234;
      }
  for (const auto& k : cases) {
    const std::vector<float> exact = colourTable(*k.c, n);
    for (const bool vector : {true, false}) {
      SCOPED_TRACE(std::string(k.name) + (vector ? ", vector form" : ", scalar form"));
      if (vector && activeSimd() != Simd::Avx2) continue;
      if (!vector) forceSimd(Simd::Scalar);
      std::vector<uint16_t> p = grid;
      CorrectionScratch s;
      applyCorrections(*k.c, p.data(), W * 8, W, H, 1, s);
      forceSimd(Simd::Best);
      int worst = 0;
      size_t at = 0;
      for (size_t i = 0; i < exact.size(); ++i) {
        const int d = std::abs(int(p[i / 3 * 4 + i % 3]) - int(std::lround(exact[i] * 65535)));
        if (d > worst) worst = d, at = i;
      }
      EXPECT_LE(worst, 1) << "at entry " << at / 3 << ", channel " << at % 3;
      for (size_t i = 3; i < p.size(); i += 4) ASSERT_EQ(p[i], 0x1234) << "alpha kept";
    }
  }
}

TEST(CorrectionStage, SplitKeepsTheLeftAsDecodedAndEveryRowIsHandedOnOnce) {
  constexpr int W = 40, H = 70, cut = 10;
  const std::vector<uint16_t> in = randomPicture(W, H, 3);
  Corrections c;
  c.gains = true;
  c.gain[0] = c.gain[1] = c.gain[2] = 0.5;
  c.sharpen = 0.5;
  c.flipV = true;
  for (const double split : {0.0, 0.25}) {
    SCOPED_TRACE(split);
    c.split = split;
    std::vector<uint16_t> p = in;
    std::vector<std::atomic<int>> seen(H);
    CorrectionScratch s;
    applyCorrections(c, p.data(), W * 8, W, H, 0, s, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) seen[size_t(y)]++;
    });
    for (int y = 0; y < H; ++y) ASSERT_EQ(seen[size_t(y)], 1) << "row " << y;
    int kept = 0;
    for (int y = 0; y < H; ++y)
      kept += std::equal(in.begin() + y * W * 4, in.begin() + (y * W + cut) * 4, p.begin() + y * W * 4);
    EXPECT_EQ(kept, split > 0 ? H : 0);
    EXPECT_NE(std::vector<uint16_t>(p.begin() + cut * 4, p.begin() + W * 4),
              std::vector<uint16_t>(in.begin() + cut * 4, in.begin() + W * 4));
  }
}

TEST(CorrectionStage, VignetteFallsOffFromItsStartToItsEnd) {
  // Flat grey; gain -0.5 from radius 0.5 to 1 (the corners).
  constexpr int W = 64, H = 36;
  std::vector<uint16_t> p(size_t(W) * H * 4, 0x8000);
  Corrections c;
  c.vignette = true;
  c.vigStart = 0.5, c.vigEnd = 1, c.vigGain = -0.5;
  CorrectionScratch s;
  applyCorrections(c, p.data(), W * 8, W, H, 0, s);
  auto at = [&](int x, int y) { return int(p[(size_t(y) * W + size_t(x)) * 4]); };
  auto expected = [&](int x, int y) {
    const double r = std::hypot(x + 0.5 - W / 2.0, y + 0.5 - H / 2.0) / std::hypot(W / 2.0, H / 2.0);
    double t = std::clamp((r - 0.5) / 0.5, 0.0, 1.0);
    t = t * t * (3 - 2 * t);
    return 0x8000 * (1 - 0.5 * t);
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_NEAR(at(x, y), expected(x, y), 2) << x << "," << y;
  EXPECT_EQ(at(W / 2, H / 2), 0x8000);
  EXPECT_LT(at(0, 0), 0x8000 * 0.55);
}

}  // namespace
}  // namespace qbhd
