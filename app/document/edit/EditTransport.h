#pragma once
// The edit room's player as the editing half asks it: the player owns the transport's buttons,
// the play head's time and the volume, and shows on them what the edited item allows; it plays,
// redraws its picture and takes the white-balance click for the editing half.

#include <string>

namespace qb::document {

class EditTransport {
public:
    // The transport enabled or not, the play button unchecked and showing Play; isBin leaves out
    // the storyboard's entry commands (split and the edit points).
    virtual void setMediaPlayerControlsEnabled(bool enabled, bool isBin) = 0;
    // The play button unchecked and showing Play.
    virtual void showPlayButtonStopped() = 0;
    // Whether the play button is checked: the player was set playing.
    virtual bool playButtonChecked() const = 0;
    // As if the play button itself had been clicked, even while it is disabled.
    virtual void clickPlayButton() = 0;
    // The play button shown (the room may have hidden it with the transport).
    virtual void revealPlayButton() = 0;
    // The transport row, the trim bar and the storyboard view shown or hidden together.
    virtual void showTransport(bool show) = 0;
    // The in and out buttons shown as the edited item's kind allows.
    virtual void showTrimButtons(bool in, bool out) = 0;
    // The play head's time as the engine writes it.
    virtual void showPlayHeadTime(const std::string& text) = 0;
    // The sound output's volume on the volume slider; showing it changes nothing.
    virtual void showVolumeOfOutput() = 0;
    // The player at `speed`; a speed other than 0 pauses every other window that plays first.
    virtual void setMediaSpeedAndNotify(int speed) = 0;
    // The next click on the player's picture picks the white-balance colour.
    virtual void pickWhiteBalanceWithNextClick() = 0;
    // The preset tiles drawn again once the play head has come to rest.
    virtual void restartRefreshTimer() = 0;
    // The player view's picture redrawn at its size, when there is a player view.
    virtual void redrawPicture() = 0;
    // The room's Tab order made again, for views made anew.
    virtual void orderEditRoomTabs() = 0;

protected:
    ~EditTransport() = default;
};

}  // namespace qb::document
