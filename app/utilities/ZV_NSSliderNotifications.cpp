#include "ZV_NSSliderNotifications.h"

#include "app/utilities/ZV_NSSliderConstants.h"
#include "platform/notify/NotificationCenter.h"

#include <QEvent>
#include <QMouseEvent>

namespace qb {

ZV_NSSliderNotifications::ZV_NSSliderNotifications(QWidget* parent) : QSlider(parent) {}

ZV_NSSliderNotifications::~ZV_NSSliderNotifications()
{
    // Observers grouping a drag must not be left waiting; no signal from a dying object.
    endPress(false);
}

void ZV_NSSliderNotifications::sendNotification(std::string_view name)
{
    platform::NotificationCenter::defaultCenter().post(name, this);
}

void ZV_NSSliderNotifications::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !pressed_) {
        pressed_ = true;
        sendNotification(kZV_NSSliderNotifications_MouseDown);
        emit mouseDown();
    }
    QSlider::mousePressEvent(event);
}

void ZV_NSSliderNotifications::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) endPress(true);
}

void ZV_NSSliderNotifications::hideEvent(QHideEvent* event)
{
    QSlider::hideEvent(event);
    endDrag();
}

void ZV_NSSliderNotifications::changeEvent(QEvent* event)
{
    QSlider::changeEvent(event);
    if ((event->type() == QEvent::EnabledChange && !isEnabled()) ||
        (event->type() == QEvent::ActivationChange && !isActiveWindow()))
        endDrag();
}

void ZV_NSSliderNotifications::endDrag()
{
    if (isSliderDown()) {
        // A release with no button held is the one QSlider lets go of its knob on; the pointer's
        // own release comes later and finds nothing to end.
        const QPointF centre = QRectF(rect()).center();
        QMouseEvent release(QEvent::MouseButtonRelease, centre, mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QSlider::mouseReleaseEvent(&release);
    }
    endPress(true);
}

void ZV_NSSliderNotifications::endPress(bool emitSignal)
{
    if (!pressed_) return;
    pressed_ = false;
    sendNotification(kZV_NSSliderNotifications_MouseUp);
    if (emitSignal) emit mouseUp();
}

}  // namespace qb
