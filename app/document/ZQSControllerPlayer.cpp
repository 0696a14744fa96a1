// The edit room's engine player, storyboard timeline and trim bar, the commands behind its
// volume, decode resolution and timeline controls, and the wiring of the controls of both pages.
#include "app/document/ZQSController.h"

#include "app/document/ControlText.h"
#include "app/document/ZQSControllerEngineTarget.h"
#include "app/document/edit/FullScreenController.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/timeline/TimelineIcons.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"
#include "platform/gl/EGLBackend.h"

#include "ui_ZQSProjectDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace {

using qb::document::fontOr;
using qb::document::setSliderVolume;
using qb::document::showText;
using qb::document::sliderVolume;

// The scrub's preset refresh waits for this long after the last step.
constexpr int kPresetRefreshDelayMs = 100;
constexpr int kRestartDelayMs = 10;

std::function<std::shared_ptr<QBObjCMediaPlayerAudiblizer>()>& audibilizerProvider()
{
    static std::function<std::shared_ptr<QBObjCMediaPlayerAudiblizer>()> provider;
    return provider;
}

// The application's main thread, for documents not given another executor. Kept for the life of
// the process: work queued by a closing window still runs.
// The picture and the timeline draw into native windows, which only a window back end of the GL
// layer takes; the offscreen one reads its own view records.
bool drawsIntoWindows() { return &qb::platform::glBackend() != &qb::platform::EGLBackend::instance(); }

qb::platform::Executor* applicationMainThread()
{
    static auto* executor = new qb::platform::QtMainThreadExecutor;
    return executor;
}

