// The stereo road: a stereo pair from a camera card, dropped on the storyboard, its eyes aligned
// in the 3D section while the player shows them side by side, and exported side by side; a web
// export after a side-by-side one comes out flat. What the person aligns by in the picture is
// what the movie holds: both are judged row by row.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/export/ExportOptionsView.h"
#include "app/document/ZQSController.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/FittingText.h"
#include "app/uikit/ZQSGradientButton.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "ui_ZQSProjectDocument.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using Layout = PlayListTrackVisualizationLayout;

// Each eye of the card is one colour with a white bar across it, at the same rows in both eyes:
// a vertical offset moves the bars apart.
constexpr int kEyeWidth = 320, kEyeHeight = 180;
constexpr QSize kEye{kEyeWidth, kEyeHeight};
constexpr int kBarTop = 80, kBarRows = 20;
constexpr double kBarCentre = kBarTop + kBarRows / 2.0;

// The centre row of the white bar in a picture's columns [x0, x1): the mean of the rows that are
// bright in every channel across most of the stretch. Nothing when no row is.
std::optional<double> barCentre(const QImage& image, int x0, int x1)
{
    double sum = 0;
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        int bright = 0;
        for (int x = x0; x < x1; ++x) {
            const QRgb p = image.pixel(x, y);
            bright += std::min({qRed(p), qGreen(p), qBlue(p)}) > 200;
        }
        if (bright * 4 > (x1 - x0) * 3) sum += y, ++rows;
    }
    if (rows == 0) return std::nullopt;
    return sum / rows;
}

