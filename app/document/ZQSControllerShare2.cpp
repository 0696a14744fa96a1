// The least of the window controller's other share that the areas need, each in its block.
#include "app/document/ZQSController.h"

#include "app/document/AdvancedSettingsSheet.h"
#include "app/document/TableCells.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "engine/storyboard/QBMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "libs/transcode/QBConversionPipe.h"
#include "platform/notify/NotificationCenter.h"
#include "ui_ZQSProjectDocument.h"

#include <QCheckBox>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <system_error>

// Document state

qb::transcode::ConversionPluginClass* ZQSController::activatePlugin(const std::string& bundle)
{
    return qb::ZQSImportItem::activatePlugin(bundle);
}

// A drag on a slider is one change: automatic undo pushes wait for its end.
void ZQSController::handleZVSliderMouseDn() { _autoPushingUndoState = false; }

void ZQSController::handleZVSliderMouseUp()
{
    pushUndoState();
    _autoPushingUndoState = true;
    if (monitorState != 2 && UIControl) UIControl->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
}

// During a drag the rescan waits for the mouse-up above.
void ZQSController::handleScanPlayListAndUpdatePlayListPropertiesAsNeeded()
{
    if (_autoPushingUndoState && UIControl) UIControl->scanPlayListAndUpdatePlayListPropertiesAsNeeded();
}

void ZQSController::handleSuspendAutoPushingUndoState() { _autoPushingUndoState = false; }

void ZQSController::handleResumeAutoPushingUndoState() { _autoPushingUndoState = true; }

void ZQSController::conversionSelectionDidChange(QTableWidget* table)
{
    const std::vector<std::size_t> rows = selectedRows(table);
    _currentSourceItem.reset();
    if (table == ui_->_sourceClipTable && rows.size() == 1 && rows.front() < _sourceItems.size())
    {
        _currentSourceItem = std::make_shared<qb::ZQSConvertItem>(*_sourceItems[rows.front()]);
        _currentSourceItem->setDestinationFolder(_convertDestinationFolder.toStdString());
    } else if (table == ui_->_conversionTable && !rows.empty() && rows.back() < _conversionList.size())
        _currentSourceItem = _conversionList[rows.back()];
}

// Document state: another document's playback stops this one's.
void ZQSController::stopBGMediaPlayerProc(const qb::platform::Notification& note)
{
    if (note.object == this || !_mediaPlayer) return;
    int speed = 0;
    if (_mediaPlayer->getPlaySpeed(&speed) != 0 || speed == 0) return;
    setPlayerSpeedZeroAndPlayButtonPaused();
    _mediaPlayer->clearTitles();
}

// Player

void ZQSController::setPlayerSpeedZeroAndPlayButtonPaused()
{
    if (_mediaPlayer) _mediaPlayer->setPlaySpeed(0);
    ui_->_nlePlayPauseButton->setChecked(false);
    if (_playImage) ui_->_nlePlayPauseButton->setIcon(*_playImage);
}

void ZQSController::setMediaSpeedAndNotify(int speed)
{
    // Another window that plays pauses.
    if (speed != 0)
        qb::platform::NotificationCenter::defaultCenter().post("com.zorvi.stopBackgroundPlay", this);
    if (_mediaPlayer) _mediaPlayer->setPlaySpeed(speed);
}

void ZQSController::setInOutPointEnable()
{
    const qb::ReelTimelineSlider* t = ui_->_timeline;
    ui_->_setOutPoint->setEnabled(t->value() != 0);
    ui_->_setInPoint->setEnabled(t->value() != t->maximum());
}

void ZQSController::setInButtonUsed(bool inUsed, bool outUsed)
{
    if (_inBlue && _inGray) ui_->_setInPoint->setIcon(inUsed ? *_inBlue : *_inGray);
    if (_outBlue && _outGray) ui_->_setOutPoint->setIcon(outUsed ? *_outBlue : *_outGray);
    setInOutPointEnable();
}

void ZQSController::setFlipCurrentMovie(bool flipped) { ui_->_movieView->setFlipped(flipped); }

void ZQSController::timeToUpdatePresets()
{
    if (_refreshTimer) _refreshTimer->stop();
}

void ZQSController::setAdvancedSettingsFor(qb::ZQSConvertItem& job, qb::ZQSWorkQueueThumbnail* cell)
{
    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    job.setRemoveFisheye(!sheet->removeFisheye->isHidden() && sheet->removeFisheye->isChecked());
    job.setPreserveHorizontalFov(sheet->preserveHorizontalFov->isChecked());
    job.setFilter420To422(sheet->filter420To422->isChecked());
    job.setConvert601To709(sheet->canon601Source->isChecked());
    job.setDeInterlace(sheet->deInterlace->isChecked() ? 1 : 0);
    if (cell) cell->setMaxValue(job.outPoint() - job.inPoint());
}

void ZQSController::playListChangedNofitication(void* storyboard)
{
    setPlayerSpeedZeroAndPlayButtonPaused();
    releaseAssetEditingPlayList();
    // The control already shows the copy it made.
    std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> copy = QBObjCMediaPlayerPlayListStoryboard::CreateWithCPPObject(
        static_cast<QBMediaPlayerPlayListStoryboard*>(storyboard));
    if (copy) adoptPlayList(std::move(copy), TimelineTakes::AlreadyHolding);
}

