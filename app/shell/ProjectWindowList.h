#pragma once
// The open project windows as the Window menu lists them, and where a new project window opens
// among them: what desktop platforms do for a program's document windows by themselves.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace qb::shell {

// The windows to list, in the order they were opened, and the one the user works in (may be null).
using ProjectWindows = std::function<std::vector<QWidget*>()>;
using CurrentProjectWindow = std::function<QWidget*()>;

// Keeps the list at the end of `menu`, after a separator: one item per window, titled as the
// window with its unsaved-changes mark, the current one checked; choosing one brings its window
// forward and activates it. Made again each time the menu opens, so that it follows windows
// opened, closed, renamed and activated.
void keepProjectWindowList(QMenu* menu, ProjectWindows windows, CurrentProjectWindow current);

// A window's title as its title bar shows it: the "[*]" placeholder as "*" while it has unsaved
// changes, else gone.
QString shownWindowTitle(const QWidget* window);

// How far each new window opens down and to the right of the last.
inline constexpr QPoint kCascadeStep{30, 30};

// Where a new window of frame `frame` opens: where its corner lies within a step of an open
// window's (`open`, in the order opened), a step down and right of the last one opened instead,
// and a step further while it still lies over one. A frame that would leave `available` there is
// made smaller to fit, down to `minimum`; where even that does not fit, it takes the first of the
// area's corners a step apart, from its top-left, that lies over none, and only when every one
// does, the area's top-left corner. Frames over no open window stay as they are.
QRect cascadedFrame(const QRect& frame, const std::vector<QRect>& open, const QRect& available,
                    const QSize& minimum, QPoint step = kCascadeStep);

// Places `window`, about to be shown, by cascadedFrame() among the other visible `windows` and
// the frames `elsewhere` (another program's windows), on the available area of the screen it
// opens on, frames included as the window manager drew the others'.
void cascadeAmong(QWidget* window, const std::vector<QWidget*>& windows, const std::vector<QRect>& elsewhere = {});

}  // namespace qb::shell
