// The storyboard's scroll view and clip window, and the player picture's event forwarder.
#include "app/timeline/TimelineHostViews.h"

#include "app/timeline/QBTimelineScreenDensity.h"
#include "app/uikit/KeyboardFocus.h"
#include "facade/QBObjCMediaPlayerPasteboardArray.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "platform/executor/Executor.h"

#include <QClipboard>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QAction>
#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace {

// Pixels of storyboard one wheel line scrolls by.
constexpr int kWheelStep = 20;

// A key combination typed while a native child window has the keyboard misses the shortcuts of
// the widgets' window (Save As, Undo, Quit...): the item of that window bearing it is triggered
// here instead, as its shortcut would have. True when an item bears it, greyed or not: the
// combination is then the item's, never a key of the edit room (Ctrl+O is not Out).
bool triggerWindowShortcut(QWidget* host, const QKeyEvent* event)
{
    if (!host || !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
    const QKeySequence typed(event->keyCombination());
    bool borne = false;
    for (QAction* action : host->window()->findChildren<QAction*>()) {
        if (!action->shortcuts().contains(typed)) continue;
        borne = true;
        if (action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return borne;
}

}  // namespace

// ---- Clip window ----

NSClipViewPlayListUIControlOpenGL::NSClipViewPlayListUIControlOpenGL(NSScrollViewPlayListUIControlOpenGL* scrollView)
    : scrollView_(scrollView)
{
    setSurfaceType(QSurface::OpenGLSurface);
    // Moved to a screen of another density, the window's surface changes its device size.
    connect(this, &QWindow::screenChanged, this, [this] { scrollView_->followPixelRatio(); });
}

void NSClipViewPlayListUIControlOpenGL::setUIControl(
    std::weak_ptr<QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL> control)
{
    control_ = std::move(control);
    scrollView_->followPixelRatio(true);
}

void NSClipViewPlayListUIControlOpenGL::exposeEvent(QExposeEvent*)
{
    auto control = UIControl();
    if (!control || !isExposed()) return;
    // A screen's scale can change under a window that stays on it; the next expose shows it.
    scrollView_->followPixelRatio();
    control->lockVisualization();
    control->visualizeSync();
    control->unlockVisualization();
}

void NSClipViewPlayListUIControlOpenGL::resizeEvent(QResizeEvent*)
{
    // The control's context follows the new size.
    if (auto control = UIControl()) control->updateContext();
    scrollView_->followPixelRatio();
}

void NSClipViewPlayListUIControlOpenGL::mousePressEvent(QMouseEvent* event) { scrollView_->timelineMousePress(event); }
void NSClipViewPlayListUIControlOpenGL::mouseMoveEvent(QMouseEvent* event) { scrollView_->timelineMouseMove(event); }
void NSClipViewPlayListUIControlOpenGL::mouseReleaseEvent(QMouseEvent* event)
{
    scrollView_->timelineMouseRelease(event);
}
void NSClipViewPlayListUIControlOpenGL::keyPressEvent(QKeyEvent* event)
{
    // Tab is no key of the storyboard's: it goes on to the window's next control, as anywhere else.
    if (bool forward = true; qb::isTabKey(*event, &forward)) {
        qb::moveKeyboardFocus(scrollView_->viewport(), forward);
        return;
    }
    scrollView_->timelineKeyPress(event);
}
void NSClipViewPlayListUIControlOpenGL::wheelEvent(QWheelEvent* event) { scrollView_->timelineWheel(event); }

void NSClipViewPlayListUIControlOpenGL::focusInEvent(QFocusEvent* event)
{
    scrollView_->keys_ = true;
    QWindow::focusInEvent(event);
}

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
    // The clip window takes the keys, through its container (whose focus-in activates it): the
    // container is Tab's stop, not the scroll area around it, as Qt would arrange it (a proxy
    // either way would make the scroll area a stop of its own, out of the page's order).
    viewport()->setFocusProxy(nullptr);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A control of this window that takes the keys takes them from the storyboard. The clip
    // window's container taking them hands them on to the clip window; the menu bar takes them
    // only while its menus are worked from the keys, and Edit's items act on the storyboard then.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != viewport() && now->window() == window() && !qobject_cast<QMenuBar*>(now)) keys_ = false;
    });
}

