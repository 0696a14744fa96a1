#include "platform/gl/qt/QtGLBackend.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QScreen>
#include <QSurfaceFormat>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qb::platform {

namespace {

// Window operations belong to the GUI thread; drawing threads ask it and wait.
bool onGuiThreadNow() {
  auto* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

template <typename Fn>
void onGuiThread(Fn&& fn) {
  if (onGuiThreadNow()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

// Geometry that drawing threads ask for. The GUI thread may itself be waiting for a drawing
// thread to finish a frame (a refresh waits for it), so a drawing thread never waits for the GUI
// thread here: it gets the last value the GUI thread read, and a fresh read is queued for the
// next frame. The GUI thread reads afresh every time.
template <typename T>
class GuiReadCache {
 public:
  using Reader = std::function<std::optional<T>()>;
  explicit GuiReadCache(Reader read) : state_(std::make_shared<State>()) { state_->read = std::move(read); }

  std::optional<T> get() {
    if (onGuiThreadNow()) return refresh(*state_);
    if (!state_->queued.exchange(true))
      QMetaObject::invokeMethod(QCoreApplication::instance(), [state = state_] { refresh(*state); },
                                Qt::QueuedConnection);
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }

 private:
  struct State {
    Reader read;
    std::mutex mutex;
    std::optional<T> value;
    std::atomic<bool> queued{false};
  };
  static std::optional<T> refresh(State& state) {
    state.queued = false;
    std::optional<T> value = state.read();
    std::lock_guard lock(state.mutex);
    if (value) state.value = value;
    return value;
  }

  // Shared with a queued read, which may run after the owner is gone.
  std::shared_ptr<State> state_;
};

QSurfaceFormat toQt(const GLSurfaceFormat& f) {
  QSurfaceFormat q;
  q.setRenderableType(QSurfaceFormat::OpenGL);
  q.setProfile(QSurfaceFormat::CompatibilityProfile);
  q.setSwapBehavior(f.doubleBuffer ? QSurfaceFormat::DoubleBuffer : QSurfaceFormat::SingleBuffer);
  const int channel = f.colorBits >= 24 ? 8 : 5;
  q.setRedBufferSize(channel);
  q.setGreenBufferSize(channel);
  q.setBlueBufferSize(channel);
  q.setStencilBufferSize(f.stencilBits);
  q.setStereo(f.stereo);
  q.setSwapInterval(1);
  return q;
}

QList<QScreen*> orderedScreens() {
  QList<QScreen*> list;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary != nullptr) list.append(primary);
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary) list.append(s);
  return list;
}

GLRect devicePixels(const QRect& logical, qreal ratio) {
  return GLRect{logical.x() * ratio, logical.y() * ratio, logical.width() * ratio,
                logical.height() * ratio};
}

GuiReadCache<std::vector<GLRect>>& screenCache() {
  static GuiReadCache<std::vector<GLRect>> cache([]() -> std::optional<std::vector<GLRect>> {
    std::vector<GLRect> result;
    for (QScreen* s : orderedScreens()) result.push_back(devicePixels(s->geometry(), s->devicePixelRatio()));
    return result;
  });
  return cache;
}

class QtSurface final : public GLSurface {
 public:
  QtSurface(QWindow* window, bool owned, bool movable, const GLSurfaceFormat& format)
      : window_(window), owned_(owned), movable_(movable), format_(toQt(format)),
        rect_([w = QPointer<QWindow>(window)]() -> std::optional<GLRect> {
          if (w.isNull()) return std::nullopt;
          return devicePixels(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()), w->devicePixelRatio());
        }) {
    // Read once now, so that a drawing thread has an answer from its first frame.
    rect_.get();
    screenCache().get();
  }
  ~QtSurface() override {
    if (owned_) {
      QWindow* w = window_;
      onGuiThread([w] { delete w; });
    }
  }

  std::unique_ptr<GLContext> createContext() override;

  bool size(int* width, int* height) override {
    if (window_.isNull()) return false;
    const qreal r = window_->devicePixelRatio();
    if (width != nullptr) *width = static_cast<int>(std::lround(window_->width() * r));
    if (height != nullptr) *height = static_cast<int>(std::lround(window_->height() * r));
    return true;
  }
  bool rect(GLRect* rect) override {
    if (window_.isNull()) return false;
    const std::optional<GLRect> r = rect_.get();
    if (!r) return false;
    *rect = *r;
    return true;
  }
  bool setRect(const GLRect& rect) override {
    if (!movable_ || window_.isNull()) return false;
    QWindow* w = window_;
    onGuiThread([&] {
      const qreal r = w->devicePixelRatio();
      w->setGeometry(QRect(int(rect.x / r), int(rect.y / r), int(rect.width / r), int(rect.height / r)));
    });
    return true;
  }
  bool show() override { return act([](QWindow* w) { w->show(); w->raise(); w->requestActivate(); }); }
  bool hide() override { return act([](QWindow* w) { w->hide(); }); }
  bool minimize() override { return act([](QWindow* w) { w->showMinimized(); }); }
  bool restore() override { return act([](QWindow* w) { w->showNormal(); }); }

  QWindow* window() const { return window_; }
  const QSurfaceFormat& format() const { return format_; }

 private:
  template <typename Fn>
  bool act(Fn fn) {
    if (!owned_ || window_.isNull()) return false;
    QWindow* w = window_;
    onGuiThread([&] { fn(w); });
    return true;
  }

  QPointer<QWindow> window_;
  bool owned_;
  bool movable_;
  QSurfaceFormat format_;
  GuiReadCache<GLRect> rect_;
};

class QtContext final : public GLContext {
 public:
  QtContext(QtSurface* surface, std::unique_ptr<QOpenGLContext> context)
      : surface_(surface), context_(std::move(context)) {}
  ~QtContext() override {
    if (QOpenGLContext::currentContext() == context_.get()) context_->doneCurrent();
  }
  bool makeCurrent() override {
    QWindow* w = surface_->window();
    if (w == nullptr) return false;
    // Qt binds a context to one thread: a free one is taken by the thread that draws with it;
    // one still held by another thread is refused rather than aborting the program.
    if (context_->thread() == nullptr) context_->moveToThread(QThread::currentThread());
    if (context_->thread() != QThread::currentThread()) return false;
    return context_->makeCurrent(w);
  }
  bool swapBuffers() override {
    QWindow* w = surface_->window();
    if (w == nullptr) return false;
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    if (previous == context_.get() && context_->surface() == w) {
      context_->swapBuffers(w);
      return true;
    }
    // Players present after they have let the context go. A swap with the context not current
    // on this thread reaches no screen (Mesa's GLX drops it silently), so the context is taken
    // for the swap and left as it was found.
    QSurface* previousSurface = previous != nullptr ? previous->surface() : nullptr;
    const bool wasFree = context_->thread() == nullptr;
    if (!makeCurrent()) return false;
    context_->swapBuffers(w);
    context_->doneCurrent();
    if (wasFree) context_->moveToThread(nullptr);
    if (previous != nullptr && previousSurface != nullptr) previous->makeCurrent(previousSurface);
    return true;
  }

