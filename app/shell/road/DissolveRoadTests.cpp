// The dissolve road: clips whose every frame carries its own number, as a person films a counter,
// converted through the program and cut on the storyboard: the first trimmed, a dissolve added
// with its button into the second, every edit undone and redone. The export, decoded frame by
// frame, shows each clip's frames once in order and the dissolve's frames as the mix of the two
// that its rule gives; a split at a frame the player showed starts the new cell there, and the
// player, the boxes and the export agree on it.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/export/ExportOptionsView.h"
#include "app/document/ZQSController.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/ZQSGradientButton.h"
#include "engine/timeline/QBMediaPlayerPlayListUIControlStoryboardOpenGLMac.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include "ui_ZQSProjectDocument.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

using Layout = PlayListTrackVisualizationLayout;

// The pictures: a white border round a black field, and one row of blocks for each movie of the
// card. A movie lights only its own row: a marker block, then its frame number in nine binary
// blocks. In a dissolve each movie's row shows at that movie's share, so both numbers and both
// shares can be read from one frame.
constexpr int kWidth = 320, kHeight = 180, kBorder = 8, kRows = 4, kColumns = 11;
constexpr double kColumnWidth = double(kWidth - 2 * kBorder) / kColumns;
constexpr double kRowHeight = double(kHeight - 2 * kBorder) / kRows;

// Three 12 s chapters of one 30 fps recording and a 15 s clip, as the person filmed them.
constexpr int kSeconds[kRows] = {12, 12, 12, 15};

// One movie's row of the picture lit at its share.
struct Shown {
    int movie = -1;
    int frame = -1;
    double share = 0;
};

// The mean grey of the middle half of block (row, column) of a picture of any size; the column
// -1 is the left border.
double blockGrey(const QImage& picture, int row, int column)
{
    const double sx = double(picture.width()) / kWidth, sy = double(picture.height()) / kHeight;
    const double x0 = column < 0 ? 1 : kBorder + column * kColumnWidth, w = column < 0 ? kBorder - 2 : kColumnWidth;
    const double y0 = kBorder + row * kRowHeight, h = kRowHeight;
    const QRect inner(int((x0 + w / 4) * sx + 0.5), int((y0 + h / 4) * sy + 0.5), std::max(1, int(w / 2 * sx)),
                      std::max(1, int(h / 2 * sy)));
    double sum = 0;
    int n = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) sum += qGray(picture.pixel(x, y)), ++n;
    return n ? sum / n : 0;
}

// The movies a picture shows, with their frames and shares (rows lit less than 3% left out).
std::vector<Shown> readPicture(const QImage& picture)
{
    std::vector<Shown> out;
    if (picture.isNull()) return out;
    double white = 0;
    for (int row = 0; row < kRows; ++row) white += blockGrey(picture, row, -1) / kRows;
    for (int row = 0; row < kRows; ++row) {
        const double black = blockGrey(picture, row, 0), lit = blockGrey(picture, row, 1) - black;
        const double share = white > black ? lit / (white - black) : 0;
        if (share < 0.03) continue;
        int frame = 0;
        for (int bit = 0; bit < kColumns - 2; ++bit)
            if (blockGrey(picture, row, bit + 2) - black > lit / 2) frame |= 1 << bit;
        out.push_back({row, frame, share});
    }
    return out;
}

std::string text(const std::vector<Shown>& shown)
{
    std::ostringstream s;
    for (const Shown& m : shown) s << " " << char('A' + m.movie) << m.frame << "@" << int(m.share * 100 + 0.5) << "%";
    return shown.empty() ? std::string(" nothing") : s.str();
}

// A cell of the storyboard: the movie it shows and its first source frame and frame count.
struct Cell {
    int movie = 0, first = 0, frames = 0;
};

// Each output frame as the storyboard's cuts give it: every cell's frames once, in order; a
// dissolve of D frames after cell i lays the first D frames of cell i + 1 over the last D of
// cell i, the k-th of them at the share k / D.
std::vector<std::vector<Shown>> cutsGive(const std::vector<Cell>& cells, const std::vector<int>& dissolveAfter)
{
    std::vector<std::vector<Shown>> frames;
    int start = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int overlap = i < dissolveAfter.size() ? dissolveAfter[i] : 0;
        const int before = i > 0 && i - 1 < dissolveAfter.size() ? dissolveAfter[i - 1] : 0;
        if (int(frames.size()) < start + cells[i].frames) frames.resize(std::size_t(start + cells[i].frames));
        for (int k = 0; k < cells[i].frames; ++k) {
            double share = 1;
            if (k < before) share = double(k) / before;
            if (k >= cells[i].frames - overlap) share = 1 - double(k - (cells[i].frames - overlap)) / overlap;
            frames[std::size_t(start + k)].push_back({cells[i].movie, cells[i].first + k, share});
        }
        start += cells[i].frames - overlap;
    }
    return frames;
}

class DissolveRoad : public road::StudioRoad {
protected:
    static QString card() { return root() + "/counter card/ZORVI CARD"; }