// An item of a pop-up chosen as a person chooses it: the pop-up opened with the mouse, walked to
// with the arrow keys and taken with Return.
void chooseItem(QComboBox* box, const QString& title)
{
    const int i = box->findText(title);
    ASSERT_GE(i, 0) << qPrintable(title);
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(road::waitFor([&] { return list->isVisible(); }, 5000)) << qPrintable(title) << ": the pop-up does not open";
    for (int keys = 0; keys < 2 * box->count() && list->currentIndex().row() != i; ++keys)
        QTest::keyClick(list, list->currentIndex().row() < i ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(list->currentIndex().row(), i) << "the arrows do not reach " << qPrintable(title);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(road::waitFor([&] { return !list->isVisible(); }, 5000)) << "the pop-up stays open";
    ASSERT_EQ(box->currentText(), title);
}

class StereoRoad : public road::StudioRoad {
protected:
    static QString card() { return root() + "/card/ZORVI 3D"; }

    // A stereo rig's card: one file a eye in the eye's own folder, shot at the same moment; the
    // left eye red, the right eye blue, each labelled by its colour and carrying the white bar.
    static void SetUpTestSuite()
    {
        const QString bar = QStringLiteral("drawbox=x=0:y=%1:w=iw:h=%2:color=white:t=fill").arg(kBarTop).arg(kBarRows);
        road::makeCard(card(), {{.file = "DCIM/100_3D_L/3D_L0001.MP4", .colour = "0xC83228", .size = kEye, .drawing = bar},
                                {.file = "DCIM/100_3D_R/3D_R0001.MP4", .colour = "0x2846C8", .size = kEye, .drawing = bar}});
    }

    // A movie of the camera with a single picture: green, its left quarter white.
    static QString flatClip() { return root() + "/flat/ZORV0002.MP4"; }
    static void makeFlatClip()
    {
        ASSERT_NO_FATAL_FAILURE(road::shootMovie(flatClip(), "color=c=0x30A040:rate=30000/1001", 2, 440, 0, true, kEye,
                                                 "drawbox=x=0:y=0:w=iw/4:h=ih:color=white:t=fill"));
    }

    // ---- the timeline

    std::size_t videoCount()
    {
        if (!control()) return 0;
        const Layout l = control()->LayoutSnapshot();
        std::size_t n = 0;
        if (const auto t = l.tracks.find(Layout::kVideoTrack); t != l.tracks.end())
            for (const auto& [x, list] : t->second)
                for (const auto& e : list) n += !e.systemOwnedPlaceholder;
        return n;
    }
    // A point of the storyboard row, a third of the way across the timeline.
    std::optional<QPoint> videoRow()
    {
        QWindow* w = timelineWindow();
        const int x = w->width() / 3;
        for (int y = 1; y < w->height(); y += 2) {
            const Pickable p = pickAt({x, y});
            if (p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == 0)
                return QPoint(x, y + 4);
        }
        return std::nullopt;
    }

    // The edit page on a blank storyboard, the edit bin's row `binRow` dropped on it.
    void dropOnBlankStoryboard(int binRow)
    {
        ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
        ASSERT_TRUE(timelineShown());
        std::optional<QPoint> row;
        ASSERT_TRUE(road::waitFor([&] { return (row = videoRow()).has_value(); })) << "no storyboard row";
        ASSERT_TRUE(dropBinRow(binRow, *row)) << "the timeline refused the clip of bin row " << binRow;
        ASSERT_TRUE(road::waitFor([&] { return videoCount() == 1; })) << videoCount() << " cells";
    }

    // ---- the player and the 3D section

    static QWindow* playerWindow()
    {
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->objectName() == QLatin1String("_mediaPlayerView") && w->isExposed()) return w;
        return nullptr;
    }
    // Where a shot of the player holds a picture: its pixels brighter than the black around it.
    static QRect drawnRect(const QImage& shot)
    {
        QRect drawn;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) > 40) drawn |= QRect(x, y, 1, 1);
        return drawn;
    }
    // The picture as the screen shows it, cut to the drawn frame (the player letterboxes it).
    static QImage playerPicture()
    {
        const QImage shot = road::grab(playerWindow());
        const QRect drawn = drawnRect(shot);
        return drawn.isEmpty() ? QImage() : shot.copy(drawn);
    }
    // A view mode chosen in the main view box.
    void chooseViewMode(const QString& title) { ASSERT_NO_FATAL_FAILURE(chooseItem(ui()._mainStereoMode, title)); }
    qb::panels::expandablePanel* threeDPanel()
    {
        for (const auto* list : {&doc_->projectWindow().editRoom().videoPanels(), &doc_->projectWindow().editRoom().audioVideoPanels()})
            for (const auto& p : *list)
                if (p && p->nibName() == QLatin1String("studio3DExpandable") && p->isVisible()) return p.get();
        return nullptr;
    }
    // A value typed into a field of the 3D section and taken with Return.
    void type3D(const char* field, const QString& value)
    {
        qb::panels::expandablePanel* panel = threeDPanel();
        ASSERT_TRUE(panel) << "no 3D section for the stereo clip";
        if (!panel->expanded()) QTest::mouseClick(panel->showDetailButton(), Qt::LeftButton);
        auto* text = panel->outlet<QLineEdit>(field);
        ASSERT_TRUE(text);
        ASSERT_TRUE(road::waitFor([&] { return text->isVisible() && !text->visibleRegion().isEmpty(); }, 10000))
            << field << " is not shown";
        text->setFocus();
        text->selectAll();
        QTest::keyClicks(text, value);
        QTest::keyClick(text, Qt::Key_Return);
        QCoreApplication::processEvents();
        // The value reads whole, from its first character.
        EXPECT_EQ(text->cursorPositionAt(QPoint(1, text->height() / 2)), 0)
            << field << " shows \"" << text->text().toStdString() << "\" scrolled";
    }

};

