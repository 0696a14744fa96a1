// The document's player and transport commands, as the form, the shell, the engine target, the
// other pages and the tests name them: the edit room's player does the work. Kept here, the
// document's own: the main thread of the timeline and the engine notices, the sound output the
// player is given, and the storyboard the document holds and lends to the player and the timeline.
#include "app/document/ZQSController.h"

#include "app/document/ControlText.h"
#include "app/document/ZQSControllerEngineTarget.h"
#include "app/document/edit/EditRoomPlayer.h"
#include "app/document/edit/FullScreenController.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/uikit/QBMovieView.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"

#include "ui_ZQSProjectDocument.h"

#include <QPushButton>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

using qb::document::EditRoomPlayer;

namespace {

// Holds the one provider of sound outputs shared by the whole process. setGlobalAudibilizer()
// writes through the returned reference and the link in makeEditRoomPlayer() reads through it. A
// function-local static is built on first use, so a caller that runs during static initialization
// still finds a valid, empty function here.
std::function<std::shared_ptr<QBObjCMediaPlayerAudiblizer>()>& audibilizerProvider()
{
    static std::function<std::shared_ptr<QBObjCMediaPlayerAudiblizer>()> provider;
    return provider;
}

// The application's main thread, for documents not given another executor. Kept for the life of
// the process: work queued by a closing window still runs.
qb::platform::Executor* applicationMainThread()
{
    static auto* executor = new qb::platform::QtMainThreadExecutor;
    return executor;
}

}  // namespace

// ---- The main thread of the timeline and its views

// Forwards to the application's executor, but can also run at once what is still queued: the
// timeline control has to be gone before the window it draws into.
class ZQSController::MainThread final : public qb::platform::Executor {
public:
    // The target is borrowed, not owned. It has to outlive this object, because post() calls it
    // directly.
    explicit MainThread(qb::platform::Executor* target) : target_(target) {}

    // The task goes into this object's own queue, and the target gets only a ticket that runs
    // whatever is then at the front. Tasks therefore start in the order they were queued, whether
    // a ticket or drain() takes them. After three posts and a drain() the three tickets still
    // arrive, find the queue empty and do nothing.
    void post(Task task) override
    {
        {
            // The lock ends before the target is called. A target that ran its task at once would
            // otherwise reach runOne() on this thread and wait for a mutex the thread already
            // holds.
            std::lock_guard lock(queue_->mutex);
            queue_->tasks.push_back(std::move(task));
        }
        // The ticket holds the queue weakly. Once this object is gone, late tickets do nothing and
        // the tasks still queued are dropped with the queue. While a task runs, the locked pointer
        // keeps the queue alive even if that task destroys the MainThread.
        target_->post([weak = std::weak_ptr<Queue>(queue_)] {
            if (auto queue = weak.lock()) runOne(*queue);
        });
    }

    // Runs the queued tasks on the calling thread, so it belongs on the main thread. Tasks posted
    // by the tasks it runs are taken too, and it returns only when the queue is found empty.
    void drain()
    {
        while (runOne(*queue_)) {
        }
    }

private:
    // Kept apart from MainThread so that tickets can refer to it without referring to the executor
    // itself.
    struct Queue {
        std::mutex mutex;
        std::deque<Task> tasks;
    };
    // Static because a ticket may run it when the MainThread no longer exists; the queue is all it
    // needs. Returns false when there was nothing to run, which is what ends drain().
    static bool runOne(Queue& queue)
    {
        Task task;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.tasks.empty()) return false;
            task = std::move(queue.tasks.front());
            queue.tasks.pop_front();
        }
        // Runs outside the lock, so the task may itself post to this executor.
        task();
        return true;
    }

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    qb::platform::Executor* target_;
};

// The pointer is read when mainThread() builds its executor, so it has to be set before the first
// call to mainThread(); a later change does not reach an executor already built. Null selects the
// application's main thread.
void ZQSController::setMainThreadExecutor(qb::platform::Executor* executor) { mainThreadTarget_ = executor; }

