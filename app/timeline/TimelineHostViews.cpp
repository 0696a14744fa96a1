// The storyboard's scroll view and clip window, and the player picture's event forwarder.
#include "app/timeline/TimelineHostViews.h"

#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "platform/executor/Executor.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

// ---- Clip window ----

NSClipViewPlayListUIControlOpenGL::NSClipViewPlayListUIControlOpenGL(NSScrollViewPlayListUIControlOpenGL* scrollView)
    : scrollView_(scrollView)
{
    setSurfaceType(QSurface::OpenGLSurface);
}

void NSClipViewPlayListUIControlOpenGL::exposeEvent(QExposeEvent*)
{
    auto control = UIControl();
    if (!control || !isExposed()) return;
    control->lockVisualization();
    control->visualizeSync();
    control->unlockVisualization();
}

void NSClipViewPlayListUIControlOpenGL::resizeEvent(QResizeEvent*)
{
    // The control's context follows the new size.
    if (auto control = UIControl()) control->updateContext();
}

void NSClipViewPlayListUIControlOpenGL::mousePressEvent(QMouseEvent* event) { scrollView_->timelineMousePress(event); }
void NSClipViewPlayListUIControlOpenGL::mouseMoveEvent(QMouseEvent* event) { scrollView_->timelineMouseMove(event); }
void NSClipViewPlayListUIControlOpenGL::mouseReleaseEvent(QMouseEvent* event)
{
    scrollView_->timelineMouseRelease(event);
}
void NSClipViewPlayListUIControlOpenGL::keyPressEvent(QKeyEvent* event) { scrollView_->timelineKeyPress(event); }

bool NSClipViewPlayListUIControlOpenGL::event(QEvent* event)
{
    // Entering takes the keys, so that the document hears them while the pointer is over the
    // storyboard; leaving puts the arrow back.
    if (event->type() == QEvent::Enter) requestActivate();
    if (event->type() == QEvent::Leave) unsetCursor();
    return QWindow::event(event);
}

// ---- Scroll view ----

NSScrollViewPlayListUIControlOpenGL::NSScrollViewPlayListUIControlOpenGL(qb::platform::Executor* mainThread,
                                                                         QWidget* parent)
    : QAbstractScrollArea(parent), mainThread_(mainThread), clipView_(new NSClipViewPlayListUIControlOpenGL(this))
{
    setViewport(QWidget::createWindowContainer(clipView_, this));
    viewport()->setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

NSScrollViewPlayListUIControlOpenGL::~NSScrollViewPlayListUIControlOpenGL() { *alive_ = false; }

void NSScrollViewPlayListUIControlOpenGL::ScrollChanged(int x, int y)
{
    mainThread_->post([this, alive = alive_, x, y] {
        if (!*alive) return;
        applyingControlScroll_ = true;
        horizontalScrollBar()->setValue(x);
        verticalScrollBar()->setValue(y);
        applyingControlScroll_ = false;
    });
}

void NSScrollViewPlayListUIControlOpenGL::DocumentSizeChanged(unsigned width, unsigned height)
{
    mainThread_->post([this, alive = alive_, width, height] {
        if (!*alive) return;
        document_ = QSize(int(std::min(width, 1u << 30)), int(std::min(height, 1u << 30)));
        updateRanges();
    });
}

void NSScrollViewPlayListUIControlOpenGL::updateRanges()
{
    const QSize visible = viewport()->size();
    applyingControlScroll_ = true;
    horizontalScrollBar()->setRange(0, std::max(0, document_.width() - visible.width()));
    horizontalScrollBar()->setPageStep(visible.width());
    verticalScrollBar()->setRange(0, std::max(0, document_.height() - visible.height()));
    verticalScrollBar()->setPageStep(visible.height());
    applyingControlScroll_ = false;
}

void NSScrollViewPlayListUIControlOpenGL::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRanges();
}

