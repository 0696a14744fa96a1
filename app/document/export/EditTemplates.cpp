// Edit templates: choosing one in the browser (after the edit tutorial, and after saving the
// project it replaces), optimising its camera movies, reading its storyboard, the edit room's
// template line, the thumbnail of the information window and writing the storyboard as a
// template package.
#include "app/document/export/EditTemplates.h"

#include "app/document/ProjectPageHost.h"
#include "app/document/StoryboardCuts.h"
#include "app/document/conversion/TemplateMediaConversions.h"
#include "app/document/edit/StoryboardClearing.h"
#include "app/document/export/EditTemplatePackage.h"
#include "app/document/export/EditTemplatesHost.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/import/ZVQSFolderParser.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/ZorviStudioTemplate.h"
#include "app/utilities/MainBundle.h"
#include "app/utilities/ZV_Plist_State_Parser.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/storyboard/QBMediaPlayerUndo.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerImage.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "libs/metadata/AlertHook.h"
#include "libs/sources/MovieSource.h"
#include "libs/common/ConversionParameterKeys.h"

#include <QApplication>
#include <QDialog>
#include <QEasingCurve>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

namespace qb::document {

namespace {

namespace fs = std::filesystem;

// The prompt is one static function shared by the EditTemplates objects. While it is empty,
// promptToSaveOldPlaylist shows its own message box.
EditTemplates::SaveOldPlaylistPrompt& saveOldPlaylistPrompt()
{
    static EditTemplates::SaveOldPlaylistPrompt prompt;
    return prompt;
}

QString qstr(const std::string& s) { return QString::fromStdString(s); }

// A URL that is not a local file gives an empty path.
fs::path localPath(const QUrl& url) { return fs::path(url.toLocalFile().toStdString()); }

}  // namespace

// The browser is a child of the project window, which owns it. Its signals are connected with this
// object as context, so they stop arriving once it is destroyed.
EditTemplates::EditTemplates(Widgets widgets, Shared shared, ProjectPageHost& host, EditTemplatesHost& templatesHost,
                             TemplateMediaConversions& conversions)
    : widgets_(widgets), shared_(shared), host_(host), templatesHost_(templatesHost), conversions_(conversions)
{
    using Browser = qb::TemplateBrowserWindowController;
    _templateBrowserController = new Browser(&shared_.window);
    connect(_templateBrowserController, &Browser::loadTemplateIntoPlaylist, this,
            [this](qb::TemplatePtr chosen) { loadTemplateIntoPlaylist(std::move(chosen)); });
    connect(_templateBrowserController, &Browser::removeTemplate, this, [this](const QUrl& url) { removeTemplate(url); });
    connect(_templateBrowserController, &Browser::closeTemplateBrowserSheet, this, [this] { closeTemplateBrowserSheet(); });
}

EditTemplates::~EditTemplates() = default;

// Supplied after construction; until then, choosing no template has nothing to clear and
// loadSelectedTemplateIntoPlaylist does nothing.
void EditTemplates::setStoryboardClearing(StoryboardClearing& room) { storyboard_ = &room; }

qb::TemplateBrowserWindowController* EditTemplates::templateBrowser() const { return _templateBrowserController; }

// Restores the template that a project was made from: the browser is told its name, and the
// playlist URL is taken from the reference. No storyboard is read here. Keys that are missing give
// an empty name and an empty URL.
void EditTemplates::takeProjectTemplate(const QVariantMap& reference)
{
    _templateReference = reference;
    if (_templateBrowserController)
        _templateBrowserController->useTemplate(_templateReference.value(QStringLiteral("TemplateName")).toString());
    _templatePlaylistURL = QUrl(_templateReference.value(QStringLiteral("TemplateURL")).toString());
}

// Opens the browser once for each time the flag is raised. readTemplateStoryboard raises it again
// when a template brought no clip.
void EditTemplates::offerTemplateBrowser()
{
    if (!_showTemplateBrowser) return;
    loadTemplate(nullptr);
    _showTemplateBrowser = false;
}

// ---- Writing

void EditTemplates::setSaveOldPlaylistPrompt(SaveOldPlaylistPrompt prompt) { saveOldPlaylistPrompt() = std::move(prompt); }

// Collects the window state from the host, then the description and picture from the information
// window, and leaves the storyboard to EditTemplatePackage::write. The information window must
// exist first, which askTemplateDescription sees to. The error pointer may be null.
bool EditTemplates::writeTemplatePackage(const QUrl& url, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!_templateWindowController) return fail(tr("An edit template needs its description."));
    // Serves just to carry the host's answer: its main file is moved into the contents, and write
    // builds a package of its own.
    qb::document::PackageContents state(qb::document::PackageKind::editTemplate);
    if (!templatesHost_.fillTemplatePackage(state, error)) return false;