void ZQSController::releaseAssetEditingPlayList()
{
    if (_nleSourceTemporalControlOut) _nleSourceTemporalControlOut->clearPlayListAssetEditingWithDelayedRedraw();
    if (_currentEditItem && _playList) _playList->releaseAssetEditingPlayList(_currentEditItem.get());
    _currentEditItem.reset();
}

void ZQSController::cursorChanged(int cursor)
{
    if (!UIControlView) return;
    const Qt::CursorShape shape = cursor == 1                 ? Qt::OpenHandCursor
                                  : cursor == 2 || cursor == 3 ? Qt::SizeHorCursor
                                                               : Qt::ArrowCursor;
    UIControlView->clipView()->setCursor(shape);
}

// Pages

void ZQSController::setPlayControlEnable(bool enabled)
{
    ui_->_rotateFlip->setEnabled(enabled);
    ui_->_timeline->setEnabled(enabled);
    if (enabled) setInOutPointEnable();
}

void ZQSController::unhideNleVcrViewAndWidgets(bool show)
{
    auto& ui = *ui_;
    QWidget* widgets[] = {_nleSourceTemporalControlOut.data(), UIControlView.data(), ui._nlePlayPauseButton,
                          ui._nleReverseSingleStepFrameButton, ui._nleForwardSingleStepFrameButton,
                          ui._nleFastReverseButton, ui._nleFastForwardButton, ui._nleSplitEntryButton,
                          ui._nlePreviousButton, ui._nleNextButton, ui._inButton, ui._outButton, ui._loopButton};
    for (QWidget* w : widgets) {
        if (!w) continue;
        w->setVisible(show);
        w->setEnabled(show);
    }
}

void ZQSController::setCurrentMovie(std::shared_ptr<qb::MovieFrameSource> movie)
{
    ui_->_movieView->setMovie(std::move(movie));
}

void ZQSController::loadClipSettings()
{
    for (QTableWidget* table : {ui_->_videoSettingsTable, ui_->_avSettingsTable, ui_->_audioSettingsTable,
                                ui_->_titleSettingsTable})
        table->hide();
    if (chooseClipSettings()) _clipSettings->show();
}

bool ZQSController::canResetALL() const
{
    return _activePage == 1 && _currentEditItem &&
           _currentEditItem->getType() == QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD::kType;
}

void ZQSController::showExportButtonIfAppropriate()
{
    ui_->_step3->setEnabled(_playList && !_playList->isEmpty() && _playList->allRequirementsSatisfiedForExportability());
}

void ZQSController::refreshMedia(QObject*, const QString&)
{
    if (_nleSourceTemporalControlOut) {
        _nleSourceTemporalControlOut->sync();
        _nleSourceTemporalControlOut->update();
    }
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
    if (UIControl) UIControl->visualize();
    setDocumentModified(true);
}

void ZQSController::pushUndoState() { pushUndoStateForcingPush(false); }

// Import: the least of the bins' additions that the import flow needs.

namespace {

// A row cell of a bin: the view sits in the table's only column.

}  // namespace

void ZQSController::addSourceClip(std::shared_ptr<qb::ZQSImportItem> item) {
    if (!item) return;
    auto cell = qb::ZQSSourceThumbnail::controller();
    if (const auto thumb = item->thumbnail(); thumb && thumb->width && thumb->height)
        cell->setThumbnail(QImage(thumb->pixels.data(), int(thumb->width), int(thumb->height),
                                  int(thumb->width) * 4, QImage::Format_RGBA8888)
                               .copy());
    const QString duration =
        QString::fromStdString(item->frameToTC(std::uint32_t(std::max(0, item->frameCount()))).value_or(""));
    cell->setImageDescription((item->is3D() ? QStringLiteral("3D") : QStringLiteral("2D")) + duration);
    cell->setClipDescription(QString::fromStdString(item->clipdescription()));
    cell->setPhotoAsset(item->isJpegSequence());
    cell->setVideoAsset(!item->isJpegSequence());
    cell->view()->setMenu(_importTableMenu);
    qb::document::appendCellRow(ui()->_sourceClipTable, cell->view());
    _sourceItems.push_back(std::move(item));
    _sourceThumbnails.push_back(std::move(cell));
    setDocumentModified(true);
}

void ZQSController::addClip(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip) {
    if (!clip) return;
    auto cell = qb::ZQSSourceThumbnail::controller();
    qb::document::appendCellRow(ui()->_qbMovClipTable, cell->view());
    _qbMovItems.push_back(std::move(clip));
    _qbMovThumbnails.push_back(std::move(cell));
    setDocumentModified(true);
}

void ZQSController::importQuorbeamMov(const QString& path) {
    QString error;
    if (auto clip = createAeplFromFileName(path, false, 1024, &error)) addClip(std::move(clip));
    else qWarning("%s", qPrintable(error));
}

void ZQSController::importMediaClicked(QObject*) { importEditRoomFiles(); }
