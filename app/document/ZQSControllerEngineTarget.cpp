#include "app/document/ZQSControllerEngineTarget.h"

#include "app/document/edit/EditRoom.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "platform/executor/Executor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QThread>

#include <utility>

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

bool ZQSController::EngineTarget::onMainThreadNow()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void ZQSController::EngineTarget::post(std::function<void(ZQSController&)> work)
{
    // The document may be gone by the time this runs; the target outlives it.
    mainThread_->post([self = shared_from_this(), work = std::move(work)] {
        if (ZQSController* d = self->document()) work(*d);
    });
}

void ZQSController::EngineTarget::onMainThread(std::function<void(ZQSController&)> work)
{
    if (onMainThreadNow()) {
        if (ZQSController* d = document()) work(*d);
        return;
    }
    post(std::move(work));
}

void ZQSController::EngineTarget::onMainThreadExpected(const char* notice, std::function<void(ZQSController&)> work)
{
    if (!onMainThreadNow()) qWarning("%s raised off the main thread; handled later on the main thread.", notice);
    onMainThread(std::move(work));
}

// The player's normalized location has no use here.
void ZQSController::EngineTarget::normalizedPlayListLocationUpdated(double) {}

// Play head moves, from player threads during playback (the main thread when stepping). Always
// handled on a later pass, even on the main thread: the storyboard raises it while it holds the
// edited item's lock, which reading the play head takes again.
void ZQSController::EngineTarget::frameIndexPlayListLocationUpdated(unsigned)
{
    if (playHeadPending_.exchange(true)) return;
    mainThread_->post([self = shared_from_this()] {
        // Cleared before the play head is read: a move after this point queues a new hand-off.
        self->playHeadPending_.store(false);
        if (ZQSController* d = self->document()) d->projectWindow_.editRoom().nleCurrentPlayHeadTextBoxUpdateValueFromCurrentEditItem();
    });
}

void ZQSController::EngineTarget::mediaPlayerPlaybackStoppedInternally()
{
    post([](ZQSController& d) { d.projectWindow_.editRoom().mediaPlayerPlaybackStoppedInternallyFulfillment(); });
}

void ZQSController::EngineTarget::playListChangedNofitication(void* storyboard)
{
    onMainThreadExpected("Storyboard replaced",
                         [storyboard](ZQSController& d) { d.projectWindow_.editRoom().playListChangedNofiticationFulfillment(storyboard); });
}

void ZQSController::EngineTarget::cursorChanged(int cursor)
{
    onMainThreadExpected("Cursor change", [cursor](ZQSController& d) { d.projectWindow_.editRoom().cursorChanged(cursor); });
}

void ZQSController::EngineTarget::setQuorbeamMetadataToDefault()
{
    onMainThreadExpected("Reset to camera defaults",
                         [](ZQSController& d) { d.projectWindow_.editRoom().setQuorbeamMetadataToDefault(); });
}

void ZQSController::EngineTarget::refreshMediaPlayerVideo_NSScrollViewPlayListUIControlOpenGLDelegate()
{
    if (ZQSController* d = document()) d->projectWindow_.editRoom().refreshMediaPlayerVideo();
}

void ZQSController::EngineTarget::storyboardSelectionWillChange_NSScrollViewPlayListUIControlOpenGLDelegate()
{
    if (ZQSController* d = document()) d->handBackEditedItem();
}

// A drop is one undo step: automatic pushes wait until it ends, as for a paste.
void ZQSController::EngineTarget::storyboardDropWillBegin_NSScrollViewPlayListUIControlOpenGLDelegate()
{
    if (ZQSController* d = document()) d->handleSuspendAutoPushingUndoState();
}

void ZQSController::EngineTarget::storyboardDropDidEnd_NSScrollViewPlayListUIControlOpenGLDelegate()
{
    if (ZQSController* d = document()) d->handleResumeAutoPushingUndoState();
}

void ZQSController::EngineTarget::updateMonitorState_NSScrollViewPlayListUIControlOpenGLDelegate(int state)
{
    if (ZQSController* d = document()) d->projectWindow_.editRoom().updateMonitorState(MonitorState(state));
}

void ZQSController::EngineTarget::updateMonitorState_SourceTemporalControlAppDelegate(int state)
{
    if (ZQSController* d = document()) d->projectWindow_.editRoom().updateMonitorStateFromTrimBar(MonitorState(state));
}