    qb::document::EditTemplateContents contents;
    contents.windowState = std::move(state.main);
    contents.description = _templateWindowController->templateMetadata();
    const QImage thumbnail = _templateWindowController->templateThumbnail();
    if (!thumbnail.isNull()) {
        // The conversion fixes the byte order for the encoder whatever format the picture had, and
        // the row length is passed along because rows may be padded.
        const QImage rgba = thumbnail.convertToFormat(QImage::Format_RGBA8888);
        contents.thumbnailJpeg = qb::document::encodeJpeg(rgba.constBits(), std::uint32_t(rgba.width()),
                                                          std::uint32_t(rgba.height()), std::size_t(rgba.bytesPerLine()));
    }
    // The thumbnail copy is of no more use once a template is written.
    thumbnailPlayList_.reset();
    std::string why;
    if (!EditTemplatePackage::write(localPath(url), shared_.playList.get(), std::move(contents), why))
        return fail(qstr(why));
    return true;
}

// ---- The browser's choice

void EditTemplates::connectTemplateInfoWindow()
{
    if (!_templateWindowController) return;
    // Once, when the window is made: a lambda cannot be connected uniquely.
    connect(_templateWindowController, &qb::TemplateInfoWindowController::templateThumbnailImageSet, this,
            [this](qb::TemplateInfoWindowController* c) { templateThumbnailImageSet(c); });
    // The description is kept in the project file.
    connect(_templateWindowController, &QDialog::accepted, this, [this] { host_.setDocumentModified(true); });
}

// Creates the window on first use and hands back the same one later. As the signals are connected
// at creation, the connections are not doubled by further calls.
qb::TemplateInfoWindowController* EditTemplates::makeTemplateInfoWindow()
{
    if (!_templateWindowController) {
        _templateWindowController = new qb::TemplateInfoWindowController(&shared_.window);
        connectTemplateInfoWindow();
    }
    return _templateWindowController;
}

// Fills in only what is still blank, so that what the user typed or chose survives another opening
// of the window.
qb::TemplateInfoWindowController* EditTemplates::prepareTemplateInfoWindow()
{
    qb::TemplateInfoWindowController* info = makeTemplateInfoWindow();
    // An empty or non-numeric field reads as 0 and takes the cut count; "12" stays. A storyboard
    // without cuts leaves the field as it is.
    if (info->clipsField()->text().trimmed().toInt() == 0)
        if (const unsigned cuts = cutCount(shared_.playList.get())) info->clipsField()->setText(QString::number(cuts));
    if (info->templateThumbnail().isNull()) templateThumbnailImageSet(info);
    return info;
}

// Runs the information window as a question before saving and answers whether it was accepted. A
// window that already existed keeps its place when the question is cancelled.
bool EditTemplates::askTemplateDescription(const std::string& path)
{
    // Has to be noted before prepareTemplateInfoWindow, which creates the window if there is none.
    const bool made = !_templateWindowController;
    qb::TemplateInfoWindowController* info = prepareTemplateInfoWindow();
    // Only the last extension is dropped: "/x/My.Cut.zvt" suggests "My.Cut".
    if (!info->nameIsSet())
        info->nameField()->setText(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).completeBaseName());
    info->setWindowModality(Qt::WindowModal);
    const bool given = info->exec() == QDialog::Accepted;
    // editTemplateDescription shows the same window without blocking the project, so the modality
    // is undone after the question.
    info->setWindowModality(Qt::NonModal);
    if (!given && made) {
        // Cancelled: the project is left without a description, as it was.
        _templateWindowController = nullptr;
        // Deletion waits for the event loop, as the dialog has only just returned from its own;
        // the member is cleared first so that nobody picks the window up again.
        info->deleteLater();
    }
    return given;
}

// Shows the browser as a sheet and returns at once. The choice arrives later through its
// loadTemplateIntoPlaylist signal.
void EditTemplates::loadTemplate(QObject*)
{
    if (!_templateBrowserController) return;
    _templateBrowserController->showWindow();
    _templateBrowserController->setWindowModality(Qt::WindowModal);
    _templateBrowserController->open();
}

// Only the browser's list is refreshed here, for which the URL is not needed.
void EditTemplates::removeTemplate(const QUrl&)
{
    if (_templateBrowserController) _templateBrowserController->refreshTemplates();
}

