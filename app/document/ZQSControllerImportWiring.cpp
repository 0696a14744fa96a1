// The import flow: made by the window (ProjectWindow) with the widgets it owns and the source bin,
// its clips handed to the bins, which it imports drops for, handed to the edit room and its player
// for the room's import button, and the one command the program names on the document. The import
// flow does the work.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

using qb::document::ProjectWindow;

using qb::document::ImportFlow;

void ProjectWindow::setUpImportActions() {
    ProjectPageHost& host = hosts_.page;
    import_ = std::make_unique<ImportFlow>(
        ImportFlow::Widgets{ui_._importFile, ui_._importConvertedFile},
        window_, host, *state_.bins,
        ImportFlow::Shared{state_.bins->sourceItems(), state_.bins->allowableTypes()});
    QObject::connect(import_.get(), &ImportFlow::clipMade, &document_,
            [this](std::shared_ptr<qb::ZQSImportItem> clip) { state_.bins->addSourceClip(std::move(clip)); });
    QObject::connect(import_.get(), &ImportFlow::editBinFileChosen, &document_,
            [this](const QString& path) { state_.bins->addEditBinFile(path); });
    import_->setUpActions();
    state_.bins->setDroppedFileImport(*import_);
    player_->setEditRoomImport(*import_);
    editRoom_->setEditRoomImport(*import_);
}

void ZQSController::setImportMainThreadExecutor(qb::platform::Executor* executor) {
    projectWindow_.importFlow().setMainThreadExecutor(executor);
}
