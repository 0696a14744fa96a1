#pragma once
// What the viewers hand to their owner (the project document): single clicks, the keys it
// cares about, pointer moves and scrolling. Every method has an empty default.

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace qb {

class ViewerDelegate {
public:
    virtual ~ViewerDelegate() = default;
    virtual void mouseSingleClick(QMouseEvent*) {}
    virtual void keyDown(QKeyEvent*) {}
    virtual void mouseMoved(QMouseEvent*) {}
    virtual void scrollWheel(QWheelEvent*) {}
};

// Escape, "i", "o", "a" (exactly: not "I"), up and down arrows.
bool isViewerDelegateKey(const QKeyEvent& event);

}  // namespace qb