// Several paths call this for one choice; the visibility test makes the repeated calls do nothing.
void EditTemplates::closeTemplateBrowserSheet()
{
    if (_templateBrowserController && _templateBrowserController->isVisible()) _templateBrowserController->reject();
}

// Entry point for the browser's choice; a null template stands for none. The choice is stored
// first because the tutorial runs on after this method returns, and editTutorialDidEnd picks it up
// from the member.
void EditTemplates::loadTemplateIntoPlaylist(qb::TemplatePtr chosen)
{
    _selectedTemplate = chosen;
    // A setting that was never written is invalid and counts as not seen.
    const QVariant seen = QSettings().value(QLatin1String(kSeenEditTutorialKey));
    if (seen.isValid() && seen.toBool())
        chooseTemplate(std::move(chosen));
    else
        runEditTutorial();
}

// With a storyboard present the user is asked first, and the browser stays open so that the
// question can sit on it; saveOldPlaylistSheetDidEnd closes it. Without one, a null choice just
// closes the browser.
void EditTemplates::chooseTemplate(qb::TemplatePtr chosen)
{
    if (shared_.playList) {
        promptToSaveOldPlaylist(std::move(chosen));
        return;
    }
    closeTemplateBrowserSheet();
    if (chosen && chosen->templateURL().isValid())
        loadAndOptimizeTemplate(chosen->templateURL(), variantOf(chosen->templateReference()));
}

void EditTemplates::promptToSaveOldPlaylist(qb::TemplatePtr chosen)
{
    // The answer is 1 to save, 0 to load without saving and -1 to cancel, the codes that
    // saveOldPlaylistSheetDidEnd expects from the prompt function too.
    int answer = -1;
    if (saveOldPlaylistPrompt()) {
        answer = saveOldPlaylistPrompt()();
    } else {
        // The box belongs to the browser while that is visible, so that it appears above the sheet
        // and not behind it.
        QWidget* parent = _templateBrowserController && _templateBrowserController->isVisible()
                              ? static_cast<QWidget*>(_templateBrowserController)
                              : &shared_.window;
        QMessageBox box(parent);
        box.setWindowModality(Qt::WindowModal);
        box.setText(tr("Do you want to save your project file first, or load the template without saving?"));
        box.setInformativeText(
            tr("Choose 'Save' to first save your current project, before inserting the template into a new project "
               "file.  Choose 'Don't Save' to load the template into your existing project file.  Choose 'Cancel' "
               "to leave your project untouched."));
        QPushButton* save = box.addButton(tr("Save"), QMessageBox::AcceptRole);
        QPushButton* dontSave = box.addButton(tr("Don't Save"), QMessageBox::DestructiveRole);
        box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        box.exec();
        // Whatever is neither of the two buttons, a dismissed box included, counts as cancel.
        answer = box.clickedButton() == save ? 1 : box.clickedButton() == dontSave ? 0 : -1;
    }
    saveOldPlaylistSheetDidEnd(answer, std::move(chosen));
}

// Tries names in turn until one is not taken: with "Untitled.zqs" and "Untitled 2.zqs" present the
// result is "Untitled 3.zqs". Nothing is created, so the name is free only at the time of the
// check.
QString EditTemplates::freeUntitledProjectPath(const QString& folder)
{
    const fs::path dir(folder.toStdString());
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? "Untitled.zqs" : "Untitled " + std::to_string(n) + ".zqs";
        std::error_code ec;
        // A dangling link is a name in use too.
        if (!fs::exists(fs::symlink_status(dir / name, ec))) return qstr((dir / name).string());
    }
}

// Carries out the answer. Saving must succeed before the template is loaded, because loading
// replaces the storyboard; a cancel closes the browser and changes nothing else.
void EditTemplates::saveOldPlaylistSheetDidEnd(int returnCode, qb::TemplatePtr chosen)
{
    closeTemplateBrowserSheet();
    if (returnCode == 0) {
        loadSelectedTemplateIntoPlaylist(std::move(chosen));
        return;
    }
    if (returnCode != 1) return;

    QString error;
    bool saved = false;
    // A project that has a file is saved in place. Otherwise a new name in the last project folder
    // is used, and having no such folder counts as a failed save.
    if (shared_.namedFile) {
        saved = templatesHost_.saveProject(&error);
    } else {
        const QString folder = templatesHost_.lastProjectFolder();
        if (folder.isEmpty()) {
            error = tr("There is no folder for projects.");
        } else {
            // Never over a project already there: the first free "Untitled" name.
            const QUrl previous = shared_.fileURL;
            shared_.fileURL = QUrl::fromLocalFile(freeUntitledProjectPath(folder));
            saved = templatesHost_.saveProjectAs(shared_.fileURL, &error);
            if (!saved) shared_.fileURL = previous;
        }
    }
    // The template would replace the storyboard the save could not keep.
    if (!saved) {
        qb::showAlert(tr("The project could not be saved, so the template was not loaded.\n%1").arg(error).toStdString());
        return;
    }
    // The template goes into a new untitled project; the saved file keeps the old storyboard.
    shared_.namedFile = false;
    // Without a URL the next save cannot land on the file just written, which still holds the old
    // storyboard.
    shared_.fileURL = QUrl();
    host_.setDocumentModified(true);
    loadSelectedTemplateIntoPlaylist(std::move(chosen));
}

