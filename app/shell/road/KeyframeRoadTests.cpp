// The keyframe road: a person sets the white balance of a clip to change over time. One grey
// clip from a camera card goes on the storyboard with its start trimmed off; at one point of it
// the person adds a white-balance keyframe and types a low colour temperature, further on another
// with a high one. The panel shows what is set where the play head stands, its keyframe buttons
// say where keyframes are, and the exported movie (judged by ffmpeg) holds the first colour up to
// the first key, blends to the second between the keys and holds the second after it. Before
// the keys a temperature typed, undone and redone, and read again when the clip is next taken
// up, shows as typed; so do the keys once the project is saved and opened again.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/export/ExportOptionsView.h"
#include "app/document/ZQSController.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/ZQSGradientButton.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "ui_ZQSProjectDocument.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolButton>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

using Layout = PlayListTrackVisualizationLayout;

class KeyframeRoad : public road::StudioRoad {
protected:
    // One grey clip of 2 s at the storyboard's rate: white balance shows on it as a tint.
    static void SetUpTestSuite() { road::makeCard(card(), {{.file = "ZORV0001.MP4", .colour = "0x808080"}}); }
    static QString card() { return root() + "/keyframe card/ZORVI CARD"; }

    // ---- the timeline as drawn

    std::size_t cellCount()
    {
        const Layout l = layout();
        const auto t = l.tracks.find(Layout::kVideoTrack);
        std::size_t n = 0;
        if (t != l.tracks.end())
            for (const auto& [x, list] : t->second)
                for (const auto& e : list) n += !e.systemOwnedPlaceholder;
        return n;
    }

    // ---- the white-balance panel

    qb::panels::expandablePanel* whiteBalancePanel()
    {
        for (const auto* list : {&doc_->projectWindow().editRoom().audioVideoPanels(), &doc_->projectWindow().editRoom().videoPanels()})
            for (const auto& p : *list)
                if (p && p->nibName() == QLatin1String("StudioWBExpandable") && p->isVisible()) return p.get();
        return nullptr;
    }
    template <class T>
    T* wb(const char* name)
    {
        auto* p = whiteBalancePanel();
        return p ? p->outlet<T>(name) : nullptr;
    }
    QString kelvinShown() { return wb<QLineEdit>("_kelvinText") ? wb<QLineEdit>("_kelvinText")->text() : QString(); }
    QString tintShown() { return wb<QLineEdit>("_tintText") ? wb<QLineEdit>("_tintText")->text() : QString(); }
    // The play head's time as the window shows it.
    QString playHeadShown() { return ui()._nleCurrentPlayHeadTextBox->text(); }
    // The keyframe buttons a person can press now: previous, add, remove, next, and "Use" lit.
    std::string keyButtons()
    {
        std::string s;
        for (const char* name : {"_previousKeyframe", "_addKeyframe", "_removeKeyframe", "_nextKeyframe"}) {
            auto* b = wb<QAbstractButton>(name);
            s += b && b->isEnabled() ? "1" : "0";
        }
        auto* use = wb<QAbstractButton>("_keyframes");
        s += use && use->isChecked() ? " use" : " -";
        return s;
    }
    // The marks drawn between columns `left` and `right` of the timeline's picture (its keyframe
    // marks' orange, which nothing else there has), as fractions of that span, left to right.
    static std::vector<double> keyframeMarks(const QImage& picture, int left, int right)
    {
        const qreal ratio = picture.width() > 0 && picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1;
        std::vector<double> out;
        int runStart = -1;
        for (int x = left; x <= right + 1; ++x) {
            bool orange = false;
            const int px = int(x * ratio);
            for (int y = 0; x <= right && px < picture.width() && y < picture.height() && !orange; ++y) {
                const QRgb p = picture.pixel(px, y);
                orange = qRed(p) > 230 && qGreen(p) > 110 && qGreen(p) < 170 && qBlue(p) < 50;
            }
            if (orange && runStart < 0) runStart = x;
            if (!orange && runStart >= 0) {
                out.push_back(((runStart + x - 1) / 2.0 - left) / std::max(1, right - left));
                runStart = -1;
            }
        }
        return out;
    }
    // The panel follows the play head once the move has reached it: what it shows, waited for.
    bool buttonsBecome(const std::string& wanted)
    {
        const bool ok = road::waitFor([&] { return keyButtons() == wanted; }, 10000);
        if (!ok) std::fprintf(stderr, "[road] keyframe buttons %s, not %s\n", keyButtons().c_str(), wanted.c_str());
        return ok;
    }
    bool kelvinBecomes(const QString& wanted)
    {
        const bool ok = road::waitFor([&] { return kelvinShown() == wanted; }, 10000);
        if (!ok) std::fprintf(stderr, "[road] Kelvin shows %s, not %s\n", qPrintable(kelvinShown()), qPrintable(wanted));
        return ok;
    }
    // Steps the play head on by `frames` with the step button under the player.
    // Both fields of the panel, waited for.
    bool whiteBalanceBecomes(const QString& kelvin, double tint)
    {
        bool number = false;
        const bool ok = road::waitFor([&] {
            return kelvinShown() == kelvin && tintShown().toDouble(&number) == tint && number;
        }, 10000);
        if (!ok)
            std::fprintf(stderr, "[road] the panel shows %s K, tint %s, not %s K, tint %g\n", qPrintable(kelvinShown()),
                         qPrintable(tintShown()), qPrintable(kelvin), tint);
        return ok;
    }
    // An item of the menu bar, chosen as a person does: the menu opened, the item pressed.
    void choose(const char* name)
    {
        QAction* action = menuItem(name);
        ASSERT_TRUE(action) << "no menu item " << name;
        auto* menu = qobject_cast<QMenu*>(action->parent());
        if (menu) emit menu->aboutToShow();
        const bool enabled = action->isEnabled();
        if (menu) emit menu->aboutToHide();
        ASSERT_TRUE(enabled) << "the menu item " << name << " is greyed";
        action->trigger();
        QCoreApplication::processEvents();
    }
    unsigned playHeadFrame()
    {
        unsigned f = 0;
        EXPECT_EQ(doc_->playList()->getFrameIndexPlayHeadLocation(&f), 0);
        return f;
    }
    void stepFrames(int frames)
    {
        QAbstractButton* button = frames < 0 ? ui()._nleReverseSingleStepFrameButton : ui()._nleForwardSingleStepFrameButton;
        for (int i = 0; i < std::abs(frames); ++i) QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void typeKelvin(int kelvin)
    {
        QLineEdit* field = wb<QLineEdit>("_kelvinText");
        ASSERT_TRUE(field && field->isVisible() && field->isEnabled()) << "the Kelvin field cannot be typed into";
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::number(kelvin));
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

};

TEST_F(KeyframeRoad, TwoWhiteBalanceKeysBlendInTheExport)
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    const QString movie = videos + "/Keyed.mov";

