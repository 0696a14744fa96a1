// Keys and mouse on the edit room's player picture and storyboard view.
#include "app/document/ZQSController.h"

#include "app/timeline/TimelineHostViews.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"

void ZQSController::keyDownEvent(QKeyEvent*, QObject*) {}
void ZQSController::mouseDownEvent(QMouseEvent*, QObject*) {}
void ZQSController::mouseUpEvent(QMouseEvent*, QObject*) {}
void ZQSController::mouseMovedEvent(QMouseEvent*, QObject*) {}

void ZQSController::frameDidChangeForRecpient(QObject* recipient)
{
    if (recipient != _mediaPlayerView.data()) return;
    // The picture follows the view's new size.
    if (_visualizer) _visualizer->updateContext();
    if (_mediaPlayer) _mediaPlayer->refreshVideo();
}
