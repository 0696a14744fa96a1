#pragma once
// Working a window from the keyboard: the Tab order of a page's controls, Tab passed on from the
// native windows the OpenGL views draw into (they take the keys themselves, so Qt's own Tab
// handling never sees it there), and the focus frame around such a window, which its container
// cannot draw over a native child.

#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <vector>

class QKeyEvent;
class QWindow;

namespace qb {

// The controls under `root` that Tab can reach, in the order their window's Tab order has them.
std::vector<QWidget*> tabStops(const QWidget* root);

// Puts the widgets one after the other in their window's Tab order; null widgets and those that
// take no keyboard focus are left out.
void chainTabOrder(const std::vector<QWidget*>& widgets);

// Tab or Shift+Tab, without Control or Alt (those belong to the window's shortcuts); `forward`
// tells which.
bool isTabKey(const QKeyEvent& event, bool* forward = nullptr);

// Gives the keyboard to the next (or, backwards, the previous) control that Tab reaches after
// `from` in its window, as Tab does, and marks the window as worked from the keyboard so that
// the control shows its focus. False when no other control takes it.
bool moveKeyboardFocus(QWidget* from, bool forward);

// Draws the style's keyboard focus frame in `rect` of `widget` (custom-painted controls, while
// they have the keys).
void drawKeyboardFocusFrame(QPainter& painter, const QWidget* widget, const QRect& rect);

// A frame around `around` (a widget that holds the native `window`, which covers it whole),
// drawn just outside it in its parent, in the room the layout leaves between widgets, while the
// window has the keys and the top-level window has been worked from the keyboard (a box layout
// of the parent is given the room at its edges and between its widgets). It follows
// `around`, lies under its siblings, lets the mouse through, and hides while `around` is shown
// elsewhere (moved into another window, as for full screen).
class WindowFocusFrame : public QWidget {
    Q_OBJECT
public:
    // Pixels of frame outside `around`.
    static constexpr int kWidth = 2;

    WindowFocusFrame(QWidget* around, QWindow* window);
    // Whether the frame is drawn now.
    bool shown() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<QWidget> around_;
    QPointer<QWindow> window_;
};

}  // namespace qb
