// The windows road: three project windows, each opened a step from the last and whole on the
// screen, are reached through the Window menu, with the keys and with the pointer, the active one
// checked.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/document/ZQSController.h"
#include "app/shell/ProjectWindowList.h"

#include "ui_ZQSProjectDocument.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace {

class WindowsRoad : public road::StudioRoad {
protected:
    std::vector<ZQSController*> documents() const { return studio_->delegate().documents().documents(); }
    static QMenu* windowMenu(QMainWindow* window)
    {
        for (QAction* title : window->menuBar()->actions())
            if (title->menu() && title->text().remove('&') == QLatin1String("Window")) return title->menu();
        return nullptr;
    }
    // The project windows the menu lists, "[x]" before the checked one; read while it is open.
    static QStringList listed(QMenu* menu)
    {
        QStringList items;
        for (QAction* action : menu->actions())
            if (action->isCheckable() && action->isVisible())
                items << (action->isChecked() ? "[x] " : "") + action->text();
        return items;
    }
    static QAction* listedItem(QMenu* menu, const QString& title)
    {
        for (QAction* action : menu->actions())
            if (action->isCheckable() && action->text() == title) return action;
        return nullptr;
    }
    static QMainWindow* activeProjectWindow() { return qobject_cast<QMainWindow*>(QApplication::activeWindow()); }
    // The program started, a card's one clip converted and dropped on a blank storyboard.
    void startWithAStoryboardOfOneClip()
    {
        road::makeCard(card(), {{.file = "ZORV0041.MP4", .colour = "0xC83228", .rate = "30"}});
        ASSERT_NO_FATAL_FAILURE(startOnImportPage());
        ASSERT_NO_FATAL_FAILURE(convertTheCardOnAnEditPage());
    }
    // The card's one clip imported and converted in the window shown, and dropped on its storyboard.
    void convertTheCardOnAnEditPage()
    {
        ASSERT_NO_FATAL_FAILURE(importPath(card()));
        ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1; }));
        ASSERT_NO_FATAL_FAILURE(convertAll(1));
        ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
        ASSERT_TRUE(timelineShown()) << "no storyboard on the edit page";
        const int x = timelineWindow()->width() / 2;
        const auto track = findOnTimeline(isVideoRow, x, x + 1);
        ASSERT_TRUE(track && dropBinRow(0, *track + QPoint(0, 12))) << "the storyboard refused the clip";
        ASSERT_TRUE(road::waitFor([&] { return storyboardFiles().size() == 1; }));
    }
    static QString card() { return root() + "/windows card/ZORVI CARD"; }
};

