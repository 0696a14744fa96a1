// The document's import commands, as the menus, the tests and the other pages name them: the
// import flow does the work.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

using qb::document::ImportFlow;

void ZQSController::setUpImportActions() {
    qb::document::ProjectPageHost& host = *this;
    import_ = std::make_unique<ImportFlow>(
        *ui(), *window(), host,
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
    if (_activePage == Page::EditRoom) importMediaClicked(sender);
    else importFileClick(nullptr);
}

void ZQSController::manualImport(QObject*) { import_->openClipMatcher(); }
void ZQSController::importEditRoomFiles() { import_->importEditRoomFiles(); }
void ZQSController::setImportPanelRunner(ImportPanelRunner runner) { import_->setPanelRunner(std::move(runner)); }
void ZQSController::setImportMainThreadExecutor(qb::platform::Executor* executor) {
    import_->setMainThreadExecutor(executor);
}
qb::platform::Executor& ZQSController::importMainThread() { return import_->mainThread(); }
std::optional<QList<QUrl>> ZQSController::createFlattenedURLs(const QList<QUrl>& urls) {
    return ImportFlow::createFlattenedURLs(urls);
}
std::optional<QList<QUrl>> ZQSController::createFlattenedURLs(const QStringList& paths) {
    return ImportFlow::createFlattenedURLs(paths);
}
void ZQSController::parseAndLoadFile(const QString& folderURL, const std::optional<QList<QUrl>>& urls,
                                     bool limitToJPG, const QList<QUrl>& chosen) {
    import_->parseAndLoadFile(folderURL, urls, limitToJPG, chosen);
}
QString ZQSController::checkAVCHDDirectory(const QString& folder) { return ImportFlow::checkAVCHDDirectory(folder); }
QString ZQSController::checkCanonMXFDirectory(const QString& folder) {
    return ImportFlow::checkCanonMXFDirectory(folder);
}
void ZQSController::waitForImportBlocks() { import_->waitForImportBlocks(); }
QWidget* ZQSController::clipLoadProgressPanel() const { return import_->clipLoadProgressPanel(); }