// Calls `redraw` whenever the window system shows the watched window again (resized, uncovered):
// a native window keeps no picture of its own, and what the player drew last may not cover it.
class ExposeWatcher final : public QObject {
public:
    ExposeWatcher(QWindow* window, std::function<void()> redraw) : QObject(window), redraw_(std::move(redraw))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) redraw_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> redraw_;
};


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
    const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> previous = _playList;
    if (_mediaPlayer) {
        int status = _mediaPlayer->setPlayList(next.get());
        if (status == 13) {
            setPlayerSpeedZeroAndPlayButtonPaused();
            status = _mediaPlayer->setPlayList(next.get());
        }
        if (status != 0) return status;
    }
    if (UIControl) {
        switch (how) {
        case TimelineTakes::SelectingUnderPlayHead:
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

void ZQSController::adoptPlayListEvenIfThePlayerRefuses(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next,
                                                        TimelineTakes how)
{
    if (adoptPlayList(next, how) == 0) return;
    qWarning("The player refused the storyboard; it is kept without the player.");
    if (_mediaPlayer) _mediaPlayer->setPlayList(nullptr);
    if (adoptPlayList(next, how) != 0) holdPlayList(std::move(next));
}

void ZQSController::holdPlayList(std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> next)
{
    const std::shared_ptr<QBObjCMediaPlayerPlayListStoryboard> previous = _playList;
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
    }
    _playList = std::move(next);
}

// ---- The edit room's player, timeline and trim bar

ZV_StudioNSScrollViewPlayListUIControlOpenGL* ZQSController::storyboardScrollView()
{
    if (!UIControlView) {
        QWidget* host = ui_->_qtScrollView;
        auto* layout = qobject_cast<QVBoxLayout*>(host->layout());
        if (!layout) {
            layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        UIControlView = new ZV_StudioNSScrollViewPlayListUIControlOpenGL(mainThread(), host);
        UIControlView->setObjectName(QStringLiteral("UIControlView"));
        UIControlView->setMinimumHeight(140);
        UIControlView->setMaximumHeight(220);
        layout->addWidget(UIControlView);
        frameKeyboardFocus(host, UIControlView->clipView());
        orderEditRoomTabs();
    }
    return UIControlView;
}

SourceTemporalControl* ZQSController::sourceTemporalControl()
{
    if (!_nleSourceTemporalControlOut) {
        // Under the player picture, above the transport.
        _nleSourceTemporalControlOut = new SourceTemporalControl(ui_->_editControlView);
        _nleSourceTemporalControlOut->setObjectName(QStringLiteral("_nleSourceTemporalControlOut"));
        _nleSourceTemporalControlOut->setFixedHeight(24);
        const int at = ui_->_editControlViewLayout->indexOf(ui_->_mediaPlayerView);
        ui_->_editControlViewLayout->insertWidget(at + 1, _nleSourceTemporalControlOut);
    }
    return _nleSourceTemporalControlOut;
}

void ZQSController::initializeMediaPlayer()
{
    if (_mediaPlayer) return;
    auto player = std::make_shared<QBObjCMediaPlayer>();
    // A player the engine could not make answers 1 to everything.
    if (player->setResolution(5) == 1) return;
    mainThread();
    player->addNormalizedPlayHeadLocationNotificationRequest(engineTarget_);
    player->addPlaybackStoppedInternallyNotificationRequest(engineTarget_);

    QComboBox* resolution = ui_->_decodeResolution;
    if (resolution->count() == 0) {
        resolution->addItem(tr("Full"), 1);
        resolution->addItem(tr("Half"), 2);
        resolution->addItem(tr("Quarter"), 3);
        resolution->addItem(tr("Eighth"), 4);
    }
    if (const int i = resolution->findData(2); i >= 0) resolution->setCurrentIndex(i);

    _mediaPlayer = player;
    if (!drawsIntoWindows()) return;
    if (!_mediaPlayerView) {
        auto* layout = qobject_cast<QVBoxLayout*>(ui_->_mediaPlayerView->layout());
        if (!layout) {
            layout = new QVBoxLayout(ui_->_mediaPlayerView);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        _mediaPlayerView = new NSViewResponderEventsHandler;
        _mediaPlayerView->setObjectName(QStringLiteral("_mediaPlayerView"));
        _mediaPlayerView->setEventsDelegate(engineTarget_.get());
        _mediaPlayerView->setDelegate(fullScreen_->viewerDelegate());
        new ExposeWatcher(_mediaPlayerView, [target = std::weak_ptr<EngineTarget>(engineTarget_),
                                             view = _mediaPlayerView.data()] {
            if (auto t = target.lock()) t->frameDidChangeForRecpient(view);
        });
        _mediaPlayerContainer = _mediaPlayerView->createContainer(ui_->_mediaPlayerView);
        layout->addWidget(_mediaPlayerContainer);
        // The picture takes the room the controls leave.
        ui_->_mediaPlayerView->setMinimumHeight(180);
        ui_->_editControlViewLayout->setStretchFactor(ui_->_mediaPlayerView, 1);
        frameKeyboardFocus(ui_->_mediaPlayerView, _mediaPlayerView);
        orderEditRoomTabs();
    }

    // The surface is made over the native window, which a hidden page has not made yet.
    if (!_mediaPlayerView->handle()) {
        // A hidden page has not made the native window yet: it is made inside its container's
        // own, and as an OpenGL window from the start (remaking it would take it out of there).
        // Only the container turns native: native ancestors and their siblings would be drawn apart
        // from the rest of the window.
        _mediaPlayerContainer->setAttribute(Qt::WA_DontCreateNativeAncestors);
        _mediaPlayerContainer->winId();
        _mediaPlayerView->setSurfaceType(QSurface::OpenGLSurface);
        _mediaPlayerView->create();
    }
    // The picture of the view mode the main popup shows.
    monitorOutputs_->setPrimaryViewTo(monitorOutputs_->mainViewModeTag());

    _openALPlayer = audibilizerProvider() ? audibilizerProvider()() : nullptr;
    showSilentPlaybackNote(!_openALPlayer);
    if (_openALPlayer) {
        _mediaPlayer->setMediaPlayerAudiblizer(_openALPlayer);
        _openALPlayer->setNormalizedVolume(1.0);
    }
}

void ZQSController::showSilentPlaybackNote(bool silent)
{
    auto& ui = *ui_;
    if (silent && !_silentPlaybackNote) {
        _silentPlaybackNote = new QLabel(tr("No sound"), ui._nleGradientWindow);
        _silentPlaybackNote->setObjectName(QStringLiteral("_silentPlaybackNote"));
        _silentPlaybackNote->setToolTip(tr("No sound output could be opened, so playback is silent. Check the "
                                           "system's sound settings, then start the studio again."));
        ui.playHeadTimeRow->insertWidget(ui.playHeadTimeRow->indexOf(ui._timelineVolumeDown), _silentPlaybackNote);
    }
    if (_silentPlaybackNote) _silentPlaybackNote->setVisible(silent);
}

void ZQSController::initializePlayListUIControlAndSourceTemporalControl()
{
    initializeMediaPlayer();
    if (UIControl || !drawsIntoWindows()) return;
    ZV_StudioNSScrollViewPlayListUIControlOpenGL* scroll = storyboardScrollView();
    scroll->setDelegate(engineTarget_.get());

    if (!scroll->clipView()->handle()) scroll->clipView()->create();
    QBObjCMediaPlayerOpenGLInitArgs_InSuppliedWindow args;
    args.setExternalNSView(scroll->drawingView());
    args.setExternalNSWindow(nullptr);
    UIControl = QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL::Create(&args, qb::timeline::kTimelineIconFolder,
                                                                            scroll, mainThread());
    if (!UIControl) return;
    scroll->clipView()->setUIControl(UIControl);
    if (_mediaPlayer) _mediaPlayer->addPlayListUIControlOpenGL(UIControl);

    UIControl->addPlayListChangedNotificationRequest(engineTarget_);
    UIControl->addCursorChangedNotificationRequest(engineTarget_);
    UIControl->setExtractAssetEditingPlayListNotificationRequest(engineTarget_);
    UIControl->setReleaseAssetEditingPlayListNotificationRequest(engineTarget_);
    UIControl->setQuorbeamMetadataToDefaultNotificationRequest(engineTarget_);
    if (_playList) UIControl->setPlayListWithoutNewEntrySelection(_playList.get());

    SourceTemporalControl* trim = sourceTemporalControl();
    trim->setAppDelegate(engineTarget_.get());
    trim->setMainThreadExecutor(mainThread());
    trim->setupBarHeight(6, 10, 10, 2);
    trim->setGrabWidgetFillGradient(std::pair(QColor(Qt::yellow), QColor(Qt::yellow)));
    trim->setMediaPlayer(_mediaPlayer);
    trim->setPlayListUIControl(UIControl);
    trim->setDenormalizationSize(trim->size());
    trim->update();
}

void ZQSController::tearDownPlayerAndTimeline()
{
    // Engine threads may still be calling: from here on their notices reach nothing.
    if (engineTarget_) engineTarget_->detach();
    if (_mediaPlayer) {
        _mediaPlayer->setPlaySpeed(0);
        _mediaPlayer->setPlayList(nullptr);
        _mediaPlayer->closeAllFiles();
        if (engineTarget_) {
            _mediaPlayer->removeNormalizedPlayHeadLocationNotificationRequest(engineTarget_);
            _mediaPlayer->removePlaybackStoppedInternallyNotificationRequest(engineTarget_);
        }
    }
    // The views outlive this document's delegate: they stop calling it.
    if (_mediaPlayerView) {
        _mediaPlayerView->setEventsDelegate(nullptr);
        _mediaPlayerView->setDelegate(nullptr);
    }
    if (UIControlView) UIControlView->setDelegate(static_cast<EngineTarget*>(nullptr));
    if (_nleSourceTemporalControlOut) {
        _nleSourceTemporalControlOut->setAppDelegate(nullptr);
        _nleSourceTemporalControlOut->setPlayListAssetEditing(nullptr);
        _nleSourceTemporalControlOut->setMediaPlayer(nullptr);
        _nleSourceTemporalControlOut->setPlayListUIControl(nullptr);
    }
    if (UIControl) {
        if (_mediaPlayer) _mediaPlayer->removePlayListUIControlOpenGL(UIControl);
        UIControl->setPlayList(nullptr);
        UIControl->removeAllPlayListChangedNotificationRequests();
        UIControl->removeAllCursorChangedNotificationRequests();
        UIControl->clearExtractAssetEditingPlayListNotificationRequest();
        UIControl->clearReleaseAssetEditingPlayListNotificationRequest();
        UIControl->clearQuorbeamMetadataToDefaultNotificationRequest();
        UIControl->prepareForTermination();
        UIControl.reset();
    }
    // The control's deletion and whatever its views queued run now, while its window exists.
    if (playerMainThread_) playerMainThread_->drain();
    if (_mediaPlayer && _visualizer) _mediaPlayer->removeMediaPlayerVisualizer(_visualizer);
    monitorOutputs_->releaseMonitorPictures();
    _mediaPlayer.reset();
    _visualizer.reset();
    _openALPlayer.reset();
}

// ---- Volume

double ZQSController::volumeStepDown(double volume) { return qb::document::volumeStepDown(volume); }
double ZQSController::volumeStepUp(double volume) { return qb::document::volumeStepUp(volume); }

void ZQSController::applyTimelineVolume()
{
    if (_openALPlayer) _openALPlayer->setNormalizedVolume(sliderVolume(ui_->_timelineVolumeSlider));
}

void ZQSController::timelineVolumeDownClick()
{
    setSliderVolume(ui_->_timelineVolumeSlider, volumeStepDown(sliderVolume(ui_->_timelineVolumeSlider)));
    applyTimelineVolume();
}

void ZQSController::timelineVolumeUpClick()
{
    setSliderVolume(ui_->_timelineVolumeSlider, volumeStepUp(sliderVolume(ui_->_timelineVolumeSlider)));
    applyTimelineVolume();
}

void ZQSController::timelineVolumeChanged() { applyTimelineVolume(); }

// ---- Scrubbing

// The slider serves the page shown: the edit room's player, or the import page's preview.
void ZQSController::timeLineMoved(QObject* sender)
{
    if (_activePage != 0)
        scrubEditRoomPlayer();
    else
        importPanel_->scrubImportPreview(sender);
    importPanel_->setInOutPointEnable();
}

void ZQSController::scrubEditRoomPlayer()
{
    if (!_currentEditItem || !_mediaPlayer) return;
    qb::ReelTimelineSlider* slider = ui_->_timeline;
    _scrubbingTimeline = true;
    const double maximum = slider->maximum();
    _mediaPlayer->setNormalizedPlayHeadLocation(maximum > 0 ? slider->value() / maximum : 0.0);
    _mediaPlayer->refreshVideo();
    std::string at;
    _currentEditItem->getPlayHeadLocation(&at, 1);
    showText(ui_->_nleCurrentPlayHeadTextBox, QString::fromStdString(at), QColor::fromRgbF(1, 1, 1, 0.85f),
             fontOr(_frameTimeFont, 12));
    restartRefreshTimer();
}

void ZQSController::restartRefreshTimer()
{
    if (_refreshTimer && _refreshTimer->isActive()) {
        _refreshTimer->start(kPresetRefreshDelayMs);
        return;
    }
    if (!_refreshTimer) {
        _refreshTimer = new QTimer(this);
        _refreshTimer->setSingleShot(true);
        connect(_refreshTimer, &QTimer::timeout, this, [this] { timeToUpdatePresets(); });
    }
    _refreshTimer->start(kPresetRefreshDelayMs);
}

// The previews follow the play head only when it rests, never during playback.
void ZQSController::timeToUpdatePresets()
{
    if (_refreshTimer) _refreshTimer->stop();
    if (!ui_->_nlePlayPauseButton->isChecked()) updateAllPresets();
    if (_refreshTimer) _refreshTimer->deleteLater();
    _refreshTimer = nullptr;
}

void ZQSController::timeLineStartedMoving() { _scrubbingTimeline = true; }

void ZQSController::timeLineDoneMoving()
{
    _scrubbingTimeline = false;
    if (_activePage == 0 || !_currentEditItem || !_mediaPlayer) return;
    if (ui_->_nlePlayPauseButton->isChecked())
        QTimer::singleShot(kRestartDelayMs, this, [this] { restartMovie(); });
    else
        setPlayerSpeedZeroAndPlayButtonPaused();
}

void ZQSController::restartMovie()
{
    _scrubbingTimeline = false;
    setMediaSpeedAndNotify(1);
}

// ---- Wiring of the controls

void ZQSController::connectPlayerCommands()
{
    Ui::ZQSProjectDocument& ui = *ui_;
    ui._timelineVolumeSlider->setMinimumWidth(80);
    connect(ui._timelineVolumeDown, &QPushButton::clicked, this, [this] { timelineVolumeDownClick(); });
    connect(ui._timelineVolumeUp, &QPushButton::clicked, this, [this] { timelineVolumeUpClick(); });
    connect(ui._timelineVolumeSlider, &QSlider::valueChanged, this, [this] { timelineVolumeChanged(); });
    // Only the user's moves are the slider's action; the document's own settings of it are not.
    connect(ui._timeline, &QAbstractSlider::actionTriggered, this, [this] { timelineUserMove_ = true; });
    connect(ui._timeline, &QSlider::valueChanged, this, [this] {
        if (std::exchange(timelineUserMove_, false) || ui_->_timeline->isSliderDown()) timeLineMoved(ui_->_timeline);
    });
    connect(ui._timeline, &qb::ReelTimelineSlider::mouseDownAction, this, [this] { timeLineStartedMoving(); });
    connect(ui._timeline, &qb::ReelTimelineSlider::mouseUpAction, this, [this] { timeLineDoneMoving(); });
    connect(ui._setInPoint, &QPushButton::clicked, this, [this] { setInPointClick(); });
    connect(ui._setOutPoint, &QPushButton::clicked, this, [this] { setOutPointClick(); });
    connect(ui._decodeResolution, &QComboBox::activated, this, [this] { decodeResultionChange(ui_->_decodeResolution); });
}

void ZQSController::decodeResultionChange(QObject*)
{
    if (!_mediaPlayer) return;
    QComboBox* choice = ui_->_decodeResolution;
    _mediaPlayer->setResolution(choice->currentData().toInt());
    if (_activePage == 1 && _currentEditItem) _mediaPlayer->refreshVideo();
}
