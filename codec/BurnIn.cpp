/*
 * Turns a picture's burn-in metadata into text and paints it onto the decoded 16-bit pixels.
 * resolveOverlays reads the "DSPm" list and, through overlayText, yields one Overlay per visible
 * entry, with sizes and places as fractions of the frame so that the result does not depend on the
 * picture's resolution. BurnIn::draw then scales these to the actual picture, lays out lines with
 * FreeType and blends slate, outline and fill in that order. The two halves share only the Overlay
 * values, while the FreeType library and the opened faces live in BurnIn::Impl from one draw to
 * the next.
 */
#include "codec/BurnIn.h"

#include "platform/fonts/QBMediaPlayerFontFiles.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace qbhd {
namespace {

// Longest text drawn; the metadata's own texts stop at 255 characters.
constexpr size_t kMaxCharacters = 1024;

// The pointer refers into the dictionary, so it must not outlive it. A missing key gives null,
// which finite, integer and colour accept, so lookups can be nested without a check between.
const qb::Value* find(const qb::Dictionary& d, const char* key) {
  const auto it = d.find(key);
  return it == d.end() ? nullptr : &it->second;
}

std::optional<double> finite(const qb::Value* v) {
  if (!v || !v->isNumber()) return std::nullopt;
  const auto d = v->toDouble();
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// The range covers both signed and unsigned 32-bit numbers and is tested before the cast, since
// converting a double that does not fit is undefined. Fractions are cut towards zero: 2.9 gives 2.
std::optional<int64_t> integer(const qb::Value* v) {
  const auto d = finite(v);
  if (!d || *d < -2147483648.0 || *d > 4294967295.0) return std::nullopt;
  return int64_t(*d);
}

// Strips NULs at both ends only; those inside the text stay, and decodeUtf8 drops them later. A
// string of nothing but NULs becomes empty.
std::string trimNuls(std::string s) {
  while (!s.empty() && s.back() == '\0') s.pop_back();
  size_t b = 0;
  while (b < s.size() && s[b] == '\0') ++b;
  return s.substr(b);
}

// UTF-8 to code points; a byte that does not start a valid sequence becomes U+FFFD.
std::u32string decodeUtf8(const std::string& s) {
  std::u32string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n && out.size() < kMaxCharacters;) {
    const unsigned c = p[i];
    // The lead byte's high bits give the sequence length; 0 marks a continuation byte or an
    // invalid lead. For C3 A9, C3 >> 5 is 6, so the length is 2 and the code point is 3 << 6 |
    // 0x29 = U+00E9.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // The length is checked against the end of the string first, so the loop below cannot read
    // past it.
    bool ok = len > 0 && i + size_t(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      ok = (p[i + size_t(k)] & 0xC0) == 0x80;
      cp = cp << 6 | (p[i + size_t(k)] & 0x3F);
    }
    // The smallest code point that needs each length: a lower one is an overlong form, such as C0
    // 80 for NUL, and is refused along with surrogates and values above U+10FFFF.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    // Only one byte is skipped, so decoding picks up again at the next valid lead byte. A sequence
    // E2 82 cut off by the end of the text gives two U+FFFD.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (cp != 0) out.push_back(cp);
    i += size_t(len);
  }
  return out;
}

std::string shortNumber(double v) {
  char buf[64];
  // Values are stored as 32-bit floats: their shortest form is what was typed.
  const auto r = std::to_chars(buf, buf + sizeof buf, float(v));
  return std::string(buf, r.ptr);
}

std::string fixed(double v, int decimals) {
  // Large enough for the longest double: a sign, 309 digits, the point and the nine decimals that
  // expandFormat can ask for.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return r.ec == std::errc{} ? std::string(buf, r.ptr) : shortNumber(v);
}

// An empty string and no value differ here: a real that is not finite gives empty text, while an
// unsupported kind gives nothing and overlayText then drops the entry.
std::optional<std::string> valueText(const qb::Value& v) {
  if (const auto* t = v.text()) return trimNuls(*t);
  if (const auto* i = v.integer()) return std::to_string(*i);
  if (const auto* u = v.unsignedInteger()) return std::to_string(*u);
  if (const auto* d = v.real()) return std::isfinite(*d) ? shortNumber(*d) : std::string();
  if (const auto* b = v.boolean()) return std::string(*b ? "YES" : "NO");
  if (const auto* a = v.array()) {
    std::string out;
    for (const qb::Value& e : *a) {
      // Arrays inside arrays are refused, so the recursion goes one level deep, and one element
      // without a text form discards the whole array. The numbers 1, 2 and 3 give "1, 2, 3".
      const auto s = e.isArray() ? std::nullopt : valueText(e);
      if (!s) return std::nullopt;
      if (!out.empty()) out += ", ";
      out += *s;
    }
    return out;
  }
  return std::nullopt;
}

// The format's fields are expanded here, never handed to a printf: "%@" and "%s" give the value,
// "%d" and "%i" the value as a whole number, "%f" and "%.Nf" with N decimals (N up to 9),
// "%%" a percent sign. Anything else is shown as written.
std::string expandFormat(const std::string& format, const qb::Value& value,
                         const std::string& text) {
  // Empty when the value is not a finite number; the numeric fields then fall back to the plain
  // text.
  const std::optional<double> number = finite(&value);
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    const char c = format[i + 1];
    if (c == '%') {
      out += '%';
      ++i;
    } else if (c == '@' || c == 's') {
      out += text;
      ++i;
    } else if (c == 'd' || c == 'i') {
      // The bound keeps llround within the range of a 64-bit integer. Halves round away from zero,
      // so 23.5 gives 24.
      out += number && std::fabs(*number) < 1e18 ? std::to_string(std::llround(*number)) : text;
      ++i;
    } else if (c == 'f') {
      out += number ? fixed(*number, 6) : text;
      ++i;
    } else if (c == '.' && i + 3 < format.size() && format[i + 2] >= '0' &&
               format[i + 2] <= '9' && format[i + 3] == 'f') {
      // With "%.2f", 1.5 becomes "1.50". The 3 added here and the loop's own step pass the field's
      // four characters.
      out += number ? fixed(*number, format[i + 2] - '0') : text;
      i += 3;
    } else {
      // Only the percent sign is written; the next character goes through the loop as ordinary
      // text, so "%5d" comes out unchanged.
      out += '%';
    }
    // A code point takes at most four bytes in UTF-8, so this leaves room for the kMaxCharacters
    // that decodeUtf8 keeps while bounding a format that repeats a long value.
    if (out.size() > kMaxCharacters * 4) break;
  }
  return out;
}

