// Edit templates in the project document: choosing one in the browser (after the edit
// tutorial, and after saving the project it replaces), optimising its camera movies, reading
// its storyboard, the edit room's template line, the thumbnail of the information window and
// writing the storyboard as a template package.
#include "app/document/ZQSController.h"

#include "app/document/EditTemplatePackage.h"
#include "app/document/StoryboardCuts.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/import/ZVQSFolderParser.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/TemplateInfoWindowController.h"
#include "app/uikit/ZorviStudioTemplate.h"
#include "app/utilities/MainBundle.h"
#include "app/utilities/ZV_Plist_State_Parser.h"
#include "engine/foundation/QBObjCMediaPlayerSerializationObject.h"
#include "engine/playlist/QBMediaPlayerPlayList.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerImage.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "libs/metadata/AlertHook.h"
#include "libs/sources/MovieSource.h"
#include "libs/transcode/ConversionParameterKeys.h"
#include "ui_ZQSProjectDocument.h"

#include <QApplication>
#include <QDialog>
#include <QEasingCurve>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using qb::document::EditTemplatePackage;

// Carries an edit template both ways: the open storyboard out into a package, and a package chosen
// in the browser into the document. A choice passes through the tutorial until that has been seen,
// then through the question about saving the present storyboard, and ends in
// loadAndOptimizeTemplate. Camera movies in the package are converted first and the same load is
// run again; otherwise the storyboard is read and adopted. _selectedTemplate keeps the choice
// during the tutorial, and _templateReference keeps the fields of the template in use.
ZQSController::SaveOldPlaylistPrompt& saveOldPlaylistPrompt()
{
    // Built on first use and shared by every document in the process, so a prompt set once answers
    // for all of them.
    static ZQSController::SaveOldPlaylistPrompt prompt;
    return prompt;
}

QString qstr(const std::string& s) { return QString::fromStdString(s); }

// toLocalFile is empty for a URL that is not a local file, so such a URL gives an empty path.
fs::path localPath(const QUrl& url) { return fs::path(url.toLocalFile().toStdString()); }

}  // namespace

// ---- Writing

void ZQSController::setSaveOldPlaylistPrompt(SaveOldPlaylistPrompt prompt) { saveOldPlaylistPrompt() = std::move(prompt); }

// Collects the project state, description and thumbnail, then leaves the file work to
// EditTemplatePackage::write. The information window must already exist, because the description
// is read from it.
bool ZQSController::writeTemplatePackage(const QUrl& url, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!_templateWindowController) return fail(tr("An edit template needs its description."));
    qb::document::PackageContents state(qb::document::PackageKind::editTemplate);
    if (!fillPackage(state, error)) return false;

    qb::document::EditTemplateContents contents;
    // Moved, not copied: state.main must not be read after this.
    contents.windowState = std::move(state.main);
    contents.description = _templateWindowController->templateMetadata();
    const QImage thumbnail = _templateWindowController->templateThumbnail();
    // Without a picture thumbnailJpeg stays as it was constructed, and the package is written all
    // the same.
    if (!thumbnail.isNull()) {
        // encodeJpeg gets bare bytes, so the layout has to be fixed first, whatever format the
        // window holds. The row length is passed as well, since a QImage row may be longer than
        // its pixels.
        const QImage rgba = thumbnail.convertToFormat(QImage::Format_RGBA8888);
        contents.thumbnailJpeg = qb::document::encodeJpeg(rgba.constBits(), std::uint32_t(rgba.width()),
                                                          std::uint32_t(rgba.height()), std::size_t(rgba.bytesPerLine()));
    }
    // The thumbnail copy is of no more use once a template is written.
    thumbnailPlayList_.reset();
    std::string why;
    if (!EditTemplatePackage::write(localPath(url), _playList.get(), std::move(contents), why))
        return fail(qstr(why));
    return true;
}

// ---- The browser's choice