// Builds the executor and the engine target on first need and then returns the same executor. The
// engine target receives a bare pointer to the executor, so the executor must be made first and
// must stay as long as the target uses it.
qb::platform::Executor* ZQSController::mainThread()
{
    if (!playerMainThread_)
        playerMainThread_ = std::make_shared<MainThread>(mainThreadTarget_ ? mainThreadTarget_
                                                                           : applicationMainThread());
    if (!engineTarget_) engineTarget_ = std::make_shared<EngineTarget>(this, playerMainThread_.get());
    return playerMainThread_.get();
}

// Applies to every document in the process. The provider is called when a player asks for its
// output, so a new one affects later requests and not outputs already handed out. An empty
// function makes the link answer null.
void ZQSController::setGlobalAudibilizer(std::function<std::shared_ptr<QBObjCMediaPlayerAudiblizer>()> provider)
{
    audibilizerProvider() = std::move(provider);
}

// ---- Adopting a storyboard

int ZQSController::adoptPlayList(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next, TimelineTakes how)
{
    // The previous storyboard stays alive here until both hold the next one.
    const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> previous = _playList;
    // The player goes first because it is the one that can refuse. On a refusal the function
    // returns before the timeline or _playList has changed. Without a player this step is skipped
    // and adoption goes on.
    if (_mediaPlayer) {
        int status = _mediaPlayer->setPlayList(next);
        // Status 13 earns one more try with playback stopped. A 13 followed by 0 carries on as a
        // normal adoption; a second 13, like any other nonzero status, is returned to the caller.
        if (status == 13) {
            setPlayerSpeedZeroAndPlayButtonPaused();
            status = _mediaPlayer->setPlayList(next);
        }
        if (status != 0) return status;
    }
    if (UIControl) {
        // The mode decides only how the timeline receives the storyboard. With AlreadyHolding it
        // is not set again, but the redraw below still happens.
        switch (how) {
        case TimelineTakes::SelectingUnderPlayHead:
            // The timeline is lent a bare pointer here; the document's shared pointer, set in
            // holdPlayList() below, is what keeps the storyboard owned.
            UIControl->setPlayList(next.get());
            break;
        case TimelineTakes::KeepingSelection:
            UIControl->setPlayListWithoutNewEntrySelection(next.get());
            break;
        case TimelineTakes::AlreadyHolding:
            break;
        }
        UIControl->visualizeWithBackPlateRefresh();
    }
    holdPlayList(std::move(next));
    return 0;
}

// Tries the normal adoption, then once more after emptying the player, and if that also fails
// keeps the storyboard in the document alone. So _playList is the new storyboard on return,
// whatever the player answered. The first two calls take copies because next may still be needed.
void ZQSController::adoptPlayListEvenIfThePlayerRefuses(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next,
                                                        TimelineTakes how)
{
    if (adoptPlayList(next, how) == 0) return;
    qWarning("The player refused the storyboard; it is kept without the player.");
    // Takes the old storyboard away from the player before the second try. The status is not
    // looked at, since the next adoptPlayList() decides the outcome.
    if (_mediaPlayer) _mediaPlayer->setPlayList(nullptr);
    if (adoptPlayList(next, how) != 0) holdPlayList(std::move(next));
}

// Moves the notification requests together with _playList, so that the engine target listens to
// the storyboard the document holds. Null is accepted and simply lets the present one go.
void ZQSController::holdPlayList(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next)
{
    const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> previous = _playList;
    // Holding the same storyboard again must not register the engine target a second time.
    if (next == previous) return;
    // The one let go may live on with an export or an undo state: it stops reaching the document.
    if (previous && engineTarget_) {
        previous->removeFrameIndexPlayHeadLocationNotificationRequest(engineTarget_);
        previous->removePlayListPropertiesChangedNotificationRequest(engineTarget_);
    }
    if (next) {
        // Called for its side effect: it makes engineTarget_ if this is the first storyboard, and
        // the two requests below need it.
        mainThread();
        next->addFrameIndexPlayHeadLocationNotificationRequest(engineTarget_);
        next->addPlayListPropertiesChangedNotificationRequest(engineTarget_);
    }
    _playList = std::move(next);
}

// ---- The edit room's player

