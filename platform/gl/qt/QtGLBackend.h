#pragma once
// The window back end of the GL surface layer over Qt 6: a frameless QWindow at a rectangle,
// a full-screen QWindow on a chosen QScreen, or the caller's QWindow (a view embedded with
// createWindowContainer), each with QOpenGLContexts of the compatibility profile. The
// application makes a QGuiApplication first and installs the back end with installGLBackend.

#include "platform/gl/GLSurface.h"

namespace qb::platform {

class QtGLBackend final : public GLBackend {
 public:
  // `parent` and `view` are QWindow pointers.
  std::unique_ptr<GLSurface> createWindow(const GLRect& rect, const GLSurfaceFormat& format,
                                          void* parent) override;
  std::unique_ptr<GLSurface> createFullScreen(const GLSurfaceFormat& format) override;
  std::unique_ptr<GLSurface> createInView(void* view, const GLSurfaceFormat& format) override;
  // QScreen geometries in device pixels, the primary screen first.
  std::vector<GLRect> screens() override;
  std::unique_ptr<GLCurrent> saveCurrent() override;
};

}  // namespace qb::platform
