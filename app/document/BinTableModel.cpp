/*
 * Decides what the project window's tables show and what a changed selection does to the controls
 * around them. It touches no widgets: the functions take counts and facts and return plain values
 * for the caller to apply. Cell texts come with runs that style parts of them by position, and
 * both selection functions first pass their rows through rowsInRange. The one thing remembered
 * between calls is the flag in MissingSourceGate.
 */
#include "app/document/BinTableModel.h"

#include <algorithm>
#include <cmath>

namespace qb::document {

namespace {

constexpr const char* kLight = "PFDinTextPro-Light";
constexpr const char* kRegular = "PFDinTextPro-Regular";
constexpr const char* kMedium = "PFDinTextPro-Medium";
constexpr double kDimmed = 0.49;

// Covers only the line break at position 0 that the cell texts start with. Its small size makes it
// a narrow gap above the name.
CellTextRun leadingLine() { return {0, 1, kLight, 6, 1.0, true}; }
CellTextRun bright(int start, int length) { return {start, length, kRegular, 12, 1.0, true}; }
CellTextRun dimmed(int start, int length) { return {start, length, kMedium, 10, kDimmed, false}; }

// A leading line, then the name bright and, from the second character after it, the details
// dimmed; without a name the whole rest is bright.
CellText nameThenDetails(const QString& text, int nameLength)
{
    // For "\na.wav\n\n\n48000 Hz" and a name length of 5, the bright run covers 1 to 5 and the
    // dimmed one starts at 7 with length 10. Position 6, the break after the name, belongs to no
    // run.
    CellText cell{text, {leadingLine()}};
    const int size = int(text.size());
    if (nameLength <= 0) {
        if (size > 1) cell.runs.push_back(bright(1, size - 1));
        return cell;
    }
    // The limit keeps the run inside the text if the name length exceeds what follows the leading
    // break.
    cell.runs.push_back(bright(1, std::min(nameLength, size - 1)));
    const int detailStart = nameLength + 2;
    if (detailStart < size) cell.runs.push_back(dimmed(detailStart, size - detailStart));
    return cell;
}

}  // namespace

bool listsCorrectionPanels(std::optional<unsigned> editedType)
{
    if (!editedType) return false;
    const unsigned t = *editedType;
    return t == kTitleItem || t == kTrackTitleItem || t == kAudioItem || t == kCodecClipItem;
}

std::size_t rowCount(BinTable table, const BinTableCounts& counts)
{
    switch (table) {
    case BinTable::SourceBin: return counts.sourceItems;
    case BinTable::EditBin: return counts.editBinItems;
    case BinTable::ConversionList: return counts.conversions;
    case BinTable::ClipSettings: return listsCorrectionPanels(counts.editedType) ? counts.panels : 0;
    // The 3D table has one row however many panels there are.
    case BinTable::ThreeD: return counts.panels > 0 ? 1 : 0;
    case BinTable::Other: return 0;
    }
    return 0;
}

double rowHeight(BinTable table, std::size_t row, const BinTableCounts& counts,
                 const std::function<std::optional<double>(std::size_t)>& panelHeight,
                 std::optional<double> threeDHeight)
{
    if (table == BinTable::ClipSettings) {
        // Tested before the edited type, so rows past the last panel get the spare height in any
        // case. With 3 panels, rows 0 to 2 go on and row 3 stops here.
        if (row >= counts.panels) return kSpareSettingsRowHeight;
        // The callback may be empty, and calling an empty std::function throws. A panel without a
        // height of its own falls through to the usual row height.
        if (listsCorrectionPanels(counts.editedType) && panelHeight)
            if (const auto h = panelHeight(row)) return *h;
        return kBinRowHeight;
    }
    if (table == BinTable::ThreeD && threeDHeight) return *threeDHeight;
    return kBinRowHeight;
}

bool offersImportMenu(BinTable table) { return table == BinTable::SourceBin || table == BinTable::EditBin; }

bool rowsSelectable(BinTable table) { return table != BinTable::ClipSettings && table != BinTable::ThreeD; }

CellText sourceClipCellText(const QString& clipDescription)
{
    const QString text = QStringLiteral("\n") + clipDescription;
    // This position counts in the description, while the runs count in the text, which is one
    // longer at the front. For "Beach\n\n1920" it is 5, so the name run is 1 to 5 and the details
    // start at 7, on the second line break.
    const qsizetype blank = clipDescription.indexOf(QStringLiteral("\n\n"));
    if (blank < 0) {
        CellText cell{text, {leadingLine()}};
        // An empty description keeps just the leading run, so no run of length 0 is made.
        if (!clipDescription.isEmpty()) cell.runs.push_back(bright(1, int(clipDescription.size())));
        return cell;
    }
    // The name is the text before the first blank line, the details what follows it.
    CellText cell{text, {leadingLine()}};
    // A description that opens with the blank line has no name, only details.
    if (blank > 0) cell.runs.push_back(bright(1, int(blank)));
    const int detailStart = int(blank) + 2;
    if (detailStart < int(text.size())) cell.runs.push_back(dimmed(detailStart, int(text.size()) - detailStart));
    return cell;
}

std::optional<CellText> editBinCellText(const EditBinEntryFacts& entry)
{
    // Titles show the fixed default text in a single run, without the leading line the other cells
    // have.
    if (entry.type == kTitleItem || entry.type == kTrackTitleItem) {
        const QString title = QString::fromLatin1(kDefaultTitleText);
        return CellText{title, {{0, int(title.size()), kRegular, 12, 1.0, false}}};
    }
    const QString fullName = entry.fileName;
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name. A path ending in a
    // slash leaves an empty name, and nameThenDetails then makes the rest bright.
    const QString name = fullName.mid(fullName.lastIndexOf(QLatin1Char('/')) + 1);
    if (entry.type == kAudioItem)
        return nameThenDetails(QStringLiteral("\n%1\n\n\n%2 Hz").arg(name).arg(entry.audioSampleRate), int(name.size()));
    if (entry.type == kCodecClipItem) {
        QString text = QStringLiteral("\n%1\n\n\n%2 x %3").arg(name).arg(entry.frameWidth).arg(entry.frameHeight);
        // A rate of 0 leaves the frame rate unknown: no line rather than "inf fps".
        const float fps = entry.playRate ? float(entry.playScale) / float(entry.playRate) : 0.0f;
        // The rate is scale over rate: 30000 and 1001 give "29.97 fps".
        if (entry.playRate && std::isfinite(fps)) text += QStringLiteral("\n%1 fps").arg(double(fps), 0, 'f', 2);
        return nameThenDetails(text, int(name.size()));
    }
    // Other types have no text here, which differs from an empty cell.
    return std::nullopt;
}

MissingSourceGate::Answer MissingSourceGate::answer(bool reachable, const std::function<int()>& ask)
{
    if (reachable) return Answer::Select;
    // One refusal also covers the next unreachable call, which is answered without asking and
    // clears the flag. The call after that asks again.
    if (displayed_) {
        displayed_ = false;
        return Answer::KeepUnselected;
    }
    // With nobody to ask, the answer counts as 1, so the entry is kept. Only a result of 0 removes
    // it.
    const int result = ask ? ask() : 1;
    if (result != 0) {
        displayed_ = true;
        return Answer::KeepUnselected;
    }
    return Answer::Remove;
}

bool mayBeSelected(BinTable table, std::size_t row, std::size_t rows) { return rowsSelectable(table) && row < rows; }

std::vector<std::size_t> rowsInRange(std::vector<std::size_t> selected, std::size_t rows)
{
    // Sorting has to come before unique, which drops only neighbouring duplicates. With 5 rows,
    // {4, 1, 1, 9} becomes {1, 4}, so front() is the lowest selected row.
    std::erase_if(selected, [rows](std::size_t r) { return r >= rows; });
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    return selected;
}

ImportSelectionEffect importSelectionEffect(const ImportSelection& s)
{
    ImportSelectionEffect e;
    const std::vector<std::size_t> sourceRows = rowsInRange(s.sourceRows, s.sourceItems);
    // Bounded by the shorter of the two, because each remaining row is used below as an index into
    // jobStatuses.
    const std::vector<std::size_t> jobRows = rowsInRange(s.jobRows, std::min(s.conversions, s.jobStatuses.size()));
    const bool fromBins = s.changed == BinTable::SourceBin || s.changed == BinTable::ConversionList;
    // Switched off only when neither table has a selection left; a row still selected in the other
    // one leaves the button alone.
    if (fromBins && sourceRows.empty() && jobRows.empty()) e.advancedButton = false;
    e.clearList = s.sourceItems > 0;
    e.clearWorkList = s.conversions > 0;
    if (sourceRows.empty()) e.addToConvert = false;

    if (s.changed == BinTable::SourceBin && !sourceRows.empty()) {
        e.addToConvert = true;
        e.deselectConversionList = true;
        e.removeFromList = true;
        e.advancedButton = true;
        e.playControl = true;
        e.clearJobDetails = true;
        e.fileName = true;
        e.rotateFlip = true;
        // Several source rows still enable the controls, but only a single one starts a new job.
        if (sourceRows.size() == 1) e.newJobFromSourceRow = sourceRows.front();
        e.firstResponder = BinTable::SourceBin;
    } else if (s.changed == BinTable::ConversionList && !jobRows.empty()) {
        // One converting job among the selected rows is enough to turn the button into the stop
        // title and to switch off the file name and the advanced settings.
        const bool converting = std::any_of(jobRows.begin(), jobRows.end(),
                                            [&](std::size_t r) { return s.jobStatuses[r] == kJobConverting; });
        e.removeFromWorkListTitle = QString::fromLatin1(converting ? kStopConversionTitle : kRemoveClipTitle);
        e.fileName = !converting;
        e.advancedButton = !converting;
        e.deselectSourceBin = true;
        e.playControl = true;
        e.removeFromWorkList = true;
        e.jobRow = jobRows.front();
        if (jobRows.size() == 1) {
            e.singleJob = true;
            e.clipDetails = true;
        }
        e.firstResponder = BinTable::ConversionList;
    } else {
        // Reached when the changed table has nothing selected or is neither of the two. If job
        // rows are still selected, the button title and the destination folder stay as they are.
        e.clearJobDetails = true;
        if (jobRows.empty()) {
            e.removeFromWorkListTitle = QString::fromLatin1(kRemoveClipTitle);
            e.showDestinationFolder = true;
        }
    }
    return e;
}

EditRoomSelectionEffect editRoomSelectionEffect(const EditRoomSelection& s)
{
    EditRoomSelectionEffect e;
    e.clearList = s.editBinItems > 0;
    // A change in another table reports nothing beyond the clear button.
    if (s.changed != BinTable::EditBin) return e;
    const std::vector<std::size_t> rows = rowsInRange(s.editRows, s.editBinItems);
    e.showExportButton = true;
    if (!rows.empty()) {
        e.removeFromList = true;
        // With several rows the edit field keeps its default: no row is opened, and StopEditing is
        // left for an empty selection.
        if (rows.size() == 1) {
            e.edit = EditRoomSelectionEffect::Edit::EditRow;
            e.row = rows.front();
        }
    } else {
        e.edit = EditRoomSelectionEffect::Edit::StopEditing;
    }
    return e;
}

}  // namespace qb::document
