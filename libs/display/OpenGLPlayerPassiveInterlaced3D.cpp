/*
 * Draws a stereo pair for passive 3D displays by interleaving the two eyes on alternate rows or
 * columns of the window. Each draw chooses a stipple pattern from the window's position, stamps it
 * into the stencil buffer, and then draws the left picture where the stencil is 0 and the right
 * one where it is not. The pair comes either as two matching images or as the halves of one
 * over/under image, and both eyes go through the same texture in turn. beginStencilledDraw must
 * come before drawEye, and a draw ends in endStencilledDraw or failDraw.
 */
#include "libs/display/OpenGLPlayerPassiveInterlaced3D.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>

namespace qb::display {

// Shared by all players of this class and read again at each draw, so a change shows in the next
// picture.
bool OpenGLPlayerPassiveInterlaced3D::swapEyesOfPlayersOnPrimaryMonitor = false;
bool OpenGLPlayerPassiveInterlaced3D::swapEyesOfPlayersOnSecondaryMonitor = false;

namespace {

using Pattern = std::array<std::uint8_t, 128>;

// A stipple pattern is 32 rows of 4 bytes, bottom row first. With evenRowsSet, bytes 0 to 3 are
// 0xFF, bytes 4 to 7 are 0x00, and so on.
Pattern makeRows(bool evenRowsSet) {
  Pattern p{};
  for (int row = 0; row < 32; ++row)
    for (int b = 0; b < 4; ++b) p[row * 4 + b] = ((row % 2 == 0) == evenRowsSet) ? 0xFF : 0x00;
  return p;
}

// The highest bit of a byte is its leftmost pixel, so 0x55, binary 01010101, sets columns 1, 3, 5
// and 7.
Pattern makeColumns(std::uint8_t byte) {
  Pattern p;
  p.fill(byte);
  return p;
}

const Pattern kTopFields = makeRows(true);         // even rows from the bottom
const Pattern kBottomFields = makeRows(false);     // odd rows
const Pattern kLeftFields = makeColumns(0x55);     // odd columns from the left
const Pattern kRightFields = makeColumns(0xAA);    // even columns

}  // namespace

// The result points at 128 bytes of static storage, the size glPolygonStipple reads.
const std::uint8_t* stipplePatternBytes(StipplePattern pattern) {
  switch (pattern) {
    case StipplePattern::TopFields: return kTopFields.data();
    case StipplePattern::BottomFields: return kBottomFields.data();
    case StipplePattern::LeftFields: return kLeftFields.data();
    case StipplePattern::RightFields: return kRightFields.data();
  }
  return kTopFields.data();
}

std::unique_ptr<OpenGLPlayerOSInitArgsProtected>
OpenGLPlayerPassiveInterlaced3D::getProtectedOSInitArgs() {
  return makeProtectedOSInitArgs(true);
}

std::unique_ptr<OpenGLPlayerOSInitArgsProtected>
OpenGLPlayerPassiveInterlaced3D::getProtectedOSInitArgs(OpenGLWindowPlacementOptions placement) {
  return makeProtectedOSInitArgs(true, placement);
}

// The stipple is anchored to the window, while the display's interlacing is fixed to the screen.
// Moving the window by one pixel therefore puts each eye on the other's lines, and the pattern has
// to change with the position. Fails for an orientation other than the two known ones.
bool OpenGLPlayerPassiveInterlaced3D::choosePattern(StipplePattern* pattern) {
  if (orientation_ != kInterlaceRows && orientation_ != kInterlaceColumns) return false;
  OpenGLWindowRect r;
  if (!getWindowRect(&r)) return false;
  OpenGLWindowRect mainDisplay;
  OpenGLWindow::getPrimaryMonitorRect(&mainDisplay);
  // The window rectangle's y is its bottom edge; compare in top-left terms.
  const qb::platform::GLRect window{r.x, double(r.y) - r.height, r.width, r.height};
  const qb::platform::GLRect main{mainDisplay.x, mainDisplay.y, mainDisplay.width,
                                  mainDisplay.height};
  bool swap = false;
  float originX = 0, originY = 0;
  if (window.intersects(main)) {
    // Either switch is enough, and setting both still swaps only once.
    swap = swapEyesOfPlayersOnPrimaryMonitor || swapEyes;
  } else {
    OpenGLWindowRect second;
    // Off every display: the parity is counted from the main display's origin.
    if (OpenGLWindow::getSecondaryMonitorRect(&second)) originX = second.x, originY = second.y;
    swap = swapEyesOfPlayersOnSecondaryMonitor || swapEyes;
  }
  bool parity = false;
  if (orientation_ == kInterlaceColumns)
    parity = (static_cast<int>(r.x - originX) & 1) != 0;
  else
    parity = ((static_cast<int>(r.y - originY) ^ static_cast<int>(r.height)) & 1) != 0;
  // An odd position and a requested swap cancel each other. For rows, a bottom edge at 1081 with a
  // height of 1080 is odd, so without a swap BottomFields is chosen.
  const bool exchange = swap != parity;
  if (orientation_ == kInterlaceRows)
    *pattern = exchange ? StipplePattern::BottomFields : StipplePattern::TopFields;
  else
    *pattern = exchange ? StipplePattern::RightFields : StipplePattern::LeftFields;
  return true;
}

// Only for use after beginDrawCycle succeeded: it gives the old context back without presenting
// the unfinished picture.
bool OpenGLPlayerPassiveInterlaced3D::failDraw() {
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_POLYGON_STIPPLE);
  glDisable(GL_TEXTURE_2D);
  window_.restoreOldContext();
  return false;
}

