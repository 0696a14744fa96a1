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
        ScrollingThresholdBoth = 5,   // keep it between both
        ScrollingThresholdCentered = 8,
        // As 5 and 8 with the right threshold moved left by one entry width.
        ScrollingThresholdBothEntryWidth = 11,
        ScrollingThresholdCenteredEntryWidth = 14,
    };
    enum MouseButton : unsigned {
        MouseButtonNone = 0,
        MouseButtonPrimary = 1,
        MouseButtonSecondary = 2,
    };
    // What the pointer would do where it is; reported to the application to set the cursor.
    enum CursorType : unsigned {
        CursorTypeDefault = 0,
        CursorTypeMove = 1,        // over an entry body
        CursorTypeRetrimLeft = 2,  // over the left edge of a title or audio entry
        CursorTypeRetrimRight = 3,
    };

    virtual ~QBMediaPlayerPlayListUIControl() = default;
    // Null unbinds.
    virtual void SetMediaPlayer(QBMediaPlayer* player) = 0;
    // Redraws after scrolling to the play head by the given policy.
    virtual void Visualize(ScrollingThreshold threshold) = 0;
};
