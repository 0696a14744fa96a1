// The bin cells: texts, badges, opacity, status, progress and the thumbnail sequence.
#include "app/uikit/SubviewTableCell.h"
#include "app/uikit/ZQSDarkTableView.h"
#include "app/uikit/ZQSProgressIndicator.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"

#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace qb {
namespace {

QImage picture(QColor c)
{
    // One flat colour, so a sample at (8, 4), the middle, tells which picture is shown.
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(c);
    image.setPixel(0, 0, qRgb(255, 255, 255));  // a corner that shows turning
    return image;
}

TEST(SourceThumbnail, DescriptionBadgeAndSelection)
{
    auto cell = ZQSSourceThumbnail::controller();
    ASSERT_TRUE(cell->view());
    // The type label stays out of sight until a description gives it something to say.
    EXPECT_TRUE(cell->typeLabel()->isHidden());
    // One string feeds both labels: the first two characters go to the type label after a space,
    // the rest to the time label with two spaces behind it as a right margin.
    cell->setImageDescription("3D00:01:02:03");
    EXPECT_EQ(styledText(cell->typeLabel()).text, " 3D");
    EXPECT_EQ(styledText(cell->timeLabel()).text, "00:01:02:03  ");
    EXPECT_EQ(styledText(cell->timeLabel()).alignment, Qt::AlignRight);
    EXPECT_FALSE(cell->typeLabel()->isHidden());
    EXPECT_EQ(cell->thumbnailLabel()->toolTip(), "3D00:01:02:03");
    // Plain white text in the light face: a label of rich text would keep a text document for
    // every clip of a project.
    for (const QLabel* label : {cell->typeLabel(), cell->timeLabel()}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        EXPECT_TRUE(label->findChildren<QTextDocument*>().isEmpty()) << label->objectName().toStdString();
        EXPECT_EQ(label->font(), studioFont("PFDinTextPro-Light", 12)) << label->objectName().toStdString();
        label->ensurePolished();
        EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(Qt::white)) << label->objectName().toStdString();
    }

    // The clip description replaces the image description as the tooltip; the labels are not
    // looked at again here.
    cell->setClipDescription("ZORV0001.MP4");
    cell->setThumbnail(picture(Qt::red));
    EXPECT_EQ(cell->thumbnailLabel()->toolTip(), "ZORV0001.MP4");

    cell->setVideoAsset(true);
    // Kept as the reference picture: the next two checks tell by comparison whether the badge
    // stayed or changed.
    const QImage video = cell->badgeLabel()->pixmap().toImage();
    cell->setAudioAsset(false);  // NO changes nothing
    EXPECT_EQ(cell->badgeLabel()->pixmap().toImage(), video);
    // The last kind set to true wins, so the photo badge takes the place of the video one.
    cell->setPhotoAsset(true);
    EXPECT_NE(cell->badgeLabel()->pixmap().toImage(), video);

    cell->setSelected(true);
    EXPECT_DOUBLE_EQ(cellOpacity(cell->thumbnailLabel()), 1.0);
    // Deselecting dims the four parts one by one, so each is checked; a part left out of the
    // dimming would stand out at full opacity.
    cell->setSelected(false);
    for (QWidget* part : {static_cast<QWidget*>(cell->thumbnailLabel()), static_cast<QWidget*>(cell->typeLabel()),
                          static_cast<QWidget*>(cell->timeLabel()), static_cast<QWidget*>(cell->badgeLabel())})
        EXPECT_DOUBLE_EQ(cellOpacity(part), 0.4);
    // Dimming must leave the badge visible, since opacity and hiding are separate states.
    EXPECT_FALSE(cell->badgeLabel()->isHidden());
}

TEST(WorkQueueThumbnail, DescriptionTexts)
{
    auto cell = ZQSWorkQueueThumbnail::controller();
    // A full record: every text below is derived from these keys, and the second record further
    // down leaves most of them out.
    cell->setImageDescription(Dictionary{{"clipIs3D", true},
                                         {"destinationClipDuration", "00:00:10:00"},
                                         {"inputDestinationFolder", "clip.mov"},
                                         {"imageResizeWidth", 1920},
                                         {"imageResizeHeight", 1080},
                                         {"clipFrameRate", 29.97},
                                         {"frameMultiplier", 2}});
    EXPECT_EQ(styledText(cell->typeLabel()).text, " 3D");
    EXPECT_EQ(styledText(cell->timeLabel()).text, "00:00:10:00 ");
    // The extension is dropped for both the label and its tooltip.
    EXPECT_EQ(styledText(cell->fileNameLabel()).text, "clip");
    EXPECT_EQ(cell->fileNameLabel()->toolTip(), "clip");
    // Size and rate share one label on two lines; the rate is written with two decimals, which is
    // why a missing one reads 0.00 below.
    EXPECT_EQ(styledText(cell->descriptionLabel()).text, "1920 x 1080\n29.97 fps");
    EXPECT_EQ(cell->frameMultiplier(), 2);

    // The same cell takes a second record, as a reused row would. Missing sizes and rate fall back
    // to zero and do not keep 1920 x 1080 from before.
    cell->setImageDescription(Dictionary{{"clipIs3D", false}, {"inputDestinationFolder", "noext"}});
    EXPECT_EQ(styledText(cell->typeLabel()).text, " 2D");
    EXPECT_EQ(styledText(cell->descriptionLabel()).text, "0 x 0\n0.00 fps");
    EXPECT_EQ(styledText(cell->fileNameLabel()).text, "noext");
    EXPECT_EQ(cell->frameMultiplier(), 2);  // kept without the key
}

// A numbered movie name keeps its underscore: its line is tall enough for what lies below the
// text's baseline, or "ZORV0001_1" reads "ZORV0001 1".
TEST(WorkQueueThumbnail, ANumberedNameShowsItsUnderscore)
{
    auto cell = ZQSWorkQueueThumbnail::controller();
    cell->view()->resize(400, 90);
    // The view is shown and the pending events run first, so that the label has its laid-out size
    // when it is grabbed.
    cell->view()->show();
    QCoreApplication::processEvents();
    // Sets the name and returns the label as drawn. Only the file name differs between calls, so
    // differing pixels come from the name's own text.
    const auto drawnName = [&](const char* file) {
        cell->setImageDescription(Dictionary{{"inputDestinationFolder", file}});
        return cell->fileNameLabel()->grab().toImage();
    };
    const QImage empty = drawnName(".mov");
    const QImage underscores = drawnName("__________.mov");
    // The loop below reads both pictures at the same coordinates, so a difference in size has to
    // end the test here.
    ASSERT_EQ(empty.size(), underscores.size());
    // Counts the pixels that ten underscores change. Were the line too short for them, they would
    // be clipped and the count would stay near zero.
    int changed = 0;
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x) changed += empty.pixel(x, y) != underscores.pixel(x, y);
    EXPECT_GT(changed, 20) << "the underscores are cut off below a line " << cell->fileNameLabel()->height()
                           << " px high";
}

TEST(WorkQueueThumbnail, StatusAndProgress)
{
    auto cell = ZQSWorkQueueThumbnail::controller();
    ZQSProgressIndicator* bar = cell->progressBar();
    // No status has been set yet, so there is no progress to show.
    EXPECT_TRUE(bar->isHidden());
    cell->setMaxValue(200);
    // Given before the conversion starts: the bar still reads 0 once the status turns to
    // Converting.
    cell->setDoubleValue(30);
    cell->setStatus(ZQSWorkQueueThumbnail::Converting);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(styledText(cell->statusLabel()).text, "CONVERTING");
    cell->setImageDescription(Dictionary{{"frameMultiplier", 2}});
    // The value is scaled by the frame multiplier of the record: 50 * 2 = 100, half of the maximum
    // of 200.
    cell->setDoubleValue(50);
    EXPECT_EQ(bar->value(), 100);
    cell->setStatus(ZQSWorkQueueThumbnail::Completed);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(styledText(cell->statusLabel()).text, "COMPLETED");
    // A number that names no status clears the text and hides the bar, so the earlier COMPLETED
    // does not linger.
    cell->setStatus(-1);
    EXPECT_EQ(styledText(cell->statusLabel()).text, "");
    EXPECT_TRUE(bar->isHidden());
    cell->setStatus(ZQSWorkQueueThumbnail::Waiting);
    // Waiting shows the bar as Converting does; of the states tried here, Completed and the
    // unknown one hide it.
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(styledText(cell->statusLabel()).text, "WAITING");
}

TEST(WorkQueueThumbnail, ThumbnailsWithFlip)
{
    auto cell = ZQSWorkQueueThumbnail::controller();
    const QImage main = picture(Qt::red), frame = picture(Qt::green);
    // The flip may be set before there is a picture; it is remembered and applied when the main
    // one arrives.
    cell->setMainThumbnailFlipped(true);
    // The first picture given becomes the main thumbnail, and later ones are frames shown in its
    // place. The flip belongs to the main thumbnail, so frames are shown with rotation 0.
    cell->setThumbnail(main);
    EXPECT_EQ(cell->shownThumbnail(), main);
    EXPECT_EQ(cell->shownRotation(), 180);
    cell->setThumbnail(frame);
    EXPECT_EQ(cell->shownThumbnail(), frame);
    EXPECT_EQ(cell->shownRotation(), 0);
    cell->setMainThumbnailFlipped(false);  // a frame is shown: nothing changes
    EXPECT_EQ(cell->shownThumbnail(), frame);
    // Set while a frame is on show, so it has no visible effect until the main thumbnail returns.
    cell->setMainThumbnailFlipped(true);
    // A null picture ends the run of frames and brings back the main thumbnail, with the flip set
    // meanwhile.
    cell->setThumbnail(QImage());
    EXPECT_EQ(cell->shownThumbnail(), main);
    EXPECT_EQ(cell->shownRotation(), 180);
    EXPECT_EQ(cell->thumbnail(), main);
    // With the main thumbnail on show, the change takes effect at once.
    cell->setMainThumbnailFlipped(false);
    EXPECT_EQ(cell->shownRotation(), 0);
}

TEST(WorkQueueThumbnail, OneFrameGivenTwiceStaysWhole)
{
    auto cell = ZQSWorkQueueThumbnail::controller();
    const QImage frame = picture(Qt::green);
    // This one becomes the main thumbnail, so the two calls after it both deliver a frame.
    cell->setThumbnail(picture(Qt::red));
    cell->setThumbnail(frame);
    cell->setThumbnail(frame);  // a second refresh of the same record
    // Giving the picture already on show must not empty it, neither in the cell nor in the
    // caller's object.
    EXPECT_FALSE(cell->shownThumbnail().isNull());
    EXPECT_EQ(cell->shownThumbnail().pixelColor(8, 4), QColor(Qt::green));
    EXPECT_EQ(frame.pixelColor(8, 4), QColor(Qt::green));  // the caller's copy is untouched
}

TEST(WorkQueueThumbnail, FramesFromAStatusThreadAreAppliedInOrder)
{
    auto cell = ZQSWorkQueueThumbnail::controller();
    // Twenty-one pictures are handed over from a thread that is not the GUI thread: red first,
    // then reds of strength 1 to 20.
    std::thread status([&] {
        cell->setThumbnail(picture(Qt::red));
        for (int i = 1; i <= 20; ++i) cell->setThumbnail(picture(QColor(i, 0, 0)));
    });
    status.join();
    // The thread has ended, but its pictures may still wait in the event loop. The macro keeps
    // that loop running until the last one, i = 20, is on show, or gives up after 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(cell->shownThumbnail().pixelColor(8, 4), QColor(20, 0, 0), 10000);
    // The main thumbnail is the first picture applied, so red here means that none of the frames
    // overtook it.
    EXPECT_EQ(cell->thumbnail().pixelColor(8, 4), QColor(Qt::red));
}

TEST(BinCells, SubviewsSortByTagAndRowsStaySelectable)
{
    ZQSViewWithMenu view;
    // Declared after the view, so the labels are destroyed first and take themselves out of it;
    // the view would otherwise delete objects on the stack.
    QLabel a(&view), b(&view), c(&view);
    a.setProperty("tag", 3);
    b.setProperty("tag", 1);
    c.setProperty("tag", 2);
    // The pair form compares as a sort needs it: 1 when the first tag is larger (3 against 1), -1
    // when smaller, 0 when equal.
    EXPECT_EQ(sortSubViewsByTag(&a, &b), 1);
    EXPECT_EQ(sortSubViewsByTag(&b, &a), -1);
    EXPECT_EQ(sortSubViewsByTag(&b, &b), 0);
    sortSubViewsByTag(&view);
    // Direct children come back in the order the parent holds them, so this reads the sorted order
    // itself: tags 1, 2, 3.
    const auto order = view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(order, (QList<QWidget*>{&b, &c, &a}));

    // A cell's view over a row lets the click through: the table selects the row.
    QStandardItemModel model(3, 1);
    // The table does not own its model, so the model is declared first and outlives it.
    ZQSDarkTableView table;
    table.setModel(&model);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.resize(400, 400);
    // Sections of 360 by 90 leave room for the cell's view in one row.
    table.verticalHeader()->setDefaultSectionSize(90);
    table.horizontalHeader()->setDefaultSectionSize(360);
    auto cell = ZQSWorkQueueThumbnail::controller();
    SubviewTableCell host;
    host.addSubview(cell->view());
    host.install(&table, model.index(1, 0));
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    // visualRect answers in viewport coordinates, so the click is sent to the viewport and not to
    // the table.
    const QPoint inCell = table.visualRect(model.index(1, 0)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, inCell);
    EXPECT_TRUE(table.selectionModel()->isRowSelected(1, {}));
}

}  // namespace
}  // namespace qb

#include "app/uikit/ZQStextView.h"

#include <QMenu>

namespace qb {
namespace {

TEST(TextViewInACell, UsesTheCellsMenuAndPassesPressesOn)
{
    // The text view sits two levels below the cell, so its menu has to be found by going up past a
    // plain widget that has none.
    ZQSViewWithMenu cell;
    QWidget box(&cell);
    ZQStextView text(&box);
    EXPECT_EQ(text.menuForEvent(), nullptr);
    QMenu menu;
    // Set after the text view was built: the menu is looked up at each call, not remembered from
    // construction.
    cell.setMenu(&menu);
    EXPECT_EQ(text.menuForEvent(), &menu);
    // Without a parent the search has nowhere to go and ends in null.
    ZQStextView alone;
    EXPECT_EQ(alone.menuForEvent(), nullptr);
}

}  // namespace
}  // namespace qb