// Leaves 1 in the stencil where the pattern has a set bit and 0 elsewhere, because stippling drops
// the other fragments before they reach the stencil. The stencil test stays on, still set to
// replace.
void OpenGLPlayerPassiveInterlaced3D::writeStencilMask(int width, int height,
                                                       StipplePattern pattern) {
  setProjection(width, height);
  glClear(GL_STENCIL_BUFFER_BIT);
  glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  glStencilFunc(GL_ALWAYS, 1, ~0u);
  glEnable(GL_STENCIL_TEST);
  glPolygonStipple(stipplePatternBytes(pattern));
  glEnable(GL_POLYGON_STIPPLE);
  // The rectangle is meant for the stencil alone, so colour writes are off while it is drawn.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glRecti(0, 0, width, height);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_POLYGON_STIPPLE);
}

// heightMultiplier is 2 for over/under halves, to give back the height lost by stacking: a 1920 by
// 540 half counts as 1920 by 1080, and in a 960 by 540 window f is 0.5.
bool OpenGLPlayerPassiveInterlaced3D::drawEye(Image* image, int width, int height,
                                              double heightMultiplier, bool inverted,
                                              bool right) {
  std::uint32_t w = 0, h = 0;
  image->getWidth(&w);
  image->getHeight(&h);
  double sw = 0, sh = 0;
  scaledSize(w, h, heightMultiplier, &sw, &sh);
  // Also catches a size that could not be read, since w and h then stay 0, and keeps the divisions
  // below from dividing by zero.
  if (sw <= 0 || sh <= 0) return false;
  glStencilFunc(right ? GL_NOTEQUAL : GL_EQUAL, 0, ~0u);
  setProjection(width, height);
  const double f = std::min(width / sw, height / sh);
  if (!loadImageIntoTexture(image)) return false;
  drawQuad(width, height, sw, sh, f, f, inverted);
  return true;
}

// A null right image is allowed: the left eye is drawn and the right eye's lines stay cleared. An
// oversized picture raises the alert but is still drawn.
bool OpenGLPlayerPassiveInterlaced3D::drawUtility(Image* left, Image* right) {
  if (!beginDrawCycle()) return false;
  int W = 0, H = 0;
  std::uint32_t lw = 0, lh = 0, rw = 0, rh = 0;
  ColorSpace lc{}, rc{};
  BitDepth ld{}, rd{};
  unsigned int maximum = 0;
  double wf = 0, hf = 0;
  if (!getWindowDimensions(&W, &H) || left == nullptr || !left->getWidth(&lw) ||
      !left->getHeight(&lh) || !left->getColorSpace(&lc) || !left->getBitDepth(&ld))
    return failDraw();
  // Both eyes must agree in size, colour space and depth; this also lets the second upload reuse
  // the first one's texture.
  if (right != nullptr &&
      (!right->getWidth(&rw) || !right->getHeight(&rh) || !right->getColorSpace(&rc) ||
       !right->getBitDepth(&rd) || rw != lw || rh != lh || rc != lc || rd != ld))
    return failDraw();
  if (!getMaxTextureSize(&maximum) || !getScaleFactors(&wf, &hf)) return failDraw();
  if (maximum < lw || maximum < lh || (right != nullptr && (maximum < rw || maximum < rh))) {
    unsigned int side = lw > maximum ? lw : lh > maximum ? lh : 0;
    if (side == 0) side = rw > maximum ? rw : rh;
    warnAboutTextureSize(maximum, side);
  }
  if (!beginStencilledDraw(W, H)) return failDraw();
  if (!drawEye(left, W, H, 1.0, left->isInverted(), false)) return failDraw();
  // An error left by the first eye drops only the second.
  if (right != nullptr && glGetError() == GL_NO_ERROR) {
    if (!drawEye(right, W, H, 1.0, right->isInverted(), true)) return failDraw();
  }
  endStencilledDraw();
  return true;
}