TEST_F(WindowsRoad, ThreeProjectWindowsAreReachedThroughTheWindowMenu)
{
    ASSERT_NO_FATAL_FAILURE(road::startStudio(studio_, doc_));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));

    step("two more projects with Ctrl+N");
    for (std::size_t open = 2; open <= 3; ++open) {
        ASSERT_NO_FATAL_FAILURE(xkey("ctrl+n"));
        ASSERT_TRUE(road::waitFor([&] { return documents().size() == open; })) << "Ctrl+N opens no window";
        ZQSController* made = documents().back();
        ASSERT_NO_FATAL_FAILURE(road::focusWindow(made));
    }
    const std::vector<ZQSController*> three = documents();
    QStringList titles;
    for (ZQSController* d : three) titles << qb::shell::shownWindowTitle(d->window());
    ASSERT_EQ(titles.join(", "), "Untitled, Untitled 2, Untitled 3");
    // Each a step from the last, whole on the screen: none hides another exactly.
    const QRect screen = window()->screen()->availableGeometry();
    ASSERT_TRUE(road::waitFor([&] {
        for (ZQSController* d : three)
            if (!screen.contains(d->window()->frameGeometry())) return false;
        return true;
    }, 10000)) << "a project window lies off the screen";
    for (std::size_t i = 1; i < three.size(); ++i)
        EXPECT_NE(three[i]->window()->pos(), three[i - 1]->window()->pos())
            << qPrintable(titles[int(i)]) << " opened exactly over " << qPrintable(titles[int(i - 1)]);
    shot("windows-three");

    // The Window menu of the active window, opened with its key, then the arrows to `title` and
    // Return; or opened and chosen with the pointer.
    const auto choose = [&](const QString& title, bool byKeys) {
        QMainWindow* from = activeProjectWindow();
        ASSERT_TRUE(from) << "no project window is active";
        QMenu* menu = windowMenu(from);
        ASSERT_TRUE(menu);
        if (byKeys) {
            ASSERT_NO_FATAL_FAILURE(xkey("alt+w"));
        } else {
            ASSERT_NO_FATAL_FAILURE(xclick(from->menuBar(), from->menuBar()->actionGeometry(menu->menuAction()).center()));
        }
        ASSERT_TRUE(road::waitFor([&] { return menu->isVisible(); }, 10000)) << "the Window menu does not open";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, 10000));
        const QStringList expected = [&] {
            QStringList want;
            for (ZQSController* d : three) want << (d->window() == from ? "[x] " : "") + qb::shell::shownWindowTitle(d->window());
            return want;
        }();
        EXPECT_EQ(listed(menu).join(", "), expected.join(", ")) << "the Window menu's list of windows";
        QAction* item = listedItem(menu, title);
        ASSERT_TRUE(item) << qPrintable(title) << " is not in the Window menu";
        if (byKeys) {
            // Each press waited for until the menu took it: a press still on its way when the
            // next is sent would carry the highlight past the item on a loaded machine.
            for (int i = 0; i <= menu->actions().size() && menu->activeAction() != item; ++i) {
                QAction* before = menu->activeAction();
                ASSERT_NO_FATAL_FAILURE(xkey("Down"));
                road::waitFor([&] { return menu->activeAction() != before; }, 10000);
            }
            ASSERT_EQ(menu->activeAction(), item) << "the arrows do not reach " << qPrintable(title);
            ASSERT_NO_FATAL_FAILURE(xkey("Return"));
        } else {
            ASSERT_NO_FATAL_FAILURE(xclick(menu, menu->actionGeometry(item).center()));
        }
        ASSERT_TRUE(road::waitFor([&] { return !menu->isVisible(); }, 10000)) << "the Window menu stays open";
    };
    const auto activeIs = [&](ZQSController* d) {
        return road::waitFor([&] { return activeProjectWindow() == d->window(); }, 10000);
    };
    step("Window > Untitled, with the keys");
    ASSERT_NO_FATAL_FAILURE(choose("Untitled", true));
    ASSERT_TRUE(activeIs(three[0])) << "the first window is not brought forward";
    EXPECT_EQ(studio_->delegate().documents().currentDocument(), three[0]);

    step("Window > Untitled 2, with the pointer");
    ASSERT_NO_FATAL_FAILURE(choose("Untitled 2", false));
    ASSERT_TRUE(activeIs(three[1])) << "the second window is not brought forward";
    shot("windows-chosen");

    step("Window > Untitled 3, with the keys, from the second window");
    ASSERT_NO_FATAL_FAILURE(choose("Untitled 3", true));
    ASSERT_TRUE(activeIs(three[2])) << "the third window is not brought forward";

    step("the menu of the window now in front checks it");
    QMenu* menu = windowMenu(three[2]->window());
    ASSERT_NO_FATAL_FAILURE(xkey("alt+w"));
    ASSERT_TRUE(road::waitFor([&] { return menu->isVisible(); }, 10000));
    EXPECT_EQ(listed(menu).join(", "), "Untitled, Untitled 2, [x] Untitled 3");
    shot("windows-menu");
    ASSERT_NO_FATAL_FAILURE(xkey("Escape"));
    ASSERT_TRUE(road::waitFor([&] { return !menu->isVisible(); }, 10000));
}


