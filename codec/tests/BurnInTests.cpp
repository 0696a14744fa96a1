// Burn-in overlays: what an entry shows and when, where it is placed, and its pixels against
// FreeType's own rendering of the same text.

#include "codec/BurnIn.h"
#include "platform/fonts/QBMediaPlayerFontFiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qbhd {
namespace {

qb::Value array(std::initializer_list<double> v) {
  qb::Array a;
  for (double d : v) a.emplace_back(d);
  return qb::Value(std::move(a));
}

qb::Value overlays(std::initializer_list<qb::Dictionary> entries) {
  qb::Array a;
  for (const auto& e : entries) a.emplace_back(e);
  return qb::Value(std::move(a));
}

// A picture of 16-bit R, G, B, A pixels with guard rows above and below, to show any write
// outside the picture.
struct Canvas {
  int w, h;
  std::vector<uint16_t> buf;
  static constexpr uint16_t kGuard = 0x1234;
  Canvas(int w_, int h_, uint16_t grey) : w(w_), h(h_), buf(size_t(w_) * size_t(h_ + 2) * 4, kGuard) {
    std::fill(pixels(), pixels() + size_t(w) * size_t(h) * 4, grey);
  }
  uint16_t* pixels() { return buf.data() + size_t(w) * 4; }
  const uint16_t* at(int x, int y) const { return buf.data() + (size_t(y + 1) * size_t(w) + size_t(x)) * 4; }
  bool guardsIntact() const {
    const size_t row = size_t(w) * 4;
    return std::all_of(buf.begin(), buf.begin() + ptrdiff_t(row), [](uint16_t v) { return v == kGuard; }) &&
           std::all_of(buf.end() - ptrdiff_t(row), buf.end(), [](uint16_t v) { return v == kGuard; });
  }
  void draw(BurnIn& b, const std::vector<Overlay>& o) { b.draw(o, pixels(), ptrdiff_t(w) * 8, w, h); }
  // Bounds of the pixels whose red differs from `grey`: x0, y0, x1, y1 (inclusive); none when
  // nothing changed.
  std::optional<std::array<int, 4>> changed(uint16_t grey) const {
    std::array<int, 4> b{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (at(x, y)[0] != grey)
          b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    if (b[2] < 0) return std::nullopt;
    return b;
  }
};

TEST(BurnIn, TextIsDrawnAsFreeTypeRendersIt) {
  constexpr int W = 240, H = 120, px = 30;
  constexpr uint16_t grey = 0x4000;
  Overlay o;
  o.text = U"Hg 42";
  o.font = "DejaVu Sans";
  o.size = double(px) / H;
  o.justify = 0;
  o.colour[0] = 1, o.colour[1] = 0.5f, o.colour[2] = 0;
  o.slateAlpha = 0;
  Canvas ours(W, H, grey);
  BurnIn burnIn;
  ours.draw(burnIn, {o});
  ASSERT_TRUE(ours.guardsIntact());

  // The same text rendered here glyph by glyph into a coverage map, pen starting at (0, 0).
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, QBMediaPlayerFontFiles::Resolve(o.font).c_str(), 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, px);
  constexpr int CW = 200, CH = 80, baseline = 50;
  std::vector<int> cover(size_t(CW) * CH, 0);
  int pen = 0;
  for (char32_t c : o.text) {
    ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned y = 0; y < b.rows; ++y)
      for (unsigned x = 0; x < b.width; ++x) {
        const int cx = pen + face->glyph->bitmap_left + int(x), cy = baseline - face->glyph->bitmap_top + int(y);
        ASSERT_TRUE(cx >= 0 && cx < CW && cy >= 0 && cy < CH);
        cover[size_t(cy) * CW + size_t(cx)] += b.buffer[y * unsigned(b.pitch) + x];
      }
    pen += int(face->glyph->advance.x >> 6);
  }
  const double asc = double(face->size->metrics.ascender) / 64;
  const double desc = -double(face->size->metrics.descender) / 64;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  // The map placed with its pen at (dx, baseY) of our picture, and how far that is from ours.
  auto worstAt = [&](int dx, int baseY) {
    int worst = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const int cx = x - dx, cy = y - baseY + baseline;
        const int cov = cx >= 0 && cx < CW && cy >= 0 && cy < CH
                            ? std::min(cover[size_t(cy) * CW + size_t(cx)], 255)
                            : 0;
        for (int ch = 0; ch < 3; ++ch) {
          const float target = o.colour[ch] * 65535.0f;
          const int expected =
              int(float(grey) + (target - float(grey)) * float(cov) / 255.0f + 0.5f);
          worst = std::max(worst, std::abs(expected - int(ours.at(x, y)[ch])));
        }
      }
    return worst;
  };
  // Candidates: the map's ink aligned with what changed in ours, give or take two pixels.
  int inkX = CW, inkY = CH;
  for (int y = 0; y < CH; ++y)
    for (int x = 0; x < CW; ++x)
      if (cover[size_t(y) * CW + size_t(x)]) inkX = std::min(inkX, x), inkY = std::min(inkY, y);
  const auto drawn = ours.changed(grey);
  ASSERT_TRUE(drawn);
  int best = 1 << 30, bx = 0, by = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int px0 = (*drawn)[0] - inkX + dx, py0 = (*drawn)[1] - inkY + baseline + dy;
      if (const int w = worstAt(px0, py0); w < best) best = w, bx = px0, by = py0;
    }
  EXPECT_LE(best, 1);
  // Centred on the frame: the pen starts half the advance left of the middle, and the line's
  // ascent and descent are centred on the middle row.
  EXPECT_NEAR(bx, (W - pen) / 2.0, 1);
  EXPECT_NEAR(by, H / 2.0 - (asc + desc) / 2 + asc, 1);

  // An outline of 3 pixels widens the text by as much on each side and leaves its inside.
  o.strokeWidth = 3.0 / H;
  o.stroke[2] = 1;
  Canvas outlined(W, H, grey);
  outlined.draw(burnIn, {o});
  const auto wide = outlined.changed(grey);
  ASSERT_TRUE(wide);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR((*wide)[size_t(i)], (*drawn)[size_t(i)] + (i < 2 ? -3 : 3), 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (ours.at(x, y)[0] == 65535) {
        ASSERT_EQ(outlined.at(x, y)[0], 65535);
        ASSERT_EQ(outlined.at(x, y)[2], 0);
      }
}