    static void SetUpTestSuite()
    {
        const QString folder = card() + "/DCIM/100ZORVI";
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int movie = 0; movie < kRows; ++movie) ASSERT_NO_FATAL_FAILURE(shootCounter(folder, movie, kSeconds[movie], 30));
    }

    // Movie `movie` of a card: `seconds` of frames that show their numbers in its row, at `fps`.
    static void shootCounter(const QString& folder, int movie, int seconds, int fps)
    {
        shootCounter(folder, movie, seconds, QString::number(fps), movie);
    }
    // The same at a rate as ffmpeg reads it ("30000/1001" for 29.97).
    static void shootCounter(const QString& folder, int movie, int seconds, const QString& fps)
    {
        shootCounter(folder, movie, seconds, fps, movie);
    }
    // The same, lit in picture row `row`.
    static void shootCounter(const QString& folder, int movie, int seconds, const QString& fps, int row)
    {
        const QString column = QStringLiteral("floor((X-%1)*%2/%3)").arg(kBorder).arg(kColumns).arg(kWidth - 2 * kBorder);
        const QString border = QStringLiteral("lt(X,%1)+gte(X,%2)+lt(Y,%1)+gte(Y,%3)").arg(kBorder).arg(kWidth - kBorder).arg(kHeight - kBorder);
        const QString lit = QStringLiteral("eq(floor((Y-%1)*%2/%3),%4)*(eq(%5,1)+gte(%5,2)*lte(%5,%6)*mod(floor(N/pow(2,%5-2)),2))")
                                .arg(kBorder)
                                .arg(kRows)
                                .arg(kHeight - 2 * kBorder)
                                .arg(row)
                                .arg(column)
                                .arg(kColumns - 1);
        const QString path = folder + QStringLiteral("/ZORV%1.MP4").arg(movie + 1, 4, 10, QChar('0'));
        ASSERT_TRUE(road::run(
            "ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                       QStringLiteral("color=c=black:size=%1x%2:rate=%7:duration=%3,format=yuv420p,"
                                      "geq=lum='if(%4,235,if(%5,235,16))':cb=128:cr=128")
                           .arg(kWidth)
                           .arg(kHeight)
                           .arg(seconds)
                           .arg(border, lit)
                           .arg(fps),
                       "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                       "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", "-threads", "1",
                       "-metadata:s:v:0", "handler_name=Zorvi Video Media Handler", "-c:a", "aac", "-ac", "2",
                       "-shortest", path}));
        // Chapters of one recording follow each other; the clip was shot later.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-1).addSecs(movie * 600),
                                     QFileDevice::FileModificationTime));
    }

    // ---- the timeline

    std::vector<Layout::Element> cells()
    {
        std::vector<Layout::Element> out;
        const Layout l = layout();
        const auto t = l.tracks.find(Layout::kVideoTrack);
        if (t == l.tracks.end()) return out;
        for (const auto& [x, list] : t->second)
            for (const auto& e : list)
                if (!e.systemOwnedPlaceholder) out.push_back(e);
        return out;
    }
    unsigned storyboardFrames()
    {
        unsigned frames = 0;
        if (doc_->playList()) doc_->playList()->getTotalNumPlayableFrames(&frames);
        return frames;
    }
    // What an edit leaves: the cells and the storyboard's length.
    std::pair<std::size_t, unsigned> shape() { return {cells().size(), storyboardFrames()}; }
    // The card movie's clip dropped past the last cell's right end, where it is appended: the
    // storyboard's cell `movie` (the clips go on in the card's order).
    void appendToStoryboard(int movie)
    {
        const auto all = cells();
        const int x = all.empty() ? timelineWindow()->width() / 3
                                  : int((all.back().x + all.back().width) / timelineWindow()->devicePixelRatio()) + 20;
        const auto row = findOnTimeline(isVideoRow, x, x + 1);
        ASSERT_TRUE(row) << "no video row at " << x;
        const int binRow = binRowOf(movie);
        ASSERT_GE(binRow, 0) << "the edit bin lists no ZORV000" << movie + 1;
        ASSERT_TRUE(dropBinRow(binRow, *row)) << "the timeline refused bin row " << binRow;
        ASSERT_TRUE(road::waitFor([&] { return cells().size() == std::size_t(movie + 1); })) << cells().size() << " cells";
    }
    // The storyboard's rate and scale, and the line that tells them.
    std::pair<unsigned, unsigned> storyboardRate()
    {
        unsigned rate = 0, scale = 0;
        if (doc_->playList()) doc_->playList()->getPlayRateAndPlayScale(&rate, &scale);
        return {rate, scale};
    }
    QString rateLabel() { return ui()._storyboardRateLabel->text(); }
    // The program started on `card`, its `clips` clips imported and converted.
    void importAndConvert(const QString& card, int clips)
    {
        ASSERT_NO_FATAL_FAILURE(road::startStudio(studio_, doc_));
        ASSERT_NO_FATAL_FAILURE(skipImportTutorial());
        ASSERT_NO_FATAL_FAILURE(importPath(card));
        ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == clips; }))
            << ui()._sourceClipTable->rowCount() << " clips listed";
        ASSERT_NO_FATAL_FAILURE(convertAll(std::size_t(clips)));
    }
    // The `clips` converted clips on a blank storyboard in the card's order, which then plays at
    // `scale`/`rate`.
    void onABlankStoryboard(int clips, unsigned rate, unsigned scale)
    {
        ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
        ASSERT_TRUE(road::waitFor([&] { return control() && timelineWindow() && timelineWindow()->isExposed(); }));
        for (int movie = 0; movie < clips; ++movie) ASSERT_NO_FATAL_FAILURE(appendToStoryboard(movie));
        ASSERT_TRUE(road::waitFor([&] { return storyboardRate() == std::pair(rate, scale); }, 10000))
            << "the storyboard plays at " << storyboardRate().second << "/" << storyboardRate().first;
    }
    // The edit bin's row of a card movie, by the name its description shows (the bin lists the
    // movies as their conversions end); -1 when none.
    int binRowOf(int movie)
    {
        const QString name = QStringLiteral("ZORV%1").arg(movie + 1, 4, 10, QChar('0'));
        QTableWidget* bin = ui()._qbMovClipTable;
        for (int row = 0; row < bin->rowCount(); ++row)
            for (int column = 0; column < bin->columnCount(); ++column) {
                QWidget* cell = bin->cellWidget(row, column);
                if (!cell) continue;
                QList<QLabel*> labels = cell->findChildren<QLabel*>();
                if (auto* self = qobject_cast<QLabel*>(cell)) labels << self;
                for (QLabel* l : labels)
                    if (l->text().contains(name) || l->toolTip().contains(name)) return row;
            }
        return -1;
    }
    // A click on the top quarter of cell `index`, clear of its badges: it is selected and the
    // player shows `movie` (mixed with the other clip where a dissolve covers the cell's start,
    // as the export shows it there). The click lands on a later pass of the event loop when another
    // item was taken before, so a person whose picture did not change clicks again.
    void selectCell(std::size_t index, int movie)
    {
        bool shown = false;
        for (int clicks = 0; clicks < 3 && !shown; ++clicks) {
            const auto all = cells();
            ASSERT_LT(index, all.size());
            const float x = float(all[index].x);
            const auto same = [&](QPoint q) {
                const Pickable p = pickAt(q);
                return p.objectType == Pickable::Entry && p.trackIndex == 0 && p.subPart == Pickable::Body && p.x == x;
            };
            const auto at = findOnTimeline([&](const Pickable& p) {
                return p.objectType == Pickable::Entry && p.trackIndex == 0 && p.subPart == Pickable::Body && p.x == x;
            });
            ASSERT_TRUE(at) << "cell " << index << " is not on the timeline";
            // Only the cell's part in the window: a pick past its edge still finds a cell that
            // runs beyond it.
            const int width = timelineWindow()->width(), height = timelineWindow()->height();
            int right = at->x(), bottom = at->y();
            while (right + 1 < width && same({right + 1, at->y()})) ++right;
            while (bottom + 1 < height && same({at->x(), bottom + 1})) ++bottom;
            QTest::mouseClick(timelineWindow(), Qt::LeftButton, {},
                              QPoint((at->x() + right) / 2, at->y() + (bottom - at->y()) / 4));
            shown = road::waitFor([&] {
                if (!doc_->editsStoryboardItem()) return false;
                const auto now = playerShows();
                return std::any_of(now.begin(), now.end(), [&](const Shown& s) { return s.movie == movie && s.share > 0.3; });
            }, 5000);
        }
        ASSERT_TRUE(shown) << "cell " << index << " selected, the player shows" << text(playerShows());
    }
    // The add-transition button on the seam before cell `index`, clicked.
    void addDissolveBefore(std::size_t index)
    {
        const auto all = cells();
        ASSERT_LT(index, all.size());
        const unsigned before = storyboardFrames();
        const auto button = findOnTimeline([&](const Pickable& p) {
            return p.objectType == Pickable::Transition && p.subPart == Pickable::AddTransition && p.x == float(all[index].x);
        });
        ASSERT_TRUE(button) << "no add-transition button before cell " << index;
        QTest::mouseClick(timelineWindow(), Qt::LeftButton, {}, *button);
        ASSERT_TRUE(road::waitFor([&] { return storyboardFrames() < before; }, 10000)) << "the button added no dissolve";
    }

    // ---- the player

    static QWindow* playerWindow()
    {
        for (QWindow* w : QGuiApplication::allWindows())
            if (w->objectName() == QLatin1String("_mediaPlayerView") && w->isExposed()) return w;
        return nullptr;
    }
    // The picture the player shows, cut to its white border; null when none is drawn.
    static QImage playerPicture()
    {
        const QImage shot = road::grab(playerWindow());
        QRect drawn;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) > 128) drawn |= QRect(x, y, 1, 1);
        return drawn.width() < 40 ? QImage() : shot.copy(drawn);
    }
    // What the player shows once it has settled (the same picture twice).
    std::vector<Shown> playerShows()
    {
        QImage last;
        std::vector<Shown> shown;
        road::waitFor([&] {
            QTest::qWait(150);
            const QImage now = playerPicture();
            const bool settled = !now.isNull() && now == last;
            last = now;
            if (settled) shown = readPicture(now);
            return settled;
        }, 10000);
        return shown;
    }
    // The frame of `movie` the player shows on its own, or -1.
    int playerFrameOf(int movie)
    {
        for (const Shown& s : playerShows())
            if (s.movie == movie && s.share > 0.9) return s.frame;
        return -1;
    }
    // The play head stepped with the step buttons until the player shows frame `frame` of
    // `movie`, as a person steps to a number burnt into the picture.
    void stepTo(int movie, int frame)
    {
        int shown = playerFrameOf(movie);
        for (int tries = 0; tries < 20 && shown != frame; ++tries) {
            const int by = shown < 0 ? 5 : frame - shown;
            QAbstractButton* button = by < 0 ? ui()._nleReverseSingleStepFrameButton : ui()._nleForwardSingleStepFrameButton;
            for (int i = 0; i < std::abs(by); ++i) QTest::mouseClick(button, Qt::LeftButton);
            shown = playerFrameOf(movie);
        }
        ASSERT_EQ(shown, frame) << "the player shows" << text(playerShows()) << " after stepping to " << char('A' + movie) << frame;
    }

    // A box's time code as read, without the spaces between its fields.
    static QString code(QLabel* box) { return box->text().remove(' '); }

    // ---- undo, export and the movie

    bool offered(const char* name) { return road::offeredInMenu(menuItem(name)); }

    void exportMovie(const QString& movie)
    {
        alerts_.take();
        ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
        {
            road::FileDialogAnswer answer(movie, road::chooseH264);
            ASSERT_NO_FATAL_FAILURE(click(ui()._exportMovieButton));
            ASSERT_TRUE(answer.answered()) << "no export dialog";
        }
        // The long export's progress, for a road that then waits in vain.
        QElapsedTimer shown;
        shown.start();
        const bool ended = road::waitFor([&] {
            if (shown.elapsed() > 10000) {
                shown.restart();
                auto* bar = doc_->projectWindow().exportPage().exportProgressSheet()->findChild<QProgressBar*>();
                std::fprintf(stderr, "[road] exporting: %d%%\n", bar ? bar->value() : -1);
            }
            return !doc_->projectWindow().exportPage().isExportingMovie();
        }, road::kWaitMs * 5);
        ASSERT_TRUE(ended) << "the export never ends";
        ASSERT_TRUE(QFileInfo::exists(movie));
        QStringList told = alerts_.take();
        told.removeIf([&](const QString& a) { return a.startsWith(QFileInfo(movie).fileName() + " was exported."); });
        EXPECT_TRUE(told.isEmpty()) << "the export told: " << qPrintable(told.join(" | "));
    }

    // Every frame of the movie as ffmpeg decodes it, read.
    static std::vector<std::vector<Shown>> movieShows(const QString& movie)
    {
        std::vector<std::vector<Shown>> out;
        for (const QImage& f : road::decodeFrames(movie, {kWidth / 2, kHeight / 2}).images) out.push_back(readPicture(f));
        return out;
    }
    // The movie against the cuts' rule, frame by frame: each movie at its share, and at its frame
    // where its share is enough to read the number (a share below 12% is judged by itself).
    static std::string firstDifference(const std::vector<std::vector<Shown>>& got,
                                       const std::vector<std::vector<Shown>>& wanted)
    {
        std::ostringstream report;
        int differences = 0;
        for (std::size_t F = 0; F < std::min(got.size(), wanted.size()); ++F) {
            bool same = true;
            for (int movie = 0; movie < kRows; ++movie) {
                Shown g, w;
                for (const Shown& s : got[F]) if (s.movie == movie) g = s;
                for (const Shown& s : wanted[F]) if (s.movie == movie) w = s;
                same = same && std::abs(g.share - w.share) < 0.07 && (w.share < 0.12 || g.frame == w.frame);
            }
            if (!same && differences++ < 6)
                report << "frame " << F << " shows" << text(got[F]) << ", its cut's rule gives" << text(wanted[F]) << "; ";
        }
        if (got.size() != wanted.size()) report << got.size() << " frames where " << wanted.size() << " are due";
        return report.str();
    }
};