void ZQSController::setUpTemplateActions()
{
    // The browser has to be made before this runs, and this should run once: each call adds
    // connections, and a second set would handle every choice twice.
    if (!_templateBrowserController) return;
    using Browser = qb::TemplateBrowserWindowController;
    connect(_templateBrowserController, &Browser::loadTemplateIntoPlaylist, this,
            [this](qb::TemplatePtr chosen) { loadTemplateIntoPlaylist(std::move(chosen)); });
    connect(_templateBrowserController, &Browser::removeTemplate, this, [this](const QUrl& url) { removeTemplate(url); });
    connect(_templateBrowserController, &Browser::closeTemplateBrowserSheet, this,
            [this] { closeTemplateBrowserSheet(); });
}

void ZQSController::connectTemplateInfoWindow()
{
    if (!_templateWindowController) return;
    // Once, when the window is made: a lambda cannot be connected uniquely.
    connect(_templateWindowController, &qb::TemplateInfoWindowController::templateThumbnailImageSet, this,
            [this](qb::TemplateInfoWindowController* c) { templateThumbnailImageSet(c); });
    // The description is kept in the project file.
    connect(_templateWindowController, &QDialog::accepted, this, [this] { setDocumentModified(true); });
}

// Makes the window on first use, then fills only what is still empty, so that what the user
// entered survives later calls.
qb::TemplateInfoWindowController* ZQSController::prepareTemplateInfoWindow()
{
    if (!_templateWindowController) {
        _templateWindowController = new qb::TemplateInfoWindowController(window());
        connectTemplateInfoWindow();
    }
    qb::TemplateInfoWindowController* info = _templateWindowController;
    // Text that is no number reads as 0 too, so an empty field takes the cut count while "12"
    // stays. A storyboard with 0 cuts leaves the field alone.
    if (info->clipsField()->text().trimmed().toInt() == 0)
        if (const unsigned cuts = qb::document::cutCount(_playList.get())) info->clipsField()->setText(QString::number(cuts));
    if (info->templateThumbnail().isNull()) templateThumbnailImageSet(info);
    return info;
}

// Blocks until the window is closed and tells whether it was accepted. A missing name is proposed
// from the path without its last suffix: "/jobs/My.Cut.zqs" gives "My.Cut".
bool ZQSController::askTemplateDescription(const std::string& path)
{
    // Noted before the next call, which may make the window. Only a window made here is thrown
    // away on cancel; an earlier one holds a description the project already had.
    const bool made = !_templateWindowController;
    qb::TemplateInfoWindowController* info = prepareTemplateInfoWindow();
    if (!info->nameIsSet())
        info->nameField()->setText(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).completeBaseName());
    info->setWindowModality(Qt::WindowModal);
    const bool given = info->exec() == QDialog::Accepted;
    // editTemplateDescription shows this same window without blocking, so the modality must not
    // stay behind.
    info->setWindowModality(Qt::NonModal);
    if (!given && made) {
        // Cancelled: the project is left without a description, as it was.
        _templateWindowController = nullptr;
        // The member is cleared first, so writeTemplatePackage sees no description at once, while
        // the window itself goes when the event loop next runs.
        info->deleteLater();
    }
    return given;
}

void ZQSController::loadTemplate(QObject*)
{
    if (!_templateBrowserController) return;
    _templateBrowserController->showWindow();
    _templateBrowserController->setWindowModality(Qt::WindowModal);
    // open() returns at once. The choice arrives later through the signals connected in
    // setUpTemplateActions.
    _templateBrowserController->open();
}

void ZQSController::removeTemplate(const QUrl&)
{
    if (_templateBrowserController) _templateBrowserController->refreshTemplates();
}

void ZQSController::closeTemplateBrowserSheet()
{
    if (_templateBrowserController && _templateBrowserController->isVisible()) _templateBrowserController->reject();
}

void ZQSController::loadTemplateIntoPlaylist(qb::TemplatePtr chosen)
{
    // Kept as well as passed on: the tutorial ends in a callback that carries no template, and
    // editTutorialDidEnd takes the choice from here.
    _selectedTemplate = chosen;
    // A setting that was never written counts as not seen.
    const QVariant seen = QSettings().value(QLatin1String(kSeenEditTutorialKey));
    if (seen.isValid() && seen.toBool())
        chooseTemplate(std::move(chosen));
    else
        runEditTutorial();
}