// Loads the choice when it has a valid URL. Otherwise the user asked for no template, and the
// storyboard is emptied instead.
void EditTemplates::loadSelectedTemplateIntoPlaylist(qb::TemplatePtr chosen)
{
    if (chosen && chosen->templateURL().isValid())
        loadAndOptimizeTemplate(chosen->templateURL(), variantOf(chosen->templateReference()));
    else if (storyboard_)
        storyboard_->clearPlaylist();
}

// Tells the browser that the template is no longer in use. The name is read out of the reference,
// so the reference may be cleared only afterwards.
void EditTemplates::releaseTemplateReference()
{
    if (_templateReference.isEmpty()) return;
    if (_templateBrowserController)
        _templateBrowserController->resignTemplate(_templateReference.value(QStringLiteral("TemplateName")).toString());
    _templateReference.clear();
}

// For a storyboard that no longer comes from a template: the reference goes and so does the text
// of the edit room's line. loadAndOptimizeTemplate uses releaseTemplateReference alone, since a
// new description follows there.
void EditTemplates::forgetStoryboardTemplate()
{
    if (_templateReference.isEmpty()) return;
    releaseTemplateReference();
    widgets_.templateLine->clear();
}

// ---- Edit tutorial

void EditTemplates::runEditTutorial()
{
    // One tutorial at a time. A template chosen while this one runs has already replaced the
    // stored choice and is the one loaded at the end.
    if (editTutorial_ || templatesHost_.importTutorialRunning()) return;
    QWidget& window = shared_.window;
    // A reference to the member, so the frame noted here is what editTutorialDidEnd moves the
    // window back to.
    QRect& saved = frameBeforeTutorial_;
    saved = window.geometry();
    QDialog* sheet = templatesHost_.prepareTutorialSheet();
    tutorialSheet_ = sheet;
    // Each dimension takes the largest value: a sheet of 800 x 600 with a minimum of 1000 x 500
    // gives 1000 x 600. For a window at x 100 and 1200 wide, the target then starts at 100 + 600 -
    // 500 = 200.
    const QSize size = sheet->size().expandedTo(window.minimumSizeHint()).expandedTo(window.minimumSize());
    // Same centre line, same top edge.
    const QRect target(saved.x() + saved.width() / 2 - size.width() / 2, saved.y(), size.width(), size.height());
    closeTemplateBrowserSheet();
    const QString background = qb::pathForImageResource(QStringLiteral("Edit_Step1_Background"));
    widgets_.tutorialImage->setPixmap(background.isEmpty() ? QPixmap() : QPixmap(background));
    templatesHost_.moveWindowTo(target);

    editTutorial_ = std::make_unique<qb::ZV_Plist_State_Parser>(&window);
    editTutorial_->getGuiAssetsFromWindow(sheet);
    // The widgets of the sheet are handed over before the script is loaded. The end callback
    // passes 0 whatever code it receives, so finishing in any way leads on to the chosen template.
    const bool running =
        editTutorial_->loadPlist(qb::mainBundleResourcePath() + QLatin1String(kEditTutorialScript), QString(),
                                 [this](int) { editTutorialDidEnd(0); });
    if (!running) {
        // Without its script the tutorial is skipped rather than the user's choice lost.
        qWarning("the edit tutorial script cannot be read");
        editTutorialDidEnd(0);
    }
}

// Puts the window back, hides the sheet and drops the parser, which also lets runEditTutorial
// start again. Only then is the waiting choice carried out. A code other than 0 is ignored.
void EditTemplates::editTutorialDidEnd(int returnCode)
{
    if (returnCode != 0) return;
    templatesHost_.moveWindowTo(frameBeforeTutorial_);
    if (tutorialSheet_) tutorialSheet_->hide();
    editTutorial_.reset();
    QSettings settings;
    // Recorded also when the script could not be read, so later choices go straight to
    // chooseTemplate.
    settings.setValue(QLatin1String(kSeenEditTutorialKey), true);
    settings.sync();
    // The member is emptied before chooseTemplate, which may open a message box with an event loop
    // of its own; a choice made meanwhile is then not wiped out.
    qb::TemplatePtr chosen = std::move(_selectedTemplate);
    _selectedTemplate.reset();
    chooseTemplate(std::move(chosen));
}

