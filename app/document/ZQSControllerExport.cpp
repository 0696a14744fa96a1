// The export page as the window (ProjectWindow) makes it, handed the edit templates, the conversion
// queue's volumes and the edit bin, and what the page asks of the document: the template package
// written, and the export step of the step bar.
#include "app/document/ZQSController.h"

#include "app/document/conversion/ConversionQueue.h"
#include "app/document/Volumes.h"

#include "ui_ZQSProjectDocument.h"

#include <QItemSelectionModel>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>

using qb::document::ProjectWindow;

void ProjectWindow::setUpExportPage()
{
    using qb::document::ExportPage;
    export_ = std::make_unique<ExportPage>(
        ExportPage::Widgets{ui_._exportMovieButton, ui_._exportStillButton, ui_._exportTemplateButton,
                            ui_._templateDescriptionButton, ui_._exportSummary},
        ExportPage::Shared{window_, state_.playList, state_.editedItem, state_.monitorState,
                           player_->engine()},
        hosts_.page, *templates_, *conversion_, *state_.bins);
}

void ZQSController::showExportButtonIfAppropriate() { projectWindow_.exportPage().showExportButtonIfAppropriate(); }

bool ZQSController::writeTemplatePackage(const QUrl& url, QString* error)
{
    return writeToURL(url, QLatin1String(kTemplateType), error);
}

void ZQSController::setExportStepEnabled(bool enabled) { ui_->_step3->setEnabled(enabled); }

void ZQSController::uncheckExportStep()
{
    if (ui_->_step3->isCheckable()) ui_->_step3->setChecked(false);
}
