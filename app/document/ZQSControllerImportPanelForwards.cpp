// The document's import panel commands, as the form, the tests and the other pages name them: the
// import panel does the work.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"

#include <QMainWindow>

using qb::document::ImportPanel;

// Builds the import panel and passes the document's import commands and questions on to it. Calls
// made through importPanel_ need makeImportPanel to have run first; chosenFolder,
// setFolderPanelHook and offersSixteenByNine ask the class itself and need no panel. Three lambdas
// lead the other way: the panel reports a moved timeline and the play button's state back to the
// document.
void ZQSController::makeImportPanel()
{
    // The arguments are read at this call, so bins_, conversion_, ui_ and window_ must already be
    // set. Shared and Links are filled by position: a value added or moved here must match the
    // order ImportPanel declares. The lambdas hold a plain `this`, so the panel must not call them
    // once the document is gone.
    importPanel_ = std::make_unique<ImportPanel>(
        *ui_, *window_, static_cast<qb::document::ProjectPageHost&>(*this),
        ImportPanel::Shared{bins_->sourceItems(), conversion_->conversionList(), conversion_->conversionCells(),
                            _currentSourceItem, _convertDestinationFolder, _applyToNextGroup, _scrubbingTimeline,
                            _frameSkipCount, conversion_->jobDetailsWindow(), _checkboxOn, _checkboxOff, _inBlue,
                            _inGray, _outBlue, _outGray, _frameTimeFont, _inOutFont, _macosxVersionAsFP},
        ImportPanel::Links{[this](QObject* sender) { timeLineMoved(sender); },
                           [this](bool paused) { setPlayButton(paused); },
                           [this](bool playing) { updatePlayPauseButtonState(playing); }});
}

void ZQSController::volumeDownClick() { importPanel_->volumeDownClick(); }
void ZQSController::volumeUpClick() { importPanel_->volumeUpClick(); }
double ZQSController::movieVolume() const { return importPanel_->movieVolume(); }
void ZQSController::rotateFlipClick() { importPanel_->rotateFlipClick(); }
void ZQSController::browseDestinationClick() { importPanel_->browseDestinationClick(); }
QString ZQSController::chosenFolder(const QUrl& chosen, const QUrl& directory)
{
    return ImportPanel::chosenFolder(chosen, directory);
}
// Set on the class, not on one panel, so the hook may be put in place before makeImportPanel runs.
void ZQSController::setFolderPanelHook(FolderPanelHook hook) { ImportPanel::setFolderPanelHook(std::move(hook)); }
void ZQSController::advancedSettingsClick() { importPanel_->advancedSettingsClick(); }
void ZQSController::advancedSettingsDone(int tag) { importPanel_->advancedSettingsDone(tag); }
bool ZQSController::offersSixteenByNine(int sizeTag, int width, int height)
{
    return ImportPanel::offersSixteenByNine(sizeTag, width, height);
}
QDialog* ZQSController::advancedSettingsPanel() { return importPanel_->advancedSettingsPanel(); }
void ZQSController::fillImportPanel(const std::shared_ptr<qb::ZQSConvertItem>& job, bool uniqueFile)
{
    importPanel_->fillImportPanel(job, uniqueFile);
}
// The job goes on by reference and the cell as a plain pointer, so this call takes no ownership of
// either.
void ZQSController::setAdvancedSettingsFor(qb::ZQSConvertItem& job, qb::ZQSWorkQueueThumbnail* cell)
{
    importPanel_->setAdvancedSettingsFor(job, cell);
}
void ZQSController::setCurrentMovie(std::shared_ptr<qb::MovieFrameSource> movie)
{
    // The pointer came by value, so moving it hands the caller's share to the panel without a
    // second count.
    importPanel_->setCurrentMovie(std::move(movie));
}
std::shared_ptr<qb::MovieFrameSource> ZQSController::currentMovie() const { return importPanel_->currentMovie(); }
void ZQSController::setFlipCurrentMovie(bool flipped) { importPanel_->setFlipCurrentMovie(flipped); }
std::uint32_t ZQSController::movieFrameTime() const { return importPanel_->movieFrameTime(); }
void ZQSController::setPlayControlEnable(bool enabled) { importPanel_->setPlayControlEnable(enabled); }
// The sender is dropped here and in fwdPressed: the panel's own methods take no argument.
void ZQSController::revPressed(QObject*) { importPanel_->revPressed(); }
void ZQSController::fwdPressed(QObject*) { importPanel_->fwdPressed(); }

// The advanced sheet's controls and flags, read by name.
bool ZQSController::skipFramesOnConversion() const { return importPanel_->skipFramesOnConversion(); }
void ZQSController::setSkipFramesOnConversion(bool on) { importPanel_->setSkipFramesOnConversion(on); }
// The panel spells this name the same way, so a rename has to change both.
bool ZQSController::blendFamesOnSkip() const { return importPanel_->blendFamesOnSkip(); }
void ZQSController::setBlendFamesOnSkip(bool on) { importPanel_->setBlendFamesOnSkip(on); }
QWidget* ZQSController::frameSkipSlider() const { return importPanel_->frameSkipSlider(); }
QWidget* ZQSController::frameSkipText() const { return importPanel_->frameSkipText(); }
QWidget* ZQSController::removeFisheye() const { return importPanel_->removeFisheye(); }
QWidget* ZQSController::preserveHorizontalFov() const { return importPanel_->preserveHorizontalFov(); }
