// The form's outlets the edit room's callers read by name: the form's widgets, and the
// storyboard view and trim bar made in code.
#include "app/document/ZQSController.h"

#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "ui_ZQSProjectDocument.h"

QWidget* ZQSController::uiControlView() const { return player_->storyboardView(); }
QWidget* ZQSController::nleGradientWindow() const { return ui_->_nleGradientWindow; }
QWidget* ZQSController::inButton() const { return ui_->_inButton; }
QWidget* ZQSController::outButton() const { return ui_->_outButton; }
QWidget* ZQSController::nlePreviousButton() const { return ui_->_nlePreviousButton; }
QWidget* ZQSController::nleNextButton() const { return ui_->_nleNextButton; }
QWidget* ZQSController::nleSplitEntryButton() const { return ui_->_nleSplitEntryButton; }
QWidget* ZQSController::nleForwardSingleStepFrameButton() const { return ui_->_nleForwardSingleStepFrameButton; }
QWidget* ZQSController::nleReverseSingleStepFrameButton() const { return ui_->_nleReverseSingleStepFrameButton; }
QWidget* ZQSController::nleSourceTemporalControlOut() const { return player_->trimBar(); }
QWidget* ZQSController::nlePlayPauseButton() const { return ui_->_nlePlayPauseButton; }
QWidget* ZQSController::nleFastForwardButton() const { return ui_->_nleFastForwardButton; }
QWidget* ZQSController::nleFastReverseButton() const { return ui_->_nleFastReverseButton; }
QWidget* ZQSController::inButtonTextBox() const { return ui_->_inTextBox; }
QWidget* ZQSController::outButtonTextBox() const { return ui_->_outTextBox; }
QWidget* ZQSController::nleCurrentPlayHeadTextBox() const { return ui_->_nleCurrentPlayHeadTextBox; }
QWidget* ZQSController::timelineSlider() const { return ui_->_timeline; }
QWidget* ZQSController::timelineSliderStartTimeLabel() const { return ui_->_currentFrameTime; }
QWidget* ZQSController::timelineTrimPointsLabel() const { return ui_->_timelineTrimPointsLabel; }
QWidget* ZQSController::timelineTrimPointInLabel() const { return ui_->_inPointTC; }
QWidget* ZQSController::timelineTrimPointOutLabel() const { return ui_->_outPointTC; }
QWidget* ZQSController::timelineSetInButton() const { return ui_->_setInPoint; }
QWidget* ZQSController::timelineSetOutButton() const { return ui_->_setOutPoint; }
QWidget* ZQSController::timelinePlayPauseButton() const { return ui_->_playPause; }
QWidget* ZQSController::timelineReverseButton() const { return ui_->_previousFrame; }
QWidget* ZQSController::timelineForwardButton() const { return ui_->_nextFrame; }
QWidget* ZQSController::timelineVolumeSlider() const { return ui_->_timelineVolumeSlider; }
QWidget* ZQSController::timelineVolumeUpButton() const { return ui_->_timelineVolumeUp; }
QWidget* ZQSController::timelineVolumeDownButton() const { return ui_->_timelineVolumeDown; }
QWidget* ZQSController::timelineFullScreenButton() const { return ui_->_timelineFullScreenButton; }
