// Menu validation and the selection questions: what each menu item of the document's commands
// shows, decided over a snapshot of the page and the selections of the bins and the queue.
#include "app/document/ProjectWindow.h"
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"
#include "app/document/BinTableModel.h"
#include "app/document/MenuState.h"
#include "app/uikit/ZVQSWindow.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QTableWidget>

namespace {

// The selected rows the list holds, ascending.
std::vector<std::size_t> selected(const QTableWidget* table, std::size_t count)
{
    // An index stands for a cell, so a row selected across three columns is pushed three times
    // before rowsInRange sees the list. The callers index their lists with the result unchecked,
    // so every row returned has to be below count.
    std::vector<std::size_t> rows;
    if (table && table->selectionModel())
        for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
            if (index.row() >= 0) rows.push_back(std::size_t(index.row()));
    return qb::document::rowsInRange(std::move(rows), count);
}

}  // namespace

namespace qb::document {

// The snapshot is taken in one place, from the shared state and the pages.
MenuFacts ProjectWindow::menuFacts() const
{
    MenuFacts f;
    const Ui::ZQSProjectDocument& ui = ui_;
    f.page = state_.activePage;
    f.monitorState = state_.monitorState;
    const auto& sources = state_.bins->sourceItems();
    // An empty entry is skipped, so selectedSources can be shorter than the table's selection; the
    // queue's statuses below follow the same rule.
    for (std::size_t row : selected(ui._sourceClipTable, sources.size()))
        if (const auto& item = sources[row])
            f.selectedSources.push_back({item->is3D(), item->isZorvi(), item->playAllFrames()});
    const auto& jobs = conversion_->conversionList();
    for (std::size_t row : selected(ui._conversionTable, jobs.size()))
        if (const auto& job = jobs[row]) f.selectedJobStatuses.push_back(job->status());
    f.conversionStopped = conversion_->conversionStopped();
    const auto& editBin = state_.bins->editBinItems();
    const std::vector<std::size_t> editRows = selected(ui._qbMovClipTable, editBin.size());
    // Here an empty entry still counts, as type 0, so the list keeps one element for each selected
    // row: three rows with one empty entry give three types.
    for (std::size_t row : editRows) {
        const auto& entry = editBin[row];
        f.selectedEditBinTypes.push_back(entry ? entry->getType() : 0);
    }
    // The size test must come first: front() on an empty selection is undefined. With two or more
    // rows the fact is false whatever the clips are.
    f.selectedEditBinClipState =
        editRows.size() == 1 &&
        ZQSController::extractVideoStateParserFromAEPLVideoClip(editBin[editRows.front()].get());
    const std::shared_ptr<qb::ZQSConvertItem>& job = importPanel_->currentSourceItem();
    const qb::ZQSImportItem* shown = job ? job->sourceItem() : nullptr;
    f.shownJobIsStillSequence = shown && shown->isJpegSequence();

    if (state_.editedItem) f.editedType = state_.editedItem->getType();
    f.hasStoryboard = state_.playList != nullptr;

    f.namedFile = state_.namedFile;
    f.clipDetailsEnabled = ui._clipDetails->isEnabled();
    f.fullScreen = fullScreen_ && fullScreen_->isFullScreen();
    // Without a full-screen object, or for a panel it does not have, the element keeps the value
    // MenuFacts gave it.
    for (std::size_t i = 0; i < f.floatingPanelsVisible.size(); ++i)
        if (const auto* panel = fullScreen_ ? fullScreen_->floatingPanel(i) : nullptr)
            f.floatingPanelsVisible[i] = panel->isVisible();
    f.loopPlayback = player_->loopPlayback();
    f.canUndo = state_.undoStack && state_.undoStack->canUndo();
    f.canRedo = state_.undoStack && state_.undoStack->canRedo();
    // canUndo can be true only when the stack exists, so it also guards the pointer used here;
    // canRedo does the same for the next name.
    if (f.canUndo)
        if (const auto current = state_.undoStack->currentState()) f.undoName = current->name();
    if (f.canRedo)
        if (const auto next = state_.undoStack->nextRedoState()) f.redoName = next->name();
    const QWidget* focus = window_.focusWidget();
    auto* storyboard = player_->storyboardView();
    // The storyboard draws in a native window of its own, which takes the keys itself; it
    // keeps them while the menu bar is used.
    f.storyboardFocused =
        storyboard && ((focus && (focus == storyboard || storyboard->isAncestorOf(focus))) || storyboard->holdsKeys());
    if (auto* timeline = player_->timeline(); timeline && timeline->control())
        f.storyboardSelection = !timeline->control()->PickedObjects().empty();
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    // Any format on the clipboard counts, whatever its kind, so this tells that there is something
    // to paste, not that it fits.
    f.clipboardHasItems = clipboard && !clipboard->formats().isEmpty();
    return f;
}


// Brings one menu item up to date and returns whether it is enabled; a null item gives false.
bool ProjectWindow::validateMenuItem(QAction* item)
{
    if (!item) return false;
    QString action = item->objectName();
    // One trailing colon is dropped, so an item named "undo:" is looked up as "undo".
    if (action.endsWith(QLatin1Char(':'))) action.chop(1);
    // When the help side knows the action its answer is final: no snapshot is taken and nothing
    // below touches the item.
    if (const std::optional<bool> there = help_->validate(action, item)) return *there;
    qb::document::MenuFacts facts = menuFacts();
    // menuFacts() leaves these two export facts out, so they are filled in before the facts move
    // into MenuState. A MenuState from menuState() does not have them.
    facts.okToExportMovie = export_->okToExportMovie();
    facts.okToExportStillFrame = export_->okToExportStillFrame();
    const qb::document::MenuItemState state = qb::document::MenuState(std::move(facts)).validate(action.toStdString());
    item->setEnabled(state.enabled);
    // Hidden, title and checked are optional: one left unset keeps what the item already shows,
    // while the enabled state is written each time.
    if (state.hidden) item->setVisible(!*state.hidden);
    if (state.title) item->setText(QString::fromStdString(*state.title));
    if (state.checked) {
        // QAction ignores setChecked while it is not checkable, so this call has to come first.
        item->setCheckable(true);
        item->setChecked(*state.checked);
    }
    return state.enabled;
}

void ProjectWindow::setUpMenuValidation()
{
    // The actions are read as the menu opens, so those added after this set-up are validated too.
    // With document_ as the context, the connections end when it is destroyed.
    for (QMenu* menu : {conversion_->rowMenu(), state_.bins->rowMenu()})
        if (menu)
            QObject::connect(menu, &QMenu::aboutToShow, &document_, [this, menu] {
                for (QAction* action : menu->actions()) validateMenuItem(action);
            });
}

MenuState ProjectWindow::menuState() const
{
    return qb::document::MenuState(menuFacts());
}

}  // namespace qb::document