// Four colour components each held to 0..1; nothing when the entry is not four numbers.
std::optional<std::array<float, 4>> colour(const qb::Value* v) {
  const qb::Array* a = v ? v->array() : nullptr;
  if (!a || a->size() != 4) return std::nullopt;
  std::array<float, 4> out{};
  for (size_t i = 0; i < 4; ++i) {
    const auto d = finite(&(*a)[i]);
    if (!d) return std::nullopt;
    out[i] = float(std::clamp(*d, 0.0, 1.0));
  }
  return out;
}

}  // namespace

std::u32string overlayText(const qb::Dictionary& entry, const qb::Dictionary& tags) {
  // The first field key in the entry's order wins.
  const qb::Value* field = nullptr;
  bool freeForm = false;
  for (const auto& [k, v] : entry) {
    // Only the first four characters are compared, so a key may carry a suffix; a shorter key
    // simply does not match.
    if (k.compare(0, 4, "DFFM") == 0 || k.compare(0, 4, "DTAG") == 0) {
      field = &v;
      freeForm = k.compare(0, 4, "DFFM") == 0;
      break;
    }
  }
  // The search has already stopped at the first field key, so if that one holds no text the entry
  // shows nothing, even if a later field would.
  if (!field || !field->text()) return {};
  qb::Value value;
  if (freeForm) {
    value = qb::Value(trimNuls(*field->text()));
  } else {
    const qb::Value* v = find(tags, trimNuls(*field->text()).c_str());
    if (!v) return {};
    value = *v;
  }
  const auto text = valueText(value);
  if (!text) return {};
  const qb::Value* format = find(entry, "DFMT");
  if (format && format->text() && !trimNuls(*format->text()).empty())
    return decodeUtf8(expandFormat(trimNuls(*format->text()), value, *text));
  return decodeUtf8(*text);
}

