// Bin tables: what the source bin, the conversion list, the edit bin and the correction-panel
// tables show, which of their rows may be selected, and what a new selection does, as the bin
// table model decides; this file applies its decisions to the form's tables.
#include "app/document/bins/ProjectBins.h"

#include "app/corrections/panels/expandablePanel.h"
#include "app/document/ProjectPageHost.h"
#include "app/document/bins/BinsHost.h"
#include "app/document/conversion/ConversionJobs.h"
#include "app/document/edit/EditedClipSettings.h"
#include "app/document/edit/FullScreenMode.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/FittingText.h"
#include "app/uikit/SourceMissingController.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <set>

namespace qb::document {

namespace {

// Column 0 holds the thumbnail cell, so a table needs at least two columns before a description
// can be placed; reloadBinTable skips the text for one that has fewer.
constexpr int kDescriptionColumn = 1;
// A bin's row: its cell in the first column, its description beside it.
constexpr int kBinColumns = 2;

// One question for the whole program, not one per ProjectBins. It starts empty, and while it is
// empty tableShouldSelectRow asks through the shared dialog instead.
ProjectBins::SourceMissingQuestion& sourceMissingQuestion()
{
    static ProjectBins::SourceMissingQuestion question;
    return question;
}

qb::StyledText styledCellText(const qb::document::CellText& cell)
{
    qb::StyledText styled;
    styled.text = cell.text;
    styled.alignment = Qt::AlignLeft | Qt::AlignTop;
    // Each line cut in its middle when the bin is narrower than it, the whole in the tool tip: camera
    // clips share their names' start ("ZORV000"), their numbers and extensions tell them apart.
    styled.lineBreak = qb::LineBreak::TruncateMiddle;
    // A run's start and length are handed on as positions in cell.text, so the text has to go over
    // unchanged for the fonts to fall on the right characters. A run's alpha is the opacity of
    // white: 0.5 gives half-transparent white.
    for (const qb::document::CellTextRun& run : cell.runs) {
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        range.format.setFont(qb::studioFont(run.face, run.points));
        range.format.setForeground(QColor::fromRgbF(1, 1, 1, float(run.alpha)));
        styled.runs.push_back(range);
    }
    return styled;
}

// The description label of a bin row, made on first use.
QLabel* descriptionLabel(QTableWidget* table, int row)
{
    // The cast gives null for an empty cell and also for a cell holding some other widget; in both
    // cases a new label is set, and the table takes ownership of it. Later reloads find that label
    // here and only change its text.
    if (auto* label = qobject_cast<QLabel*>(table->cellWidget(row, kDescriptionColumn))) return label;
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("description"));
    // Presses and tool-tip requests over the text then arrive at the viewport, the widget that the
    // event filter compares against.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    table->setCellWidget(row, kDescriptionColumn, label);
    return label;
}

// The walk starts at the object itself, so a table, its viewport and a view nested inside one of
// its cells give the same table. Null means the object sits in no table.
QTableWidget* enclosingTable(QObject* object)
{
    for (QObject* o = object; o; o = o->parent())
        if (auto* table = qobject_cast<QTableWidget*>(o)) return table;
    return nullptr;
}

}  // namespace

// A click on a bin row asks the bins first, as a table asks its delegate before it selects: a
// refused press never reaches the table. The press that opens a row's menu answers for the menu.
class BinTableClickFilter : public QObject {
public:
    BinTableClickFilter(ProjectBins* bins, QObject* parent) : QObject(parent), bins_(bins) {}