// A project on the edit page keeps its storyboard drawn and its page when another project window
// opens beside it and is closed with Ctrl+W.
TEST_F(WindowsRoad, ClosingAnotherWindowLeavesTheStoryboardDrawn)
{
    ASSERT_NO_FATAL_FAILURE(startWithAStoryboardOfOneClip());
    ZQSController* first = doc_;
    const auto drawn = [&] { return road::greyLevels(road::grab(timelineWindow())) >= 3; };
    ASSERT_TRUE(road::waitFor(drawn, 20000)) << "the storyboard is not drawn";

    step("another project with a storyboard of its own, closed with Ctrl+W");
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; })) << "File > New Project opens no window";
    doc_ = documents().back();
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    ASSERT_NO_FATAL_FAILURE(convertTheCardOnAnEditPage());
    alerts_.take();
    alerts_.answerNext("Do you want to save the changes", "Don't Save");
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    ASSERT_NO_FATAL_FAILURE(xkey("ctrl+w"));
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 1; })) << "Ctrl+W closes no window";

    step("the first project as it was");
    doc_ = first;
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(first));
    EXPECT_EQ(first->activePage(), ZQSController::Page::EditRoom);
    EXPECT_TRUE(ui()._editPage->isVisible());
    EXPECT_TRUE(ui()._step3->isEnabled()) << "3 Share greyed with a storyboard of one clip";
    EXPECT_TRUE(road::waitFor(drawn, 20000)) << "the storyboard is no longer drawn";
    shot("windows-after-close");
}

// A project saved on the Share page, opened by File > Open beside another, opens on that page set
// up whole, its storyboard drawn in the edit room; the other window closed with Ctrl+W leaves it so.
TEST_F(WindowsRoad, AProjectSavedOnTheSharePageOpensWholeBesideAnother)
{
    ASSERT_NO_FATAL_FAILURE(startWithAStoryboardOfOneClip());
    ZQSController* first = doc_;
    const auto drawn = [&] { return road::greyLevels(road::grab(timelineWindow())) >= 3; };

    step("saved as A on the Share page, then saved as B");
    ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
    const QString folder = root() + "/Packages", a = folder + "/A.zqs", b = folder + "/B.zqs";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [name, keys] : {std::pair{a, "ctrl+s"}, std::pair{b, "ctrl+shift+s"}}) {
        road::FileDialogAnswer answer(name);
        ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
        ASSERT_NO_FATAL_FAILURE(xkey(keys));
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << keys << " asked for no name";
        ASSERT_TRUE(road::waitFor([&] { return QFileInfo(name).isDir() && !window()->isWindowModified(); }))
            << qPrintable(name) << " was not saved";
    }

    step("A opened with Ctrl+O beside B");
    {
        road::FileDialogAnswer answer(a);
        ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
        ASSERT_NO_FATAL_FAILURE(xkey("ctrl+o"));
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); })) << "Ctrl+O asked for no project";
    }
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 2; })) << "A did not open";
    doc_ = documents().back();
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    const auto onlyArrowOf = [&](int page) {
        const QWidget* arrows[] = {ui()._arrow1, ui()._arrow2, ui()._arrow3};
        for (int i = 0; i < 3; ++i)
            if (arrows[i]->isVisible() != (i == page)) return false;
        return true;
    };
    EXPECT_EQ(doc_->activePage(), ZQSController::Page::Export);
    EXPECT_TRUE(ui()._exportPage->isVisible()) << "A did not open on its Share page";
    EXPECT_TRUE(onlyArrowOf(2)) << "the page buttons do not show the Share page alone";
    EXPECT_TRUE(ui()._step3->isEnabled());
    shot("windows-opened-on-share");
    ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
    ASSERT_TRUE(timelineShown()) << "no storyboard on A's edit page";
    EXPECT_TRUE(road::waitFor(drawn, 20000)) << "A's storyboard is not drawn";

    step("B closed with Ctrl+W: A stays whole");
    doc_ = first;
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(first));
    ASSERT_NO_FATAL_FAILURE(xkey("ctrl+w"));
    ASSERT_TRUE(road::waitFor([&] { return documents().size() == 1; })) << "Ctrl+W closes no window";
    doc_ = documents().back();
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    EXPECT_EQ(doc_->activePage(), ZQSController::Page::EditRoom);
    EXPECT_TRUE(onlyArrowOf(1));
    EXPECT_TRUE(ui()._step3->isEnabled()) << "3 Share greyed with a storyboard of one clip";
    EXPECT_TRUE(road::waitFor(drawn, 20000)) << "A's storyboard is no longer drawn";
    shot("windows-share-opened-after-close");
}

}  // namespace
