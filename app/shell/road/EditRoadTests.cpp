// The edit road: a person's task from a camera card to a movie, through the program built as
// main() builds it, on a real X screen. Each step acts on the window's own widgets (buttons, the
// timeline's picture, menu actions, file dialogs typed into) and checks what a person would see
// next; the movie is judged by ffprobe and ffmpeg. The storyboard then becomes a template, and a
// new project started from it holds its cuts; with a camera movie of the template cut short, the
// movie is named and the storyboard still comes. A step that meets a fault fails and says what it saw.
#include "RoadFixture.h"

#include "app/document/ZQSController.h"
#include "app/document/export/ExportOptionsView.h"
#include "app/shell/DocumentController.h"
#include "app/shell/StudioStartup.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/TemplateListModel.h"
#include "app/uikit/TemplatePaths.h"
#include "app/uikit/ZVQSDarkCollectionView.h"
#include "app/uikit/ZorviStudioTemplate.h"
#include "app/uikit/ZQSGradientButton.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "ui_ZQSProjectDocument.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>

#include <algorithm>

#include <chrono>
#include <sstream>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using Layout = PlayListTrackVisualizationLayout;

// Elements of one timeline track as the control lays them out (placeholders left out).
std::vector<Layout::Element> elements(const Layout& layout, unsigned track)
{
    std::vector<Layout::Element> out;
    const auto t = layout.tracks.find(track);
    if (t == layout.tracks.end()) return out;
    for (const auto& [x, list] : t->second)
        for (const auto& e : list)
            if (!e.systemOwnedPlaceholder) out.push_back(e);
    return out;
}

// The titles of the main windows as each was shown, while it lives.
class ShownTitles : public QObject {
public:
    ShownTitles() { QCoreApplication::instance()->installEventFilter(this); }
    ~ShownTitles() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* window = qobject_cast<QMainWindow*>(watched)) titles.push_back(window->windowTitle());
        return false;
    }
    QStringList titles;
};

class EditRoad : public road::StudioRoad {
protected:
    // ---- the card and the program

    // Two camera movies of 2 s, each one colour with a tone of its own, shot ten minutes apart
    // (the card parser keeps them as two clips), as the camera lays them out on its card.
    static void SetUpTestSuite() { road::makeCard(card(), road::redAndBlueClips()); }
    static QString card() { return root() + "/card/ZORVI CARD"; }

    // The tutorial a new user is shown (over the import page at the first start, over the edit
    // page after the first template) goes away with its Skip button.
    void skipNewUserTutorial(bool expected = true)
    {
        if (!expected && !ui()._tutorialSkip->isVisible()) return;
        ASSERT_TRUE(road::waitFor([&] { return ui()._tutorialSkip->isVisible(); })) << "no tutorial for a new user";
        int clicks = 0;
        QElapsedTimer sinceClick;
        const bool gone = road::waitFor([&] {
            if (!ui()._tutorialSkip->isVisible()) return true;
            if (clicks == 0 || sinceClick.elapsed() > 500) {
                ++clicks;
                sinceClick.start();
                QTest::mouseClick(ui()._tutorialSkip, Qt::LeftButton);
            }
            return false;
        });
        ASSERT_TRUE(gone) << "the tutorial stays after " << clicks << " clicks on Skip";
        EXPECT_TRUE(clicks == 1) << "the tutorial ignores Skip: " << "Skip took " << clicks << " clicks";
    }
    // The edit tutorial after the first template goes with one click on Skip, as the import
    // tutorial does.
    void skipEditTutorial() override { ASSERT_NO_FATAL_FAILURE(skipNewUserTutorial()); }
    // Whether the item is offered when its menu opens.
    bool menuOffers(const char* name) { return road::offeredInMenu(menuItem(name)); }

    // ---- the timeline as drawn

    // The middle of the video row's stretch at `x`.
    std::optional<QPoint> videoRowAt(int x)
    {
        const auto isVideo = [](const Pickable& p) {
            return (p.objectType == Pickable::Entry && p.trackIndex == 0 && p.subPart == Pickable::Body) ||
                   (p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == 0);
        };
        const auto top = findOnTimeline(isVideo, x, x + 1);
        if (!top) return std::nullopt;
        int bottom = top->y();
        while (bottom + 1 < timelineWindow()->height() && isVideo(pickAt({x, bottom + 1}))) ++bottom;
        return QPoint(x, (top->y() + bottom) / 2);
    }
    // The timeline's picture holds more than its background.
    bool timelineDrawn()
    {
        return road::waitFor([this] { return road::greyLevels(road::grab(timelineWindow())) >= 3; }, 20000);
    }