TEST_F(DissolveRoad, EveryFrameOfADissolveIsTheOneItsCutGives)
{
    step("start, import and convert the card");
    ASSERT_NO_FATAL_FAILURE(importAndConvert(card(), kRows));

    step("the four clips on the storyboard, in the card's order");
    ASSERT_NO_FATAL_FAILURE(openEditPageWithBlankTemplate());
    ASSERT_TRUE(road::waitFor([&] { return control() && timelineWindow() && timelineWindow()->isExposed(); }));
    // What each edit leaves, for Undo and Redo to walk back and forth.
    std::vector<std::pair<std::size_t, unsigned>> history{shape()};
    for (int movie = 0; movie < kRows; ++movie) {
        ASSERT_NO_FATAL_FAILURE(appendToStoryboard(movie));
        history.push_back(shape());
    }
    unsigned rate = 0, scale = 0;
    doc_->playList()->getPlayRateAndPlayScale(&rate, &scale);
    ASSERT_EQ(std::pair(rate, scale), std::pair(1001u, 30000u)) << "the storyboard is not at 29.97";

    step("the first chapter trimmed at its frames 51 and 220, read in the picture");
    ASSERT_NO_FATAL_FAILURE(selectCell(0, 0));
    ASSERT_NO_FATAL_FAILURE(stepTo(0, 51));
    ASSERT_NO_FATAL_FAILURE(click(ui()._inButton));
    ASSERT_TRUE(road::waitFor([&] { return shape() != history.back(); }, 10000)) << "In changed nothing";
    history.push_back(shape());
    ASSERT_NO_FATAL_FAILURE(stepTo(0, 220));
    ASSERT_NO_FATAL_FAILURE(click(ui()._outButton));
    ASSERT_TRUE(road::waitFor([&] { return shape() != history.back(); }, 10000)) << "Out changed nothing";
    history.push_back(shape());
    // The timeline lays the cells out again after the edit.
    ASSERT_TRUE(road::waitFor([&] {
        unsigned sum = 0;
        for (const auto& c : cells()) sum += c.durationFrames;
        return sum == storyboardFrames();
    }, 10000));
    // In and Out keep the frames shown: the clip plays from the one up to the other.
    std::vector<Cell> plain;
    {
        const int first[kRows] = {51, 0, 0, 0};
        const auto all = cells();
        ASSERT_EQ(all.size(), std::size_t(kRows));
        for (int i = 0; i < kRows; ++i) plain.push_back({i, first[i], int(all[std::size_t(i)].durationFrames)});
        EXPECT_EQ(plain[0].frames, 220 - 51 + 1) << "the trimmed chapter's cell";
    }

    step("a dissolve into the second chapter with its button");
    ASSERT_NO_FATAL_FAILURE(addDissolveBefore(1));
    history.push_back(shape());
    EXPECT_EQ(history.back().second, history[history.size() - 2].second - 30) << "the default dissolve overlaps 30 frames";

    step("a split at the picture's B124: the new cell starts there and shows it when selected");
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    ASSERT_NO_FATAL_FAILURE(stepTo(1, 124));
    unsigned splitAt = 0;
    ASSERT_EQ(doc_->playList()->getFrameIndexPlayHeadLocation(&splitAt), 0);
    ASSERT_NO_FATAL_FAILURE(click(ui()._nleSplitEntryButton));
    ASSERT_TRUE(road::waitFor([&] { return cells().size() == std::size_t(kRows + 1); }, 10000)) << "Split left the cell whole";
    history.push_back(shape());
    EXPECT_EQ(history.back().second, history[history.size() - 2].second) << "a split keeps every frame";
    ASSERT_TRUE(road::waitFor([&] { return cells()[2].startFrame == splitAt; }, 10000))
        << "the new cell starts at " << cells()[2].startFrame << ", the play head stood at " << splitAt;
    ASSERT_NO_FATAL_FAILURE(selectCell(2, 1));
    {
        // The play head on the new cell's first frame, stepped back to it as a person does.
        unsigned head = 0;
        for (int i = 0; i < 400 && doc_->playList()->getFrameIndexPlayHeadLocation(&head) == 0 && head > splitAt; ++i)
            QTest::mouseClick(ui()._nleReverseSingleStepFrameButton, Qt::LeftButton);
        EXPECT_EQ(head, splitAt);
        EXPECT_EQ(playerFrameOf(1), 124) << "the new cell selected shows" << text(playerShows());
        EXPECT_TRUE(road::waitFor([&] { return code(ui()._inTextBox) == "00:00:04:04"; }, 5000))
            << "In box " << ui()._inTextBox->text().toStdString();
    }

    step("a second dissolve, into the last clip");
    ASSERT_NO_FATAL_FAILURE(addDissolveBefore(4));
    history.push_back(shape());
    EXPECT_EQ(history.back().second, history[history.size() - 2].second - 30) << "the second dissolve overlaps 30 frames";

    step("Undo all the way and Redo all the way");
    {
        std::size_t at = history.size() - 1;
        for (int press = 0; press < 12 && at > 0 && offered("undo"); ++press) {
            menuItem("undo")->trigger();
            --at;
            ASSERT_TRUE(road::waitFor([&] { return shape() == history[at]; }, 10000))
                << "undo " << press + 1 << " left " << shape().first << " cells of " << shape().second << " frames";
        }
        EXPECT_EQ(at, 0u) << "Undo stopped before the first drop";
        while (at + 1 < history.size()) {
            ASSERT_TRUE(offered("redo")) << "Redo greyed after " << at << " redos";
            menuItem("redo")->trigger();
            ++at;
            ASSERT_TRUE(road::waitFor([&] { return shape() == history[at]; }, 10000))
                << "redo to step " << at << " left " << shape().first << " cells of " << shape().second << " frames";
        }
    }

    step("the boxes of the first cell read its first and last frame");
    ASSERT_NO_FATAL_FAILURE(selectCell(0, 0));
    EXPECT_TRUE(road::waitFor([&] { return code(ui()._inTextBox) == "00:00:01:21"; }, 5000))
        << "In box " << ui()._inTextBox->text().toStdString();
    EXPECT_TRUE(road::waitFor([&] { return code(ui()._outTextBox) == "00:00:07:10"; }, 5000))
        << "Out box " << ui()._outTextBox->text().toStdString();

    step("export, and judge every frame");
    const QString movie = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/Counter.mov";
    ASSERT_NO_FATAL_FAILURE(exportMovie(movie));
    const auto shows = movieShows(movie);
    EXPECT_EQ(firstDifference(shows, cutsGive(plain, {30, 0, 30})), "");
    ASSERT_GT(shows.size(), splitAt);
    ASSERT_EQ(shows[splitAt].size(), 1u) << "the export at the new cell's start shows" << text(shows[splitAt]);
    EXPECT_EQ(shows[splitAt].front().movie, 1);
    EXPECT_EQ(shows[splitAt].front().frame, 124) << "the export at the new cell's start";
}

