// The document's edit template commands, as the menus, the program, the other pages and the tests
// name them: the edit templates do the work. They are given the document's state they read and
// keep, and the package, conversion and edit room parts they ask for.
#include "app/document/ZQSController.h"

#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "facade/QBObjCMediaPlayerPlayList.h"

#include <QMainWindow>

// Creates the EditTemplates object and passes the document's template commands to it. The
// callbacks in Links lead back into the document for saving, packaging, converting and reading
// storyboards, while Shared gives access to the document's state. The form, the window and the
// conversion queue must exist before setup, because they are dereferenced while Shared is filled;
// what the callbacks use is looked up only when they run.
void ZQSController::setUpEditTemplates()
{
    using qb::document::EditTemplates;
    EditTemplates::Links links;
    links.fillPackage = [this](qb::document::PackageContents& contents, QString* error) {
        return fillPackage(contents, error);
    };
    links.saveDocument = [this](QString* error) { return saveDocument(error); };
    links.lastProjectDirectory = [this] { return lastZQSProjectDirectory(); };
    links.saveProjectAs = [this](const QUrl& url, QString* error) {
        return saveToURL(url, QLatin1String(kProjectType), 1, error);
    };
    links.clearPlaylist = [this] { clearPlaylist(); };
    links.startTemplateMedia = [this](std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs,
                                      std::function<void()> frameEncoded,
                                      std::function<void(bool converted, const QString& why)> ended) {
        using qb::document::ConversionQueue;
        ConversionQueue::TemplateMediaHooks hooks;
        // Both callbacks are moved on, as the queue may call them long after this function has
        // returned.
        hooks.frameEncoded = std::move(frameEncoded);
        // The queue's several ways to end are reduced to a yes or no: only Converted gives true,
        // any other end gives false, and the reason text goes along in both cases.
        hooks.ended = [ended = std::move(ended)](ConversionQueue::TemplateMediaEnd end, const QString& why) {
            ended(end == ConversionQueue::TemplateMediaEnd::Converted, why);
        };
        return conversion_->startTemplateConversions(std::move(jobs), std::move(hooks));
    };
    links.readStoryboard = [this](const QBObjCMediaPlayerSerializationObject& stored) {
        return readPlayListAskingForMissingMedia(stored);
    };
    links.releaseEditedEntry = [this] { releaseAssetEditingPlayListFulfillment(); };
    links.tutorialSheet = [this] { return tutorialSheet(); };
    links.animateWindowTo = [this](const QRect& frame) { animateWindowTo(frame); };
    // Named as the page host base here, so the templates see the document through that interface.
    qb::document::ProjectPageHost& host = *this;
    templates_ = std::make_unique<EditTemplates>(
        EditTemplates::Shared{*ui_, *window_, _templateReference, _templatePlaylistURL, _templateLocked,
                              _templateBrowserController, _playList, monitorState, _mediaPlayer, UIControl,
                              _undoStack, _loadedPlaylist, _namedFile, fileURL_, conversion_->converting(),
                              _plistStateParser,
                              tutorialSheet_, _savedWindowRect},
        std::move(links), host);
}

// The prompt is set on the class, not on one object, so it can be given before setUpEditTemplates
// and holds for every document.
void ZQSController::setSaveOldPlaylistPrompt(SaveOldPlaylistPrompt prompt)
{
    qb::document::EditTemplates::setSaveOldPlaylistPrompt(std::move(prompt));
}
// Static as well: it needs only the folder and no open document.
QString ZQSController::freeUntitledProjectPath(const QString& folder)
{
    return qb::document::EditTemplates::freeUntitledProjectPath(folder);
}
// From here down the commands go through templates_ without a test for null, so setUpEditTemplates
// must have run; the chosen template is moved on, not shared.
void ZQSController::loadTemplateIntoPlaylist(std::shared_ptr<qb::ZorviStudioTemplate> chosen)
{
    templates_->loadTemplateIntoPlaylist(std::move(chosen));
}
void ZQSController::loadTemplate(QObject* sender) { templates_->loadTemplate(sender); }
void ZQSController::loadAndOptimizeTemplate(const QUrl& packageURL, const QVariantMap& reference)
{
    templates_->loadAndOptimizeTemplate(packageURL, reference);
}
QDialog* ZQSController::templateOptimizeSheet() { return templates_->templateOptimizeSheet(); }
void ZQSController::templateThumbnailImageSet(qb::TemplateInfoWindowController* controller)
{
    templates_->templateThumbnailImageSet(controller);
}
bool ZQSController::askTemplateDescription(const std::string& path) { return templates_->askTemplateDescription(path); }
void ZQSController::refreshTemplatesInSheets() { templates_->refreshTemplatesInSheets(); }
// The sender goes along, as in loadTemplate and editTemplateDescription, so the templates can look
// at the control that was used.
void ZQSController::templateLockSelected(QObject* sender) { templates_->templateLockSelected(sender); }
void ZQSController::editTemplateDescription(QObject* sender) { templates_->editTemplateDescription(sender); }
qb::TemplateInfoWindowController* ZQSController::templateInfoWindow() const { return templates_->templateInfoWindow(); }
