// The bins made and wired to the window, what they ask of the document (the edit room's player let
// go of a clip that is gone or moved to a frame, the commands of the page shown), and the bin
// commands the shell names: the bins do the work.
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
    // The clipboard commands use state_.bins without testing it, so this must run before cut,
    // copy, paste or undo can reach the edit bin. The controller is passed twice, once for each
    // host interface it serves.
    state_.bins = std::make_unique<ProjectBins>(
        qb::document::BinWidgets{ui._sourceClipTable, ui._qbMovClipTable, ui._removeFromList, ui._clearList},
        *window_, static_cast<qb::document::ProjectPageHost&>(*this), static_cast<qb::document::BinsHost&>(*this),
        ProjectBins::Shared{state_.editedItem});
    // The connection belongs to this ProjectBins object: if setUpBins ran again, the old bins
    // would be destroyed and their connection with them, so a selection would not be reported
    // twice.
    connect(state_.bins.get(), &ProjectBins::selectionChanged, this, [this](QTableWidget* table) {
        projectWindow_.tableSelectionDidChange(table);
    });
}

// ---- what the bins ask of the document

void ZQSController::deleteSelection() { projectWindow_.delete_(nullptr); }
void ZQSController::showEditRoom() { projectWindow_.showEditRoom(); }
bool ZQSController::isClipSettingsTable(const QTableWidget* table) const
{
    const Ui::ZQSProjectDocument& ui = *ui_;
    // The match is by widget identity, so a table inside or around one of these four does not
    // count.
    return table && (table == ui._videoSettingsTable || table == ui._avSettingsTable ||
                     table == ui._audioSettingsTable || table == ui._titleSettingsTable);
}
QString ZQSController::packageOfPath(const QString& path) { return projectPackageForPath(path); }

// Unlike restoreState, this does not release the item back to the storyboard's play list; it only
// detaches the player and the trim bar and drops the hold.
void ZQSController::letGoOfEditedClip()
{
    auto& ui = *ui_;
    setPlayerSpeedZeroAndPlayButtonPaused();
    if (auto* player = projectWindow_.player().mediaPlayer()) player->setPlayList(nullptr);
    if (auto* trim = projectWindow_.player().trimBar()) trim->setPlayListAssetEditing(nullptr);
    // From here state_.editedItem is empty, so a later copy takes its settings from the first
    // selected codec clip that has them.
    state_.editedItem.reset();
    loadClipSettings();
    ui._nlePlayPauseButton->setChecked(false);
    showPlayButton(ui._nlePlayPauseButton, false);
    ui._timeline->setValue(0);
    // The labels are written directly as zero, in two forms: the current time without spaces, the
    // in and out points with spaces and their own font.
    showTime(ui._currentFrameTime, "00:00:00:00", state_.frameTimeFont.get());
    showTime(ui._inPointTC, "00 : 00 : 00 : 00", state_.inOutFont.get());
    showTime(ui._outPointTC, "00 : 00 : 00 : 00", state_.inOutFont.get());
    // The player is asked for again and tested again, since the earlier pointer lived only inside
    // its own if.
    if (auto* player = projectWindow_.player().mediaPlayer()) {
        player->closeAllFiles();
        player->clearVideo();
    }
    // update() only schedules a repaint, so the view is drawn after the video has been cleared.
    ui._mediaPlayerView->update();
}

void ZQSController::moveEditRoomPlayHead(std::int64_t frame, double position)
{
    // Clamping comes before the narrowing cast: a frame of -3000000000 gives -2147483648, the
    // lowest int.
    ui_->_timeline->setValue(int(std::clamp<std::int64_t>(frame, INT32_MIN, INT32_MAX)));
    // The position must be set before refreshVideo, or the refresh would still be for the old
    // place.
    if (auto* player = projectWindow_.player().mediaPlayer()) player->setNormalizedPlayHeadLocation(position);
    if (auto* trim = projectWindow_.player().trimBar()) trim->sync();
    if (auto* picture = projectWindow_.player().visualizer()) picture->updateContext();
    if (auto* player = projectWindow_.player().mediaPlayer()) player->refreshVideo();
    ui_->_mediaPlayerView->update();
}

// ---- the bins' commands the shell names

void ZQSController::importQuorbeamMov(const QString& path) { state_.bins->importQuorbeamMov(path); }
void ZQSController::findLast(QObject*) { state_.bins->findLast(); }