void ZQSController::EngineTarget::sourcePropertiesUpdated_SourceTemporalControlAppDelegate()
{
    // Queued while the edited item changes (the choice and the trim bar taking the item each
    // queue one): it only shows the new item's points, which is no change of the project.
    ZQSController* now = onMainThreadNow() ? document() : nullptr;
    const bool choice = now && now->choosingEditedItem_ > 0;
    post([choice](ZQSController& d) {
        const bool before = std::exchange(d.showingChosenPoints_, choice);
        d.sourcePropertiesUpdatedFulfillment_SourceTemporalControlAppDelegate();
        d.showingChosenPoints_ = before;
    });
}

// The selection of a storyboard entry for editing. Both are handled on a later pass, in the order
// raised: the timeline raises them while it holds its own lock, which the fulfilments take again.

void ZQSController::EngineTarget::extractAssetEditingPlayList(void* primaryEntry, int playListType)
{
    if (!onMainThreadNow()) qWarning("Extract for editing raised off the main thread; handled later on the main thread.");
    post([primaryEntry, playListType](ZQSController& d) { d.extractAssetEditingFulfillment(primaryEntry, playListType); });
}

void ZQSController::EngineTarget::releaseAssetEditingPlayList()
{
    if (!onMainThreadNow())
        qWarning("Release of the edited item raised off the main thread; handled later on the main thread.");
    post([](ZQSController& d) { d.releaseAssetEditingPlayListFulfillment(); });
}

// Questions of a storyboard being read: answered in place, on the reading thread.

bool ZQSController::EngineTarget::fileMissing(const std::string& name, std::string* newFileName)
{
    return fileMissingWithCheck(name, {}, {}, newFileName);
}

bool ZQSController::EngineTarget::fileMissingWithCheck(const std::string& name,
                                                       const GlobalCallerReplacementCheck& check,
                                                       const GlobalCallerMissingClip& clip, std::string* newFileName)
{
    ZQSController* d = document();
    return d && d->fileMissing(name, check, clip, newFileName);
}

bool ZQSController::EngineTarget::keepsMissingFile(const std::string& name)
{
    ZQSController* d = document();
    return d && d->keepsMissingFile(name);
}

void ZQSController::EngineTarget::fontMissing(const std::string& path, const std::string& token, bool* hasPath,
                                              std::string* newPath, bool* hasToken, std::string* newToken)
{
    if (ZQSController* d = document()) d->fontMissing(path, token, hasPath, newPath, hasToken, newToken);
}

// Undo and the player view's events.

void ZQSController::EngineTarget::playListPropertiesChangedNotification()
{
    if (ZQSController* d = document()) d->playListPropertiesChangedNotification();
    // The storyboard changed (a drop, a move, a trim, a setting of one of its items): so did the
    // project, whatever the edited item's panels did or did not refresh, pushed or not yet.
    markChanged();
}

void ZQSController::EngineTarget::markChanged()
{
    onMainThread([](ZQSController& d) { d.setDocumentModified(true); });
}

void ZQSController::markChangedFromAnyThread()
{
    if (EngineTarget::onMainThreadNow())
        setDocumentModified(true);
    else if (engineTarget_)
        engineTarget_->markChanged();
}

void ZQSController::EngineTarget::keyDownEvent(QKeyEvent* event, QObject* recipient)
{
    if (ZQSController* d = document()) d->projectWindow_.player().keyDownEvent(event, recipient);
}

void ZQSController::EngineTarget::mouseDownEvent(QMouseEvent* event, QObject* recipient)
{
    if (ZQSController* d = document()) d->projectWindow_.player().mouseDownEvent(event, recipient);
}

void ZQSController::EngineTarget::mouseUpEvent(QMouseEvent* event, QObject* recipient)
{
    if (ZQSController* d = document()) d->projectWindow_.player().mouseUpEvent(event, recipient);
}

void ZQSController::EngineTarget::mouseMovedEvent(QMouseEvent* event, QObject* recipient)
{
    if (ZQSController* d = document()) d->projectWindow_.player().mouseMovedEvent(event, recipient);
}

void ZQSController::EngineTarget::frameDidChangeForRecpient(QObject* recipient)
{
    if (ZQSController* d = document()) d->projectWindow_.player().frameDidChangeForRecipient(recipient);
}

void ZQSController::EngineTarget::setAutoPushingUndoState(bool on)
{
    if (ZQSController* d = document()) d->setAutoPushingUndoState(on);
}

void ZQSController::EngineTarget::pushUndoState()
{
    if (ZQSController* d = document()) d->pushUndoState();
}
