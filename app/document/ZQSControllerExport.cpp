// The export page as the document makes it, handed the edit templates, the conversion queue's
// volumes and the edit bin, and what the page asks of the document: the template package written,
// and the export step of the step bar.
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
        static_cast<qb::document::ProjectPageHost&>(*this), *templates_, *conversion_, *bins_);
}

void ZQSController::showExportButtonIfAppropriate() { export_->showExportButtonIfAppropriate(); }

bool ZQSController::writeTemplatePackage(const QUrl& url, QString* error)
{
    return writeToURL(url, QLatin1String(kTemplateType), error);
}

void ZQSController::setExportStepEnabled(bool enabled) { ui_->_step3->setEnabled(enabled); }

void ZQSController::uncheckExportStep()
{
    if (ui_->_step3->isCheckable()) ui_->_step3->setChecked(false);
}