// An open storyboard is never replaced from here directly; the prompt decides. With none open the
// template loads at once, and a null choice or one without a valid URL only closes the browser.
void ZQSController::chooseTemplate(qb::TemplatePtr chosen)
{
    if (_playList) {
        promptToSaveOldPlaylist(std::move(chosen));
        return;
    }
    closeTemplateBrowserSheet();
    if (chosen && chosen->templateURL().isValid())
        loadAndOptimizeTemplate(chosen->templateURL(), variantOf(chosen->templateReference()));
}

void ZQSController::promptToSaveOldPlaylist(qb::TemplatePtr chosen)
{
    // The answers are 1 for save, 0 for load without saving and -1 for cancel. A prompt set
    // through setSaveOldPlaylistPrompt replaces the box and has to return the same codes.
    int answer = -1;
    if (saveOldPlaylistPrompt()) {
        answer = saveOldPlaylistPrompt()();
    } else {
        // The browser may still be open as a modal sheet over the project window, so the box
        // belongs to it while it is visible.
        QWidget* parent = _templateBrowserController && _templateBrowserController->isVisible()
                              ? static_cast<QWidget*>(_templateBrowserController)
                              : window();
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
        answer = box.clickedButton() == save ? 1 : box.clickedButton() == dontSave ? 0 : -1;
    }
    saveOldPlaylistSheetDidEnd(answer, std::move(chosen));
}

// With "Untitled.zqs" and "Untitled 2.zqs" in the folder the result is "Untitled 3.zqs"; there is
// no "Untitled 1". The name is only found, not reserved, so the caller should use it straight
// away.
QString ZQSController::freeUntitledProjectPath(const QString& folder)
{
    const fs::path dir(folder.toStdString());
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? "Untitled.zqs" : "Untitled " + std::to_string(n) + ".zqs";
        std::error_code ec;
        // A dangling link is a name in use too.
        if (!fs::exists(fs::symlink_status(dir / name, ec))) return qstr((dir / name).string());
    }
}

// Carries out the answer from promptToSaveOldPlaylist. The template is loaded only after "Don't
// Save" or after a save that succeeded.
void ZQSController::saveOldPlaylistSheetDidEnd(int returnCode, qb::TemplatePtr chosen)
{
    closeTemplateBrowserSheet();
    if (returnCode == 0) {
        loadSelectedTemplateIntoPlaylist(std::move(chosen));
        return;
    }
    // Cancel, or any other code, leaves the project and its storyboard as they are; only the
    // browser has been closed.
    if (returnCode != 1) return;

    QString error;
    bool saved = false;
    if (_namedFile) {
        saved = saveDocument(&error);
    } else {
        const QString folder = lastZQSProjectDirectory();
        if (folder.isEmpty()) {
            error = tr("There is no folder for projects.");
        } else {
            // Never over a project already there: the first free "Untitled" name.
            const QUrl previous = fileURL_;
            // Set before the save and put back if it fails, so the document does not keep the name
            // of a file that was not written.
            fileURL_ = QUrl::fromLocalFile(freeUntitledProjectPath(folder));
            saved = saveToURL(fileURL_, QLatin1String(kProjectType), 1, &error);
            if (!saved) fileURL_ = previous;
        }
    }
    // The template would replace the storyboard the save could not keep.
    if (!saved) {
        qb::showAlert(tr("The project could not be saved, so the template was not loaded.\n%1").arg(error).toStdString());
        return;
    }
    // The template goes into a new untitled project; the saved file keeps the old storyboard.
    _namedFile = false;
    // Cleared together with _namedFile. The next save then looks for a free name instead of
    // writing the template over the project just saved.
    fileURL_ = QUrl();
    setDocumentModified(true);
    loadSelectedTemplateIntoPlaylist(std::move(chosen));
}

// Here a choice without a valid URL means starting empty, so the storyboard is cleared.
// chooseTemplate, which loads only when none is open, does nothing in that case.
void ZQSController::loadSelectedTemplateIntoPlaylist(qb::TemplatePtr chosen)
{
    if (chosen && chosen->templateURL().isValid())
        loadAndOptimizeTemplate(chosen->templateURL(), variantOf(chosen->templateReference()));
    else
        clearPlaylist();
}

