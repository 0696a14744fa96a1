#include "app/document/tests/support/EditRoomChoices.h"
#include "app/document/tests/support/DocumentFixture.h"

#include "app/corrections/panels/expandablePanel.h"
#include "libs/corrections/testing/CorrectionsTestSupport.h"
#include "app/document/BinTableModel.h"
#include "app/document/ZQSController.h"
#include "app/import/ImportChooser.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/FittingText.h"
#include "app/uikit/SourceMissingController.h"
#include "app/uikit/StudioApplication.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "ui_ZQSProjectDocument.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScrollBar>
#include <QMenu>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace qb::document;

// Failures show texts, not code units.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qb::document {
void PrintTo(const CellTextRun& r, std::ostream* os)
{
    *os << "{" << r.start << ", " << r.length << ", " << r.face.toStdString() << " " << r.points << " pt, alpha "
        << r.alpha << (r.paragraph ? ", paragraph}" : "}");
}
}  // namespace qb::document

namespace {


const QString kLight = "PFDinTextPro-Light", kRegular = "PFDinTextPro-Regular", kMedium = "PFDinTextPro-Medium";

// The characters a run covers.
QString covered(const CellText& cell, const CellTextRun& run) { return cell.text.mid(run.start, run.length); }

}  // namespace

// ---- The model, without a window

TEST(BinTableModel, RowCountsByTableAndEditedItem) {
    struct Case {
        BinTable table;
        std::optional<unsigned> edited;
        std::size_t rows;
    };
    const Case cases[] = {
        {BinTable::SourceBin, std::nullopt, 3},
        {BinTable::EditBin, std::nullopt, 4},
        {BinTable::ConversionList, std::nullopt, 5},
        {BinTable::ClipSettings, 1024u, 6},
        {BinTable::ClipSettings, 11u, 6},
        {BinTable::ClipSettings, 12u, 6},
        {BinTable::ClipSettings, 15u, 6},
        {BinTable::ClipSettings, 10u, 0},  // a plain video clip has no panels of its own
        {BinTable::ClipSettings, 13u, 0},
        {BinTable::ClipSettings, std::nullopt, 0},
        {BinTable::ThreeD, std::nullopt, 1},
        {BinTable::Other, 1024u, 0},
    };
    for (const Case& c : cases) {
        const BinTableCounts counts{3, 4, 5, 6, c.edited};
        EXPECT_EQ(rowCount(c.table, counts), c.rows) << int(c.table) << " type " << c.edited.value_or(0);
    }
    EXPECT_EQ(rowCount(BinTable::ThreeD, BinTableCounts{}), 0u);
}

TEST(BinTableModel, RowHeights) {
    const BinTableCounts codec{1, 1, 1, 2, 1024u};
    const auto heights = [](std::size_t row) -> std::optional<double> {
        if (row == 0) return 212.0;
        return std::nullopt;  // the second panel is missing
    };
    EXPECT_EQ(rowHeight(BinTable::ClipSettings, 0, codec, heights, std::nullopt), 212.0);
    EXPECT_EQ(rowHeight(BinTable::ClipSettings, 1, codec, heights, std::nullopt), kBinRowHeight);
    EXPECT_EQ(rowHeight(BinTable::ClipSettings, 2, codec, heights, std::nullopt), kSpareSettingsRowHeight);
    BinTableCounts video = codec;
    video.editedType = 10u;
    EXPECT_EQ(rowHeight(BinTable::ClipSettings, 0, video, heights, std::nullopt), kBinRowHeight);
    EXPECT_EQ(rowHeight(BinTable::ThreeD, 0, codec, heights, 140.0), 140.0);
    EXPECT_EQ(rowHeight(BinTable::ThreeD, 0, codec, heights, std::nullopt), kBinRowHeight);
    for (BinTable bin : {BinTable::SourceBin, BinTable::EditBin, BinTable::ConversionList})
        EXPECT_EQ(rowHeight(bin, 7, codec, heights, 140.0), 90.0);
}

TEST(BinTableModel, SelectionAndMenusPerTable) {
    struct Case {
        BinTable table;
        bool selectable, menu;
    };
    const Case cases[] = {
        {BinTable::SourceBin, true, true},       {BinTable::EditBin, true, true},
        {BinTable::ConversionList, true, false}, {BinTable::ClipSettings, false, false},
        {BinTable::ThreeD, false, false},        {BinTable::Other, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mayBeSelected(c.table, 0, 1), c.selectable) << int(c.table);
        EXPECT_EQ(offersImportMenu(c.table), c.menu) << int(c.table);
        // A row the list lacks is refused everywhere.
        EXPECT_FALSE(mayBeSelected(c.table, 1, 1)) << int(c.table);
    }
    EXPECT_EQ(rowsInRange({4, 1, 9, 1, 0}, 5), (std::vector<std::size_t>{0, 1, 4}));
}

