/*
 * Splits left clicks on a check box between its indicator and the rest of the widget. A press on
 * the indicator goes on to QCheckBox and toggles it; a press elsewhere is kept back and ends in
 * titleClicked. The press decides, and titlePressed_ carries that decision to the release.
 */
#include "SectionEnableBox.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace qb::panels {

SectionEnableBox::SectionEnableBox(QWidget* parent) : QCheckBox(parent) {}

QRect SectionEnableBox::indicatorRect() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    // A little slack round the box, which is small.
    return style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this).adjusted(-2, -2, 2, 2);
}

bool SectionEnableBox::hitButton(const QPoint& pos) const { return indicatorRect().contains(pos); }

void SectionEnableBox::mousePressEvent(QMouseEvent* event)
{
    titlePressed_ = event->button() == Qt::LeftButton && !hitButton(event->position().toPoint());
    if (titlePressed_) {
        event->accept();
        return;
    }
    QCheckBox::mousePressEvent(event);
}

void SectionEnableBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (titlePressed_ && event->button() == Qt::LeftButton) {
        titlePressed_ = false;
        event->accept();
        // Letting go outside the widget cancels the click, yet the release is still kept from
        // QCheckBox, which never saw the press.
        if (rect().contains(event->position().toPoint())) emit titleClicked();
        return;
    }
    QCheckBox::mouseReleaseEvent(event);
}

}  // namespace qb::panels