TEST(BurnIn, JustificationPositionAndParallaxPlaceTheSlate) {
  constexpr int W = 320, H = 180;
  constexpr uint16_t white = 0xFFFF;
  const double m = 0.05;
  struct Case {
    const char* name;
    qb::Dictionary entry;
    // Expected slate edges as fractions, NaN where not checked; centre when `centred`.
    double left, top, right, bottom;
    bool centred = false;
    double cx = 0, cy = 0;
  };
  const double no = std::nan("");
  const Case cases[] = {
      {"left bottom (the default)", {}, m, no, no, 1 - m},
      {"right top", {{"DJST", qb::Value(0x24)}}, no, m, 1 - m, no},
      {"centre middle", {{"DJST", qb::Value(0x12)}}, no, no, no, no, true, 0.5, 0.5},
      {"placed", {{"DJST", qb::Value(0)}, {"DPOS", array({0.25, 0.75})}}, no, no, no, no, true, 0.25, 0.75},
  };
  BurnIn burnIn;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qb::Dictionary e = c.entry;
    e.emplace("DFFM", qb::Value("Slate 1"));
    e.emplace("DFNT", qb::Value("DejaVu Sans"));
    e.emplace("DFSZ", qb::Value(0.1));
    e.emplace("DBCL", array({0, 0, 0, 1}));
    const auto o = resolveOverlays({{"DSPm", overlays({e})}}, 0, false);
    ASSERT_EQ(o.size(), 1u);
    Canvas canvas(W, H, white);
    canvas.draw(burnIn, o);
    const auto b = canvas.changed(white);
    ASSERT_TRUE(b);
    // The slate stands a tenth of the text size (18 px here) out from the text's box.
    const double pad = 0.1 * 0.1 * H;
    if (!std::isnan(c.left)) {
      EXPECT_NEAR((*b)[0], c.left * W - pad, 1.5);
    }
    if (!std::isnan(c.top)) {
      EXPECT_NEAR((*b)[1], c.top * H - pad, 1.5);
    }
    if (!std::isnan(c.right)) {
      EXPECT_NEAR((*b)[2] + 1, c.right * W + pad, 1.5);
    }
    if (!std::isnan(c.bottom)) {
      EXPECT_NEAR((*b)[3] + 1, c.bottom * H + pad, 1.5);
    }
    if (c.centred) {
      EXPECT_NEAR(((*b)[0] + (*b)[2] + 1) / 2.0, c.cx * W, 1.5);
      EXPECT_NEAR(((*b)[1] + (*b)[3] + 1) / 2.0, c.cy * H, 1.5);
    }
  }

  // Parallax of 108 pixels at 1080 lines: each eye moves a twentieth of the height, apart.
  qb::Dictionary e{{"DFFM", qb::Value("3D")}, {"DFNT", qb::Value("DejaVu Sans")},
                   {"DBCL", array({0, 0, 0, 1})}, {"DPLX", qb::Value(108)}};
  int left[2];
  for (int eye = 0; eye < 2; ++eye) {
    Canvas canvas(W, H, white);
    canvas.draw(burnIn, resolveOverlays({{"DSPm", overlays({e})}}, eye, true));
    left[eye] = (*canvas.changed(white))[0];
  }
  EXPECT_EQ(left[0] - left[1], H / 10);
  // A mono picture has no parallax.
  EXPECT_EQ(resolveOverlays({{"DSPm", overlays({e})}}, 0, false).front().shift, 0);
}

