#include "app/document/ProjectWindowLayout.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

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

namespace {
void placeWhole(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen) return;
    // The decorations' sizes: what the frame adds to the window on each side.
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                           outer.bottom() - inner.bottom());
    const QRect placed = frameOnScreen(outer, screen->availableGeometry());
    if (placed == outer) return;
    window->setGeometry(placed.marginsRemoved(margins));
}
}  // namespace

void keepWholeOnScreen(QWidget* window)
{
    if (!window) return;
    placeWhole(window);
    // Again once the window manager has framed the window (not at once, on a loaded machine).
    for (int ms : {0, 250, 1000})
        QTimer::singleShot(ms, window, [w = QPointer<QWidget>(window)] {
            if (w && w->isVisible()) placeWhole(w);
        });
}

}  // namespace qb::document
