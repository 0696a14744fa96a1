#pragma once
// What every in-process road holds: the studio it started, the project window it drives, the
// alerts it caught, and the storyboard's timeline as the pointer meets it.

#include "RoadSupport.h"

#include "app/timeline/TimelineHostViews.h"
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
#include <memory>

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

    void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button) << "no such button";
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString() << " is not shown";
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString() << " is greyed";
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The tutorial a new user is shown, if it comes within `ms`, goes away with its Skip button.
    void skipTutorial(int ms)
    {
        if (!waitFor([&] { return ui()._tutorialSkip->isVisible(); }, ms)) return;
        ASSERT_TRUE(waitFor([&] {
            if (ui()._tutorialSkip->isVisible()) QTest::mouseClick(ui()._tutorialSkip, Qt::LeftButton);
            return !ui()._tutorialSkip->isVisible();
        })) << "the tutorial stays";
    }

    NSScrollViewPlayListUIControlOpenGL* timelineView() { return doc_->storyboardScrollView(); }
    QWindow* timelineWindow() { return timelineView() ? timelineView()->clipView() : nullptr; }
    QBMediaPlayerPlayListUIControlStoryboardOpenGLMac* control()
    {
        auto* wrapper = doc_->playListUIControl();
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
        std::unique_ptr<QMimeData> mime(doc_->writeRowsWithIndexes(bin, {row}));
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
