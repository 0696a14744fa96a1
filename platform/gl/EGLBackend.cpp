/*
 * Gives OpenGL something to draw on without showing a window: windows, full-screen surfaces and
 * views are all EGL pbuffers on one shared display. makeSurface picks a config and builds the
 * surface, which then creates its contexts. A context keeps a plain pointer to its surface, so the
 * surface must outlive it. A change of size is only noted at first; the pbuffer is replaced in
 * follow, which contexts call from makeCurrent and update.
 */
#include "platform/gl/EGLBackend.h"

#include <epoxy/egl.h>

#include <cmath>

namespace qb::platform {

namespace {

// The process's EGL display, initialised once and kept.
EGLDisplay sharedDisplay() {
  // The static initialiser runs once even when several threads arrive together. A failure is kept
  // as well, so later calls do not try again.
  static EGLDisplay display = [] {
    EGLDisplay d = EGL_NO_DISPLAY;
    // The surfaceless platform needs no display server; the default display is tried where that
    // extension is absent or yields nothing.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
      d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d == EGL_NO_DISPLAY) return d;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
    return d;
  }();
  return display;
}

EGLConfig chooseConfig(EGLDisplay display, const GLSurfaceFormat& format) {
  // A 16-bit format asks for 5 bits a channel, a 24-bit or 32-bit one for 8. EGL treats these
  // sizes as minimums, so the config may be deeper.
  const EGLint channel = format.colorBits >= 24 ? 8 : 5;
  const EGLint attributes[] = {EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT,
                               EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                               EGL_RED_SIZE,        channel,
                               EGL_GREEN_SIZE,      channel,
                               EGL_BLUE_SIZE,       channel,
                               EGL_ALPHA_SIZE,      8,
                               EGL_STENCIL_SIZE,    format.stencilBits,
                               EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // eglChooseConfig can succeed and still match nothing, so the count is checked too.
  if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) return nullptr;
  return config;
}

// Rounds to the nearest pixel and never goes below 1: 639.5 gives 640, and 0.2 gives 1.
int pixels(double v) { return std::max(1, static_cast<int>(std::lround(v))); }

// A drawable backed by one pbuffer. mutex_ guards the rectangle, the pbuffer handle and the size
// it was made with, which follow changes together.
class EGLOffscreenSurface final : public GLSurface {
 public:
  EGLOffscreenSurface(EGLDisplay display, EGLConfig config, GLRect rect, bool owned,
                      bool movable, GLOffscreenView* view)
      : display_(display), config_(config), rect_(rect), owned_(owned), movable_(movable),
        view_(view) {}
  ~EGLOffscreenSurface() override {
    if (pbuffer_ != EGL_NO_SURFACE) eglDestroySurface(display_, pbuffer_);
  }

  // With no pbuffer yet, follow cannot return early, so this creates the first one or fails.
  bool init() { return follow(); }

  // Brings the pbuffer to the drawable's current size.
  bool follow() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (view_ != nullptr) rect_ = view_->rect;
    const int w = pixels(rect_.width), h = pixels(rect_.height);
    // Compares whole pixels, so a mere move, or a width going from 640.0 to 640.2, keeps the
    // pbuffer and its picture.
    if (pbuffer_ != EGL_NO_SURFACE && w == width_ && h == height_) return true;
    const EGLint attributes[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    // The new pbuffer is made before the old one goes, so a failure leaves the old one in use. If
    // the old one is still current somewhere, EGL puts off its destruction until it is released.
    EGLSurface next = eglCreatePbufferSurface(display_, config_, attributes);
    if (next == EGL_NO_SURFACE) return false;
    if (pbuffer_ != EGL_NO_SURFACE) eglDestroySurface(display_, pbuffer_);
    pbuffer_ = next;
    width_ = w;
    height_ = h;
    return true;
  }

  // The handle holds only until follow replaces the pbuffer, so contexts fetch it at each use
  // instead of storing it.
  EGLSurface pbuffer() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pbuffer_;
  }
  EGLDisplay display() const { return display_; }
  EGLConfig config() const { return config_; }

  std::unique_ptr<GLContext> createContext() override;

  bool size(int* width, int* height) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Answers the size wanted now, which can differ from the pbuffer's until follow next runs.
    const GLRect r = view_ != nullptr ? view_->rect : rect_;
    if (width != nullptr) *width = pixels(r.width);
    if (height != nullptr) *height = pixels(r.height);
    return true;
  }
  bool rect(GLRect* rect) override {
    std::lock_guard<std::mutex> lock(mutex_);
    *rect = view_ != nullptr ? view_->rect : rect_;
    return true;
  }
  bool setRect(const GLRect& rect) override {
    if (!movable_) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rect_ = rect;
    }
    return true;  // the pbuffer follows at the next update or make-current
  }
  // With nothing on screen to change, these four only report whether the surface is a window of
  // its own: true for windows and full screen, false for a caller's view.
  bool show() override { return owned_; }
  bool hide() override { return owned_; }
  bool minimize() override { return owned_; }
  bool restore() override { return owned_; }

 private:
  std::mutex mutex_;
  EGLDisplay display_;
  EGLConfig config_;
  EGLSurface pbuffer_ = EGL_NO_SURFACE;
  int width_ = 0, height_ = 0;
  GLRect rect_;
  bool owned_;    // a window of ours, not a caller's view
  bool movable_;  // not full screen either
  // Borrowed, and null except for surfaces made in a view. Its rectangle is read afresh at each
  // use and overrides rect_, so the view must outlive the surface.
  GLOffscreenView* view_;
};