TEST_F(StereoRoad, VerticalOffsetMovesTheEyesAlikeInPictureAndExport)
{
    const QString movie = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/Aligned.mov";
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());

    // The card's two eyes are paired by the import and converted as one stereo clip.
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1; }))
        << ui()._sourceClipTable->rowCount() << " rows: the two eyes are listed apart";
    ASSERT_NO_FATAL_FAILURE(convertAll(1));

    // The edit page, the clip dropped on the storyboard, the picture side by side.
    ASSERT_NO_FATAL_FAILURE(dropOnBlankStoryboard(0));
    // A project with changes asks before the blank template is loaded into it; from here on
    // nothing is to be told.
    if (const QStringList asked = alerts_.take(); !asked.isEmpty())
        std::fprintf(stderr, "[road] asked on the way to the storyboard: %s\n", qPrintable(asked.join(" | ")));

    QComboBox* modes = ui()._mainStereoMode;
    const int sideBySide = modes->findText("Side by Side");
    ASSERT_GE(sideBySide, 0);
    ASSERT_TRUE(modes->model()->flags(modes->model()->index(sideBySide, 0)) & Qt::ItemIsEnabled)
        << "Side by Side is greyed for a stereo clip";
    modes->setCurrentIndex(sideBySide);
    emit modes->activated(sideBySide);

    // Both halves show their eye's bar at the card's rows before any alignment.
    QImage before;
    const auto barsAt = [&](const QImage& picture) {
        const int half = picture.width() / 2;
        const double scale = double(picture.height()) / kEyeHeight;
        const auto l = barCentre(picture, half / 8, half - half / 8);
        const auto r = barCentre(picture, half + half / 8, picture.width() - half / 8);
        return std::pair(l ? std::optional(*l / scale) : std::nullopt, r ? std::optional(*r / scale) : std::nullopt);
    };
    ASSERT_TRUE(road::waitFor(
        [&] {
            before = playerPicture();
            const auto [l, r] = barsAt(before);
            return l && r && std::abs(*l - kBarCentre) < 2 && std::abs(*r - kBarCentre) < 2;
        },
        20000))
        << "the player does not show both eyes' bars side by side";

    // Right after the drop: the vertical offset typed into the 3D section. The main value is
    // shared between the eyes, the left eye moving down by half of it and the right eye up.
    constexpr double kVertical = 0.1;
    const double shift = kVertical / 2 * kEyeHeight;
    ASSERT_NO_FATAL_FAILURE(type3D("_verticalText", QString::number(kVertical)));
    std::pair<std::optional<double>, std::optional<double>> seen;
    const bool moved = road::waitFor([&] {
        seen = barsAt(playerPicture());
        return seen.first && seen.second && std::abs(*seen.first - (kBarCentre + shift)) < 2 &&
               std::abs(*seen.second - (kBarCentre - shift)) < 2;
    }, 20000);
    EXPECT_TRUE(moved) << "the picture's bars at rows " << seen.first.value_or(-1) << " (left) and "
                       << seen.second.value_or(-1) << " (right), wanted " << kBarCentre + shift << " and "
                       << kBarCentre - shift;

    // The movie, side by side, holds the eyes as the picture showed them.
    ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
    {
        road::FileDialogAnswer answer(movie, [](QFileDialog& dialog) {
            auto* options = dialog.findChild<qb::document::ExportOptionsView*>();
            if (!options) {
                ADD_FAILURE() << "the export dialog has no options";
                return;
            }
            chooseItem(options->presetOptions, "3D side by side");
            EXPECT_TRUE(options->options3D->isVisible() && options->options3D->currentText() == "Side by side")
                << "the preset's 3D output reads \"" << options->options3D->currentText().toStdString() << "\"";
        });
        ASSERT_NO_FATAL_FAILURE(click(ui()._exportMovieButton));
        ASSERT_TRUE(answer.answered()) << "no export dialog";
    }
    ASSERT_TRUE(road::waitFor([&] { return !doc_->projectWindow().exportPage().isExportingMovie(); }, road::kWaitMs * 3)) << "the export never ends";
    ASSERT_TRUE(QFileInfo::exists(movie)) << "no movie at " << movie.toStdString();
    const auto probe = road::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                             "stream=width,height", "-of", "csv=p=0", movie});
    ASSERT_TRUE(probe);
    const QStringList size = QString::fromUtf8(*probe).trimmed().split(',');
    ASSERT_EQ(size.size(), 2) << probe->toStdString();
    const road::Frames frames = road::decodeFrames(movie, {size[0].toInt(), size[1].toInt()});
    ASSERT_GT(frames.images.size(), 30u);
    int wrong = 0;
    std::size_t firstWrong = 0;
    for (std::size_t i = 0; i < frames.images.size(); ++i) {
        const auto [l, r] = barsAt(frames.images[i]);
        const bool right = l && r && std::abs(*l - (kBarCentre + shift)) < 1.5 && std::abs(*r - (kBarCentre - shift)) < 1.5;
        if (!right && wrong++ == 0) {
            firstWrong = i;
            std::fprintf(stderr, "[road] frame %zu: bars at %.1f (left) and %.1f (right)\n", i, l.value_or(-1),
                         r.value_or(-1));
        }
    }
    EXPECT_EQ(wrong, 0) << "frames whose eyes are not offset as set, from frame " << firstWrong;
    // The Share page's summary says what the next export writes, which opens with this one's
    // choices: side by side, and what that does to a flat clip, in full where the user reads it.
    {
        QLabel* summary = ui()._exportSummary;
        EXPECT_TRUE(summary->isVisible()) << "no summary on the Share page";
        EXPECT_TRUE(summary->text().contains("3D output: Side by side (2D clips show twice, side by side)"))
            << "the summary reads: " << summary->text().toStdString();
        EXPECT_FALSE(qb::labelTextIsCut(summary)) << "the summary is cut: " << summary->text().toStdString();
        if (qEnvironmentVariableIntValue("QB_ROAD_KEEP"))
            road::grab(window()->windowHandle()).save(root() + "/stereo-share-summary.png");
    }
    // The export's end is told; nothing else is.
    QStringList alerts = alerts_.take();
    alerts.removeIf([](const QString& a) { return a.startsWith(QStringLiteral("Aligned.mov was exported.")); });
    EXPECT_TRUE(alerts.isEmpty()) << qPrintable(alerts.join(" | "));
}

