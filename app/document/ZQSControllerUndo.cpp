// Undo states of the storyboard, a changed clip setting, and the preset previews.
#include "app/document/ZQSController.h"

#include "app/timeline/SourceTemporalControl.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"

#include <QTimer>

void ZQSController::refreshMedia(QObject*, const QString&)
{
    if (_nleSourceTemporalControlOut) {
        _nleSourceTemporalControlOut->sync();
        _nleSourceTemporalControlOut->update();
    }
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
    if (UIControl) UIControl->visualize();
    setDocumentModified(true);
}

void ZQSController::pushUndoState() { pushUndoStateForcingPush(false); }

void ZQSController::timeToUpdatePresets()
{
    if (_refreshTimer) _refreshTimer->stop();
}

void ZQSController::playListPropertiesChangedNotification() {}