TEST(BinTableModel, SourceClipDescriptions) {
    // Name, blank line, details: the name bright, the details dimmed.
    const CellText split = sourceClipCellText("GOPR0001\n\n1920 x 1080\n29.97 fps");
    EXPECT_EQ(split.text, "\nGOPR0001\n\n1920 x 1080\n29.97 fps");
    ASSERT_EQ(split.runs.size(), 3u);
    EXPECT_EQ(split.runs[0], (CellTextRun{0, 1, kLight, 6, 1.0, true}));
    EXPECT_EQ(covered(split, split.runs[1]), "GOPR0001");
    EXPECT_EQ(split.runs[1].face, kRegular);
    EXPECT_EQ(split.runs[1].points, 12);
    EXPECT_TRUE(split.runs[1].paragraph);
    EXPECT_EQ(covered(split, split.runs[2]), "\n1920 x 1080\n29.97 fps");
    EXPECT_EQ(split.runs[2].face, kMedium);
    EXPECT_EQ(split.runs[2].points, 10);
    EXPECT_EQ(split.runs[2].alpha, 0.49);
    EXPECT_FALSE(split.runs[2].paragraph);

    // No blank line: everything after the 6 pt line in the 12 pt face.
    const CellText whole = sourceClipCellText("GOPR0002\n1280 x 720");
    ASSERT_EQ(whole.runs.size(), 2u);
    EXPECT_EQ(covered(whole, whole.runs[1]), "GOPR0002\n1280 x 720");
    EXPECT_EQ(whole.runs[1].face, kRegular);

    // Degenerate descriptions give runs inside the text only.
    for (const QString& d : {QString(), QString("\n\n"), QString("\n\nonly details"), QString("name\n\n")}) {
        const CellText cell = sourceClipCellText(d);
        for (const CellTextRun& run : cell.runs) {
            EXPECT_GT(run.length, 0) << d.toStdString();
            EXPECT_LE(run.start + run.length, cell.text.size()) << d.toStdString();
        }
    }
}

TEST(BinTableModel, EditBinDescriptions) {
    // A codec clip: its file name bright, then after two empty lines its size and rate dimmed.
    const auto clip = editBinCellText({1024, "/movies/day/clip.mov", 0, 1920, 1080, 30000, 1001});
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text, "\nclip.mov\n\n\n1920 x 1080\n29.97 fps");
    ASSERT_EQ(clip->runs.size(), 3u);
    EXPECT_EQ(covered(*clip, clip->runs[1]), "clip.mov");
    EXPECT_EQ(clip->runs[1].points, 12);
    EXPECT_TRUE(covered(*clip, clip->runs[2]).endsWith("\n1920 x 1080\n29.97 fps"));
    EXPECT_EQ(clip->runs[2].points, 10);
    EXPECT_EQ(clip->runs[2].alpha, 0.49);

    const auto audio = editBinCellText({15, "/music/song.wav", 48000, 0, 0, 0, 0});
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->text, "\nsong.wav\n\n\n48000 Hz");
    EXPECT_EQ(covered(*audio, audio->runs[1]), "song.wav");

    for (unsigned title : {11u, 12u}) {
        const auto cell = editBinCellText({title, "ignored", 0, 0, 0, 0, 0});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->text, "Title");
        EXPECT_EQ(cell->runs, (std::vector<CellTextRun>{{0, 5, kRegular, 12, 1.0, false}}));
    }

    // No name: the whole rest bright. A rate of 0 is unknown, not "inf fps".
    const auto unnamed = editBinCellText({1024, "", 0, 640, 480, 30, 0});
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->text, "\n\n\n\n640 x 480");
    ASSERT_EQ(unnamed->runs.size(), 2u);
    EXPECT_EQ(unnamed->runs[1], (CellTextRun{1, 12, kRegular, 12, 1.0, true}));

    for (unsigned other : {10u, 13u, 14u, 16u, 17u}) EXPECT_FALSE(editBinCellText({other, "x.mov"})) << other;
}

TEST(BinTableModel, MissingSourceIsAskedEveryOtherClick) {
    MissingSourceGate gate;
    int asked = 0;
    const auto keep = [&] { ++asked; return 1; };
    using A = MissingSourceGate::Answer;
    EXPECT_EQ(gate.answer(true, keep), A::Select);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(gate.answer(false, keep), A::KeepUnselected);  // asked, kept
    EXPECT_EQ(gate.answer(false, keep), A::KeepUnselected);  // the same click again: silent
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(gate.answer(false, keep), A::KeepUnselected);  // a third click asks again
    EXPECT_EQ(asked, 2);
    MissingSourceGate removing;
    EXPECT_EQ(removing.answer(false, [] { return 0; }), A::Remove);
    EXPECT_FALSE(removing.displayed());
}