    // Returning true swallows the event and the table never sees it; returning false lets it go on
    // as usual. The filter sits on the table viewports and on the cells' views, so each case first
    // settles which of them it was called for.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            QTableWidget* table = enclosingTable(watched);
            // The position is relative to the watched widget, so it fits rowAt only when that is
            // the viewport. Ten pixels down inside the view of row 3 would otherwise be read as
            // ten pixels down the table, most likely row 0.
            if (!table || watched != table->viewport()) return false;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const int row = table->rowAt(int(mouse->position().y()));
            // Below the last row rowAt gives -1, and the table handles such a press itself without
            // the bins being asked.
            if (row < 0) return false;
            const bool allowed = bins_->tableShouldSelectRow(table, std::size_t(row));
            // Asking can open a dialog or even remove the row, so the answer to a right press is
            // kept for the menu event that comes with it. A press of another button drops an
            // answer left over from before.
            rightPressAnswer_ = mouse->button() == Qt::RightButton ? std::optional<bool>(allowed) : std::nullopt;
            return !allowed;
        }
        case QEvent::ContextMenu: {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            // The kept answer serves one menu opened by the mouse and is then cleared. A menu
            // opened from the keyboard, or one with no kept answer, goes on below and asks the
            // bins afresh.
            if (menu->reason() == QContextMenuEvent::Mouse && rightPressAnswer_) {
                const bool allowed = *rightPressAnswer_;
                rightPressAnswer_.reset();
                return !allowed;
            }
            QTableWidget* table = enclosingTable(watched);
            if (!table) return false;
            // The event may come from a cell's view, whose own coordinates say nothing about rows;
            // going through the global position gives the right row for either widget.
            const int row = table->rowAt(table->viewport()->mapFromGlobal(menu->globalPos()).y());
            return row >= 0 && !bins_->tableShouldSelectRow(table, std::size_t(row));
        }
        case QEvent::ToolTip: {
            // A description lets the mouse through to the row: the row tells its cut text whole.
            QTableWidget* table = enclosingTable(watched);
            if (!table || watched != table->viewport()) return false;
            const auto* help = static_cast<QHelpEvent*>(event);
            const int row = table->rowAt(help->pos().y());
            const QString whole =
                row < 0 ? QString() : qb::cutLabelToolTip(qobject_cast<QLabel*>(table->cellWidget(row, kDescriptionColumn)));
            if (whole.isEmpty()) return false;
            QToolTip::showText(help->globalPos(), whole, table->viewport());
            return true;
        }
        default:
            return false;
        }
    }

private:
    ProjectBins* bins_;
    // Holds a value from an allowed or refused right press until the menu event takes it; empty
    // means there is nothing to reuse, which is different from false, a refusal.
    std::optional<bool> rightPressAnswer_;
};

void ProjectBins::setSourceMissingQuestion(SourceMissingQuestion question)
{
    // Replaces the question for every ProjectBins at once; passing an empty function brings the
    // dialog back.
    sourceMissingQuestion() = std::move(question);
}

// ---- What the tables show

BinTable ProjectBins::binTableOf(const QTableWidget* table) const
{
    // Tables are told apart by pointer, not by content. A null table is answered first as Other,
    // so the host is asked only about a real table that is none of the three bins.
    const auto& w = widgets_;
    if (!table) return BinTable::Other;
    if (table == w.sourceBin) return BinTable::SourceBin;
    if (table == w.editBin) return BinTable::EditBin;
    if (table == conversion_->table()) return BinTable::ConversionList;
    if (host_.isClipSettingsTable(table)) return BinTable::ClipSettings;
    return BinTable::Other;
}

const std::vector<std::shared_ptr<qb::panels::expandablePanel>>* ProjectBins::shownPanels() const
{
    // The list stays with the edit room and is only lent: null means there is no edit room or it
    // gave no list, and callers test for that before use.
    return editRoom_ ? editRoom_->shownPanels() : nullptr;
}

BinTableCounts ProjectBins::binTableCounts() const
{
    // Taken anew from the live lists on each call, so a decision made from it fits the present
    // contents; a copy kept across an addition or removal would be out of date. Without an edited
    // clip editedType keeps its default.
    qb::document::BinTableCounts counts;
    counts.sourceItems = _sourceItems.size();
    counts.editBinItems = _editBinItems.size();
    counts.conversions = conversion_->conversionList().size();
    const auto* panels = shownPanels();
    counts.panels = panels ? panels->size() : 0;
    if (_currentEditItem) counts.editedType = _currentEditItem->getType();
    return counts;
}

