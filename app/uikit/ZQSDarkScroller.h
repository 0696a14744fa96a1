#pragma once
// The dark vertical scroller: a style over the application's own that draws vertical scroll
// bars from six pictures (knob top, fill and bottom; slot top, fill and bottom) with no arrows.
// Horizontal scroll bars, and every scroll bar while the overlay (transient) style is on, are
// left to the underlying style.

#include <QImage>
#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <QPainter>
#include <QRect>

namespace qb {

// The part rectangles of a vertical dark scroller of `bounds`, with the knob at `value`
// (0..1) and of `knobProportion` (0..1) of the slot, never shorter than `minKnobHeight`.
struct DarkScrollerGeometry {
    QRect bounds;
    double value = 0;
    double knobProportion = 0;
    int minKnobHeight = 0;

    QRect slot() const;
    QRect knob() const;
    QRect pageUp() const;
    QRect pageDown() const;
    QRect arrows() const { return {}; }
};

class ZQSDarkScroller : public QProxyStyle {
    Q_OBJECT
public:
    // `overlay`: the transient style is on and the underlying style draws everything.
    explicit ZQSDarkScroller(bool overlay = false);

    // The three knob pictures' heights plus 10.
    static int minKnobHeight();
    // The width of the slot fill picture, whatever the size.
    static int scrollerWidth();
    // The geometry of a scroll bar as this style lays it out.
    static DarkScrollerGeometry geometryFor(const QStyleOptionSlider& option);

    bool overlay() const { return overlay_; }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

private:
    bool ours(const QStyleOptionComplex* option) const;
    bool overlay_;
};

// Three pictures stacked: top cap, fill stretched over what remains, bottom cap.
void drawThreePartVertical(QPainter& painter, const QRect& rect, const QImage& top, const QImage& fill,
                           const QImage& bottom);

}  // namespace qb