TEST(BinTableModel, ImportPageSelectionEffects) {
    // One source row: the panel gets a new job for it; the queue's selection goes.
    ImportSelection source{BinTable::SourceBin, {1}, {}, 3, 2, {0, 2}};
    ImportSelectionEffect e = importSelectionEffect(source);
    EXPECT_TRUE(e.removeFromList);
    EXPECT_EQ(e.advancedButton, true);
    EXPECT_EQ(e.addToConvert, true);
    EXPECT_TRUE(e.deselectConversionList);
    EXPECT_TRUE(e.playControl);
    EXPECT_FALSE(e.removeFromWorkList);
    EXPECT_EQ(e.newJobFromSourceRow, 1u);
    EXPECT_TRUE(e.clearList);
    EXPECT_TRUE(e.clearWorkList);

    // Two source rows: buttons as for one, but no job for the panel.
    source.sourceRows = {0, 2};
    EXPECT_FALSE(importSelectionEffect(source).newJobFromSourceRow);

    // Jobs: the title follows whether a selected one converts.
    struct JobCase {
        std::vector<std::size_t> rows;
        const char* title;
        bool advanced, single;
    };
    const JobCase jobs[] = {
        {{0}, kRemoveClipTitle, true, true},
        {{1}, kStopConversionTitle, false, true},
        {{0, 1}, kStopConversionTitle, false, false},
        {{0, 2}, kRemoveClipTitle, true, false},
    };
    for (const JobCase& c : jobs) {
        const ImportSelectionEffect j = importSelectionEffect({BinTable::ConversionList, {}, c.rows, 1, 3, {0, 1, 3}});
        EXPECT_EQ(j.removeFromWorkListTitle, QString(c.title)) << c.rows.size();
        EXPECT_EQ(j.advancedButton, c.advanced);
        EXPECT_EQ(j.fileName, c.advanced);
        EXPECT_EQ(j.singleJob, c.single);
        EXPECT_EQ(j.clipDetails, c.single);
        EXPECT_EQ(j.jobRow, c.rows.front());
        EXPECT_TRUE(j.deselectSourceBin);
        EXPECT_TRUE(j.removeFromWorkList);
        EXPECT_FALSE(j.removeFromList);
        EXPECT_EQ(j.addToConvert, false);
    }

    // Nothing selected anywhere: buttons off, the queue button back to its first title.
    e = importSelectionEffect({BinTable::ConversionList, {}, {}, 0, 0, {}});
    EXPECT_EQ(e.advancedButton, false);
    EXPECT_EQ(e.removeFromWorkListTitle, QString(kRemoveClipTitle));
    EXPECT_TRUE(e.showDestinationFolder);
    EXPECT_TRUE(e.clearJobDetails);
    EXPECT_FALSE(e.clearList);
    EXPECT_FALSE(e.playControl);
    // A change elsewhere leaves the advanced button alone.
    EXPECT_FALSE(importSelectionEffect({BinTable::Other, {}, {}, 1, 1, {0}}).advancedButton);

    // Rows the lists lack count as not selected.
    e = importSelectionEffect({BinTable::ConversionList, {}, {5}, 0, 2, {0, 1}});
    EXPECT_FALSE(e.jobRow);
    EXPECT_FALSE(e.removeFromWorkList);
    EXPECT_FALSE(importSelectionEffect({BinTable::SourceBin, {3}, {}, 3, 0, {}}).newJobFromSourceRow);
}

TEST(BinTableModel, EditRoomSelectionEffects) {
    using Edit = EditRoomSelectionEffect::Edit;
    struct Case {
        BinTable table;
        std::vector<std::size_t> rows;
        Edit edit;
        bool remove, exportButton;
    };
    const Case cases[] = {
        {BinTable::EditBin, {2}, Edit::EditRow, true, true},
        {BinTable::EditBin, {0, 2}, Edit::Keep, true, true},   // two rows: the edited item stays
        {BinTable::EditBin, {}, Edit::StopEditing, false, true},
        {BinTable::EditBin, {7}, Edit::StopEditing, false, true},  // out of range: nothing selected
        {BinTable::ClipSettings, {0}, Edit::Keep, false, false},
    };
    for (const Case& c : cases) {
        const EditRoomSelectionEffect e = editRoomSelectionEffect({c.table, c.rows, 3, true});
        EXPECT_EQ(e.edit, c.edit) << c.rows.size();
        EXPECT_EQ(e.removeFromList, c.remove);
        EXPECT_EQ(e.showExportButton, c.exportButton);
        EXPECT_TRUE(e.clearList);
        if (e.edit == Edit::EditRow) {
            EXPECT_EQ(e.row, c.rows.front());
        }
    }
    EXPECT_FALSE(editRoomSelectionEffect({BinTable::EditBin, {}, 0, false}).clearList);
}

// ---- The window's tables, offscreen