bool OpenGLPlayerPassiveInterlaced3D::beginStencilledDraw(int width, int height) {
  StipplePattern pattern;
  if (!choosePattern(&pattern)) return false;
  writeStencilMask(width, height, pattern);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDrawBuffer(GL_BACK);
  glClear(GL_COLOR_BUFFER_BIT);
  // The mask was written with replace, and without this change drawing the left eye would
  // overwrite the stencil that the right eye is tested against.
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glEnable(GL_STENCIL_TEST);
  return true;
}

void OpenGLPlayerPassiveInterlaced3D::endStencilledDraw() {
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_TEXTURE_2D);
  endDrawCycle();
}

// readOverUnderHalves rejects a null image, so the later uses of image need no check.
bool OpenGLPlayerPassiveInterlaced3D::drawOverUnderUtility(Image* image) {
  if (!beginDrawCycle()) return false;
  OverUnderHalves h;
  if (!readOverUnderHalves(image, &h)) return failDraw();
  const int W = h.windowWidth, H = h.windowHeight;
  if (!beginStencilledDraw(W, H)) return failDraw();
  const bool inverted = image->isInverted();
  // The left eye is the half from row H/2 on; the right eye the first half.
  if (!halfImage_.setThin(h.second, h.width, h.half, h.colorSpace, h.depth, h.additional) ||
      !drawEye(&halfImage_, W, H, 2.0, inverted, false))
    return failDraw();
  if (glGetError() == GL_NO_ERROR) {
    // halfImage_ serves both eyes, so it may be pointed at the other half only after the first eye
    // has been uploaded and drawn.
    if (!halfImage_.setThin(h.first, h.width, h.half, h.colorSpace, h.depth, h.additional) ||
        !drawEye(&halfImage_, W, H, 2.0, inverted, true))
      return failDraw();
  }
  endStencilledDraw();
  return true;
}

// The record made by getProtectedOSInitArgs lives only until createPlayer returns, and a player
// whose init failed comes back as null.
#define QB_PASSIVE_3D_FACTORIES(Class)                                                         \
  std::unique_ptr<Class> Class::Create(OpenGLPlayerOSInitArgs_SpecificLocation* args, int a,   \
                                       int b, int c, int d) {                                  \
    return createPlayer<Class>(getProtectedOSInitArgs(),                                       \
                               [&](auto* r) { return new Class(args, r, a, b, c, d); });       \
  }                                                                                            \
  std::unique_ptr<Class> Class::Create(OpenGLPlayerOSInitArgs_Prepackaged* args,               \
                                       OpenGLWindowPlacementOptions placement) {               \
    return createPlayer<Class>(getProtectedOSInitArgs(placement),                              \
                               [&](auto* r) { return new Class(args, r, placement); });        \
  }                                                                                            \
  std::unique_ptr<Class> Class::Create(OpenGLPlayerOSInitArgs_InSuppliedWindow* args) {        \
    return createPlayer<Class>(getProtectedOSInitArgs(),                                       \
                               [&](auto* r) { return new Class(args, r); });                   \
  }

QB_PASSIVE_3D_FACTORIES(OpenGLPlayerPassiveInterlacedHorizontal3D)
QB_PASSIVE_3D_FACTORIES(OpenGLPlayerPassiveInterlacedVertical3D)

#undef QB_PASSIVE_3D_FACTORIES

}  // namespace qb::display
