#include "app/document/ZQSControllerEngineTarget.h"

#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "platform/executor/Executor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QThread>

void ZQSController::EngineTarget::detach()
{
    std::lock_guard lock(mutex_);
    document_ = nullptr;
}

ZQSController* ZQSController::EngineTarget::document()
{
    std::lock_guard lock(mutex_);
    return document_;
}

void ZQSController::EngineTarget::onMainThread(std::function<void(ZQSController&)> work)
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        if (ZQSController* d = document()) work(*d);
        return;
    }
    // The document may be gone by the time this runs; the target outlives it.
    mainThread_->post([self = shared_from_this(), work = std::move(work)] {
        if (ZQSController* d = self->document()) work(*d);
    });
}

void ZQSController::EngineTarget::normalizedPlayListLocationUpdated(double) {}

void ZQSController::EngineTarget::mediaPlayerPlaybackStoppedInternally()
{
    onMainThread([](ZQSController& d) { d.setPlayerSpeedZeroAndPlayButtonPaused(); });
}

void ZQSController::EngineTarget::playListChangedNofitication(void* storyboard)
{
    onMainThread([storyboard](ZQSController& d) { d.playListChangedNofitication(storyboard); });
}

void ZQSController::EngineTarget::extractAssetEditingPlayList(void*, int) {}

void ZQSController::EngineTarget::releaseAssetEditingPlayList()
{
    onMainThread([](ZQSController& d) { d.releaseAssetEditingPlayList(); });
}

void ZQSController::EngineTarget::cursorChanged(int cursor)
{
    onMainThread([cursor](ZQSController& d) { d.cursorChanged(cursor); });
}

void ZQSController::EngineTarget::setQuorbeamMetadataToDefault() {}

void ZQSController::EngineTarget::refreshMediaPlayerVideo_NSScrollViewPlayListUIControlOpenGLDelegate()
{
    if (ZQSController* d = document(); d && d->_mediaPlayer) d->_mediaPlayer->refreshVideo();
}

void ZQSController::EngineTarget::updateMonitorState_NSScrollViewPlayListUIControlOpenGLDelegate(int) {}
void ZQSController::EngineTarget::keyDownEvent(QKeyEvent*, QObject*) {}
void ZQSController::EngineTarget::mouseDownEvent(QMouseEvent*, QObject*) {}
void ZQSController::EngineTarget::mouseUpEvent(QMouseEvent*, QObject*) {}
void ZQSController::EngineTarget::mouseMovedEvent(QMouseEvent*, QObject*) {}

void ZQSController::EngineTarget::frameDidChangeForRecpient(QObject* recipient)
{
    ZQSController* d = document();
    if (!d || recipient != d->_mediaPlayerView.data()) return;
    // The picture follows the view's new size.
    if (d->_visualizer) d->_visualizer->updateContext();
    if (d->_mediaPlayer) d->_mediaPlayer->refreshVideo();
}

void ZQSController::EngineTarget::updateMonitorState_SourceTemporalControlAppDelegate(int) {}
void ZQSController::EngineTarget::sourcePropertiesUpdated_SourceTemporalControlAppDelegate() {}

void ZQSController::EngineTarget::setAutoPushingUndoState(bool on)
{
    if (ZQSController* d = document()) d->_autoPushingUndoState = on;
}

void ZQSController::EngineTarget::pushUndoState() {}
