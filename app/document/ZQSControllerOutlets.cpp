// The edit room's outlets, readable by name on the document (`document.property("inButton")`):
// the form's widgets are set as the document's properties once the form is built; the storyboard
// view and the trim bar, made in code when the player first needs them, are asked of the player.
#include "app/document/ZQSController.h"

#include "app/document/edit/EditRoomPlayer.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "ui_ZQSProjectDocument.h"

#include <QVariant>

#include <utility>

void ZQSController::publishFormOutlets()
{
    const Ui::ZQSProjectDocument& ui = *ui_;
    const std::pair<const char*, QWidget*> outlets[] = {
        {"nleGradientWindow", ui._nleGradientWindow},
        {"inButton", ui._inButton},
        {"outButton", ui._outButton},
        {"nlePreviousButton", ui._nlePreviousButton},
        {"nleNextButton", ui._nleNextButton},
        {"nleSplitEntryButton", ui._nleSplitEntryButton},
        {"nleForwardSingleStepFrameButton", ui._nleForwardSingleStepFrameButton},
        {"nleReverseSingleStepFrameButton", ui._nleReverseSingleStepFrameButton},
        {"nlePlayPauseButton", ui._nlePlayPauseButton},
        {"nleFastForwardButton", ui._nleFastForwardButton},
        {"nleFastReverseButton", ui._nleFastReverseButton},
        {"inButtonTextBox", ui._inTextBox},
        {"outButtonTextBox", ui._outTextBox},
        {"nleCurrentPlayHeadTextBox", ui._nleCurrentPlayHeadTextBox},
        {"timelineSlider", ui._timeline},
        {"timelineSliderStartTimeLabel", ui._currentFrameTime},
        {"timelineTrimPointsLabel", ui._timelineTrimPointsLabel},
        {"timelineTrimPointInLabel", ui._inPointTC},
        {"timelineTrimPointOutLabel", ui._outPointTC},
        {"timelineSetInButton", ui._setInPoint},
        {"timelineSetOutButton", ui._setOutPoint},
        {"timelinePlayPauseButton", ui._playPause},
        {"timelineReverseButton", ui._previousFrame},
        {"timelineForwardButton", ui._nextFrame},
        {"timelineVolumeSlider", ui._timelineVolumeSlider},
        {"timelineVolumeUpButton", ui._timelineVolumeUp},
        {"timelineVolumeDownButton", ui._timelineVolumeDown},
        {"timelineFullScreenButton", ui._timelineFullScreenButton},
    };
    // The form's widgets live as long as the window, which the document owns.
    for (const auto& [name, widget] : outlets) setProperty(name, QVariant::fromValue(widget));
}

QWidget* ZQSController::uiControlView() const { return projectWindow_.player().storyboardView(); }
QWidget* ZQSController::nleSourceTemporalControlOut() const { return projectWindow_.player().trimBar(); }
