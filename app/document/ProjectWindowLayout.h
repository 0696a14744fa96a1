#pragma once
// Where the project window puts the parts it places itself after a resize, and what a resize by
// the user may become.

#include <QRect>
#include <QSize>

class QWidget;

namespace qb::document {

// Left edges of the arrows under the first and third page steps: centred at one sixth and five
// sixths of the step bar's width.
struct StepArrowPlaces {
    int first = 0;
    int third = 0;
};
StepArrowPlaces stepArrowPlaces(int panelWidth, int firstArrowWidth, int thirdArrowWidth);

// The window keeps its size while the tutorial, laid out for that size, is shown over it.
QSize allowedWindowSize(bool tutorialShown, const QSize& present, const QSize& proposed);

// A window frame as it opens on a screen's available area: no larger than the area, and moved
// inside it whole, keeping as much of its place as it can.
QRect frameOnScreen(const QRect& frame, const QRect& available);

// Where a top-level window whose inside is to be `inside` goes so that it lies whole on the
// available area of the screen it opens on, its frame included as far as the window manager has
// made it yet: moved, and where it must shrunk.
QRect wholeOnScreen(const QWidget* window, const QRect& inside);

// Keeps a shown top-level window whole on its screen, title bar and borders included, until its
// frame is known: the window manager frames a window only a while after it is shown. Called after
// each time the program shows or places a window; the user may move it anywhere later.
void keepWholeOnScreen(QWidget* window);
}  // namespace qb::document
