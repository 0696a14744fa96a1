// The conversion road: a person converting a camera card when things go wrong, through the
// program built as main() builds it, on a real X screen. A conversion stopped part-way with the
// list's button, the card taken out while a clip converts, a movie damaged in its middle, and
// files at import that are no clip: each ends with what the person is told and what is left on
// disk, never with a movie that looks whole and is not.
#include "RoadFixture.h"

#include "app/document/ZQSController.h"
#include "app/document/import/ImportFlow.h"
#include "app/import/ZQSConvertItem.h"
#include "app/shell/DocumentController.h"
#include "app/shell/StudioStartup.h"
#include "app/uikit/ProgressDialogs.h"
#include "app/uikit/ZQSProgressIndicator.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"

#include "ui_ZQSProjectDocument.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

class ConversionRoad : public road::StudioRoad {
protected:
    void SetUp() override
    {
        // A road of its own: no project of another road reopens.
        QSettings().remove(QLatin1String(ZQSController::kLastProjectKey));
        ASSERT_NO_FATAL_FAILURE(makeCard());
    }

    // A folder of its own, made anew for each test.
    static QString roadFolder() { return root() + "/conversion road"; }
    static QString card() { return roadFolder() + "/card/ZORVI CARD"; }
    static QString clipFolder() { return card() + "/DCIM/100ZORVI"; }
    static QString videos() { return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation); }

    static void shoot(const QString& path, int seconds, int minutes, bool camera = true)
    {
        ASSERT_NO_FATAL_FAILURE(road::shootMovingPicture(path, seconds, minutes, camera));
    }
    // A short clip that converts, and a long one to stop part-way and to pull the card under.
    static void makeCard()
    {
        QDir(roadFolder()).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(shoot(clipFolder() + "/ZORV0001.MP4", 2, 0));
        ASSERT_NO_FATAL_FAILURE(shoot(clipFolder() + "/ZORV0002.MP4", 30, 10));
    }
    // A click on a row of a list, as a person selects it.
    void clickRow(QTableWidget* table, int row)
    {
        const QModelIndex index = table->model()->index(row, 0);
        table->scrollTo(index);
        const QRect cell = table->visualRect(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // What a conversion row says and how far it got.
    QString rowStatus(int row) const
    {
        qb::ZQSWorkQueueThumbnail* cell = doc_->projectWindow().conversion().conversionCell(std::size_t(row));
        return cell ? QTextDocumentFragment::fromHtml(cell->statusLabel()->text()).toPlainText() : QString();
    }
    int rowProgress(int row) const
    {
        qb::ZQSWorkQueueThumbnail* cell = doc_->projectWindow().conversion().conversionCell(std::size_t(row));
        return cell ? cell->progressBar()->value() : -1;
    }
    // Why an offline row is offline, as the row shows it.
    QString rowReason(int row) const
    {
        qb::ZQSWorkQueueThumbnail* cell = doc_->projectWindow().conversion().conversionCell(std::size_t(row));
        return cell ? QTextDocumentFragment::fromHtml(cell->statusReasonLabel()->text()).toPlainText() : QString();
    }
    bool rowReasonShown(int row) const
    {
        qb::ZQSWorkQueueThumbnail* cell = doc_->projectWindow().conversion().conversionCell(std::size_t(row));
        return cell && !cell->statusReasonLabel()->isHidden() && !rowReason(row).isEmpty();
    }
    // The window as the person sees it, for a look afterwards.
    // Each button under the lists shows its whole label: as wide as its label needs, and inside
    // the window.
    void expectButtonLabelsWhole(const char* when)
    {
        SCOPED_TRACE(when);
        const std::initializer_list<QPushButton*> buttons{
            ui()._importFile,    ui()._removeFromList,     ui()._clearList,     ui()._addToConvert, ui()._doConversions,
            ui()._doStep2,       ui()._removeFromWorkList, ui()._clearWorkList, ui()._clipDetails};
        // A new title is laid out on a later pass of the event loop.
        road::waitFor(
            [&] {
                return std::all_of(buttons.begin(), buttons.end(), [](QPushButton* b) {
                    return !b->isVisible() || b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 6;
                });
            },
            5000);
        for (QPushButton* button : buttons) {
            if (!button->isVisible()) continue;
            const int label = button->fontMetrics().horizontalAdvance(button->text());
            EXPECT_GE(button->width(), label + 6)
                << button->objectName().toStdString() << " \"" << button->text().toStdString() << "\" is "
                << button->width() << " px wide for a label of " << label;
            const QRect shown(button->mapTo(window(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(window()->rect().contains(shown)) << button->objectName().toStdString() << " runs out of the window";
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(window()->screen()->availableGeometry().contains(onScreen))
                << button->objectName().toStdString() << " runs off the screen";
        }
    }
    void windowShot(const char* name) const
    {
        window()->repaint();  // what was laid out last, drawn
        road::grab(window()->windowHandle()).save(root() + "/conversion-" + name + ".png");
    }
    // The movie a completed job wrote.
    QString movieOf(int row) const
    {
        return QString::fromStdString(doc_->projectWindow().conversion().conversionList().at(std::size_t(row))->actualPath());
    }
    // Every file in the Videos folder, hidden ones (the writer's temporaries) included.
    static QStringList videoFiles()
    {
        return QDir(videos()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Those that came since the road began.
    QStringList newVideoFiles() const
    {
        QStringList now = videoFiles();
        for (const QString& f : before_) now.removeAll(f);
        return now;
    }
    // The alert that came, once it came.
    QString nextAlert()
    {
        QStringList seen;
        road::waitFor([&] { return !(seen = alerts_.take()).isEmpty(); });
        return seen.join(" | ");
    }

    QStringList before_;  // the Videos folder when the road began
};

// What the reading sheet said as it first came up.
struct SheetFirstShown : QObject {
    double maximum = -1;
    QString text;
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* sheet = qobject_cast<qb::ZVFilesReadSheetDisplay*>(object);
        if (sheet && event->type() == QEvent::Show && maximum < 0) {
            maximum = sheet->progressMaximumValue();
            text = sheet->fileLabel()->text();
        }
        return false;
    }
};

// A card of twenty thousand empty files under the camera's names beside one movie, chosen with
// the import button: the window answers while the card is walked, its sheet up before the files
// are counted, and the sheet's Cancel, clicked then, ends the import with nothing imported and
// nothing said.
TEST_F(ConversionRoad, ACardOfManyFilesIsWalkedWhileTheWindowAnswers)
{
    constexpr int kJunk = 20000;
    const QString manyCard = roadFolder() + "/many card";
    const QString clips = manyCard + "/DCIM/100ZORVI";
    ASSERT_NO_FATAL_FAILURE(shoot(clips + "/ZORV0001.MP4", 2, 0));
    for (int i = 2; i < 2 + kJunk; ++i) {
        QFile junk(clips + QStringLiteral("/ZORV%1.MP4").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    }

    step("start and choose the card: the sheet comes up while the card is walked, before its files are counted");
    ASSERT_NO_FATAL_FAILURE(startOnImportPage());
    SheetFirstShown first;
    qApp->installEventFilter(&first);
    ASSERT_NO_FATAL_FAILURE(importPath(manyCard));
    const auto sheet = [&] { return doc_->projectWindow().importFlow().filesReadSheet(); };
    const bool shown = road::waitFor([&] { return sheet() && sheet()->isVisible(); });
    qApp->removeEventFilter(&first);
    ASSERT_TRUE(shown) << "no sheet while the card is walked";
    EXPECT_EQ(first.maximum, 0.0) << "the sheet came up with the files counted: the window was held while they were walked";
    EXPECT_EQ(first.text.toStdString(), "Looking at the card…");
    EXPECT_TRUE(sheet()->cancelButton()->isVisible());

    step("Cancel, as soon as the sheet is there: nothing comes in and nothing is said");
    ASSERT_NO_FATAL_FAILURE(click(sheet()->cancelButton()));
    ASSERT_TRUE(road::waitFor([&] { return !sheet()->isVisible(); }));
    QTest::qWait(500);
    EXPECT_TRUE(alerts_.take().isEmpty());
    EXPECT_EQ(ui()._sourceClipTable->rowCount(), 0);
    EXPECT_TRUE(doc_->bins().sourceItems().empty());
}

TEST_F(ConversionRoad, StoppedPulledDamagedAndUnreadableNeverLookConverted)
{
    step("start and import the card");
    ASSERT_NO_FATAL_FAILURE(startOnImportPage());
    ASSERT_NO_FATAL_FAILURE(importPath(card()));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }))
        << ui()._sourceClipTable->rowCount() << " clips listed";
    before_ = videoFiles();

    step("queue both clips and convert; the short one completes");
    ui()._sourceClipTable->selectAll();
    ASSERT_NO_FATAL_FAILURE(click(ui()._addToConvert));
    ASSERT_EQ(ui()._conversionTable->rowCount(), 2);
    ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
    ASSERT_TRUE(road::waitFor([&] { return rowStatus(0) == "COMPLETED"; }, road::kWaitMs * 2)) << rowStatus(0).toStdString();
    // The row's file name and status lie inside the queue as the window shows it: whole, or cut
    // with an ellipsis by the label itself, never by the queue's edge.
    {
        qb::ZQSWorkQueueThumbnail* cell = doc_->projectWindow().conversion().conversionCell(0);
        ASSERT_TRUE(cell);
        QWidget* queue = ui()._conversionTable->viewport();
        for (QLabel* label : {cell->fileNameLabel(), cell->statusLabel()}) {
            const QRect shown(label->mapTo(queue, QPoint(0, 0)), label->size());
            EXPECT_GE(shown.left(), 0) << label->objectName().toStdString();
            EXPECT_LE(shown.right(), queue->width() - 1)
                << label->objectName().toStdString() << " runs past the queue's edge at " << queue->width();
        }
    }
    const QString shortMovie = movieOf(0);
    ASSERT_TRUE(QFileInfo::exists(shortMovie));
    // The one movie the road is to leave.
    const QStringList converted{QFileInfo(shortMovie).fileName()};
    // ffprobe cannot decode the studio's codec: it counts the movie's samples.
    const auto probe = road::run("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "stream=nb_frames",
                                             "-of", "csv=p=0", shortMovie});
    ASSERT_TRUE(probe);
    EXPECT_EQ(QString::fromUtf8(*probe).trimmed(), "60") << "the 2 s clip is 60 frames";

    step("stop the long clip part-way with the list's button");
    ASSERT_TRUE(road::waitFor([&] { return rowProgress(1) >= 15; })) << "the long clip does not convert";
    clickRow(ui()._conversionTable, 1);
    QPushButton* stop = ui()._removeFromWorkList;
    EXPECT_EQ(stop->text(), "STOP CONVERSION");
    expectButtonLabelsWhole("a converting clip selected");
    windowShot("stop-conversion");
    ASSERT_NO_FATAL_FAILURE(click(stop));
    ASSERT_TRUE(road::waitFor([&] { return doc_->projectWindow().conversion().converting().empty(); })) << "the conversion goes on";
    EXPECT_EQ(rowStatus(1), "WAITING");
    EXPECT_EQ(rowProgress(1), 0);
    EXPECT_EQ(newVideoFiles(), converted) << "the stopped conversion left a file";
    EXPECT_TRUE(alerts_.take().isEmpty()) << "a stop is no failure";
    EXPECT_TRUE(ui()._doConversions->isVisible() && ui()._doConversions->isEnabled())
        << "Convert does not come back after the stop";
    // Nothing starts the waiting clip but Convert, and the line under the list says so.
    EXPECT_TRUE(ui()._queueStatus->isVisible());
    EXPECT_EQ(ui()._queueStatus->text(), "1 clip waits: click Convert to start it.");
    expectButtonLabelsWhole("a stopped clip selected");
    windowShot("stopped");

    step("the card is taken out while the long clip converts again");
    ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
    ASSERT_TRUE(road::waitFor([&] { return rowStatus(1) == "CONVERTING" && rowProgress(1) >= 15; }))
        << rowStatus(1).toStdString();
    {
        // Emptied, and gone with its folder, as a card pulled out leaves it.
        QFile clip(clipFolder() + "/ZORV0002.MP4");
        ASSERT_TRUE(clip.open(QIODevice::ReadWrite));
        ASSERT_TRUE(QDir(roadFolder() + "/card").removeRecursively());
        ASSERT_TRUE(clip.resize(0));
    }
    const QString pulled = nextAlert();
    EXPECT_TRUE(pulled.contains("ZORV0002.MP4") && pulled.contains("could not be read") &&
                pulled.contains("no longer there"))
        << pulled.toStdString();
    ASSERT_TRUE(road::waitFor([&] { return doc_->projectWindow().conversion().converting().empty(); }));
    EXPECT_EQ(rowStatus(1), "OFFLINE");
    EXPECT_EQ(newVideoFiles(), converted) << "a file was left of the pulled clip";
    // Both clips of the card are marked missing in the source bin.
    ASSERT_TRUE(road::waitFor([&] {
        const auto& cells = doc_->bins().sourceCells();
        return cells.size() == 2 && cells[0]->missing() && cells[1]->missing();
    })) << "the source bin does not mark the clips of the card taken out";
    EXPECT_TRUE(doc_->bins().sourceCells()[1]->missingLabel()->isVisible());
    EXPECT_TRUE(rowReasonShown(1)) << "the offline row does not say why";

    step("the offline clip selected and Convert clicked with the card still out: it cannot start, and the user hears why");
    {
        // Its clip is gone: selecting it offers to find the file, which the person declines.
        QTimer decline;
        decline.setInterval(50);
        QObject::connect(&decline, &QTimer::timeout, [] {
            if (QFileDialog* find = road::shownDialog<QFileDialog>()) QTest::keyClick(find, Qt::Key_Escape);
        });
        decline.start();
        clickRow(ui()._conversionTable, 1);
    }
    ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
    const QString cannot = nextAlert();
    EXPECT_TRUE(cannot.contains("1 conversion cannot start.") && cannot.contains("ZORV0002.MP4") &&
                cannot.contains("is no longer there"))
        << cannot.toStdString();
    EXPECT_EQ(rowStatus(1), "OFFLINE");
    EXPECT_TRUE(rowReasonShown(1) && rowReason(1).contains("ZORV0002.MP4") && rowReason(1).contains("no longer there"))
        << rowReason(1).toStdString();
    windowShot("offline");

    step("a movie damaged in its middle");
    const QString damaged = roadFolder() + "/damaged/ZORV0003.MP4";
    ASSERT_NO_FATAL_FAILURE(shoot(damaged, 12, 20));
    ASSERT_NO_FATAL_FAILURE(road::damageMedia(damaged));
    ASSERT_NO_FATAL_FAILURE(importPath(damaged));
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 3; }));
    clickRow(ui()._sourceClipTable, 2);
    ASSERT_NO_FATAL_FAILURE(click(ui()._addToConvert));
    ASSERT_TRUE(road::waitFor([&] { return ui()._conversionTable->rowCount() == 3; }));
    ASSERT_NO_FATAL_FAILURE(click(ui()._doConversions));
    // The pulled clip, not selected, is not tried again by this click.
    QString decoded;
    road::waitFor([&] {
        decoded += alerts_.take().join(" | ");
        return decoded.contains("could not be decoded");
    });
    EXPECT_TRUE(decoded.contains("ZORV0003.MP4") && decoded.contains("of the 360 frames") &&
                decoded.contains("could not be decoded"))
        << decoded.toStdString();
    EXPECT_FALSE(decoded.contains("cannot start")) << decoded.toStdString();
    EXPECT_EQ(rowStatus(1), "OFFLINE");
    ASSERT_TRUE(road::waitFor([&] { return doc_->projectWindow().conversion().converting().empty(); }));
    EXPECT_EQ(rowStatus(2), "OFFLINE");
    // Of all this, only the short clip's movie is on disk: no partial movie, no temporary.
    EXPECT_EQ(newVideoFiles(), converted);

    step("files that are no clip, at import");
    const QString odd = roadFolder() + "/odd";
    ASSERT_NO_FATAL_FAILURE(shoot(odd + "/ZORV0004.MP4", 2, 30));
    ASSERT_TRUE(QFile::resize(odd + "/ZORV0004.MP4", QFileInfo(odd + "/ZORV0004.MP4").size() / 2));
    {
        QFile notes(odd + "/NOTES.MP4");
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("batteries, two cards, the long lens\n");
    }
    ASSERT_TRUE(QFile::copy(shortMovie, odd + "/Converted.mov"));
    ASSERT_NO_FATAL_FAILURE(importPath(odd));
    const QString refused = nextAlert();
    for (const char* line : {"3 files were not imported.", "ZORV0004.MP4: the movie has no index",
                             "NOTES.MP4: it is not a movie", "Converted.mov: it is a movie the studio has already converted"})
        EXPECT_TRUE(refused.contains(QString::fromUtf8(line))) << line << " not in: " << refused.toStdString();
    EXPECT_EQ(ui()._sourceClipTable->rowCount(), 3);

    step("the source bin's row menu: a right click on the damaged clip offers its commands, Delete takes it out");
    clickRow(ui()._sourceClipTable, 2);
    {
        QTableWidget* table = ui()._sourceClipTable;
        const QPoint at = table->viewport()->mapToGlobal(table->visualRect(table->model()->index(2, 0)).center());
        ASSERT_TRUE(road::run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"}));
    }
    QMenu* menu = nullptr;
    ASSERT_TRUE(road::waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 10000))
        << "a right click on a clip opens no menu";
    QStringList offered;
    QAction* remove = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        offered << action->text() + (action->isEnabled() ? "" : " (greyed)");
        if (action->objectName() == "deleteSource") remove = action;
    }
    EXPECT_EQ(offered.join(", ").toStdString(),
              "Show in File Manager, Delete, Play All Frames, Find Stereo Pair…, Pair as Stereo Clip… (greyed), "
              "Split Stereo Clip (greyed)");
    ASSERT_TRUE(remove && remove->isEnabled());
    {
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(remove).center());
        ASSERT_TRUE(road::run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
    }
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 2; }, 10000))
        << "Delete in the row menu leaves the clip";
    EXPECT_FALSE(QApplication::activePopupWidget());

    step("a stereo pair made by another tool: both eyes come in as 2D clips, and the user hears why");
    const QString rig = roadFolder() + "/rig";
    ASSERT_NO_FATAL_FAILURE(shoot(rig + "/3D_R0001.MP4", 2, 40, false));
    ASSERT_NO_FATAL_FAILURE(shoot(rig + "/3D_L0001.MP4", 2, 40, false));
    ASSERT_NO_FATAL_FAILURE(importPath(rig));
    const QString apart = nextAlert();
    EXPECT_TRUE(apart.contains("3D_L0001.MP4, 3D_R0001.MP4 came in as 2D clips") && apart.contains("camera's mark") &&
                !apart.contains("not imported"))
        << apart.toStdString();
    ASSERT_TRUE(road::waitFor([&] { return ui()._sourceClipTable->rowCount() == 4; }))
        << ui()._sourceClipTable->rowCount() << " clips listed";
    for (int row : {2, 3})
        EXPECT_TRUE(ui()._sourceClipTable->cellWidget(row, 0)->findChild<QLabel*>("clipType")->text().contains("2D"))
            << row;
}

