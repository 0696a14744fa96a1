#pragma once
// A control that follows a player's play head (the storyboard timeline): the player binds itself
// to the control and asks it to redraw after each frame it shows during playback.

class QBMediaPlayer;

class QBMediaPlayerPlayListUIControl {
public:
    enum ScrollingThreshold : unsigned {
        ScrollingThresholdNone = 0,
        ScrollingThresholdLeft = 1,   // keep the play head right of the left threshold
        ScrollingThresholdRight = 2,  // keep the play head left of the right threshold
    };

    virtual ~QBMediaPlayerPlayListUIControl() = default;
    // Null unbinds.
    virtual void SetMediaPlayer(QBMediaPlayer* player) = 0;
    // Redraws after scrolling to the play head by the given policy.
    virtual void Visualize(ScrollingThreshold threshold) = 0;
};
