// Commands that go to the page shown: the scrub slider's move, play or pause and the play
// button of the page shown, single steps.
#include "app/document/ZQSController.h"

#include "app/document/edit/EditRoomPlayer.h"
#include "app/import/ZQSConvertItem.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "facade/QBObjCMediaPlayer.h"

#include "ui_ZQSProjectDocument.h"

#include <QIcon>
#include <QPushButton>

namespace {


}  // namespace

// The slider serves the page shown: the edit room's player, or the import page's preview.
void ZQSController::timeLineMoved(QObject* sender)
{
    if (state_.activePage != Page::ImportAndConversion)
        projectWindow_.player().scrub();
    else
        if (projectWindow_.importPanel().scrubImportPreview()) projectWindow_.player().setScrubbing(sender == ui_->_timeline);
    projectWindow_.importPanel().setInOutPointEnable();
}

void ZQSController::playPausePressed(QObject* sender)
{
    Ui::ZQSProjectDocument& ui = *ui_;
    QPushButton* button = state_.activePage == Page::ImportAndConversion ? ui._playPause : ui._nlePlayPauseButton;
    button->setCheckable(true);
    if (sender != button) button->setChecked(!button->isChecked());
    const bool play = button->isChecked();

    if (state_.activePage != Page::ImportAndConversion)
        projectWindow_.player().playPause(play, sender);
    else
        projectWindow_.importPanel().playPausePreview(play);
    updatePlayPauseButtonState(play);
}

void ZQSController::showPlayButton(QPushButton* button, bool playing)
{
    if (const std::unique_ptr<QIcon>& image = playing ? state_.pauseImage : state_.playImage) button->setIcon(*image);
    button->setText(playing ? tr("Pause") : tr("Play"));
    button->setToolTip(playing ? tr("Pause (Space)") : tr("Play (Space)"));
}

void ZQSController::updatePlayPauseButtonState(bool playing)
{
    projectWindow_.player().showPlayPauseMenuItem(playing);
    QPushButton* button = state_.activePage == Page::ImportAndConversion ? ui_->_playPause : ui_->_nlePlayPauseButton;
    showPlayButton(button, playing);
    // The next click toggles from what is shown, so the state follows the picture.
    button->setCheckable(true);
    button->setChecked(playing);
}

void ZQSController::singleStepFrame(bool forward)
{
    if (state_.activePage == Page::ImportAndConversion)
        projectWindow_.importPanel().stepPreviewFrame(forward);
    else
        projectWindow_.player().stepFrame(forward);
}

void ZQSController::setPlayButton(bool paused)
{
    QPushButton* button = ui_->_step1->isChecked() ? ui_->_playPause : ui_->_nlePlayPauseButton;
    showPlayButton(button, !paused);
    // The button's state is what the page reads back: on while playing.
    button->setCheckable(true);
    button->setChecked(!paused);
    ui_->_playPause->update();
}

void ZQSController::setPlayerSpeedZeroAndPlayButtonPaused()
{
    if (auto* player = projectWindow_.player().mediaPlayer()) player->setPlaySpeed(0);
    setPlayButton(true);
}