namespace {

// The document's shared state the tests set as a real window would have: the page shown, the
// item being edited, the edited flag.
using CodecClip = QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD;

class BinTablesTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // A moved source is not looked for: the panel's preview stays empty.
        qb::setFileChooser([](const qb::FileChoice&) { return std::optional<std::string>(); });
        document = std::make_unique<ZQSController>();
        ui = document->ui();
        destination = root.path().toStdString() + "/out";
        std::filesystem::create_directories(destination);
    }
    void TearDown() override
    {
        qb::document::ProjectBins::setSourceMissingQuestion({});
        qb::setFileChooser({});
        document.reset();
        DocumentFixture::TearDown();
    }

    // An import clip of `name`.MP4 in the test's folder (a file there unless told otherwise).
    std::shared_ptr<qb::ZQSImportItem> importClip(const std::string& name, bool fileThere = true)
    {
        const std::string source = root.path().toStdString() + "/" + name + ".MP4";
        if (fileThere) std::ofstream(source) << "clip";
        auto clip = std::make_shared<qb::ZQSImportItem>();
        clip->setGroup(qb::group::kMono, qb::kSourceMovieFile, {source});
        clip->setMovies({}, {}, std::nullopt, {qb::Value(qb::Dictionary{})}, 300, 1920, 1080, 30, false, 1001, 2);
        clip->setInPoint(0);
        clip->setOutPoint(300);
        return clip;
    }
    std::shared_ptr<qb::ZQSConvertItem> queueJob(const std::string& name, std::int32_t status, bool fileThere = true)
    {
        auto job = std::make_shared<qb::ZQSConvertItem>(*importClip(name, fileThere));
        job->setDestinationFolder(destination);
        job->setDestination(name);
        job->setStatus(status);
        document->projectWindow().conversion().appendConversionRow(job);
        return job;
    }
    // An edit-bin clip of a small codec movie.
    std::shared_ptr<CodecClip> codecClip(const std::string& name)
    {
        ctest::ClipSpec spec;
        const std::string path = (root.path() + "/" + QString::fromStdString(name)).toStdString();
        EXPECT_TRUE(ctest::writeClip(path, spec));
        QBMediaPlayerPlayListEntryVisual* v =
            storyboard_test::Video::CreateFromFileInfo(path, storyboard_test::movie(spec.frames), true, nullptr);
        QBObjCMediaPlayerPlayListEntryVisual entry(&v);
        return CodecClip::CreateFromSourceBinAssetVideo(&entry, nullptr, mainThread);
    }
    static void select(QTableWidget* table, std::initializer_list<int> rows)
    {
        table->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static QString described(QTableWidget* table, int row)
    {
        const auto* label = qobject_cast<QLabel*>(table->cellWidget(row, 1));
        return label ? qb::styledText(label).text : QStringLiteral("<none>");
    }
    void clickRow(QTableWidget* table, int row)
    {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
    }

    std::unique_ptr<ZQSController> document;
    Ui::ZQSProjectDocument* ui = nullptr;
    std::string destination;
};

}  // namespace

TEST_F(BinTablesTest, BinRowsShowTheirDescriptionsNinetyPointsHighWithTheImportMenu)
{
    document->bins().addSourceClip(importClip("GOPR0001"));
    const auto codec = codecClip("clip.mov");
    document->bins().addClip(codec);
    document->bins().addClip(bintest::plainClip("/clips/plain.mov"));
    queueJob("job", qb::jobstatus::kWaiting);
    pump();

    EXPECT_EQ(described(ui->_sourceClipTable, 0), "\nGOPR0001.MP4\n\n\n\n1920 x 1080\n30.00 fps");
    // The clip's entry was made at 1920 x 1080 and 25 frames a second.
    EXPECT_EQ(described(ui->_qbMovClipTable, 0), "\nclip.mov\n\n\n1920 x 1080\n25.00 fps");
    EXPECT_EQ(described(ui->_qbMovClipTable, 1), "") << "a plain movie has no description";
    // The name is bright, the details dimmed, as the model says.
    const qb::StyledText shown = qb::styledText(ui->_qbMovClipTable->cellWidget(0, 1));
    EXPECT_EQ(shown.formatAt(1).foreground().color().alphaF(), 1.0f);
    EXPECT_NEAR(shown.formatAt(14).foreground().color().alphaF(), 0.49, 0.01);

    for (QTableWidget* table : {ui->_sourceClipTable, ui->_qbMovClipTable, ui->_conversionTable})
        for (int row = 0; row < table->rowCount(); ++row) EXPECT_EQ(table->rowHeight(row), 90) << row;
    EXPECT_EQ(document->bins().editBinCells()[1]->view()->menuForEvent(), document->bins().rowMenu());
    EXPECT_EQ(document->bins().tableMenu(ui->_qbMovClipTable), document->bins().rowMenu());
    EXPECT_EQ(document->bins().tableMenu(ui->_conversionTable), nullptr);
    // Rows the lists lack have nothing to show and cannot be selected.
    EXPECT_FALSE(document->bins().tableDescription(ui->_qbMovClipTable, 2));
    EXPECT_FALSE(document->bins().tableShouldSelectRow(ui->_qbMovClipTable, 2));
    EXPECT_FALSE(document->bins().tableShouldSelectRow(ui->_videoSettingsTable, 0));
}