// ---- Loading and optimising

QVariantMap EditTemplates::variantOf(const qb::Dictionary& d)
{
    // Only text values are carried over; numbers, lists and nested dictionaries are left out, and
    // the template line needs none of them.
    QVariantMap map;
    for (const auto& [key, value] : d)
        if (const std::string* text = value.text()) map.insert(qstr(key), qstr(*text));
    return map;
}

// A template with camera movies passes through here twice: first to start their conversion, then
// again when the conversion has ended, to read the storyboard. Without camera movies the
// storyboard is read at once.
void EditTemplates::loadAndOptimizeTemplate(const QUrl& packageURL, const QVariantMap& reference)
{
    const EditTemplatePackage package(localPath(packageURL));
    _templatePlaylistURL = QUrl::fromLocalFile(qstr(package.mainFilePath().string()));

    // A different template takes the place of the old one, whose name is given back to the browser
    // first. On the second pass the reference is the member itself, so it compares equal and
    // nothing is released.
    if (_templateReference.isEmpty()) {
        _templateReference = reference;
    } else if (_templateReference != reference) {
        releaseTemplateReference();
        _templateReference = reference;
    }

    std::string why;
    const auto movies = package.cameraMovies(why);
    // Without a Media folder of its own there is nothing to optimise: the storyboard loads, and
    // the clips whose media cannot be found there are told.
    if (!movies) qWarning("The template %s has no camera movies to optimise: %s", package.path().c_str(), why.c_str());
    // An empty list and a Media folder that cannot be listed both fall through to the storyboard.
    if (movies && !movies->empty()) {
        optimizeTemplateMedia(package, *movies);
        return;
    }
    loadTemplateStoryboard(package);
}

// Last step of loading: reads the main file, then the storyboard in it, then shows the template
// line. A main file without a playlist leaves the current storyboard alone.
void EditTemplates::loadTemplateStoryboard(const EditTemplatePackage& package)
{
    std::string why;
    auto main = package.readMainFile(why);
    if (!main) {
        qb::showAlert(why);
        return;
    }
    if (!main->playlist) return;
    readTemplateStoryboard(package, *main->playlist);
    displayTemplateDescription();
}

