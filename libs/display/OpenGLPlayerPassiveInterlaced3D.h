#pragma once
// Passive interlaced 3D players: both eyes go into one back buffer through a stencil mask
// written with a polygon stipple, the left eye on every other row (or column) and the right
// eye on the ones between. The mask's phase follows the window's place on its display, so
// each eye stays on its own physical rows (or columns) wherever the window is moved.

#include <cstdint>
#include <memory>

#include "libs/display/OpenGLPlayer.h"

namespace qb::display {

enum OpenGLPlayerPassiveInterlaced3DOrientation : int {
  kInterlaceRows = 0,     // horizontal lines
  kInterlaceColumns = 1,  // vertical lines
};

// 32 × 32 stipple patterns, four bytes a row, row 0 the bottom row of the window.
enum class StipplePattern { TopFields, BottomFields, LeftFields, RightFields };
const std::uint8_t* stipplePatternBytes(StipplePattern pattern);

class OpenGLPlayerPassiveInterlaced3D : public OpenGLPlayer {
 public:
  // Exchange the eyes of every passive 3D player on the main (or the second) display.
  static bool swapEyesOfPlayersOnPrimaryMonitor;
  static bool swapEyesOfPlayersOnSecondaryMonitor;

  static std::unique_ptr<OpenGLPlayerOSInitArgsProtected> getProtectedOSInitArgs();
  static std::unique_ptr<OpenGLPlayerOSInitArgsProtected> getProtectedOSInitArgs(
      OpenGLWindowPlacementOptions placement);

  // The pattern the next draw uses, from the window's place and the swap flags.
  bool choosePattern(StipplePattern* pattern);

 protected:
  template <typename... Args>
  explicit OpenGLPlayerPassiveInterlaced3D(OpenGLPlayerPassiveInterlaced3DOrientation orientation,
                                           Args&&... args)
      : OpenGLPlayer(std::forward<Args>(args)...), orientation_(orientation) {}

  bool drawUtility(Image* left, Image* right);
  bool drawOverUnderUtility(Image* image);

 private:
  bool failDraw();
  void writeStencilMask(int width, int height, StipplePattern pattern);
  // The stencil of the chosen pattern and the GL state both eyes are drawn in; false when no
  // pattern can be chosen.
  bool beginStencilledDraw(int width, int height);
  // Leaves that state and ends the draw cycle.
  void endStencilledDraw();
  bool drawEye(Image* image, int width, int height, double heightMultiplier, bool inverted,
               bool right);

  OpenGLPlayerPassiveInterlaced3DOrientation orientation_;
  // The halves of an over/under frame; one per player so that players on different threads
  // never share it.
  Image halfImage_;
};

class OpenGLPlayerPassiveInterlacedHorizontal3D : public OpenGLPlayerPassiveInterlaced3D {
 public:
  static std::unique_ptr<OpenGLPlayerPassiveInterlacedHorizontal3D> Create(
      OpenGLPlayerOSInitArgs_SpecificLocation* args, int a, int b, int c, int d);
  static std::unique_ptr<OpenGLPlayerPassiveInterlacedHorizontal3D> Create(
      OpenGLPlayerOSInitArgs_Prepackaged* args, OpenGLWindowPlacementOptions placement);
  static std::unique_ptr<OpenGLPlayerPassiveInterlacedHorizontal3D> Create(
      OpenGLPlayerOSInitArgs_InSuppliedWindow* args);

  bool draw(Image* left, Image* right) override { return drawUtility(left, right); }
  bool drawOverUnder(Image* image) override { return drawOverUnderUtility(image); }
  int getPlayerType() override { return 3; }

 private:
  template <typename... Args>
  explicit OpenGLPlayerPassiveInterlacedHorizontal3D(Args&&... args)
      : OpenGLPlayerPassiveInterlaced3D(kInterlaceRows, std::forward<Args>(args)...) {}
};

class OpenGLPlayerPassiveInterlacedVertical3D : public OpenGLPlayerPassiveInterlaced3D {
 public:
  static std::unique_ptr<OpenGLPlayerPassiveInterlacedVertical3D> Create(
      OpenGLPlayerOSInitArgs_SpecificLocation* args, int a, int b, int c, int d);
  static std::unique_ptr<OpenGLPlayerPassiveInterlacedVertical3D> Create(
      OpenGLPlayerOSInitArgs_Prepackaged* args, OpenGLWindowPlacementOptions placement);
  static std::unique_ptr<OpenGLPlayerPassiveInterlacedVertical3D> Create(
      OpenGLPlayerOSInitArgs_InSuppliedWindow* args);

  bool draw(Image* left, Image* right) override { return drawUtility(left, right); }
  bool drawOverUnder(Image* image) override { return drawOverUnderUtility(image); }
  int getPlayerType() override { return 4; }

 private:
  template <typename... Args>
  explicit OpenGLPlayerPassiveInterlacedVertical3D(Args&&... args)
      : OpenGLPlayerPassiveInterlaced3D(kInterlaceColumns, std::forward<Args>(args)...) {}
};

}  // namespace qb::display