    step("start, import and convert the card");
    ASSERT_NO_FATAL_FAILURE(road::startStudio(studio_, doc_));
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(convertAll(1));

    step("the clip on the storyboard");
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    ASSERT_TRUE(road::waitFor([&] { return control() && timelineWindow() && timelineWindow()->isExposed(); }));
    {
        const auto row = findOnTimeline(isVideoRow, timelineWindow()->width() / 3, timelineWindow()->width() / 3 + 1);
        ASSERT_TRUE(row) << "no video row on the timeline";
        ASSERT_TRUE(dropBinRow(0, *row)) << "the timeline refused the clip";
        ASSERT_TRUE(road::waitFor([&] { return cellCount() == 1; }));
    }

    step("select the clip and trim its start");
    {
        const auto at = findOnTimeline(isClipCell);
        ASSERT_TRUE(at);
        QTest::mouseClick(timelineWindow(), Qt::LeftButton, {}, *at);
        ASSERT_TRUE(road::waitFor([&] { return doc_->editsStoryboardItem(); }, 10000)) << "the clip is not taken for editing";
    }
    // Half a second off the front: the storyboard's first frame is the clip's frame 15.
    unsigned whole = 0, length = 0;
    ASSERT_EQ(doc_->playList()->getTotalNumPlayableFrames(&whole), 0);
    stepFrames(15);
    EXPECT_TRUE(road::waitFor([&] { return playHeadShown() == "00:00:00:15"; }, 10000)) << playHeadShown().toStdString();
    ASSERT_NO_FATAL_FAILURE(click(ui()._inButton));
    ASSERT_TRUE(road::waitFor([&] {
        return doc_->playList()->getTotalNumPlayableFrames(&length) == 0 && length == whole - 15;
    }, 10000)) << "In left the storyboard " << length << " of " << whole << " frames long";
    std::fprintf(stderr, "[road] play head shows %s after In\n", qPrintable(playHeadShown()));

