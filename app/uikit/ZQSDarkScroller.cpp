/*
 * Lays out, hit-tests and paints vertical scroll bars from six pictures, as a proxy over another
 * style. Each override first decides whether the bar belongs to this style and otherwise hands the
 * call to QProxyStyle. For a bar of its own, the slider option is turned into a value and a knob
 * proportion, and from those come the rectangles that both mouse handling and painting use.
 * Geometry is computed from the origin, so callers move it to the option's position. The pictures
 * are shared by all instances.
 */
#include "app/uikit/ZQSDarkScroller.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <cmath>

namespace qb {
namespace {

struct ScrollerPictures {
    QImage knobTop, knobFill, knobBottom, slotTop, slotFill, slotBottom;
};

// Loaded on the first call and kept for the life of the process. A picture that fails to load is a
// null QImage with zero width and height, which the sizes and drawing below allow for.
const ScrollerPictures& pictures()
{
    static const ScrollerPictures p{
        QImage(QStringLiteral(":/uikit/knob_top.png")),   QImage(QStringLiteral(":/uikit/knob_bg.png")),
        QImage(QStringLiteral(":/uikit/knob_bottom.png")), QImage(QStringLiteral(":/uikit/slottop_15.png")),
        QImage(QStringLiteral(":/uikit/slotbg_15.png")),   QImage(QStringLiteral(":/uikit/slotbbottom_15.png")),
    };
    return p;
}

// Nearest whole number, halves away from zero.
int nearest(double v) { return int(std::lround(v)); }

}  // namespace

QRect DarkScrollerGeometry::slot() const { return QRect(0, 0, bounds.width(), bounds.height()); }

// The knob travels over what the slot leaves free. With a slot 200 high, proportion 0.25, minimum
// 40 and value 0.5, the length is 50 and the top is at (200 - 50) * 0.5 = 75.
QRect DarkScrollerGeometry::knob() const
{
    const QRect s = slot();
    const int length = std::max(minKnobHeight, nearest(s.height() * knobProportion));
    return QRect(0, s.y() + nearest((s.height() - length) * value), s.width(), length);
}

QRect DarkScrollerGeometry::pageUp() const
{
    const QRect k = knob();
    return QRect(0, 0, k.width(), k.y());
}

// Takes the remainder by subtraction instead of rounding again, so the two page areas and the knob
// add up to the slot exactly: 200 - 50 - 75 leaves 75, starting at 125.
QRect DarkScrollerGeometry::pageDown() const
{
    const QRect k = knob();
    return QRect(0, k.y() + k.height(), k.width(), slot().height() - k.height() - pageUp().height());
}

// The caps keep their pictures' heights and the fill is stretched between them. A null cap has
// height 0, so the fill takes its place; when the caps use up the height, the fill is left out.
void drawThreePartVertical(QPainter& painter, const QRect& rect, const QImage& top, const QImage& fill,
                           const QImage& bottom)
{
    const int th = top.height(), bh = bottom.height();
    if (!top.isNull()) painter.drawImage(QRect(rect.x(), rect.y(), rect.width(), th), top);
    if (!fill.isNull() && rect.height() - th - bh > 0)
        painter.drawImage(QRect(rect.x(), rect.y() + th, rect.width(), rect.height() - th - bh), fill);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the edge below
    // it.
    if (!bottom.isNull()) painter.drawImage(QRect(rect.x(), rect.bottom() + 1 - bh, rect.width(), bh), bottom);
}

ZQSDarkScroller::ZQSDarkScroller(bool overlay) : overlay_(overlay) {}

int ZQSDarkScroller::minKnobHeight()
{
    const auto& p = pictures();
    return p.knobTop.height() + p.knobFill.height() + p.knobBottom.height() + 10;
}

int ZQSDarkScroller::scrollerWidth() { return pictures().slotFill.width(); }

DarkScrollerGeometry ZQSDarkScroller::geometryFor(const QStyleOptionSlider& o)
{
    DarkScrollerGeometry g;
    g.bounds = o.rect;
    // Subtracted as doubles, since the difference of two extreme ints could overflow.
    const double range = double(o.maximum) - double(o.minimum);
    g.value = range > 0 ? std::clamp((double(o.sliderPosition) - o.minimum) / range, 0.0, 1.0) : 0.0;
    // The proportion is the page over the whole content: a range of 300 with a page of 100 gives
    // 100 / 400 = 0.25. With no range but a page, it is 1 and the knob fills the slot.
    const double whole = range + o.pageStep;
    g.knobProportion = whole > 0 ? std::clamp(o.pageStep / whole, 0.0, 1.0) : 0.0;
    g.minKnobHeight = minKnobHeight();
    return g;
}

// The cast yields null for an option of another type. Callers dereference the same cast without a
// test, so they must ask this first.
bool ZQSDarkScroller::ours(const QStyleOptionComplex* option) const
{
    const auto* o = qstyleoption_cast<const QStyleOptionSlider*>(option);
    return o && !overlay_ && o->orientation == Qt::Vertical;
}

int ZQSDarkScroller::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                               QStyleHintReturn* returnData) const
{
    if (hint == SH_ScrollBar_Transient) return overlay_ ? 1 : 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int ZQSDarkScroller::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // Without a slot fill picture the width is 0, and the underlying style's extent is used
    // instead.
    if (metric == PM_ScrollBarExtent && !overlay_ && scrollerWidth() > 0) return scrollerWidth();
    if (metric == PM_ScrollBarSliderMin && !overlay_) return minKnobHeight();
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect ZQSDarkScroller::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                      const QWidget* widget) const
{
    if (control != CC_ScrollBar || !ours(option)) return QProxyStyle::subControlRect(control, option, sub, widget);
    const auto g = geometryFor(*qstyleoption_cast<const QStyleOptionSlider*>(option));
    QRect r;
    switch (sub) {
    case SC_ScrollBarGroove: r = g.slot(); break;
    case SC_ScrollBarSlider: r = g.knob(); break;
    case SC_ScrollBarSubPage: r = g.pageUp(); break;
    case SC_ScrollBarAddPage: r = g.pageDown(); break;
    default: return {};  // no arrows, no first/last buttons
    }
    // The geometry starts at 0,0, while the option's rectangle may lie elsewhere in the widget.
    return r.translated(option->rect.topLeft());
}