class EGLOffscreenContext final : public GLContext {
 public:
  EGLOffscreenContext(EGLOffscreenSurface* surface, EGLContext context)
      : surface_(surface), context_(context) {}
  ~EGLOffscreenContext() override {
    // EGL only marks a current context for deletion, so it is released from this thread first.
    if (eglGetCurrentContext() == context_)
      eglMakeCurrent(surface_->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(surface_->display(), context_);
  }
  bool makeCurrent() override {
    // Following first means the context is bound to a pbuffer of the present size.
    if (!surface_->follow()) return false;
    const EGLSurface s = surface_->pbuffer();
    return eglMakeCurrent(surface_->display(), s, s, context_) == EGL_TRUE;
  }
  bool swapBuffers() override {
    // A pbuffer has nothing to present; its back buffer keeps the picture for read-back.
    eglSwapBuffers(surface_->display(), surface_->pbuffer());
    return true;
  }
  void update() override {
    // A replaced pbuffer is not picked up by a context already bound to the old one, so it is
    // bound again. If the context is not current on this thread, the next makeCurrent does that.
    if (surface_->follow() && eglGetCurrentContext() == context_) {
      const EGLSurface s = surface_->pbuffer();
      eglMakeCurrent(surface_->display(), s, s, context_);
    }
  }

 private:
  EGLOffscreenSurface* surface_;
  EGLContext context_;
};

std::unique_ptr<GLContext> EGLOffscreenSurface::createContext() {
  // The bound API is per-thread state that starts as OpenGL ES, so it is set before each creation
  // to get a desktop OpenGL context.
  if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;
  const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display_, config_, EGL_NO_CONTEXT, compatibility);
  // Where the explicit compatibility profile is refused, a context with default attributes is
  // accepted instead.
  if (context == EGL_NO_CONTEXT) context = eglCreateContext(display_, config_, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) return nullptr;
  return std::make_unique<EGLOffscreenContext>(this, context);
}

// Remembers what was current on the constructing thread. EGL bindings are per thread, so restore
// belongs on that same thread, and the saved context and surfaces must still exist by then.
class EGLSavedCurrent final : public GLCurrent {
 public:
  EGLSavedCurrent()
      : display_(eglGetCurrentDisplay()),
        draw_(eglGetCurrentSurface(EGL_DRAW)),
        read_(eglGetCurrentSurface(EGL_READ)),
        context_(eglGetCurrentContext()) {}
  void restore() override {
    if (context_ != EGL_NO_CONTEXT) {
      eglMakeCurrent(display_, draw_, read_, context_);
    } else if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
      // Nothing was current when saving, so display_ names no display; the present context is
      // released through its own.
      eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
  }

 private:
  EGLDisplay display_;
  EGLSurface draw_, read_;
  EGLContext context_;
};

}  // namespace

EGLBackend& EGLBackend::instance() {
  static EGLBackend backend;
  return backend;
}

void EGLBackend::setScreens(std::vector<GLRect> screens) {
  std::lock_guard<std::mutex> lock(mutex_);
  screens_ = std::move(screens);
}

bool EGLBackend::available() {
  const EGLDisplay display = sharedDisplay();
  // A display alone is not enough: some config must also fit the default format.
  return display != EGL_NO_DISPLAY && chooseConfig(display, GLSurfaceFormat{}) != nullptr;
}

std::vector<GLRect> EGLBackend::screens() {
  std::lock_guard<std::mutex> lock(mutex_);
  return screens_;
}

namespace {

std::unique_ptr<GLSurface> makeSurface(const GLRect& rect, const GLSurfaceFormat& format,
                                       bool owned, bool movable, GLOffscreenView* view) {
  const EGLDisplay display = sharedDisplay();
  if (display == EGL_NO_DISPLAY) return nullptr;
  EGLConfig config = chooseConfig(display, format);
  if (config == nullptr) return nullptr;
  auto surface = std::make_unique<EGLOffscreenSurface>(display, config, rect, owned, movable, view);
  // Creates the pbuffer now, so callers get either a surface ready for use or null.
  if (!surface->init()) return nullptr;
  return surface;
}

}  // namespace

std::unique_ptr<GLSurface> EGLBackend::createWindow(const GLRect& rect,
                                                    const GLSurfaceFormat& format, void*) {
  if (rect.width < 1 || rect.height < 1) return nullptr;
  return makeSurface(rect, format, true, true, nullptr);
}

std::unique_ptr<GLSurface> EGLBackend::createFullScreen(const GLSurfaceFormat& format) {
  // Works on a copy, so a setScreens call meanwhile cannot disturb the index check. With two
  // screens, 0 and 1 are valid; an empty list refuses every index.
  const std::vector<GLRect> all = screens();
  if (format.screen < 0 || format.screen >= static_cast<int>(all.size())) return nullptr;
  return makeSurface(all[format.screen], format, true, false, nullptr);
}

std::unique_ptr<GLSurface> EGLBackend::createInView(void* view, const GLSurfaceFormat& format) {
  auto* v = static_cast<GLOffscreenView*>(view);
  if (v == nullptr || v->rect.width < 1 || v->rect.height < 1) return nullptr;
  // Neither owned nor movable: the size comes from the caller's view, so setRect and show answer
  // false.
  return makeSurface(v->rect, format, false, false, v);
}

std::unique_ptr<GLCurrent> EGLBackend::saveCurrent() { return std::make_unique<EGLSavedCurrent>(); }

}  // namespace qb::platform