NSScrollViewPlayListUIControlOpenGL::~NSScrollViewPlayListUIControlOpenGL() { *alive_ = false; }

void NSScrollViewPlayListUIControlOpenGL::ScrollChanged(int x, int y)
{
    mainThread_->post([this, alive = alive_, x, y] {
        if (*alive) followControlScroll(x, y);
    });
}

qreal NSScrollViewPlayListUIControlOpenGL::pixelRatio() const { return clipView_->devicePixelRatio(); }

int NSScrollViewPlayListUIControlOpenGL::toControl(int barValue) const
{
    return int(std::lround(barValue * pixelRatio()));
}

int NSScrollViewPlayListUIControlOpenGL::toBar(int controlScroll) const
{
    return int(std::lround(controlScroll / pixelRatio()));
}

void NSScrollViewPlayListUIControlOpenGL::followPixelRatio(bool newControl)
{
    // Windows report their screen and size while this view is being torn down.
    if (!*alive_) return;
    auto control = UIControl();
    if (!control || !control->control()) return;
    // A new control starts at the standard density, made for one device pixel a point.
    if (newControl) ratio_ = 1;
    const qreal r = pixelRatio();
    if (r == ratio_) return;
    ratio_ = r;
    // The control draws into the window's device pixels: on a dense screen its sizes, icons and
    // text are doubled, or the storyboard would be drawn at half size.
    if (const unsigned s = control->control()->SetScreenPixelDensity(QBTimelineScreenDensityForPixelRatio(r)))
        qWarning("The timeline could not take the screen's pixel density %g (status %u).", double(r), s);
    control->updateContext();
    updateRanges();
    // The storyboard's size at the new density reaches the bars through DocumentSizeChanged.
    control->parsePlayListBoundingBox();
    control->scrolledByHost(toControl(horizontalScrollBar()->value()), toControl(verticalScrollBar()->value()));
    control->refreshBackPlate();
    control->visualize();
}

void NSScrollViewPlayListUIControlOpenGL::followControlScroll(int x, int y)
{
    applyingControlScroll_ = true;
    horizontalScrollBar()->setValue(toBar(x));
    verticalScrollBar()->setValue(toBar(y));
    applyingControlScroll_ = false;
    // The bars hold what can be shown. A position beyond the storyboard's length (asked for before
    // the host knew that length, or in a view longer than the storyboard) goes back to the control,
    // which would otherwise draw the first items off view where no bar reaches them. Within reach
    // the control keeps its own position, which a bar of points may not name exactly.
    const int reachX = toControl(horizontalScrollBar()->maximum()), reachY = toControl(verticalScrollBar()->maximum());
    if (x <= reachX && y <= reachY) return;
    if (auto control = UIControl()) {
        control->scrolledByHost(std::min(x, reachX), std::min(y, reachY));
        control->refreshBackPlate();
        control->visualize();
    }
}

void NSScrollViewPlayListUIControlOpenGL::DocumentSizeChanged(unsigned width, unsigned height)
{
    mainThread_->post([this, alive = alive_, width, height] {
        if (!*alive) return;
        document_ = QSize(int(std::min(width, 1u << 30)), int(std::min(height, 1u << 30)));
        updateRanges();
        // The new length may no longer reach where the control stands.
        auto control = UIControl();
        int x = 0, y = 0;
        if (control && control->control() && control->control()->GetScroll(&x, &y) == 0) followControlScroll(x, y);
    });
}

void NSScrollViewPlayListUIControlOpenGL::updateRanges()
{
    // The document is in the control's device pixels, the bars in points: the last of the
    // storyboard stays within reach.
    const qreal r = pixelRatio();
    const auto reach = [r](int document, int visible) {
        return int(std::ceil(std::max(0.0, document - visible * r) / r));
    };
    const QSize visible = viewport()->size();
    applyingControlScroll_ = true;
    horizontalScrollBar()->setRange(0, reach(document_.width(), visible.width()));
    horizontalScrollBar()->setPageStep(visible.width());
    horizontalScrollBar()->setSingleStep(kWheelStep);
    verticalScrollBar()->setRange(0, reach(document_.height(), visible.height()));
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
        control->scrolledByHost(toControl(horizontalScrollBar()->value()), toControl(verticalScrollBar()->value()));
    control->refreshBackPlate();
    control->visualize();
}