// Tells the browser that the template is no longer in use, then forgets it. The order matters
// because the name comes from the reference being cleared.
void ZQSController::releaseTemplateReference()
{
    if (_templateReference.isEmpty()) return;
    if (_templateBrowserController)
        _templateBrowserController->resignTemplate(_templateReference.value(QStringLiteral("TemplateName")).toString());
    _templateReference.clear();
}

// ---- Edit tutorial

void ZQSController::runEditTutorial()
{
    // The parser also serves as the running flag: it exists from here until editTutorialDidEnd
    // resets it.
    if (_plistStateParser) return;  // a tutorial is running
    auto& ui = *ui_;
    // editTutorialDidEnd moves the window back to this rectangle, so it must be taken before the
    // first animation.
    _savedWindowRect = window_->geometry();
    QDialog* sheet = tutorialSheet();
    // The larger value wins for width and height separately, so the target is never below the
    // window's minimum. A window at x 100 and 1000 wide, with a size 600 wide, moves to x 100 +
    // 500 - 300 = 300.
    const QSize size = sheet->size().expandedTo(window_->minimumSizeHint()).expandedTo(window_->minimumSize());
    // Same centre line, same top edge.
    const QRect target(_savedWindowRect.x() + _savedWindowRect.width() / 2 - size.width() / 2, _savedWindowRect.y(),
                       size.width(), size.height());
    closeTemplateBrowserSheet();
    const QString background = qb::pathForImageResource(QStringLiteral("Edit_Step1_Background"));
    ui._tutorialImage->setPixmap(background.isEmpty() ? QPixmap() : QPixmap(background));
    animateWindowTo(target);

    _plistStateParser = std::make_unique<qb::ZV_Plist_State_Parser>(window_.get());
    _plistStateParser->getGuiAssetsFromWindow(sheet);
    // The callback drops the script's own code and passes 0, as editTutorialDidEnd ignores any
    // other value and would leave the window resized and the choice waiting.
    const bool running = _plistStateParser->loadPlist(qb::mainBundleResourcePath() + QLatin1String(kEditTutorialScript),
                                                      QString(), [this](int) { editTutorialDidEnd(0); });
    if (!running) {
        // Without its script the tutorial is skipped rather than the user's choice lost.
        qWarning("the edit tutorial script cannot be read");
        editTutorialDidEnd(0);
    }
}

// Puts the window back, records the tutorial as seen and goes on with the choice that was waiting.
// A tutorial whose script could not be read ends here too and also counts as seen.
void ZQSController::editTutorialDidEnd(int returnCode)
{
    if (returnCode != 0) return;
    animateWindowTo(_savedWindowRect);
    if (tutorialSheet_) tutorialSheet_->hide();
    _plistStateParser.reset();
    QSettings settings;
    settings.setValue(QLatin1String(kSeenEditTutorialKey), true);
    settings.sync();
    // Taken out of the member before going on, so no old choice is left there while chooseTemplate
    // runs its prompt or load.
    qb::TemplatePtr chosen = std::move(_selectedTemplate);
    _selectedTemplate.reset();
    chooseTemplate(std::move(chosen));
}

// ---- Loading and optimising

QVariantMap ZQSController::variantOf(const qb::Dictionary& d)
{
    // Only text values are kept. Two references that differ in a number alone therefore compare as
    // equal in loadAndOptimizeTemplate.
    QVariantMap map;
    for (const auto& [key, value] : d)
        if (const std::string* text = value.text()) map.insert(qstr(key), qstr(*text));
    return map;
}

// Runs twice for a template with camera movies. The first pass starts the conversion and returns;
// its ended hook calls this again with the same package, and once cameraMovies lists none the
// storyboard is read.
void ZQSController::loadAndOptimizeTemplate(const QUrl& packageURL, const QVariantMap& reference)
{
    const EditTemplatePackage package(localPath(packageURL));
    _templatePlaylistURL = QUrl::fromLocalFile(qstr(package.mainFilePath().string()));

    // A different template first releases the old one, so the browser hears of it. In the pass
    // after a conversion the argument is the member itself, which compares equal and is left
    // alone.
    if (_templateReference.isEmpty()) {
        _templateReference = reference;
    } else if (_templateReference != reference) {
        releaseTemplateReference();
        _templateReference = reference;
    }

    std::string why;
    const auto movies = package.cameraMovies(why);
    // No result means the package could not be examined, and why says so. An empty list is a
    // normal answer and leads on to the storyboard.
    if (!movies) {
        qWarning("The template %s loads nothing: %s", package.path().c_str(), why.c_str());
        return;
    }
    if (!movies->empty()) {
        optimizeTemplateMedia(package, *movies);
        return;
    }

    auto main = package.readMainFile(why);
    if (!main) {
        qb::showAlert(why);
        return;
    }
    if (!main->playlist) return;
    readTemplateStoryboard(package, *main->playlist);
    displayTemplateDescription();
}

