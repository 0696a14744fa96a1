#include "app/uikit/KeyboardFocus.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWindow>

#include <algorithm>
#include <map>

namespace qb {

namespace {

// What Tab stops at, as Qt's own Tab handling decides for the widgets of one window: a widget
// with a focus proxy stops as its proxy would (its proxy then takes the keys).
bool takesTab(const QWidget* w, const QWidget* window)
{
    if (!w || w->window() != window || w->isWindow()) return false;
    const QWidget* taker = w;
    while (taker->focusProxy()) taker = taker->focusProxy();
    // A compound's own parts proxy to it: the compound is the stop.
    if (taker != w && w->isAncestorOf(taker) == false && taker->isAncestorOf(w)) return false;
    return (taker->focusPolicy() & Qt::TabFocus) && taker->isEnabled();
}

}  // namespace

std::vector<QWidget*> tabStops(const QWidget* root)
{
    std::vector<QWidget*> stops;
    if (!root) return stops;
    const QWidget* window = root->window();
    // The chain is circular and holds every widget of the window once.
    const QWidget* start = window;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
        if (takesTab(w, window) && (w == root || root->isAncestorOf(w))) stops.push_back(w);
    return stops;
}

void chainTabOrder(const std::vector<QWidget*>& widgets)
{
    // Each window has a chain of its own: a widget shown in another window for now (moved into a
    // full-screen window) is chained among that window's, in the order given.
    std::map<const QWidget*, QWidget*> previous;
    for (QWidget* w : widgets) {
        if (!w || w->focusPolicy() == Qt::NoFocus) continue;
        QWidget*& before = previous[w->window()];
        if (before) QWidget::setTabOrder(before, w);
        before = w;
    }
}

bool isTabKey(const QKeyEvent& event, bool* forward)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const bool back = event.key() == Qt::Key_Backtab || (event.key() == Qt::Key_Tab && (event.modifiers() & Qt::ShiftModifier));
    if (!back && event.key() != Qt::Key_Tab) return false;
    if (forward) *forward = !back;
    return true;
}

bool moveKeyboardFocus(QWidget* from, bool forward)
{
    if (!from) return false;
    QWidget* window = from->window();
    QWidget* w = from;
    do {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from) return false;
    } while (!takesTab(w, window) || !w->isVisible() || !w->isEnabled());
    // Set first, so that the control's first picture with the keys already shows its frame.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Leaving a native view, the window system's keyboard stays with that view until the window
    // that holds the new control asks for it back; the next key would go to the view again.
    QWindow* holder = w->window()->windowHandle();
    if (!w->testAttribute(Qt::WA_NativeWindow) && holder && QGuiApplication::focusWindow() != holder &&
        !w->inherits("QWindowContainer"))
        holder->requestActivate();
    return true;
}

void drawKeyboardFocusFrame(QPainter& painter, const QWidget* widget, const QRect& rect)
{
    if (!widget) return;
    QStyleOptionFocusRect option;
    option.initFrom(widget);
    option.rect = rect;
    option.backgroundColor = widget->palette().color(widget->backgroundRole());
    widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
}

// ---- The frame around a native window

WindowFocusFrame::WindowFocusFrame(QWidget* around, QWindow* window)
    : QWidget(around->parentWidget()), around_(around), window_(window)
{
    setObjectName(QStringLiteral("windowFocusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    around->installEventFilter(this);
    // Room for the frame at the parent's edges and between its widgets.
    if (auto* layout = parentWidget() ? qobject_cast<QBoxLayout*>(parentWidget()->layout()) : nullptr) {
        const QMargins m = layout->contentsMargins();
        layout->setContentsMargins(std::max(m.left(), kWidth), std::max(m.top(), kWidth), std::max(m.right(), kWidth),
                                   std::max(m.bottom(), kWidth));
        layout->setSpacing(std::max(layout->spacing(), 2 * kWidth));
    }
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { update(); });
    follow();
}

bool WindowFocusFrame::shown() const
{
    return isVisible() && window_ && QGuiApplication::focusWindow() == window_.data() &&
           window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void WindowFocusFrame::follow()
{
    if (!around_ || around_->parentWidget() != parentWidget() || around_->isHidden()) {
        hide();
        return;
    }
    setGeometry(around_->geometry().adjusted(-kWidth, -kWidth, kWidth, kWidth));
    lower();
    show();
}

bool WindowFocusFrame::event(QEvent* event)
{
    // The frame lies under the view it frames. Its own window made after the view's (a page first
    // shown once the project window is up) starts above the view's and would hide the view, blank,
    // until the page is shown again: it goes under once it is made.
    if (event->type() == QEvent::WinIdChange)
        QMetaObject::invokeMethod(this, [this] { lower(); }, Qt::QueuedConnection);
    return QWidget::event(event);
}

bool WindowFocusFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == around_) switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            follow();
            break;
        default:
            break;
        }
    return QWidget::eventFilter(watched, event);
}

void WindowFocusFrame::paintEvent(QPaintEvent*)
{
    if (!shown()) return;
    QPainter painter(this);
    drawKeyboardFocusFrame(painter, this, rect());
}

}  // namespace qb
