/*
 * Fits a window frame into a screen rectangle, shrinking it first and moving it afterwards.
 */
#include "app/uikit/ZVQSWindow.h"

#include <algorithm>

namespace qb {

QRect ZVQSWindow::constrainFrameRect(const QRect& frame, const QRect& screen) const
{
    if (suspended_ || screen.isEmpty()) return frame;
    QRect r = frame;
    r.setWidth(std::min(r.width(), screen.width()));
    r.setHeight(std::min(r.height(), screen.height()));
    // After the shrinking the upper bound cannot fall below the lower one, as clamp requires.
    // QRect's right() is left() + width() - 1, hence the + 1.
    r.moveLeft(std::clamp(r.left(), screen.left(), screen.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), screen.top(), screen.bottom() + 1 - r.height()));
    return r;
}

}  // namespace qb