// Builds one conversion job for each usable clip, opens the progress sheet and starts them. It
// returns while they run; what follows is in hooks.ended.
void ZQSController::optimizeTemplateMedia(const EditTemplatePackage& package, const std::vector<std::string>& movies)
{
    // Template conversions do not start beside others, so a load that needs them stops here with a
    // message.
    if (!_converting.empty()) {
        qb::showAlert("Cannot optimize while coversion running\nCannot optimize while more than one conversion is running");
        return;
    }
    std::vector<std::string> urls;
    // The names are relative to the Media folder, while the parser takes URLs, in which characters
    // such as spaces are escaped.
    for (const auto& name : movies) urls.push_back(QUrl::fromLocalFile(qstr((package.mediaFolder() / name).string())).toString().toStdString());
    qb::Value left, right;
    const qb::sources::MovieSource reels;
    qb::ZorviMP4Parser().processURLs(urls, &left, &right, std::nullopt, &reels, nullptr);

    std::vector<std::shared_ptr<qb::ZQSConvertItem>> jobs;
    std::int64_t total = 0;
    if (const qb::Dictionary* clips = right.dictionary())
        for (const auto& [key, description] : *clips) {
            // A copy, because the clips are read through a const dictionary and the flag below has
            // to be added.
            qb::Value clip = description;
            if (qb::Dictionary* d = clip.dictionary()) (*d)[qb::transcode::kFileIsValidZorvi] = std::int64_t(1);
            std::shared_ptr<qb::ZQSImportItem> item = qb::ZQSImportItem::fromDescriptions(clip);
            // A clip without frames has nothing to convert and would divide the progress by nothing.
            if (!item || item->frameCount() <= 0) continue;
            const auto source = item->rightPathAtIndex(0);
            if (!source) continue;
            auto job = std::make_shared<qb::ZQSConvertItem>(*item);
            // The result lands beside its source under the same stem: "Media/A001.mp4" gives
            // "Media/A001.mov".
            job->setDestinationFolder(fs::path(*source).parent_path().string());
            job->setDestination(fs::path(*source).stem().string() + ".mov");
            jobs.push_back(job);
            total += item->frameCount();
        }
    // No clip passed the checks above, so there is nothing to start and no sheet is shown.
    if (total < 1) return;

    // Has to come first: this call creates the label and the bar used on the next lines.
    QDialog* sheet = templateOptimizeSheet();
    _templateFile->setText(tr("Optimizing %1").arg(qstr(package.path().stem().string())));
    // The bar counts in int, so the sum of frames is capped. Two clips of 1800 and 600 frames give
    // 2400 steps, one for each frameEncoded call.
    _templateProgress->setMaximum(int(std::min<std::int64_t>(total, INT32_MAX)));
    _templateProgress->setValue(0);
    TemplateMediaHooks hooks;
    hooks.frameEncoded = [this] { advanceTemplateOptimizeProgress(1.0); };
    // The URL is captured by value because package belongs to the caller and may be gone when the
    // conversion ends.
    hooks.ended = [this, url = QUrl::fromLocalFile(qstr(package.path().string()))](TemplateMediaEnd end, const QString& why) {
        closeTemplateOptimizeSheet();
        if (end == TemplateMediaEnd::Converted)
            loadAndOptimizeTemplate(url, _templateReference);
        else
            qb::showAlert(tr("The template's media could not be optimized.\n%1").arg(why).toStdString());
    };
    // Open before the start: a head that does not start ends (and closes it) at once.
    sheet->open();
    if (!startTemplateConversions(std::move(jobs), std::move(hooks))) closeTemplateOptimizeSheet();
}

