#pragma once
// The drawing surface of the display library: one OpenGL context on a borderless window of
// its own, on a full-screen window, or in a view the application already has. It draws into
// whatever the GL surface layer's back end gives it and never sees the window system itself.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/gl/GLSurface.h"

namespace qb::display {

// A window at a specific place; the optional parent is a platform window reference.
struct OpenGLPlayerOSInitArgs_SpecificLocation {
  void* parentWindow = nullptr;
};

// Full screen on a display chosen by placement; the record only has to be present.
struct OpenGLPlayerOSInitArgs_Prepackaged {};

// The caller's window (its content is drawn into) or view: exactly one of the two.
struct OpenGLPlayerOSInitArgs_InSuppliedWindow {
  void* window = nullptr;
  void* view = nullptr;
};

// The pixel format a player (or the timeline) asks for, and the display of a full-screen
// window.
struct OpenGLPlayerOSInitArgsProtected {
  std::uint32_t requiredMajorVersion = 1;
  std::int32_t requiredMinorVersion = 2;
  std::optional<qb::platform::GLSurfaceFormat> pixelFormat;
  bool fullScreen = false;
  std::uint32_t display = 0;  // display index, 0 = main
};

enum OpenGLWindowPlacementOptions : int {
  kOpenGLWindowPlacementWindow = 0,
  kOpenGLWindowPlacementFullScreenMain = 1,
  kOpenGLWindowPlacementFullScreenSecond = 2,
};

// Global desktop rectangle, origin at the top left of the main display, y down.
struct OpenGLWindowRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// A window frame in screen coordinates with the origin at the bottom left of the main
// display, y up.
struct OpenGLScreenRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// Pixel-format records: double buffered, with an 8-bit stencil buffer for the 3D players;
// with a placement, full screen on its display (none for placement 2 with fewer than two
// displays, or for another placement).
std::unique_ptr<OpenGLPlayerOSInitArgsProtected> makeProtectedOSInitArgs(bool stencil);
std::unique_ptr<OpenGLPlayerOSInitArgsProtected> makeProtectedOSInitArgs(
    bool stencil, OpenGLWindowPlacementOptions placement);

class OpenGLWindow {
 public:
  // The rectangle in bottom-left screen coordinates: x = b, y = a, width d - b, height c - a.
  OpenGLWindow(OpenGLPlayerOSInitArgs_SpecificLocation* args,
               OpenGLPlayerOSInitArgsProtected* format, int a, int b, int c, int d);
  OpenGLWindow(OpenGLPlayerOSInitArgs_Prepackaged* args, OpenGLPlayerOSInitArgsProtected* format,
               OpenGLWindowPlacementOptions placement);
  OpenGLWindow(OpenGLPlayerOSInitArgs_InSuppliedWindow* args,
               OpenGLPlayerOSInitArgsProtected* format);
  OpenGLWindow(const OpenGLWindow&) = delete;
  OpenGLWindow& operator=(const OpenGLWindow&) = delete;
  ~OpenGLWindow();

  bool isValid() const { return valid_; }

  bool setContext();
  bool restoreOldContext();
  bool createContext();
  bool deleteContext();
  bool updateContext();
  bool swapBuffers();

  bool getSize(int* width, int* height);
  bool getWindowRect(OpenGLWindowRect* rect);
  bool setWindowPos(const OpenGLScreenRect* rect);
  bool setWindowPos(int a, int b, int c, int d);
  bool showWindow();
  bool hideWindow();
  bool minimizeWindow();
  bool maximizeWindow();
  bool useDefaultCursor(bool);
  bool showErrorBox(const char* message, const char* title);

  static bool getPrimaryMonitorRect(OpenGLWindowRect* rect);
  static bool getSecondaryMonitorRect(OpenGLWindowRect* rect);
  static bool getNumberOfDisplays(unsigned int* count);

 private:
  bool hasContext();

  bool ownsWindow_ = false;
  OpenGLWindowPlacementOptions placement_ = kOpenGLWindowPlacementWindow;
  std::mutex mutex_;
  bool valid_ = false;
  std::unique_ptr<qb::platform::GLSurface> surface_;
  std::unique_ptr<qb::platform::GLContext> context_;
  std::unique_ptr<qb::platform::GLCurrent> savedContext_;
  std::optional<qb::platform::GLSurfaceFormat> pixelFormat_;
  bool fullScreen_ = false;
  std::uint32_t display_ = 0;
};

}  // namespace qb::display