// Clips of two rates trimmed at frames read in the player while the storyboard changes its rate
// to follow them: each cell starts on its In frame and ends on its Out frame (the 2x clip on the
// last frame it reaches before it), in the player and in the export, and the edit page tells the
// new rate where the person trims.
class TrimRateRoad : public DissolveRoad {
protected:
    static QString card() { return root() + "/rates card/ZORVI CARD"; }
    static void SetUpTestSuite()
    {
        const QString folder = card() + "/DCIM/100ZORVI";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_NO_FATAL_FAILURE(shootCounter(folder, 0, 3, 24));
        ASSERT_NO_FATAL_FAILURE(shootCounter(folder, 1, 5, 60));
    }
    // The play head stepped until the player shows frame `frame` of `movie`, as a person steps to
    // a number read in the picture: a step may pass several source frames (a fast clip) or none
    // (a slow one), so the steps are counted by what the last ones moved.
    void stepToFrame(int movie, int frame)
    {
        int shown = playerFrameOf(movie);
        double perStep = 1.0;
        for (int tries = 0; tries < 30 && shown != frame; ++tries) {
            const int by = shown < 0 ? 5 : frame - shown;
            const int steps = std::max(1, int(std::abs(by) / perStep + 0.5));
            QAbstractButton* button = by < 0 ? ui()._nleReverseSingleStepFrameButton : ui()._nleForwardSingleStepFrameButton;
            for (int i = 0; i < steps; ++i) QTest::mouseClick(button, Qt::LeftButton);
            const int now = playerFrameOf(movie);
            if (shown >= 0 && now >= 0 && now != shown) perStep = std::max(0.2, double(std::abs(now - shown)) / steps);
            shown = now;
        }
        ASSERT_EQ(shown, frame) << "the player shows" << text(playerShows()) << " after stepping to " << char('A' + movie) << frame;
    }
    // The play head stepped back (or on) to the cell's first (or last) frame on the storyboard, and
    // the frame of `movie` the player shows there.
    int playerAtCellEdge(std::size_t index, int movie, bool last)
    {
        const auto all = cells();
        if (index >= all.size()) return -2;
        const unsigned edge = last ? all[index].startFrame + all[index].durationFrames - 1 : all[index].startFrame;
        QAbstractButton* button = last ? ui()._nleForwardSingleStepFrameButton : ui()._nleReverseSingleStepFrameButton;
        unsigned head = 0;
        for (int i = 0; i < 400 && doc_->playList()->getFrameIndexPlayHeadLocation(&head) == 0 && (last ? head < edge : head > edge); ++i)
            QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(head, edge) << "the storyboard's play head at cell " << index << (last ? "'s end" : "'s start");
        return playerFrameOf(movie);
    }
};

