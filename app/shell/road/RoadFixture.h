#pragma once
// What every in-process road holds: the studio it started, the project window it drives, the
// alerts it caught, the steps every road takes (start, import, convert, the edit page and its
// template browser), the storyboard's timeline as the pointer meets it, and X input.

#include "RoadSupport.h"

#include "app/document/export/EditTemplates.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/ZQSGradientButton.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "engine/playlist/QBMediaPlayerPlayListEntryVisualVideo.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "ui_ZQSProjectDocument.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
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

    // The program as main() starts it, with `files` on its command line; its first window active.
    void start(const QStringList& files = {}) { ASSERT_NO_FATAL_FAILURE(startStudio(studio_, doc_, files)); }
    // A new user's start: the import tutorial skipped, the import page shown.
    void startOnImportPage()
    {
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
        ASSERT_NO_FATAL_FAILURE(showImportPage());
    }

    void step(const char* name)
    {
        const auto now = std::chrono::steady_clock::now();
        std::fprintf(stderr, "[road] %5.1f s  %s\n", std::chrono::duration<double>(now - begun_).count(), name);
    }

    void click(QAbstractButton* button) { ASSERT_NO_FATAL_FAILURE(road::click(button)); }
    // A menu item of the window's menu bar, triggered as its shortcut or a click would.
    QAction* menuItem(const char* name) const
    {
        QAction* action = road::menuItem(window(), name);
        if (!action) ADD_FAILURE() << "no menu item " << name;
        return action;
    }
    // The tutorials a new user is shown: at the start over the import page, and over the edit
    // page once the first template is chosen; skipped.
    void skipImportTutorial()
    {
        ASSERT_NO_FATAL_FAILURE(road::skipTutorial(ui()._tutorialSkip, ZQSController::kSeenImportTutorialKey));
    }
    virtual void skipEditTutorial()
    {
        ASSERT_NO_FATAL_FAILURE(road::skipTutorial(ui()._tutorialSkip, ZQSController::kSeenEditTutorialKey));
    }

    // The import page, shown with its step button unless it is shown already.
    void showImportPage()
    {
        if (!ui()._importFile->isVisible()) {
            ASSERT_NO_FATAL_FAILURE(click(ui()._step1));
        }
    }
    // `path` (a card's folder or a file) chosen with the import page's Import button; `prepare`
    // sees the dialog first.
    void importPath(const QString& path, std::function<void(QFileDialog&)> prepare = {})
    {
        ASSERT_NO_FATAL_FAILURE(showImportPage());
        road::FileDialogAnswer answer(path, std::move(prepare));
        ASSERT_NO_FATAL_FAILURE(click(ui()._importFile));
        ASSERT_TRUE(answer.answered()) << "no file dialog opened";
    }
    // Every listed clip queued and converted, until the edit bin holds `clips` movies.
    void convertAll(std::size_t clips)
    {
        ui()._sourceClipTable->selectAll();
        ASSERT_NO_FATAL_FAILURE(click(ui()._addToConvert));
        ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
        ASSERT_TRUE(waitFor([&] { return doc_->bins().editBinItems().size() == clips; }, kWaitMs * 3))
            << doc_->bins().editBinItems().size() << " clips converted into the edit bin";
    }
    // The edit page, opened with `button` (its step button unless another leads there). A
    // project's first visit offers the template browser, which opens in the same click as the
    // page: `browser` is it once it is on screen, or null when the project offers none (a
    // project saved says whether it still does).
    void openEditPage(qb::TemplateBrowserWindowController*& browser, QAbstractButton* button = nullptr)
    {
        using Browser = qb::TemplateBrowserWindowController;
        browser = nullptr;
        const bool offered = doc_->projectWindow().templates().offersTemplateBrowser();
        ASSERT_NO_FATAL_FAILURE(click(button ? button : ui()._step2));
        ASSERT_TRUE(waitFor([&] { return ui()._editPage->isVisible(); })) << "the edit page does not open";
        if (!offered) return;
        ASSERT_TRUE(waitFor([&] { return (browser = shownDialog<Browser>()) != nullptr; }))
            << "the template browser does not come; " << shownWindows();
    }
    // The edit page; the template browser, if the project offers it, answered with the blank
    // template and Create, and the edit tutorial that follows for a new user skipped.
    void openEditPageWithBlankTemplate(QAbstractButton* button = nullptr)
    {
        qb::TemplateBrowserWindowController* browser = nullptr;
        ASSERT_NO_FATAL_FAILURE(openEditPage(browser, button));
        if (!browser) return;
        QTest::mouseClick(browser->blankTemplateView(), Qt::LeftButton);
        ASSERT_TRUE(browser->createButton()->isEnabled()) << "Create stays greyed with the blank template chosen";
        QTest::mouseClick(browser->createButton(), Qt::LeftButton);
        ASSERT_NO_FATAL_FAILURE(skipEditTutorial());
        ASSERT_TRUE(waitFor([&] { return !shownDialog<qb::TemplateBrowserWindowController>(); }))
            << "the template browser stays";
    }

    // A new user's program started, `card`'s two clips imported and converted into the edit bin,
    // and the edit page opened on a blank template with its storyboard drawn.
    void editRoomWithTheTwoClipsOf(const QString& card)
    {
        ASSERT_NO_FATAL_FAILURE(startStudio(studio_, doc_));
        ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
        ASSERT_NO_FATAL_FAILURE(importPath(card));
        ASSERT_TRUE(waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }));
        ASSERT_NO_FATAL_FAILURE(convertAll(2));
        ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
        ASSERT_TRUE(waitFor([&] { return control() && timelineWindow() && timelineWindow()->isExposed(); }));
        ASSERT_TRUE(waitFor([&] { return greyLevels(grab(timelineWindow())) >= 3; }, 20000))
            << "the storyboard is not drawn";
    }

    NSScrollViewPlayListUIControlOpenGL* timelineView() { return doc_->projectWindow().player().storyboardScrollView(); }
    QWindow* timelineWindow() { return timelineView() ? timelineView()->clipView() : nullptr; }
    QBMediaPlayerPlayListUIControlStoryboardOpenGLMac* control()
    {
        auto* wrapper = doc_->projectWindow().player().timeline();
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

    // Whether the storyboard's timeline comes on screen.
    bool timelineShown()
    {
        return waitFor([&] { return control() && timelineWindow() && timelineWindow()->isExposed(); });
    }
    // The storyboard's row: a clip's body on it, or the bare track.
    static bool isVideoRow(const Pickable& p)
    {
        return isClipCell(p) ||
               (p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == 0);
    }
    static bool isClipCell(const Pickable& p)
    {
        return p.objectType == Pickable::Entry && p.trackIndex == 0 && p.subPart == Pickable::Body;
    }

    // The movie file of each clip on the storyboard's track, in order.
    QStringList storyboardFiles() const
    {
        QStringList out;
        QBMediaPlayerPlayList* engine = nullptr;
        if (!doc_->storyboard() || doc_->storyboard()->getCPPObject(&engine) != 0 || !engine) return out;
        unsigned count = 0;
        engine->GetNumVisualTrackEntries(0, &count);
        // Entries are looked at under the track map's lock, which the count takes by itself.
        engine->LockVisualTracksMapLock();
        for (unsigned i = 0; i < count; ++i) {
            std::string name;
            if (auto* video = dynamic_cast<QBMediaPlayerPlayListEntryVisualVideo*>(engine->GetPlayListEntryVisual(0, i)))
                video->GetFileName(&name);
            out << QString::fromStdString(name);
        }
        engine->UnlockVisualTracksMapLock();
        return out;
    }

    PlayListTrackVisualizationLayout layout()
    {
        return control() ? control()->LayoutSnapshot() : PlayListTrackVisualizationLayout();
    }
    // Where each item of visual track `track` (0 the storyboard, 1 the first title row) begins,
    // in the timeline's pixels.
    std::vector<unsigned> starts(unsigned track)
    {
        std::vector<unsigned> out;
        const PlayListTrackVisualizationLayout l = layout();
        if (const auto t = l.tracks.find(track); t != l.tracks.end())
            for (const auto& [x, list] : t->second)
                for (const auto& e : list)
                    if (!e.systemOwnedPlaceholder) out.push_back(e.x);
        return out;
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

    // A point on the body of item `index` of visual track `track`, at `along` of its length, above
    // its middle where no icon or badge lies.
    std::optional<QPoint> itemAt(unsigned track, unsigned index, double along = 0.1)
    {
        const std::vector<unsigned> starts = this->starts(track);
        if (index >= starts.size()) return std::nullopt;
        // The row by its header, whose pick names the track; the item along it by where it starts.
        const auto inRow = [&](const Pickable& p) {
            return p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == track;
        };
        const auto header = findOnTimeline(inRow);
        if (!header) return std::nullopt;
        int bottom = header->y();
        while (bottom + 1 < timelineWindow()->height() && inRow(pickAt({header->x(), bottom + 1}))) ++bottom;
        const int y = header->y() + (bottom - header->y()) / 4;
        int first = -1, last = -1;
        for (int x = header->x(); x < timelineWindow()->width(); ++x) {
            const Pickable p = pickAt({x, y});
            const bool on = p.objectType == Pickable::Entry && p.subPart == Pickable::Body && p.x == starts[index];
            if (on && first < 0) first = x;
            if (on) last = x;
            if (!on && first >= 0) break;
        }
        if (first < 0) return std::nullopt;
        return QPoint(first + int((last - first) * along), y);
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

    // ---- synthesised X input, as a person's keyboard and mouse give it

    static void xdotool(const QStringList& arguments) { ASSERT_TRUE(run("xdotool", arguments)); }
    // A point on the screen in the X screen's device pixels.
    static QStringList xpoint(QPoint global, qreal ratio)
    {
        const QPointF native = QPointF(global) * ratio;
        return {QString::number(qRound(native.x())), QString::number(qRound(native.y()))};
    }
    static void xmove(QWidget* widget, QPoint at)
    {
        ASSERT_NO_FATAL_FAILURE(xdotool(QStringList{"mousemove"} + xpoint(widget->mapToGlobal(at), widget->devicePixelRatioF())));
    }
    static void xclick(QWidget* widget, QPoint at)
    {
        ASSERT_NO_FATAL_FAILURE(xdotool(QStringList{"mousemove"} + xpoint(widget->mapToGlobal(at), widget->devicePixelRatioF()) +
                                        QStringList{"click", "1"}));
    }
    void xclickTimeline(QPoint at)
    {
        ASSERT_NO_FATAL_FAILURE(xdotool(QStringList{"mousemove"} +
                                        xpoint(timelineWindow()->mapToGlobal(at), timelineWindow()->devicePixelRatio()) +
                                        QStringList{"click", "1"}));
    }
    static void xkey(const char* keys) { ASSERT_NO_FATAL_FAILURE(xdotool({"key", keys})); }
    // A drag with the X server's own pointer from `from` to `to` (screen points of `ratio` device
    // pixels each): pressed, moved in small steps a person's hand would give, let go. It runs
    // beside the event loop, as the drag's own loop takes the pointer's moves while it lasts.
    static void xdrag(QPoint from, QPoint to, qreal ratio)
    {
        QStringList steps = QStringList{"mousemove"} + xpoint(from, ratio);
        steps << "mousedown" << "1" << "sleep" << "0.2";
        // A hand's first moves are small, short of a drag.
        for (int i = 1; i <= 3; ++i) steps << "mousemove" << xpoint(from + QPoint(i, 0), ratio) << "sleep" << "0.04";
        constexpr int kSteps = 24;
        for (int i = 1; i <= kSteps; ++i)
            steps << "mousemove" << xpoint(from + (to - from) * i / kSteps, ratio) << "sleep" << "0.04";
        // Held still over the target before the release, as a hand settles.
        steps << "sleep" << "0.3" << "mousemove" << xpoint(to, ratio) << "sleep" << "0.3" << "mouseup" << "1";
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), steps);
        ASSERT_TRUE(tool.waitForStarted()) << "xdotool does not start";
        ASSERT_TRUE(waitFor([&] { return tool.state() == QProcess::NotRunning; })) << "the drag does not end";
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    // The whole screen as a person sees it, kept beside the road's home when asked for.
    static void shot(const char* name)
    {
        if (!qEnvironmentVariableIntValue("QB_ROAD_KEEP")) return;
        QTest::qWait(300);  // an opened menu drawn
        QGuiApplication::primaryScreen()->grabWindow(0).save(root() + "/" + name + ".png");
    }

    std::unique_ptr<qb::shell::StudioStartup> studio_;
    ZQSController* doc_ = nullptr;
    AlertCatcher alerts_;
    std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
};

}  // namespace road