std::size_t ProjectBins::numberOfRowsInTable(const QTableWidget* table) const
{
    const BinTable kind = binTableOf(table);
    // Only the settings table of the edited item lists panels.
    if (kind == BinTable::ClipSettings && table != (editRoom_ ? editRoom_->clipSettings() : nullptr)) return 0;
    // The count comes from the lists behind the tables, not from the widgets' rows. The two can
    // differ while an addition is under way, which is why reloadBinTable takes the smaller.
    return qb::document::rowCount(kind, binTableCounts());
}

double ProjectBins::tableRowHeight(const QTableWidget* table, std::size_t row) const
{
    // The panel list is reached only when the row height rule calls back. No list, a row past its
    // end or an empty entry gives nullopt instead of a height, so the rule has to cope with a
    // panel it cannot measure.
    const auto panelHeight = [panels = shownPanels()](std::size_t r) -> std::optional<double> {
        if (!panels || r >= panels->size() || !(*panels)[r]) return std::nullopt;
        return (*panels)[r]->panelHeight();
    };
    return qb::document::rowHeight(binTableOf(table), row, binTableCounts(), panelHeight, std::nullopt);
}

QMenu* ProjectBins::tableMenu(const QTableWidget* table) const
{
    // Null stands for no menu to offer, and reloadBinTable then leaves the cell's menu as it is.
    return qb::document::offersImportMenu(binTableOf(table)) ? _importTableMenu.data() : nullptr;
}

std::optional<qb::document::CellText> ProjectBins::tableDescription(const QTableWidget* table, std::size_t row) const
{
    switch (binTableOf(table)) {
    case BinTable::SourceBin:
        if (row >= _sourceItems.size() || !_sourceItems[row]) return std::nullopt;
        return qb::document::sourceClipCellText(QString::fromStdString(_sourceItems[row]->clipdescription()));
    case BinTable::EditBin: {
        if (row >= _editBinItems.size() || !_editBinItems[row]) return std::nullopt;
        QBObjCMediaPlayerPlayListAssetEditingStoryboard& entry = *_editBinItems[row];
        qb::document::EditBinEntryFacts facts;
        facts.type = entry.getType();
        // The clip's class, not its type number, decides which facts can be read: size and play
        // rates for video, the sample rate for audio. A clip of another class passes on its type
        // alone, and if no text comes back for it the log names the type and rates.
        if (auto* video = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(&entry)) {
            facts.fileName = QString::fromStdString(video->_fileName());
            facts.frameWidth = entry._frameWidth();
            facts.frameHeight = entry._frameHeight();
            facts.playScale = entry._playScale();
            facts.playRate = entry._playRate();
        } else if (auto* audio = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceAudibleAudio*>(&entry)) {
            facts.fileName = QString::fromStdString(audio->_fileName());
            facts.audioSampleRate = audio->_audioSampleRate();
        }
        auto text = qb::document::editBinCellText(facts);
        if (!text) qWarning("Class %u\nplayScale: %u    playRate: %u", facts.type, entry._playScale(), entry._playRate());
        return text;
    }
    default:
        return std::nullopt;
    }
}

void ProjectBins::showEditBin(bool shown)
{
    if (!shown) {
        widgets_.editBin->setVisible(false);
        widgets_.editBin->setEnabled(false);
        return;
    }
    widgets_.editBin->setEnabled(true);
    widgets_.editBin->setVisible(true);
    widgets_.editBin->viewport()->update();
}

QWidget* ProjectBins::editBinView() const { return widgets_.editBin; }
void ProjectBins::clearEditBinSelection() { widgets_.editBin->clearSelection(); }