TEST_F(TrimRateRoad, TrimsKeepTheirFramesWhenTheStoryboardChangesItsRate)
{
    step("start, import and convert a 24 fps clip and a 60 fps clip");
    ASSERT_NO_FATAL_FAILURE(importAndConvert(card(), 2));

    step("both on a blank storyboard: it plays at the rate of the longer 60 fps clip");
    ASSERT_NO_FATAL_FAILURE(onABlankStoryboard(2, 1001, 60000));

    step("In and Out on the 24 fps clip at its frames 19 and 40, read in the picture");
    ASSERT_NO_FATAL_FAILURE(selectCell(0, 0));
    ASSERT_NO_FATAL_FAILURE(stepToFrame(0, 19));
    ASSERT_NO_FATAL_FAILURE(click(ui()._inButton));
    ASSERT_NO_FATAL_FAILURE(selectCell(0, 0));
    ASSERT_NO_FATAL_FAILURE(stepToFrame(0, 40));
    ASSERT_NO_FATAL_FAILURE(click(ui()._outButton));
    // The rate the storyboard took when the clips came: the label tells it since.
    EXPECT_TRUE(road::waitFor([&] { return rateLabel() == "Now 59.94 fps"; }, 5000))
        << rateLabel().toStdString();

    step("the 60 fps clip at twice its speed, In and Out at its frames 100 and 140");
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    qb::panels::expandablePanel* video = nullptr;
    ASSERT_TRUE(road::waitFor([&] {
        for (const auto& p : doc_->projectWindow().editRoom().audioVideoPanels())
            if (p && p->nibName() == QLatin1String("StudioVideoExpandable") && p->isVisible()) video = p.get();
        return video != nullptr;
    }, 10000)) << "no Video panel for the clip";
    if (!video->expanded()) ASSERT_NO_FATAL_FAILURE(click(video->showDetailButton()));
    auto* twice = video->outlet<QPushButton>("_doubleClipSpeed");
    ASSERT_TRUE(twice) << "no 2x button for the clip";
    const unsigned before = storyboardFrames();
    ASSERT_NO_FATAL_FAILURE(click(twice));
    ASSERT_TRUE(road::waitFor([&] { return storyboardFrames() < before; }, 10000)) << "2x left the clip as long";
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    ASSERT_NO_FATAL_FAILURE(stepToFrame(1, 100));
    ASSERT_NO_FATAL_FAILURE(click(ui()._inButton));
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    ASSERT_NO_FATAL_FAILURE(stepToFrame(1, 140));
    ASSERT_NO_FATAL_FAILURE(click(ui()._outButton));

    step("the 2x clip now the shorter: the storyboard follows the 24 fps clip, and the edit page tells it");
    ASSERT_TRUE(road::waitFor([&] { return storyboardRate() == std::pair(1u, 24u); }, 10000))
        << "the storyboard plays at " << storyboardRate().second << "/" << storyboardRate().first;
    EXPECT_TRUE(road::waitFor([&] { return rateLabel() == "Now 24 fps" &&
                                          ui()._storyboardRateLabel->toolTip().contains("(was 59.94)"); }, 5000))
        << "the edit page tells " << rateLabel().toStdString();
    EXPECT_TRUE(ui()._storyboardRateLabel->isVisible()) << "the rate is not shown on the edit page";
    shot("rate-changed");
    ASSERT_TRUE(road::waitFor([&] {
        unsigned sum = 0;
        for (const auto& c : cells()) sum += c.durationFrames;
        return sum == storyboardFrames();
    }, 10000));
    // At 24: the 24 fps clip's frames 19 to 40; the 2x 60 fps clip's 100, 105, ... 140.
    const auto all = cells();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].durationFrames, 22u) << "the 24 fps cell";
    EXPECT_EQ(all[1].durationFrames, 9u) << "the 2x cell";

    step("the player at every cut shows the frames In and Out were set on");
    ASSERT_NO_FATAL_FAILURE(selectCell(0, 0));
    EXPECT_EQ(playerAtCellEdge(0, 0, false), 19) << "the 24 fps cell's first frame";
    EXPECT_EQ(playerAtCellEdge(0, 0, true), 40) << "the 24 fps cell's last frame";
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    EXPECT_EQ(playerAtCellEdge(1, 1, false), 100) << "the 2x cell's first frame";
    EXPECT_EQ(playerAtCellEdge(1, 1, true), 140) << "the 2x cell's last frame";

    step("export, and judge every frame");
    const QString movie = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/Rates.mov";
    ASSERT_NO_FATAL_FAILURE(exportMovie(movie));
    const auto shows = movieShows(movie);
    std::vector<std::vector<Shown>> wanted;
    for (int k = 0; k < 22; ++k) wanted.push_back({{0, 19 + k, 1.0}});
    for (int k = 0; k < 9; ++k) wanted.push_back({{1, 100 + 5 * k, 1.0}});
    EXPECT_EQ(firstDifference(shows, wanted), "");
}

