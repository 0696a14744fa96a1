// What the edit templates ask of the document (EditTemplatesHost):
// the package, the project saved, the storyboard read, the entry being edited, the tutorial sheet
// and the window's frame.
#include "app/document/ZQSController.h"

#include "app/document/conversion/ConversionQueue.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "facade/QBObjCMediaPlayerPlayList.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

using qb::document::ProjectWindow;


// Answers what the edit templates ask by handing each request to the document's own save, package
// and playlist methods or to the tutorial. Most are plain passes; reading a storyboard also lends
// the reader a map for refused media through templateMediaRefused_, for the length of that one
// read.
bool ZQSController::fillTemplatePackage(qb::document::PackageContents& contents, QString* error)
{
    return fillPackage(contents, error);
}
bool ZQSController::saveProject(QString* error) { return saveDocument(error); }
QString ZQSController::lastProjectFolder() const { return lastZQSProjectDirectory(); }
bool ZQSController::saveProjectAs(const QUrl& url, QString* error)
{
    return saveToURL(url, QLatin1String(kProjectType), SaveOperation::SaveAs, error);
}
std::unique_ptr<QBObjCMediaPlayerPlayList> ZQSController::readStoryboard(const QBObjCMediaPlayerSerializationObject& stored,
                                                                         std::string* whyRefused,
                                                                         std::map<std::string, std::string>* mediaRefused)
{
    // The map belongs to the caller and may be null. It is set before the read, so the code that
    // asks for missing media can reach it without a parameter of its own.
    templateMediaRefused_ = mediaRefused;
    auto read = readPlayListAskingForMissingMedia(stored, whyRefused);
    // Taken back once the read is done, so a later read from elsewhere does not write into a map
    // that may be gone.
    templateMediaRefused_ = nullptr;
    return read;
}
void ZQSController::releaseEditedEntry() { releaseAssetEditingPlayListFulfillment(); }
QDialog* ZQSController::prepareTutorialSheet() { return tutorial_->sheet(); }
bool ZQSController::importTutorialRunning() const { return tutorial_->running(); }
void ZQSController::moveWindowTo(const QRect& frame) { tutorial_->moveWindowTo(frame); }
