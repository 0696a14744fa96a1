#include "app/uikit/ZQSGradientWindow.h"

#include <QDebug>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace qb {
namespace {

// The view-wide gradient for an angle: painting any part of the view with it shows that part
// of the whole picture, so partial redraws match full ones exactly.
QLinearGradient viewGradient(const QRectF& bounds, float angle, int type, const QColor& start, const QColor& end)
{
    QPointF from, to;
    if (angle > 315 || angle <= 45) {
        from = bounds.topLeft(), to = bounds.topRight();
    } else if (angle <= 135 || (angle > 225 && angle <= 315)) {
        // Around 90 and 270 alike: the starting colour at the bottom edge.
        from = bounds.bottomLeft(), to = bounds.topLeft();
    } else {
        // Around 180: locations run from the right edge of the dirty area to its left one,
        // which over the whole view puts the starting colour at the left as well.
        from = bounds.topLeft(), to = bounds.topRight();
    }
    QLinearGradient g(from, to);
    g.setColorAt(0, start);
    if (type == 0) {
        g.setColorAt(1, end);
    } else {
        g.setColorAt(0.5, end);
        g.setColorAt(1, start);
    }
    return g;
}

}  // namespace

float normalizedAngle(float degrees)
{
    if (!std::isfinite(degrees)) return 0;
    float a = std::fmod(degrees, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a = 0;
    return a;
}

ZQSGradientWindow::ZQSGradientWindow(QWidget* parent) : QWidget(parent) {}

QRect ZQSGradientWindow::bannerRect() const
{
    if (topBannerHeight_ < 1) return {};
    return QRect(0, 0, width(), topBannerHeight_);
}

void ZQSGradientWindow::paintEvent(QPaintEvent* event)
{
    gradientAngle_ = normalizedAngle(gradientAngle_);
    bannerGradientAngle_ = normalizedAngle(bannerGradientAngle_);
    const QRectF bounds = rect();
    const QRect dirty = event->rect();
    QPainter p(this);
    p.fillRect(dirty, viewGradient(bounds, gradientAngle_, gradientType_, startingColor_, endingColor_));
    const QRect banner = bannerRect().intersected(dirty);
    if (banner.width() > 0 && banner.height() > 0)
        p.fillRect(banner, viewGradient(bounds, bannerGradientAngle_, bannerGradientType_, bannerStartingColor_,
                                        bannerEndingColor_));
}

void ZQSGradientWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up) qDebug("Up Arrow found");
    if (event->key() == Qt::Key_Down) qDebug("Down Arrow found");
    QWidget::keyPressEvent(event);
}

}  // namespace qb
