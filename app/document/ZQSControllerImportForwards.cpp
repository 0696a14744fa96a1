// The document's import commands, as the form, the menus and the program name them: the import
// flow does the work.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

using qb::document::ImportFlow;

// Makes the import flow from the form's widgets, the bins' lists and three callbacks, then sends
// import commands to it according to the active page. ui_ and bins_ must be set beforehand, and
// the other methods need import_ to exist.
void ZQSController::setUpImportActions() {
    qb::document::ProjectPageHost& host = *this;
    import_ = std::make_unique<ImportFlow>(
        ImportFlow::Widgets{ui_->_importFile, ui_->_importConvertedFile, ui_->_sourceClipTable, ui_->_clearList},
        *window(), host,
        ImportFlow::Shared{bins_->sourceItems(), bins_->allowableTypes()},
        ImportFlow::Links{[this](QObject* sender) { importFileClick(sender); },
                          [this](std::shared_ptr<qb::ZQSImportItem> item) { addSourceClip(std::move(item)); },
                          [this](const QString& path) { bins_->addEditBinFile(path); }});
    import_->setUpActions();
}

void ZQSController::importFileClick(QObject* sender) {
    if (_activePage == Page::EditRoom) import_->importEditRoomFiles();
    else import_->importPageClick(sender);
}

void ZQSController::importFiles(QObject* sender) {
    // importMediaClicked gets the sender, but the other branch drops it: importFileClick receives
    // null and, as the page is not the edit room, passes that null to importPageClick.
    if (_activePage == Page::EditRoom) importMediaClicked(sender);
    else importFileClick(nullptr);
}

void ZQSController::manualImport(QObject*) { import_->openClipMatcher(); }
void ZQSController::setImportMainThreadExecutor(qb::platform::Executor* executor) {
    import_->setMainThreadExecutor(executor);
}
