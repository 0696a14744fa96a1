#include "app/document/ProjectWindowLayout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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
// What the window manager's frame adds on each side of the window; nothing before it is framed.
// Asked of the platform window: the widget's own record of it changes only when the window moves.
QMargins frameMargins(const QWidget* window)
{
    if (const QWindow* handle = window->windowHandle()) return handle->frameMargins();
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool heldBySystem(const QWidget* window)
{
    return window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized);
}

// Places a shown window whole a few times a second until its frame is known and the window lies
// whole with it. The window manager frames a window a while after it is shown, later still on a
// loaded machine, and tells of it without moving the window: so the frame is looked for, not
// waited for. Without a window manager there is never a frame, and the looking ends by itself.
class WholeOnScreenKeeper : public QObject {
public:
    static constexpr const char* kName = "wholeOnScreenKeeper";

    explicit WholeOnScreenKeeper(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QLatin1String(kName));
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    }

    void restart()
    {
        looksLeft_ = 60;
        timer_.start();
        look();
    }

private:
    void look()
    {
        if (--looksLeft_ < 0 || !window_->isVisible()) {
            timer_.stop();
            return;
        }
        if (heldBySystem(window_)) return;
        const QRect whole = wholeOnScreen(window_, window_->geometry());
        if (whole != window_->geometry())
            window_->setGeometry(whole);
        else if (!frameMargins(window_).isNull())
            timer_.stop();
    }

    QWidget* window_;
    QTimer timer_;
    int looksLeft_ = 0;
};
}  // namespace

QRect wholeOnScreen(const QWidget* window, const QRect& inside)
{
    const QScreen* screen = QGuiApplication::screenAt(inside.center());
    if (!screen) screen = window->screen();
    if (!screen) return inside;
    const QMargins frame = frameMargins(window);
    return frameOnScreen(inside.marginsAdded(frame), screen->availableGeometry()).marginsRemoved(frame);
}

void keepWholeOnScreen(QWidget* window)
{
    if (!window) return;
    auto* keeper = static_cast<WholeOnScreenKeeper*>(
        window->findChild<QObject*>(QLatin1String(WholeOnScreenKeeper::kName), Qt::FindDirectChildrenOnly));
    if (!keeper) keeper = new WholeOnScreenKeeper(window);
    keeper->restart();
}

}  // namespace qb::document
