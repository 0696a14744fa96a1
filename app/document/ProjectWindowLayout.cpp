#include "app/document/ProjectWindowLayout.h"

#include <algorithm>
#include <cmath>

namespace qb::document {

namespace {
int leftForCentre(double centre, int width) { return int(std::lround(centre - width / 2.0)); }
}  // namespace

StepArrowPlaces stepArrowPlaces(int panelWidth, int firstArrowWidth, int thirdArrowWidth)
{
    const double sixth = panelWidth / 6.0;
    return {leftForCentre(sixth, firstArrowWidth), leftForCentre(5 * sixth, thirdArrowWidth)};
}

QSize allowedWindowSize(bool tutorialShown, const QSize& present, const QSize& proposed)
{
    return tutorialShown ? present : proposed;
}

QRect frameOnScreen(const QRect& frame, const QRect& available)
{
    if (available.isEmpty()) return frame;
    const int width = std::clamp(frame.width(), 1, available.width());
    const int height = std::clamp(frame.height(), 1, available.height());
    const int x = std::clamp(frame.x(), available.left(), available.left() + available.width() - width);
    const int y = std::clamp(frame.y(), available.top(), available.top() + available.height() - height);
    return {x, y, width, height};
}

}  // namespace qb::document