void ZQSController::makeEditRoomPlayer()
{
    // Hands the player the document's state in Shared and its ways back into the document in
    // Links. Both are filled by position, so an entry must keep its place: swapping neighbours
    // with the same signature, such as the in and out point calls, would still compile. ui_ and
    // window_ are dereferenced here and must already exist, while the links look up their members
    // only when called. They capture this, so the player must not call them after the controller
    // is gone.
    player_ = std::make_unique<EditRoomPlayer>(
        EditRoomPlayer::Shared{*ui_, *window_, *this, _playList, _currentEditItem, monitorState, _isFullScreen,
                               _mediaPlayer, _visualizer, _openALPlayer, UIControlView, UIControl,
                               _nleSourceTemporalControlOut, _mediaPlayerView, _mediaPlayerContainer, _refreshTimer,
                               _scrubbingTimeline, _loopPlayback, _playbackSpeed, playerWindowMouseAction,
                               _frameTimeFont},
        EditRoomPlayer::Links{
            [this] {
                // Before mainThread() has run there is no engine target, and the player gets an
                // empty set.
                if (!engineTarget_) return EditRoomPlayer::EngineTarget{};
                return EditRoomPlayer::EngineTarget{engineTarget_, engineTarget_, engineTarget_.get()};
            },
            [this] {
                // Detaches the target but keeps the pointer, so holdPlayList() can still withdraw
                // the requests made with it.
                if (engineTarget_) engineTarget_->detach();
            },
            [this](ZV_StudioNSScrollViewPlayListUIControlOpenGL& view, bool on) {
                view.setDelegate(on ? engineTarget_.get() : static_cast<EngineTarget*>(nullptr));
            },
            [this] {
                // Runs the work still queued for the timeline at once; without an executor nothing
                // was queued.
                if (playerMainThread_) playerMainThread_->drain();
            },
            [] { return audibilizerProvider() ? audibilizerProvider()() : nullptr; },
            [this] { monitorOutputs_->setPrimaryViewTo(monitorOutputs_->mainViewModeTag()); },
            [this] { monitorOutputs_->releaseMonitorPictures(); },
            [this] { return fullScreen_->viewerDelegate(); },
            [this](bool shown) { fullScreen_->showEditBinOverlay(shown); },
            [this] { fullScreen_->leaveFullScreenWithEscape(); },
            [this] { importPanel_->decrementPreviewPlayerSpeed(); },
            [this] { importPanel_->incrementPreviewPlayerSpeed(); },
            [this] {
                QPushButton* button = ui_->_playPause;
                button->setChecked(false);
                ui_->_movieView->setRate(0);
                showPlayButton(button, false);
            },
            [this](QObject* sender) { timeLineMoved(sender); },
            [this] { setInPointClick(); },
            [this] { setOutPointClick(); },
            [this](QObject* sender) { playPausePressed(sender); },
            [this](bool forward) {
                if (forward)
                    nleForwardSingleStepFrameButtonHit(nullptr);
                else
                    nleReverseSingleStepFrameButtonHit(nullptr);
            },
            [this](bool playing) { updatePlayPauseButtonState(playing); },
            [this](QObject* sender) { inButtonHit(sender); },
            [this](QObject* sender) { outButtonHit(sender); },
            [this] { handBackEditedItem(); },
            [this] { enableResetALLButtonIfAppropriate(); },
            [this](bool enabled) { updateLoopButtonStatus(enabled); },
            [this](bool on) { setAutoPushingUndoState(on); },
            [this] { updateAllPresets(); }},
        static_cast<qb::document::ProjectPageHost&>(*this));
}

// This and the forwards below use player_ without a check, so makeEditRoomPlayer() has to come
// before them.
void ZQSController::initializeMediaPlayer() { player_->initializeMediaPlayer(); }
void ZQSController::initializePlayListUIControlAndSourceTemporalControl() { player_->initializeTimeline(); }
void ZQSController::tearDownPlayerAndTimeline() { player_->tearDown(); }
ZV_StudioNSScrollViewPlayListUIControlOpenGL* ZQSController::storyboardScrollView()
{
    return player_->storyboardScrollView();
}
SourceTemporalControl* ZQSController::sourceTemporalControl() { return player_->sourceTemporalControl(); }
void ZQSController::showSilentPlaybackNote(bool silent) { player_->showSilentPlaybackNote(silent); }