// A 30 fps clip after a 29.97 one on a 29.97 storyboard, trimmed at frames read in the player
// with the In and Out buttons, then a dissolve into it: In and Out stand on the frame the player
// showed, and an In that leaves the dissolve no room shortens the dissolve instead of moving the
// In. A clip chosen before a step into the dissolve stays the one keys go to.
class TrimDissolveRoad : public TrimRateRoad {
protected:
    static QString card() { return root() + "/trim dissolve card/ZORVI CARD"; }
    static void SetUpTestSuite()
    {
        const QString folder = card() + "/DCIM/100ZORVI";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_NO_FATAL_FAILURE(shootCounter(folder, 0, 10, QStringLiteral("30000/1001")));
        ASSERT_NO_FATAL_FAILURE(shootCounter(folder, 1, 4, QStringLiteral("30")));
    }
    // The cell the timeline has chosen, or -1.
    int chosenCell()
    {
        const auto picked = control()->PickedObjects();
        if (picked.size() != 1) return -1;
        const auto all = cells();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (float(all[i].x) == picked.front().x) return int(i);
        return -1;
    }
    // The white-balance panel's keyframe buttons a person can press (previous, add, remove, next)
    // and "Use" lit, once the panel shows them as `wanted`.
    bool keyButtonsBecome(const std::string& wanted)
    {
        std::string shown;
        const bool ok = road::waitFor([&] {
            shown.clear();
            auto* panel = whiteBalancePanel();
            for (const char* name : {"_previousKeyframe", "_addKeyframe", "_removeKeyframe", "_nextKeyframe"}) {
                auto* b = panel ? panel->outlet<QAbstractButton>(name) : nullptr;
                shown += b && b->isEnabled() ? "1" : "0";
            }
            auto* use = panel ? panel->outlet<QAbstractButton>("_keyframes") : nullptr;
            shown += use && use->isChecked() ? " use" : " -";
            return shown == wanted;
        }, 10000);
        if (!ok) std::fprintf(stderr, "[road] keyframe buttons %s, not %s\n", shown.c_str(), wanted.c_str());
        return ok;
    }
    qb::panels::expandablePanel* whiteBalancePanel()
    {
        for (const auto* list : {&doc_->projectWindow().editRoom().audioVideoPanels(), &doc_->projectWindow().editRoom().videoPanels()})
            for (const auto& p : *list)
                if (p && p->nibName() == QLatin1String("StudioWBExpandable") && p->isVisible()) return p.get();
        return nullptr;
    }
};