// A bin's description fills the bin, however wide its splitter leaves it: a line that does not fit
// is cut in its middle with an ellipsis, keeping the end that tells camera clips apart, and the
// row tells the whole in its tool tip.
TEST_F(BinTablesTest, ADescriptionFillsItsBinAndCutsWhatDoesNotFit)
{
    document->bins().addSourceClip(importClip("ZORV0001_taken_on_the_long_ridge_walk"));
    QTableWidget* bin = ui->_sourceClipTable;
    document->window()->show();
    pump();
    auto* label = qobject_cast<QLabel*>(bin->cellWidget(0, 1));
    ASSERT_TRUE(label);
    const QString name = QStringLiteral("ZORV0001_taken_on_the_long_ridge_walk.MP4");
    const QFont nameFont = qb::styledText(label).formatAt(1).font();

    bin->setFixedWidth(bin->columnWidth(0) + 120);
    pump();
    EXPECT_EQ(bin->horizontalScrollBar()->maximum(), 0) << "no scrolling sideways";
    EXPECT_LE(label->geometry().right(), bin->viewport()->width());
    const QString nameShown = qb::fittedLabelText(label).split(QLatin1Char('\n')).value(1);
    const qsizetype dots = nameShown.indexOf(QChar(0x2026));
    ASSERT_GT(dots, 0) << nameShown.toStdString();
    EXPECT_TRUE(name.startsWith(nameShown.left(dots))) << nameShown.toStdString();
    const QString end = nameShown.mid(dots + 1);
    EXPECT_TRUE(end.endsWith(QStringLiteral(".MP4")) && name.endsWith(end)) << nameShown.toStdString();
    EXPECT_LE(QFontMetrics(nameFont).horizontalAdvance(nameShown), label->contentsRect().width());
    const QPoint over = label->geometry().center();
    QHelpEvent ask(QEvent::ToolTip, over, bin->viewport()->mapToGlobal(over));
    QCoreApplication::sendEvent(bin->viewport(), &ask);
    EXPECT_TRUE(QToolTip::text().contains(name)) << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("1920 x 1080")));
    QToolTip::hideText();

    bin->setFixedWidth(bin->columnWidth(0) + QFontMetrics(nameFont).horizontalAdvance(name) + 40);
    pump();
    EXPECT_EQ(qb::fittedLabelText(label), qb::styledText(label).text) << "room enough: shown whole";
    EXPECT_TRUE(qb::cutLabelToolTip(label).isEmpty());
}

