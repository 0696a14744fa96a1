/*
 * Checks the rules behind the document's clip tables as plain functions: counts, selections and
 * clip data go in as values, and row counts, heights, styled cell text or a description of button
 * changes come out. Nothing here builds a document or a window, so a failure points at the rule
 * itself. The tests share no state and can run in any order; within the missing-source test the
 * order of calls matters, because the gate remembers its previous answer.
 */
#include "DocumentFixture.h"

#include "app/document/BinTableModel.h"

using namespace qb::document;

namespace qb::document {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in qb::document
// rather than in the unnamed namespace below. With it, a failed comparison of runs shows start,
// length, face and alpha instead of raw bytes.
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
    // An empty `edited` means that no item is being edited, which is different from an edited item
    // whose type has no panels; both give the settings table 0 rows.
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
        // The four counts differ on purpose: a table that read its neighbour's count would return
        // a wrong number, for example 4 instead of 3 for the source bin.
        const BinTableCounts counts{3, 4, 5, 6, c.edited};
        EXPECT_EQ(rowCount(c.table, counts), c.rows) << int(c.table) << " type " << c.edited.value_or(0);
    }
    // The same table had one row with the counts above and has none with default ones, so its
    // single row depends on the counts and is not a constant.
    EXPECT_EQ(rowCount(BinTable::ThreeD, BinTableCounts{}), 0u);
}

TEST(BinTableModel, RowHeights) {
    // The fourth count gives the edited clip two panels, rows 0 and 1. Row 2 below is therefore
    // the row after the last panel, which has a height of its own.
    const BinTableCounts codec{1, 1, 1, 2, 1024u};
    const auto heights = [](std::size_t row) -> std::optional<double> {
        if (row == 0) return 212.0;
        return std::nullopt;  // the second panel is missing
    };
    EXPECT_EQ(rowHeight(BinTable::ClipSettings, 0, codec, heights, std::nullopt), 212.0);
    EXPECT_EQ(rowHeight(BinTable::ClipSettings, 1, codec, heights, std::nullopt), kBinRowHeight);
    EXPECT_EQ(rowHeight(BinTable::ClipSettings, 2, codec, heights, std::nullopt), kSpareSettingsRowHeight);
    // The counts stay as they were and only the type changes to one without panels. The callback
    // would still offer 212 for row 0, but it must not be used, so the ordinary row height is
    // expected.
    BinTableCounts video = codec;
    video.editedType = 10u;
    EXPECT_EQ(rowHeight(BinTable::ClipSettings, 0, video, heights, std::nullopt), kBinRowHeight);
    // The last argument is the measured height for the 3D table; without it the row falls back to
    // the ordinary height. The loop below passes 140 to the bins as well and still expects 90, so
    // the value must not leak into other tables. Row 7 lies beyond their counts of 1, which shows
    // that the row plays no part there.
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
    // The result is sorted, free of duplicates and cut to the list's length: of 4, 1, 9, 1, 0 with
    // five rows, 9 is dropped, the second 1 disappears, and 4 stays as the last valid row.
    EXPECT_EQ(rowsInRange({4, 1, 9, 1, 0}, 5), (std::vector<std::size_t>{0, 1, 4}));
}

TEST(BinTableModel, SourceClipDescriptions) {
    // Name, blank line, details: the name bright, the details dimmed.
    const CellText split = sourceClipCellText("GOPR0001\n\n1920 x 1080\n29.97 fps");
    // A line break is put in front of the description and becomes the 6 pt run, so offsets in the
    // cell are one higher than in the description.
    EXPECT_EQ(split.text, "\nGOPR0001\n\n1920 x 1080\n29.97 fps");
    ASSERT_EQ(split.runs.size(), 3u);
    EXPECT_EQ(split.runs[0], (CellTextRun{0, 1, kLight, 6, 1.0, true}));
    EXPECT_EQ(covered(split, split.runs[1]), "GOPR0001");
    EXPECT_EQ(split.runs[1].face, kRegular);
    EXPECT_EQ(split.runs[1].points, 12);
    EXPECT_TRUE(split.runs[1].paragraph);
    // The name fills positions 1 to 8, the break at 9 belongs to no run, and the dimmed run starts
    // at 10 with the second break of the blank line.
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
            // A part that is missing must give no run at all, not one of length 0, and a run may
            // not reach past the end of the text.
            EXPECT_GT(run.length, 0) << d.toStdString();
            EXPECT_LE(run.start + run.length, cell.text.size()) << d.toStdString();
        }
    }
}

