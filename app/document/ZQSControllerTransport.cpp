// The edit room's transport: play, speeds, steps, and one project playing at a time.
#include "app/document/ZQSController.h"

#include "facade/QBObjCMediaPlayer.h"

void ZQSController::stopMediaPlayerProc() { setPlayerSpeedZeroAndPlayButtonPaused(); }

// Another document's playback stops this one's.
void ZQSController::stopBGMediaPlayerProc(const qb::platform::Notification& note)
{
    if (note.object == this || !_mediaPlayer) return;
    int speed = 0;
    if (_mediaPlayer->getPlaySpeed(&speed) != 0 || speed == 0) return;
    setPlayerSpeedZeroAndPlayButtonPaused();
    _mediaPlayer->clearTitles();
}
