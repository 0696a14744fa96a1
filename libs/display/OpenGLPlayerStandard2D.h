#pragma once
// The 2D players: one picture per draw, letterboxed into the window (type 1), or, with an
// explicit codec display setting fixed at creation, letterboxed or filling the window
// (type 2). Either can show one half of an over/under frame.

#include <memory>

#include "libs/display/OpenGLPlayer.h"

namespace qb::display {

enum OpenGLPlayerOverUnderImageDrawType : int {
  kOverUnderFirstHalf = 0,   // the first H/2 rows in memory
  kOverUnderSecondHalf = 1,  // the H/2 rows from row H/2 on
};

class OpenGLPlayerStandard2D : public OpenGLPlayer {
 public:
  static std::unique_ptr<OpenGLPlayerStandard2D> Create(
      OpenGLPlayerOSInitArgs_SpecificLocation* args, int a, int b, int c, int d);
  static std::unique_ptr<OpenGLPlayerStandard2D> Create(OpenGLPlayerOSInitArgs_Prepackaged* args,
                                                        OpenGLWindowPlacementOptions placement);
  static std::unique_ptr<OpenGLPlayerStandard2D> Create(
      OpenGLPlayerOSInitArgs_InSuppliedWindow* args);

  bool draw(Image* left, Image* right) override;
  int getPlayerType() override { return 1; }
  using OpenGLPlayer::drawOverUnder;
  virtual bool drawOverUnder(Image* image, OpenGLPlayerOverUnderImageDrawType type);

 protected:
  template <typename... Args>
  explicit OpenGLPlayerStandard2D(Args&&... args) : OpenGLPlayer(std::forward<Args>(args)...) {}

  bool drawImage(Image* left, bool letterbox);
  bool drawHalf(Image* image, OpenGLPlayerOverUnderImageDrawType type, bool letterbox);
  bool failDraw();

  // The half of an over/under frame; one per player so that players on different threads
  // never share it.
  Image halfImage_;
};

class OpenGLPlayerStandard2DExplicitCodecSetting : public OpenGLPlayerStandard2D {
 public:
  static std::unique_ptr<OpenGLPlayerStandard2DExplicitCodecSetting> Create(
      OpenGLPlayerOSInitArgs_SpecificLocation* args, int a, int b, int c, int d, int setting);
  static std::unique_ptr<OpenGLPlayerStandard2DExplicitCodecSetting> Create(
      OpenGLPlayerOSInitArgs_Prepackaged* args, OpenGLWindowPlacementOptions placement,
      int setting);
  static std::unique_ptr<OpenGLPlayerStandard2DExplicitCodecSetting> Create(
      OpenGLPlayerOSInitArgs_InSuppliedWindow* args, int setting);

  bool draw(Image* left, Image* right) override;
  int getPlayerType() override { return 2; }
  bool getImageVisualizationDimensions(int imageWidth, int imageHeight, int* width,
                                       int* height) override;
  using OpenGLPlayerStandard2D::drawOverUnder;
  bool drawOverUnder(Image* image, OpenGLPlayerOverUnderImageDrawType type) override;
  virtual int getExplicitCodecSettings() { return explicitCodecSetting_; }
  virtual bool setLetterbox(bool on);

  // Valid: after clearing bit 30, exactly one bit among bits 16 to 29.
  static bool isValidExplicitCodecSetting(int setting);

 protected:
  template <typename... Args>
  explicit OpenGLPlayerStandard2DExplicitCodecSetting(int setting, Args&&... args)
      : OpenGLPlayerStandard2D(std::forward<Args>(args)...) {
    if (!parseAndValidateExplicitCodecSettingsArg(setting)) initialized_ = false;
  }
  bool parseAndValidateExplicitCodecSettingsArg(int setting);
  bool drawNonletterboxed(Image* left) { return drawImage(left, false); }
  bool drawOverUnderNonletterboxed(Image* image, OpenGLPlayerOverUnderImageDrawType type) {
    return drawHalf(image, type, false);
  }

  std::int32_t explicitCodecSetting_ = 0;
  bool letterbox_ = true;
};

}  // namespace qb::display
