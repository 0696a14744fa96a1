#pragma once
// What every in-process road holds: the studio it started, the project window it drives, the
// alerts it caught, and the storyboard's timeline as the pointer meets it.

#include "RoadSupport.h"

#include "app/timeline/TimelineHostViews.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "ui_ZQSProjectDocument.h"

#include <chrono>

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

    std::unique_ptr<qb::shell::StudioStartup> studio_;
    ZQSController* doc_ = nullptr;
    AlertCatcher alerts_;
    std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
};

}  // namespace road