TEST_F(TrimDissolveRoad, InAndOutStandOnTheFrameShownAndADissolveShortensToFit)
{
    step("start, import and convert a 29.97 fps clip and a 30 fps clip");
    ASSERT_NO_FATAL_FAILURE(importAndConvert(card(), 2));

    step("both on a blank storyboard, which plays at 29.97");
    ASSERT_NO_FATAL_FAILURE(onABlankStoryboard(2, 1001, 30000));

    step("In on the 30 fps clip at the frame showing B13, Out at B63");
    const unsigned whole = storyboardFrames();
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    ASSERT_NO_FATAL_FAILURE(stepToFrame(1, 13));
    ASSERT_NO_FATAL_FAILURE(click(ui()._inButton));
    ASSERT_TRUE(road::waitFor([&] { return storyboardFrames() != whole; }, 10000)) << "In changed nothing";
    const unsigned afterIn = storyboardFrames();
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    ASSERT_NO_FATAL_FAILURE(stepToFrame(1, 63));
    ASSERT_NO_FATAL_FAILURE(click(ui()._outButton));
    ASSERT_TRUE(road::waitFor([&] { return storyboardFrames() != afterIn; }, 10000)) << "Out changed nothing";
    // The timeline lays the cells out again after the edit.
    ASSERT_TRUE(road::waitFor([&] {
        unsigned sum = 0;
        for (const auto& c : cells()) sum += c.durationFrames;
        return cells().size() == 2 && sum == storyboardFrames();
    }, 10000));
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    EXPECT_EQ(playerAtCellEdge(1, 1, false), 13) << "the cell's first frame";
    EXPECT_EQ(playerAtCellEdge(1, 1, true), 63) << "the cell's last frame";

    step("a dissolve into the 30 fps clip; In at B44, where the dissolve has no room");
    const unsigned cut = storyboardFrames();
    ASSERT_NO_FATAL_FAILURE(addDissolveBefore(1));
    const unsigned dissolved = storyboardFrames();
    ASSERT_EQ(dissolved, cut - 30u) << "the default dissolve overlaps 30 frames";
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    ASSERT_NO_FATAL_FAILURE(stepToFrame(1, 44));
    ASSERT_NO_FATAL_FAILURE(click(ui()._inButton));
    ASSERT_TRUE(road::waitFor([&] { return storyboardFrames() != dissolved; }, 10000)) << "In changed nothing";
    // The clip now holds B44 to B63 (20 frames) and the dissolve what is left of it.
    const unsigned overlap = 300u + 20u - storyboardFrames();
    EXPECT_GT(overlap, 0u) << "the dissolve went although it had room";
    EXPECT_LT(overlap, 30u) << "the dissolve kept its length: the In cannot stand at B44";
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    EXPECT_EQ(playerAtCellEdge(1, 1, true), 63) << "the cell's last frame";

    step("Undo puts the In back at B13 with the whole dissolve; Redo takes the In to B44 again");
    const unsigned shortened = storyboardFrames();
    ASSERT_TRUE(offered("undo"));
    menuItem("undo")->trigger();
    EXPECT_TRUE(road::waitFor([&] { return storyboardFrames() == dissolved; }, 10000)) << storyboardFrames();
    ASSERT_TRUE(offered("redo"));
    menuItem("redo")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return storyboardFrames() == shortened; }, 10000)) << storyboardFrames();

    step("the 29.97 fps clip chosen, stepped into the dissolve past the cut: it stays chosen");
    ASSERT_NO_FATAL_FAILURE(selectCell(0, 0));
    ASSERT_EQ(chosenCell(), 0);
    {
        const unsigned seam = cells()[1].startFrame;
        unsigned head = 0;
        for (int i = 0; i < 400 && doc_->playList()->getFrameIndexPlayHeadLocation(&head) == 0 && head < seam + 1; ++i)
            QTest::mouseClick(ui()._nleForwardSingleStepFrameButton, Qt::LeftButton);
        ASSERT_EQ(head, seam + 1);
        const auto shown = playerShows();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const Shown& s) { return s.movie == 0; }))
            << "past the cut the player shows" << text(shown);
        EXPECT_EQ(chosenCell(), 0) << "a step into the dissolve chose the next clip";
    }

    step("a white-balance key made there goes to the chosen clip, not to the clip after the cut");
    {
        ASSERT_TRUE(road::waitFor([&] { return whiteBalancePanel() != nullptr; }, 10000)) << "no white-balance panel shown";
        if (!whiteBalancePanel()->expanded()) ASSERT_NO_FATAL_FAILURE(click(whiteBalancePanel()->showDetailButton()));
        EXPECT_TRUE(keyButtonsBecome("0100 -")) << "the chosen clip has no keys yet";
        ASSERT_NO_FATAL_FAILURE(click(whiteBalancePanel()->outlet<QAbstractButton>("_addKeyframe")));
        EXPECT_TRUE(keyButtonsBecome("0010 use")) << "the key is not on the clip the panel shows";
        EXPECT_EQ(chosenCell(), 0);
        ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
        if (!whiteBalancePanel()->expanded()) ASSERT_NO_FATAL_FAILURE(click(whiteBalancePanel()->showDetailButton()));
        EXPECT_TRUE(keyButtonsBecome("0100 -")) << "the clip after the cut got the key";
    }

    step("export, and judge every frame");
    const QString movie = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/Trims.mov";
    ASSERT_NO_FATAL_FAILURE(exportMovie(movie));
    EXPECT_EQ(firstDifference(movieShows(movie), cutsGive({{0, 0, 300}, {1, 44, 20}}, {int(overlap)})), "");
}

// Clips shot at 29.97, 30, 25, 24 and 59.94 fps on one storyboard, the 24 fps clip slowed to half
// its speed in its Video section: the storyboard follows the slowed clip at its own 24 fps, where
// it shows each of its frames twice, never at 12, where the others lost every other frame. The
// edit page, Undo and Redo, the Share page and the exported movie, judged frame by frame, all say
// so; a clip's Out box and a dissolve's length read the same at every rate, and the time box
// counts frames within the storyboard's rate.
class SlowedClipRoad : public DissolveRoad {
protected:
    static QString card() { return root() + "/slowed card/ZORVI CARD"; }
    // The card's movies in storyboard order: rate, seconds and the picture row they light (the
    // picture has four rows: the last movie shares the first's).
    struct Take {
        const char* rate;
        double fps;
        int seconds, row;
    };
    static constexpr Take kTakes[] = {{"30000/1001", 30000.0 / 1001, 5, 0},
                                      {"30", 30, 2, 1},
                                      {"25", 25, 2, 2},
                                      {"24", 24, 4, 3},
                                      {"60000/1001", 60000.0 / 1001, 2, 0}};
    static void SetUpTestSuite()
    {
        const QString folder = card() + "/DCIM/100ZORVI";
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int movie = 0; movie < 5; ++movie)
            ASSERT_NO_FATAL_FAILURE(shootCounter(folder, movie, kTakes[movie].seconds, kTakes[movie].rate, kTakes[movie].row));
    }
    // The Video section's speed button of the chosen clip, clicked.
    void clickSpeed(const char* button)
    {
        qb::panels::expandablePanel* video = nullptr;
        ASSERT_TRUE(road::waitFor([&] {
            for (const auto& p : doc_->projectWindow().editRoom().audioVideoPanels())
                if (p && p->nibName() == QLatin1String("StudioVideoExpandable") && p->isVisible()) video = p.get();
            return video != nullptr;
        }, 10000)) << "no Video panel for the clip";
        if (!video->expanded()) ASSERT_NO_FATAL_FAILURE(click(video->showDetailButton()));
        auto* speed = video->outlet<QPushButton>(button);
        ASSERT_TRUE(speed) << "no " << button << " for the clip";
        ASSERT_NO_FATAL_FAILURE(click(speed));
    }
    void chooseDissolve()
    {
        const auto mark = findOnTimeline([](const Pickable& p) {
            return p.objectType == Pickable::Transition && p.subPart == Pickable::ExistingTransition;
        });
        ASSERT_TRUE(mark) << "no dissolve's mark on the timeline";
        QTest::mouseClick(timelineWindow(), Qt::LeftButton, {}, *mark);
        ASSERT_TRUE(road::waitFor([&] {
            const auto item = doc_->projectWindow().editRoom().editedItem();
            return item && item->getType() == 17;
        }, 5000)) << "the dissolve is not chosen";
    }
};