// The qualified name matters: a plain volumeStepDown would find this member and call itself
// without end. The same holds for volumeStepUp.
double ZQSController::volumeStepDown(double volume) { return qb::document::volumeStepDown(volume); }
double ZQSController::volumeStepUp(double volume) { return qb::document::volumeStepUp(volume); }
void ZQSController::timelineVolumeDownClick() { player_->timelineVolumeDownClick(); }
void ZQSController::timelineVolumeUpClick() { player_->timelineVolumeUpClick(); }
void ZQSController::timelineVolumeChanged() { player_->applyTimelineVolume(); }

void ZQSController::timeLineStartedMoving() { player_->timeLineStartedMoving(); }
void ZQSController::timeLineDoneMoving() { player_->timeLineDoneMoving(); }
void ZQSController::restartMovie() { player_->restartMovie(); }
void ZQSController::restartRefreshTimer() { player_->restartRefreshTimer(); }
void ZQSController::timeToUpdatePresets() { player_->timeToUpdatePresets(); }
void ZQSController::decodeResultionChange(QObject*) { player_->decodeResolutionChange(); }

// ---- Transport

const std::vector<QAction*>& ZQSController::transportMenuItems() const { return player_->transportMenuItems(); }
// The button takes the same speed step as incrementMediaPlayerSpeed(), so both routes stay in
// line; the sender is not used.
void ZQSController::nleFastForwardButtonHit(QObject*) { player_->incrementMediaPlayerSpeed(); }
void ZQSController::nleFastReverseButtonHit(QObject*) { player_->decrementMediaPlayerSpeed(); }
void ZQSController::incrementMediaPlayerSpeed() { player_->incrementMediaPlayerSpeed(); }
void ZQSController::decrementMediaPlayerSpeed() { player_->decrementMediaPlayerSpeed(); }
void ZQSController::setMediaSpeed(int speed) { player_->setMediaSpeed(speed); }
void ZQSController::setMediaSpeedAndNotify(int speed) { player_->setMediaSpeedAndNotify(speed); }
void ZQSController::stopMediaPlayerProc() { player_->stopMediaPlayerProc(); }
// The flag is the direction: false goes back, true goes forward.
void ZQSController::MoveToPreviousEditPointButtonHit(QObject*) { player_->moveToEditPoint(false); }
void ZQSController::MoveToNextEditPointButtonHit(QObject*) { player_->moveToEditPoint(true); }
void ZQSController::SplitEntryButtonHit(QObject*) { player_->splitEntry(); }
// Passes the sender on to the same handler as the edit menu, unlike SplitEntryButtonHit(), which
// splits directly.
void ZQSController::nleSplitClick(QObject* sender) { player_->menuEditSelected(sender); }
void ZQSController::nleMenuEditSelected(QObject* sender) { player_->menuEditSelected(sender); }
void ZQSController::nleLoopPlayback(QObject*) { player_->toggleLoop(); }

// ---- Keys and mouse on the picture and the storyboard, Tab order

void ZQSController::keyDownEvent(QKeyEvent* event, QObject* recipient) { player_->keyDownEvent(event, recipient); }
void ZQSController::mouseDownEvent(QMouseEvent* event, QObject* recipient)
{
    player_->mouseDownEvent(event, recipient);
}
void ZQSController::mouseUpEvent(QMouseEvent* event, QObject* recipient) { player_->mouseUpEvent(event, recipient); }
void ZQSController::mouseMovedEvent(QMouseEvent* event, QObject* recipient)
{
    player_->mouseMovedEvent(event, recipient);
}
void ZQSController::frameDidChangeForRecpient(QObject* recipient) { player_->frameDidChangeForRecipient(recipient); }
void ZQSController::deleteStoryboardSelection() { player_->deleteStoryboardSelection(); }
void ZQSController::orderEditRoomTabs() { player_->orderEditRoomTabs(); }
// Needs no player object, so it also works before makeEditRoomPlayer().
void ZQSController::frameKeyboardFocus(QWidget* around, QWindow* window)
{
    EditRoomPlayer::frameKeyboardFocus(around, window);
}
