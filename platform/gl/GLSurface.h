#pragma once
// The GL surface layer: drawables (a window of our own, a full-screen window, a caller's
// view, or an offscreen buffer) with OpenGL compatibility-profile contexts, and the displays
// they sit on. A back end provides them: the EGL offscreen one by default (tests, programs
// without a display), the Qt one once the application installs it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qb::platform {

// A rectangle of the global desktop in device pixels, origin at the top left of the main
// display, y growing downwards.
struct GLRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool intersects(const GLRect& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

// What a drawable must offer.
struct GLSurfaceFormat {
  bool doubleBuffer = true;
  int colorBits = 24;
  int stencilBits = 0;
  bool stereo = false;      // quad-buffered stereo; reported absent where not offered
  bool fullScreen = false;
  int screen = 0;           // display index for full screen (0 = main display)
};

// An OpenGL context bound to one drawable.
class GLContext {
 public:
  virtual ~GLContext() = default;
  virtual bool makeCurrent() = 0;
  // Presents the back buffer, whether or not the context is current on the calling thread
  // (players flush after letting it go); the thread's current context is left as it was.
  virtual bool swapBuffers() = 0;
  // The drawable changed size or place.
  virtual void update() {}
};

// A drawable.
class GLSurface {
 public:
  virtual ~GLSurface() = default;
  // A new context on this drawable for the calling thread; null on failure.
  virtual std::unique_ptr<GLContext> createContext() = 0;
  // Drawable size in device pixels.
  virtual bool size(int* width, int* height) = 0;
  // Where the drawable lies on the desktop.
  virtual bool rect(GLRect* rect) = 0;
  // Move and resize a window of our own; false for a caller's view or full screen.
  virtual bool setRect(const GLRect& rect) = 0;
  virtual bool show() = 0;
  virtual bool hide() = 0;
  virtual bool minimize() = 0;
  virtual bool restore() = 0;
};

// The context and drawable current on a thread, to be made current again later.
class GLCurrent {
 public:
  virtual ~GLCurrent() = default;
  virtual void restore() = 0;
};

class GLBackend {
 public:
  virtual ~GLBackend() = default;
  // A borderless window at `rect`; `parent` is an optional platform window.
  virtual std::unique_ptr<GLSurface> createWindow(const GLRect& rect,
                                                  const GLSurfaceFormat& format,
                                                  void* parent) = 0;
  // A window covering display `format.screen`.
  virtual std::unique_ptr<GLSurface> createFullScreen(const GLSurfaceFormat& format) = 0;
  // The caller's view (a platform window or view reference).
  virtual std::unique_ptr<GLSurface> createInView(void* view, const GLSurfaceFormat& format) = 0;
  // Active displays, the main one first.
  virtual std::vector<GLRect> screens() = 0;
  virtual std::unique_ptr<GLCurrent> saveCurrent() = 0;
};

// The installed back end, or the EGL offscreen one when none was installed.
GLBackend& glBackend();
// Installs a back end (the caller keeps it alive); null goes back to the EGL one.
void installGLBackend(GLBackend* backend);

// Alerts raised by libraries: the application installs a hook (a dialog); without one the
// alert is written to standard error. The hook returns when the user has dismissed it.
using AlertHook = std::function<bool(const std::string& message, const std::string& title)>;
void setAlertHook(AlertHook hook);
bool showAlert(const std::string& message, const std::string& title);

// True when an OpenGL version string ("2.1 Mesa 22.3.6", "4.5 (Compatibility Profile) ...")
// names at least major.minor.
bool glVersionAtLeast(const char* version, int major, int minor);

}  // namespace qb::platform
