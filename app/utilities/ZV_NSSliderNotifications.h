#pragma once
// A slider that tells observers when the user presses it and when that press ends, so that one
// drag can be treated as one change. Each press of the left button posts MouseDown, and exactly
// one MouseUp follows: on release, or when the press is cut short (the slider is hidden or
// disabled, its window loses activation, or it is destroyed). Both go to the default
// notification centre with the slider as object, and out as Qt signals. A press cut short ends
// the drag too: the knob no longer follows a pointer that a modal window has taken.

#include <QSlider>

#include <string_view>

namespace qb {

class ZV_NSSliderNotifications : public QSlider {
    Q_OBJECT
public:
    explicit ZV_NSSliderNotifications(QWidget* parent = nullptr);
    ~ZV_NSSliderNotifications() override;

    // Posts the name on the default centre with this slider as object and no values.
    void sendNotification(std::string_view name);
    bool isPressed() const { return pressed_; }
    // Ends a drag as a release would, where the knob now is: the value stays, the knob stops
    // following the pointer, and MouseUp is posted. Nothing happens when no drag is on.
    void endDrag();

signals:
    void mouseDown();
    void mouseUp();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void endPress(bool emitSignal);

    bool pressed_ = false;
};

}  // namespace qb