TEST(BurnIn, TextFormatAndTiming) {
  const qb::Dictionary tags{{"REEL", qb::Value("A001")}, {"EXPS", qb::Value(1.25)},
                            {"UFRM", qb::Value(20)}};
  const struct {
    const char* name;
    qb::Dictionary entry;
    std::u32string text;
  } texts[] = {
      {"free text", {{"DFFM", qb::Value("Take 3")}}, U"Take 3"},
      {"a tag's value", {{"DTAG", qb::Value("REEL")}}, U"A001"},
      {"a tag name with NULs", {{"DTAG", qb::Value(std::string("REEL\0\0", 6))}}, U"A001"},
      {"a frame number", {{"DTAG", qb::Value("UFRM")}}, U"20"},
      {"known fields expanded, others shown as written",
       {{"DTAG", qb::Value("EXPS")}, {"DFMT", qb::Value("Exp %.2f (%d) %@ 100%% %n%x %s%")}},
       U"Exp 1.25 (1) 1.25 100% %n%x 1.25%"},
      {"a text through a number field", {{"DTAG", qb::Value("REEL")}, {"DFMT", qb::Value("<%d>")}}, U"<A001>"},
      {"invalid UTF-8 replaced", {{"DFFM", qb::Value("\xff\xc3(A\xe2\x82\xac")}}, U"\uFFFD\uFFFD(A\u20AC"},
      {"a missing tag", {{"DTAG", qb::Value("NONE")}}, U""},
      {"no field", {{"DFNT", qb::Value("DejaVu Sans")}}, U""},
  };
  for (const auto& c : texts) EXPECT_EQ(overlayText(c.entry, tags), c.text) << c.name;

  // Shown from frame 10 for 20 frames, fading in and out over 4: alpha at each frame.
  const qb::Dictionary timed{{"DFFM", qb::Value("t")}, {"DTIN", qb::Value(10)}, {"DTDR", qb::Value(20)},
                             {"DTFI", qb::Value(4)}, {"DTFO", qb::Value(4)},
                             {"DFCL", array({1, 1, 1, 0.5})}};
  const struct {
    std::optional<int> frame;
    double alpha;  // 0: not shown
  } times[] = {{9, 0}, {10, 0.0625}, {12, 0.3125}, {20, 0.5}, {29, 0.0625}, {30, 0}, {std::nullopt, 0.5}};
  for (const auto& t : times) {
    qb::Dictionary d{{"DSPm", overlays({timed})}};
    if (t.frame) d.emplace("UFRM", qb::Value(*t.frame));
    const auto o = resolveOverlays(d, 0, false);
    SCOPED_TRACE(t.frame.value_or(-1));
    if (t.alpha == 0) {
      EXPECT_TRUE(o.empty());
    } else {
      ASSERT_EQ(o.size(), 1u);
      EXPECT_FLOAT_EQ(o[0].textAlpha, float(t.alpha));
    }
  }

  // The slate's alpha 0 switches it off; the alpha comes from the other colours.
  const auto o = resolveOverlays({{"DSPm", overlays({{{"DFFM", qb::Value("x")},
                                                      {"DFCL", array({1, 0, 0, 0.7})},
                                                      {"DBCL", array({0, 0, 0, 0})}}})}},
                                 0, false);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].slateAlpha, 0);
  EXPECT_FLOAT_EQ(o[0].textAlpha, 0.7f);
}