TEST(BinTableModel, EditBinDescriptions) {
    // A codec clip: its file name bright, then after two empty lines its size and rate dimmed.
    const auto clip = editBinCellText({1024, "/movies/day/clip.mov", 0, 1920, 1080, 30000, 1001});
    ASSERT_TRUE(clip);
    // The path is cut to its file name, and the rate is the quotient of the last two fields: 30000
    // / 1001 is shown as 29.97.
    EXPECT_EQ(clip->text, "\nclip.mov\n\n\n1920 x 1080\n29.97 fps");
    ASSERT_EQ(clip->runs.size(), 3u);
    EXPECT_EQ(covered(*clip, clip->runs[1]), "clip.mov");
    EXPECT_EQ(clip->runs[1].points, 12);
    EXPECT_TRUE(covered(*clip, clip->runs[2]).endsWith("\n1920 x 1080\n29.97 fps"));
    EXPECT_EQ(clip->runs[2].points, 10);
    EXPECT_EQ(clip->runs[2].alpha, 0.49);

    const auto audio = editBinCellText({15, "/music/song.wav", 48000, 0, 0, 0, 0});
    ASSERT_TRUE(audio);
    // With size and rate at 0 their lines are left out, and the sample rate takes their place.
    EXPECT_EQ(audio->text, "\nsong.wav\n\n\n48000 Hz");
    EXPECT_EQ(covered(*audio, audio->runs[1]), "song.wav");

    for (unsigned title : {11u, 12u}) {
        const auto cell = editBinCellText({title, "ignored", 0, 0, 0, 0, 0});
        ASSERT_TRUE(cell);
        // Titles ignore the name they are given and get no leading break, so their one run starts
        // at 0 and covers the five letters.
        EXPECT_EQ(cell->text, "Title");
        EXPECT_EQ(cell->runs, (std::vector<CellTextRun>{{0, 5, kRegular, 12, 1.0, false}}));
    }

    // No name: the whole rest bright. A rate of 0 is unknown, not "inf fps".
    const auto unnamed = editBinCellText({1024, "", 0, 640, 480, 30, 0});
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->text, "\n\n\n\n640 x 480");
    ASSERT_EQ(unnamed->runs.size(), 2u);
    // The run starts after the leading break and covers the three remaining breaks plus the nine
    // characters of "640 x 480", which makes 12.
    EXPECT_EQ(unnamed->runs[1], (CellTextRun{1, 12, kRegular, 12, 1.0, true}));

    for (unsigned other : {10u, 13u, 14u, 16u, 17u}) EXPECT_FALSE(editBinCellText({other, "x.mov"})) << other;
}

TEST(BinTableModel, MissingSourceIsAskedEveryOtherClick) {
    MissingSourceGate gate;
    int asked = 0;
    // The callback stands for the question to the user: 1 keeps the clip, 0 removes it. Counting
    // its calls shows which clicks were silent, since the answer is KeepUnselected either way.
    const auto keep = [&] { ++asked; return 1; };
    using A = MissingSourceGate::Answer;
    EXPECT_EQ(gate.answer(true, keep), A::Select);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(gate.answer(false, keep), A::KeepUnselected);  // asked, kept
    EXPECT_EQ(gate.answer(false, keep), A::KeepUnselected);  // the same click again: silent
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(gate.answer(false, keep), A::KeepUnselected);  // a third click asks again
    EXPECT_EQ(asked, 2);
    // A fresh gate is needed, because the first one carries the memory of its earlier clicks.
    // After a removal the gate must not be left in its displayed state.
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
        // The last list holds one state per job. Of 0, 1 and 3 it is the 1 in row 1 that brings up
        // the stop title, even when row 0 is selected with it.
        const ImportSelectionEffect j = importSelectionEffect({BinTable::ConversionList, {}, c.rows, 1, 3, {0, 1, 3}});
        EXPECT_EQ(j.removeFromWorkListTitle, QString(c.title)) << c.rows.size();
        EXPECT_EQ(j.advancedButton, c.advanced);
        EXPECT_EQ(j.fileName, c.advanced);
        EXPECT_EQ(j.singleJob, c.single);
        EXPECT_EQ(j.clipDetails, c.single);
        // With several jobs selected the first row is still reported; `singleJob` tells whether
        // the details may be shown for it.
        EXPECT_EQ(j.jobRow, c.rows.front());
        EXPECT_TRUE(j.deselectSourceBin);
        EXPECT_TRUE(j.removeFromWorkList);
        EXPECT_FALSE(j.removeFromList);
        EXPECT_EQ(j.addToConvert, false);
    }

    // Nothing selected anywhere: buttons off, the queue button back to its first title.
    e = importSelectionEffect({BinTable::ConversionList, {}, {}, 0, 0, {}});
    // Compared with false, not merely tested: the field can also be empty, which means the button
    // is to be left as it is.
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
        // The bin has three rows, so row 7 counts as no selection and ends editing just as an
        // empty selection does.
        const EditRoomSelectionEffect e = editRoomSelectionEffect({c.table, c.rows, 3, true});
        EXPECT_EQ(e.edit, c.edit) << c.rows.size();
        EXPECT_EQ(e.removeFromList, c.remove);
        EXPECT_EQ(e.showExportButton, c.exportButton);
        EXPECT_TRUE(e.clearList);
        // `row` is compared just for EditRow, the one outcome here that names a row to edit.
        if (e.edit == Edit::EditRow) {
            EXPECT_EQ(e.row, c.rows.front());
        }
    }
    // An empty bin together with a false last flag turns the clear button off; the cases above
    // have three rows and a true flag.
    EXPECT_FALSE(editRoomSelectionEffect({BinTable::EditBin, {}, 0, false}).clearList);
}