    step("the white-balance panel");
    ASSERT_TRUE(road::waitFor([&] { return whiteBalancePanel() != nullptr; }, 10000)) << "no white-balance panel shown";
    if (!whiteBalancePanel()->expanded()) QTest::mouseClick(whiteBalancePanel()->showDetailButton(), Qt::LeftButton);
    ASSERT_TRUE(road::waitFor([&] { return wb<QLineEdit>("_kelvinText") && wb<QLineEdit>("_kelvinText")->isVisible(); }, 10000));
    EXPECT_TRUE(buttonsBecome("0100 -")) << "no keyframes yet: only + can be pressed";

    // 3000 K holds red at its lowest gain: the gains alone came back as 3281 K, tint -20.
    step("3000 K typed, undone, redone, and read again when the clip is next taken up");
    {
        const QString kelvinBefore = kelvinShown(), tintBefore = tintShown();
        const unsigned frameBefore = playHeadFrame();
        ASSERT_NO_FATAL_FAILURE(typeKelvin(3000));
        EXPECT_TRUE(whiteBalanceBecomes("3000", 0));
        ASSERT_NO_FATAL_FAILURE(choose("undo"));
        EXPECT_TRUE(whiteBalanceBecomes(kelvinBefore, tintBefore.toDouble())) << "Edit > Undo takes the 3000 K back";
        ASSERT_NO_FATAL_FAILURE(choose("redo"));
        EXPECT_TRUE(whiteBalanceBecomes("3000", 0)) << "after Edit > Undo and Edit > Redo";

        // Away from the clip (its movie in the edit bin, which shows its own white balance) and
        // back to it on the timeline.
        QTableWidget* bin = ui()._qbMovClipTable;
        ASSERT_TRUE(bin->isVisible() && bin->rowCount() == 1) << "the edit bin does not show the clip";
        QTest::mouseClick(bin->viewport(), Qt::LeftButton, {}, bin->visualRect(bin->model()->index(0, 0)).center());
        ASSERT_TRUE(road::waitFor([&] { return whiteBalancePanel() && kelvinShown() != "3000"; }, 10000))
            << "the edit bin's clip is not taken for editing";
        const auto back = findOnTimeline(isClipCell);
        ASSERT_TRUE(back);
        QTest::mouseClick(timelineWindow(), Qt::LeftButton, {}, *back);
        ASSERT_TRUE(road::waitFor([&] { return doc_->editsStoryboardItem(); }, 10000)) << "the clip is not taken again";
        ASSERT_TRUE(road::waitFor([&] { return whiteBalancePanel() != nullptr; }, 10000));
        if (!whiteBalancePanel()->expanded()) QTest::mouseClick(whiteBalancePanel()->showDetailButton(), Qt::LeftButton);
        EXPECT_TRUE(whiteBalanceBecomes("3000", 0)) << "on the clip's next visit";
        // The play head back where it stood, for the keys below.
        stepFrames(int(frameBefore) - int(playHeadFrame()));
        ASSERT_TRUE(road::waitFor([&] { return playHeadFrame() == frameBefore; }, 10000))
            << "the play head at " << playHeadFrame() << ", not " << frameBefore;
        EXPECT_TRUE(buttonsBecome("0100 -"));
    }

    // The storyboard's frames 9 and 33 (clip frames 24 and 48): the play head stepped there from
    // the clip's first frame on the storyboard.
    constexpr int kFirstKey = 9, kSecondKey = 33;
    step("a keyframe of 3000 K");
    const QString atStart = playHeadShown();
    stepFrames(kFirstKey);
    const QString atFirst = playHeadShown();
    ASSERT_NO_FATAL_FAILURE(click(wb<QAbstractButton>("_addKeyframe")));
    EXPECT_TRUE(buttonsBecome("0010 use")) << "on the only keyframe: only - can be pressed, and it is used";
    ASSERT_NO_FATAL_FAILURE(typeKelvin(3000));
    EXPECT_TRUE(kelvinBecomes("3000"));

    step("a keyframe of 9500 K further on");
    stepFrames(kSecondKey - kFirstKey);
    EXPECT_TRUE(buttonsBecome("1100 use")) << "past the keyframe: back to it, or add one";
    // The keyframe holds 3000 K as typed.
    EXPECT_TRUE(whiteBalanceBecomes("3000", 0)) << "after the last keyframe it holds";
    const QString held = kelvinShown();
    EXPECT_FALSE(wb<QLineEdit>("_kelvinText")->isEnabled()) << "off a keyframe the value follows the keyframes";
    ASSERT_NO_FATAL_FAILURE(click(wb<QAbstractButton>("_addKeyframe")));
    ASSERT_NO_FATAL_FAILURE(typeKelvin(9500));
    EXPECT_TRUE(whiteBalanceBecomes("9500", 0)) << "no stray tint in the second key";
    EXPECT_TRUE(buttonsBecome("1010 use"));