QDialog* ZQSController::templateOptimizeSheet()
{
    // Built once and then reused, since closing only hides it. The project window owns it.
    if (_templateOptimizePanel) return _templateOptimizePanel;
    auto* sheet = new QDialog(window_.get());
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

void ZQSController::advanceTemplateOptimizeProgress(double frames)
{
    // Whole frames only: the cast drops a fraction, so 0.5 would not move the bar.
    if (_templateProgress) _templateProgress->setValue(_templateProgress->value() + int(frames));
}

void ZQSController::closeTemplateOptimizeSheet()
{
    if (_templateOptimizePanel) _templateOptimizePanel->hide();
}

// Checks the new storyboard completely before touching the document. A wrong class, a failed read
// or a missing size or rate returns false with the present storyboard still in place.
bool ZQSController::readTemplateStoryboard(const EditTemplatePackage& package, const std::vector<qb::Value>& playlist)
{
    const QBObjCMediaPlayerSerializationObject stored(playlist);
    const std::type_info* cls = stored.getSerializedClass();
    // The class must match exactly; a playlist of another class is refused without a message.
    if (!cls || *cls != typeid(QBObjCMediaPlayerPlayListStoryboard)) return false;
    // Its media are named bare: the document finds them in the Media folder beside the main file.
    _templatePlaylistURL = QUrl::fromLocalFile(qstr(package.mainFilePath().string()));
    auto read = readStoryboardAskingForMissingMedia(stored);
    const QString name = _templateReference.value(QStringLiteral("TemplateName")).toString();
    auto* storyboard = dynamic_cast<QBObjCMediaPlayerPlayListStoryboard*>(read.get());
    if (!storyboard) {
        qb::showAlert(tr("The storyboard of the template %1 cannot be read.").arg(name).toStdString());
        return false;
    }
    // The cast above has proved the type, so ownership can pass from the reader's pointer to a
    // shared one.
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> loaded(static_cast<QBObjCMediaPlayerPlayListStoryboard*>(read.release()));
    // Start at zero, so a getter that fails to fill them is caught by the check below.
    unsigned width = 0, height = 0, rate = 0, scale = 0;
    loaded->getFrameWidthAndHeight(&width, &height);
    loaded->getPlayRateAndPlayScale(&rate, &scale);
    // Sizes and times are divided by later: a template without them is not one.
    if (width == 0 || height == 0 || rate == 0 || scale == 0) {
        qb::showAlert(tr("The template %1 has no picture size or frame rate.").arg(name).toStdString());
        return false;
    }
    // The item being edited belongs to the old storyboard, so it is handed back before that
    // storyboard is replaced.
    releaseAssetEditingPlayListFulfillment();
    if (adoptPlayList(loaded, TimelineTakes::SelectingUnderPlayHead) != 0) return false;
    // The lock comes from the template and overrides whatever templateLockSelected had set before.
    _templateLocked = loaded->isTemplateLocked();
    // The template as loaded is the oldest undo state.
    _undoStack->clear();
    pushUndoStateForcingPush(true);
    _loadedPlaylist = true;
    if (_mediaPlayer) {
        _mediaPlayer->setNormalizedPlayHeadLocation(0.0);
        _mediaPlayer->refreshVideo();
    }
    if (UIControl) {
        UIControl->refreshBackPlate();
        UIControl->visualize();
    }
    if (_templateBrowserController)
        _templateBrowserController->useTemplate(_templateReference.value(QStringLiteral("TemplateName")).toString());
    return true;
}

// ---- Template line, thumbnail, refresh

// The template line of the edit room: grey labels, white values; the values are shown as text.
void ZQSController::displayTemplateDescription()
{
    // A key the reference lacks gives empty text, which lets the tests below leave out that part
    // of the line.
    const auto text = [this](const char* key) { return _templateReference.value(key).toString().trimmed(); };
    QString html;
    const auto add = [&html](const QString& label, const QString& value) {
        // Escaping comes before the spaces are replaced, or the entity's own ampersand would be
        // escaped. The hard spaces are needed because rich text folds ordinary ones together. Both
        // texts go into one arg call, so a "%2" inside a title is not taken for a placeholder.
        html += QStringLiteral("<span style=\"color:#666666\">%1</span><span style=\"color:#ffffff\">%2</span>")
                    .arg(label.toHtmlEscaped().replace(QChar(' '), QStringLiteral("&nbsp;")), value.toHtmlEscaped());
    };
    add(QStringLiteral("TEMPLATE: "), text("TemplateName"));
    // Song "Dawn" by "Ana" reads "MUSIC: Dawn BY Ana", the song alone "MUSIC: Dawn", the artist
    // alone "MUSIC BY: Ana". With neither, the part is left out.
    const QString song = text("SongTitle"), artist = text("ArtistName"), genre = text("Genre");
    if (!song.isEmpty() && !artist.isEmpty())
        add(QStringLiteral("  MUSIC: "), QStringLiteral("%1 BY %2").arg(song, artist));
    else if (!song.isEmpty())
        add(QStringLiteral("  MUSIC: "), song);
    else if (!artist.isEmpty())
        add(QStringLiteral("  MUSIC BY: "), artist);
    if (!genre.isEmpty()) add(QStringLiteral("  GENRE: "), genre);
    QLabel* field = ui_->_templateDescription;
    QFont font(QStringLiteral("PFDinTextPro-Regular"));
    font.setPointSize(10);
    field->setFont(font);
    field->setTextFormat(Qt::RichText);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setText(html);
}

// Renders the frame under the play head from a small copy of the storyboard. The copy stays in
// thumbnailPlayList_ until the next call or until a template is written.
void ZQSController::templateThumbnailImageSet(qb::TemplateInfoWindowController* controller)
{
    if (!controller) return;
    thumbnailPlayList_.reset();
    QImage picture;
    unsigned frame = 0;
    // A picture is taken only while the monitor shows the storyboard and the play head can be
    // read.
    if (_playList && monitorState == 3 && _playList->getFrameIndexPlayHeadLocation(&frame) == 0) {
        unsigned rate = 0, scale = 0;
        _playList->getPlayRateAndPlayScale(&rate, &scale);
        thumbnailPlayList_ =
            QBObjCMediaPlayerPlayListStoryboard::CreateWithStoryboard(_playList.get(), 370, 208, rate, scale, 48000, 1.0);
        if (thumbnailPlayList_)
            if (auto image = QBObjCMediaPlayer::GetFrameFromPlayList(thumbnailPlayList_.get(), frame, 3, 8, 8))
                if (image->pixels() && image->width() && image->height())
                    picture = QImage(image->pixels(), int(image->width()), int(image->height()), int(image->pitch()),
                                     QImage::Format_RGBA8888)
                                  .copy();
    }
    // Also reached with a null picture, which replaces an earlier thumbnail.
    controller->setTemplateThumbnail(picture);
}

void ZQSController::refreshTemplatesInSheets()
{
    // With the project window in front the browser is opened; when another window is active it is
    // only refreshed, so no sheet appears over other work.
    if (window_->isActiveWindow() && QApplication::activeWindow() == window_.get())
        loadTemplate(nullptr);
    else if (_templateBrowserController)
        _templateBrowserController->refreshTemplates();
}

// ---- The edit room's template commands

void ZQSController::templateLockSelected(QObject* sender)
{
    // The document's flag is what toggles, and the sender is then set to match it, so a button and
    // a menu entry give the same result.
    _templateLocked = !_templateLocked;
    if (auto* button = qobject_cast<QAbstractButton*>(sender)) button->setChecked(_templateLocked);
    if (auto* action = qobject_cast<QAction*>(sender)) action->setChecked(_templateLocked);
    // Without a storyboard only the flag and the sender change.
    if (!_playList) return;
    _playList->setTemplateLockState(_templateLocked ? 1 : 0);
    if (UIControl) UIControl->refreshBackPlate();
    refreshMedia(this, QString());
}

qb::TemplateInfoWindowController* ZQSController::templateInfoWindow() const { return _templateWindowController; }

void ZQSController::editTemplateDescription(QObject*)
{
    qb::TemplateInfoWindowController* info = prepareTemplateInfoWindow();
    // Returns at once, unlike askTemplateDescription. The next two calls bring forward a window
    // that was already open behind others.
    info->show();
    info->raise();
    info->activateWindow();
}