TEST_F(BinTablesTest, AClipWhoseFileIsGoneIsAskedAboutOnEveryOtherClickAndRemovedOnRequest)
{
    document->bins().addSourceClip(importClip("GONE", false));
    document->window()->show();
    pump();
    std::vector<QString> asked;
    int answer = qb::SourceMissingController::kOKIgnoreTag;
    qb::document::ProjectBins::setSourceMissingQuestion([&](const QString& name) {
        asked.push_back(name);
        return answer;
    });
    QTableWidget* table = ui->_sourceClipTable;
    clickRow(table, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].endsWith("GONE.MP4"));
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    clickRow(table, 0);
    EXPECT_EQ(asked.size(), 1u) << "the same click is not asked twice";
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    clickRow(table, 0);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(table->rowCount(), 1);

    answer = qb::SourceMissingController::kRemoveFileTag;
    clickRow(table, 0);
    EXPECT_EQ(asked.size(), 2u) << "silent after a kept answer";
    document->setDocumentModified(false);
    clickRow(table, 0);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(document->bins().sourceItems().empty());
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(BinTablesTest, ImportPageSelectionSetsTheButtonsAndThePanelsJob)
{
    document->bins().addSourceClip(importClip("A"));
    document->bins().addSourceClip(importClip("B"));
    const auto waiting = queueJob("W", qb::jobstatus::kWaiting);
    const auto converting = queueJob("C", qb::jobstatus::kWaiting);
    converting->setStatus(qb::jobstatus::kConverting);
    pump();

    // One import row: a job of the panel's own, not one of the queue's.
    select(ui->_conversionTable, {0});
    select(ui->_sourceClipTable, {1});
    EXPECT_TRUE(ui->_conversionTable->selectionModel()->selectedRows().isEmpty());
    for (QWidget* w : std::initializer_list<QWidget*>{ui->_addToConvert, ui->_removeFromList, ui->_advancedButton,
                                                      ui->_fileName, ui->_rotateFlip, ui->_clearList, ui->_clearWorkList})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(ui->_removeFromWorkList->isEnabled());
    const auto panelJob = document->projectWindow().importPanel().currentSourceItem();
    ASSERT_TRUE(panelJob);
    EXPECT_EQ(panelJob->status(), qb::jobstatus::kNew);
    EXPECT_EQ(panelJob->sourceItem()->paths(), document->bins().sourceItems()[1]->paths());
    EXPECT_EQ(ui->_fileName->text().toStdString(), std::filesystem::path(panelJob->destinationPath()).stem().string());

    // A waiting job alone: it is the panel's job, with its details.
    select(ui->_conversionTable, {0});
    EXPECT_TRUE(ui->_sourceClipTable->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(document->projectWindow().importPanel().currentSourceItem(), waiting);
    EXPECT_EQ(ui->_fileName->text(), "W") << "the panel shows the job";
    EXPECT_EQ(ui->_removeFromWorkList->text(), "REMOVE CLIP");
    EXPECT_TRUE(ui->_clipDetails->isEnabled());
    EXPECT_TRUE(ui->_advancedButton->isEnabled());
    EXPECT_FALSE(ui->_addToConvert->isEnabled());
    EXPECT_FALSE(ui->_removeFromList->isEnabled());

    // With a converting job among the selection the button stops it.
    select(ui->_conversionTable, {0, 1});
    EXPECT_EQ(ui->_removeFromWorkList->text(), "STOP CONVERSION");
    EXPECT_FALSE(ui->_advancedButton->isEnabled());
    EXPECT_FALSE(ui->_fileName->isEnabled());
    EXPECT_FALSE(ui->_clipDetails->isEnabled());
    EXPECT_TRUE(ui->_removeFromWorkList->isEnabled());
    EXPECT_EQ(document->projectWindow().importPanel().currentSourceItem(), waiting);

    // Nothing selected: no job in the panel, the button back to its first title.
    ui->_conversionTable->clearSelection();
    EXPECT_FALSE(document->projectWindow().importPanel().currentSourceItem());
    EXPECT_EQ(ui->_removeFromWorkList->text(), "REMOVE CLIP");
    EXPECT_FALSE(ui->_advancedButton->isEnabled());
    EXPECT_FALSE(ui->_removeFromWorkList->isEnabled());
    EXPECT_EQ(ui->_destinationPath->toolTip(), document->projectWindow().importPanel().convertDestinationFolder());
    EXPECT_EQ(converting->status(), qb::jobstatus::kConverting);

    // A row the queue lacks selects no job.
    ui->_conversionTable->insertRow(2);
    select(ui->_conversionTable, {2});
    EXPECT_FALSE(document->projectWindow().importPanel().currentSourceItem());
    EXPECT_FALSE(ui->_removeFromWorkList->isEnabled());
}

// The import page from the keyboard alone: the arrows walk the clips and Tab leaves the list with
// the clip chosen as it was; Tab then walks the page as it reads, each control once, through Add
// to Convert to the conversion list and Convert. Return on the chosen clip queues it as Add to
// Convert does, and the menu key opens a row's menu as a right click does.
TEST_F(BinTablesTest, TheImportPageIsWorkedFromTheKeyboard)
{
    QSettings().setValue(QLatin1String(ZQSController::kSeenImportTutorialKey), true);
    document->windowControllerDidLoadNib();
    for (const char* name : {"A", "B", "C"}) document->bins().addSourceClip(importClip(name));
    QWidget* window = document->window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    pump();
    QTableWidget* bin = ui->_sourceClipTable;
    const auto chosen = [](QTableWidget* list) {
        std::vector<int> rows;
        for (const QModelIndex& index : list->selectionModel()->selectedRows()) rows.push_back(index.row());
        return rows;
    };

    // From Import, back to the list: the first arrow chooses the first clip, the next one goes on.
    ui->_importFile->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui->_importFile, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), bin);
    QTest::keyClick(bin, Qt::Key_Down);
    ASSERT_EQ(chosen(bin), std::vector<int>{0}) << "the first arrow passes the first clip";
    QTest::keyClick(bin, Qt::Key_Down);
    ASSERT_EQ(chosen(bin), std::vector<int>{1}) << "the arrows do not walk the clips";
    QTest::keyClick(bin, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ui->_importFile) << "Tab stays in the list";
    EXPECT_EQ(chosen(bin), std::vector<int>{1}) << "Tab changed the clip chosen";

    bin->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bin, Qt::Key_Return);
    ASSERT_EQ(ui->_conversionTable->rowCount(), 1) << "Return does not queue the chosen clip";

    // Tab from the list to Convert: the page's controls in the order it reads, none twice.
    bin->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> walk{bin};
    for (int i = 0; i < 60 && walk.back() != ui->_doConversions; ++i) {
        QTest::keyClick(walk.back(), Qt::Key_Tab);
        walk.push_back(QApplication::focusWidget());
    }
    std::string names;
    for (QWidget* w : walk) names += (w ? w->objectName().toStdString() : std::string("nothing")) + " > ";
    ASSERT_EQ(walk.back(), ui->_doConversions) << "Tab never reaches Convert: " << names;
    const std::vector<QWidget*> inOrder{bin,          ui->_importFile,   ui->_movieView,       ui->_playPause,
                                        ui->_fileName, ui->_addToConvert, ui->_conversionTable, ui->_doConversions};
    auto at = walk.begin();
    for (QWidget* w : inOrder) {
        at = std::find(at, walk.end(), w);
        ASSERT_NE(at, walk.end()) << w->objectName().toStdString() << " out of order or passed by: " << names;
    }
    std::vector<QWidget*> sorted = walk;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a stop came twice: " << names;

    // The menu key: the chosen row's menu, where a right click opens it.
    QTableWidget* queue = ui->_conversionTable;
    select(queue, {0});
    queue->setFocus(Qt::TabFocusReason);
    QTest::keyClick(queue, Qt::Key_Menu);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << "the menu key opens no menu";
    EXPECT_EQ(menu->objectName(), "_conversionTableMenu");
    menu->close();
}