std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> ProjectBins::singleSelectedEditBinClip() const
{
    // Exactly one whole row must be selected; none or several give null. The index is checked
    // against the clip list as well, since the table can hold a row that has no clip yet: with
    // three clips, a selected row 3 gives null.
    const QItemSelectionModel* selection = widgets_.editBin->selectionModel();
    if (!selection) return nullptr;
    const QModelIndexList rows = selection->selectedRows();
    if (rows.size() != 1) return nullptr;
    const int row = rows.front().row();
    if (row < 0 || std::size_t(row) >= _editBinItems.size()) return nullptr;
    return _editBinItems[std::size_t(row)];
}

std::vector<std::size_t> ProjectBins::selectedBinRows(const QTableWidget* table) const
{
    std::vector<std::size_t> rows;
    if (!table || !table->selectionModel()) return rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.push_back(std::size_t(index.row()));
    const BinTable kind = binTableOf(table);
    // The limit is the length of the list behind the table, because callers use these rows as
    // indexes into it. Tables without such a list fall back on their own row count.
    const std::size_t count = kind == BinTable::SourceBin        ? _sourceItems.size()
                              : kind == BinTable::EditBin        ? _editBinItems.size()
                              : kind == BinTable::ConversionList ? conversion_->conversionList().size()
                                                                 : std::size_t(table->rowCount());
    return qb::document::rowsInRange(std::move(rows), count);
}

std::vector<std::size_t> ProjectBins::selectedSourceRows() const
{
    // Selected indexes come per cell, so a row with two columns appears twice; the set keeps it
    // once and sorts from the bottom up. Cells in rows 1, 1, 3, 3 give 3, 1, an order in which
    // removing row 3 leaves row 1 where it was.
    std::set<std::size_t, std::greater<>> rows;
    if (const QItemSelectionModel* selection = widgets_.sourceBin->selectionModel())
        for (const QModelIndex& index : selection->selectedIndexes()) rows.insert(std::size_t(index.row()));
    return {rows.begin(), rows.end()};
}

void ProjectBins::clearSourceSelection() { widgets_.sourceBin->clearSelection(); }

void ProjectBins::showSourceRowsAdded()
{
    widgets_.sourceBin->viewport()->update();
    widgets_.clearList->setEnabled(widgets_.sourceBin->rowCount() > 0);
}

// ---- Applying the model to the widgets

void ProjectBins::setUpTables()
{
    auto& w = widgets_;
    // Made before any row is dressed, since watchBinRowClicks does nothing without it. The same
    // filter serves the three tables and the cells' views, so a right press and its menu share one
    // kept answer.
    binClickFilter_ = new BinTableClickFilter(this, this);
    for (QTableWidget* table : {w.sourceBin, w.editBin, conversion_->table()}) {
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        table->verticalHeader()->setDefaultSectionSize(int(qb::document::kBinRowHeight));
        table->viewport()->installEventFilter(binClickFilter_);
        // Rows come from the bins' additions and the package reader: they are dressed once the
        // whole addition is done.
        connect(table->model(), &QAbstractItemModel::rowsInserted, this, [this] {
            // The first inserted row queues a reload and the following ones find the flag set:
            // five rows added in one go cause one reload, run after control is back in the event
            // loop. The flag is cleared before reloading, so rows inserted during the reload queue
            // another.
            if (binReloadQueued_) return;
            binReloadQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    binReloadQueued_ = false;
                    reloadBinTable(nullptr);
                },
                Qt::QueuedConnection);
        });
    }
    for (QTableWidget* table : {w.sourceBin, w.editBin}) {
        connect(table, &QTableWidget::itemSelectionChanged, this, [this, table] { markChosenRows(table); });
        // Columns are only ever added here: a table with one gets two, a table with three keeps
        // three.
        table->setColumnCount(std::max(table->columnCount(), kBinColumns));
        // The description takes what the thumbnail leaves of the bin, nothing when the bin is no
        // wider than the thumbnail (the edit bin at its first width): its lines are cut to fit.
        table->horizontalHeader()->setSectionResizeMode(kDescriptionColumn, QHeaderView::Stretch);
        table->horizontalHeader()->setMinimumSectionSize(0);
    }
    // Tab goes from control to control through the page; the bin would keep it to walk its cells
    // (the arrows do that).
    w.editBin->setTabKeyNavigation(false);
    // The import and conversion tables are already connected by the queue's set-up.
    connect(w.editBin, &QTableWidget::itemSelectionChanged, this,
            [this] { emit selectionChanged(widgets_.editBin); });
}

