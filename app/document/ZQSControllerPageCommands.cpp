// Commands that go to the page shown: the play button of the page shown, and the in and out
// buttons, whose marks the scrub slider takes on either page but only the import panel uses.
#include "app/document/ZQSController.h"

#include "app/import/ZQSConvertItem.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "facade/QBObjCMediaPlayer.h"

#include "ui_ZQSProjectDocument.h"

#include <QPushButton>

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
    if (_mediaPlayer) _mediaPlayer->setPlaySpeed(0);
    setPlayButton(true);
}

void ZQSController::setInPointClick()
{
    qb::ReelTimelineSlider* t = ui_->_timeline;
    if (!(t->value() < t->maximum())) return;
    if (t->value() >= t->outValue()) {
        t->setOutValue(t->maximum());
        if (_activePage == 0 && _currentSourceItem) _currentSourceItem->setOutPoint(t->maximum());
    }
    t->setInValue(t->value());
    if (_activePage != 0) {
        qWarning("Warning, shouldn't call %s to set in point from edit room!", "-[ZQSController setInPointClick:]");
        return;
    }
    importPanel_->setInPoint();
}

void ZQSController::setOutPointClick()
{
    qb::ReelTimelineSlider* t = ui_->_timeline;
    if (!(t->value() > 0)) return;
    if (t->inValue() >= t->value()) {
        t->setInValue(0);
        if (_activePage == 0 && _currentSourceItem) _currentSourceItem->setInPoint(0);
    }
    t->setOutValue(t->value());
    if (_activePage != 0) {
        qWarning("Warning, shouldn't call %s to set out point from edit room!", "-[ZQSController setOutPointClick:]");
        return;
    }
    importPanel_->setOutPoint();
}
