// What the pages ask of the window that made them: the commands that go to the page shown (play
// or pause, single steps, the scrub slider, the viewers' keys, delete), each page's play button
// written here alone, the correction panels' rows, the export step; and what the window hands on
// to its document.
#include "app/document/ProjectWindow.h"
#include "app/document/ZQSController.h"

#include "app/document/ControlText.h"
#include "app/document/DocumentLog.h"
#include "app/document/edit/FullScreenKeys.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/ZQSSourceThumbnail.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "ui_ZQSProjectDocument.h"

#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

void showTime(QLabel* field, const char* text, const QFont* font)
{
    field->setText(QString::fromLatin1(text));
    if (font) field->setFont(*font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, qb::document::timeCodeColour());
    field->setPalette(palette);
}

}  // namespace

namespace qb::document {

// ---- Commands that go to the page shown

Page ProjectWindow::activePage() const { return state_.activePage; }

QPushButton* ProjectWindow::playButtonShown() const
{
    return state_.activePage == Page::ImportAndConversion ? ui_._playPause : ui_._nlePlayPauseButton;
}

// The slider serves the page shown: the edit room's player, or the import page's preview.
void ProjectWindow::timeLineMoved(QObject* sender)
{
    if (state_.activePage != Page::ImportAndConversion)
        player_->scrub();
    else if (importPanel_->scrubImportPreview())
        player_->setScrubbing(sender == ui_._timeline);
    importPanel_->setInOutPointEnable();
}

void ProjectWindow::playPausePressed(QObject* sender)
{
    // The button's own click has toggled it already; any other sender toggles what it shows.
    const QPushButton* button = playButtonShown();
    const bool play = sender == button ? button->isChecked() : !button->isChecked();

    if (state_.activePage != Page::ImportAndConversion)
        player_->playPause(play, sender);
    else
        importPanel_->playPausePreview(play);
    updatePlayPauseButtonState(play);
}

// The page shown writes its own button.
void ProjectWindow::showPlayingOnPageShown(bool playing)
{
    if (state_.activePage == Page::ImportAndConversion)
        importPanel_->showPlaying(playing);
    else
        player_->showPlaying(playing);
}

void ProjectWindow::updatePlayPauseButtonState(bool playing)
{
    player_->showPlayPauseMenuItem(playing);
    showPlayingOnPageShown(playing);
}

void ProjectWindow::singleStepFrame(bool forward)
{
    if (state_.activePage == Page::ImportAndConversion)
        importPanel_->stepPreviewFrame(forward);
    else
        player_->stepFrame(forward);
}

void ProjectWindow::setPlayButton(bool paused)
{
    showPlayingOnPageShown(!paused);
    ui_._playPause->update();
}

void ProjectWindow::setPlayerSpeedZeroAndPlayButtonPaused()
{
    if (auto* player = player_->mediaPlayer()) player->setPlaySpeed(0);
    setPlayButton(true);
}

void ProjectWindow::keyDown(QKeyEvent* event)
{
    if (!event) return;
    const ViewerKey key = viewerKeyOf(*event);
    qCDebug(lcDocument, "Keydown event key %d text \"%s\"", key.key, qPrintable(key.text));
    qCDebug(lcDocument, "Modifiers %08x %08x", unsigned(key.modifiers.toInt()), unsigned(key.modifiers.toInt()) & 0xffff0000u);
    qCDebug(lcDocument, "Char %d", key.text.isEmpty() ? 0 : int(key.text.front().unicode()));

    const auto handOn = [event](QTableWidget* table) {
        QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers(), event->text(), event->isAutoRepeat());
        QCoreApplication::sendEvent(table, &copy);
    };
    switch (viewerKeyAction(key, state_.activePage)) {
    case ViewerKeyAction::None: break;
    case ViewerKeyAction::LeaveFullScreen: fullScreen_->leaveFullScreenWithEscape(); break;
    case ViewerKeyAction::SetInPoint: importPanel_->setInPointClick(); break;
    case ViewerKeyAction::SetOutPoint: importPanel_->setOutPointClick(); break;
    case ViewerKeyAction::AddToConvert: conversion_->addToConvertClick(); break;
    case ViewerKeyAction::EditBinKey:
        if (fullScreen_->fullScreenWindow())
            for (std::size_t row : state_.bins->selectedBinRows(ui_._qbMovClipTable))
                if (const auto& cells = state_.bins->editBinCells(); row < cells.size() && cells[row])
                    cells[row]->setSelected(false);
        handOn(ui_._qbMovClipTable);
        break;
    case ViewerKeyAction::SourceBinKey: handOn(ui_._sourceClipTable); break;
    }
}

void ProjectWindow::deleteSelection() { delete_(nullptr); }

