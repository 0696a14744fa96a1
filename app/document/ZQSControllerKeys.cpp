// Keys the viewers pass on: the viewer key table, then the page shown.
#include "app/document/ZQSController.h"
#include "app/document/DocumentLog.h"

#include "app/document/edit/FullScreenController.h"
#include "app/document/edit/FullScreenKeys.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "ui_ZQSProjectDocument.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTableWidget>

using qb::document::ViewerKeyAction;

// Turns a key press from a viewer into one action. viewerKeyOf reads the event, viewerKeyAction
// weighs that key against the active page, and the switch sends the result to full screen, the
// import panel, the conversion side or one of the two clip tables.
void ZQSController::keyDown(QKeyEvent* event)
{
    if (!event) return;
    const qb::document::ViewerKey key = qb::document::viewerKeyOf(*event);
    qCDebug(lcDocument, "Keydown event key %d text \"%s\"", key.key, qPrintable(key.text));
    qCDebug(lcDocument, "Modifiers %08x %08x", unsigned(key.modifiers.toInt()), unsigned(key.modifiers.toInt()) & 0xffff0000u);
    qCDebug(lcDocument, "Char %d", key.text.isEmpty() ? 0 : int(key.text.front().unicode()));

    auto& ui = *ui_;
    const auto handOn = [event](QTableWidget* table) {
        // A fresh event, so what the table accepts or ignores does not mark the caller's one. It
        // can live on the stack because sendEvent delivers before it returns.
        QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), event->text(), event->isAutoRepeat());
        QCoreApplication::sendEvent(table, &copy);
    };
    switch (qb::document::viewerKeyAction(key, state_.activePage)) {
    case ViewerKeyAction::None: break;
    case ViewerKeyAction::LeaveFullScreen: projectWindow_.fullScreen().leaveFullScreenWithEscape(); break;
    case ViewerKeyAction::SetInPoint: projectWindow_.importPanel().setInPointClick(); break;
    case ViewerKeyAction::SetOutPoint: projectWindow_.importPanel().setOutPointClick(); break;
    case ViewerKeyAction::AddToConvert: projectWindow_.conversion().addToConvertClick(); break;
    case ViewerKeyAction::EditBinKey:
        // With a full screen window up, the selected cells are unmarked before the table gets the
        // key. The size test skips a row that has no cell: with 4 cells, row 4 is passed over.
        if (projectWindow_.fullScreen().fullScreenWindow())
            for (std::size_t row : state_.bins->selectedBinRows(ui._qbMovClipTable))
                if (const auto& cells = state_.bins->editBinCells(); row < cells.size() && cells[row])
                    cells[row]->setSelected(false);
        handOn(ui._qbMovClipTable);
        break;
    case ViewerKeyAction::SourceBinKey: handOn(ui._sourceClipTable); break;
    }
}
