// The edit room's engine player, storyboard timeline and trim bar, and the commands behind the
// player, volume, trim and timeline controls of both pages; the conversion destination and the
// advanced-settings sheet.
#include "app/document/ZQSController.h"

#include "app/document/AdvancedSettingsSheet.h"
#include "app/document/ZQSControllerEngineTarget.h"
#include "app/import/ZQSConvertItem.h"
#include "app/import/ZQSImportItem.h"
#include "app/timeline/SourceTemporalControl.h"
#include "app/timeline/TimelineHostViews.h"
#include "app/timeline/TimelineIcons.h"
#include "app/uikit/QBMovieView.h"
#include "app/uikit/QBOpenSavePanel.h"
#include "app/uikit/ReelTimelineSlider.h"
#include "app/uikit/WorkQueHUDController.h"
#include "app/uikit/ZQSWorkQueueThumbnail.h"
#include "app/utilities/MainBundle.h"
#include "facade/QBObjCMediaPlayer.h"
#include "facade/QBObjCMediaPlayerAudiblizer.h"
#include "facade/QBObjCMediaPlayerPlayListAssetEditingStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListStoryboard.h"
#include "facade/QBObjCMediaPlayerPlayListUIControlStoryboardOpenGL.h"
#include "facade/QBObjCMediaPlayerVisualizer.h"
#include "libs/transcode/ConversionParameterKeys.h"
#include "platform/executor/qt/QtMainThreadExecutor.h"
#include "platform/gl/EGLBackend.h"

#include "ui_ZQSProjectDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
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

// Sliders hold volumes in thousandths, so that 0.05 steps are exact.
constexpr int kVolumeScale = 1000;
constexpr double kVolumeStep = 0.05;
// The scrub's preset refresh waits for this long after the last step.
constexpr int kPresetRefreshDelayMs = 100;
constexpr int kRestartDelayMs = 10;
const char kLastConvertDestination[] = "quor.ZQS.LastConvertDestination";

double sliderVolume(const QSlider* slider) { return double(slider->value()) / kVolumeScale; }
void setSliderVolume(QSlider* slider, double volume) { slider->setValue(int(std::lround(volume * kVolumeScale))); }

std::function<std::shared_ptr<QBObjCMediaPlayerAudiblizer>()>& audibilizerProvider()
{
    static std::function<std::shared_ptr<QBObjCMediaPlayerAudiblizer>()> provider;
    return provider;
}

ZQSController::FolderPanelHook& folderPanelHook()
{
    static ZQSController::FolderPanelHook hook;
    return hook;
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

void showText(QLabel* field, const QString& text, const QColor& colour, const QFont& font)
{
    field->setText(text);
    field->setFont(font);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, colour);
    field->setPalette(palette);
}

QFont fontOr(const std::unique_ptr<QFont>& font, int points)
{
    if (font) return *font;
    QFont f(QStringLiteral("PFDinTextPro-Regular"));
    f.setPointSize(points);
    return f;
}

bool notStarted(const qb::ZQSConvertItem& job)
{
    return job.status() == qb::jobstatus::kNew || job.status() == qb::jobstatus::kWaiting;
}

QString tc(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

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
        _mediaPlayerView->setDelegate(viewerDelegate());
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
    setPrimaryViewTo(mainViewModeTag());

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
    releaseMonitorPictures();
    _mediaPlayer.reset();
    _visualizer.reset();
    _visualizerSecondaryMonitor.reset();
    _visualizerPrimaryMonitor.reset();
    _openALPlayer.reset();
}

// ---- Volume

double ZQSController::volumeStepDown(double volume)
{
    if (!(volume > 0)) return volume;
    return volume < kVolumeStep ? 0.0 : volume - kVolumeStep;
}

double ZQSController::volumeStepUp(double volume)
{
    if (!(volume < 1)) return volume;
    return volume > 1 - kVolumeStep ? 1.0 : volume + kVolumeStep;
}

void ZQSController::applyMovieVolume()
{
    // The preview movie plays no sound of its own; the volume is kept for it.
    if (ui_->_movieView->movie()) movieVolume_ = sliderVolume(ui_->_volumeSlider);
}

void ZQSController::applyTimelineVolume()
{
    if (_openALPlayer) _openALPlayer->setNormalizedVolume(sliderVolume(ui_->_timelineVolumeSlider));
}

void ZQSController::volumeDownClick()
{
    setSliderVolume(ui_->_volumeSlider, volumeStepDown(sliderVolume(ui_->_volumeSlider)));
    applyMovieVolume();
}

void ZQSController::volumeUpClick()
{
    setSliderVolume(ui_->_volumeSlider, volumeStepUp(sliderVolume(ui_->_volumeSlider)));
    applyMovieVolume();
}

