/*
 * Holds the surface and GL context a player draws with, both obtained from the platform back end.
 * A constructor sets valid_ once both exist, and it stays set while the context is dropped and
 * made again, so a valid window may have no context. Drawing is bracketed by setContext and
 * restoreOldContext, which switch contexts under mutex_. Window frames come in with y up and are
 * flipped against the main display's height for the back end.
 */
#include "libs/display/OpenGLWindow.h"

#include <cmath>

namespace qb::display {

using qb::platform::glBackend;
using qb::platform::GLRect;
using qb::platform::GLSurfaceFormat;

namespace {

double mainDisplayHeight() {
  const auto screens = glBackend().screens();
  return screens.empty() ? 0.0 : screens[0].height;
}

// Bottom-left screen coordinates to the top-left desktop of the surface layer.
GLRect toDesktop(const OpenGLScreenRect& r) {
  // The result's y is the top edge measured downwards, so the height comes off as well: on a main
  // display 1080 high, y = 100 with height 600 gives 1080 - 700 = 380.
  return GLRect{r.x, mainDisplayHeight() - (r.y + r.height), r.width, r.height};
}

OpenGLWindowRect toWindowRect(const GLRect& r) {
  return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
          static_cast<float>(r.height)};
}

}  // namespace

std::unique_ptr<OpenGLPlayerOSInitArgsProtected> makeProtectedOSInitArgs(bool stencil) {
  auto record = std::make_unique<OpenGLPlayerOSInitArgsProtected>();
  GLSurfaceFormat format;
  format.doubleBuffer = true;
  format.stencilBits = stencil ? 8 : 0;
  record->pixelFormat = format;
  return record;
}

std::unique_ptr<OpenGLPlayerOSInitArgsProtected> makeProtectedOSInitArgs(
    bool stencil, OpenGLWindowPlacementOptions placement) {
  if (placement == kOpenGLWindowPlacementWindow) return makeProtectedOSInitArgs(stencil);
  int screen = 0;
  if (placement == kOpenGLWindowPlacementFullScreenSecond) {
    if (glBackend().screens().size() < 2) return nullptr;
    screen = 1;
  } else if (placement != kOpenGLWindowPlacementFullScreenMain) {
    return nullptr;
  }
  auto record = makeProtectedOSInitArgs(stencil);
  // The screen is kept twice: in the format for the back end, and as display, which the
  // full-screen constructor copies back into the format.
  record->pixelFormat->fullScreen = true;
  record->pixelFormat->screen = screen;
  record->fullScreen = true;
  record->display = static_cast<std::uint32_t>(screen);
  return record;
}

OpenGLWindow::OpenGLWindow(OpenGLPlayerOSInitArgs_SpecificLocation* args,
                           OpenGLPlayerOSInitArgsProtected* format, int a, int b, int c, int d) {
  if (args == nullptr || format == nullptr || !format->pixelFormat) return;
  pixelFormat_ = format->pixelFormat;
  // a and c are the bottom and top edges, b and d the left and right: (100, 50, 700, 850) gives x
  // 50, y 100, width 800, height 600.
  const OpenGLScreenRect frame{double(b), double(a), double(d - b), double(c - a)};
  surface_ = glBackend().createWindow(toDesktop(frame), *pixelFormat_, args->parentWindow);
  if (!surface_) return;
  ownsWindow_ = true;
  surface_->show();
  context_ = surface_->createContext();
  valid_ = context_ != nullptr;
}

OpenGLWindow::OpenGLWindow(OpenGLPlayerOSInitArgs_Prepackaged* args,
                           OpenGLPlayerOSInitArgsProtected* format,
                           OpenGLWindowPlacementOptions placement) {
  if (args == nullptr || format == nullptr || !format->pixelFormat ||
      placement == kOpenGLWindowPlacementWindow || !format->fullScreen)
    return;
  pixelFormat_ = format->pixelFormat;
  pixelFormat_->fullScreen = true;
  pixelFormat_->screen = static_cast<int>(format->display);
  surface_ = glBackend().createFullScreen(*pixelFormat_);
  if (!surface_) return;
  ownsWindow_ = true;
  fullScreen_ = true;
  display_ = format->display;
  placement_ = placement;
  context_ = surface_->createContext();
  valid_ = context_ != nullptr;
}

OpenGLWindow::OpenGLWindow(OpenGLPlayerOSInitArgs_InSuppliedWindow* args,
                           OpenGLPlayerOSInitArgsProtected* format) {
  if (args == nullptr || format == nullptr || !format->pixelFormat) return;
  if ((args->window == nullptr) == (args->view == nullptr)) return;  // exactly one
  pixelFormat_ = format->pixelFormat;
  // ownsWindow_ stays false here, so moving, showing, hiding and minimizing leave the
  // application's own window alone.
  surface_ = glBackend().createInView(args->view != nullptr ? args->view : args->window,
                                      *pixelFormat_);
  if (!surface_) return;
  context_ = surface_->createContext();
  valid_ = context_ != nullptr;
}