bool NSScrollViewPlayListUIControlOpenGL::outside(double y) const
{
    return y < 0 || y > clipView_->height() * pixelRatio();
}

QPointF NSScrollViewPlayListUIControlOpenGL::controlPoint(QPointF p) const
{
    // The control lays out and picks in device pixels with y growing upwards from the bottom
    // edge, as OpenGL does; Qt's y grows downwards from the top, in points. A pointer position
    // names a point: it is picked at that point's centre, so that its first and last rows reach
    // what is drawn there.
    const qreal r = pixelRatio();
    return {p.x() * r, (double(clipView_->height()) - p.y() - 0.5) * r};
}

void NSScrollViewPlayListUIControlOpenGL::timelineMousePress(QMouseEvent* event)
{
    if (events_) events_->mouseDownEvent(event, this);
    auto control = UIControl();
    if (!control) return;
    if (delegate_) delegate_->updateMonitorState_NSScrollViewPlayListUIControlOpenGLDelegate(3);
    const int button = event->button() == Qt::RightButton ? 2 : event->button() == Qt::LeftButton ? 1 : 0;
    control->clearPlayListBeingEditedHasChanged();
    const QPointF p = controlPoint(event->position());
    control->mouseDownWithButton(button, float(p.x()), float(p.y()));
}

void NSScrollViewPlayListUIControlOpenGL::timelineMouseMove(QMouseEvent* event)
{
    auto control = UIControl();
    if (!control) return;
    const QPointF p = controlPoint(event->position());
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
        // Deletable objects released off the storyboard are deleted; else the gesture ends.
        if (outside(controlPoint(event->position()).y()) && control->currentMouseDownSelectedDeletables()) {
            if (delegate_) delegate_->storyboardSelectionWillChange_NSScrollViewPlayListUIControlOpenGLDelegate();
            control->deleteSelected();
        }
        else
            control->mouseUp();
        control->visualize();
        clipView_->setCursor(Qt::ArrowCursor);
        control->renderSelectedItemsAsPendingDeletion(false);
    }
    if (events_) events_->mouseUpEvent(event, this);
}

void NSScrollViewPlayListUIControlOpenGL::timelineKeyPress(QKeyEvent* event)
{
    // The window's own items first: its Edit commands hand back an item out for editing and make
    // a paste one undo step. The view copies, cuts and pastes by itself only where none bears them.
    if (triggerWindowShortcut(this, event)) return;
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    // A bare modifier types nothing and is not the document's business; the arrows, Delete and
    // Escape type nothing in Qt either, but they are the document's keys.
    const bool functionKey = event->key() >= Qt::Key_Escape && event->key() <= Qt::Key_PageDown;
    if (events_ && (!event->text().isEmpty() || functionKey)) events_->keyDownEvent(event, this);
}

void NSScrollViewPlayListUIControlOpenGL::timelineWheel(QWheelEvent* event)
{
    // The clip window is a native window: the scroll area never sees its wheel by itself.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const int lines = QApplication::wheelScrollLines();
    const QPoint delta = !pixels.isNull() ? pixels : angle * horizontalScrollBar()->singleStep() * lines / 120;
    const int along = delta.x() != 0 ? delta.x() : delta.y();
    if (along == 0) return;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - along);
    event->accept();
}

// ---- Drops of storyboard objects ----

void NSScrollViewPlayListUIControlOpenGL::setModifierFlags(Qt::KeyboardModifiers modifiers)
{
    if (auto control = UIControl()) control->setModifierKeyFlags(modifiers & Qt::AltModifier ? 4 : 0);
}