void ZQSController::volumeChanged() { applyMovieVolume(); }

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

void ZQSController::timeLineMoved(QObject* sender)
{
    qb::ReelTimelineSlider* slider = ui_->_timeline;
    if (_activePage != 0) {
        if (_currentEditItem && _mediaPlayer) {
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
    } else if (_currentSourceItem && ui_->_movieView->movie()) {
        _scrubbingTimeline = sender == slider;
        ui_->_movieView->setCurrentFrame(slider->value());
        ui_->_movieView->setFillColor(QColor::fromRgbF(0.07f, 0.07f, 0.07f, 1));
        QFont font(QStringLiteral("PFDinTextPro-Regular"));
        font.setPointSize(12);
        showText(ui_->_currentFrameTime, sourceTimeCode(slider->value()),
                 QColor::fromRgbF(1, 1, 1, 0.85f), font);
    }
    setInOutPointEnable();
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

// ---- In and out points

std::vector<int> ZQSController::selectedRowNumbers(QTableWidget* table)
{
    std::vector<int> rows;
    if (!table->selectionModel()) return rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.rbegin(), rows.rend());
    return rows;
}

void ZQSController::showInOutPoint(bool in, std::int32_t frame)
{
    const QString text = sourceTimeCode(frame);
    showText(in ? ui_->_inPointTC : ui_->_outPointTC, text, QColor::fromRgbF(0.35f, 0.35f, 0.35f, 1),
             fontOr(_inOutFont, 10));
}

void ZQSController::updateSelectedJobThumbnail()
{
    qb::ZQSConvertItem& job = *_currentSourceItem;
    if (!notStarted(job)) return;
    setInButtonUsed(job.inPoint() > 0, job.outPoint() < job.clipLength());
    const std::vector<int> rows = selectedRowNumbers(ui_->_conversionTable);
    if (rows.size() != 1 || rows.front() >= int(_conversionThumbnails.size())) return;
    qb::ZQSWorkQueueThumbnail* cell = _conversionThumbnails[std::size_t(rows.front())].get();
    if (!cell) return;
    const qb::ZQSImportItem* clip = job.sourceItem();
    cell->setMaxValue(job.outPoint() - job.inPoint());
    qb::Dictionary description;
    description[qb::transcode::kDestinationFolder] =
        QFileInfo(QString::fromStdString(job.destinationPath())).fileName().toStdString();
    description["destinationClipDuration"] = tc(job.frameToTC(std::uint32_t(std::max(0, job.outPoint() - job.inPoint()))))
                                                 .toStdString();
    description["clipFrameRate"] = job.frameRate();
    description["clipIs3D"] = clip != nullptr && clip->is3D();
    description[qb::transcode::kRDCResizedWidth] = job.width();
    description[qb::transcode::kRDCResizedHeight] = job.height();
    cell->setImageDescription(description);
    if (_hudDisplay) _hudDisplay->setConvertItem(hudDetails(job));
}

void ZQSController::setInPointClick()
{
    qb::ReelTimelineSlider* t = ui_->_timeline;
    if (!(t->value() < t->maximum())) return;
    if (t->value() >= t->outValue()) {
        t->setOutValue(t->maximum());
        if (_activePage == 0 && _currentSourceItem) _currentSourceItem->setOutPoint(t->maximum());
    }
    t->setInValue(t->value());
    if (_activePage != 0) {
        qWarning("Warning, shouldn't call %s to set in point from edit room!", "-[ZQSController setInPointClick:]");
        return;
    }
    if (!_currentSourceItem) return;
    showInOutPoint(true, t->value());
    const std::vector<int> sources = selectedRowNumbers(ui_->_sourceClipTable);
    if (sources.size() == 1 && sources.front() < int(_sourceItems.size()) && _sourceItems[std::size_t(sources.front())])
        _sourceItems[std::size_t(sources.front())]->setInPoint(std::int32_t(t->inValue()));
    if (notStarted(*_currentSourceItem)) {
        _currentSourceItem->setInPoint(std::int32_t(t->inValue()));
        updateSelectedJobThumbnail();
    }
}

void ZQSController::setOutPointClick()
{
    qb::ReelTimelineSlider* t = ui_->_timeline;
    if (!(t->value() > 0)) return;
    if (t->inValue() >= t->value()) {
        t->setInValue(0);
        if (_activePage == 0 && _currentSourceItem) _currentSourceItem->setInPoint(0);
    }
    t->setOutValue(t->value());
    if (_activePage != 0) {
        qWarning("Warning, shouldn't call %s to set out point from edit room!", "-[ZQSController setOutPointClick:]");
        return;
    }
    if (!_currentSourceItem) return;
    const auto out = std::int32_t(t->outValue());
    showInOutPoint(false, out);
    const std::vector<int> sources = selectedRowNumbers(ui_->_sourceClipTable);
    // The import item counts its out point one past the last frame; the job names the last frame.
    if (sources.size() == 1 && sources.front() < int(_sourceItems.size()) && _sourceItems[std::size_t(sources.front())])
        _sourceItems[std::size_t(sources.front())]->setOutPoint(out + 1);
    if (notStarted(*_currentSourceItem)) {
        _currentSourceItem->setOutPoint(out);
        updateSelectedJobThumbnail();
    }
}

// ---- Rotate and flip

void ZQSController::rotateFlipClick()
{
    const bool on = ui_->_rotateFlip->isChecked();
    setFlipCurrentMovie(on);
    if (_checkboxOn && _checkboxOff) ui_->_rotateFlip->setIcon(on ? *_checkboxOn : *_checkboxOff);
    for (int row : selectedRowNumbers(ui_->_sourceClipTable))
        if (row < int(_sourceItems.size()) && _sourceItems[std::size_t(row)]) _sourceItems[std::size_t(row)]->setFlip(on);
    const std::vector<int> jobs = selectedRowNumbers(ui_->_conversionTable);
    if (jobs.empty()) {
        if (_currentSourceItem && notStarted(*_currentSourceItem)) _currentSourceItem->setRotation(on);
        return;
    }
    for (int row : jobs) {
        if (row >= int(_conversionList.size())) continue;
        const std::shared_ptr<qb::ZQSConvertItem>& job = _conversionList[std::size_t(row)];
        if (!job || !notStarted(*job)) continue;
        job->setRotation(on);
        if (row < int(_conversionThumbnails.size()) && _conversionThumbnails[std::size_t(row)])
            _conversionThumbnails[std::size_t(row)]->setMainThumbnailFlipped(on);
        if (job == _currentSourceItem && _hudDisplay) _hudDisplay->setConvertItem(hudDetails(*job));
    }
}

// ---- Destination folder

QString ZQSController::chosenFolder(const QUrl& chosen, const QUrl& directory)
{
    const QString path = chosen.toLocalFile();
    if (!path.isEmpty() && QFileInfo(path).isDir()) return QDir::cleanPath(path);
    const QString folder = directory.toLocalFile();
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

void ZQSController::setFolderPanelHook(FolderPanelHook hook) { folderPanelHook() = std::move(hook); }

void ZQSController::browseDestinationClick()
{
    std::unique_ptr<qb::QBOpenSavePanel> panel = qb::QBOpenSavePanel::openPanel(window_.get());
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setWindowTitle(tr("Save to Directory"));
    panel->setOKButtonTitle(tr("Save"));
    panel->setDirectoryUrl(QUrl::fromLocalFile(_convertDestinationFolder));

    std::optional<QUrl> chosen;
    QUrl directory;
    if (folderPanelHook()) {
        chosen = folderPanelHook()(panel.get(), &directory);
    } else if (panel->exec() == QDialog::Accepted && !panel->selectedUrls().isEmpty()) {
        chosen = panel->selectedUrls().front();
        directory = panel->directoryUrl();
    }
    if (!chosen) return;
    const QString folder = chosenFolder(*chosen, directory);
    if (folder.isEmpty() || folder == _convertDestinationFolder) return;

    _convertDestinationFolder = folder;
    QSettings().setValue(kLastConvertDestination, folder);
    QLabel* field = ui_->_destinationPath;
    QFont font(QStringLiteral("PFDinTextPro-Regular"));
    font.setPointSize(12);
    showText(field, field->fontMetrics().elidedText(folder, Qt::ElideLeft, std::max(field->width(), 200)),
             QColor::fromRgbF(1, 1, 1, 0.23f), font);
    field->setToolTip(folder);

    const std::string destination = folder.toStdString();
    // A job that has started keeps the movie it is writing.
    if (selectedRowNumbers(ui_->_sourceClipTable).size() <= 1 && _currentSourceItem && notStarted(*_currentSourceItem))
        _currentSourceItem->setDestinationFolder(destination);
    for (int row : selectedRowNumbers(ui_->_conversionTable)) {
        if (row >= int(_conversionList.size())) continue;
        const std::shared_ptr<qb::ZQSConvertItem>& job = _conversionList[std::size_t(row)];
        if (job && notStarted(*job)) job->setDestinationFolder(destination);
    }
}

// ---- Advanced settings

bool ZQSController::offersSixteenByNine(int sizeTag, int width, int height)
{
    const bool letterboxing = sizeTag == 1 || (sizeTag >= 3 && sizeTag <= 6);
    if (!letterboxing || width <= 0) return false;
    const double ratio = double(height) / double(width);
    return !(ratio > 0.5624 && ratio < 0.564);
}

QDialog* ZQSController::advancedSettingsPanel()
{
    if (!_advancedSettingsPanel) {
        auto* sheet = new AdvancedSettingsSheet(window_.get());
        connect(sheet->imageResize, &QComboBox::currentIndexChanged, this, [this] { advancedScaleChange(); });
        connect(sheet->ok, &QPushButton::clicked, this, [this] { advancedSettingsDone(1); });
        connect(sheet->cancel, &QPushButton::clicked, this, [this] { advancedSettingsDone(0); });
        _advancedSettingsPanel = sheet;
    }
    return _advancedSettingsPanel;
}

void ZQSController::advancedSettingsClick()
{
    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    const qb::ZQSImportItem* clip = _currentSourceItem ? _currentSourceItem->sourceItem() : nullptr;
    // A slowed rate is chosen per clip, never carried over to the next ones.
    if (sheet->applyToFuture->isChecked() && !(clip && clip->isJpegSequence()) &&
        sheet->frameRateChange->currentData(AdvancedSettingsSheet::kActionRole).toString() ==
            AdvancedSettingsSheet::kSlowRateAction)
        sheet->frameRateChange->setCurrentIndex(0);
    sheet->removeFisheye->setVisible(!_currentSourceItem || (clip && clip->isZorvi()));
    for (QCheckBox* box : {sheet->force16_9, sheet->canon601Source, sheet->filter420To422, sheet->deInterlace,
                           sheet->preserveHorizontalFov})
        box->hide();
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

void ZQSController::advancedScaleChange()
{
    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    const int tag = sheet->imageResize->currentData().toInt();
    const bool offer = _currentSourceItem &&
                       offersSixteenByNine(tag, _currentSourceItem->width(), _currentSourceItem->height());
    sheet->force16_9->setEnabled(offer);
    sheet->force16_9->setVisible(offer);
}

void ZQSController::advancedSettingsDone(int tag)
{
    auto* sheet = static_cast<AdvancedSettingsSheet*>(advancedSettingsPanel());
    if (tag == 1) {
        const std::vector<int> jobs = selectedRowNumbers(ui_->_conversionTable);
        if (jobs.empty()) {
            if (_currentSourceItem) {
                setAdvancedSettingsFor(*_currentSourceItem, nullptr);
                _applyToNextGroup = false;
            } else {
                _applyToNextGroup = true;
            }
        }
        for (int row : jobs) {
            if (row >= int(_conversionList.size())) continue;
            const std::shared_ptr<qb::ZQSConvertItem>& job = _conversionList[std::size_t(row)];
            if (!job || !notStarted(*job)) continue;
            setAdvancedSettingsFor(*job, row < int(_conversionThumbnails.size())
                                             ? _conversionThumbnails[std::size_t(row)].get()
                                             : nullptr);
        }
    }
    sheet->hide();
}

QStringList ZQSController::volInfoKeyArray() const
{
    // Every supported system has the full set; the short one stays for version numbers below it.
    if (_macosxVersionAsFP == 0 || _macosxVersionAsFP >= 10.7f)
        return {QStringLiteral("NSURLVolumeURLKey"),
                QStringLiteral("NSURLIsVolumeKey"),
                QStringLiteral("NSURLVolumeNameKey"),
                QStringLiteral("NSURLVolumeMaximumFileSizeKey"),
                QStringLiteral("NSURLVolumeAvailableCapacityKey"),
                QStringLiteral("NSURLVolumeTotalCapacityKey")};
    return {QStringLiteral("NSURLVolumeURLKey"), QStringLiteral("NSURLIsVolumeKey"),
            QStringLiteral("NSURLVolumeAvailableCapacityKey"), QStringLiteral("NSURLVolumeTotalCapacityKey")};
}

// ---- Wiring of the controls

void ZQSController::connectPlayerCommands()
{
    Ui::ZQSProjectDocument& ui = *ui_;
    ui._volumeSlider->setMinimumWidth(80);
    ui._timelineVolumeSlider->setMinimumWidth(80);
    connect(ui._volumeDown, &QPushButton::clicked, this, [this] { volumeDownClick(); });
    connect(ui._volumeUp, &QPushButton::clicked, this, [this] { volumeUpClick(); });
    connect(ui._volumeSlider, &QSlider::valueChanged, this, [this] { volumeChanged(); });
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
    connect(ui._rotateFlip, &QCheckBox::clicked, this, [this] { rotateFlipClick(); });
    connect(ui._browseDestination, &QPushButton::clicked, this, [this] { browseDestinationClick(); });
    connect(ui._advancedButton, &QPushButton::clicked, this, [this] { advancedSettingsClick(); });
    connect(ui._decodeResolution, &QComboBox::activated, this, [this] { decodeResultionChange(ui_->_decodeResolution); });
}
