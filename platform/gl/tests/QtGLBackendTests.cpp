#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QPixmap>
#include <QScreen>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/gl/qt/QtGLBackend.h"

namespace qb::platform {
namespace {

// Each test runs in its own X server: it starts itself again under xvfb-run, and the parent
// only checks how the child ended.
#define QB_RUN_UNDER_XVFB()                                                                       \
  do {                                                                                            \
    if (std::getenv("QB_UNDER_XVFB") == nullptr) {                                                \
      if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0)                              \
        GTEST_SKIP() << "xvfb-run not available";                                                 \
      ASSERT_EQ(std::system(underXvfb().c_str()), 0);                                             \
      return;                                                                                     \
    }                                                                                             \
  } while (0)

std::string underXvfb() {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // Qt's platform plugins are unloaded at exit, which leaves their allocations unnamed for
  // the leak checker; the child checks drawing, not leaks.
  return "QB_UNDER_XVFB=1 ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 800x600x24' '" + self +
         "' --gtest_filter=" + test->test_suite_name() + "." + test->name();
}

// The X server, whatever platform the test's environment names; chosen before the application
// is made.
struct XApplication {
  bool xcb = ::setenv("QT_QPA_PLATFORM", "xcb", 1) == 0;
  int argc = 1;
  char name[11] = "qt_gl_test";
  char* argv[2] = {name, nullptr};
  QGuiApplication app{argc, argv};
};

TEST(QtGLBackend, WindowDrawsAndReadsBack) {
  QB_RUN_UNDER_XVFB();
  XApplication x;
  QGuiApplication& app = x.app;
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

// A drawing thread asks where its window is and what the screens are while the GUI thread waits
// for it, as a refresh waits for its frame: it is answered at once (waiting for the GUI thread
// would deadlock), with what the GUI thread last read.
TEST(QtGLBackend, DrawingThreadGetsGeometryWhileTheGuiThreadWaitsForIt) {
  QB_RUN_UNDER_XVFB();
  XApplication x;
  QtGLBackend backend;
  std::unique_ptr<GLSurface> window = backend.createWindow(GLRect{40, 30, 64, 48}, GLSurfaceFormat{}, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->show());
  x.app.processEvents();

  const auto fromDrawingThread = [&](GLRect* rect, std::vector<GLRect>* screens) {
    bool placed = false;
    std::thread drawing([&] {
      placed = window->rect(rect);
      *screens = backend.screens();
    });
    drawing.join();
    return placed;
  };
  for (const GLRect moveTo : {GLRect{40, 30, 64, 48}, GLRect{120, 90, 32, 24}}) {
    ASSERT_TRUE(window->setRect(moveTo));
    x.app.processEvents();
    GLRect gui{}, drawn{};
    std::vector<GLRect> screens;
    ASSERT_TRUE(window->rect(&gui));
    ASSERT_TRUE(fromDrawingThread(&drawn, &screens));
    EXPECT_EQ(drawn.x, gui.x);
    EXPECT_EQ(drawn.y, gui.y);
    EXPECT_EQ(drawn.width, gui.width);
    EXPECT_EQ(drawn.height, gui.height);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].width, 800);
    // The GUI thread runs the read the drawing thread queued.
    x.app.processEvents();
  }
  window.reset();
}

// A player draws on its own thread, lets the context go, and only then presents: the picture
// reaches the screen, and the context is free again for the next thread.
TEST(QtGLBackend, SwapAfterTheContextWasLetGoPresentsThePicture) {
  QB_RUN_UNDER_XVFB();
  XApplication x;
  QtGLBackend backend;
  std::unique_ptr<GLSurface> window = backend.createWindow(GLRect{100, 80, 64, 48}, GLSurfaceFormat{}, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->show());
  x.app.processEvents();
  std::unique_ptr<GLContext> context = window->createContext();
  if (context == nullptr) GTEST_SKIP() << "no OpenGL context on this display";

  bool drawn = false, swapped = false, stillCurrent = true;
  std::thread player([&] {
    std::unique_ptr<GLCurrent> before = backend.saveCurrent();
    if (!context->makeCurrent()) return;
    glViewport(0, 0, 64, 48);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawn = true;
    before->restore();
    swapped = context->swapBuffers();
    stillCurrent = QOpenGLContext::currentContext() != nullptr;
  });
  player.join();
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(swapped);
  EXPECT_FALSE(stillCurrent) << "the thread's current context is left as it was found";

  x.app.processEvents();
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0, 100, 80, 64, 48).toImage();
  ASSERT_FALSE(screen.isNull());
  for (const QPoint p : {QPoint(2, 2), QPoint(32, 24), QPoint(61, 45)})
    EXPECT_EQ(screen.pixel(p) & 0xFFFFFF, 0x00FF00u) << p.x() << "," << p.y();

  // The main thread can take it now.
  EXPECT_TRUE(context->makeCurrent());
  context.reset();
  window.reset();
}

}  // namespace
}  // namespace qb::platform
