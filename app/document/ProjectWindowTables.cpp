// The window's tables as the document dispatches them by page: what a new selection of the bins
// or the conversion list does to the buttons, the import panel, the player, the trim bar and the
// panels (the bins say what it does, the document applies it), and Delete on the rows of the
// page shown.
#include "app/document/ProjectWindow.h"
#include "app/document/ZQSController.h"

#include "app/document/JobDetails.h"
#include "app/document/MenuState.h"
#include "app/document/bins/ProjectBins.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/uikit/WorkQueHUDController.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "app/uikit/ZVQSTextFieldUtilities.h"
#include "ui_ZQSProjectDocument.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

using qb::document::BinTable;

namespace {

void restyleQueueButton(QPushButton* button, const QString& title)
{
    button->setText(title);
    const QColor black = QColor::fromRgbF(0, 0, 0, 1);
    qb::ZVQSTextFieldUtilities::setButtonTextColor(button, black, black,
                                                   qb::studioFont(QStringLiteral("PFDinTextPro-Medium"), 12));
}

}  // namespace

namespace qb::document {

void ProjectWindow::tableSelectionDidChange(QTableWidget* table)
{
    if (state_.activePage == Page::EditRoom)
        editRoomSelectionDidChange(table);
    else if (state_.activePage == Page::ImportAndConversion)
        importPageSelectionDidChange(table);
}

void ProjectWindow::importPageSelectionDidChange(QTableWidget* table)
{
    auto& ui = ui_;
    const qb::document::ImportSelectionEffect effect = state_.bins->importSelectionEffect(table);

    // The other table's selection goes first: its own change runs before this one settles.
    if (effect.deselectConversionList) ui._conversionTable->clearSelection();
    if (effect.deselectSourceBin) ui._sourceClipTable->clearSelection();

    ui._removeFromList->setEnabled(effect.removeFromList);
    ui._clearList->setEnabled(effect.clearList);
    ui._clearWorkList->setEnabled(effect.clearWorkList);
    ui._removeFromWorkList->setEnabled(effect.removeFromWorkList);
    ui._clipDetails->setEnabled(effect.clipDetails);
    if (effect.addToConvert) ui._addToConvert->setEnabled(*effect.addToConvert);
    if (effect.removeFromWorkListTitle) restyleQueueButton(ui._removeFromWorkList, *effect.removeFromWorkListTitle);
    if (effect.clearJobDetails)
        if (qb::WorkQueHUDController* details = conversion_->hudDisplay()) details->setConvertItem(std::nullopt);

    importPanel_->applySelection(effect);
    conversion_->selectionSettled();
    if (effect.firstResponder == BinTable::SourceBin) ui._sourceClipTable->setFocus();
    if (effect.firstResponder == BinTable::ConversionList) ui._conversionTable->setFocus();
}

void ProjectWindow::editRoomSelectionDidChange(QTableWidget* table)
{
    auto& ui = ui_;
    const qb::document::EditRoomSelectionEffect effect = state_.bins->editRoomSelectionEffect(table);

    ui._removeFromList->setEnabled(false);
    ui._advancedButton->setEnabled(false);
    importPanel_->setPlayControlEnable(false);
    ui._clearList->setEnabled(effect.clearList);
    importPanel_->setCurrentMovie(nullptr);
    if (QItemSelectionModel* presets = editRoom_->presetSelection()) presets->clearSelection();

    ui._removeFromList->setEnabled(effect.removeFromList);
    switch (effect.edit) {
    case qb::document::EditRoomSelectionEffect::Edit::EditRow:
        document_.editBinEntry(effect.row);
        break;
    case qb::document::EditRoomSelectionEffect::Edit::StopEditing:
        document_.stopEditingBinEntry();
        break;
    case qb::document::EditRoomSelectionEffect::Edit::Keep:
        break;
    }
    if (effect.showExportButton) showExportButtonIfAppropriate();
    state_.bins->reloadBinTable(ui._qbMovClipTable);
    ui._mediaPlayerView->update();
}

void ProjectWindow::delete_(QObject* sender)
{
    if (state_.activePage == Page::EditRoom) {
        // With the storyboard's keys, Delete removes what is selected there, as its key does.
        if (menuState().storyboardDeletable()) {
            player_->deleteStoryboardSelection();
            return;
        }
        state_.bins->removeSelectedEditBinClips();
        return;
    }
    if (state_.activePage != Page::ImportAndConversion) return;
    state_.bins->deleteSource(sender);
    conversion_->removeOrStopSelectedJobs();
}

}  // namespace qb::document