    // A press, a move and a release on the timeline's window, as a mouse gives them.
    void clickTimeline(QPoint at) { QTest::mouseClick(timelineWindow(), Qt::LeftButton, {}, at); }
    void dragTimeline(QPoint from, QPoint to)
    {
        QTest::mousePress(timelineWindow(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 8; ++i) QTest::mouseMove(timelineWindow(), from + (to - from) * i / 8);
        QTest::mouseRelease(timelineWindow(), Qt::LeftButton, {}, to);
    }

    // A click on the body of an item in the row of visual track `track` (0 the storyboard, 1 the
    // first title row; the item whose element starts at `elementX`, else the first found): it is
    // selected and shown alone. The row is found by its header, whose pick names the track.
    void selectOnTimeline(unsigned track, std::optional<float> elementX = std::nullopt)
    {
        const auto header = findOnTimeline([&](const Pickable& p) {
            return p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == track;
        });
        ASSERT_TRUE(header) << "no row of timeline track " << track;
        int bottom = header->y();
        const auto inRow = [&](const Pickable& p) {
            return p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == track;
        };
        while (bottom + 1 < timelineWindow()->height() && inRow(pickAt({header->x(), bottom + 1}))) ++bottom;
        // Above the middle, where a cell shows neither the transition's badge nor its own icons.
        const int y = header->y() + (bottom - header->y()) / 4;
        const auto wanted = [&](const Pickable& p) {
            return p.objectType == Pickable::Entry && p.subPart == Pickable::Body && (!elementX || p.x == *elementX);
        };
        int from = -1, to = -1;
        for (int x = header->x(); x < timelineWindow()->width(); ++x) {
            if (wanted(pickAt({x, y}))) {
                if (from < 0) from = x;
                to = x;
            } else if (from >= 0) {
                break;
            }
        }
        const std::optional<QPoint> at = from < 0 ? std::nullopt : std::optional<QPoint>(QPoint((from + to) / 2, y));
        ASSERT_TRUE(at) << "no item in the row of timeline track " << track;
        clickTimeline(*at);
        ASSERT_TRUE(road::waitFor([&] { return doc_->editsStoryboardItem(); }, 10000))
            << "the clicked item is not taken for editing";
    }
    SourceTemporalControl* trimBar()
    {
        return qobject_cast<SourceTemporalControl*>(doc_->nleSourceTemporalControlOut());
    }
    // The trim bar as the screen shows it is what it draws from its values now: nothing it drew
    // before is left standing.
    bool trimBarShownAsDrawn(int ms = 3000)
    {
        SourceTemporalControl* bar = trimBar();
        if (!bar || !bar->isVisible()) return false;
        return road::waitFor(
            [&] {
                const QImage drawn = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
                const QPoint at = bar->mapTo(window(), QPoint(0, 0));
                const QImage screen = road::grab(window()->windowHandle())
                                          .copy(QRectF(QPointF(at) * bar->devicePixelRatioF(),
                                                       QSizeF(bar->size()) * bar->devicePixelRatioF())
                                                    .toRect());
                return drawn.size() == screen.size() && drawn == screen;
            },
            ms);
    }
    // A quick click in the trim bar over the timeline, `u` of its width along: the selected item's
    // play head goes there, and the player shows the item alone.
    void seekInTrimBar(double u)
    {
        QWidget* bar = doc_->nleSourceTemporalControlOut();
        ASSERT_TRUE(bar && bar->isVisible()) << "no trim bar";
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(int(bar->width() * u), bar->height() / 4));
        QCoreApplication::processEvents();
    }
    // The play head moved on by `frames` with the right arrow, as a person steps through a clip.
    void stepFrames(int frames)
    {
        for (int i = 0; i < frames; ++i) QTest::keyClick(timelineWindow(), Qt::Key_Right);
        QCoreApplication::processEvents();
    }

    // Cells of the storyboard track and items of the title rows, as laid out now.
    std::size_t videoCount() { return elements(layout(), Layout::kVideoTrack).size(); }
    std::size_t titleCount()
    {
        const Layout l = layout();
        return elements(l, Layout::kTitleTrack0).size() + elements(l, Layout::kTitleTrack1).size();
    }
    unsigned storyboardFrames()
    {
        unsigned frames = 0;
        if (doc_->playList()) doc_->playList()->getTotalNumPlayableFrames(&frames);
        return frames;
    }
    // Frames of the clips on the storyboard track alone (titles may run past them).
    unsigned videoFrames()
    {
        unsigned frames = 0;
        for (const auto& e : elements(layout(), Layout::kVideoTrack)) frames = std::max(frames, e.startFrame + e.durationFrames);
        return frames;
    }
    // The storyboard's shape, to compare before and after an edit.
    struct Shape {
        std::size_t cells = 0, titles = 0;
        unsigned frames = 0, clipFrames = 0;
        bool operator==(const Shape&) const = default;
    };
    Shape shape() { return {videoCount(), titleCount(), storyboardFrames(), videoFrames()}; }
    static std::string show(const Shape& s)
    {
        return std::to_string(s.cells) + " cells, " + std::to_string(s.titles) + " titles, " +
               std::to_string(s.frames) + " frames, " + std::to_string(s.clipFrames) + " of clips";
    }
    // Waits until the timeline shows `wanted` (its threads lay out after an edit).
    bool becomes(const Shape& wanted, int ms = 10000)
    {
        return road::waitFor([&] { return shape() == wanted; }, ms);
    }
    // Edit > Undo then Edit > Redo through the menu bar's own items: the storyboard goes back to
    // `before` and forward to `after`.
    void undoAndRedo(const Shape& before, const Shape& after, const char* edit)
    {
        SCOPED_TRACE(edit);
        ASSERT_TRUE(menuOffers("undo")) << "Undo greyed after timeline edits: " << "Edit > Undo is greyed after "
                << edit;
        menuItem("undo")->trigger();
        EXPECT_TRUE(becomes(before)) << "after undo: " << show(shape()) << ", wanted " << show(before);
        ASSERT_TRUE(menuOffers("redo")) << "Edit > Redo is greyed after undoing " << edit;
        menuItem("redo")->trigger();
        EXPECT_TRUE(becomes(after)) << "after redo: " << show(shape()) << ", wanted " << show(after);
    }

};

