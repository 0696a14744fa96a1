#pragma once
// The clip preview's timeline: a slider whose bar shows the in-to-out range as selected, with
// the parts before and after it unselected, and which tells its owner when a drag of the knob
// starts and ends. The out point may lie up to one unit beyond the maximum.

#include <QImage>
#include <QSlider>

namespace qb {

class ReelTimelineSlider : public QSlider {
    Q_OBJECT
public:
    explicit ReelTimelineSlider(QWidget* parent = nullptr);

    double inValue() const { return inPoint_; }
    double outValue() const { return outPoint_; }
    // Below the minimum: the minimum; otherwise no further than the out point. Redraws.
    void setInValue(double value);
    // Above maximum + 1: maximum + 1; otherwise no nearer than the in point. Redraws.
    void setOutValue(double value);
    // While the knob is held.
    bool isTracking() const { return pressed_; }

    // The three parts of the bar (left unselected, middle selected, right unselected) in widget
    // coordinates; a part of no positive width is empty.
    struct BarParts {
        QRectF left, middle, right;
    };
    BarParts barParts() const;

signals:
    // The knob was pressed / released (the document's "started" and "done moving").
    void mouseDownAction(ReelTimelineSlider* slider);
    void mouseUpAction(ReelTimelineSlider* slider);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
    double inPoint_ = 0;
    double outPoint_ = 0;
};

}  // namespace qb