// A card that holds a link to "/" and one to a folder beside it, and thousands of empty files
// under the camera's names beside its one movie: the card is read with a progress sheet and a
// Cancel button while the window stays alive, nothing from outside the card comes in, and the
// files left out are summed up, every one of them behind Details.
TEST_F(ConversionRoad, ACardOfJunkWithALinkOutIsReadWithProgressAndSummedUp)
{
    constexpr int kJunk = 20000;
    const QString junkCard = roadFolder() + "/junk card";
    const QString clips = junkCard + "/DCIM/100ZORVI";
    ASSERT_NO_FATAL_FAILURE(shoot(clips + "/ZORV0001.MP4", 2, 0));
    ASSERT_NO_FATAL_FAILURE(shoot(roadFolder() + "/beside/100ZORVI/ZORV0001.MP4", 2, 10));
    for (int i = 2; i < 2 + kJunk; ++i) {
        QFile junk(clips + QStringLiteral("/ZORV%1.MP4").arg(i, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link("/", junkCard + "/DCIM/everything"));
    ASSERT_TRUE(QFile::link(roadFolder() + "/beside", junkCard + "/DCIM/beside"));

    step("start and import the card of junk: the sheet shows how far the reading is");
    ASSERT_NO_FATAL_FAILURE(startOnImportPage());
    ASSERT_NO_FATAL_FAILURE(importPath(junkCard));
    const auto sheet = [&] { return doc_->projectWindow().importFlow().filesReadSheet(); };
    // Looked at first, then counted.
    ASSERT_TRUE(road::waitFor([&] { return sheet() && sheet()->isVisible() && sheet()->progressMaximumValue() > 0; }))
        << "no progress while the card is read";
    EXPECT_EQ(sheet()->progressMaximumValue(), kJunk + 1.0);
    EXPECT_TRUE(sheet()->cancelButton()->isVisible());
    // The window answers while the card is read: the sheet moves on.
    ASSERT_TRUE(road::waitFor([&] { return !sheet()->isVisible() || sheet()->progressValue() > 0; }));
    road::grab(sheet()->windowHandle()).save(root() + "/conversion-reading.png");

    step("the card's movie comes in, nothing from outside it, and the refusals are summed up");
    const QString refused = nextAlert();
    EXPECT_FALSE(sheet()->isVisible());
    EXPECT_EQ(ui()._sourceClipTable->rowCount(), 1);
    EXPECT_EQ(doc_->bins().sourceItems().size(), 1u);
    if (!doc_->bins().sourceItems().empty())
        EXPECT_TRUE(QString::fromStdString(*doc_->bins().sourceItems()[0]->rightPathAtIndex(0)).startsWith(junkCard));
    const QString headline = QStringLiteral("%1 files were not imported.").arg(kJunk);
    EXPECT_TRUE(refused.startsWith(headline + "\n" + QString::number(kJunk) + " files: the file is empty"))
        << refused.left(400).toStdString();
    const qsizetype details = refused.indexOf(road::kDetailsMark);
    ASSERT_GT(details, 0) << "no Details: " << refused.left(400).toStdString();
    EXPECT_EQ(refused.left(details).count('\n'), 2) << "the summary is not short: " << refused.left(details).toStdString();
    EXPECT_TRUE(refused.mid(details).contains(clips + "/ZORV00002.MP4: the file is empty"));
    EXPECT_EQ(refused.mid(details).count('\n'), kJunk + 1);  // the mark's two, and one between each two files
    EXPECT_FALSE(refused.contains("/proc/")) << "files from outside the card were looked at";
    EXPECT_FALSE(refused.contains("beside")) << "files from outside the card were looked at";

    step("the same card again, cancelled while it is read: nothing more comes in and nothing is said");
    ASSERT_NO_FATAL_FAILURE(importPath(junkCard));
    ASSERT_TRUE(road::waitFor([&] { return sheet() && sheet()->isVisible(); }));
    ASSERT_NO_FATAL_FAILURE(click(sheet()->cancelButton()));
    ASSERT_TRUE(road::waitFor([&] { return !sheet()->isVisible(); }));
    EXPECT_LT(sheet()->progressValue(), kJunk + 1.0);
    QTest::qWait(500);
    EXPECT_TRUE(alerts_.take().isEmpty());
    EXPECT_EQ(ui()._sourceClipTable->rowCount(), 1);
}

}  // namespace
