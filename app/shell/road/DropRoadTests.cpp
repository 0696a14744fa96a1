// Clips dragged from the edit bin onto the storyboard's row with the X server's own pointer, as a
// hand drags them: let go anywhere along the row they go on the storyboard, an empty one too, and
// every clip chosen in the bin goes, in the bin's order.
#include "RoadFixture.h"
#include "RoadSupport.h"

#include "app/document/ZQSController.h"
#include "app/document/bins/ProjectBins.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"

#include "ui_ZQSProjectDocument.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTableWidget>

namespace {

class DropRoad : public road::StudioRoad {
protected:
    static void SetUpTestSuite() { road::makeCard(card(), road::redAndBlueClips("30")); }
    static QString card() { return root() + "/drop card/ZORVI CARD"; }

    // The edit room of a new project with the card's two clips converted into its edit bin and an
    // empty storyboard, its window settled where it stays.
    void editRoomWithTwoClips()
    {
        ASSERT_NO_FATAL_FAILURE(editRoomWithTheTwoClipsOf(card()));
        // The window takes the edit room's size after the page is shown: a point measured before
        // would lie elsewhere once it has.
        QRect last;
        int still = 0;
        ASSERT_TRUE(road::waitFor([&] {
            const QRect now(timelineWindow()->mapToGlobal(QPoint(0, 0)), timelineWindow()->size());
            still = now == last ? still + 1 : 0;
            last = now;
            QTest::qWait(100);
            return still >= 10;
        })) << "the storyboard keeps moving";
    }

    // The storyboard row's middle height, found by the row's header.
    int rowMiddle()
    {
        const auto inRow = [](const Pickable& p) {
            return p.objectType == Pickable::Track && p.subPart == Pickable::VisualTrack && p.trackIndex == 0;
        };
        const auto header = findOnTimeline(inRow);
        if (!header) return -1;
        int bottom = header->y();
        while (bottom + 1 < timelineWindow()->height() && inRow(pickAt({header->x(), bottom + 1}))) ++bottom;
        return (header->y() + bottom) / 2;
    }

    QPoint binRow(int row)
    {
        QTableWidget* bin = ui()._qbMovClipTable;
        return bin->visualRect(bin->model()->index(row, 0)).center();
    }
    // Row `row` of the edit bin dragged by its picture to `at` of the storyboard's window.
    void dragBinRowTo(int row, QPoint at)
    {
        const QPoint from = ui()._qbMovClipTable->viewport()->mapToGlobal(binRow(row));
        ASSERT_NO_FATAL_FAILURE(xdrag(from, timelineWindow()->mapToGlobal(at), timelineWindow()->devicePixelRatio()));
    }
    // The names of the storyboard's clips, in order.
    QStringList clips()
    {
        QStringList names;
        for (const QString& file : storyboardFiles()) names << QFileInfo(file).completeBaseName();
        return names;
    }
    QStringList binClips()
    {
        QStringList names;
        std::string file;
        for (const auto& entry : doc_->bins().editBinItems())
            if (auto* video = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(entry.get());
                video && video->getFileName(&file) == 0)
                names << QFileInfo(QString::fromStdString(file)).completeBaseName();
        return names;
    }
};

TEST_F(DropRoad, ClipsLetGoAnywhereOnTheStoryboardsRowGoOnIt)
{
    ASSERT_NO_FATAL_FAILURE(editRoomWithTwoClips());
    const QStringList bin = binClips();
    ASSERT_EQ(bin.size(), 2);
    const int y = rowMiddle();
    ASSERT_GT(y, 0) << "no storyboard row";
    const int width = timelineWindow()->width();

    step("a clip let go at the left end of an empty storyboard");
    ASSERT_NO_FATAL_FAILURE(dragBinRowTo(0, QPoint(60, y)));
    EXPECT_TRUE(road::waitFor([&] { return clips().size() == 1; }, 10000)) << "the storyboard holds " << qPrintable(clips().join(' '));
    menuItem("undo")->trigger();
    ASSERT_TRUE(road::waitFor([&] { return clips().isEmpty(); }, 10000)) << "Undo left " << qPrintable(clips().join(' '));

    step("a clip let go over the right half of an empty storyboard, where it says to drag video");
    ASSERT_NO_FATAL_FAILURE(dragBinRowTo(0, QPoint(width * 3 / 4, y)));
    ASSERT_TRUE(road::waitFor([&] { return clips() == QStringList{bin[0]}; }, 10000))
        << "the storyboard holds " << qPrintable(clips().join(' '));
    shot("drop-right-half");

    step("both clips chosen in the bin and let go at the right end of the row, cells past the last");
    ASSERT_NO_FATAL_FAILURE(xclick(ui()._qbMovClipTable->viewport(), binRow(0)));
    ASSERT_NO_FATAL_FAILURE(xmove(ui()._qbMovClipTable->viewport(), binRow(1)));
    ASSERT_NO_FATAL_FAILURE(xdotool({"keydown", "shift", "click", "1", "keyup", "shift"}));
    ASSERT_TRUE(road::waitFor([&] { return ui()._qbMovClipTable->selectionModel()->selectedRows().size() == 2; }, 10000))
        << "Shift+click does not choose both clips";
    shot("drop-both-chosen");
    ASSERT_NO_FATAL_FAILURE(dragBinRowTo(1, QPoint(width - 8, y)));
    EXPECT_TRUE(road::waitFor([&] { return clips() == QStringList{bin[0], bin[0], bin[1]}; }, 10000))
        << "the storyboard holds " << qPrintable(clips().join(' '));
    shot("drop-both");
}

}  // namespace
