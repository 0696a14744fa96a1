#include "app/document/ProjectWindowLayout.h"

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

}  // namespace qb::document
