#include "app/uikit/ZQSProgressIndicator.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace qb {

ZQSProgressIndicator::ZQSProgressIndicator(QWidget* parent) : QProgressBar(parent) { setTextVisible(false); }

double ZQSProgressIndicator::filledFraction() const
{
    const double range = double(maximum()) - double(minimum());
    if (!(range > 0)) return 0;
    return std::clamp((double(value()) - double(minimum())) / range, 0.0, 1.0);
}

void ZQSProgressIndicator::paintEvent(QPaintEvent*)
{
    // Laid out on the bounds, never on the area being redrawn, so a partial redraw paints the
    // same picture there as a full one.
    const QRectF r = rect();
    QPainter p(this);
    QLinearGradient background(r.topLeft(), r.bottomLeft());
    background.setColorAt(0, backgroundStartColor_);
    background.setColorAt(1, backgroundEndColor_);
    p.fillRect(r, background);
    p.setPen(backgroundEndColor_);
    p.drawRect(r.adjusted(0, 0, -1, -1));

    const double f = filledFraction();
    if (f > 0) {
        const QRectF bar(r.x(), r.y(), f * r.width(), r.height());
        QLinearGradient g(bar.topLeft(), bar.topRight());
        g.setColorAt(0, barStartColor_);
        g.setColorAt(1, barEndColor_);
        p.fillRect(bar, g);
    }
}

}  // namespace qb