TEST(BurnIn, BadEntriesAreLeftOutOrClippedInsideThePicture) {
  constexpr int W = 64, H = 36;
  constexpr uint16_t grey = 0x8000;
  const std::string longText(2000, 'W');
  const struct {
    const char* name;
    qb::Dictionary entry;
    bool drawn;
  } cases[] = {
      {"size above the frame", {{"DFSZ", qb::Value(5.0)}}, false},
      {"size not a number", {{"DFSZ", qb::Value("big")}}, false},
      {"size zero", {{"DFSZ", qb::Value(0.0)}}, false},
      {"position far away", {{"DJST", qb::Value(0)}, {"DPOS", array({1e30, 0.5})}}, false},
      {"position off the frame", {{"DJST", qb::Value(0)}, {"DPOS", array({3, 3})}}, false},
      {"justification not a number", {{"DJST", qb::Value("left")}}, false},
      {"across the left edge", {{"DJST", qb::Value(0)}, {"DPOS", array({0, 0.5})}}, true},
      {"across the bottom right corner", {{"DJST", qb::Value(0)}, {"DPOS", array({1, 1})}}, true},
      {"whole frame high, long text", {{"DFSZ", qb::Value(1.0)}, {"DFFM", qb::Value(longText)}}, true},
      {"a font that is not there", {{"DFNT", qb::Value("/no/such/folder/NoSuchFont.ttf")}}, true},
      {"outline far too wide", {{"DSWD", qb::Value(1e9)}}, true},
      {"colours of the wrong length", {{"DFCL", array({1, 0})}, {"DBCL", array({1})}}, true},
  };
  BurnIn burnIn;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qb::Dictionary e = c.entry;
    e.emplace("DFFM", qb::Value("Wg"));
    e.emplace("DFSZ", qb::Value(0.5));
    Canvas canvas(W, H, grey);
    canvas.draw(burnIn, resolveOverlays({{"DSPm", overlays({e})}}, 0, false));
    EXPECT_TRUE(canvas.guardsIntact());
    EXPECT_EQ(canvas.changed(grey).has_value(), c.drawn);
  }
  // A list that is not a list, entries that are not dictionaries: nothing.
  EXPECT_TRUE(resolveOverlays({{"DSPm", qb::Value("text")}}, 0, false).empty());
  EXPECT_TRUE(resolveOverlays({{"DSPm", array({1, 2})}}, 0, false).empty());
}

}  // namespace
}  // namespace qbhd