QStyle::SubControl ZQSDarkScroller::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                          const QPoint& pos, const QWidget* widget) const
{
    if (control != CC_ScrollBar || !ours(option))
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    // Tests the same rectangles that layout reports, so clicks match the parts. A point outside
    // them belongs to no part.
    for (SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
        if (subControlRect(control, option, sub, widget).contains(pos)) return sub;
    return SC_None;
}

void ZQSDarkScroller::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                         const QWidget* widget) const
{
    if (control != CC_ScrollBar || !ours(option)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const auto* o = qstyleoption_cast<const QStyleOptionSlider*>(option);
    painter->fillRect(o->rect, o->palette.color(QPalette::Window));
    // A bar shorter than the smallest knob shows the plain background only. With a minimum of 40,
    // a height of 39 stops here and 40 is drawn.
    if (o->rect.height() + 1 <= minKnobHeight()) return;
    const auto& p = pictures();
    const auto g = geometryFor(*o);
    drawThreePartVertical(*painter, g.slot().translated(o->rect.topLeft()), p.slotTop, p.slotFill, p.slotBottom);
    // A page step of 0 gives proportion 0, which leaves the slot without a knob.
    if (g.knobProportion > 0)
        drawThreePartVertical(*painter, g.knob().translated(o->rect.topLeft()), p.knobTop, p.knobFill, p.knobBottom);
}

}  // namespace qb
