// What the edit room's player asks of the document (EditRoomPlayerHost), and the two commands the
// shell names on it: the main thread of the timeline and the engine notices, the sound output the
// player is given, and the storyboard the document holds and lends to the player and the timeline.
#include "app/document/ZQSController.h"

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
#include <QTableWidget>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

using qb::document::ProjectWindow;

using qb::document::EditRoomPlayer;

namespace {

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
    explicit MainThread(qb::platform::Executor* target) : target_(target) {}

    void post(Task task) override
    {
        {
            std::lock_guard lock(queue_->mutex);
            queue_->tasks.push_back(std::move(task));
        }
        target_->post([weak = std::weak_ptr<Queue>(queue_)] {
            if (auto queue = weak.lock()) runOne(*queue);
        });
    }

    void drain()
    {
        while (runOne(*queue_)) {
        }
    }

private:
    struct Queue {
        std::mutex mutex;
        std::deque<Task> tasks;
    };
    static bool runOne(Queue& queue)
    {
        Task task;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.tasks.empty()) return false;
            task = std::move(queue.tasks.front());
            queue.tasks.pop_front();
        }
        task();
        return true;
    }

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    qb::platform::Executor* target_;
};

void ZQSController::setMainThreadExecutor(qb::platform::Executor* executor) { mainThreadTarget_ = executor; }

qb::platform::Executor* ZQSController::mainThread()
{
    if (!playerMainThread_)
        playerMainThread_ = std::make_shared<MainThread>(mainThreadTarget_ ? mainThreadTarget_
                                                                           : applicationMainThread());
    if (!engineTarget_) engineTarget_ = std::make_shared<EngineTarget>(this, playerMainThread_.get());
    return playerMainThread_.get();
}

void ZQSController::setGlobalAudibilizer(std::function<std::shared_ptr<QBObjCMediaPlayerAudiblizer>()> provider)
{
    audibilizerProvider() = std::move(provider);
}

// ---- Adopting a storyboard

int ZQSController::adoptPlayList(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next, TimelineTakes how)
{
    // The previous storyboard stays alive here until both hold the next one.
    const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> previous = state_.playList;
    if (auto* player = projectWindow_.player().mediaPlayer()) {
        int status = player->setPlayList(next);
        if (status == 13) {
            projectWindow_.setPlayerSpeedZeroAndPlayButtonPaused();
            status = player->setPlayList(next);
        }
        if (status != 0) return status;
    }
    if (auto* timeline = projectWindow_.player().timeline()) {
        switch (how) {
        case TimelineTakes::SelectingUnderPlayHead:
            timeline->setPlayList(next.get());
            break;
        case TimelineTakes::KeepingSelection:
            timeline->setPlayListWithoutNewEntrySelection(next.get());
            break;
        case TimelineTakes::AlreadyHolding:
            break;
        }
        timeline->visualizeWithBackPlateRefresh();
    }
    holdPlayList(std::move(next));
    return 0;
}

void ZQSController::adoptPlayListEvenIfThePlayerRefuses(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next,
                                                        TimelineTakes how)
{
    if (adoptPlayList(next, how) == 0) return;
    qWarning("The player refused the storyboard; it is kept without the player.");
    if (auto* player = projectWindow_.player().mediaPlayer()) player->setPlayList(nullptr);
    if (adoptPlayList(next, how) != 0) holdPlayList(std::move(next));
}

void ZQSController::holdPlayList(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next)
{
    const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> previous = state_.playList;
    if (next == previous) return;
    // The one let go may live on with an export or an undo state: it stops reaching the document.
    if (previous && engineTarget_) {
        previous->removeFrameIndexPlayHeadLocationNotificationRequest(engineTarget_);
        previous->removePlayListPropertiesChangedNotificationRequest(engineTarget_);
    }
    if (next) {
        mainThread();
        next->addFrameIndexPlayHeadLocationNotificationRequest(engineTarget_);
        next->addPlayListPropertiesChangedNotificationRequest(engineTarget_);
        // A storyboard of the document's own takes the place of one kept unread.
        readState_.forgetStoryboard();
    }
    state_.playList = std::move(next);
}

// ---- The edit room's player

const std::vector<QAction*>& ZQSController::transportMenuItems() const { return projectWindow_.player().transportMenuItems(); }
void ZQSController::initializeMediaPlayer() { projectWindow_.player().initializeMediaPlayer(); }

// ---- What the player asks of the document

qb::document::EngineReceivers ZQSController::engineReceivers()
{
    if (!engineTarget_) return {};
    return {engineTarget_, engineTarget_, engineTarget_.get()};
}

void ZQSController::detachEngineReceivers()
{
    if (engineTarget_) engineTarget_->detach();
}

void ZQSController::delegateStoryboardView(ZV_StudioNSScrollViewPlayListUIControlOpenGL& view, bool on)
{
    view.setDelegate(on ? engineTarget_.get() : static_cast<EngineTarget*>(nullptr));
}

void ZQSController::drainMainThread()
{
    if (playerMainThread_) playerMainThread_->drain();
}

std::shared_ptr<QBObjCMediaPlayerAudiblizer> ZQSController::applicationAudioOutput()
{
    return audibilizerProvider() ? audibilizerProvider()() : nullptr;
}
