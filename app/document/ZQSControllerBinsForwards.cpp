// The bins made and wired to the window, what they ask of it (the edit room let go of a clip that
// is gone, dropped files imported, ...), and the bin commands the package read and the shell name:
// the bins do the work.
#include "app/document/ZQSController.h"
#include "app/document/ControlText.h"

#include "ui_ZQSProjectDocument.h"

#include "app/timeline/SourceTemporalControl.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace {

// A null font leaves the label with the one it has. The palette is copied, changed in one role and
// set back, so the label's other colours stay as they were.
void showTime(QLabel* field, const char* text, const QFont* font)
{
    field->setText(QString::fromLatin1(text));
    if (font) field->setFont(*font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, qb::document::timeCodeColour());
    field->setPalette(palette);
}

}  // namespace

using qb::document::ProjectBins;

void ZQSController::setUpBins()
{
    auto& ui = *ui_;
    // The widgets are read from ui_ and the window is dereferenced here, so both must exist before
    // this runs.
    bins_ = std::make_unique<ProjectBins>(
        qb::document::BinWidgets{ui._sourceClipTable, ui._qbMovClipTable, ui._removeFromList, ui._clearList},
        *window_, static_cast<qb::document::ProjectPageHost&>(*this),
        ProjectBins::Shared{_currentEditItem});
    // With this as the context object, the connection ends when either the bins or the controller
    // is destroyed, so the lambda cannot run on a controller that is gone.
    connect(bins_.get(), &ProjectBins::selectionChanged, this, [this](QTableWidget* table) {
        tableSelectionDidChange(table);
    });
}

// ---- what the bins ask of the window

void ZQSController::deleteSelection() { delete_(nullptr); }
const std::vector<std::shared_ptr<qb::ZQSConvertItem>>& ZQSController::conversionJobs() const
{
    return conversion_->conversionList();
}
void ZQSController::importDroppedFiles(const QString& folderURL, DropWalk walk, const QList<QUrl>& dropped)
{
    // The walk is moved into the callback, which then owns it and does not depend on this call's
    // arguments staying alive. Nothing is walked until the callback is run.
    import_->importChosen(
        folderURL,
        [walk = std::move(walk)](const qb::importflow::WalkWatch& watch) -> std::optional<std::vector<std::string>> {
            const auto files = walk(watch);
            // A walk that gave no result and one that found no files are answered alike, with
            // nullopt, so an empty list is not passed on to be flattened.
            if (!files || files->empty()) return std::nullopt;
            return qb::importflow::createFlattenedURLs(*files, qb::importflow::EntryForm::Paths, watch);
        },
        false, dropped);
}
qb::platform::Executor& ZQSController::clipMainThread() { return import_->mainThread(); }
void ZQSController::sourceBinFilled() { bins_->showSourceRowsAdded(); }
bool ZQSController::isClipSettingsTable(const QTableWidget* table) const
{
    // Null is refused before the comparisons, so having no table never counts as a match.
    const Ui::ZQSProjectDocument& ui = *ui_;
    return table && (table == ui._videoSettingsTable || table == ui._avSettingsTable ||
                     table == ui._audioSettingsTable || table == ui._titleSettingsTable);
}
// The bins are made before the edit room: until it is made, no panels show.
const std::vector<std::shared_ptr<qb::panels::expandablePanel>>* ZQSController::shownCorrectionPanels() const
{
    return editRoom_ ? editRoom_->shownPanels() : nullptr;
}
const QTableWidget* ZQSController::shownClipSettings() const { return editRoom_ ? editRoom_->clipSettings() : nullptr; }
void ZQSController::setEditedItemRow(int row)
{
    // Before the edit room is made the row is dropped, not kept for later.
    if (editRoom_) editRoom_->setSelectedEditRow(row);
}
void ZQSController::openEditRoom() { showEditRoom(); }
QString ZQSController::packageOfPath(const QString& path) { return projectPackageForPath(path); }

// The order matters: playback stops, the player and the trim bar are taken off the clip, and only
// then is the controller's hold on it dropped, so neither is left showing a clip that may be gone.
void ZQSController::letGoOfEditedClip()
{
    auto& ui = *ui_;
    setPlayerSpeedZeroAndPlayButtonPaused();
    if (auto* player = player_->mediaPlayer()) player->setPlayList(nullptr);
    if (auto* trim = player_->trimBar()) trim->setPlayListAssetEditing(nullptr);
    _currentEditItem.reset();
    // Loaded after the reset, so the settings are read with no clip being edited.
    loadClipSettings();
    ui._nlePlayPauseButton->setChecked(false);
    showPlayButton(ui._nlePlayPauseButton, false);
    ui._timeline->setValue(0);
    showTime(ui._currentFrameTime, "00:00:00:00", _frameTimeFont.get());
    showTime(ui._inPointTC, "00 : 00 : 00 : 00", _inOutFont.get());
    showTime(ui._outPointTC, "00 : 00 : 00 : 00", _inOutFont.get());
    // The files are closed last, once the play list is off the player and the controls are back at
    // zero.
    if (auto* player = player_->mediaPlayer()) {
        player->closeAllFiles();
        player->clearVideo();
    }
    ui._mediaPlayerView->update();
}

// Frame and position are two forms of one place: the slider takes the frame, the player the
// position. Neither is worked out from the other here, so the caller must pass a matching pair.
void ZQSController::moveEditRoomPlayHead(std::int64_t frame, double position)
{
    // The slider holds an int, so a larger frame is held at the limit before the cast: 3000000000
    // becomes 2147483647 and does not turn into some other number.
    ui_->_timeline->setValue(int(std::clamp<std::int64_t>(frame, INT32_MIN, INT32_MAX)));
    // The player moves first, so the trim bar, the picture and the refresh below work from the new
    // position. Each is tested by itself, and a missing one skips only its own step.
    if (auto* player = player_->mediaPlayer()) player->setNormalizedPlayHeadLocation(position);
    if (auto* trim = player_->trimBar()) trim->sync();
    if (auto* picture = player_->visualizer()) picture->updateContext();
    if (auto* player = player_->mediaPlayer()) player->refreshVideo();
    ui_->_mediaPlayerView->update();
}

// ---- the bins' commands the shell names

void ZQSController::importQuorbeamMov(const QString& path) { bins_->importQuorbeamMov(path); }
void ZQSController::findLast(QObject*) { bins_->findLast(); }
