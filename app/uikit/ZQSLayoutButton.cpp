#include "app/uikit/ZQSLayoutButton.h"

namespace qb {

ZQSLayoutButton::ZQSLayoutButton(QWidget* parent) : ZQSGradientButton(parent) {}

ZQSLayoutButton::ZQSLayoutButton(const QString& title, QWidget* parent) : ZQSGradientButton(title, parent) {}

QRectF ZQSLayoutButton::drawTitle(QPainter& painter, const StyledText& title, const QColor& fallbackColor,
                                  const QRectF& frame)
{
    if (descriptionText_.text.isEmpty() || descriptionFrame_.width() <= 0 || descriptionFrame_.height() <= 0)
        return ZQSGradientButton::drawTitle(painter, title, fallbackColor, frame);
    const QRectF description =
        ZQSGradientButton::drawTitle(painter, descriptionText_, fallbackColor, descriptionFrame_);
    // The title starts at its frame's left edge, so that a long one stays clear of the
    // description beside it rather than spreading both ways from the middle.
    StyledText placed = title;
    placed.alignment = Qt::AlignLeft;
    return description.united(ZQSGradientButton::drawTitle(painter, placed, fallbackColor, titleFrame_));
}

}  // namespace qb