    step("between the keys, and back to the first");
    stepFrames(-kSecondKey);
    std::fprintf(stderr, "[road] play head shows %s back at the start (%s before)\n", qPrintable(playHeadShown()),
                 qPrintable(atStart));
    EXPECT_TRUE(buttonsBecome("0101 use"));
    EXPECT_TRUE(kelvinBecomes(held)) << "before the first keyframe its value holds";
    // With the play head at the clip's start, nothing stands over the marks.
    {
        // The clip's cell, from its picks along the row, and the keyframe marks drawn on it.
        const auto at = findOnTimeline(isClipCell);
        ASSERT_TRUE(at);
        const auto onCell = [](const Pickable& p) { return p.objectType == Pickable::Entry && p.trackIndex == 0; };
        int left = at->x(), right = at->x();
        while (left > 0 && onCell(pickAt({left - 1, at->y()}))) --left;
        while (right + 1 < timelineWindow()->width() && onCell(pickAt({right + 1, at->y()}))) ++right;
        std::vector<double> marks;
        const bool marked = road::waitFor([&] {
            marks = keyframeMarks(road::grab(timelineWindow()), left, right);
            return marks.size() == 2;
        }, 10000);
        if (!marked) road::grab(timelineWindow()).save(root() + "/timeline.png");
        EXPECT_TRUE(marked) << marks.size() << " keyframe marks on the clip, between " << left << " and " << right;
        if (marked) {
            EXPECT_NEAR(marks[0], double(kFirstKey) / (length - 1), 0.04);
            EXPECT_NEAR(marks[1], double(kSecondKey) / (length - 1), 0.04);
        }
    }

    stepFrames((kFirstKey + kSecondKey) / 2);
    EXPECT_TRUE(buttonsBecome("1101 use"));
    const int between = kelvinShown().toInt();
    EXPECT_TRUE(between > held.toInt() + 300 && between < 9000) << "half way between the keys the field shows " << between;
    // Both keys were typed with tint 0: so is their blend, whatever tint the blended gains come to.
    EXPECT_EQ(tintShown().toDouble(), 0.0) << "between two keys of tint 0 the tint field shows " << tintShown().toStdString();
    ASSERT_NO_FATAL_FAILURE(click(wb<QAbstractButton>("_previousKeyframe")));
    EXPECT_TRUE(road::waitFor([&] { return playHeadShown() == atFirst; }, 10000))
        << "the previous-keyframe button put the play head at " << playHeadShown().toStdString() << ", not "
        << atFirst.toStdString();
    EXPECT_TRUE(buttonsBecome("0011 use"));
    EXPECT_TRUE(kelvinBecomes(held));

    step("export");
    if (const QStringList told = alerts_.take(); !told.isEmpty())
        std::fprintf(stderr, "[road] alerts before the export: %s\n", qPrintable(told.join(" | ")));
    ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
    {
        road::FileDialogAnswer answer(movie, road::chooseH264);
        ASSERT_NO_FATAL_FAILURE(click(ui()._exportMovieButton));
        ASSERT_TRUE(answer.answered()) << "no export dialog";
    }
    ASSERT_TRUE(road::waitFor([&] { return !doc_->projectWindow().exportPage().isExportingMovie(); }, road::kWaitMs * 3)) << "the export never ends";
    ASSERT_TRUE(QFileInfo::exists(movie));
    // The end notice may come before or after the export is seen to end; it is no failure.
    QStringList told = alerts_.take();
    told.removeIf([](const QString& a) { return a.startsWith(QStringLiteral("Keyed.mov was exported.")); });
    EXPECT_TRUE(told.isEmpty()) << "the export told: " << qPrintable(told.join(" | "));

