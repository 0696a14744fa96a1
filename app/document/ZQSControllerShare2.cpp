// The least of the window controller's other share that the areas need, each in its block.
#include "app/document/ZQSController.h"

#include "ui_ZQSProjectDocument.h"
#include "app/import/ZQSImportItem.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/TemplateBrowserWindowController.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideoQBHD.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include <QFont>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QTableWidget>

#include <cmath>
#include <filesystem>

// Document state

qb::transcode::ConversionPluginClass* ZQSController::activatePlugin(const std::string& bundle)
{
    return qb::ZQSImportItem::activatePlugin(bundle);
}

// A drag on a slider is one change: automatic undo pushes wait for its end.
void ZQSController::handleZVSliderMouseDn() { _autoPushingUndoState = false; }

void ZQSController::handleZVSliderMouseUp()
{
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

// The template line of the edit room: grey labels, white values; the values are shown as text.
void ZQSController::displayTemplateDescription()
{
    const auto text = [this](const char* key) { return _templateReference.value(key).toString().trimmed(); };
    QString html;
    const auto add = [&html](const QString& label, const QString& value) {
        html += QStringLiteral("<span style=\"color:#666666\">%1</span><span style=\"color:#ffffff\">%2</span>")
                    .arg(label.toHtmlEscaped().replace(QChar(' '), QStringLiteral("&nbsp;")), value.toHtmlEscaped());
    };
    add(QStringLiteral("TEMPLATE: "), text("TemplateName"));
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

// Pages

void ZQSController::setPlayerSpeedZeroAndPlayButtonPaused()
{
    if (_mediaPlayer) _mediaPlayer->setPlaySpeed(0);
    ui_->_nlePlayPauseButton->setChecked(false);
    if (_playImage) ui_->_nlePlayPauseButton->setIcon(*_playImage);
}

void ZQSController::setPlayControlEnable(bool enabled)
{
    ui_->_rotateFlip->setEnabled(enabled);
    ui_->_timeline->setEnabled(enabled);
    if (enabled) setInOutPointEnable();
}

// An in point at the end or an out point at the start would leave nothing to convert.
void ZQSController::setInOutPointEnable()
{
    ui_->_setOutPoint->setEnabled(ui_->_timeline->value() != 0);
    ui_->_setInPoint->setEnabled(ui_->_timeline->value() != ui_->_timeline->maximum());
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

void ZQSController::loadTemplate(QObject*)
{
    if (!_templateBrowserController) return;
    _templateBrowserController->showWindow();
    _templateBrowserController->setWindowModality(Qt::WindowModal);
    _templateBrowserController->open();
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

// Bin item actions

namespace {

// Appends a row showing `cell` to a bin's table.
void appendRow(QTableWidget* table, qb::ZQSSourceThumbnail& cell)
{
    const int row = table->rowCount();
    if (table->columnCount() < 1) table->setColumnCount(1);
    table->insertRow(row);
    table->setCellWidget(row, 0, cell.view());
}

QString duration(double seconds)
{
    const long s = std::lround(std::max(seconds, 0.0));
    return QString::asprintf("%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
}

}  // namespace

void ZQSController::addSourceClip(std::shared_ptr<qb::ZQSImportItem> item)
{
    if (!item) return;
    auto cell = qb::ZQSSourceThumbnail::controller();
    const double seconds = item->frameRate() > 0 ? item->frameCount() / item->frameRate() : 0;
    cell->setImageDescription((item->is3D() ? "3D" : "2D") + duration(seconds));
    if (item->isJpegSequence())
        cell->setPhotoAsset(true);
    else
        cell->setVideoAsset(true);
    if (!item->paths().empty())
        cell->setClipDescription(QString::fromStdString(std::filesystem::path(item->paths().front()).filename().string()));
    cell->view()->setMenu(_importTableMenu);
    appendRow(ui_->_sourceClipTable, *cell);
    _sourceItems.push_back(std::move(item));
    _sourceThumbnails.push_back(std::move(cell));
    setDocumentModified(true);
    showExportButtonIfAppropriate();
}

void ZQSController::addClip(std::shared_ptr<QBObjCMediaPlayerPlayListAssetEditingStoryboard> clip)
{
    if (!clip) return;
    auto cell = qb::ZQSSourceThumbnail::controller();
    std::string file;
    if (auto* video = dynamic_cast<QBObjCMediaPlayerPlayListAssetEditingStoryboardSourceVisualVideo*>(clip.get());
        video && video->getFileName(&file) == 0)
        cell->setClipDescription(QString::fromStdString(std::filesystem::path(file).filename().string()));
    appendRow(ui_->_qbMovClipTable, *cell);
    _qbMovItems.push_back(std::move(clip));
    _qbMovThumbnails.push_back(std::move(cell));
    setDocumentModified(true);
}
