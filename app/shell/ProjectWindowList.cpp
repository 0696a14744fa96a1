#include "app/shell/ProjectWindowList.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <cstdlib>
#include <utility>

namespace qb::shell {

namespace {

// Marks the menu's own items, so that each opening replaces them and nothing else.
constexpr const char* kListedWindowItem = "listedProjectWindow";

void bringForward(QWidget* window) {
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
}

void relist(QMenu* menu, const ProjectWindows& windows, const CurrentProjectWindow& current) {
  for (QAction* action : menu->actions())
    if (action->property(kListedWindowItem).toBool()) {
      menu->removeAction(action);
      action->deleteLater();
    }
  const std::vector<QWidget*> listed = windows();
  QWidget* active = current ? current() : nullptr;
  bool first = true;
  for (QWidget* window : listed) {
    if (!window || !window->isVisible()) continue;
    if (std::exchange(first, false)) {
      QAction* separator = menu->addSeparator();
      separator->setProperty(kListedWindowItem, true);
    }
    // A "&" in a project's name is shown, not taken as the item's key.
    auto* item = new QAction(shownWindowTitle(window).replace(QLatin1Char('&'), QLatin1String("&&")), menu);
    item->setProperty(kListedWindowItem, true);
    item->setCheckable(true);
    item->setChecked(window == active);
    QObject::connect(item, &QAction::triggered, menu, [target = QPointer<QWidget>(window)] {
      if (target) bringForward(target);
    });
    menu->addAction(item);
  }
}

bool cornerNear(const QRect& a, const QRect& b, QPoint step) {
  const QPoint d = a.topLeft() - b.topLeft();
  return std::abs(d.x()) < std::max(1, step.x()) && std::abs(d.y()) < std::max(1, step.y());
}

QMargins frameMarginsOf(const QWidget* window) {
  if (const QWindow* handle = window->windowHandle()) return handle->frameMargins();
  return {};
}

}  // namespace

void keepProjectWindowList(QMenu* menu, ProjectWindows windows, CurrentProjectWindow current) {
  QObject::connect(menu, &QMenu::aboutToShow, menu,
                   [menu, windows = std::move(windows), current = std::move(current)] {
                     relist(menu, windows, current);
                   });
}

QString shownWindowTitle(const QWidget* window) {
  QString title = window->windowTitle();
  title.replace(QLatin1String("[*]"), window->isWindowModified() ? QLatin1String("*") : QLatin1String(""));
  return title;
}

QRect cascadedFrame(const QRect& frame, const std::vector<QRect>& open, const QRect& available,
                    const QSize& minimum, QPoint step) {
  const auto overOne = [&](const QRect& place) {
    return std::any_of(open.begin(), open.end(), [&](const QRect& o) { return cornerNear(place, o, step); });
  };
  if (open.empty() || !overOne(frame)) return frame;
  // The frame with its corner at `corner`, made smaller to the area's right and bottom edges but
  // no smaller than the window can be; none where that does not fit.
  const auto fitted = [&](QPoint corner) -> std::optional<QRect> {
    QRect place(corner, frame.size());
    if (available.isEmpty() || available.contains(place)) return place;
    place.setRight(std::min(place.right(), available.right()));
    place.setBottom(std::min(place.bottom(), available.bottom()));
    if (available.contains(place.topLeft()) && place.width() >= minimum.width() && place.height() >= minimum.height())
      return place;
    return std::nullopt;
  };
  const auto free = [&](QPoint corner) -> std::optional<QRect> {
    const auto place = fitted(corner);
    return place && !overOne(*place) ? place : std::nullopt;
  };
  // Down and right of the last one opened, a step at a time while the area holds it.
  const int steps = int(open.size()) + 1;
  for (int k = 1; k <= steps; ++k) {
    const QPoint corner = open.back().topLeft() + step * k;
    if (!fitted(corner)) break;
    if (const auto place = free(corner)) return *place;
  }
  // Then the area's corners a step apart from its top-left, row by row: on an area that holds
  // only a window or two, a new one still opens where none lies, not over the first.
  if (!available.isEmpty() && step.x() > 0 && step.y() > 0)
    for (int y = available.top(); y <= available.bottom(); y += step.y())
      for (int x = available.left(); x <= available.right(); x += step.x()) {
        if (!fitted(QPoint(x, y))) break;
        if (const auto place = free(QPoint(x, y))) return *place;
      }
  // Every place is taken: where the cascade started, no larger than the area.
  return QRect(available.isEmpty() ? frame.topLeft() : available.topLeft(),
               available.isEmpty() ? frame.size() : frame.size().boundedTo(available.size()));
}

void cascadeAmong(QWidget* window, const std::vector<QWidget*>& windows, const std::vector<QRect>& elsewhere) {
  std::vector<QRect> open = elsewhere;
  QMargins margins;
  for (QWidget* other : windows)
    if (other && other != window && other->isVisible() && !other->isMinimized() &&
        !(other->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))) {
      open.push_back(other->geometry());
      // Windows of one program are framed alike: the new one, not framed yet, as the others are.
      margins = frameMarginsOf(other);
    }
  if (open.empty()) return;
  const QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
  if (!screen) screen = window->screen();
  const QRect available = screen ? screen->availableGeometry().marginsRemoved(margins) : QRect();
  const QRect placed = cascadedFrame(window->geometry(), open, available,
                                     window->minimumSizeHint().expandedTo(window->minimumSize()));
  if (placed != window->geometry()) window->setGeometry(placed);
}

}  // namespace qb::shell