OpenGLWindow::~OpenGLWindow() {
  // The earlier context is put back before this one is destroyed, and the context goes before the
  // surface it was created on.
  if (savedContext_) savedContext_->restore();
  savedContext_.reset();
  context_.reset();
  surface_.reset();
}

bool OpenGLWindow::setContext() {
  if (!valid_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!context_) return false;
  // Saved before the switch, as afterwards the earlier context would no longer be the current one.
  // Calls pair with restoreOldContext and don't nest: a second one would save this window's own
  // context over the earlier one.
  savedContext_ = glBackend().saveCurrent();
  if (!context_->makeCurrent()) {
    savedContext_.reset();
    return false;
  }
  return true;
}

bool OpenGLWindow::restoreOldContext() {
  if (!valid_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (savedContext_) savedContext_->restore();
  savedContext_.reset();
  return true;
}

bool OpenGLWindow::createContext() {
  if (!valid_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // An existing context is refused, not replaced, so deleteContext has to come first.
  if (!pixelFormat_ || context_ || !surface_) return false;
  context_ = surface_->createContext();
  return context_ != nullptr;
}

bool OpenGLWindow::deleteContext() {
  if (!valid_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // The surface and pixel format stay, so createContext can build a new context on them.
  context_.reset();
  return true;
}

bool OpenGLWindow::updateContext() {
  if (!valid_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (context_) context_->update();
  return true;
}

bool OpenGLWindow::swapBuffers() {
  if (!valid_ || !context_) return false;
  return context_->swapBuffers();
}

bool OpenGLWindow::hasContext() {
  // std::mutex isn't recursive, so this must not be called with mutex_ already held.
  std::lock_guard<std::mutex> lock(mutex_);
  return context_ != nullptr;
}

bool OpenGLWindow::getSize(int* width, int* height) {
  // Asked from the main thread while the drawing thread makes or drops the context.
  if (!valid_ || !hasContext()) return false;
  int w = 0, h = 0;
  if (!surface_->size(&w, &h)) return false;
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return true;
}

// For a surface with y = 380 and height 600, the y handed out is 980. A null rect succeeds without
// a look at the window.
bool OpenGLWindow::getWindowRect(OpenGLWindowRect* rect) {
  if (rect == nullptr) return true;
  if (!valid_ || !hasContext()) return false;
  GLRect r;
  if (!surface_->rect(&r)) return false;
  // y is the distance from the top of the main display down to the drawable's bottom edge.
  *rect = toWindowRect(GLRect{r.x, r.y + r.height, r.width, r.height});
  return true;
}

bool OpenGLWindow::setWindowPos(const OpenGLScreenRect* rect) {
  if (!valid_ || rect == nullptr) return false;
  bool moved = false;
  if (ownsWindow_ && placement_ != kOpenGLWindowPlacementFullScreenMain &&
      placement_ != kOpenGLWindowPlacementFullScreenSecond)
    moved = surface_->setRect(toDesktop(*rect));
  // Runs even when nothing was moved, so a supplied view or a full-screen window still gets its
  // context updated; a false result doesn't mean that nothing was done.
  updateContext();
  return moved;
}

bool OpenGLWindow::setWindowPos(int, int, int, int) { return false; }

bool OpenGLWindow::showWindow() { return valid_ && ownsWindow_ && surface_->show(); }
bool OpenGLWindow::hideWindow() { return valid_ && ownsWindow_ && surface_->hide(); }
bool OpenGLWindow::minimizeWindow() { return valid_ && ownsWindow_ && surface_->minimize(); }
bool OpenGLWindow::maximizeWindow() { return valid_ && ownsWindow_ && surface_->restore(); }
bool OpenGLWindow::useDefaultCursor(bool) { return valid_; }

bool OpenGLWindow::showErrorBox(const char* message, const char* title) {
  return qb::platform::showAlert(message != nullptr ? message : "", title != nullptr ? title : "");
}

bool OpenGLWindow::getPrimaryMonitorRect(OpenGLWindowRect* rect) {
  if (rect == nullptr) return true;
  const auto screens = glBackend().screens();
  if (screens.empty()) return false;
  *rect = toWindowRect(screens[0]);
  return true;
}

bool OpenGLWindow::getSecondaryMonitorRect(OpenGLWindowRect* rect) {
  if (rect == nullptr) return true;
  const auto screens = glBackend().screens();
  if (screens.size() < 2) return false;
  *rect = toWindowRect(screens[1]);
  return true;
}

// The count is set to 1 before the screens are asked for, so it holds that value when none are
// found and the call fails. A list of 40 screens is reported as 32. A null pointer fails here,
// unlike in the rectangle getters.
bool OpenGLWindow::getNumberOfDisplays(unsigned int* count) {
  if (count == nullptr) return false;
  *count = 1;
  const auto screens = glBackend().screens();
  if (screens.empty()) return false;
  *count = static_cast<unsigned int>(std::min<std::size_t>(screens.size(), 32));
  return true;
}

}  // namespace qb::display