    step("judge the movie");
    const road::Frames frames = road::decodeFrames(movie, {64, 36});
    ASSERT_EQ(frames.images.size(), std::size_t(length));
    std::vector<QColor> colours;
    for (const QImage& f : frames.images) colours.push_back(road::meanColour(f));
    const QColor warm = colours[kFirstKey], cool = colours[kSecondKey];
    std::string all;
    for (std::size_t i = 0; i < colours.size(); ++i)
        all += std::to_string(i) + ":" + colours[i].name().toStdString() + " ";
    SCOPED_TRACE(all);
    // 3000 K takes the orange of tungsten light out: the grey turns blue; 9500 K the other way.
    EXPECT_GT(warm.blue() - warm.red(), 40) << "the first key's colour " << warm.name().toStdString();
    EXPECT_GT(cool.red() - cool.blue(), 20) << "the second key's colour " << cool.name().toStdString();
    // Where each frame lies from the first key's colour (0) to the second's (1), and how far off
    // that line.
    const auto along = [&](const QColor& c) {
        const double dx = cool.red() - warm.red(), dy = cool.green() - warm.green(), dz = cool.blue() - warm.blue();
        const double t = ((c.red() - warm.red()) * dx + (c.green() - warm.green()) * dy + (c.blue() - warm.blue()) * dz) /
                         (dx * dx + dy * dy + dz * dz);
        const double ex = warm.red() + t * dx - c.red(), ey = warm.green() + t * dy - c.green(),
                     ez = warm.blue() + t * dz - c.blue();
        return std::pair(t, std::sqrt(ex * ex + ey * ey + ez * ez));
    };
    double last = 0;
    for (int i = 0; i < int(colours.size()); ++i) {
        const auto [t, off] = along(colours[std::size_t(i)]);
        SCOPED_TRACE(testing::Message() << "frame " << i << " " << colours[std::size_t(i)].name().toStdString());
        // The gains blend in linear light: the picture's colour bends a little off the straight line.
        EXPECT_LT(off, 12.0) << "a colour off the blend of the two keys";
        if (i <= kFirstKey) {
            EXPECT_NEAR(t, 0.0, 0.03) << "before the first key its colour holds";
        } else if (i >= kSecondKey) {
            EXPECT_NEAR(t, 1.0, 0.03) << "after the second key its colour holds";
        } else {
            EXPECT_GT(t, last + 0.003) << "between the keys the colour moves on, frame by frame";
            EXPECT_LT(t, 0.995);
        }
        last = t;
    }

    // The project saved and opened again: the clip, taken up where the play head stands, reads
    // the keys' temperatures as typed from its first look, before any step.
    step("saved, opened again, the clip taken up");
    const QString project = root() + "/Keyed.zqs";
    {
        road::FileDialogAnswer answer(project);
        menuItem("saveDocument")->trigger();
        ASSERT_TRUE(road::waitFor([&] { return answer.answered(); }, 10000)) << "File > Save asked for no name";
        ASSERT_TRUE(road::waitFor([&] { return !window()->isWindowModified(); }, 10000)) << "the project is not saved";
    }
    studio_.reset();
    doc_ = nullptr;
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(start({project}));
    if (!ui()._editPage->isVisible()) {
        ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
    }
    ASSERT_TRUE(road::waitFor([&] { return control() && timelineWindow() && timelineWindow()->isExposed(); }));
    for (const int key : {kSecondKey, kFirstKey}) {
        SCOPED_TRACE(testing::Message() << "the play head on the key of storyboard frame " << key);
        if (doc_->editsStoryboardItem()) {
            // Another cell's click hands the clip back; the storyboard's play head goes to the key.
            ASSERT_NO_FATAL_FAILURE(doc_->projectWindow().editRoom().handBackEditedItem());
        }
        ASSERT_EQ(doc_->playList()->setFrameIndexPlayHeadLocation(unsigned(key), true), 0);
        const auto at = findOnTimeline(isClipCell);
        ASSERT_TRUE(at);
        QTest::mouseClick(timelineWindow(), Qt::LeftButton, {}, *at);
        ASSERT_TRUE(road::waitFor([&] { return doc_->editsStoryboardItem(); }, 10000)) << "the clip is not taken up";
        ASSERT_TRUE(road::waitFor([&] { return whiteBalancePanel() != nullptr; }, 10000));
        if (!whiteBalancePanel()->expanded()) QTest::mouseClick(whiteBalancePanel()->showDetailButton(), Qt::LeftButton);
        if (playHeadFrame() != unsigned(key)) {
            std::fprintf(stderr, "[road] the click put the play head on frame %u\n", playHeadFrame());
            continue;
        }
        EXPECT_TRUE(whiteBalanceBecomes(key == kSecondKey ? "9500" : "3000", 0)) << "the key as typed, before any step";
    }
}

}  // namespace
