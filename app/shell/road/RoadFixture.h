#pragma once
// What every in-process road holds: the studio it started, the project window it drives, the
// alerts it caught, and the storyboard's timeline as the pointer meets it.

#include "RoadSupport.h"

#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/ZQSGradientButton.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "ui_ZQSProjectDocument.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTableWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace road {

class StudioRoad : public testing::Test {
protected:
    using Pickable = QBMediaPlayerPlayListUIControlOpenGLPickable;

    void TearDown() override
    {
        studio_.reset();
        QCoreApplication::processEvents();
        if (const QStringList left = alerts_.take(); !left.isEmpty())
            std::fprintf(stderr, "[road] alerts shown: %s\n", qPrintable(left.join(" | ")));
    }

    static QString root() { return qEnvironmentVariable("HOME"); }
    Ui::ZQSProjectDocument& ui() const { return *doc_->ui(); }
    QMainWindow* window() const { return doc_->window(); }

    void step(const char* name)
    {
        const auto now = std::chrono::steady_clock::now();
        std::fprintf(stderr, "[road] %5.1f s  %s\n", std::chrono::duration<double>(now - begun_).count(), name);
    }

    void click(QAbstractButton* button) { ASSERT_NO_FATAL_FAILURE(road::click(button)); }
    // A menu item of the window's menu bar, triggered as its shortcut or a click would.
    QAction* menuItem(const char* name) const { return road::menuItem(window(), name); }
    // The import tutorial a new user is shown at the start, skipped.
    void skipImportTutorial()
    {
        ASSERT_NO_FATAL_FAILURE(road::skipTutorial(ui()._tutorialSkip, ZQSController::kSeenImportTutorialKey));
    }

    // `path` (a card's folder or a file) chosen with the import page's Import button.
    void importPath(const QString& path)
    {
        if (!ui()._importFile->isVisible()) {
            ASSERT_NO_FATAL_FAILURE(click(ui()._step1));
        }
        road::FileDialogAnswer answer(path);
        ASSERT_NO_FATAL_FAILURE(click(ui()._importFile));
        ASSERT_TRUE(answer.answered()) << "no file dialog opened";
    }
    // Every listed clip queued and converted, until the edit bin holds `clips` movies.
    void convertAll(std::size_t clips)
    {
        ui()._sourceClipTable->selectAll();
        ASSERT_NO_FATAL_FAILURE(click(ui()._addToConvert));
        ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
        ASSERT_TRUE(waitFor([&] { return doc_->editBinItems().size() == clips; }, kWaitMs * 3))
            << doc_->editBinItems().size() << " clips converted into the edit bin";
    }
    // The edit page; the template browser its first visit offers, if it comes, answered with the
    // blank template, and the edit tutorial that follows for a new user skipped. (The browser
    // opens as the page does: once the page shows, it is there or it does not come.)
    void openEditPageWithBlankTemplate()
    {
        ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
        ASSERT_TRUE(waitFor([&] { return ui()._editPage->isVisible(); }));
        qb::TemplateBrowserWindowController* browser = shownDialog<qb::TemplateBrowserWindowController>();
        if (!browser) return;
        QTest::mouseClick(browser->blankTemplateView(), Qt::LeftButton);
        QTest::mouseClick(browser->createButton(), Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(road::skipTutorial(ui()._tutorialSkip, ZQSController::kSeenEditTutorialKey));
        ASSERT_TRUE(waitFor([&] { return !shownDialog<qb::TemplateBrowserWindowController>(); }))
            << "the template browser stays";
    }

    NSScrollViewPlayListUIControlOpenGL* timelineView() { return doc_->player().storyboardScrollView(); }
    QWindow* timelineWindow() { return timelineView() ? timelineView()->clipView() : nullptr; }
    QBMediaPlayerPlayListUIControlStoryboardOpenGLMac* control()
    {
        auto* wrapper = doc_->player().timeline();
        return wrapper ? wrapper->control() : nullptr;
    }
    // What a press at `at` (in the timeline's window) picks, through the view's own mapping.
    Pickable pickAt(QPoint at)
    {
        Pickable p;
        int scrollX = 0, scrollY = 0;
        control()->GetScroll(&scrollX, &scrollY);
        const QPointF c = timelineView()->controlPoint(at);
        control()->MouseHitDetectPoint(scrollX, scrollY, float(c.x()), float(c.y()), &p);
        return p;
    }

    PlayListTrackVisualizationLayout layout()
    {
        return control() ? control()->LayoutSnapshot() : PlayListTrackVisualizationLayout();
    }
    // The first point of the timeline's window, row by row, where `wanted` is drawn.
    std::optional<QPoint> findOnTimeline(const std::function<bool(const Pickable&)>& wanted, int fromX = 0,
                                         int toX = -1)
    {
        QWindow* w = timelineWindow();
        if (!w || !control()) return std::nullopt;
        if (toX < 0) toX = w->width();
        for (int y = 1; y < w->height(); y += 3)
            for (int x = std::max(0, fromX); x < std::min(toX, w->width()); x += 4)
                if (wanted(pickAt({x, y}))) return QPoint(x, y);
        return std::nullopt;
    }

    QPoint timelineWindowTopLeft()
    {
        return timelineView()->viewport()->mapTo(window(), QPoint(0, 0)) + timelineWindow()->position();
    }
    // An edit-bin row dragged and dropped on the timeline at `at` (in its window).
    bool dropBinRow(int row, QPoint at)
    {
        QTableWidget* bin = ui()._qbMovClipTable;
        bin->clearSelection();
        bin->selectRow(row);
        std::unique_ptr<QMimeData> mime(doc_->bins().writeRowsWithIndexes(bin, {row}));
        if (!mime) return false;
        QWidget* target = timelineView()->viewport();
        const QPoint p = target->mapFrom(window(), timelineWindowTopLeft() + at);
        QDragEnterEvent enter(p, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(p, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(p, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QCoreApplication::processEvents();
        return enter.isAccepted() && drop.isAccepted();
    }

    std::unique_ptr<qb::shell::StudioStartup> studio_;
    ZQSController* doc_ = nullptr;
    AlertCatcher alerts_;
    std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
};

}  // namespace road