TEST_F(SlowedClipRoad, ASlowedClipKeepsTheStoryboardAtARateItsClipsWereShotAt)
{
    step("start, import and convert clips of 29.97, 30, 25, 24 and 59.94 fps");
    ASSERT_NO_FATAL_FAILURE(importAndConvert(card(), 5));

    step("all five on a blank storyboard: it plays at the rate of the longest, 29.97");
    ASSERT_NO_FATAL_FAILURE(onABlankStoryboard(5, 1001, 30000));

    step("Out on the 30 fps clip at its frame 52, read in the picture");
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    ASSERT_NO_FATAL_FAILURE(stepTo(1, 52));
    ASSERT_NO_FATAL_FAILURE(click(ui()._outButton));
    EXPECT_TRUE(road::waitFor([&] { return code(ui()._outTextBox) == "00:00:01:22"; }, 5000))
        << "Out box " << ui()._outTextBox->text().toStdString();

    step("the 24 fps clip at half its speed: the storyboard follows it at 24 fps, not 12");
    ASSERT_NO_FATAL_FAILURE(selectCell(3, 3));
    const unsigned before = storyboardFrames();
    ASSERT_NO_FATAL_FAILURE(clickSpeed("_halfClipSpeed"));
    ASSERT_TRUE(road::waitFor([&] { return storyboardFrames() > before; }, 10000)) << "half speed left the clip as long";
    ASSERT_TRUE(road::waitFor([&] { return storyboardRate() == std::pair(1u, 24u); }, 10000))
        << "the storyboard plays at " << storyboardRate().second << "/" << storyboardRate().first;
    EXPECT_TRUE(road::waitFor([&] { return rateLabel() == "Now 24 fps"; }, 5000)) << rateLabel().toStdString();
    shot("slowed-clip-rate");

    step("the 30 fps clip's Out box still reads its frame 52, which 24 fps passes over");
    ASSERT_NO_FATAL_FAILURE(selectCell(1, 1));
    EXPECT_TRUE(road::waitFor([&] { return code(ui()._outTextBox) == "00:00:01:22"; }, 5000))
        << "Out box " << ui()._outTextBox->text().toStdString();

    step("the 59.94 fps clip stepped through: the time box counts frames within 24");
    ASSERT_NO_FATAL_FAILURE(selectCell(4, 0));
    QStringList over;
    for (int i = 0; i < 30; ++i) {
        QTest::mouseClick(ui()._nleForwardSingleStepFrameButton, Qt::LeftButton);
        const QString time = ui()._nleCurrentPlayHeadTextBox->text();
        if (time.section(':', 3).toInt() >= 24) over << time;
    }
    EXPECT_TRUE(over.isEmpty()) << "the time box read " << qPrintable(over.join(", ")) << " at 24 fps";

    step("Undo takes the half speed back and the rate line with it; Redo brings both again");
    ASSERT_TRUE(offered("undo"));
    menuItem("undo")->trigger();
    EXPECT_TRUE(road::waitFor([&] { return storyboardRate() == std::pair(1001u, 30000u); }, 10000))
        << "Undo left the storyboard at " << storyboardRate().second << "/" << storyboardRate().first;
    EXPECT_TRUE(road::waitFor([&] { return rateLabel() == "Now 29.97 fps"; }, 5000))
        << "after Undo the rate line reads " << rateLabel().toStdString();
    ASSERT_TRUE(offered("redo"));
    menuItem("redo")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return storyboardRate() == std::pair(1u, 24u); }, 10000))
        << "Redo left the storyboard at " << storyboardRate().second << "/" << storyboardRate().first;
    EXPECT_TRUE(road::waitFor([&] { return rateLabel() == "Now 24 fps"; }, 5000))
        << "after Redo the rate line reads " << rateLabel().toStdString();

    step("the Share page tells 24 fps");
    ASSERT_NO_FATAL_FAILURE(click(ui()._step3));
    EXPECT_TRUE(road::waitFor([&] { return ui()._exportSummary->text().contains(" 24 fps"); }, 5000))
        << "the Share page tells " << ui()._exportSummary->text().toStdString();
    EXPECT_FALSE(ui()._exportSummary->text().contains("12 fps")) << ui()._exportSummary->text().toStdString();

    step("export, and judge the movie's rate and every frame");
    const auto all = cells();
    ASSERT_EQ(all.size(), 5u);
    const QString movie = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/Slowed.mov";
    ASSERT_NO_FATAL_FAILURE(exportMovie(movie));
    const auto probe = road::run("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                             "stream=codec_name,r_frame_rate", "-of", "csv=p=0", movie});
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->trimmed().toStdString(), "h264,24/1");
    // Each cell's frames as the storyboard's 24 fps lands on them: the source frame nearest that
    // moment (the later one at a tie, the clip's last past its end), so the slowed clip's frames
    // come twice over and the 30 fps clip's up to its Out.
    std::vector<std::vector<Shown>> wanted;
    const double speeds[] = {1, 1, 1, 0.5, 1};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (unsigned k = 0; k < all[i].durationFrames; ++k)
            wanted.push_back({{kTakes[i].row,
                               std::min(int(std::floor(k * speeds[i] * kTakes[i].fps / 24 + 0.5 + 1e-6)),
                                        int(std::lround(kTakes[i].seconds * kTakes[i].fps)) - 1),
                               1.0}});
    // The 30 fps cell ends on the last frame before its Out that 24 fps lands on.
    const int last30 = wanted[all[0].durationFrames + all[1].durationFrames - 1].front().frame;
    EXPECT_TRUE(last30 <= 52 && last30 + 30.0 / 24 > 52) << "the 30 fps cell ends on its frame " << last30;
    EXPECT_EQ(all[3].durationFrames, 192u) << "the slowed cell, 8 s of its 96 frames";
    EXPECT_EQ(firstDifference(movieShows(movie), wanted), "");

    step("a dissolve at 24 fps reads a second, and still a second once the storyboard is back at 29.97");
    ASSERT_NO_FATAL_FAILURE(click(ui()._step2));
    ASSERT_TRUE(road::waitFor([&] { return timelineWindow() && timelineWindow()->isExposed(); }));
    ASSERT_NO_FATAL_FAILURE(addDissolveBefore(2));
    ASSERT_NO_FATAL_FAILURE(chooseDissolve());
    EXPECT_TRUE(road::waitFor([&] { return code(ui()._outTextBox) == "00:00:01:00"; }, 5000))
        << "the dissolve at 24 fps reads " << ui()._outTextBox->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(selectCell(3, 3));
    ASSERT_NO_FATAL_FAILURE(clickSpeed("_doubleClipSpeed"));
    ASSERT_TRUE(road::waitFor([&] { return storyboardRate() == std::pair(1001u, 30000u); }, 10000))
        << "the storyboard plays at " << storyboardRate().second << "/" << storyboardRate().first;
    ASSERT_NO_FATAL_FAILURE(chooseDissolve());
    EXPECT_TRUE(road::waitFor([&] { return code(ui()._outTextBox) == "00:00:01:00"; }, 5000))
        << "the dissolve at 29.97 fps reads " << ui()._outTextBox->text().toStdString();
    shot("slowed-clip-dissolve");
}

}  // namespace