// An OFFLINE job looked at stays offline, files back or not: Convert, which the selection offers,
// is what tries it again.
TEST_F(BinTablesTest, AnOfflineJobSelectedStaysOfflineAndConvertIsOffered)
{
    const auto back = queueJob("BACK", qb::ZQSWorkQueueThumbnail::Offline);
    const auto gone = queueJob("GONE", qb::ZQSWorkQueueThumbnail::Offline, false);
    pump();
    ui->_doConversions->setEnabled(false);
    select(ui->_conversionTable, {0});
    EXPECT_EQ(back->status(), qb::ZQSWorkQueueThumbnail::Offline);
    EXPECT_EQ(QTextDocumentFragment::fromHtml(document->projectWindow().conversion().conversionCell(0)->statusLabel()->text())
                  .toPlainText(),
              "OFFLINE");
    EXPECT_TRUE(ui->_doConversions->isEnabled());
    select(ui->_conversionTable, {1});
    EXPECT_EQ(gone->status(), qb::ZQSWorkQueueThumbnail::Offline);
}

// The edit bin reached by Tab with no clip chosen: the first arrow chooses its first clip, as in
// the import page's lists, rather than the one after it.
TEST_F(BinTablesTest, TheEditBinsFirstArrowChoosesItsFirstClip)
{
    document->bins().addClip(codecClip("A.mov"));
    document->bins().addClip(codecClip("B.mov"));
    pump();
    document->projectWindow().openPage(Page::EditRoom);
    QWidget* window = document->window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTableWidget* bin = ui->_qbMovClipTable;
    bin->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bin->hasFocus());
    QTest::keyClick(bin, Qt::Key_Down);
    const QModelIndexList chosen = bin->selectionModel()->selectedRows();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.front().row(), 0) << "the first arrow passes the first clip";
}

TEST_F(BinTablesTest, ASectionOpenedWhileAClipIsEditedShowsItsControlsAtOnce)
{
    QSettings().setValue(QStringLiteral("StudioWBExpandable"), QStringLiteral("NO"));
    document->loadSettingPanelArrays();
    document->bins().addClip(codecClip("A.mov"));
    pump();
    document->projectWindow().openPage(Page::EditRoom);
    document->window()->show();
    select(ui->_qbMovClipTable, {0});
    QTableWidget* settings = ui->_videoSettingsTable;
    const auto& panels = document->projectWindow().editRoom().videoPanels();
    const auto found = std::find_if(panels.begin(), panels.end(),
                                    [](const auto& p) { return p->nibName() == QStringLiteral("StudioWBExpandable"); });
    ASSERT_NE(found, panels.end());
    const auto& wb = *found;
    const int row = int(found - panels.begin());
    ASSERT_FALSE(wb->expanded());
    ASSERT_EQ(settings->rowHeight(row), 19);

    // The row's cell as the shown table lays it out (its grid line below).
    const auto cellHeight = [&] { return settings->visualRect(settings->model()->index(row, 0)).height(); };

    // Opened: the row grows to the whole section, and the section fills its cell.
    wb->showDetailButton()->click();
    pump();
    const int open = int(std::lround(wb->panelHeight()));
    ASSERT_GT(open, 19);
    EXPECT_EQ(settings->rowHeight(row), open);
    EXPECT_EQ(wb->view()->height(), cellHeight());
    auto* kelvin = wb->outlet<QWidget>("_kelvinSlider");
    ASSERT_TRUE(kelvin);
    EXPECT_TRUE(wb->view()->rect().contains(kelvin->geometry().translated(kelvin->parentWidget()->mapTo(wb->view(), QPoint()))));

    // Closed again: the title bar alone.
    wb->showDetailButton()->click();
    pump();
    EXPECT_EQ(settings->rowHeight(row), 19);
    EXPECT_EQ(wb->view()->height(), cellHeight());
}

TEST_F(BinTablesTest, PanelsInANarrowColumnScrollRatherThanSqueezeTheirRows)
{
    QSettings().setValue(QStringLiteral("StudioWBExpandable"), QStringLiteral("YES"));
    document->loadSettingPanelArrays();
    document->bins().addClip(codecClip("A.mov"));
    document->bins().addClip(codecClip("B.mov"));
    pump();
    document->projectWindow().openPage(Page::EditRoom);
    QTableWidget* settings = ui->_videoSettingsTable;
    settings->setFixedWidth(180);
    document->window()->show();
    const auto& panels = document->projectWindow().editRoom().videoPanels();
    const auto wb = std::find_if(panels.begin(), panels.end(),
                                 [](const auto& p) { return p->nibName() == QStringLiteral("StudioWBExpandable"); });
    ASSERT_NE(wb, panels.end());
    auto* kelvin = (*wb)->outlet<QWidget>("_kelvinSlider");
    ASSERT_TRUE(kelvin);
    const int sliderWidth = kelvin->width();

    // Each choice of a clip asks the panels for their views again, as laid out in the column.
    for (int row : {0, 1, 0}) {
        select(ui->_qbMovClipTable, {row});
        pump();
        EXPECT_EQ(kelvin->width(), sliderWidth) << "chosen row " << row;
        EXPECT_GE(settings->columnWidth(0), 300);
    }
}

