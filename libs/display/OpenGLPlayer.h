#pragma once
// Base of the OpenGL video players: owns one OpenGLWindow, checks the OpenGL implementation
// at creation and gives the draws their cycle (context, viewport, present), the upload of an
// Image into one reusable texture, the fitting of a picture into the window, the one-time
// texture-size alert, scale factors, an enable switch, a timer event and frame counters.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "libs/display/Image.h"
#include "libs/display/OpenGLWindow.h"

namespace qb::display {

class OpenGLPlayer {
 public:
  // Exchange the eyes of a passive 3D player.
  bool swapEyes = false;

  virtual ~OpenGLPlayer();

  virtual bool draw(Image* left, Image* right) = 0;
  virtual bool drawOverUnder(Image*) { return false; }
  virtual int getPlayerType() = 0;
  virtual bool clear();
  virtual bool getImageVisualizationDimensions(int imageWidth, int imageHeight, int* width,
                                               int* height);
  virtual bool setScaleFactors(double width, double height);
  virtual bool getScaleFactors(double* width, double* height);
  virtual void enable(bool on);
  virtual bool isEnabled();
  virtual bool setTextureWarningHasBeenShown(bool shown);
  virtual bool getTextureWarningHasBeenShown();
  virtual bool swapBuffersAutomaticallyDuringDraw(bool on);
  virtual bool swapsBuffersAutomaticallyDuringDraw();
  virtual bool isValid();
  virtual bool showWindow();
  virtual bool hideWindow();
  virtual bool maximizeWindow();
  virtual bool minimizeWindow();
  virtual bool setWindowPos(int a, int b, int c, int d);
  virtual bool getWindowDimensions(int* width, int* height);
  virtual bool getWindowRect(OpenGLWindowRect* rect);
  virtual bool useDefaultCursor(bool on);
  virtual bool isInitialized();
  virtual bool isQuadbuffered();
  virtual bool getMaxTextureSize(unsigned int* size);
  // A window point (origin bottom left) to the letterboxed picture, 0..1 from its left and
  // top edges.
  virtual bool windowPointToNormalizedImagePoint(double x, double y, unsigned int imageWidth,
                                                 unsigned int imageHeight, double ratio,
                                                 double* outX, double* outY);
  virtual bool startTimer(double interval);
  virtual bool killTimer();
  virtual bool waitOnTimer();
  virtual bool signalTimer();
  virtual bool getFrameDelta(unsigned long* delta);
  virtual bool incrementFrameDelta();
  virtual bool zeroOutFrameDelta();
  virtual bool setWindowPos(const OpenGLScreenRect* rect);

  // A drawing context for the calling thread, after deleteContext on the old one.
  bool createContext();
  bool deleteContext();
  bool swapBuffers();
  OpenGLWindow& window() { return window_; }

  static bool initializeStaticMembers();
  static bool killStaticMembers();
  static bool startGlobalTimer(double interval);
  static bool killGlobalTimer();
  static bool waitOnGlobalTimer();
  static bool signalGlobalTimer();
  static bool getGlobalFrameDelta(unsigned long* delta);
  static bool incrementGlobalFrameDelta();
  static bool zeroOutGlobalFrameDelta();
  static bool getNumberOfDisplays(unsigned int* count);

 protected:
  // The factory pattern of every player: build the record, make the player, keep it only
  // when it initialised.
  template <typename Player, typename Make>
  static std::unique_ptr<Player> createPlayer(
      std::unique_ptr<OpenGLPlayerOSInitArgsProtected> record, Make&& make) {
    if (!record) return nullptr;
    std::unique_ptr<Player> player(make(record.get()));
    if (!player->isInitialized()) return nullptr;
    return player;
  }

  OpenGLPlayer(OpenGLPlayerOSInitArgs_SpecificLocation* args,
               OpenGLPlayerOSInitArgsProtected* format, int a, int b, int c, int d);
  OpenGLPlayer(OpenGLPlayerOSInitArgs_Prepackaged* args, OpenGLPlayerOSInitArgsProtected* format,
               OpenGLWindowPlacementOptions placement);
  OpenGLPlayer(OpenGLPlayerOSInitArgs_InSuppliedWindow* args,
               OpenGLPlayerOSInitArgsProtected* format);

  bool init(OpenGLPlayerOSInitArgsProtected* format);
  bool releaseContextAssets();
  bool beginDrawCycle();
  bool endDrawCycle();
  bool showErrorBox(const char* message, const char* title);
  bool loadImageIntoTexture(Image* image);

  // Shows the texture-size alert once when `side` exceeds the maximum.
  void warnAboutTextureSize(unsigned int maximum, unsigned int side);
  // The two halves of an over/under image and the window they are drawn into. Warns when a
  // half, which is what gets uploaded, exceeds the texture size; false when anything cannot
  // be read.
  struct OverUnderHalves {
    int windowWidth = 0, windowHeight = 0;
    std::uint32_t width = 0, half = 0, additional = 0;
    ColorSpace colorSpace{};
    BitDepth depth{};
    std::uint8_t* first = nullptr;
    std::uint8_t* second = nullptr;
  };
  bool readOverUnderHalves(Image* image, OverUnderHalves* halves);
  // Scaled size of a picture: size × factor + 0.5, truncated.
  void scaledSize(std::uint32_t width, std::uint32_t height, double heightFactorMultiplier,
                  double* scaledWidth, double* scaledHeight) const;
  // Projection 0..W by 0..H and identity model-view.
  static void setProjection(int width, int height);
  // The textured quad of a scaledWidth × fx by scaledHeight × fy picture, centred.
  static void drawQuad(int width, int height, double scaledWidth, double scaledHeight,
                       double fx, double fy, bool inverted);

  bool initialized_ = false;
  OpenGLWindow window_;
  std::int32_t viewportWidth_ = 0, viewportHeight_ = 0;
  unsigned int texture_ = 0;
  std::uint32_t textureWidth_ = 0, textureHeight_ = 0;
  ColorSpace textureColorSpace_{};
  BitDepth textureBitDepth_{};
  double widthScaleFactor_ = 1.0, heightScaleFactor_ = 1.0;
  unsigned int pixelBuffer_ = 0;
  bool pixelBuffersSupported_ = false;
  bool quadBuffered_ = false;
  std::uint32_t maxTextureSize_ = 0;
  std::int32_t frameDelta_ = 0;
  bool textureWarningShown_ = false;
  bool enabled_ = true;
  bool swapDuringDraw_ = true;
  bool counted_ = false;

  std::mutex timerMutex_;
  std::condition_variable timerCondition_;
  std::int32_t timerSignalled_ = 0;
  std::mutex frameDeltaMutex_;
};

}  // namespace qb::display
