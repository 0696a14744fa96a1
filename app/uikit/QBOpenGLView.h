#pragma once
// The player's view: a native window, embedded in a widget with createWindowContainer, that the
// GL surface layer draws into from the player's own thread. Clicks (in view coordinates), moves,
// scrolling and the document's keys go to the delegate; the pointer is a crosshair.

#include "app/uikit/ViewerDelegate.h"
#include "platform/gl/GLSurface.h"

#include <QPointer>
#include <QWindow>

#include <memory>

namespace qb {

class QBOpenGLView : public QWindow {
    Q_OBJECT
public:
    explicit QBOpenGLView(QWindow* parent = nullptr);

    // Not owned.
    void setDelegate(ViewerDelegate* delegate) { delegate_ = delegate; }
    ViewerDelegate* delegate() const { return delegate_; }

    // A drawable over this window from the given back end (the Qt one in the application).
    std::unique_ptr<platform::GLSurface> createSurface(platform::GLBackend& backend,
                                                       const platform::GLSurfaceFormat& format = {});

    // This window in a widget, for layouts; Tab and Shift+Tab typed here go on from it.
    QWidget* createContainer(QWidget* parent);
    QWidget* container() const { return container_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab give the keys to the control before or after the container, as in the
    // rest of the window; true when the key was one of them.
    bool passTabOn(QKeyEvent* event);

private:
    ViewerDelegate* delegate_ = nullptr;
    QPointer<QWidget> container_;
};

}  // namespace qb
