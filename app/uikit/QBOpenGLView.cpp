/*
 * A native window serves as the drawing target of a GL surface and sends mouse and key input to a
 * delegate. Layouts see it through the widget made by createContainer, which passTabOn later uses
 * as the starting point for moving the focus. Keys are tried in order: Tab, the delegate's keys,
 * then QWindow's default.
 */
#include "app/uikit/QBOpenGLView.h"

#include "app/uikit/KeyboardFocus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace qb {

QBOpenGLView::QBOpenGLView(QWindow* parent) : QWindow(parent)
{
    setSurfaceType(QSurface::OpenGLSurface);
    setCursor(Qt::CrossCursor);
}

std::unique_ptr<platform::GLSurface> QBOpenGLView::createSurface(platform::GLBackend& backend,
                                                                 const platform::GLSurfaceFormat& format)
{
    return backend.createInView(this, format);
}

QWidget* QBOpenGLView::createContainer(QWidget* parent)
{
    // The container takes ownership of this window and deletes it along with itself, so nothing
    // else may delete the view after this.
    QWidget* container = QWidget::createWindowContainer(this, parent);
    container->setFocusPolicy(Qt::StrongFocus);
    container_ = container;
    return container;
}

bool QBOpenGLView::passTabOn(QKeyEvent* event)
{
    bool forward = true;
    if (!isTabKey(*event, &forward)) return false;
    moveKeyboardFocus(container_, forward);
    event->accept();
    return true;
}

void QBOpenGLView::mousePressEvent(QMouseEvent* event)
{
    // Events of a window already carry positions in its own coordinates.
    if (delegate_) delegate_->mouseSingleClick(event);
    event->accept();
}

void QBOpenGLView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void QBOpenGLView::mouseMoveEvent(QMouseEvent* event)
{
    if (delegate_) delegate_->mouseMoved(event);
    event->accept();
}

void QBOpenGLView::wheelEvent(QWheelEvent* event)
{
    if (delegate_) delegate_->scrollWheel(event);
    // QWindow's handler ignores the event, whatever the delegate did with it.
    QWindow::wheelEvent(event);
}

void QBOpenGLView::keyPressEvent(QKeyEvent* event)
{
    if (passTabOn(event)) return;
    if (delegate_ && isViewerDelegateKey(*event)) {
        delegate_->keyDown(event);
        return;
    }
    QWindow::keyPressEvent(event);
}

void QBOpenGLView::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

}  // namespace qb