std::optional<qb::Array> NSScrollViewPlayListUIControlOpenGL::arrayFromMime(const QMimeData* mime,
                                                                           const char* mimeType, const char* key)
{
    const QString type = QString::fromLatin1(mimeType);
    if (!mime || !mime->hasFormat(type)) return std::nullopt;
    const QByteArray data = mime->data(type);
    qb::Array array;
    std::string error;
    if (qb::facade::pasteboardArrayFromData(std::string_view(data.constData(), std::size_t(data.size())), &array, key,
                                            &error) != 0) {
        qWarning("Refused %s: %s", key, error.c_str());
        return std::nullopt;
    }
    return array;
}

std::optional<qb::Array> NSScrollViewPlayListUIControlOpenGL::storyboardObjects(const QMimeData* mime)
{
    return arrayFromMime(mime, qb::facade::kPasteboardArrayMimeType, qb::facade::kPasteboardArrayType);
}

void NSScrollViewPlayListUIControlOpenGL::enterDrag(QDragEnterEvent* event, const std::optional<qb::Array>& array)
{
    auto control = UIControl();
    if (!control || !array) {
        event->ignore();
        return;
    }
    setModifierFlags(event->modifiers());
    control->setMonitorState(3);
    const QPointF p = controlPoint(event->position());
    if (control->dragEnteredX(float(p.x()), float(p.y()), &*array) == 0) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void NSScrollViewPlayListUIControlOpenGL::beginDrop()
{
    if (!delegate_) return;
    // The document records an undo step for a storyboard change only while it shows the
    // storyboard; a drop made while a bin clip was shown would otherwise leave none.
    delegate_->updateMonitorState_NSScrollViewPlayListUIControlOpenGLDelegate(3);
    delegate_->storyboardDropWillBegin_NSScrollViewPlayListUIControlOpenGLDelegate();
}

void NSScrollViewPlayListUIControlOpenGL::endDrop()
{
    if (delegate_) delegate_->storyboardDropDidEnd_NSScrollViewPlayListUIControlOpenGLDelegate();
}

void NSScrollViewPlayListUIControlOpenGL::refreshAfterInsert()
{
    if (delegate_) delegate_->refreshMediaPlayerVideo_NSScrollViewPlayListUIControlOpenGLDelegate();
    if (auto control = UIControl()) {
        control->refreshBackPlate();
        control->visualize();
    }
}

void NSScrollViewPlayListUIControlOpenGL::dragEnterEvent(QDragEnterEvent* event)
{
    enterDrag(event, storyboardObjects(event->mimeData()));
}

void NSScrollViewPlayListUIControlOpenGL::dragMoveEvent(QDragMoveEvent* event)
{
    auto control = UIControl();
    if (!control) {
        event->ignore();
        return;
    }
    setModifierFlags(event->modifiers());
    const QPointF p = controlPoint(event->position());
    if (control->dragContinuedX(float(p.x()), float(p.y())) == 0) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void NSScrollViewPlayListUIControlOpenGL::dragLeaveEvent(QDragLeaveEvent*)
{
    auto control = UIControl();
    if (!control) return;
    control->setModifierKeyFlags(0);
    control->dragExited();
    control->visualize();
}

void NSScrollViewPlayListUIControlOpenGL::dropEvent(QDropEvent* event)
{
    auto control = UIControl();
    const std::optional<qb::Array> array = control ? storyboardObjects(event->mimeData()) : std::nullopt;
    if (!array) {
        event->ignore();
        return;
    }
    setModifierFlags(event->modifiers());
    const QPointF p = controlPoint(event->position());
    beginDrop();
    // A failed insertion still ends the drag and redraws.
    control->setPasteboardArray(&*array, float(p.x()), float(p.y()));
    control->dragCompleted();
    endDrop();
    refreshAfterInsert();
    control->setModifierKeyFlags(0);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// ---- Clipboard ----

bool NSScrollViewPlayListUIControlOpenGL::holdsKeys() const
{
    return QGuiApplication::focusWindow() == clipView_ || keys_;
}

bool NSScrollViewPlayListUIControlOpenGL::copy()
{
    auto control = UIControl();
    if (!control) return false;
    const std::optional<qb::Array> array = control->pasteboardArray();
    const std::optional<std::string> data = array ? qb::facade::pasteboardData(*array) : std::nullopt;
    if (!data) return false;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(qb::facade::kPasteboardArrayMimeType),
                  QByteArray(data->data(), qsizetype(data->size())));
    QGuiApplication::clipboard()->setMimeData(mime);
    qInfo("Pasteboard: clipboard has %d items.", int(array->size()));
    return true;
}

bool NSScrollViewPlayListUIControlOpenGL::cut()
{
    if (!copy()) return false;
    if (auto control = UIControl()) {
        if (delegate_) delegate_->storyboardSelectionWillChange_NSScrollViewPlayListUIControlOpenGLDelegate();
        control->deleteSelected();
    }
    return true;
}

bool NSScrollViewPlayListUIControlOpenGL::paste()
{
    auto control = UIControl();
    if (!control) return false;
    const std::optional<qb::Array> array = storyboardObjects(QGuiApplication::clipboard()->mimeData());
    if (!array) return false;
    control->setPasteboardArray(&*array);
    refreshAfterInsert();
    return true;
}

// ---- The edit room's scroll view ----

ZV_StudioNSScrollViewPlayListUIControlOpenGL::ZV_StudioNSScrollViewPlayListUIControlOpenGL(
    qb::platform::Executor* mainThread, QWidget* parent)
    : NSScrollViewPlayListUIControlOpenGL(mainThread, parent)
{
}

std::optional<qb::Array> ZV_StudioNSScrollViewPlayListUIControlOpenGL::editBinPair(const QMimeData* mime)
{
    return arrayFromMime(mime, qb::facade::kEditBinDropObjectMimeType, qb::facade::kEditBinDropObjectType);
}

std::optional<qb::Array> ZV_StudioNSScrollViewPlayListUIControlOpenGL::editBinClips(const QMimeData* mime)
{
    const std::optional<qb::Array> pair = editBinPair(mime);
    if (!pair || pair->size() != 2 || !(*pair)[1].isArray()) return std::nullopt;
    return *(*pair)[1].array();
}

void ZV_StudioNSScrollViewPlayListUIControlOpenGL::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the edit bin's clips are dropped here; storyboard objects move by the mouse.
    enterDrag(event, editBinClips(event->mimeData()));
}

void ZV_StudioNSScrollViewPlayListUIControlOpenGL::dropEvent(QDropEvent* event)
{
    auto control = UIControl();
    const std::optional<qb::Array> clips = control ? editBinClips(event->mimeData()) : std::nullopt;
    if (!clips) {
        event->ignore();
        return;
    }
    setModifierFlags(event->modifiers());
    const QPointF p = controlPoint(event->position());
    beginDrop();
    if (control->setPasteboardArray(&*clips, float(p.x()), float(p.y())) != 0) {
        endDrop();
        qWarning("Drop failed to pass on primaryArray data.");
        event->ignore();
        return;
    }
    control->dragCompleted();
    endDrop();
    refreshAfterInsert();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

bool ZV_StudioNSScrollViewPlayListUIControlOpenGL::paste()
{
    auto control = UIControl();
    if (!control) return false;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime && mime->hasFormat(QString::fromLatin1(qb::facade::kPasteboardArrayMimeType))) {
        NSScrollViewPlayListUIControlOpenGL::paste();
        return true;
    }
    const std::optional<qb::Array> pair = editBinPair(mime);
    if (!pair) return false;
    if (pair->size() != 2 || !(*pair)[1].isArray()) {
        qWarning("Count wrong on pasteboard! Count: %d should have been 2. Either indexArray or primaryArray were "
                 "not encoded.",
                 int(pair->size()));
        return true;
    }
    if (control->setPasteboardArray((*pair)[1].array()) != 0)
        qWarning("Could not set the metaData from the primary array.");
    refreshAfterInsert();
    return true;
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
    if (passTabOn(event)) return;
    if (triggerWindowShortcut(container_, event)) return;
    if (events_) events_->keyDownEvent(event, this);
    qb::QBOpenGLView::keyPressEvent(event);
}
