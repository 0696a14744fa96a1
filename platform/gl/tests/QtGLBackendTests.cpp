#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <unistd.h>

#include <QGuiApplication>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gl/qt/QtGLBackend.h"

namespace qb::platform {
namespace {

// Runs in its own X server: the test starts itself again under xvfb-run.
TEST(QtGLBackend, WindowDrawsAndReadsBack) {
  if (std::getenv("QB_UNDER_XVFB") == nullptr) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "xvfb-run not available";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Qt's platform plugins are unloaded at exit, which leaves their allocations unnamed for
    // the leak checker; the child checks drawing, not leaks.
    const std::string command = "QB_UNDER_XVFB=1 ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 800x600x24' '" +
                                self + "' --gtest_filter=QtGLBackend.WindowDrawsAndReadsBack";
    ASSERT_EQ(std::system(command.c_str()), 0);
    return;
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char name[] = "qt_gl_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QtGLBackend backend;
  const std::vector<GLRect> screens = backend.screens();
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens[0].width, 800);
  EXPECT_EQ(screens[0].height, 600);

  GLSurfaceFormat format;
  format.stencilBits = 8;
  std::unique_ptr<GLSurface> window = backend.createWindow(GLRect{40, 30, 64, 48}, format, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->show());
  app.processEvents();
  int w = 0, h = 0;
  ASSERT_TRUE(window->size(&w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  std::unique_ptr<GLContext> context = window->createContext();
  if (context == nullptr) GTEST_SKIP() << "no OpenGL context on this display";
  std::unique_ptr<GLCurrent> before = backend.saveCurrent();
  ASSERT_TRUE(context->makeCurrent());
  GLint stencil = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_GE(stencil, 8);
  glViewport(0, 0, w, h);
  glDrawBuffer(GL_BACK);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glColor3f(1, 0, 0);
  glRecti(0, 0, w / 2, h);
  glFinish();
  std::array<std::uint8_t, 4> left{}, right{};
  glReadBuffer(GL_BACK);
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left.data());
  glReadPixels(w - 5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right.data());
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(left[2], 0);
  EXPECT_EQ(right[0], 0);
  EXPECT_EQ(right[2], 255);
  EXPECT_TRUE(context->swapBuffers());
  before->restore();
  EXPECT_TRUE(window->setRect(GLRect{10, 10, 32, 32}));
  app.processEvents();
  ASSERT_TRUE(window->size(&w, &h));
  EXPECT_EQ(w, 32);
  context.reset();
  window.reset();
}

}  // namespace
}  // namespace qb::platform