// Turns the movies into conversion jobs beside their sources and starts them under a progress
// sheet. It returns before they are done; the ended callback goes on from there.
void EditTemplates::optimizeTemplateMedia(const EditTemplatePackage& package, const std::vector<std::string>& movies)
{
    // Checked before anything is parsed, as the template cannot share the converter with a running
    // conversion.
    if (conversions_.conversionsRunning()) {
        qb::showAlert("Cannot optimize while coversion running\nCannot optimize while more than one conversion is running");
        return;
    }
    std::vector<std::string> urls;
    // The parser takes URLs as text, so each name is joined to the Media folder and encoded.
    for (const auto& name : movies) urls.push_back(QUrl::fromLocalFile(qstr((package.mediaFolder() / name).string())).toString().toStdString());
    qb::Value left, right;
    const qb::sources::MovieSource reels;
    qb::ZorviMP4Parser().processURLs(urls, &left, &right, std::nullopt, &reels, nullptr);

    std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs;
    // The sum of the frames of all jobs, which becomes the length of the progress bar: clips of
    // 240 and 100 frames make 340.
    std::int64_t total = 0;
    // Why each movie is not converted, until a job is made for it.
    std::map<std::string, QString> unprepared;
    // Each movie starts with the general reason. A clip without frames gets a more exact one, and
    // a movie with a job is taken off the list.
    for (const auto& name : movies) unprepared[name] = tr("it cannot be read as a camera movie");
    if (const qb::Dictionary* clips = right.dictionary())
        for (const auto& [key, description] : *clips) {
            // The parser's description is read-only in this loop, so the mark is set on a value of
            // its own.
            qb::Value clip = description;
            if (qb::Dictionary* d = clip.dictionary()) (*d)[qb::transcode::kFileIsValidZorvi] = std::int64_t(1);
            std::shared_ptr<qb::ZQSImportItem> item = qb::ZQSImportItem::fromDescriptions(clip);
            const auto source = item ? item->rightPathAtIndex(0) : std::nullopt;
            if (!source) continue;
            const std::string name = fs::path(*source).filename().string();
            // A clip without frames has nothing to convert and would divide the progress by nothing.
            if (item->frameCount() <= 0) {
                if (unprepared.count(name)) unprepared[name] = tr("no frame of it can be read");
                // Skipping here keeps the rule that each job has at least one frame, on which the
                // test of the total below relies.
                continue;
            }
            unprepared.erase(name);
            auto job = std::make_shared<qb::ZQSConvertItem>(*item);
            // The result is placed beside its source under the same stem: "Media/A001.mp4" becomes
            // "Media/A001.mov".
            job->setDestinationFolder(fs::path(*source).parent_path().string());
            job->setDestination(fs::path(*source).stem().string() + ".mov");
            jobs.push_back(job);
            total += item->frameCount();
        }
    // As each job adds at least one frame, a total below 1 means that there is no job at all.
    if (total < 1) {
        // Nothing left to convert: the storyboard comes without those movies, and its clips of
        // them are asked for as any missing media are. (With some converted, this is the second
        // pass, after their conversion.)
        QString list;
        for (const auto& [name, why] : unprepared)
            list += tr("\n\"%1\": %2.").arg(qstr(name), why);
        qb::showAlert(tr("The template %1 is loaded without movies of its own that could not be prepared for "
                         "editing:%2")
                          .arg(qstr(package.path().stem().string()), list)
                          .toStdString());
        // Goes to the storyboard directly; calling loadAndOptimizeTemplate would find the same
        // movies and come back here.
        loadTemplateStoryboard(package);
        return;
    }

    QDialog* sheet = templateOptimizeSheet();
    _templateFile->setText(tr("Optimizing %1").arg(qstr(package.path().stem().string())));
    // The bar counts in int, so a larger sum is capped. The total is at least 1 here, which
    // matters because a range of 0 to 0 would show a busy bar without progress.
    _templateProgress->setMaximum(int(std::min<std::int64_t>(total, INT32_MAX)));
    _templateProgress->setValue(0);
    auto frameEncoded = [this] { advanceTemplateOptimizeProgress(1.0); };
    // The URL is copied into the callback because the package is a reference that need not live
    // until the conversion ends. Success starts the second pass; failure leaves the storyboard as
    // it is and tells why.
    auto ended = [this, url = QUrl::fromLocalFile(qstr(package.path().string()))](bool converted, const QString& why) {
        closeTemplateOptimizeSheet();
        if (converted)
            loadAndOptimizeTemplate(url, _templateReference);
        else
            qb::showAlert(tr("The template's media could not be optimized.\n%1").arg(why).toStdString());
    };
    // Open before the start: a head that does not start ends (and closes it) at once.
    sheet->open();
    // When the start is refused the sheet may already be hidden by the ended callback; hiding it
    // twice does no harm.
    if (!conversions_.startTemplateMedia(std::move(jobs), std::move(frameEncoded), std::move(ended)))
        closeTemplateOptimizeSheet();
}