// Free View, and a flat clip dropped while the view is Side by Side, as a person meets them.
// Free View halves both eyes each way and puts them side by side in the middle half of the
// frame's height, black above and below. The flat clip is drawn once, as the "Left Eye" the view
// box then says, and the 3D section leaves the panels.
TEST_F(StereoRoad, FreeViewHalvesBothEyesAndAFlatClipOnSideBySideShowsTheLeftEye)
{
    ASSERT_NO_FATAL_FAILURE(makeFlatClip());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());

    step("the stereo pair and a flat clip imported and converted");
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1; }))
        << ui()._sourceClipTable->rowCount() << " rows: the two eyes are listed apart";
    ASSERT_NO_FATAL_FAILURE(importPath(flatClip()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }))
        << ui()._sourceClipTable->rowCount() << " rows for the pair and the flat clip";
    ASSERT_NO_FATAL_FAILURE(convertAll(2));
    int stereoRow = -1, flatRow = -1;
    for (std::size_t i = 0; i < doc_->bins().editBinItems().size(); ++i)
        if (const auto* clip =
                dynamic_cast<const QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD*>(
                    doc_->bins().editBinItems()[i].get()))
            (clip->visualNumberOfStreams() == 2 ? stereoRow : flatRow) = int(i);
    ASSERT_GE(stereoRow, 0) << "no stereo clip in the edit bin";
    ASSERT_GE(flatRow, 0) << "no flat clip in the edit bin";

    step("the stereo clip on the storyboard, side by side");
    ASSERT_NO_FATAL_FAILURE(dropOnBlankStoryboard(stereoRow));
    const std::optional<QPoint> row = videoRow();
    ASSERT_TRUE(row) << "no storyboard row";
    alerts_.take();
    ASSERT_NO_FATAL_FAILURE(chooseViewMode("Side by Side"));

    // Which eye each half shows, by its colour: the left eye red, the right eye blue.
    const auto redder = [](const QImage& half) {
        const QColor c = road::meanColour(half);
        return c.red() > c.blue() + 60;
    };
    const auto bluer = [](const QImage& half) {
        const QColor c = road::meanColour(half);
        return c.blue() > c.red() + 60;
    };
    const auto eyesApart = [&](const QImage& picture) {
        const int half = picture.width() / 2;
        const QImage l = picture.copy(0, 0, half, picture.height()), r = picture.copy(half, 0, half, picture.height());
        return (redder(l) && bluer(r)) || (bluer(l) && redder(r));
    };
    QImage shot;
    QRect frame;
    ASSERT_TRUE(road::waitFor(
        [&] {
            shot = road::grab(playerWindow());
            frame = drawnRect(shot);
            // The whole 16:9 frame, not a view still holding parts of an earlier layout.
            return !frame.isEmpty() && std::abs(frame.width() * 9 - frame.height() * 16) <= 16 * 3 &&
                   eyesApart(shot.copy(frame));
        },
        20000))
        << "the player does not show the two eyes side by side";
    const bool redOnTheLeft = redder(shot.copy(frame.x(), frame.y(), frame.width() / 2, frame.height()));

    step("free view");
    ASSERT_NO_FATAL_FAILURE(chooseViewMode("Free View"));
    QRect band;
    const bool halved = road::waitFor(
        [&] {
            shot = road::grab(playerWindow());
            band = drawnRect(shot);
            // A picture caught half drawn is looked at again.
            return !band.isEmpty() && std::abs(band.height() - frame.height() / 2) <= 2 &&
                   std::abs(band.left() - frame.left()) <= 2 && std::abs(band.right() - frame.right()) <= 2;
        },
        20000);
    ASSERT_TRUE(halved) << "free view draws " << band.width() << "x" << band.height() << " at " << band.x() << ","
                        << band.y() << " in the frame of " << frame.width() << "x" << frame.height() << " at "
                        << frame.x() << "," << frame.y();
    EXPECT_LE(std::abs(band.center().y() - frame.center().y()), 2) << "the black above and below differ";
    const QImage picture = shot.copy(band);
    EXPECT_TRUE(eyesApart(picture)) << "free view does not show both eyes";
    EXPECT_EQ(redder(picture.copy(0, 0, picture.width() / 2, picture.height())), redOnTheLeft)
        << "free view puts the eyes the other way round from side by side";
    // Each eye whole at half its height: its bar at the card's row.
    const double scale = double(picture.height()) / kEyeHeight;
    const int half = picture.width() / 2;
    for (const auto& [x0, x1] : {std::pair(half / 8, half - half / 8), std::pair(half + half / 8, picture.width() - half / 8)}) {
        const auto bar = barCentre(picture, x0, x1);
        ASSERT_TRUE(bar) << "no bar in columns " << x0 << " to " << x1;
        EXPECT_LT(std::abs(*bar / scale - kBarCentre), 2.0) << "bar at row " << *bar / scale;
    }

    step("a flat clip dropped while the view is side by side");
    ASSERT_NO_FATAL_FAILURE(chooseViewMode("Side by Side"));
    ASSERT_TRUE(threeDPanel()) << "no 3D section for the stereo clip";
    // On the front half of the stereo clip: in front of it, where the play head stands.
    const auto stereoCell = findOnTimeline([](const Pickable& p) {
        return p.objectType == Pickable::Entry && p.trackIndex == 0 && p.subPart == Pickable::Body;
    });
    ASSERT_TRUE(stereoCell);
    ASSERT_TRUE(dropBinRow(flatRow, QPoint(stereoCell->x() + 4, row->y()))) << "the timeline refused the flat clip";
    ASSERT_TRUE(road::waitFor([&] { return videoCount() == 2; })) << videoCount() << " cells";
    EXPECT_EQ(ui()._mainStereoMode->currentText(), "Left Eye");
    // The flat clip once: its white quarter at the left, none in the right half (side by side
    // would draw it twice, a white eighth in each half).
    const auto whiteColumns = [](const QImage& p, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) {
            const QRgb c = p.pixel(x, p.height() / 2);
            n += std::min({qRed(c), qGreen(c), qBlue(c)}) > 200;
        }
        return n;
    };
    QImage flat;
    const bool once = road::waitFor(
        [&] {
            flat = playerPicture();
            if (flat.isNull()) return false;
            const int w = flat.width();
            return whiteColumns(flat, 0, w / 2) > w / 5 && whiteColumns(flat, w / 2, w) == 0;
        },
        20000);
    EXPECT_TRUE(once) << "the flat clip is not drawn once: white in " << whiteColumns(flat, 0, flat.width() / 2)
                      << " columns of the left half and " << whiteColumns(flat, flat.width() / 2, flat.width())
                      << " of the right half of " << flat.width();
    EXPECT_FALSE(threeDPanel()) << "the 3D section stays for the flat clip";
    EXPECT_TRUE(alerts_.take().isEmpty());
}

