// The edit templates as the document makes them, and what they ask of the document: the package,
// the project saved, the storyboard emptied or read, the template media converted beside the
// conversion list, the tutorial sheet and the window's frame.
#include "app/document/ZQSController.h"

#include "app/document/conversion/ConversionQueue.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "facade/QBObjCMediaPlayerPlayList.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

void ZQSController::setUpEditTemplates()
{
    using qb::document::EditTemplates;
    templates_ = std::make_unique<EditTemplates>(
        EditTemplates::Widgets{ui_->_templateDescription, ui_->_tutorialImage},
        EditTemplates::Shared{*window_, _playList, monitorState, player_->engine(), _undoStack, _loadedPlaylist,
                              _namedFile, fileURL_},
        static_cast<qb::document::ProjectPageHost&>(*this));
}

void ZQSController::refreshTemplatesInSheets() { templates_->refreshTemplatesInSheets(); }

bool ZQSController::fillTemplatePackage(qb::document::PackageContents& contents, QString* error)
{
    return fillPackage(contents, error);
}
bool ZQSController::saveProject(QString* error) { return saveDocument(error); }
QString ZQSController::lastProjectFolder() const { return lastZQSProjectDirectory(); }
bool ZQSController::saveProjectAs(const QUrl& url, QString* error)
{
    return saveToURL(url, QLatin1String(kProjectType), 1, error);
}
void ZQSController::emptyStoryboard() { editRoom_->clearPlaylist(); }
bool ZQSController::conversionsRunning() const { return !conversion_->converting().empty(); }

bool ZQSController::startTemplateMedia(std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs,
                                       std::function<void()> frameEncoded,
                                       std::function<void(bool converted, const QString& why)> ended)
{
    using qb::document::ConversionQueue;
    ConversionQueue::TemplateMediaHooks hooks;
    hooks.frameEncoded = std::move(frameEncoded);
    hooks.ended = [ended = std::move(ended)](ConversionQueue::TemplateMediaEnd end, const QString& why) {
        ended(end == ConversionQueue::TemplateMediaEnd::Converted, why);
    };
    return conversion_->startTemplateConversions(std::move(jobs), std::move(hooks));
}

std::unique_ptr<QBObjCMediaPlayerPlayList> ZQSController::readStoryboard(const QBObjCMediaPlayerSerializationObject& stored,
                                                                         std::string* whyRefused)
{
    return readPlayListAskingForMissingMedia(stored, whyRefused);
}
void ZQSController::releaseEditedEntry() { releaseAssetEditingPlayListFulfillment(); }
QDialog* ZQSController::prepareTutorialSheet() { return tutorialSheet(); }
bool ZQSController::importTutorialRunning() const { return importTutorial_ != nullptr; }
void ZQSController::moveWindowTo(const QRect& frame) { animateWindowTo(frame); }
