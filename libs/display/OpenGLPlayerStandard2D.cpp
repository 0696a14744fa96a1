/*
 * Draws one picture, or one half of an over/under frame, as a textured quad in the back buffer,
 * either letterboxed or stretched over the window. Both drawing paths begin the draw cycle, read
 * the sizes, clear, load a texture, draw the quad and end the cycle; a failure in between leaves
 * through failDraw. The explicit-codec player adds a setting checked at construction and a switch
 * between the two fits.
 */
#include "libs/display/OpenGLPlayerStandard2D.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace qb::display {

std::unique_ptr<OpenGLPlayerStandard2D> OpenGLPlayerStandard2D::Create(
    OpenGLPlayerOSInitArgs_SpecificLocation* args, int a, int b, int c, int d) {
  // The constructor is protected, so std::make_unique could not call it, but a lambda inside a
  // member function can. The false asks for no stencil bits.
  return createPlayer<OpenGLPlayerStandard2D>(makeProtectedOSInitArgs(false), [&](auto* r) {
    return new OpenGLPlayerStandard2D(args, r, a, b, c, d);
  });
}

std::unique_ptr<OpenGLPlayerStandard2D> OpenGLPlayerStandard2D::Create(
    OpenGLPlayerOSInitArgs_Prepackaged* args, OpenGLWindowPlacementOptions placement) {
  // The record is null for the second display when there are fewer than two screens; for window
  // placement it lacks fullScreen, which the full-screen OpenGLWindow constructor refuses.
  return createPlayer<OpenGLPlayerStandard2D>(
      makeProtectedOSInitArgs(false, placement),
      [&](auto* r) { return new OpenGLPlayerStandard2D(args, r, placement); });
}

std::unique_ptr<OpenGLPlayerStandard2D> OpenGLPlayerStandard2D::Create(
    OpenGLPlayerOSInitArgs_InSuppliedWindow* args) {
  return createPlayer<OpenGLPlayerStandard2D>(
      makeProtectedOSInitArgs(false), [&](auto* r) { return new OpenGLPlayerStandard2D(args, r); });
}

// The exit for a draw that fails once its cycle has begun. glDisable acts on the current context,
// so it has to come before the previous context is restored.
bool OpenGLPlayerStandard2D::failDraw() {
  glDisable(GL_TEXTURE_2D);
  window_.restoreOldContext();
  return false;
}

bool OpenGLPlayerStandard2D::draw(Image* left, Image*) { return drawImage(left, true); }

bool OpenGLPlayerStandard2D::drawImage(Image* left, bool letterbox) {
  if (!beginDrawCycle()) return false;
  int W = 0, H = 0;
  std::uint32_t width = 0, height = 0;
  ColorSpace colorSpace{};
  BitDepth depth{};
  unsigned int maximum = 0;
  double wf = 0, hf = 0;
  if (!getWindowDimensions(&W, &H) || left == nullptr || !left->getWidth(&width) ||
      !left->getHeight(&height) || !left->getColorSpace(&colorSpace) ||
      !left->getBitDepth(&depth) || !getMaxTextureSize(&maximum) || !getScaleFactors(&wf, &hf))
    return failDraw();
  if (maximum < width || maximum < height) warnAboutTextureSize(maximum, width > maximum ? width : height);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  double sw = 0, sh = 0;
  scaledSize(width, height, 1.0, &sw, &sh);
  if (sw <= 0 || sh <= 0) return failDraw();
  glDrawBuffer(GL_BACK_LEFT);
  glClear(GL_COLOR_BUFFER_BIT);
  setProjection(W, H);
  // Each factor stretches the picture to the window along one axis; the smaller one used for both
  // keeps its shape. With a 1920 × 1080 window and a scaled size of 1440 × 1080, fx is 1.33 and fy
  // is 1, so letterboxing takes 1 and leaves 480 columns uncovered.
  double fx = W / sw, fy = H / sh;
  if (letterbox) fx = fy = std::min(fx, fy);
  if (!loadImageIntoTexture(left)) return failDraw();
  drawQuad(W, H, sw, sh, fx, fy, left->isInverted());
  glDisable(GL_TEXTURE_2D);
  endDrawCycle();
  return true;
}

bool OpenGLPlayerStandard2D::drawOverUnder(Image* image, OpenGLPlayerOverUnderImageDrawType type) {
  return drawHalf(image, type, true);
}