 private:
  QtSurface* surface_;
  std::unique_ptr<QOpenGLContext> context_;
};

std::unique_ptr<GLContext> QtSurface::createContext() {
  if (window_.isNull()) return nullptr;
  auto context = std::make_unique<QOpenGLContext>();
  context->setFormat(format_);
  if (!context->create()) return nullptr;
  // Contexts are drawn with from the engine's own threads: free until one makes it current.
  context->moveToThread(nullptr);
  return std::make_unique<QtContext>(this, std::move(context));
}

class QtSavedCurrent final : public GLCurrent {
 public:
  QtSavedCurrent()
      : context_(QOpenGLContext::currentContext()),
        surface_(context_ != nullptr ? context_->surface() : nullptr) {}
  void restore() override {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (current != nullptr && current != context_.data()) {
      current->doneCurrent();
      // Let the next thread that draws with it take it.
      if (current->thread() == QThread::currentThread()) current->moveToThread(nullptr);
    }
    if (!context_.isNull() && surface_ != nullptr && context_->thread() == QThread::currentThread())
      context_->makeCurrent(surface_);
  }

 private:
  QPointer<QOpenGLContext> context_;
  QSurface* surface_;
};

std::unique_ptr<QtSurface> makeWindow(const GLSurfaceFormat& format, bool movable,
                                      const std::function<void(QWindow*)>& place) {
  QWindow* window = nullptr;
  onGuiThread([&] {
    window = new QWindow();
    window->setSurfaceType(QSurface::OpenGLSurface);
    window->setFormat(toQt(format));
    window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    place(window);
  });
  return std::make_unique<QtSurface>(window, true, movable, format);
}

}  // namespace

std::unique_ptr<GLSurface> QtGLBackend::createWindow(const GLRect& rect,
                                                     const GLSurfaceFormat& format,
                                                     void* parent) {
  if (QGuiApplication::instance() == nullptr || rect.width < 1 || rect.height < 1) return nullptr;
  return makeWindow(format, true, [&](QWindow* w) {
    if (parent != nullptr) w->setTransientParent(static_cast<QWindow*>(parent));
    const qreal r = w->devicePixelRatio();
    w->setGeometry(QRect(int(rect.x / r), int(rect.y / r), int(rect.width / r), int(rect.height / r)));
    w->create();
  });
}

std::unique_ptr<GLSurface> QtGLBackend::createFullScreen(const GLSurfaceFormat& format) {
  if (QGuiApplication::instance() == nullptr) return nullptr;
  const QList<QScreen*> list = orderedScreens();
  if (format.screen < 0 || format.screen >= list.size()) return nullptr;
  QScreen* screen = list[format.screen];
  return makeWindow(format, false, [&](QWindow* w) {
    w->setScreen(screen);
    w->setGeometry(screen->geometry());
    w->showFullScreen();
  });
}

std::unique_ptr<GLSurface> QtGLBackend::createInView(void* view, const GLSurfaceFormat& format) {
  auto* window = static_cast<QWindow*>(view);
  if (window == nullptr || QGuiApplication::instance() == nullptr) return nullptr;
  onGuiThread([&] {
    if (window->surfaceType() != QSurface::OpenGLSurface) {
      const bool created = window->handle() != nullptr;
      if (created) window->destroy();
      window->setSurfaceType(QSurface::OpenGLSurface);
      window->setFormat(toQt(format));
      if (created) window->create();
    }
  });
  return std::make_unique<QtSurface>(window, false, false, format);
}

std::vector<GLRect> QtGLBackend::screens() {
  if (QGuiApplication::instance() == nullptr) return {};
  return screenCache().get().value_or(std::vector<GLRect>{});
}

std::unique_ptr<GLCurrent> QtGLBackend::saveCurrent() { return std::make_unique<QtSavedCurrent>(); }

}  // namespace qb::platform