void NSScrollViewPlayListUIControlOpenGL::scrollContentsBy(int, int)
{
    auto control = UIControl();
    if (!control) return;
    // The visible part of the storyboard moved.
    if (!applyingControlScroll_)
        control->scrolledByHost(horizontalScrollBar()->value(), verticalScrollBar()->value());
    control->refreshBackPlate();
    control->visualize();
}

bool NSScrollViewPlayListUIControlOpenGL::outside(double y) const { return y < 0 || y > clipView_->height(); }

void NSScrollViewPlayListUIControlOpenGL::timelineMousePress(QMouseEvent* event)
{
    if (events_) events_->mouseDownEvent(event, this);
    auto control = UIControl();
    if (!control) return;
    if (delegate_) delegate_->updateMonitorState_NSScrollViewPlayListUIControlOpenGLDelegate(3);
    const int button = event->button() == Qt::RightButton ? 2 : event->button() == Qt::LeftButton ? 1 : 0;
    control->clearPlayListBeingEditedHasChanged();
    control->mouseDownWithButton(button, float(event->position().x()), float(event->position().y()));
}

void NSScrollViewPlayListUIControlOpenGL::timelineMouseMove(QMouseEvent* event)
{
    auto control = UIControl();
    if (!control) return;
    const QPointF p = event->position();
    if (event->buttons() != Qt::NoButton) {
        // Deletable objects dragged off the storyboard show that a release will delete them.
        const bool pending = outside(p.y()) && control->currentMouseDownSelectedDeletables();
        clipView_->setCursor(pending ? Qt::ForbiddenCursor : Qt::ArrowCursor);
        control->renderSelectedItemsAsPendingDeletion(pending);
    }
    control->mouseMoved(float(p.x()), float(p.y()));
}

void NSScrollViewPlayListUIControlOpenGL::timelineMouseRelease(QMouseEvent* event)
{
    if (auto control = UIControl()) {
        control->mouseUp();
        control->visualize();
        clipView_->setCursor(Qt::ArrowCursor);
        control->renderSelectedItemsAsPendingDeletion(false);
    }
    if (events_) events_->mouseUpEvent(event, this);
}

void NSScrollViewPlayListUIControlOpenGL::timelineKeyPress(QKeyEvent* event)
{
    // A bare modifier has no text and is not the document's business.
    if (events_ && !event->text().isEmpty()) events_->keyDownEvent(event, this);
}

// ---- Player picture ----

NSViewResponderEventsHandler::NSViewResponderEventsHandler(QWindow* parent) : qb::QBOpenGLView(parent) {}

QWidget* NSViewResponderEventsHandler::createContainer(QWidget* parent)
{
    container_ = qb::QBOpenGLView::createContainer(parent);
    // A filter runs before the container's own handling, which resizes this window.
    container_->installEventFilter(this);
    return container_;
}

bool NSViewResponderEventsHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == container_ && event->type() == QEvent::Resize && events_) events_->frameDidChangeForRecpient(this);
    return qb::QBOpenGLView::eventFilter(watched, event);
}

void NSViewResponderEventsHandler::mousePressEvent(QMouseEvent* event)
{
    if (events_) events_->mouseDownEvent(event, this);
    qb::QBOpenGLView::mousePressEvent(event);
}

void NSViewResponderEventsHandler::mouseReleaseEvent(QMouseEvent* event)
{
    if (events_) events_->mouseUpEvent(event, this);
    qb::QBOpenGLView::mouseReleaseEvent(event);
}

void NSViewResponderEventsHandler::mouseMoveEvent(QMouseEvent* event)
{
    if (events_) events_->mouseMovedEvent(event, this);
    qb::QBOpenGLView::mouseMoveEvent(event);
}

void NSViewResponderEventsHandler::keyPressEvent(QKeyEvent* event)
{
    if (events_) events_->keyDownEvent(event, this);
    qb::QBOpenGLView::keyPressEvent(event);
}
