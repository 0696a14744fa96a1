// The document's export commands and questions, as the menus, the other pages and the tests name
// them: the export page does the work. The page is given the document's state it reads and the
// edit bin's and the edit templates' parts it asks for.
#include "app/document/ZQSController.h"

#include "app/document/conversion/ConversionQueue.h"
#include "app/document/conversion/ConversionVolumes.h"
#include "app/document/export/ExportOptions.h"

#include "ui_ZQSProjectDocument.h"

#include <QItemSelectionModel>
#include <QMainWindow>
#include <QTableWidget>

// Every forward below that goes through export_ uses it without a check, so this has to run before
// them. bins_ must exist by then too, since its items are handed over here, while conversion_ is
// reached only when a volume is asked for.
void ZQSController::setUpExportPage()
{
    using qb::document::ExportPage;
    // Each link captures this and reads the document's state when it is called, so the page may
    // not use one after the document is gone.
    ExportPage::Links links;
    links.selectedEditBinRows = [this] {
        std::vector<int> rows;
        // selectedRows() gives only the rows selected across all their columns, and not in sorted
        // order. Without a selection model, or with nothing selected, the list is empty.
        if (const QItemSelectionModel* selection = ui_->_qbMovClipTable->selectionModel())
            for (const QModelIndex& index : selection->selectedRows()) rows.push_back(index.row());
        return rows;
    };
    links.templateInfoWindow = [this] { return templateInfoWindow(); };
    links.askTemplateDescription = [this](const std::string& path) { return askTemplateDescription(path); };
    links.editTemplateDescription = [this](QObject* sender) { editTemplateDescription(sender); };
    // The type is fixed here: the page supplies only the place to write to and where the error
    // text goes.
    links.writeTemplate = [this](const QUrl& url, QString* error) {
        return writeToURL(url, QLatin1String(kTemplateType), error);
    };
    // Movies are exported to volumes as conversions write them: one provider reads both.
    links.volumeForFolder = [this](const std::string& folder) { return conversion_->volumeForFolder(folder); };
    // The upcast is made inside the member, so make_unique forwards a ProjectPageHost reference
    // and not the controller's own type.
    qb::document::ProjectPageHost& host = *this;
    export_ = std::make_unique<ExportPage>(
        ExportPage::Shared{*ui_, *window_, _playList, _currentEditItem, monitorState, bins_->editBinItems(), UIControl,
                           _templateReference},
        std::move(links), host);
}

// Static on the page, like the room question below: it applies to the class, needs no export_ and
// may be called before setUpExportPage().
void ZQSController::setExportPanel(ExportPanel panel) { qb::document::ExportPage::setExportPanel(std::move(panel)); }
void ZQSController::setExportRoomQuestion(qb::document::ExportRoomQuestion question)
{
    qb::document::ExportPage::setExportRoomQuestion(std::move(question));
}
qb::document::ExportOptionsView* ZQSController::exportOptionsView() { return export_->exportOptionsView(); }
qb::document::ExportSource ZQSController::exportSource() { return export_->exportSource(); }
void ZQSController::exportMovie(QObject* sender) { export_->exportMovie(sender); }
void ZQSController::exportFileCancel(QObject* sender) { export_->exportFileCancel(sender); }
void ZQSController::exportStillImage(QObject* sender) { export_->exportStillImage(sender); }
void ZQSController::exportTemplate(QObject* sender) { export_->exportTemplate(sender); }
bool ZQSController::isExportingMovie() const { return export_->isExportingMovie(); }
bool ZQSController::waitForExportEnd(int milliseconds) { return export_->waitForExportEnd(milliseconds); }
QDialog* ZQSController::exportProgressSheet() { return export_->exportProgressSheet(); }
QMessageBox* ZQSController::exportEndNotice() { return export_->exportEndNotice(); }
QComboBox* ZQSController::jpegExportSize() { return export_->jpegExportSize(); }
void ZQSController::showExportButtonIfAppropriate() { export_->showExportButtonIfAppropriate(); }