TEST_F(BinTablesTest, EditRoomEditsTheOneSelectedClipAndKeepsItForTwo)
{
    document->loadSettingPanelArrays();
    const auto a = codecClip("A.mov"), b = codecClip("B.mov");
    document->bins().addClip(a);
    document->bins().addClip(b);
    pump();
    document->projectWindow().openPage(Page::EditRoom);
    QTableWidget* bin = ui->_qbMovClipTable;

    select(bin, {1});
    EXPECT_EQ(document->projectWindow().editRoom().editedItem(), b);
    EXPECT_EQ(document->currentMonitorState(), MonitorState::EditBinClip);
    EXPECT_TRUE(ui->_removeFromList->isEnabled());
    EXPECT_TRUE(ui->_clearList->isEnabled());
    // The settings table lists the clip's panels, each row as high as its panel.
    QTableWidget* settings = ui->_videoSettingsTable;
    const auto& panels = document->projectWindow().editRoom().videoPanels();
    ASSERT_FALSE(panels.empty());
    ASSERT_EQ(settings->rowCount(), int(panels.size()));
    for (std::size_t row = 0; row < panels.size(); ++row) {
        EXPECT_EQ(settings->rowHeight(int(row)), int(std::lround(panels[row]->panelHeight()))) << row;
        EXPECT_TRUE(settings->cellWidget(int(row), 0)->isAncestorOf(panels[row]->view())) << row;
    }
    EXPECT_EQ(settings->selectionMode(), QAbstractItemView::NoSelection);

    // A second row added: removable, but the edited clip and its panels stay.
    bin->selectionModel()->select(bin->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(document->projectWindow().editRoom().editedItem(), b);
    EXPECT_TRUE(ui->_removeFromList->isEnabled());
    EXPECT_EQ(settings->rowCount(), int(panels.size()));

    select(bin, {0});
    EXPECT_EQ(document->projectWindow().editRoom().editedItem(), a);

    // Emptied: nothing edited, the panels leave the table but live on.
    bin->clearSelection();
    EXPECT_FALSE(document->projectWindow().editRoom().editedItem());
    EXPECT_FALSE(ui->_removeFromList->isEnabled());
    EXPECT_EQ(settings->rowCount(), 0);
    ASSERT_TRUE(panels.front()->view());
    EXPECT_EQ(panels.front()->view()->parent(), nullptr);
}

// A chosen row shows it across the row in both bins: beside and under its description in the
// palette's highlight, and around its picture, which covers the row's own highlight (the edit bin
// at its first width shows nothing else), in a frame that stands out at least 3:1 from the bin's
// ground outside and from the picture inside. The rows not chosen show their picture to its edge.
TEST_F(BinTablesTest, ChosenRowsShowItOverTheirPicturesInBothBins)
{
    for (const char* name : {"ZORV0001", "ZORV0002", "ZORV0003"}) document->bins().addSourceClip(importClip(name));
    for (const char* name : {"A.mov", "B.mov", "C.mov"}) document->bins().addClip(codecClip(name));
    QWidget* window = document->window();
    window->resize(1366, 768);
    window->show();
    // In the studio's own look, as the program draws them.
    const std::unique_ptr<QStyle> look(qb::createStudioStyle());
    for (QTableWidget* bin : {ui->_sourceClipTable, ui->_qbMovClipTable}) {
        bin->setStyle(look.get());
        bin->setPalette(qb::studioPalette());
    }
    pump();
    // The contrast ratio of two colours, as the accessibility guidelines reckon it.
    const auto contrast = [](QRgb a, QRgb b) {
        const auto lum = [](QRgb c) {
            const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * lin(qRed(c) / 255.0) + 0.7152 * lin(qGreen(c) / 255.0) + 0.0722 * lin(qBlue(c) / 255.0);
        };
        const double x = lum(a), y = lum(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    struct Case {
        Page page;
        QTableWidget* bin;
    };
    for (const Case& c : {Case{Page::ImportAndConversion, ui->_sourceClipTable}, Case{Page::EditRoom, ui->_qbMovClipTable}}) {
        const std::string name = c.bin->objectName().toStdString();
        document->projectWindow().openPage(c.page);
        pump();
        select(c.bin, {0, 2});
        pump();
        const QRgb highlight = c.bin->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        const QImage shot = c.bin->viewport()->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const int description = int(c.bin->columnViewportPosition(1) * ratio) + 1;
        for (int row = 0; row < 3; ++row) {
            const int top = c.bin->rowViewportPosition(row);
            // The picture's left edge at mid-height, and the description's part of the row along
            // a line above its text.
            const auto at = [&](int x) { return shot.pixel(int(x * ratio), int((top + 45) * ratio)); };
            const QRgb ground = c.bin->palette().color(QPalette::Base).rgb();
            const bool pictureLit = contrast(at(1), ground) >= 3.0 &&
                                    std::max(contrast(at(1), at(12)), contrast(at(3), at(12))) >= 3.0;
            EXPECT_EQ(at(1) == at(12), row == 1) << name << ": row " << row << "'s picture edge";
            int lit = 0;
            for (int x = description; x < shot.width(); ++x) lit += shot.pixel(x, int((top + 3) * ratio)) == highlight;
            const bool chosen = row != 1;
            EXPECT_EQ(pictureLit, chosen) << name << ": row " << row << "'s picture";
            if (shot.width() - description > 20)
                EXPECT_EQ(lit > (shot.width() - description) * 9 / 10, chosen) << name << ": row " << row << "'s description";
        }
        c.bin->setStyle(nullptr);
    }
}
