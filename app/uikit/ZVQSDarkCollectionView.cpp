/*
 * Draws a tile list over a dark horizontal gradient and lets a pinch resize the tiles. A native
 * zoom gesture reaches viewportEvent, which passes its value to magnify; that asks pinchedItemSize
 * for the new size and sets it as the grid size. The grid size is also where the next pinch reads
 * the current width, so successive gestures add up.
 */
#include "app/uikit/ZVQSDarkCollectionView.h"

#include "app/uikit/KeyboardFocus.h"

#include <QLinearGradient>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qb {
namespace {

constexpr double kMinItemWidth = 86;

}  // namespace

ZVQSDarkCollectionView::ZVQSDarkCollectionView(QWidget* parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setSpacing(8);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
}

QSizeF ZVQSDarkCollectionView::pinchedItemSize(double viewWidth, double itemWidth, double magnification)
{
    const double span = viewWidth - kMinItemWidth;
    // Tested as "not greater" so that a NaN width lands here too, along with a view too narrow to
    // leave a span to divide by.
    if (!(span > 0)) return QSizeF(kMinItemWidth, kMinItemWidth * 9 * 0.0625 + 34);
    // A gesture may report no usable value; clamp would pass NaN on.
    const double m = std::isfinite(magnification) ? magnification : 0.0;
    // For a view 486 wide the span is 400; tiles of 186 pinched by 0.25 give 100 / 400 + 0.25 =
    // 0.5, so 286 wide and 194.875 high.
    const double t = std::clamp((itemWidth - kMinItemWidth) / span + m, 0.0, 1.0);
    const double w = span * t + kMinItemWidth;
    return QSizeF(w, w * 9 * 0.0625 + 34);
}

void ZVQSDarkCollectionView::magnify(double magnification)
{
    if (!allowScaling_) return;
    // Until a grid size is set it is invalid, and the first pinch starts from the smallest tile.
    const double current = gridSize().isValid() ? gridSize().width() : kMinItemWidth;
    const QSizeF s = pinchedItemSize(viewport()->width(), current, magnification);
    setGridSize(s.toSize());
    viewport()->update();
}

bool ZVQSDarkCollectionView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            magnify(g->value());
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

void ZVQSDarkCollectionView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own on the same
        // viewport.
        QPainter p(viewport());
        const QRect r = event->rect();
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, QColor::fromRgbF(0.09f, 0.09f, 0.09f));
        g.setColorAt(1, QColor::fromRgbF(0.039f, 0.039f, 0.039f));
        p.fillRect(r, g);
    }
    QListView::paintEvent(event);
    // The current tile frames itself when the view has the keys; with none (no tiles yet) the
    // view does, as it has no frame of its own to show it.
    if (hasFocus() && !currentIndex().isValid()) {
        QPainter p(viewport());
        drawKeyboardFocusFrame(p, this, viewport()->rect());
    }
}

void ZVQSDarkCollectionView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The frame of a view without a current tile depends on hasFocus, so a focus change has to
    // repaint the viewport.
    viewport()->update();
}

void ZVQSDarkCollectionView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

}  // namespace qb
