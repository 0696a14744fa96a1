// The export page as the document makes it, and what the page asks of the document: the edit
// bin's clip exported alone, the volume of a folder, the template package written, and the
// export step of the step bar.
#include "app/document/ZQSController.h"

#include "app/document/conversion/ConversionQueue.h"
#include "app/document/Volumes.h"

#include "ui_ZQSProjectDocument.h"

#include <QItemSelectionModel>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>

void ZQSController::setUpExportPage()
{
    using qb::document::ExportPage;
    export_ = std::make_unique<ExportPage>(
        ExportPage::Widgets{ui_->_exportMovieButton, ui_->_exportStillButton, ui_->_exportTemplateButton,
                            ui_->_templateDescriptionButton, ui_->_exportSummary},
        ExportPage::Shared{*window_, _playList, _currentEditItem, monitorState, player_->engine()},
        static_cast<qb::document::ProjectPageHost&>(*this), *templates_);
}

void ZQSController::showExportButtonIfAppropriate() { export_->showExportButtonIfAppropriate(); }

std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> ZQSController::singleSelectedEditBinClip()
{
    const QItemSelectionModel* selection = ui_->_qbMovClipTable->selectionModel();
    if (!selection) return nullptr;
    const QModelIndexList rows = selection->selectedRows();
    if (rows.size() != 1) return nullptr;
    const int row = rows.front().row();
    if (row < 0 || std::size_t(row) >= bins_->editBinItems().size()) return nullptr;
    return bins_->editBinItems()[std::size_t(row)];
}

// Movies are exported to volumes as conversions write them: one provider reads both.
std::optional<qb::VolumeInfo> ZQSController::volumeForFolder(const std::string& folder)
{
    return conversion_->volumeForFolder(folder);
}

bool ZQSController::writeTemplatePackage(const QUrl& url, QString* error)
{
    return writeToURL(url, QLatin1String(kTemplateType), error);
}

void ZQSController::setExportStepEnabled(bool enabled) { ui_->_step3->setEnabled(enabled); }

void ZQSController::uncheckExportStep()
{
    if (ui_->_step3->isCheckable()) ui_->_step3->setChecked(false);
}
