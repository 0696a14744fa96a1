#pragma once
// The offscreen back end of the GL surface layer: EGL on Mesa (surfaceless platform), one
// pbuffer per drawable, compatibility-profile contexts. Windows and displays are laid out
// on a desktop of its own so that placement-dependent drawing can be checked headless.

#include <mutex>
#include <vector>

#include "platform/gl/GLSurface.h"

namespace qb::platform {

// A caller's view for this back end: its place on the offscreen desktop. The caller may
// change the rectangle; the drawable follows at the next update or make-current.
struct GLOffscreenView {
  GLRect rect;
};

class EGLBackend final : public GLBackend {
 public:
  static EGLBackend& instance();

  // The displays of the offscreen desktop, main one first (one 1920 × 1080 by default).
  void setScreens(std::vector<GLRect> screens);
  // True when EGL and an OpenGL context could be had at all.
  bool available();

  std::unique_ptr<GLSurface> createWindow(const GLRect& rect, const GLSurfaceFormat& format,
                                          void* parent) override;
  std::unique_ptr<GLSurface> createFullScreen(const GLSurfaceFormat& format) override;
  // `view` is a GLOffscreenView.
  std::unique_ptr<GLSurface> createInView(void* view, const GLSurfaceFormat& format) override;
  std::vector<GLRect> screens() override;
  std::unique_ptr<GLCurrent> saveCurrent() override;

 private:
  EGLBackend() = default;
  std::mutex mutex_;
  std::vector<GLRect> screens_{GLRect{0, 0, 1920, 1080}};
};

}  // namespace qb::platform