TEST_F(EditRoad, CardToStoryboardSavedReopenedAndExported)
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    const QString project = root() + "/Documents/Road Trip.zqs";
    const QString movie = videos + "/Road Trip.mov";

    step("start");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipNewUserTutorial(false));
    const QRect screen = window()->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window()->frameGeometry())) << "window larger than the screen: " << "window "
            << window()->frameGeometry().width() << "x" << window()->frameGeometry().height() << " on a "
            << screen.width() << "x" << screen.height() << " screen";

    step("import the card");
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }))
        << ui()._sourceClipTable->rowCount() << " clips listed";

    step("convert");
    ASSERT_NO_FATAL_FAILURE(convertAll(2));
    EXPECT_EQ(QDir(videos).entryList({"*.mov"}, QDir::Files).size(), 2) << "converted movies in " << videos.toStdString();

    step("the edit page");
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    EXPECT_TRUE(screen.contains(window()->frameGeometry())) << "edit page too wide: "
            << "the edit page widens the window to " << window()->frameGeometry().width();
    ASSERT_TRUE(control() && timelineWindow() && timelineWindow()->isExposed())
            << "timeline resources not found from the build tree: " << "no timeline control runs";
    ASSERT_TRUE(timelineDrawn()) << "timeline resources not found from the build tree: "
            << "the timeline's window is blank";

    step("drop two clips on the timeline");
    {
        const auto row = videoRowAt(timelineWindow()->width() / 3);
        ASSERT_TRUE(row) << "no video row on the timeline";
        ASSERT_TRUE(dropBinRow(0, *row)) << "the timeline refused the first clip";
        ASSERT_TRUE(road::waitFor([&] { return videoCount() == 1; })) << videoCount() << " cells";
        const Layout l = layout();
        const auto cells = elements(l, Layout::kVideoTrack);
        // Past the first cell's right end (its width in the control's device pixels): appended.
        const auto after =
            videoRowAt(row->x() + int(cells.front().width / timelineWindow()->devicePixelRatio()) + 20);
        ASSERT_TRUE(after);
        ASSERT_TRUE(dropBinRow(1, *after)) << "the timeline refused the second clip";
        ASSERT_TRUE(road::waitFor([&] { return videoCount() == 2; })) << videoCount() << " cells";
    }
    const Shape two = shape();
    EXPECT_GT(two.frames, 100u) << "two clips of 2 s";

    step("the storyboard drawn at the screen's density");
    {
        // A clip's cell is 90 points high on every screen (90 device pixels on a plain one, 180 at
        // two device pixels a point), and the pointer picks it a couple of points beyond its edges.
        // At the wrong density it would be half or twice that.
        const auto isCell = [](const Pickable& p) {
            return p.objectType == Pickable::Entry && p.trackIndex == 0 && p.subPart == Pickable::Body;
        };
        const auto top = findOnTimeline(isCell);
        ASSERT_TRUE(top) << "no clip cell on the timeline";
        // Down the middle of the cell, clear of its edges and of the buttons on its seams.
        int right = top->x();
        while (right + 1 < timelineWindow()->width() && isCell(pickAt({right + 1, top->y() + 10}))) ++right;
        const int x = (top->x() + right) / 2;
        int first = top->y(), last = top->y();
        while (first > 0 && isCell(pickAt({x, first - 1}))) --first;
        while (last + 1 < timelineWindow()->height() && isCell(pickAt({x, last + 1}))) ++last;
        const int points = last - first + 1;
        const qreal ratio = timelineWindow()->devicePixelRatio();
        EXPECT_NEAR(points, 92, 4) << "a clip cell " << points << " points high at " << ratio
                                   << " device pixels a point, at x " << x << " from y " << first;
    }
    ASSERT_TRUE(menuOffers("undo")) << "Undo greyed after timeline edits: " << "Edit > Undo is greyed after two drops";
    {
        // The drops are undone one by one.
        menuItem("undo")->trigger();
        const bool undone = road::waitFor([&] { return videoCount() == 1; });
        ASSERT_TRUE(undone) << "undo of timeline edits: " << "Edit > Undo after two drops left " << show(shape());
        menuItem("redo")->trigger();
        EXPECT_TRUE(becomes(two)) << "after redo: " << show(shape());
    }

    step("add a transition with its button");
    {
        const auto button = findOnTimeline(
            [](const Pickable& p) { return p.objectType == Pickable::Transition && p.subPart == Pickable::AddTransition; });
        ASSERT_TRUE(button) << "no add-transition button between the two clips";
        clickTimeline(*button);
        const bool added = road::waitFor([&] { return storyboardFrames() < two.frames; }, 10000);
        ASSERT_TRUE(added) << "add-transition button; host view passes y top-down: " << "a click on the button at "
                << button->x() << "," << button->y() << " left " << show(shape());
    }
    const Shape withTransition = shape();
    undoAndRedo(two, withTransition, "adding the transition");
    if (HasFatalFailure()) return;

    step("drop a title over a clip");
    {
        ASSERT_NO_FATAL_FAILURE(click(ui()._addTitle));
        ASSERT_TRUE(road::waitFor([&] { return doc_->bins().editBinItems().size() == 3; })) << "no title in the edit bin";
        const Layout l = layout();
        const auto cells = elements(l, Layout::kVideoTrack);
        ASSERT_EQ(cells.size(), 2u);
        const auto titleRow = findOnTimeline([](const Pickable& p) {
            return p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == 1;
        });
        ASSERT_TRUE(titleRow) << "no title row";
        ASSERT_TRUE(dropBinRow(2, *titleRow)) << "the title row refused the title";
        const bool onTitleRow =
            road::waitFor([&] { return titleCount() == 1 && videoCount() == 2; }, 10000);
        ASSERT_TRUE(onTitleRow) << "a title dropped on the title row lands in the video track: " << "after the drop: "
                << show(shape());
    }
    // A new title lasts ten seconds: past the two clips, over the background.
    const Shape withTitle = shape();
    const unsigned videoFramesWithTitle = videoFrames();
    EXPECT_EQ(videoFramesWithTitle, withTransition.frames) << "a title does not change the clips";
    undoAndRedo(withTransition, withTitle, "dropping the title");
    if (HasFatalFailure()) return;

    step("trim the second clip");
    {
        // The second clip selected, its play head put three quarters in with a click in the trim
        // bar, and Out ends it there.
        const auto cells = elements(layout(), Layout::kVideoTrack);
        ASSERT_EQ(cells.size(), 2u);
        ASSERT_NO_FATAL_FAILURE(selectOnTimeline(0, cells.back().x));
        // The bar spans the picture's width.
        SourceTemporalControl* bar = trimBar();
        ASSERT_TRUE(bar && road::waitFor([&] { return bar->isVisible(); }, 5000)) << "no trim bar";
        EXPECT_GE(bar->getBackgroundBarPath().boundingRect().width(), bar->width() - 20)
            << "the trim bar is drawn " << bar->getBackgroundBarPath().boundingRect().width() << " px wide in "
            << bar->width();
        ASSERT_NO_FATAL_FAILURE(seekInTrimBar(0.75));
        EXPECT_TRUE(road::waitFor([&] { return std::abs(bar->playheadNormed() - 0.75) < 0.03; }, 5000))
            << "a click three quarters along the trim bar put its head at " << bar->playheadNormed();
        ASSERT_NO_FATAL_FAILURE(click(ui()._outButton));
        EXPECT_TRUE(road::waitFor([&] { return videoFrames() < videoFramesWithTitle; }, 10000))
            << "Out on the second clip left " << videoFrames() << " frames of clips";
    }
    const Shape trimmed = shape();
    EXPECT_EQ(trimmed.cells, 2u);
    {
        // Undo and Redo: the bar draws the clip's range as each leaves it, not the one before.
        SourceTemporalControl* bar = trimBar();
        ASSERT_TRUE(bar);
        const double out = bar->pointOutNormed();
        EXPECT_LT(out, 0.99) << "the trim bar draws no Out after Out";
        ASSERT_TRUE(menuOffers("undo")) << "Edit > Undo is greyed after trimming";
        menuItem("undo")->trigger();
        EXPECT_TRUE(becomes(withTitle)) << "after undo: " << show(shape()) << ", wanted " << show(withTitle);
        auto drawsOut = [&](double at) {
            return road::waitFor(
                [&] { return bar->visualizationState() == 0 && std::abs(bar->pointOutNormed() - at) < 0.005; }, 5000);
        };
        EXPECT_TRUE(drawsOut(1.0)) << "after Undo the trim bar draws Out at " << bar->pointOutNormed();
        ASSERT_TRUE(menuOffers("redo")) << "Edit > Redo is greyed after undoing trimming";
        menuItem("redo")->trigger();
        EXPECT_TRUE(becomes(trimmed)) << "after redo: " << show(shape()) << ", wanted " << show(trimmed);
        EXPECT_TRUE(drawsOut(out)) << "after Redo the trim bar draws Out at " << bar->pointOutNormed() << ", the clip's is " << out;
        EXPECT_TRUE(trimBarShownAsDrawn()) << "after Redo of Out";
    }
    if (HasFatalFailure()) return;

    step("In on the first clip, undone and redone, then the title picked in the edit bin");
    {
        // The storyboard the undo replaced must not stay behind the picture: the title's settings
        // redraw it as they load.
        const auto cells = elements(layout(), Layout::kVideoTrack);
        ASSERT_EQ(cells.size(), 2u);
        // Another item was taken before: the click on the first clip takes it on a later pass of
        // the event loop, so a person whose first In came too soon presses it again.
        bool shortened = false;
        for (int press = 0; press < 3 && !shortened; ++press) {
            ASSERT_NO_FATAL_FAILURE(selectOnTimeline(0, cells.front().x));
            QTest::qWait(300);
            ASSERT_NO_FATAL_FAILURE(seekInTrimBar(0.25));
            ASSERT_NO_FATAL_FAILURE(click(ui()._inButton));
            shortened = road::waitFor([&] { return videoFrames() < trimmed.clipFrames; }, 5000);
        }
        ASSERT_TRUE(shortened) << "In on the first clip left " << videoFrames() << " frames of clips";
        const Shape inSet = shape();
        SourceTemporalControl* bar = trimBar();
        ASSERT_TRUE(bar);
        const double in = bar->pointInNormed();
        EXPECT_GT(in, 0.01) << "the trim bar draws no In after In";
        EXPECT_TRUE(trimBarShownAsDrawn()) << "after In";
        menuItem("undo")->trigger();
        EXPECT_TRUE(becomes(trimmed)) << "after Undo: " << show(shape()) << ", wanted " << show(trimmed);
        EXPECT_TRUE(road::waitFor([&] { return bar->visualizationState() == 0 && bar->pointInNormed() < 0.005; }, 5000))
            << "after Undo the trim bar draws In at " << bar->pointInNormed();
        EXPECT_TRUE(trimBarShownAsDrawn()) << "after Undo";
        menuItem("redo")->trigger();
        EXPECT_TRUE(becomes(inSet)) << "after Redo: " << show(shape()) << ", wanted " << show(inSet);
        EXPECT_TRUE(road::waitFor(
            [&] { return bar->visualizationState() == 0 && std::abs(bar->pointInNormed() - in) < 0.005; }, 5000))
            << "after Redo the trim bar draws In at " << bar->pointInNormed() << ", the clip's is " << in;
        EXPECT_TRUE(trimBarShownAsDrawn()) << "after Redo";
        if (qEnvironmentVariableIntValue("QB_ROAD_KEEP"))
            road::grab(window()->windowHandle()).save(root() + "/edit-in-redone.png");
        QTableWidget* bin = ui()._qbMovClipTable;
        ASSERT_GE(bin->rowCount(), 3);
        const QRect title = bin->visualRect(bin->model()->index(2, 0));
        QTest::mouseClick(bin->viewport(), Qt::LeftButton, {}, title.center());
        EXPECT_TRUE(road::waitFor([&] {
            const auto rows = bin->selectionModel()->selectedRows();
            return rows.size() == 1 && rows.front().row() == 2 && doc_->editsStoryboardItem();
        })) << "the title picked in the edit bin is not taken for editing";
    }
    const Shape beforeDelete = shape();

    step("delete the first clip and add it again");
    {
        const auto first = findOnTimeline([](const Pickable& p) {
            return p.objectType == Pickable::Entry && p.trackIndex == 0 && p.subPart == Pickable::Body && p.x == 0;
        });
        ASSERT_TRUE(first);
        clickTimeline(*first);
        QTest::keyClick(timelineWindow(), Qt::Key_Delete);
        const bool deleted = road::waitFor([&] { return videoCount() == 1; }, 10000);
        ASSERT_TRUE(deleted) << "a selected timeline clip cannot be deleted: "
                << "Delete on the selected first clip left " << show(shape());
        const Shape one = shape();
        undoAndRedo(beforeDelete, one, "deleting");
        if (HasFatalFailure()) return;
        // On the front half of the one clip left: in front of it.
        const auto left = findOnTimeline([](const Pickable& p) {
            return p.objectType == Pickable::Entry && p.trackIndex == 0 && p.subPart == Pickable::Body;
        });
        ASSERT_TRUE(left);
        const auto front = videoRowAt(left->x() + 4);
        ASSERT_TRUE(front);
        ASSERT_TRUE(dropBinRow(0, *front)) << "the timeline refused the clip added again";
        ASSERT_TRUE(road::waitFor([&] { return videoCount() == 2; })) << show(shape());
    }
    const Shape readded = shape();

    step("split a clip");
    {
        // The first clip selected, the play head stepped into its middle, then Split.
        const auto cells = elements(layout(), Layout::kVideoTrack);
        ASSERT_NO_FATAL_FAILURE(selectOnTimeline(0, cells.front().x));
        stepFrames(25);
        ASSERT_NO_FATAL_FAILURE(click(ui()._nleSplitEntryButton));
        const bool split = road::waitFor([&] { return videoCount() == 3; }, 10000);
        ASSERT_TRUE(split) << "Split leaves the clip whole: " << "after Split: " << show(shape());
    }
    const Shape splitShape = shape();
    EXPECT_EQ(splitShape.frames, readded.frames) << "a split keeps every frame";
    undoAndRedo(readded, splitShape, "splitting");
    if (HasFatalFailure()) return;

    step("a transition between the two clips again");
    {
        // Deleting the first clip took its transition with it: the button on the seam between the
        // first clip's second half and the other clip (the last seam) adds one again.
        const auto cells = elements(layout(), Layout::kVideoTrack);
        ASSERT_EQ(cells.size(), 3u);
        const auto button = findOnTimeline(
            [&](const Pickable& p) {
                return p.objectType == Pickable::Transition && p.subPart == Pickable::AddTransition &&
                       p.x == float(cells[2].x);
            });
        ASSERT_TRUE(button) << "no add-transition button before the last clip";
        clickTimeline(*button);
        ASSERT_TRUE(road::waitFor([&] { return videoFrames() < splitShape.clipFrames; }, 10000))
            << "a click on the button before the last clip left " << show(shape());
    }
    const Shape withSecondTransition = shape();
    undoAndRedo(splitShape, withSecondTransition, "adding the transition again");
    if (HasFatalFailure()) return;

    step("save");
    ASSERT_TRUE(QDir().mkpath(root() + "/Documents"));
    {
        // By its shortcut, typed while the timeline has the keyboard, as after the edits above.
        road::FileDialogAnswer answer(project);
        QTest::keyClick(timelineWindow(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); }, 10000)) << "no save dialog after Ctrl+Shift+S";
    }
    ASSERT_TRUE(road::waitFor([&] { return QFileInfo(project).isDir(); })) << "no project package";
    EXPECT_TRUE(window()->windowTitle().contains("Road Trip")) << window()->windowTitle().toStdString();
    const Shape saved = shape();
    const unsigned savedClipFrames = videoFrames();

    step("quit and start again");
    studio_.reset();
    doc_ = nullptr;
    {
        // The reopened project's window is never shown as an empty untitled one first.
        ShownTitles shown;
        ASSERT_NO_FATAL_FAILURE(start());
        for (const QString& title : shown.titles)
            EXPECT_TRUE(title.contains("Road Trip")) << "a window was shown as \"" << title.toStdString() << "\"";
    }
    EXPECT_TRUE(window()->windowTitle().contains("Road Trip")) << "the last project reopens";
    EXPECT_TRUE(screen.contains(window()->frameGeometry())) << "saved frame not restored clamped: " << "reopened "
            << window()->frameGeometry().width() << " wide";
    ASSERT_TRUE(road::waitFor([&] { return ui()._editPage->isVisible() || ui()._step2->isEnabled(); }));
    if (!ui()._editPage->isVisible()) {
        ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
    }
    ASSERT_TRUE(timelineShown());
    EXPECT_TRUE(becomes(saved)) << "reopened: " << show(shape()) << ", saved " << show(saved);
    {
        // Every item can be reached: the scroll bar's range covers the whole storyboard.
        QScrollBar* bar = timelineView()->horizontalScrollBar();
        bar->setValue(bar->minimum());
        const auto first = road::waitFor([&] {
            return findOnTimeline([](const Pickable& p) {
                       return p.objectType == Pickable::Entry && p.trackIndex == 0 && p.x == 0;
                   }).has_value();
        }, 10000);
        ASSERT_TRUE(first) << "a reopened storyboard cannot be scrolled to its first items: "
                << "the first clip is not on the timeline at scroll " << bar->value();
    }
    EXPECT_TRUE(timelineDrawn()) << "the reopened storyboard's timeline is blank";
    // The timeline chooses the item under the play head once it has laid the reopened storyboard
    // out, as the window shows; the document takes it on a later pass.
    EXPECT_TRUE(road::waitFor([&] { return doc_->editsStoryboardItem(); }, 10000))
        << "no item under the play head is chosen in the reopened storyboard";
    EXPECT_TRUE(ui()._nlePlayPauseButton->isEnabled()) << "the reopened storyboard's transport is greyed";

    step("export to H.264");
    ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
    {
        road::FileDialogAnswer answer(movie, road::chooseH264);
        ASSERT_NO_FATAL_FAILURE(click(ui()._exportMovieButton));
        ASSERT_TRUE(answer.answered()) << "no export dialog";
    }
    ASSERT_TRUE(road::waitFor([&] { return !doc_->projectWindow().exportPage().isExportingMovie(); }, road::kWaitMs * 3)) << "the export never ends";
    ASSERT_TRUE(QFileInfo::exists(movie)) << "no movie at " << movie.toStdString();
    {
        // The export's end is told; nothing else is.
        QStringList told;
        const auto exported = [](const QString& a) { return a.startsWith(QStringLiteral("Road Trip.mov was exported.")); };
        EXPECT_TRUE(road::waitFor([&] {
            told << alerts_.take();
            return std::any_of(told.begin(), told.end(), exported);
        })) << "the export's end is not told";
        told.removeIf(exported);
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
    }

    step("judge the movie");
    const auto probe = road::run("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                             "stream=codec_type,codec_name,nb_read_frames,duration", "-of",
                                             "default=nw=1", movie});
    ASSERT_TRUE(probe);
    const QString text = QString::fromUtf8(*probe);
    EXPECT_TRUE(text.contains("codec_name=h264")) << text.toStdString();
    EXPECT_TRUE(text.contains("codec_type=audio")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("nb_read_frames=%1").arg(saved.frames)))
        << text.toStdString() << " wanted " << saved.frames << " frames";

    // Every frame: one clip's colour, a blend of both (the transition), or a clip with the
    // title's light text over it.
    const road::Frames frames = road::decodeFrames(movie, {160, 90});
    ASSERT_EQ(frames.images.size(), std::size_t(saved.frames));
    const QColor a(0xC8, 0x32, 0x28), b(0x28, 0x46, 0xC8);
    const auto along = [&](const QColor& c) {  // where c lies from a (0) to b (1), and how far off
        const double dx = b.red() - a.red(), dy = b.green() - a.green(), dz = b.blue() - a.blue();
        const double t = ((c.red() - a.red()) * dx + (c.green() - a.green()) * dy + (c.blue() - a.blue()) * dz) /
                         (dx * dx + dy * dy + dz * dz);
        const double ex = a.red() + t * dx - c.red(), ey = a.green() + t * dy - c.green(),
                     ez = a.blue() + t * dz - c.blue();
        return std::pair(t, std::sqrt(ex * ex + ey * ey + ez * ez));
    };
    int clipFrames = 0, titleFrames = 0, titleOverClip = 0, longestBlend = 0, blend = 0, strayFrames = 0;
    std::size_t firstStray = 0;
    double lastT = -1;
    for (std::size_t i = 0; i < frames.images.size(); ++i) {
        const QImage& f = frames.images[i];
        const bool title = road::brightPixels(f, 150) > 20;
        titleFrames += title;
        if (i >= savedClipFrames) continue;  // the title alone, over the background
        titleOverClip += title;
        // The picture's lower left corner, away from the title (a new title stands at the top
        // left): one clip's colour, or a blend of both (the transition), never a black card.
        const auto [t, off] =
            along(road::meanColour(f.copy(0, f.height() - f.height() / 6, f.width() / 6, f.height() / 6)));
        if (off >= 30 && strayFrames++ == 0) firstStray = i;
        if (t > 0.1 && t < 0.9) {
            // The transition: each frame further from the one clip towards the other.
            blend = (blend > 0 && std::abs(t - lastT) < 0.5 && t != lastT) ? blend + 1 : 1;
            longestBlend = std::max(longestBlend, blend);
        } else {
            ++clipFrames;
            blend = 0;
        }
        lastT = t;
    }
    EXPECT_EQ(strayFrames, 0) << "frames neither clip nor a blend of both, from frame " << firstStray;
    EXPECT_GE(longestBlend, 5) << "no transition's blend of both clips";
    EXPECT_GT(titleFrames, 0) << "no title in the movie";
    EXPECT_GT(titleOverClip, 0) << "the title dropped over a clip is not over it in the movie";
    EXPECT_GT(clipFrames, 0);

    // The sound of the clips' stretch: heard, not silence (the title alone after it is silent).
    const QString clipSeconds = QString::number(double(savedClipFrames) * 1001.0 / 30000.0, 'f', 3);
    const auto loudness = road::run("ffmpeg", {"-nostdin", "-v", "info", "-i", movie, "-t", clipSeconds, "-vn", "-af", "volumedetect",
                                               "-f", "null", "-"},
                                    true);
    ASSERT_TRUE(loudness);
    const QString report = QString::fromUtf8(*loudness);
    const qsizetype at = report.indexOf("mean_volume:");
    ASSERT_GE(at, 0) << report.toStdString();
    EXPECT_GT(report.mid(at + 12).section(' ', 1, 1).toDouble(), -30.0) << report.mid(at, 40).toStdString();

    step("make a template of the storyboard");
    const std::size_t cuts = elements(layout(), 0).size();
    ASSERT_GT(cuts, 0u);
    const QString templatePackage = qb::templatesPath() + "/Road Trip Cuts.zvt";
    {
        QString startedIn;
        road::FileDialogAnswer answer(templatePackage, [&](QFileDialog& d) { startedIn = d.directory().absolutePath(); });
        // After the file dialog the description window asks for what the template is listed with.
        QString shownName, shownCuts;
        bool described = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* info = road::shownDialog<qb::TemplateInfoWindowController>();
            if (!info || described) return;
            described = true;
            shownName = info->nameField()->text();
            shownCuts = info->clipsField()->text();
            QTest::keyClicks(info->descriptionField(), "Two clips and a title");
            QTest::mouseClick(info->okButton(), Qt::LeftButton);
        });
        poll.start();
        ASSERT_NO_FATAL_FAILURE(click(ui()._exportTemplateButton));
        ASSERT_TRUE(answer.answered()) << "no template dialog";
        EXPECT_EQ(startedIn.toStdString(), qb::templatesPath().toStdString()) << "not where the browser looks";
        ASSERT_TRUE(described) << "no description window";
        EXPECT_EQ(shownName.toStdString(), "Road Trip Cuts");
        EXPECT_EQ(shownCuts.toStdString(), std::to_string(cuts));
    }
    ASSERT_TRUE(QFileInfo(templatePackage).isDir()) << "no template written";
    {
        // The export says where the template went, and nothing else.
        QStringList told;
        EXPECT_TRUE(road::waitFor([&] {
            told << alerts_.take();
            return told.join(" ").contains("Road Trip Cuts.zvt was exported.");
        })) << "the template's export was not told: " << told.join(" | ").toStdString();
        EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    }

    step("start a new project from the template");
    const std::size_t before = studio_->delegate().documents().documents().size();
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return studio_->delegate().documents().documents().size() == before + 1; }));
    doc_ = studio_->delegate().documents().currentDocument();
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    qb::TemplateBrowserWindowController* browser = nullptr;
    ASSERT_NO_FATAL_FAILURE(openEditPage(browser));
    ASSERT_TRUE(browser) << "no template browser for the new project";
    int row = -1;
    for (int i = 0; i < browser->model()->rowCount(); ++i)
        if (browser->model()->templateAt(i)->templateKeyName() == "Road Trip Cuts") row = i;
    ASSERT_GE(row, 0) << "the template is not listed";
    const QModelIndex tile = browser->model()->index(row);
    EXPECT_TRUE(tile.data(qb::TemplateListModel::ClipTimeAndCountRole).toString().endsWith(QStringLiteral("%1 cuts").arg(cuts)))
        << tile.data(qb::TemplateListModel::ClipTimeAndCountRole).toString().toStdString();
    EXPECT_EQ(tile.data(qb::TemplateListModel::DescriptionRole).toString().toStdString(), "Two clips and a title");
    QListView* tiles = browser->collectionView();
    tiles->scrollTo(tile);
    QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tiles->visualRect(tile).center());
    ASSERT_TRUE(browser->createButton()->isEnabled()) << "Create stays greyed with the template chosen";
    QTest::mouseClick(browser->createButton(), Qt::LeftButton);
    ASSERT_TRUE(road::waitFor([&] { return !road::shownDialog<qb::TemplateBrowserWindowController>(); }))
        << "the template browser stays";
    ASSERT_TRUE(road::waitFor([&] { return control() && elements(layout(), 0).size() == cuts; }))
        << "the new project's storyboard shows " << elements(layout(), 0).size() << " of " << cuts << " cuts";
    EXPECT_TRUE(doc_->storyboard() && doc_->storyboard()->isTemplateLocked());
    {
        const QStringList told = alerts_.take();
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
    }

    step("a template whose camera movie was cut short: named, and its storyboard loads without it");
    // As a shipped template comes: a camera movie in Media where the codec movie will be made
    // from it, here cut to its first 16 kB.
    const QDir media(templatePackage + "/Media");
    const QStringList codecMovies = media.entryList({"*.mov"}, QDir::Files);
    ASSERT_FALSE(codecMovies.isEmpty()) << "the template carries no movie";
    const QString cut = QFileInfo(codecMovies.front()).completeBaseName() + ".mp4";
    ASSERT_NO_FATAL_FAILURE(road::makeCameraMovie(media.filePath(cut), "0x28A050", "30000/1001", 440, 0));
    ASSERT_TRUE(QFile::resize(media.filePath(cut), 16 * 1024));
    ASSERT_TRUE(QFile::remove(media.filePath(codecMovies.front())));
    menuItem("newDocument")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return studio_->delegate().documents().documents().size() == before + 2; }));
    doc_ = studio_->delegate().documents().documents().back();
    ASSERT_NO_FATAL_FAILURE(road::focusWindow(doc_));
    ASSERT_NO_FATAL_FAILURE(openEditPage(browser));
    ASSERT_TRUE(browser) << "no template browser for the new project; told: " << alerts_.take().join(" | ").toStdString();
    QListView* again = browser->collectionView();
    QModelIndex cutTile;
    for (int i = 0; i < browser->model()->rowCount(); ++i)
        if (browser->model()->templateAt(i)->templateKeyName() == "Road Trip Cuts") cutTile = browser->model()->index(i);
    ASSERT_TRUE(cutTile.isValid()) << "the template is not listed";
    again->scrollTo(cutTile);
    QTest::mouseClick(again->viewport(), Qt::LeftButton, {}, again->visualRect(cutTile).center());
    QTest::mouseClick(browser->createButton(), Qt::LeftButton);
    QStringList told;
    ASSERT_TRUE(road::waitFor([&] {
        told << alerts_.take();
        return !told.isEmpty() && doc_->storyboard();
    })) << "told: " << told.join(" | ").toStdString();
    EXPECT_TRUE(told.join("\n").contains("\"" + cut + "\"")) << told.join(" | ").toStdString();
    EXPECT_TRUE(doc_->storyboard()->isTemplateLocked());
    EXPECT_TRUE(QFileInfo::exists(media.filePath(cut))) << "the camera movie was not kept";
}

}  // namespace