bool OpenGLPlayerStandard2D::drawHalf(Image* image, OpenGLPlayerOverUnderImageDrawType type,
                                      bool letterbox) {
  if (!beginDrawCycle()) return false;
  OverUnderHalves h;
  if (!readOverUnderHalves(image, &h)) return failDraw();
  const int W = h.windowWidth, H = h.windowHeight;
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  double sw = 0, sh = 0;
  scaledSize(h.width, h.half, 2.0, &sw, &sh);
  glDrawBuffer(GL_BACK_LEFT);
  glClear(GL_COLOR_BUFFER_BIT);
  if (sw <= 0 || sh <= 0) return failDraw();
  setProjection(W, H);
  double fx = W / sw, fy = H / sh;
  if (letterbox) fx = fy = std::min(fx, fy);
  // The enum is int-backed, so another value can arrive; it is refused rather than taken for the
  // first half.
  if (type != kOverUnderFirstHalf && type != kOverUnderSecondHalf) return failDraw();
  std::uint8_t* start = type == kOverUnderSecondHalf ? h.second : h.first;
  // halfImage_ describes the chosen rows as a picture of full width and half height, which the
  // usual texture loading can take. setThin isn't given the row order, so isInverted is asked of
  // the whole frame.
  if (!halfImage_.setThin(start, h.width, h.half, h.colorSpace, h.depth, h.additional) ||
      !loadImageIntoTexture(&halfImage_))
    return failDraw();
  drawQuad(W, H, sw, sh, fx, fy, image->isInverted());
  glDisable(GL_TEXTURE_2D);
  endDrawCycle();
  return true;
}

// ---- explicit codec setting -------------------------------------------------------------

bool OpenGLPlayerStandard2DExplicitCodecSetting::isValidExplicitCodecSetting(int setting) {
  // Bit 30 is ignored: 0x40010000 is judged as 0x00010000 and passes. 0x00030000 fails because v &
  // (v - 1) leaves 0x00020000. As an unsigned value, bit 31 alone is a large number and fails the
  // upper bound.
  const std::uint32_t v = static_cast<std::uint32_t>(setting) & ~(std::uint32_t{1} << 30);
  if (v == 0 || (v & (v - 1)) != 0) return false;  // exactly one bit
  return v >= (std::uint32_t{1} << 16) && v <= (std::uint32_t{1} << 29);
}

bool OpenGLPlayerStandard2DExplicitCodecSetting::parseAndValidateExplicitCodecSettingsArg(
    int setting) {
  if (!isValidExplicitCodecSetting(setting)) return false;
  // Stored as given, bit 30 included. A refused setting leaves the field at 0, and the constructor
  // clears initialized_.
  explicitCodecSetting_ = setting;
  return true;
}

std::unique_ptr<OpenGLPlayerStandard2DExplicitCodecSetting>
OpenGLPlayerStandard2DExplicitCodecSetting::Create(OpenGLPlayerOSInitArgs_SpecificLocation* args,
                                                   int a, int b, int c, int d, int setting) {
  return createPlayer<OpenGLPlayerStandard2DExplicitCodecSetting>(
      makeProtectedOSInitArgs(false), [&](auto* r) {
        return new OpenGLPlayerStandard2DExplicitCodecSetting(setting, args, r, a, b, c, d);
      });
}

std::unique_ptr<OpenGLPlayerStandard2DExplicitCodecSetting>
OpenGLPlayerStandard2DExplicitCodecSetting::Create(OpenGLPlayerOSInitArgs_Prepackaged* args,
                                                   OpenGLWindowPlacementOptions placement,
                                                   int setting) {
  return createPlayer<OpenGLPlayerStandard2DExplicitCodecSetting>(
      makeProtectedOSInitArgs(false, placement), [&](auto* r) {
        return new OpenGLPlayerStandard2DExplicitCodecSetting(setting, args, r, placement);
      });
}

std::unique_ptr<OpenGLPlayerStandard2DExplicitCodecSetting>
OpenGLPlayerStandard2DExplicitCodecSetting::Create(OpenGLPlayerOSInitArgs_InSuppliedWindow* args,
                                                   int setting) {
  return createPlayer<OpenGLPlayerStandard2DExplicitCodecSetting>(
      makeProtectedOSInitArgs(false), [&](auto* r) {
        return new OpenGLPlayerStandard2DExplicitCodecSetting(setting, args, r);
      });
}

bool OpenGLPlayerStandard2DExplicitCodecSetting::draw(Image* left, Image*) {
  return letterbox_ ? drawImage(left, true) : drawNonletterboxed(left);
}

bool OpenGLPlayerStandard2DExplicitCodecSetting::drawOverUnder(
    Image* image, OpenGLPlayerOverUnderImageDrawType type) {
  return letterbox_ ? drawHalf(image, type, true) : drawOverUnderNonletterboxed(image, type);
}

bool OpenGLPlayerStandard2DExplicitCodecSetting::setLetterbox(bool on) {
  letterbox_ = on;
  return true;
}

bool OpenGLPlayerStandard2DExplicitCodecSetting::getImageVisualizationDimensions(
    int imageWidth, int imageHeight, int* width, int* height) {
  if (!initialized_ || imageWidth <= 0 || imageHeight <= 0 || width == nullptr ||
      height == nullptr)
    return false;
  if (letterbox_)
    return OpenGLPlayer::getImageVisualizationDimensions(imageWidth, imageHeight, width, height);
  // Without letterboxing the picture fills the window whatever its shape, so the image size is
  // only checked for being positive.
  return getWindowDimensions(width, height);
}

}  // namespace qb::display