void ProjectBins::watchBinRowClicks(QWidget* view)
{
    // Reloads call this again for the same views. Qt keeps a single entry for a filter installed
    // twice on one object, so a press is not asked about twice.
    if (view && binClickFilter_) view->installEventFilter(binClickFilter_);
}

void ProjectBins::markChosenRows(QTableWidget* table)
{
    const BinTable kind = binTableOf(table);
    // Only the source and edit bins have thumbnail cells to mark; for other tables the pointer
    // stays null and nothing is done.
    RowCells* cells = kind == BinTable::SourceBin ? &_sourceThumbnails : kind == BinTable::EditBin ? &_editBinCells : nullptr;
    const QItemSelectionModel* selection = table->selectionModel();
    if (!cells || !selection) return;
    for (std::size_t row = 0; row < cells->size(); ++row)
        if ((*cells)[row]) (*cells)[row]->setChosen(selection->isRowSelected(int(row), table->rootIndex()));
}

void ProjectBins::reloadBinTable(QTableWidget* table)
{
    auto& w = widgets_;
    // Null means the three bin tables, each reloaded by a call of its own. Settings tables and
    // unknown ones are turned away below.
    if (!table) {
        for (QTableWidget* t : {w.sourceBin, w.editBin, conversion_->table()})
            if (t) reloadBinTable(t);
        return;
    }
    const BinTable kind = binTableOf(table);
    if (kind != BinTable::SourceBin && kind != BinTable::EditBin && kind != BinTable::ConversionList) return;
    // Only rows that exist on both sides are dressed: with four clips listed and three rows in the
    // table, rows 0 to 2 are done, and the insertion of the fourth row queues another reload.
    const int rows = int(std::min<std::size_t>(numberOfRowsInTable(table), std::size_t(table->rowCount())));
    QMenu* menu = tableMenu(table);
    for (int row = 0; row < rows; ++row) {
        table->setRowHeight(row, int(tableRowHeight(table, std::size_t(row))));
        qb::ZQSSourceThumbnail* cell = nullptr;
        if (kind == BinTable::SourceBin && std::size_t(row) < _sourceThumbnails.size())
            cell = _sourceThumbnails[std::size_t(row)].get();
        if (kind == BinTable::EditBin && std::size_t(row) < _editBinCells.size())
            cell = _editBinCells[std::size_t(row)].get();
        if (cell) {
            if (menu) cell->view()->setMenu(menu);
            watchBinRowClicks(cell->view());
        }
        if (kind == BinTable::ConversionList || table->columnCount() <= kDescriptionColumn) continue;
        const auto text = tableDescription(table, std::size_t(row));
        QLabel* label = descriptionLabel(table, row);
        // A row without a description gets an empty text rather than being skipped, as its label
        // may still show what an earlier clip left there.
        qb::setStyledText(label, text ? styledCellText(*text) : qb::StyledText{});
        // The name stays in sight when the details run past the row.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // Rows moved or added keep their marks with their rows.
    markChosenRows(table);
    table->viewport()->update();
}

// ---- Selecting

bool ProjectBins::tableShouldSelectRow(QTableWidget* table, std::size_t row)
{
    // More than a question: it may show a modal dialog, remove the row and mark the document
    // modified. Callers should ask once per press and not count on the row still being there
    // afterwards.
    auto& w = widgets_;
    const BinTable kind = binTableOf(table);
    const std::size_t rows = numberOfRowsInTable(table);
    // In full screen the cells of the rows selected so far lose their selected state before the
    // press is answered, whether or not the new row is then allowed.
    if (page_.activePage() == Page::EditRoom && fullScreen_ && fullScreen_->isFullScreen() && kind == BinTable::EditBin)
        for (std::size_t selected : selectedBinRows(table))
            if (selected < _editBinCells.size() && _editBinCells[selected])
                _editBinCells[selected]->setSelected(false);
    if (page_.activePage() == Page::ImportAndConversion && kind == BinTable::SourceBin) {
        if (row >= rows || !_sourceItems[row]) return false;
        qb::ZQSImportItem& clip = *_sourceItems[row];
        const auto ask = [&clip] {
            const QString name = QString::fromStdString(clip.rightPathAtIndex(0).value_or(std::string()));
            // A question that was set takes precedence over the dialog. Either way the answer is
            // returned at once, because the press is held up until it is known.
            if (const auto& question = sourceMissingQuestion()) return question(name);
            qb::SourceMissingController& dialog = qb::SourceMissingController::sharedInstance();
            dialog.setMissingFileName(name);
            return dialog.runModal();
        };
        // The clip looks for its movies first, and its result goes to the gate together with the
        // way to ask; the gate's answer then decides between selecting, leaving the row alone and
        // removing it.
        switch (missingSourceGate_.answer(clip.setMoviesFromSources(), ask)) {
        case qb::document::MissingSourceGate::Answer::Select:
            return true;
        case qb::document::MissingSourceGate::Answer::KeepUnselected:
            return false;
        case qb::document::MissingSourceGate::Answer::Remove:
            // The row goes before the table is reloaded, so the remaining rows are dressed at
            // their new places. The clip reference must not be used from here on, and the press is
            // refused because its row number may now belong to the next clip.
            removeSourceRow(int(row));
            reloadBinTable(w.sourceBin);
            page_.setDocumentModified(true);
            return false;
        }
    }
    page_.showExportButtonIfAppropriate();
    // Other tables have no list here that could give a count, so their own row count sets the
    // limit. The source bin also ends up here when the import page is not the active one.
    return qb::document::mayBeSelected(kind, row, kind == BinTable::Other ? std::size_t(table->rowCount()) : rows);
}

// ---- What a new selection does

ImportSelectionEffect ProjectBins::importSelectionEffect(const QTableWidget* table) const
{
    const auto& w = widgets_;
    // Both selections are gathered whichever table changed, and the changed field tells the rule
    // which one to react to. Nothing is applied here: the caller gets the decision.
    ImportSelection selection;
    selection.changed = binTableOf(table);
    selection.sourceRows = selectedBinRows(w.sourceBin);
    selection.jobRows = selectedBinRows(conversion_->table());
    selection.sourceItems = _sourceItems.size();
    selection.conversions = conversion_->conversionList().size();
    // An empty job entry is counted as waiting instead of being left out, so statuses keep the
    // positions of their jobs: with the second of three missing, index 2 is still the third job.
    for (const auto& job : conversion_->conversionList()) selection.jobStatuses.push_back(job ? job->status() : qb::jobstatus::kWaiting);
    return qb::document::importSelectionEffect(selection);
}

EditRoomSelectionEffect ProjectBins::editRoomSelectionEffect(const QTableWidget* table) const
{
    // The values are matched by position: the table that changed, the selected edit bin rows, the
    // number of clips, and whether a clip is being edited. Changing the order of the struct's
    // fields means changing this line too.
    return qb::document::editRoomSelectionEffect(
        {binTableOf(table), selectedBinRows(widgets_.editBin), _editBinItems.size(), _currentEditItem != nullptr});
}

}  // namespace qb::document
