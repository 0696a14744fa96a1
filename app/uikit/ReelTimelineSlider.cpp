/*
 * Draws a horizontal slider whose bar shows an in-to-out range, and reports when the knob is
 * pressed and released. setInValue and setOutValue clamp each point against the other as well as
 * against the range, then ask for a repaint. paintEvent takes the bar's geometry from barParts,
 * stretches the pictures into it and draws the knob on top, placed from the slider position with
 * the same end margins.
 */
#include "app/uikit/ReelTimelineSlider.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <cmath>

namespace qb {
namespace {

struct TimelinePictures {
    QImage unselected{QStringLiteral(":/uikit/timelineBG_unselected.png")};
    QImage selected{QStringLiteral(":/uikit/timelineBG_selected.png")};
    QImage knob{QStringLiteral(":/uikit/timeline_pointer_2.png")};
};

const TimelinePictures& pictures()
{
    // Loaded on first use and then shared by every slider.
    static const TimelinePictures p;
    return p;
}

// Nine points are kept free at each end for the knob.
constexpr double kEndMargin = 9;

}  // namespace

ReelTimelineSlider::ReelTimelineSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // Taken from the range the slider is built with; a later setRange does not move the two
    // points.
    inPoint_ = minimum();
    outPoint_ = maximum();
    setTickPosition(QSlider::NoTicks);
    setMinimumHeight(pictures().knob.height());
    connect(this, &QSlider::sliderPressed, this, [this] {
        // Set before the signal goes out, so a receiver that asks isTracking() already gets the
        // new state.
        pressed_ = true;
        emit mouseDownAction(this);
    });
    connect(this, &QSlider::sliderReleased, this, [this] {
        pressed_ = false;
        emit mouseUpAction(this);
    });
}

void ReelTimelineSlider::setInValue(double value)
{
    inPoint_ = value < minimum() ? double(minimum()) : std::min(value, outPoint_);
    update();
}

void ReelTimelineSlider::setOutValue(double value)
{
    outPoint_ = value > maximum() + 1.0 ? maximum() + 1.0 : std::max(value, inPoint_);
    update();
}

ReelTimelineSlider::BarParts ReelTimelineSlider::barParts() const
{
    const QRectF r = rect();
    const double barHeight = pictures().unselected.height();
    double y = r.y();
    if (r.height() > barHeight) y += std::round((r.height() - barHeight) * 0.5);
    const double usable = r.width() - 2 * kEndMargin;
    const double x0 = r.x() + kEndMargin;
    BarParts parts;
    auto part = [&](double x, double w, double h) { return w > 0 ? QRectF(x, y, w, h) : QRectF(); };
    if (maximum() > minimum()) {
        // Taken apart in double: the int difference of a full range overflows.
        const double range = float(double(maximum()) - double(minimum()));
        // With a range of 0 to 100, a width of 118 and points at 20 and 60, usable is 100 and the
        // parts are 20, 40 and 40 wide. An out point of 101 makes q -1, which part() turns into an
        // empty rectangle.
        const double l = usable * (inPoint_ - minimum()) / range;
        const double m = usable * (outPoint_ - inPoint_) / range;
        const double q = usable * (maximum() - outPoint_) / range;
        parts.left = part(x0, l, barHeight);
        parts.middle = part(x0 + l, m, pictures().selected.height());
        parts.right = part(x0 + l + m, q, barHeight);
    } else {
        // An empty range has nothing to divide by, so the whole bar counts as selected.
        parts.middle = part(x0, usable, pictures().selected.height());
    }
    return parts;
}

void ReelTimelineSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Only the bar is dimmed when disabled; the knob is drawn at full opacity.
    p.setOpacity(isEnabled() ? 1.0 : 0.6);
    const BarParts parts = barParts();
    if (!parts.left.isEmpty()) p.drawImage(parts.left, pictures().unselected);
    if (!parts.middle.isEmpty()) p.drawImage(parts.middle, pictures().selected);
    if (!parts.right.isEmpty()) p.drawImage(parts.right, pictures().unselected);

    p.setOpacity(1.0);
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QImage& knob = pictures().knob;
    const double usable = width() - 2 * kEndMargin;
    const double range = double(maximum()) - minimum();
    const double at = range > 0 ? (sliderPosition() - minimum()) / range : 0.0;
    const double centre = kEndMargin + usable * at;
    p.drawImage(QRectF(centre - knob.width() / 2.0, (height() - knob.height()) / 2.0, knob.width(), knob.height()),
                knob);
}

}  // namespace qb