// Each entry starts from Overlay's defaults and is overwritten by the keys it has. Every
// `continue` drops just that entry, and the order of the list is kept, so later entries are drawn
// over earlier ones.
std::vector<Overlay> resolveOverlays(const qb::Dictionary& tags, int eye, bool stereo) {
  std::vector<Overlay> out;
  const qb::Value* list = find(tags, "DSPm");
  if (!list || !list->array()) return out;
  const std::optional<int64_t> frame = integer(find(tags, "UFRM"));
  for (const qb::Value& e : *list->array()) {
    const qb::Dictionary* entry = e.dictionary();
    if (!entry) continue;
    Overlay o;
    o.text = overlayText(*entry, tags);
    if (o.text.empty()) continue;
    if (const qb::Value* f = find(*entry, "DFNT"); f && f->text()) o.font = trimNuls(*f->text());
    if (o.font.empty()) o.font = "Courier-Bold";
    // A missing size keeps the default, but one that is present and not within 0 (exclusive) to 1
    // drops the entry.
    if (const qb::Value* s = find(*entry, "DFSZ")) {
      const auto v = finite(s);
      if (!v || *v <= 0 || *v > 1) continue;
      o.size = *v;
    }
    if (const qb::Value* j = find(*entry, "DJST")) {
      const auto v = integer(j);
      if (!v) continue;
      o.justify = uint32_t(*v);
    }
    // The position counts only without justification bits. "DXPS" and "DYPS" are read after "DPOS"
    // and each replaces its own coordinate.
    if (o.justify == 0) {
      const qb::Value* pos = find(*entry, "DPOS");
      const qb::Array* a = pos ? pos->array() : nullptr;
      if (a && a->size() == 2) {
        const auto x = finite(&(*a)[0]), y = finite(&(*a)[1]);
        if (!x || !y) continue;
        o.x = *x, o.y = *y;
      }
      if (const auto x = finite(find(*entry, "DXPS"))) o.x = *x;
      if (const auto y = finite(find(*entry, "DYPS"))) o.y = *y;
      // Far off the frame nothing of it can show.
      if (std::fabs(o.x - 0.5) > 4 || std::fabs(o.y - 0.5) > 4) continue;
    }
    // Timing, in the frames of "UFRM": shown from "DTIN" for "DTDR" frames, fading in over the
    // first "DTFI" and out over the last "DTFO". A picture without a frame number shows it.
    double fade = 1;
    if (frame) {
      const int64_t in = integer(find(*entry, "DTIN")).value_or(0);
      const int64_t duration = integer(find(*entry, "DTDR")).value_or(100000);
      const int64_t fadeIn = std::max<int64_t>(integer(find(*entry, "DTFI")).value_or(0), 0);
      const int64_t fadeOut = std::max<int64_t>(integer(find(*entry, "DTFO")).value_or(0), 0);
      // The end is exclusive. The half frame in the fades keeps them above 0 on every shown frame
      // and makes both ends mirror each other: with ten frames of fade in, t = 0 gives 0.05 and t
      // = 9 gives 0.95; with a duration of 100 and ten frames of fade out, t = 90 gives 0.95 and t
      // = 99 gives 0.05. Where the fades overlap, the smaller wins.
      const int64_t t = *frame - in;
      if (t < 0 || t >= duration) continue;
      if (fadeIn > 0) fade = std::min(fade, (double(t) + 0.5) / double(fadeIn));
      if (fadeOut > 0) fade = std::min(fade, (double(duration - t) - 0.5) / double(fadeOut));
    }
    // Each colour key carries the overlay's alpha; the slate's 0 switches the slate off.
    float alpha = 1;
    bool slate = true;
    if (const auto c = colour(find(*entry, "DFCL"))) {
      std::copy(c->begin(), c->begin() + 3, o.colour);
      alpha = (*c)[3];
    }
    if (const auto c = colour(find(*entry, "DSCL"))) {
      std::copy(c->begin(), c->begin() + 3, o.stroke);
      alpha = (*c)[3];
    }
    // Read last, so a non-zero alpha here replaces that of "DFCL" and "DSCL" for text, outline and
    // slate alike; a zero leaves the earlier alpha in force for the text.
    if (const auto c = colour(find(*entry, "DBCL"))) {
      std::copy(c->begin(), c->begin() + 3, o.slate);
      slate = (*c)[3] != 0;
      if (slate) alpha = (*c)[3];
    }
    if (const auto w = finite(find(*entry, "DSWD")); w && *w > 0 && *w <= 100)
      o.strokeWidth = *w / 1080;
    if (stereo) {
      // A parallax of 20 gives 20 / 1080 / 2 of the height: on a 1080-line picture, 10 pixels
      // right for eye 0 and 10 left for the other.
      const auto p = integer(find(*entry, "DPLX")).value_or(0);
      // Pixels at 1080 lines, split between the eyes: the left eye's text moves right.
      o.shift = double(std::clamp<int64_t>(p, -1080, 1080)) / 1080 / 2 * (eye == 0 ? 1 : -1);
    }
    const float a = float(std::clamp(fade, 0.0, 1.0)) * alpha;
    o.textAlpha = a;
    o.strokeAlpha = o.strokeWidth > 0 ? a : 0;
    o.slateAlpha = slate ? a : 0;
    if (a <= 0) continue;
    out.push_back(std::move(o));
  }
  return out;
}

