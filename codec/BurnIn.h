#pragma once
// Burn-in overlays ("DSPm", codec/FORMAT.md "Burn-in overlays"): each entry resolved for one
// picture (its text, place, colours and opacity at the sample's frame), and a FreeType renderer
// that draws them over a decoded picture of 16-bit R, G, B, A pixels.

#include "libs/common/Value.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qbhd {

// Justification bits of "DJST"; 0 places the text's centre at "DPOS".
enum : uint32_t {
  kJustifyLeft = 0x1,
  kJustifyCentre = 0x2,
  kJustifyRight = 0x4,
  kJustifyBottom = 0x8,
  kJustifyMiddle = 0x10,
  kJustifyTop = 0x20,
};

struct Overlay {
  std::u32string text;  // lines separated by U+000A
  std::string font;
  double size = 45.0 / 1080;  // text height as a fraction of the frame height
  uint32_t justify = kJustifyLeft | kJustifyBottom;
  double x = 0.5, y = 0.5;    // the text's centre, fractions of the frame (y from the top)
  double shift = 0;           // stereo parallax of this eye, fraction of the frame height
  float colour[3] = {1, 1, 1}, slate[3] = {}, stroke[3] = {};
  float textAlpha = 1, slateAlpha = 1, strokeAlpha = 1;
  double strokeWidth = 0;  // fraction of the frame height
  bool operator==(const Overlay&) const = default;
};

// The overlays of "DSPm" shown at the sample's "UFRM" on eye 0 (left or only) or 1 (right):
// entries that are malformed, have no text, lie outside their time or are fully faded out are
// left out; fades are folded into the alphas.
std::vector<Overlay> resolveOverlays(const qb::Dictionary& tags, int eye, bool stereo);

// The text an entry shows: the free text, or the value of the tag it names, through its format.
// Empty when there is nothing to show.
std::u32string overlayText(const qb::Dictionary& entry, const qb::Dictionary& tags);

// Draws overlays; keeps FreeType and the faces it opened. One caller at a time.
class BurnIn {
 public:
  BurnIn();
  ~BurnIn();
  BurnIn(const BurnIn&) = delete;
  BurnIn& operator=(const BurnIn&) = delete;

  void draw(const std::vector<Overlay>& overlays, uint16_t* pixels, ptrdiff_t pitch, int width,
            int height);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qbhd