void ProjectWindow::relayoutCorrectionPanels()
{
    // A panel opened or closed: each row takes its panel's height now, which the panel's cell
    // then gives the panel (the cells' own size hints know nothing of the panels' boxes).
    for (QTableWidget* table : {ui_._videoSettingsTable, ui_._avSettingsTable, ui_._audioSettingsTable,
                                ui_._titleSettingsTable}) {
        const int rows = int(std::min<std::size_t>(state_.bins->numberOfRowsInTable(table), std::size_t(table->rowCount())));
        for (int row = 0; row < rows; ++row) {
            table->setRowHeight(row, int(std::lround(state_.bins->tableRowHeight(table, std::size_t(row)))));
            // A panel without a place (the 3D one of a flat clip) is hidden, not just squeezed:
            // Tab would stop in it unseen.
            const auto* panels = editRoom_->shownPanels();
            if (table == editRoom_->clipSettings() && panels && std::size_t(row) < panels->size())
                if (const auto& panel = (*panels)[std::size_t(row)]; panel && panel->parentWidget())
                    panel->setVisible(panel->showsInList());
        }
        table->viewport()->update();
    }
    ui_._3DView->update();
}


// ---- The edit room's transport, which the bins move or empty

bool ProjectWindow::isClipSettingsTable(const QTableWidget* table) const
{
    return table && (table == ui_._videoSettingsTable || table == ui_._avSettingsTable ||
                     table == ui_._audioSettingsTable || table == ui_._titleSettingsTable);
}

void ProjectWindow::letGoOfEditedClip()
{
    auto& ui = ui_;
    setPlayerSpeedZeroAndPlayButtonPaused();
    if (auto* player = player_->mediaPlayer()) player->setPlayList(nullptr);
    if (auto* trim = player_->trimBar()) trim->setPlayListAssetEditing(nullptr);
    state_.editedItem.reset();
    document_.loadClipSettings();
    player_->showPlaying(false);
    ui._timeline->setValue(0);
    showTime(ui._currentFrameTime, "00:00:00:00", state_.frameTimeFont.get());
    showTime(ui._inPointTC, "00 : 00 : 00 : 00", state_.inOutFont.get());
    showTime(ui._outPointTC, "00 : 00 : 00 : 00", state_.inOutFont.get());
    if (auto* player = player_->mediaPlayer()) {
        player->closeAllFiles();
        player->clearVideo();
    }
    ui._mediaPlayerView->update();
}

void ProjectWindow::moveEditRoomPlayHead(std::int64_t frame, double position)
{
    ui_._timeline->setValue(int(std::clamp<std::int64_t>(frame, INT32_MIN, INT32_MAX)));
    if (auto* player = player_->mediaPlayer()) player->setNormalizedPlayHeadLocation(position);
    if (auto* trim = player_->trimBar()) trim->sync();
    if (auto* picture = player_->visualizer()) picture->updateContext();
    if (auto* player = player_->mediaPlayer()) player->refreshVideo();
    ui_._mediaPlayerView->update();
}

// ---- The export step and the tutorials

void ProjectWindow::showExportButtonIfAppropriate() { export_->showExportButtonIfAppropriate(); }
void ProjectWindow::setExportStepEnabled(bool enabled) { ui_._step3->setEnabled(enabled); }
void ProjectWindow::uncheckExportStep()
{
    if (ui_._step3->isCheckable()) ui_._step3->setChecked(false);
}

void ProjectWindow::runTutorial(Tutorial which)
{
    if (which == Tutorial::Import)
        document_.showImportTutorialIfNeeded();
    else
        // The edit tutorial runs from the template browser, before the template it loads.
        templates_->loadTemplate(nullptr);
}

// ---- What the window hands on to its document

void ProjectWindow::setDocumentModified(bool modified) { document_.setDocumentModified(modified); }
void ProjectWindow::pushUndoStateForcingPush(bool force) { document_.pushUndoStateForcingPush(force); }
int ProjectWindow::adoptPlayList(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next, TimelineTakes how)
{
    return document_.adoptPlayList(std::move(next), how);
}
bool ProjectWindow::writeTemplatePackage(const QUrl& url, QString* error)
{
    return document_.writeToURL(url, QLatin1String(ZQSController::kTemplateType), error);
}
qb::platform::Executor* ProjectWindow::mainThread() { return document_.mainThread(); }
void ProjectWindow::refreshMedia(QObject* sender, const QString& key) { document_.refreshMedia(sender, key); }
void ProjectWindow::putSelectedEditBinClipsOnStoryboard() { document_.putSelectedEditBinClipsOnStoryboard(); }
QString ProjectWindow::packageOfPath(const QString& path) { return ZQSController::projectPackageForPath(path); }

}  // namespace qb::document
