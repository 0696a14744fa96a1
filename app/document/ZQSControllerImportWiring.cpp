// The document's import flow: made with the widgets it owns and the source bin, its clips handed
// to the bins, which it imports drops for, handed to the edit room and its player for the room's
// import button, and the one command the program names on the document.
// The import flow does the work.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

using qb::document::ImportFlow;

void ZQSController::setUpImportActions() {
    qb::document::ProjectPageHost& host = *this;
    import_ = std::make_unique<ImportFlow>(
        ImportFlow::Widgets{ui_->_importFile, ui_->_importConvertedFile},
        *window(), host, *bins_, ImportFlow::Shared{bins_->sourceItems(), bins_->allowableTypes()});
    connect(import_.get(), &ImportFlow::clipMade, this,
            [this](std::shared_ptr<qb::ZQSImportItem> clip) { bins_->addSourceClip(std::move(clip)); });
    connect(import_.get(), &ImportFlow::editBinFileChosen, this,
            [this](const QString& path) { bins_->addEditBinFile(path); });
    import_->setUpActions();
    bins_->setDroppedFileImport(*import_);
    player_->setEditRoomImport(*import_);
    editRoom_->setEditRoomImport(*import_);
}

void ZQSController::setImportMainThreadExecutor(qb::platform::Executor* executor) {
    import_->setMainThreadExecutor(executor);
}
