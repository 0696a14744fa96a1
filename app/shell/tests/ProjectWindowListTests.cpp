// The open project windows in the Window menu, and where a new project window opens among them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/document/ZQSController.h"
#include "app/shell/ApplicationMenus.h"
#include "app/shell/DocumentController.h"
#include "app/shell/ProjectWindowList.h"
#include "app/shell/Zorvi_Quorbeam_StudioAppDelegate.h"
#include "app/shell/tests/DelegateFixture.h"
#include "libs/metadata/AlertHook.h"

namespace {

using Delegate = qb::shell::Zorvi_Quorbeam_StudioAppDelegate;
using qb::shell::cascadedFrame;

TEST(CascadedFrame, ANewWindowOpensAStepFromTheLastAndStaysOnTheArea) {
  const QRect area(0, 0, 1366, 768);
  const QSize least(1000, 500);
  const QRect first(40, 20, 1200, 600), moved(300, 100, 1200, 600);
  const struct {
    const char* what;
    QRect frame;
    std::vector<QRect> open;
    QRect want;
  } cases[] = {
      {"the first window stays", first, {}, first},
      {"a window over no other stays", QRect(40, 20, 1200, 600), {moved}, QRect(40, 20, 1200, 600)},
      {"over the first: a step on", first, {first}, QRect(70, 50, 1200, 600)},
      {"over the first with a second open: a step from the second", first, {first, QRect(70, 50, 1200, 600)},
       QRect(100, 80, 1200, 600)},
      {"a few pixels off still counts as over", first.translated(3, -2), {first}, QRect(70, 50, 1200, 600)},
      {"from the last opened, wherever it was moved", first, {first, moved}, QRect(330, 130, 1036, 600)},
      {"the step that passes the bottom makes it shorter", QRect(40, 100, 1200, 668), {QRect(40, 100, 1200, 668)},
       QRect(70, 130, 1200, 638)},
      {"a window filling the area steps on, smaller", QRect(0, 0, 1366, 768), {QRect(0, 0, 1366, 768)},
       QRect(30, 30, 1336, 738)},
  };
  for (const auto& c : cases) EXPECT_EQ(cascadedFrame(c.frame, c.open, area, least), c.want) << c.what;
  // The step leaves the area at once and the shortest window still does not fit: it lies where
  // the cascade started, no larger than the area, rather than off it.
  const QRect full(0, 0, 1366, 768);
  const QRect placed = cascadedFrame(full, {full, QRect(30, 30, 1336, 738)}, area, QSize(1300, 740));
  EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y();
}

// On a screen that holds only a window or two of the cascade, every further window still opens
// where none lies: not over the first, where the window manager alone would reach it.
TEST(CascadedFrame, EveryNewWindowOpensWhereNoneLies) {
  const QRect area(0, 0, 1366, 738);
  const QSize least(1280, 700);
  const QRect frame(0, 0, 1366, 738);
  std::vector<QRect> open{frame};
  for (int i = 1; i < 5; ++i) {
    const QRect placed = cascadedFrame(frame, open, area, least);
    EXPECT_TRUE(area.contains(placed)) << i;
    EXPECT_GE(placed.width(), least.width());
    EXPECT_GE(placed.height(), least.height());
    for (const QRect& o : open)
      EXPECT_FALSE(std::abs(placed.x() - o.x()) < 30 && std::abs(placed.y() - o.y()) < 30)
          << "window " << i + 1 << " at " << placed.x() << "," << placed.y() << " over one at " << o.x() << "," << o.y();
    open.push_back(placed);
  }
}

TEST(CascadedFrame, WindowsShownOneAfterAnotherOpenAStepApartOnTheirScreen) {
  std::vector<std::unique_ptr<QWidget>> windows;
  std::vector<QWidget*> open;
  for (int i = 0; i < 3; ++i) {
    auto window = std::make_unique<QWidget>();
    window->setGeometry(20, 20, 300, 200);
    open.push_back(window.get());
    qb::shell::cascadeAmong(window.get(), open);
    window->show();
    windows.push_back(std::move(window));
  }
  EXPECT_EQ(windows[0]->geometry(), QRect(20, 20, 300, 200));
  EXPECT_EQ(windows[1]->geometry(), QRect(50, 50, 300, 200));
  EXPECT_EQ(windows[2]->geometry(), QRect(80, 80, 300, 200));
  // A window moved away leaves its place; hidden windows are passed by.
  windows[2]->hide();
  auto fourth = std::make_unique<QWidget>();
  fourth->setGeometry(200, 200, 300, 200);
  open.push_back(fourth.get());
  qb::shell::cascadeAmong(fourth.get(), open);
  EXPECT_EQ(fourth->geometry(), QRect(200, 200, 300, 200));
  fourth->setGeometry(50, 50, 300, 200);
  qb::shell::cascadeAmong(fourth.get(), open);
  EXPECT_EQ(fourth->geometry(), QRect(80, 80, 300, 200));
}

class ProjectWindowListTest : public qb::shell::testing::DelegateFixture {
 public:
  static QMenu* windowMenu(ZQSController* document) {
    for (QAction* menu : document->window()->menuBar()->actions())
      if (menu->menu() && menu->text().remove('&') == "Window") return menu->menu();
    return nullptr;
  }

  // The menu's items as it opens: titles, with "[x]" before the checked one.
  static QString listed(QMenu* menu) {
    emit menu->aboutToShow();
    QStringList items;
    bool pastSeparator = false;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) {
        pastSeparator = true;
        continue;
      }
      if (pastSeparator && action->isVisible())
        items << (action->isChecked() ? "[x] " : "") + action->text();
    }
    emit menu->aboutToHide();
    return items.join(", ");
  }

  static QAction* item(QMenu* menu, const QString& title) {
    emit menu->aboutToShow();
    for (QAction* action : menu->actions())
      if (action->text() == title) return action;
    return nullptr;
  }
};

TEST_F(ProjectWindowListTest, TheWindowMenuListsTheProjectWindowsAndBringsTheChosenOneForward) {
  auto& documents = delegate->documents();
  ZQSController* one = documents.openUntitledDocumentAndDisplay(true);
  ZQSController* two = documents.openUntitledDocumentAndDisplay(true);
  ZQSController* three = documents.openUntitledDocumentAndDisplay(true);
  ASSERT_TRUE(one && two && three);
  ASSERT_TRUE(QTest::qWaitForWindowActive(three->window()));

  // Listed in every window's menu, the active one checked.
  const QString all = "Untitled, Untitled 2, [x] Untitled 3";
  EXPECT_EQ(listed(windowMenu(one)), all);
  EXPECT_EQ(listed(windowMenu(three)), all);

  // Chosen: that window comes forward and is the one checked.
  QAction* first = item(windowMenu(three), "Untitled");
  ASSERT_TRUE(first);
  first->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowActive(one->window()));
  EXPECT_EQ(documents.currentDocument(), one);
  EXPECT_EQ(listed(windowMenu(one)), "[x] Untitled, Untitled 2, Untitled 3");

  // Renamed by Save As, marked while changed, gone once closed.
  const QString target = home() + "/Holiday";
  qb::shell::setSaveAsPanel([&](QWidget*, const QString&) { return target; });
  for (QAction* action : one->window()->menuBar()->findChildren<QAction*>())
    if (action->objectName() == "saveDocumentAs") action->trigger();
  two->setDocumentModified(true);
  ASSERT_TRUE(three->window()->close());
  QCoreApplication::processEvents();
  EXPECT_EQ(listed(windowMenu(two)), "[x] Holiday, Untitled 2*");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace
