// The queue road: a person converting clips over two sessions, through the program built as
// main() builds it, on a real X screen. A clip converted already is offered again with a word on
// what the list holds and the name its new movie gets; after a restart, with the movies of the
// first session in the folder, each job is named as its movie will be; and a clip whose
// conversion failed is not run again when Convert is pressed for another, only when the person
// selects it and presses Convert.
#include "RoadFixture.h"

#include "app/document/ZQSController.h"
#include "app/import/ZQSConvertItem.h"
#include "app/shell/StudioStartup.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"

#include "ui_ZQSProjectDocument.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextDocumentFragment>

namespace {

// Fixture for a road whose steps build on one queue. The helpers look up the widgets afresh at
// each call, so a wait can poll them, but they read through doc_ and so need a started program.
class QueueRoad : public road::StudioRoad {
protected:
    void SetUp() override
    {
        // QSettings outlives a run of the program, so a project remembered by an earlier run is
        // forgotten before the start.
        QSettings().remove(QLatin1String(ZQSController::kLastProjectKey));
        // The card is rebuilt from nothing, as the steps count on exactly two clips being listed
        // from it.
        QDir(card()).removeRecursively();
        // Character 7 is the last digit of the clip's number: ZORV0001 is shot with minutes 0 and
        // ZORV0002 with 10, both two seconds long.
        for (const char* name : {"ZORV0001.MP4", "ZORV0002.MP4"})
            ASSERT_NO_FATAL_FAILURE(shoot(clipFolder() + "/" + name, 2, name[7] == '1' ? 0 : 10));
    }

    static QString card() { return root() + "/queue road/ZORVI CARD"; }
    static QString clipFolder() { return card() + "/DCIM/100ZORVI"; }
    static QString videos() { return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation); }

    static void shoot(const QString& path, int seconds, int minutes)
    {
        // A fatal assertion leaves only the function it stands in, so each level passes the
        // failure on to its caller this way.
        ASSERT_NO_FATAL_FAILURE(road::shootMovingPicture(path, seconds, minutes));
    }
    // A camera movie whose pictures are zeroed in the middle of its media.
    static void shootDamaged(const QString& path)
    {
        ASSERT_NO_FATAL_FAILURE(shoot(path, 10, 20));
        // The damage is done to a finished file, so the shooting must come first and have
        // succeeded.
        ASSERT_NO_FATAL_FAILURE(road::damageMedia(path));
    }

    void clickRow(QTableWidget* table, int row)
    {
        const QModelIndex index = table->model()->index(row, 0);
        // visualRect answers in viewport coordinates, so a row scrolled out of sight would put the
        // click outside the viewport; scrolling comes first.
        table->scrollTo(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
    }
    static QString plain(const QLabel* label)
    {
        // Markup is stripped, so comparisons hold whatever styling the label carries; a null label
        // reads as empty.
        return label ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : QString();
    }
    QString rowStatus(int row) const
    {
        qb::ZQSWorkQueueThumbnail* cell = doc_->projectWindow().conversion().conversionCell(std::size_t(row));
        // A row without a cell reads as empty, so a poll for a status simply goes on waiting.
        return cell ? plain(cell->statusLabel()) : QString();
    }
    // The movie name a row shows.
    QString rowName(int row) const
    {
        qb::ZQSWorkQueueThumbnail* cell = doc_->projectWindow().conversion().conversionCell(std::size_t(row));
        return cell ? plain(cell->fileNameLabel()) : QString();
    }
    // A hidden line counts as empty, so text left in it cannot satisfy a check.
    QString queueLine() const { return ui()._queueStatus->isVisible() ? ui()._queueStatus->text() : QString(); }
    bool running() const { return !doc_->projectWindow().conversion().converting().empty(); }
    void windowShot(const char* name) const
    {
        // Painted at once, without waiting for the event loop, so the picture shows the current
        // state.
        window()->repaint();
        road::grab(window()->windowHandle()).save(root() + "/queue-" + name + ".png");
    }
};

TEST_F(QueueRoad, ConvertedClipsAreOfferedAgainWithAWordAndFailedOnesWaitToBeAsked)
{
    step("convert the first clip");
    ASSERT_NO_FATAL_FAILURE(startOnImportPage());
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }));
    clickRow(ui()._sourceClipTable, 0);
    ASSERT_NO_FATAL_FAILURE(click(ui()._addToConvert));
    ASSERT_EQ(ui()._conversionTable->rowCount(), 1);
    EXPECT_EQ(rowName(0), "ZORV0001");
    ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
    ASSERT_TRUE(road::waitFor([&] { return rowStatus(0) == "COMPLETED"; }, road::kWaitMs * 2))
        << rowStatus(0).toStdString();
    // The later names depend on this movie: it is what turns the next ZORV0001 into ZORV0001_1.
    ASSERT_TRUE(QFileInfo::exists(videos() + "/ZORV0001.mov"));

    step("the converted clip selected again: Add to Convert offers it with a word");
    // Row 0 was the last one clicked, so the selection goes to the other clip and back to make it
    // change.
    clickRow(ui()._sourceClipTable, 1);
    clickRow(ui()._sourceClipTable, 0);
    const QString again = "ZORV0001.MP4 is converted already, as ZORV0001.mov. Add to Convert converts it again, "
                          "as ZORV0001_1.mov.";
    ASSERT_TRUE(road::waitFor([&] { return queueLine().startsWith(again); })) << queueLine().toStdString();
    EXPECT_TRUE(ui()._addToConvert->isEnabled());
    EXPECT_EQ(ui()._addToConvert->toolTip(), again);
    EXPECT_EQ(ui()._fileName->text(), "ZORV0001_1");
    // The line is read whole, inside the window.
    QLabel* line = ui()._queueStatus;
    // heightForWidth gives the height the wrapped text needs at the label's present width; it is
    // polled because a layout may settle only after the text is set.
    EXPECT_TRUE(road::waitFor([&] { return line->height() >= line->heightForWidth(line->width()); }, 5000))
        << line->height() << " px high for " << line->heightForWidth(line->width());
    EXPECT_TRUE(window()->rect().contains(QRect(ui()._queueStatus->mapTo(window(), QPoint()), ui()._queueStatus->size())));
    windowShot("converted-again");
    EXPECT_TRUE(alerts_.take().isEmpty());

    step("restart: a new project of the same card, with the first session's movie in the folder");
    studio_.reset();
    // A plain pointer into the program just ended; ui() and window() must not be used until the
    // next start sets it again.
    doc_ = nullptr;
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(startOnImportPage());
    // With the list empty, only the movie in the folder can tell that the clip was converted,
    // hence the different wording below.
    ASSERT_EQ(ui()._conversionTable->rowCount(), 0);
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }));
    clickRow(ui()._sourceClipTable, 0);
    const QString inFolder = "ZORV0001.mov is in the destination folder already. Add to Convert converts it again, as "
                             "ZORV0001_1.mov.";
    ASSERT_TRUE(road::waitFor([&] { return queueLine().startsWith(inFolder); })) << queueLine().toStdString();

    step("both clips queued at once: each job is named as its movie will be");
    ui()._sourceClipTable->selectAll();
    ASSERT_NO_FATAL_FAILURE(click(ui()._addToConvert));
    ASSERT_EQ(ui()._conversionTable->rowCount(), 2);
    EXPECT_EQ(rowName(0), "ZORV0001_1");
    // Only ZORV0001 was converted in the first session, so ZORV0002 finds its name free and keeps
    // it.
    EXPECT_EQ(rowName(1), "ZORV0002");
    windowShot("named-after-restart");

    step("a damaged clip fails");
    // Kept outside the card's folder and imported by itself, so it adds one row to the two listed.
    const QString damaged = root() + "/queue road/damaged/ZORV0003.MP4";
    ASSERT_NO_FATAL_FAILURE(shootDamaged(damaged));
    ASSERT_NO_FATAL_FAILURE(importPath(damaged));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 3; }));
    clickRow(ui()._sourceClipTable, 2);
    ASSERT_NO_FATAL_FAILURE(click(ui()._addToConvert));
    ASSERT_EQ(ui()._conversionTable->rowCount(), 3);
    ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
    QString failed;
    // The wait's result is not asserted here; the check below fails instead and prints the alerts
    // gathered over all polls.
    road::waitFor([&] {
        failed += alerts_.take().join(" | ");
        return failed.contains("could not be converted");
    }, road::kWaitMs * 2);
    EXPECT_TRUE(failed.contains("ZORV0003.MP4") && failed.contains("select it there and click Convert"))
        << failed.toStdString();
    // The alert may come while other jobs still run, so the rows are read only once nothing is
    // converting.
    ASSERT_TRUE(road::waitFor([&] { return !running(); }, road::kWaitMs * 2));
    EXPECT_EQ(rowStatus(0), "COMPLETED");
    EXPECT_EQ(rowStatus(1), "COMPLETED");
    EXPECT_EQ(rowStatus(2), "OFFLINE");
    EXPECT_TRUE(QFileInfo::exists(videos() + "/ZORV0001_1.mov"));
    EXPECT_TRUE(queueLine().contains("1 clip is OFFLINE: select it in the list and click Convert to try again."))
        << queueLine().toStdString();

    step("Convert pressed for another clip: the failed one is not run again");
    clickRow(ui()._sourceClipTable, 1);
    ASSERT_NO_FATAL_FAILURE(click(ui()._addToConvert));
    ASSERT_EQ(ui()._conversionTable->rowCount(), 4);
    // ZORV0002.mov was made in the step before, so this second job for the clip takes the next
    // name.
    EXPECT_EQ(rowName(3), "ZORV0002_1");
    ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
    bool failedRan = false;
    ASSERT_TRUE(road::waitFor([&] {
        // Latched at every poll, since a failed rerun would end as OFFLINE again and the check
        // after the wait could not tell.
        failedRan = failedRan || rowStatus(2) != "OFFLINE";
        return rowStatus(3) == "COMPLETED";
    }, road::kWaitMs * 2)) << rowStatus(3).toStdString();
    EXPECT_FALSE(failedRan) << "the failed clip ran again";
    EXPECT_EQ(rowStatus(2), "OFFLINE");
    EXPECT_TRUE(alerts_.take().isEmpty()) << "the failed clip's alert came again";
    windowShot("failed-left-alone");

    step("the failed clip selected, then Convert: asked for, it runs again");
    // The row is picked in the conversion list, not among the source clips: row 2 is the failed
    // job itself.
    clickRow(ui()._conversionTable, 2);
    EXPECT_EQ(rowStatus(2), "OFFLINE") << "looking at it is no request";
    ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
    QString again2;
    // The status is OFFLINE before and after, so a new alert is the evidence that the clip really
    // ran again.
    ASSERT_TRUE(road::waitFor([&] {
        again2 += alerts_.take().join(" | ");
        return again2.contains("could not be converted");
    }, road::kWaitMs * 2)) << again2.toStdString();
    ASSERT_TRUE(road::waitFor([&] { return !running(); }, road::kWaitMs * 2));
    EXPECT_EQ(rowStatus(2), "OFFLINE");
}

}  // namespace
