#pragma once
// What the other edit-side pages ask of the monitor outputs' pictures: the view mode the main
// popup shows, the pictures let go before the player goes, the whole-screen picture ended, and the
// left eye for a clip with a single picture.

namespace qb::document {

class MonitorPictures {
public:
    // The player's picture shows the view mode the main popup shows.
    virtual void showMainViewMode() = 0;
    // Both monitor pictures and the second-screen window let go (the player is going).
    virtual void releaseMonitorPictures() = 0;
    // The whole-screen picture goes and the player view's own comes back, when it was taken away.
    virtual void endWholeScreenPicture() = 0;
    // A clip with a single picture: a picture on a stereo view mode shows the left eye.
    virtual void fallBackToLeftEye() = 0;

protected:
    ~MonitorPictures() = default;
};

}  // namespace qb::document