// ---- drawing ----

namespace {

// An 8-bit mask placed relative to an origin, as FreeType places bitmaps: `left` counts rightwards
// and `top` upwards from it, which is why blend subtracts `top`. A default one has no area and
// draws nothing.
struct Coverage {
  int left = 0, top = 0, width = 0, rows = 0, pitch = 0;
  std::vector<uint8_t> grey;
};

// Blends `rgb` at `alpha` × coverage into the picture, clipped to it.
void blend(const Coverage& g, int ox, int oy, const float* rgb, float alpha, uint16_t* pixels,
           ptrdiff_t pp, int width, int height) {
  const int x0 = std::max(ox + g.left, 0), x1 = std::min(ox + g.left + g.width, width);
  const int y0 = std::max(oy - g.top, 0), y1 = std::min(oy - g.top + g.rows, height);
  const float target[3] = {rgb[0] * 65535.0f, rgb[1] * 65535.0f, rgb[2] * 65535.0f};
  for (int y = y0; y < y1; ++y) {
    // Rows and columns are counted from the mask's unclipped corner, so a mask hanging over the
    // left or top edge is read from its middle.
    const uint8_t* src = g.grey.data() + size_t(y - (oy - g.top)) * size_t(g.pitch);
    uint16_t* row = pixels + ptrdiff_t(y) * pp;
    for (int x = x0; x < x1; ++x) {
      const uint8_t cov = src[x - (ox + g.left)];
      if (!cov) continue;
      const float a = alpha * float(cov) / 255.0f;
      uint16_t* p = row + x * 4;
      // Moves each colour towards the target and rounds: from 0 towards 65535 at a = 0.5 gives
      // 32768. With `rgb` and `alpha` in 0..1 the result fits 16 bits. The picture's own alpha,
      // the fourth value, is left as it was.
      for (int c = 0; c < 3; ++c)
        p[c] = uint16_t(float(p[c]) + (target[c] - float(p[c])) * a + 0.5f);
    }
  }
}

Coverage fromBitmap(const FT_Bitmap& b, int left, int top) {
  Coverage g;
  if (b.pixel_mode != FT_PIXEL_MODE_GRAY || b.num_grays != 256) return g;
  g.left = left, g.top = top, g.width = int(b.width), g.rows = int(b.rows), g.pitch = g.width;
  g.grey.resize(size_t(g.width) * size_t(g.rows));
  for (int y = 0; y < g.rows; ++y) {
    // FreeType's rows may be padded beyond the width, so they are copied one at a time into a
    // tightly packed mask.
    const uint8_t* src = b.buffer + ptrdiff_t(y) * b.pitch;
    std::copy(src, src + g.width, g.grey.data() + size_t(y) * size_t(g.width));
  }
  return g;
}

}  // namespace