// Built on first use and kept for later templates. The label and the bar exist only once this has
// run, so it must be called before their text and range are set.
QDialog* EditTemplates::templateOptimizeSheet()
{
    if (_templateOptimizePanel) return _templateOptimizePanel;
    auto* sheet = new QDialog(&shared_.window);
    sheet->setObjectName(QStringLiteral("_templateOptimizePanel"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(sheet);
    _templateFile = new QLabel(sheet);
    _templateProgress = new QProgressBar(sheet);
    _templateProgress->setTextVisible(false);
    layout->addWidget(_templateFile);
    layout->addWidget(_templateProgress);
    _templateOptimizePanel = sheet;
    return sheet;
}

void EditTemplates::advanceTemplateOptimizeProgress(double frames)
{
    // The step is cut to a whole number: 1.0 moves the bar by one frame, while a fraction below 1
    // would not move it.
    if (_templateProgress) _templateProgress->setValue(_templateProgress->value() + int(frames));
}

void EditTemplates::closeTemplateOptimizeSheet()
{
    if (_templateOptimizePanel) _templateOptimizePanel->hide();
}

// Checks the stored storyboard completely before the project is touched, then hands it to the host
// and brings undo history, player, timeline and browser into line. False means that the template's
// storyboard did not become the project's.
bool EditTemplates::readTemplateStoryboard(const EditTemplatePackage& package, const std::vector<qb::Value>& playlist)
{
    const QBObjCMediaPlayerSerializationObject stored(playlist);
    const std::type_info* cls = stored.getSerializedClass();
    // The stored class is compared exactly, so another kind of playlist is turned away before it
    // is read.
    if (!cls || *cls != typeid(QBObjCMediaPlayerPlayListStoryboard)) return false;
    // Its media are named bare: the document finds them in the Media folder beside the main file.
    _templatePlaylistURL = QUrl::fromLocalFile(qstr(package.mainFilePath().string()));
    std::string why;
    // Filled with a reason for each medium that could not be used. Such media do not stop the
    // load; they are listed to the user further down.
    std::map<std::string, std::string> mediaRefused;
    auto read = templatesHost_.readStoryboard(stored, &why, &mediaRefused);
    const QString name = _templateReference.value(QStringLiteral("TemplateName")).toString();
    // The cast proves the type while the pointer still owns the object. Only after that is
    // ownership released to the shared pointer, so a failed read is freed as usual.
    auto* storyboard = dynamic_cast<QBObjCMediaPlayerPlayListStoryboard*>(read.get());
    if (!storyboard) {
        qb::showAlert(tr("The storyboard of the template %1 cannot be read: %2.").arg(name, qstr(why)).toStdString());
        return false;
    }
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> loaded(static_cast<QBObjCMediaPlayerPlayListStoryboard*>(read.release()));
    unsigned width = 0, height = 0, rate = 0, scale = 0;
    loaded->getFrameWidthAndHeight(&width, &height);
    loaded->getPlayRateAndPlayScale(&rate, &scale);
    // Sizes and times are divided by later: a template without them is not one.
    if (width == 0 || height == 0 || rate == 0 || scale == 0) {
        qb::showAlert(tr("The template %1 has no picture size or frame rate.").arg(name).toStdString());
        return false;
    }
    if (!mediaRefused.empty()) {
        QString list;
        for (const auto& [media, refusal] : mediaRefused) list += tr("\n\"%1\": %2").arg(qstr(media), qstr(refusal));
        qb::showAlert(tr("The template %1 is loaded without the clips whose media cannot be used:%2")
                          .arg(name.isEmpty() ? qstr(package.path().stem().string()) : name, list)
                          .toStdString());
    }
    // Comes before the exchange, while the outgoing storyboard is still the project's.
    templatesHost_.releaseEditedEntry();
    // Everything below changes the state of the project and must not run when the host refuses the
    // playlist.
    if (host_.adoptPlayList(loaded, TimelineTakes::SelectingUnderPlayHead) != 0) return false;
    // A template that brought no clip leaves the storyboard to be made: the chooser is offered
    // again the next time the edit page is opened.
    if (loaded->isEmpty()) _showTemplateBrowser = true;
    // The project now holds a storyboard it did not: a change to save, and one to export.
    host_.setDocumentModified(true);
    // Taken from the storyboard, as templateLockSelected flips this value and would otherwise
    // start from the wrong side.
    _templateLocked = loaded->isTemplateLocked();
    // The template as loaded is the oldest undo state.
    shared_.undoStack->clear();
    host_.pushUndoStateForcingPush(true);
    shared_.loadedPlaylist = true;
    // The new storyboard starts at its beginning, and the picture is drawn anew. Player and
    // timeline may both be absent.
    if (const auto& player = shared_.engine.mediaPlayer) {
        player->setNormalizedPlayHeadLocation(0.0);
        player->refreshVideo();
    }
    if (const auto& timeline = shared_.engine.timeline) {
        timeline->refreshBackPlate();
        timeline->visualize();
    }
    if (_templateBrowserController)
        _templateBrowserController->useTemplate(_templateReference.value(QStringLiteral("TemplateName")).toString());
    host_.showExportButtonIfAppropriate();
    return true;
}

// ---- Template line, thumbnail, refresh

void EditTemplates::showTemplateLine()
{
    if (!_templateReference.isEmpty())
        displayTemplateDescription();
    else
        widgets_.templateLine->clear();
}

// The template line of the edit room: grey labels, white values; the values are shown as text.
void EditTemplates::displayTemplateDescription()
{
    // A key that is missing gives an empty text, which the conditions below use to leave out its
    // part of the line.
    const auto text = [this](const char* key) { return _templateReference.value(key).toString().trimmed(); };
    QString html;
    const auto add = [&html](const QString& label, const QString& value) {
        // Escaping comes before the spaces are replaced, or the ampersand of "&nbsp;" would be
        // escaped too. Rich text would otherwise fold the leading spaces of a label. Both texts go
        // in with one arg call, so a "%1" inside a value is not filled in again.
        html += QStringLiteral("<span style=\"color:#666666\">%1</span><span style=\"color:#ffffff\">%2</span>")
                    .arg(label.toHtmlEscaped().replace(QChar(' '), QStringLiteral("&nbsp;")), value.toHtmlEscaped());
    };
    add(QStringLiteral("TEMPLATE: "), text("TemplateName"));
    const QString song = text("SongTitle"), artist = text("ArtistName"), genre = text("Genre");
    // A song "Waves" by "Trio" reads "MUSIC: Waves BY Trio"; with only one of the two known, the
    // label changes to suit, and with neither the part is left out.
    if (!song.isEmpty() && !artist.isEmpty())
        add(QStringLiteral("  MUSIC: "), QStringLiteral("%1 BY %2").arg(song, artist));
    else if (!song.isEmpty())
        add(QStringLiteral("  MUSIC: "), song);
    else if (!artist.isEmpty())
        add(QStringLiteral("  MUSIC BY: "), artist);
    if (!genre.isEmpty()) add(QStringLiteral("  GENRE: "), genre);
    QLabel* field = widgets_.templateLine;
    QFont font(QStringLiteral("PFDinTextPro-Regular"));
    font.setPointSize(10);
    field->setFont(font);
    // Set explicitly, so the label does not have to guess from the text whether it is markup.
    field->setTextFormat(Qt::RichText);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setText(html);
}

// Takes the frame under the play head as the template's thumbnail. When the monitor does not show
// the storyboard, or no frame can be had, the picture stays null and that is what the window
// receives.
void EditTemplates::templateThumbnailImageSet(qb::TemplateInfoWindowController* controller)
{
    if (!controller) return;
    // Drops the small copy of an earlier picture first, so two of them are not held at once.
    thumbnailPlayList_.reset();
    QImage picture;
    unsigned frame = 0;
    if (shared_.playList && shared_.monitorState == MonitorState::Storyboard && shared_.playList->getFrameIndexPlayHeadLocation(&frame) == 0) {
        unsigned rate = 0, scale = 0;
        shared_.playList->getPlayRateAndPlayScale(&rate, &scale);
        // The copy is only 370 x 208, which keeps the rendering small, but has the storyboard's
        // own rate and scale, so the frame index taken above fits it too.
        thumbnailPlayList_ = QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(shared_.playList.get(), 370, 208,
                                                                                       rate, scale, 48000, 1.0);
        // The QImage only wraps the pixels of the player image, which goes away with this block;
        // copy() gives the thumbnail memory of its own.
        if (thumbnailPlayList_)
            if (auto image = QBObjCMediaPlayer::GetFrameFromPlayList(thumbnailPlayList_.get(), frame, 3, 8, 8))
                if (image->pixels() && image->width() && image->height())
                    picture = QImage(image->pixels(), int(image->width()), int(image->height()), int(image->pitch()),
                                     QImage::Format_RGBA8888)
                                  .copy();
    }
    controller->setTemplateThumbnail(picture);
}

// When the project window itself is active no sheet lies over it, so the browser is opened.
// Otherwise only its list is refreshed, leaving whatever is in front undisturbed.
void EditTemplates::refreshTemplatesInSheets()
{
    if (shared_.window.isActiveWindow() && QApplication::activeWindow() == &shared_.window)
        loadTemplate(nullptr);
    else if (_templateBrowserController)
        _templateBrowserController->refreshTemplates();
}

// ---- The edit room's template commands

void EditTemplates::templateLockSelected(QObject* sender)
{
    // The toggle works through a reference to the member, so it is kept even when there is no
    // storyboard yet.
    bool& locked = _templateLocked;
    locked = !locked;
    // The command may come from a button or a menu action. Whichever it is gets its check mark set
    // to the new state; any other sender, or none, is passed over.
    if (auto* button = qobject_cast<QAbstractButton*>(sender)) button->setChecked(locked);
    if (auto* action = qobject_cast<QAction*>(sender)) action->setChecked(locked);
    if (!shared_.playList) return;
    // The storyboard gets its state before the timeline and the media are refreshed, so that they
    // are drawn with the new lock.
    shared_.playList->setTemplateLockState(locked ? 1 : 0);
    if (const auto& timeline = shared_.engine.timeline) timeline->refreshBackPlate();
    host_.refreshMedia(this, QString());
}

qb::TemplateInfoWindowController* EditTemplates::templateInfoWindow() const { return _templateWindowController; }

// Opens the description for editing beside the project, without waiting for an answer. Accepting
// it marks the document as modified through the connection made in connectTemplateInfoWindow.
void EditTemplates::editTemplateDescription(QObject*)
{
    qb::TemplateInfoWindowController* info = prepareTemplateInfoWindow();
    info->show();
    info->raise();
    info->activateWindow();
}

}  // namespace qb::document