// A side-by-side export, then a web export of the same storyboard, as a person makes them: the
// export sheet shows the 3D output beside every preset, and the web preset, which names none,
// writes one eye at 640x360 whatever the export before it wrote.
TEST_F(StereoRoad, AWebExportAfterASideBySideOneIsFlat)
{
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(convertAll(1));
    ASSERT_NO_FATAL_FAILURE(dropOnBlankStoryboard(0));
    alerts_.take();
    ASSERT_NO_FATAL_FAILURE(click(ui()._step3));

    // One export through the sheet: `prepare` works its options while it is up.
    const auto exportMovie = [&](const QString& movie, std::function<void(qb::document::ExportOptionsView&)> prepare) {
        road::FileDialogAnswer answer(movie, [prepare](QFileDialog& dialog) {
            auto* options = dialog.findChild<qb::document::ExportOptionsView*>();
            if (!options) {
                ADD_FAILURE() << "the export dialog has no options";
                return;
            }
            prepare(*options);
        });
        ASSERT_NO_FATAL_FAILURE(click(ui()._exportMovieButton));
        ASSERT_TRUE(answer.answered()) << "no export dialog";
        ASSERT_TRUE(road::waitFor([&] { return !doc_->projectWindow().exportPage().isExportingMovie(); }, road::kWaitMs * 3))
            << "the export never ends";
        ASSERT_TRUE(QFileInfo::exists(movie)) << "no movie at " << movie.toStdString();
    };
    // Every frame of a movie at its own size, and which eye each half shows by its colour (the
    // left eye red, the right eye blue).
    const auto halves = [](const QString& movie, QSize* size) {
        std::vector<std::pair<QColor, QColor>> out;
        const auto probe = road::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                 "stream=width,height", "-of", "csv=p=0", movie});
        const QStringList wh = probe ? QString::fromUtf8(*probe).trimmed().split(',') : QStringList();
        if (wh.size() != 2) return out;
        *size = QSize(wh[0].toInt(), wh[1].toInt());
        for (const QImage& f : road::decodeFrames(movie, *size).images) {
            const int half = f.width() / 2;
            out.emplace_back(road::meanColour(f.copy(0, 0, half, f.height())),
                             road::meanColour(f.copy(half, 0, f.width() - half, f.height())));
        }
        return out;
    };
    const auto red = [](const QColor& c) { return c.red() > c.blue() + 60; };
    const auto blue = [](const QColor& c) { return c.blue() > c.red() + 60; };

    step("the sheet shows the 3D output beside every preset; side by side chosen");
    const QString sideBySide = movies + "/Both eyes.mov";
    QStringList shown;
    ASSERT_NO_FATAL_FAILURE(exportMovie(sideBySide, [&](qb::document::ExportOptionsView& options) {
        for (int i = 0; i < options.presetOptions->count(); ++i) {
            const QString preset = options.presetOptions->itemText(i);
            chooseItem(options.presetOptions, preset);
            if (!options.options3D->isVisible()) shown << preset + ": no 3D output row";
            else
                shown << preset + ": " + options.options3D->currentText() +
                             (options.options3D->isEnabled() ? " (to choose)" : "");
        }
        chooseItem(options.presetOptions, "3D side by side");
    }));
    EXPECT_EQ(shown.join(" | ").toStdString(),
              "Web (640x360): 2D (left eye) | HD 720p: 2D (left eye) | HD 1080p: 2D (left eye) | "
              "Intermediate codec, full size: Stereo pair | 3D rows averaged: Rows averaged | "
              "3D side by side: Side by side | Custom: Side by side (to choose)");
    QSize size;
    auto frames = halves(sideBySide, &size);
    ASSERT_GT(frames.size(), 30u);
    int wrong = 0;
    for (const auto& [l, r] : frames) wrong += !((red(l) && blue(r)) || (blue(l) && red(r)));
    EXPECT_EQ(wrong, 0) << "frames of the side-by-side export without both eyes, of " << frames.size();

    step("the web preset chosen for the next export: 640x360, one eye");
    const QString web = movies + "/Web.mov";
    QString sheetOpenedWith, webShows;
    ASSERT_NO_FATAL_FAILURE(exportMovie(web, [&](qb::document::ExportOptionsView& options) {
        sheetOpenedWith = options.presetOptions->currentText() + ": " + options.options3D->currentText();
        chooseItem(options.presetOptions, "Web (640x360)");
        webShows = options.options3D->isVisible() ? options.options3D->currentText() : QStringLiteral("no row");
    }));
    EXPECT_EQ(sheetOpenedWith.toStdString(), "3D side by side: Side by side");
    EXPECT_EQ(webShows.toStdString(), "2D (left eye)");
    frames = halves(web, &size);
    EXPECT_EQ(size, QSize(640, 360));
    ASSERT_GT(frames.size(), 30u);
    wrong = 0;
    for (const auto& [l, r] : frames) wrong += !(red(l) && red(r));
    EXPECT_EQ(wrong, 0) << "frames of the web export that are not the left eye across the picture, of "
                        << frames.size();
    EXPECT_TRUE(ui()._exportSummary->text().contains("3D output: 2D (left eye)")) << ui()._exportSummary->text().toStdString();
    QStringList alerts = alerts_.take();
    alerts.removeIf([](const QString& a) { return a.contains(QStringLiteral(".mov was exported.")); });
    EXPECT_TRUE(alerts.isEmpty()) << qPrintable(alerts.join(" | "));
}

}  // namespace