struct BurnIn::Impl {
  FT_Library library = nullptr;
  std::map<std::string, FT_Face> faces;  // by name; null: no font for it

  // Faces go before the library, because closing the library destroys the faces it still holds and
  // their pointers would then dangle.
  ~Impl() {
    for (auto& [name, face] : faces)
      if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Failures are stored as null too, so a name without a usable font is looked up once and not at
  // every picture. The map owns the face; callers must not free it.
  FT_Face face(const std::string& name) {
    const auto it = faces.find(name);
    if (it != faces.end()) return it->second;
    FT_Face f = nullptr;
    const std::string path = QBMediaPlayerFontFiles::Resolve(name);
    if (library && !path.empty() && FT_New_Face(library, path.c_str(), 0, &f) != 0) f = nullptr;
    // Drawing needs arbitrary pixel sizes and outlines to stroke, which bitmap-only fonts do not
    // offer.
    if (f && !FT_IS_SCALABLE(f)) {
      FT_Done_Face(f);
      f = nullptr;
    }
    faces.emplace(name, f);
    return f;
  }
};

BurnIn::BurnIn() = default;

// Defined here, where Impl is complete, since the unique_ptr has to delete it.
BurnIn::~BurnIn() = default;

void BurnIn::draw(const std::vector<Overlay>& overlays, uint16_t* pixels, ptrdiff_t pitch,
                  int width, int height) {
  // `pitch` is in bytes, while rows are stepped in 16-bit values.
  const ptrdiff_t pp = pitch / 2;
  if (overlays.empty()) return;
  // FreeType is started at the first picture that needs it.
  if (!impl_) {
    impl_ = std::make_unique<Impl>();
    // After a failure the null library stays: face() then returns null for every name, nothing is
    // drawn and the start is not tried again.
    if (FT_Init_FreeType(&impl_->library) != 0) impl_->library = nullptr;
  }
  for (const Overlay& o : overlays) {
    FT_Face face = impl_->face(o.font);
    if (!face) continue;
    const double px = o.size * height;
    if (px < 1) continue;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::lround(px))) != 0) continue;
    const bool kerning = FT_HAS_KERNING(face);

    // Lines, with each glyph's pen position in 26.6 from the line's start.
    struct Placed {
      FT_UInt index;
      long pen;
    };
    std::vector<std::vector<Placed>> lines(1);
    std::vector<long> widths(1, 0);
    FT_UInt previous = 0;
    for (char32_t c : o.text) {
      if (c == U'\n') {
        lines.emplace_back();
        widths.push_back(0);
        previous = 0;
        continue;
      }
      const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
      // Loaded here for its advance alone; a glyph that fails to load takes no room. Drawing loads
      // it again, as the face has a single glyph slot that each load overwrites.
      if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
      long& pen = widths.back();
      // Index 0 is the font's missing glyph and takes no part in kerning; `previous` is also 0 at
      // the start of a line.
      if (kerning && previous && index) {
        FT_Vector k;
        if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k) == 0) pen += k.x;
      }
      lines.back().push_back({index, pen});
      pen += face->glyph->advance.x;
      previous = index;
    }
    const double lineHeight = double(face->size->metrics.height) / 64;
    const double ascender = double(face->size->metrics.ascender) / 64;
    // FreeType gives the descender as negative below the baseline; negated, it adds to the block's
    // height.
    const double descender = -double(face->size->metrics.descender) / 64;
    double blockW = 0;
    for (long w : widths) blockW = std::max(blockW, double(w) / 64);
    const double blockH = lineHeight * double(lines.size() - 1) + ascender + descender;

    // The block's top left corner: by the justification, within a margin of a twentieth of
    // the frame, or centred at the overlay's position.
    const double mx = 0.05 * width, my = 0.05 * height;
    double left, top;
    if (o.justify == 0) {
      left = o.x * width - blockW / 2;
      top = o.y * height - blockH / 2;
    } else {
      // Left wins over right and bottom over top when both are set; the centre and middle bits are
      // not tested, as centring is what remains. On a 1920-wide frame a right-justified block of
      // 300 starts at 1920 - 96 - 300 = 1524.
      left = (o.justify & kJustifyLeft)    ? mx
             : (o.justify & kJustifyRight) ? width - mx - blockW
                                           : (width - blockW) / 2;
      top = (o.justify & kJustifyBottom) ? height - my - blockH
            : (o.justify & kJustifyTop)  ? my
                                         : (height - blockH) / 2;
    }
    // On whole pixels, so that hinted glyphs stay crisp.
    left = std::round(left + o.shift * height);
    top = std::round(top);
    // Nothing of a block this far out can show; it also keeps the positions in range.
    if (left > width || top > height || left + blockW < 0 || top + blockH < 0) continue;

    if (o.slateAlpha > 0) {
      const double pad = std::max(1.0, px / 10);
      const int x0 = std::max(int(std::lround(left - pad)), 0);
      const int x1 = std::min(int(std::lround(left + blockW + pad)), width);
      const int y0 = std::max(int(std::lround(top - pad)), 0);
      const int y1 = std::min(int(std::lround(top + blockH + pad)), height);
      // Full coverage over the padded block, already clipped to the frame so that its size stays
      // bounded by the picture. Its own offsets are 0, so x0 and y0 are its corner.
      Coverage box;
      box.width = box.pitch = std::max(x1 - x0, 0);
      box.rows = std::max(y1 - y0, 0);
      box.grey.assign(size_t(box.width) * size_t(box.rows), 255);
      blend(box, x0, y0, o.slate, o.slateAlpha, pixels, pp, width, height);
    }

    FT_Stroker stroker = nullptr;
    if (o.strokeAlpha > 0 && o.strokeWidth > 0 && FT_Stroker_New(impl_->library, &stroker) == 0)
      FT_Stroker_Set(stroker, FT_Fixed(o.strokeWidth * height * 64), FT_STROKER_LINECAP_ROUND,
                     FT_STROKER_LINEJOIN_ROUND, 0);
    // Outlines first, so that a glyph's outline never covers its neighbour's fill.
    for (int pass = stroker ? 0 : 1; pass < 2; ++pass)
      for (size_t l = 0; l < lines.size(); ++l) {
        const double lineW = double(widths[l]) / 64;
        double lineLeft = left;
        // Aligns each line within the block: for a block of 300 and a line of 200, right adds 100,
        // centring adds 50 and left adds nothing.
        if (o.justify & kJustifyRight && !(o.justify & kJustifyLeft)) lineLeft += blockW - lineW;
        else if (!(o.justify & kJustifyLeft)) lineLeft += std::round((blockW - lineW) / 2);
        const double baseline = top + std::round(ascender + lineHeight * double(l));
        for (const Placed& g : lines[l]) {
          const double gx = lineLeft + double(g.pen) / 64;
          if (gx > width + px || gx < -4 * px) continue;
          // Bitmaps embedded in the font are refused, since the stroker and the sub-pixel shift
          // work on outlines.
          if (FT_Load_Glyph(face, g.index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) continue;
          // Floor rather than truncation keeps the remainder at 0 or above left of the frame too:
          // -0.25 gives pixel -1 and a shift of 48/64.
          const int ox = int(std::floor(gx)), oy = int(baseline);
          FT_Glyph glyph = nullptr;
          if (FT_Get_Glyph(face->glyph, &glyph) != 0) continue;
          // The pen's fraction of a pixel moves the outline, so that text keeps its spacing.
          FT_Vector sub{FT_Pos((gx - ox) * 64), 0};
          // Both calls replace `glyph` and free the one before when they succeed, and leave it
          // alone when they fail, so the single FT_Done_Glyph below is right on every path. The
          // outline pass fills the whole shape within the outer border; the fill pass then covers
          // its middle.
          const bool drawn = (pass == 1 || FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1) == 0) &&
                             FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, &sub, 1) == 0;
          if (drawn) {
            const auto* b = reinterpret_cast<FT_BitmapGlyph>(glyph);
            blend(fromBitmap(b->bitmap, b->left, b->top), ox, oy, pass ? o.colour : o.stroke,
                  pass ? o.textAlpha : o.strokeAlpha, pixels, pp, width, height);
          }
          FT_Done_Glyph(glyph);
        }
      }
    if (stroker) FT_Stroker_Done(stroker);
  }
}

}  // namespace qbhd
